#pragma once

#include "Platform/CloudKit/FieldValue.h"
#include "Platform/CloudKit/RecordID.h"
#include "Platform/CloudKit/ShareInfo.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cloudkit {

// Kept by the cloud; a client's values are ignored on save, except the change
// tag, which the if-unchanged policy compares. User names are real user
// record names, never the placeholder.
struct RecordSystemFields {
    std::optional<Date> creationDate;
    std::optional<std::string> creatorUserRecordName;
    std::optional<Date> modificationDate;
    std::optional<std::string> lastModifiedUserRecordName;
    std::optional<std::string> recordChangeTag;

    bool operator==(const RecordSystemFields&) const = default;
};

inline constexpr const char* shareRecordType = "cloudkit.share";
// The share's title, an ordinary field of the share record.
inline constexpr const char* shareTitleKey = "cloudkit.title";

// One record as a value. Every set or remove marks its key changed until the
// cloud hands the record back; the changed-keys policy sends only those.
class Record {
public:
    Record(std::string recordType, RecordID recordID);
    Record(const Record& other);
    Record& operator=(const Record& other);
    Record(Record&&) noexcept = default;
    Record& operator=(Record&&) noexcept = default;
    ~Record();
    // A new share on the root, named "Share-" and a new UUID, in the root's zone.
    static Record makeShare(const Record& root);

    const std::string& recordType() const { return recordType_; }
    const RecordID& recordID() const { return recordID_; }

    const FieldValue* value(std::string_view key) const;
    // Typed reads: absent when the key is missing or holds another kind.
    std::optional<std::string> text(std::string_view key) const;
    std::optional<Date> date(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<Data> bytes(std::string_view key) const;
    std::optional<Reference> reference(std::string_view key) const;
    void set(const std::string& key, FieldValue value);
    // Numbers (and Booleans, as 1 and 0) of any arithmetic type.
    void set(const std::string& key, double number) { set(key, FieldValue{number}); }
    void remove(const std::string& key);
    // Sorted by key.
    using Fields = std::vector<std::pair<std::string, FieldValue>>;
    const Fields& fields() const { return fields_; }
    std::vector<std::string> allKeys() const;
    const std::vector<std::string>& changedKeys() const { return changedKeys_; }

    const std::optional<Reference>& parent() const { return parent_; }
    void setParent(std::optional<Reference> parent);
    bool parentChanged() const { return parentChanged_; }

    // On a root record: its share, set by the cloud.
    const std::optional<Reference>& shareReference() const { return shareReference_; }
    const RecordSystemFields& systemFields() const { return systemFields_; }

    bool isShare() const { return share_ != nullptr; }
    // Only on a share record (isShare); throws std::logic_error otherwise.
    ShareInfo& share();
    const ShareInfo& share() const;

    // The cloud's side (and the archive's): stored state without marking changes.
    void setRecordID(RecordID recordID) { recordID_ = std::move(recordID); }
    void setShareReference(std::optional<Reference> share) { shareReference_ = std::move(share); }
    void setSystemFields(RecordSystemFields fields) { systemFields_ = std::move(fields); }
    void setShareInfo(std::optional<ShareInfo> share);
    void setStoredField(std::string key, FieldValue value);
    void reserveFields(std::size_t count) { fields_.reserve(count); }
    void setStoredParent(std::optional<Reference> parent) { parent_ = std::move(parent); }
    void setChangeMarks(std::vector<std::string> changedKeys, bool parentChanged);
    void clearChanges();
    // Only the given keys (and every system field) remain.
    void keepOnlyKeys(const std::vector<std::string>& keys);

    bool operator==(const Record& other) const;

private:
    std::string recordType_;
    RecordID recordID_;
    void markChanged(const std::string& key);

    Fields fields_;
    std::vector<std::string> changedKeys_; // sorted
    std::optional<Reference> parent_;
    bool parentChanged_ = false;
    std::optional<Reference> shareReference_;
    RecordSystemFields systemFields_;
    // Out of line: most records are not shares.
    std::unique_ptr<ShareInfo> share_;
};

} // namespace platform::cloudkit
