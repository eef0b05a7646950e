/*
 * Pins down which nudge a member owes for an invitation and how nudges are named. The side is
 * decided by comparing the creator with the member, and the status then selects the kind or none.
 * The resulting kind and subject are joined into a record name, so their exact spelling matters as
 * much as the choice.
 */
#include "Tandri/App/PartnerNudge.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tandri {
namespace {

// The invitee stays "_bo" even when "_bo" is the creator, so the cases differ just in creator,
// status, archive mark and record name.
EventInvitation invitation(std::string creator, std::string status, bool archived = false,
                           std::optional<std::string> recordName = "inv-record") {
    return EventInvitation{.id = "inv-id",
                           .creatorMemberID = std::move(creator),
                           .inviteeMemberID = "_bo",
                           .title = "Dinner",
                           .statusRawValue = std::move(status),
                           .cloudKitRecordName = std::move(recordName),
                           .archivedAt = archived ? std::optional(platform::Date{1}) : std::nullopt};
}

TEST(PartnerNudgeTest, AnInvitationOwesTheNudgeOfItsSideAndStatus) {
    using enum PartnerNudgeKind;
    // A status that is not known counts as pending on both sides. For the sender "snoozed"
    // therefore owes a nudge, while for the one answering "Accepted" with a capital owes none, as
    // a pending invitation has no answer to tell.
    const struct {
        const char* name;
        EventInvitation invitation;
        std::optional<PartnerNudgeKind> expected;
    } cases[] = {
        // The member sent the invitation.
        {"own pending", invitation("_ann", "pending"), invitationReceived},
        {"own unknown status counts as pending", invitation("_ann", "snoozed"), invitationReceived},
        {"own pending but archived", invitation("_ann", "pending", true), std::nullopt},
        {"own accepted", invitation("_ann", "accepted"), std::nullopt},
        {"own declined", invitation("_ann", "declined"), std::nullopt},
        {"own canceled", invitation("_ann", "canceled"), std::nullopt},
        // The member answers the partner's invitation; archiving plays no part.
        {"partner's accepted", invitation("_bo", "accepted"), invitationAccepted},
        {"partner's accepted, archived", invitation("_bo", "accepted", true), invitationAccepted},
        {"partner's declined", invitation("_bo", "declined"), invitationDeclined},
        {"partner's pending", invitation("_bo", "pending"), std::nullopt},
        {"partner's canceled", invitation("_bo", "canceled"), std::nullopt},
        {"partner's unknown status", invitation("_bo", "Accepted"), std::nullopt},
        // Member IDs compare exactly.
        {"creator with a blank is another member", invitation("_ann ", "pending"), std::nullopt},
    };
    for (const auto& c : cases) {
        // "_ann" is the member in every case, so the creator alone decides whose side is tested.
        const auto nudge = PartnerNudge::forInvitation(c.invitation, "_ann");
        if (!c.expected) {
            EXPECT_EQ(nudge, std::nullopt) << c.name;
            continue;
        }
        // The subject is the record name "inv-record" and not the invitation's own ID, and the
        // title becomes the text.
        EXPECT_EQ(nudge, (PartnerNudge{.kind = *c.expected, .subjectID = "inv-record", .text = "Dinner"}))
            << c.name;
    }
}

TEST(PartnerNudgeTest, AnInvitationWithoutRecordNameIsTheSubjectByItsId) {
    const auto nudge =
        PartnerNudge::forInvitation(invitation("_ann", "pending", false, std::nullopt), "_ann");
    ASSERT_TRUE(nudge);
    // With no record name the ID steps in: "nudge:", the kind's raw value "invitation", a colon
    // and "inv-id".
    EXPECT_EQ(PartnerNudge::recordName(nudge->kind, nudge->subjectID), "nudge:invitation:inv-id");
}

TEST(PartnerNudgeTest, RecordNamesJoinTheKindAndTheSubjectAsGiven) {
    // The subject is neither trimmed nor escaped. Blanks and colons stay, and an empty subject
    // leaves the closing colon.
    EXPECT_EQ(PartnerNudge::recordName(PartnerNudgeKind::invitationAccepted, " a:b "),
              "nudge:invitation-accepted: a:b ");
    EXPECT_EQ(PartnerNudge::recordName(PartnerNudgeKind::invitationDeclined, ""),
              "nudge:invitation-declined:");
}

TEST(PartnerNudgeTest, KindsReadOnlyFromTheirExactRawValues) {
    EXPECT_EQ(fromRawValue<PartnerNudgeKind>("invitation-accepted"), PartnerNudgeKind::invitationAccepted);
    EXPECT_EQ(fromRawValue<PartnerNudgeKind>("invitation"), PartnerNudgeKind::invitationReceived);
    // Other capitals, the enumerator's own spelling and a trailing blank are all refused, since
    // nothing is normalized before comparing.
    for (const char* text : {"", "Invitation-Accepted", "invitationAccepted", "invitation-declined "})
        EXPECT_EQ(fromRawValue<PartnerNudgeKind>(text), std::nullopt) << text;
    // Fixes number and order of the kinds, so adding or moving one has to be matched here.
    EXPECT_EQ(allCases<PartnerNudgeKind>(),
              (std::array{PartnerNudgeKind::invitationReceived, PartnerNudgeKind::invitationAccepted,
                          PartnerNudgeKind::invitationDeclined}));
}

} // namespace
} // namespace tandri
