/*
 * Supplies ready-made requests, invitations, mirrors and comments for tests, plus a helper that
 * reduces a list of records to its ids. The builders fill in a struct and return it as a shared
 * pointer; nothing is inserted into a context, so a rule can be run on plain vectors without a
 * store. Fields that aren't arguments get a fixed value or keep the struct's own default. The
 * functions are inline or templates so that several test sources can include the header.
 */
#pragma once

#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri::test_support {

// Small builders for the rule tests: only the fields a rule reads are arguments.

inline std::shared_ptr<CalendarAccessRequest>
request(std::string id, std::string requester, std::string owner, platform::Date start, platform::Date end,
        std::string status, std::optional<std::string> source, platform::Date updatedAt = platform::Date{0},
        platform::Date createdAt = platform::Date{0}) {
    // In the argument list updatedAt comes before createdAt, the reverse of the field order here.
    // Both are dates, so swapping them compiles without complaint.
    return std::make_shared<CalendarAccessRequest>(
        CalendarAccessRequest{.id = std::move(id),
                              .requesterMemberID = std::move(requester),
                              .ownerMemberID = std::move(owner),
                              .requestedStartDate = start,
                              .requestedEndDate = end,
                              .statusRawValue = std::move(status),
                              .createdAt = createdAt,
                              .updatedAt = updatedAt,
                              .sourceRawValue = std::move(source)});
}

// The status is passed as raw text, so a test can also give one that the enum doesn't know. The
// invitee is the same "_invitee" each time; tests about who is involved can vary only the creator.
inline std::shared_ptr<EventInvitation> invitation(std::string id, std::string creator, std::string status,
                                                   platform::Date start = platform::Date{0},
                                                   platform::Date end = platform::Date{3600},
                                                   bool isAllDay = false) {
    return std::make_shared<EventInvitation>(EventInvitation{.id = std::move(id),
                                                             .creatorMemberID = std::move(creator),
                                                             .inviteeMemberID = "_invitee",
                                                             .title = "Dinner",
                                                             .startDate = start,
                                                             .endDate = end,
                                                             .isAllDay = isAllDay,
                                                             .statusRawValue = std::move(status)});
}

// The start date fills both the occurrence start and the actual start, so a test of a moved
// occurrence has to change one of them afterwards. Mirrors built without a key all share "key" and
// so count as having the same key.
inline std::shared_ptr<EventMirror> mirror(std::string id, std::string owner, platform::Date start,
                                           platform::Date end, std::string mirrorKey = "key") {
    return std::make_shared<EventMirror>(EventMirror{.id = std::move(id),
                                                     .ownerMemberID = std::move(owner),
                                                     .mirrorKey = std::move(mirrorKey),
                                                     .occurrenceStartDate = start,
                                                     .startDate = start,
                                                     .endDate = end});
}

// All comments belong to the one thread "thread". To build a comment that is deleted but not
// edited, pass std::nullopt for editedAt first; a lone date would be taken as the edit date.
inline std::shared_ptr<EventComment> comment(std::string id, std::string author,
                                             std::optional<platform::Date> editedAt = std::nullopt,
                                             std::optional<platform::Date> deletedAt = std::nullopt) {
    return std::make_shared<EventComment>(EventComment{.id = std::move(id),
                                                       .eventMirrorID = "thread",
                                                       .authorMemberID = std::move(author),
                                                       .body = "Hi",
                                                       .editedAt = editedAt,
                                                       .deletedAt = deletedAt});
}

// Keeps the order of the records, so a test can check how a rule sorted them as well as what it
// kept. The pointers are followed without a check and must not be null; an empty list gives an
// empty result.
template <class T> std::vector<std::string> idsOf(const std::vector<std::shared_ptr<T>>& records) {
    std::vector<std::string> ids;
    for (const auto& record : records)
        ids.push_back(record->id);
    return ids;
}

} // namespace tandri::test_support
