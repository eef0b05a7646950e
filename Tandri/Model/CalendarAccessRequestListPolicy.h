#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/ValueHash.h"
#include "Tandri/Model/CalendarAccessRequest.h"

#include <memory>
#include <string>
#include <vector>

namespace tandri::CalendarAccessRequestListPolicy {

using Requests = std::vector<std::shared_ptr<CalendarAccessRequest>>;

// What makes copies of one request from different zones the same request.
struct LogicalRequestKey {
    std::string requesterMemberID; // trimmed
    std::string ownerMemberID;     // trimmed
    platform::Date requestedStartDate;
    platform::Date requestedEndDate;

    bool operator==(const LogicalRequestKey&) const = default;
};

LogicalRequestKey logicalKey(const CalendarAccessRequest& request);

// One representative per logical key: the latest updatedAt; on a tie an answered
// copy over an unanswered one, then the greater id. Callers sort the result.
Requests oneRequestPerLogicalKey(const Requests& requests);

// The member's own requests (exact requester ID, source localOutgoing or
// acceptedSharedZone), one per key, by createdAt then id.
Requests outgoingRequests(const Requests& requests, const std::string& memberID);

// The member's local unanswered copies (source exactly localOutgoing) that no
// answered copy of the same key has overtaken (answered at or after the copy's
// updatedAt), by updatedAt then id. Unanswered copies of one key all stay.
Requests unansweredOutgoingRequests(const Requests& requests, const std::string& memberID);

// Requests asked of the user (source privateOwnerZone, absent or unknown included)
// whose representative is still pending, by createdAt then id.
Requests pendingIncomingRequests(const Requests& requests);

} // namespace tandri::CalendarAccessRequestListPolicy

template <> struct std::hash<tandri::CalendarAccessRequestListPolicy::LogicalRequestKey> {
    std::size_t operator()(const tandri::CalendarAccessRequestListPolicy::LogicalRequestKey& key) const {
        return tandri::combinedHash(key.requesterMemberID, key.ownerMemberID, key.requestedStartDate,
                                    key.requestedEndDate);
    }
};
