/*
 * Builds the comments, mirrors, invitations and access requests that tests feed to the rules under
 * test. Each builder returns a fresh shared object with its times made by one helper, so times
 * compare by the plain numbers a test writes. Models with many fields take a struct of defaults,
 * and a test names just the fields it cares about.
 */
#pragma once

#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <optional>
#include <string>

namespace tandri::test_support {

// Stored models as the live queries hand them to the activity and
// notification rules, with only the fields those rules read.

inline platform::Date at(double seconds) {
    return platform::Date{seconds};
}

inline std::shared_ptr<EventComment> comment(std::string id, std::string thread, std::string author,
                                             double createdAt, std::string body = "See you there") {
    return std::make_shared<EventComment>(EventComment{.id = std::move(id),
                                                       .eventMirrorID = std::move(thread),
                                                       .authorMemberID = std::move(author),
                                                       .body = std::move(body),
                                                       .createdAt = at(createdAt)});
}

// Changes the object it is given and returns the same pointer, so other holders of that comment
// see it deleted as well. The deletion time follows from createdAt, which must be set by then: a
// comment made at 30 is deleted at 31.
inline std::shared_ptr<EventComment> deleted(std::shared_ptr<EventComment> comment) {
    comment->deletedAt = comment->createdAt.addingSeconds(1);
    return comment;
}

// Fields not named here keep the model's own defaults.
inline std::shared_ptr<EventMirror> mirror(std::string id, std::string owner, std::string title) {
    return std::make_shared<EventMirror>(
        EventMirror{.id = std::move(id), .ownerMemberID = std::move(owner), .title = std::move(title)});
}

// Designated initializers must follow the order of declaration, so moving a field here can break
// callers that name several. The defaults describe a pending invitation from _bo to _ann.
struct InvitationFields {
    std::string id = "inv-1";
    std::string creator = "_bo";
    std::string invitee = "_ann";
    std::string title = "Dinner";
    std::string status = "pending";
    double createdAt = 100;
    double updatedAt = 100;
    double endDate = 10'000;
    std::optional<std::string> recordName = std::nullopt;
    bool archived = false;
};

// Takes the fields by value, so moving the strings out leaves the caller's copy alone. The start
// is always one hour before the end: the default end of 10000 gives a start of 6400. An archived
// invitation gets the fixed time 1, which is earlier than the default creation time of 100, so
// tests should rely on its presence and not on its place in time.
inline std::shared_ptr<EventInvitation> invitation(InvitationFields fields) {
    return std::make_shared<EventInvitation>(
        EventInvitation{.id = std::move(fields.id),
                        .creatorMemberID = std::move(fields.creator),
                        .inviteeMemberID = std::move(fields.invitee),
                        .title = std::move(fields.title),
                        .startDate = at(fields.endDate - 3600),
                        .endDate = at(fields.endDate),
                        .statusRawValue = std::move(fields.status),
                        .createdAt = at(fields.createdAt),
                        .updatedAt = at(fields.updatedAt),
                        .cloudKitRecordName = std::move(fields.recordName),
                        .archivedAt = fields.archived ? std::optional(at(1)) : std::nullopt});
}

// By default _bo asks _ann for access, the same two members as in the invitation defaults. The
// source stays empty unless a test sets it.
struct RequestFields {
    std::string id = "req-1";
    std::optional<std::string> source = std::nullopt;
    std::string owner = "_ann";
    std::string requester = "_bo";
    std::string status = "pending";
    double createdAt = 100;
    double updatedAt = 100;
};

inline std::shared_ptr<CalendarAccessRequest> request(RequestFields fields) {
    return std::make_shared<CalendarAccessRequest>(
        CalendarAccessRequest{.id = std::move(fields.id),
                              .requesterMemberID = std::move(fields.requester),
                              .ownerMemberID = std::move(fields.owner),
                              .statusRawValue = std::move(fields.status),
                              .createdAt = at(fields.createdAt),
                              .updatedAt = at(fields.updatedAt),
                              .sourceRawValue = std::move(fields.source)});
}

} // namespace tandri::test_support
