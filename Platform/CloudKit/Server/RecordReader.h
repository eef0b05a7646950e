#pragma once

#include "Platform/CloudKit/CallResults.h"
#include "Platform/CloudKit/DesiredKeys.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/CloudKit/Query.h"
#include "Platform/CloudKit/Server/ServerCall.h"
#include "Platform/CloudKit/Server/ZoneAccess.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

// A text field that a query tested by value without an index of it.
struct QueriedText {
    ZoneKey zone;
    std::string recordType;
    std::string key;
};

// Fetches by ID and queries. A record the caller may not see answers as a
// missing one: unknownItem (11) by ID, no match in a query.
class RecordReader {
public:
    explicit RecordReader(const ServerCall& call) : call_(call), resolver_(call) {}

    FetchRecordsResult fetch(const std::vector<RecordID>& recordIDs, const DesiredKeys& desiredKeys,
                             const Fault* fault);
    // Matches in ascending record-name order, at most min(resultsLimit, page size) of them.
    QueryResult query(const Query& query, const ZoneID& zoneID, const DesiredKeys& desiredKeys,
                      std::optional<std::size_t> resultsLimit, const Fault* fault);
    QueryResult continueQuery(const QueryCursor& cursor, const DesiredKeys& desiredKeys,
                              std::optional<std::size_t> resultsLimit, const Fault* fault);
    // What the queries answered by a scan would have read from an index: the
    // store indexes it after the answer, for the queries after them.
    const std::optional<QueriedText>& unindexedText() const { return unindexedText_; }

private:
    QueryResult page(const Query& query, const ZoneAccess& access, const std::string& afterName,
                     const DesiredKeys& desiredKeys, std::optional<std::size_t> resultsLimit,
                     const Fault* fault);
    Record visibleRecord(const Data& archive, const DesiredKeys& desiredKeys) const;

    const ServerCall& call_;
    ZoneAccessResolver resolver_;
    std::optional<QueriedText> unindexedText_;
};

// Applies a read's item faults to its results.
template <class Key, class Value> void applyItemFault(ItemResults<Key, Value>& results, const Fault* fault) {
    if (!fault || results.items.empty())
        return;
    if (fault->kind == FaultKind::failFirstItem)
        results.items.front().second = fault->error.value_or(CloudError(CloudErrorCode::internalError));
    else if (fault->kind == FaultKind::dropFirstItem)
        results.items.erase(results.items.begin());
}

} // namespace platform::cloudkit
