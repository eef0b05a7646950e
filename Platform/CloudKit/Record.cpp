/*
 * Holds a record's fields in a vector sorted by key, so that lookups, replacements and removals
 * share one binary search. Beside the fields runs a sorted list of changed keys: set and remove
 * add to it, while the setters for stored state leave it alone. Share details sit behind a pointer
 * that is null on ordinary records, which is why copying and comparing are written out by hand.
 */
#include "Platform/CloudKit/Record.h"

#include "Platform/Foundation/Uuid.h"

#include <algorithm>
#include <stdexcept>

namespace platform::cloudkit {

namespace {
// The kind must match exactly, with no conversion: a field holding a double read as a string gives
// nullopt, just as a missing field does.
template <class T> std::optional<T> typedValue(const FieldValue* value) {
    if (!value)
        return std::nullopt;
    if (const T* typed = std::get_if<T>(value))
        return *typed;
    return std::nullopt;
}
} // namespace

Record::Record(std::string recordType, RecordID recordID)
    : recordType_(std::move(recordType)), recordID_(std::move(recordID)) {}

// The share is cloned, not pointed to, so changing one record's share never shows in its copy. A
// member added to the class must be added here and in operator== too.
Record::Record(const Record& other)
    : recordType_(other.recordType_), recordID_(other.recordID_), fields_(other.fields_),
      changedKeys_(other.changedKeys_), parent_(other.parent_), parentChanged_(other.parentChanged_),
      shareReference_(other.shareReference_), systemFields_(other.systemFields_),
      share_(other.share_ ? std::make_unique<ShareInfo>(*other.share_) : nullptr) {}

Record& Record::operator=(const Record& other) {
    // The copy is completed before the move replaces anything, so a copy that throws leaves this
    // record as it was.
    if (this != &other)
        *this = Record(other);
    return *this;
}

Record::~Record() = default;

bool Record::operator==(const Record& other) const {
    // Two shares compare by content. Otherwise the pointers are compared, which are equal only
    // when both are null.
    const bool sharesEqual = share_ && other.share_ ? *share_ == *other.share_ : share_ == other.share_;
    return sharesEqual && recordType_ == other.recordType_ && recordID_ == other.recordID_ &&
           fields_ == other.fields_ && changedKeys_ == other.changedKeys_ && parent_ == other.parent_ &&
           parentChanged_ == other.parentChanged_ && shareReference_ == other.shareReference_ &&
           systemFields_ == other.systemFields_;
}

void Record::setShareInfo(std::optional<ShareInfo> share) {
    share_ = share ? std::make_unique<ShareInfo>(std::move(*share)) : nullptr;
}

// The root itself is not touched: its share reference stays as it was.
Record Record::makeShare(const Record& root) {
    Record share(shareRecordType, RecordID{"Share-" + makeUuidString(), root.recordID().zoneID});
    share.share_ = std::make_unique<ShareInfo>(root.recordID());
    return share;
}

namespace {
// Gives the first field whose key is not less than the wanted one, which is also where a new key
// belongs. Callers must still check for the end and for a different key. Being a template, it
// serves const and mutable fields alike.
template <class Fields> auto fieldPosition(Fields& fields, std::string_view key) {
    return std::lower_bound(fields.begin(), fields.end(), key,
                            [](const auto& field, std::string_view wanted) { return field.first < wanted; });
}
} // namespace

// The pointer leads into fields_, so adding or removing a field can invalidate it.
const FieldValue* Record::value(std::string_view key) const {
    const auto found = fieldPosition(fields_, key);
    return found == fields_.end() || found->first != key ? nullptr : &found->second;
}

std::optional<std::string> Record::text(std::string_view key) const {
    return typedValue<std::string>(value(key));
}
std::optional<Date> Record::date(std::string_view key) const {
    return typedValue<Date>(value(key));
}
std::optional<double> Record::number(std::string_view key) const {
    return typedValue<double>(value(key));
}
std::optional<Data> Record::bytes(std::string_view key) const {
    return typedValue<Data>(value(key));
}
std::optional<Reference> Record::reference(std::string_view key) const {
    return typedValue<Reference>(value(key));
}

void Record::set(const std::string& key, FieldValue value) {
    setStoredField(key, std::move(value));
    markChanged(key);
}

void Record::setStoredField(std::string key, FieldValue value) {
    // Archives hold their fields in order, so appending is the common case.
    if (fields_.empty() || fields_.back().first < key) {
        // The strict comparison sends an equal key to the search below, so no key is stored twice.
        // With "a" and "c" held, "d" is appended, "b" goes in before "c", and "c" replaces its
        // value.
        fields_.emplace_back(std::move(key), std::move(value));
        return;
    }
    const auto found = fieldPosition(fields_, key);
    if (found != fields_.end() && found->first == key)
        found->second = std::move(value);
    else
        fields_.emplace(found, std::move(key), std::move(value));
}

void Record::remove(const std::string& key) {
    const auto found = fieldPosition(fields_, key);
    if (found != fields_.end() && found->first == key)
        fields_.erase(found);
    // Marked even when no such field was held; the key then stands in changedKeys_ without a
    // field.
    markChanged(key);
}

void Record::markChanged(const std::string& key) {
    const auto found = std::lower_bound(changedKeys_.begin(), changedKeys_.end(), key);
    if (found == changedKeys_.end() || *found != key)
        changedKeys_.insert(found, key);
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

const ShareInfo& Record::share() const {
    return const_cast<Record*>(this)->share();
}

void Record::setChangeMarks(std::vector<std::string> changedKeys, bool parentChanged) {
    // markChanged searches this list by halves and expects no repeats, so "b", "a", "b" becomes
    // "a", "b".
    std::sort(changedKeys.begin(), changedKeys.end());
    changedKeys.erase(std::unique(changedKeys.begin(), changedKeys.end()), changedKeys.end());
    changedKeys_ = std::move(changedKeys);
    parentChanged_ = parentChanged;
}

void Record::clearChanges() {
    changedKeys_.clear();
    parentChanged_ = false;
    // A share keeps pending changes of its own, apart from the record's marks.
    if (share_)
        share_->clearPendingChanges();
}

// Change marks stay, even for dropped fields. An empty list drops every field.
void Record::keepOnlyKeys(const std::vector<std::string>& keys) {
    // Callers that fetch many records pass the keys sorted, so each test is a binary search.
    std::vector<std::string> sortedCopy;
    const std::vector<std::string>* sorted = &keys;
    if (!std::is_sorted(keys.begin(), keys.end())) {
        sortedCopy = keys;
        std::sort(sortedCopy.begin(), sortedCopy.end());
        sorted = &sortedCopy;
    }
    std::erase_if(fields_, [&](const auto& field) {
        return !std::binary_search(sorted->begin(), sorted->end(), field.first);
    });
}

} // namespace platform::cloudkit
