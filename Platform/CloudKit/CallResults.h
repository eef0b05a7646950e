#pragma once

#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/Query.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/ServerChangeToken.h"
#include "Platform/CloudKit/ShareParticipant.h"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace platform::cloudkit {

inline ItemID itemIDFor(const RecordID& recordID) {
    return recordID;
}
inline ItemID itemIDFor(const ZoneID& zoneID) {
    return zoneID;
}
inline ItemID itemIDFor(const std::string& key) {
    return key;
}
inline ItemID itemIDFor(const UserLookupInfo& info) {
    return "<UserLookupInfo: userRecordName=" + info.userRecordName.value_or("") +
           ", emailAddress=" + info.emailAddress.value_or("") +
           ", phoneNumber=" + info.phoneNumber.value_or("") + ">";
}

// One result per item, in the order asked for: the value or the item's
// error. Under a "drop first item" fault an item may have no entry at all.
template <class Key, class Value> struct ItemResults {
    std::vector<std::pair<Key, std::variant<Value, CloudError>>> items;

    const std::variant<Value, CloudError>* find(const Key& key) const {
        for (const auto& [itemKey, result] : items)
            if (itemKey == key)
                return &result;
        return nullptr;
    }
    std::vector<ItemError> errors() const {
        std::vector<ItemError> failed;
        for (const auto& [itemKey, result] : items)
            if (const auto* error = std::get_if<CloudError>(&result))
                failed.push_back({itemIDFor(itemKey), *error});
        return failed;
    }
};

// The partial failure (2) listing every failed item of the results, or none.
template <class... Results> std::optional<CloudError> partialFailureOf(const Results&... results) {
    std::vector<ItemError> failed;
    const auto collect = [&](const auto& some) {
        for (auto& error : some.errors())
            failed.push_back(std::move(error));
    };
    (collect(results), ...);
    if (failed.empty())
        return std::nullopt;
    return CloudError::partialFailure(std::move(failed));
}

// The "drop first item" fault: the first result of the first results that have one goes missing.
template <class First, class Second> void dropFirstItem(First& first, Second& second) {
    if (!first.items.empty())
        first.items.erase(first.items.begin());
    else if (!second.items.empty())
        second.items.erase(second.items.begin());
}

struct Done {
    bool operator==(const Done&) const = default;
};

// Batch calls answer with per-item results and, when any item failed, an
// overall partial failure (code 2) that lists exactly the failed items with
// their errors. Errors of the whole call are thrown instead.
struct ModifyRecordsResult {
    ItemResults<RecordID, Record> saveResults;
    ItemResults<RecordID, Done> deleteResults;
    std::optional<CloudError> overallError;
};

struct FetchRecordsResult {
    ItemResults<RecordID, Record> records;
    std::optional<CloudError> overallError;
};

struct ModifyZonesResult {
    ItemResults<ZoneID, RecordZone> saveResults;
    ItemResults<ZoneID, Done> deleteResults;
    std::optional<CloudError> overallError;
};

struct QueryResult {
    ItemResults<RecordID, Record> matchResults;
    std::optional<QueryCursor> cursor;
};

struct DeletedRecord {
    RecordID recordID;
    std::string recordType;

    bool operator==(const DeletedRecord&) const = default;
};

// The zone's changes since the token: the latest version of every changed
// record (each record once) and the deleted records, in the order of the
// changes; failedRecords only under a "fail first item" fault.
struct ZoneChanges {
    std::vector<Record> changedRecords;
    std::vector<DeletedRecord> deletedRecords;
    std::vector<ItemError> failedRecords;
    ServerChangeToken changeToken;
};

// Keyed by each metadata's share record ID.
struct AcceptSharesResult {
    ItemResults<RecordID, Record> shareResults;
    std::optional<CloudError> overallError;
};

// Keyed by share URL.
struct ShareAccessRequestResult {
    ItemResults<std::string, Done> results;
    std::optional<CloudError> overallError;
};

struct ShareParticipantsResult {
    ItemResults<UserLookupInfo, ShareParticipant> participants;
    std::optional<CloudError> overallError;
};

} // namespace platform::cloudkit
