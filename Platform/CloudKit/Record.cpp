#include "Platform/CloudKit/Record.h"

#include <algorithm>
#include <stdexcept>

#include "Platform/Foundation/Uuid.h"

namespace platform::cloudkit {

namespace {
template <class T>
std::optional<T> typedValue(const FieldValue* value) {
    if (!value)
        return std::nullopt;
    if (const T* typed = std::get_if<T>(value))
        return *typed;
    return std::nullopt;
}
} // namespace

Record::Record(std::string recordType, RecordID recordID)
    : recordType_(std::move(recordType)), recordID_(std::move(recordID)) {}

Record Record::makeShare(const Record& root) {
    Record share(shareRecordType, RecordID{"Share-" + makeUuidString(), root.recordID().zoneID});
    share.share_ = ShareInfo(root.recordID());
    return share;
}

const FieldValue* Record::value(std::string_view key) const {
    const auto found = fields_.find(key);
    return found == fields_.end() ? nullptr : &found->second;
}

std::optional<std::string> Record::text(std::string_view key) const { return typedValue<std::string>(value(key)); }
std::optional<Date> Record::date(std::string_view key) const { return typedValue<Date>(value(key)); }
std::optional<double> Record::number(std::string_view key) const { return typedValue<double>(value(key)); }
std::optional<Data> Record::bytes(std::string_view key) const { return typedValue<Data>(value(key)); }
std::optional<Reference> Record::reference(std::string_view key) const { return typedValue<Reference>(value(key)); }

void Record::set(const std::string& key, FieldValue value) {
    fields_.insert_or_assign(key, std::move(value));
    changedKeys_.insert(key);
}

void Record::remove(const std::string& key) {
    fields_.erase(key);
    changedKeys_.insert(key);
}

std::vector<std::string> Record::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(fields_.size());
    for (const auto& [key, value] : fields_)
        keys.push_back(key);
    return keys;
}

void Record::setParent(std::optional<Reference> parent) {
    parent_ = std::move(parent);
    parentChanged_ = true;
}

ShareInfo& Record::share() {
    if (!share_)
        throw std::logic_error("record " + recordID_.recordName + " is not a share");
    return *share_;
}

const ShareInfo& Record::share() const { return const_cast<Record*>(this)->share(); }

void Record::setChangeMarks(std::set<std::string> changedKeys, bool parentChanged) {
    changedKeys_ = std::move(changedKeys);
    parentChanged_ = parentChanged;
}

void Record::clearChanges() {
    changedKeys_.clear();
    parentChanged_ = false;
    if (share_)
        share_->clearPendingChanges();
}

void Record::keepOnlyKeys(const std::vector<std::string>& keys) {
    std::erase_if(fields_, [&](const auto& entry) {
        return std::find(keys.begin(), keys.end(), entry.first) == keys.end();
    });
}

} // namespace platform::cloudkit
