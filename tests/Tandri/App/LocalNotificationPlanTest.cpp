/*
 * Checks which local notifications are planned from comments, invitations and history requests,
 * and which texts each kind gets. The first two tests go through plan, which fixes the member, the
 * partner and the mirrored events, so a case gives only its records, the names already seen and
 * the time of the last pass. The first compares ids alone, to cover the rules that choose; the
 * second compares whole entries and their order. The third asks for the texts directly and needs
 * no records.
 */
#include "Tandri/App/LocalNotificationPlan.h"

#include "Tandri/App/LocalNotificationContent.h"
#include "tests/Tandri/App/ActivityModels.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using namespace test_support;
using Kind = LocalNotificationKind;

// Record times in the cases are on the same scale, so 200 and 300 are new and 100 itself is old.
constexpr double lastPass = 100;

// Each field has a default, so a case names only what it is about. Designated initialisers must
// follow the order of the fields here.
struct Inputs {
    std::vector<std::shared_ptr<EventComment>> comments;
    std::vector<std::shared_ptr<EventInvitation>> invitations;
    std::vector<std::shared_ptr<CalendarAccessRequest>> requests;
    std::unordered_set<std::string> seen;
    // nullopt stands for a device that has had no pass yet.
    std::optional<double> since = lastPass;
};

// Ann is the member, Bo the partner; "m-ann" is Ann's event, "m-bo" Bo's.
std::vector<PlannedLocalNotification> plan(const Inputs& inputs) {
    // The id m-ann appears twice, the second time as Bo's. A comment on it must still count as one
    // on Ann's event and carry the title Run, so the first copy has to win.
    const std::vector mirrors{mirror("m-ann", "_ann", "Run"), mirror("m-ann", "_bo", "Second copy"),
                              mirror("m-bo", "_bo", "Swim")};
    return planLocalNotifications(inputs.comments, mirrors, inputs.invitations, inputs.requests, "_ann",
                                  inputs.since ? std::optional(at(*inputs.since)) : std::nullopt,
                                  inputs.seen);
}

// Keeps the order of the plan, so comparing the result checks the order too.
std::vector<std::string> ids(const std::vector<PlannedLocalNotification>& planned) {
    std::vector<std::string> found;
    for (const auto& notification : planned)
        found.push_back(notification.id);
    return found;
}

// Changes the comment in place and returns the same pointer, so that it can wrap a comment inside
// a case.
std::shared_ptr<EventComment> withRecordName(std::shared_ptr<EventComment> comment, std::string name) {
    comment->cloudKitRecordName = std::move(name);
    return comment;
}

// A record counts only if its time is strictly later than since: with since at 100, a comment made
// at 100 is old and one made at 101 is new. Comments, received invitations and received requests
// go by createdAt, answers by updatedAt, because an answer may come long after the record was
// made.
TEST(LocalNotificationPlanTest, WhatThePartnerDidAfterTheLastPassIsPlanned) {
    // Names in seen hide a comment by its record name, or by its id if it has none: c does not
    // hide a comment whose record name is rec-c. Invitations are matched by a nudge name that also
    // holds the outcome, so nudge:invitation-declined:r does not hide the acceptance of r.
    // Requests are not matched against seen at all.
    const struct {
        const char* name;
        // Who made a record decides what is planned from it. An invitation from the partner is
        // announced while it is pending, and a status that is not known counts as pending. One
        // made by the member is announced only once it is answered, and then even if it is
        // archived or was sent to someone else. Requests follow the same split between those asked
        // of the member and the member's own.
        Inputs inputs;
        // Built from the record's id, not its record name, so the comment with record name rec-c
        // gives comment-c. An answer adds its outcome, which keeps its id apart from that of the
        // invitation itself. An empty list means that the record is left out.
        std::vector<std::string> ids;
    } cases[] = {
        {"no last pass plans nothing",
         {.comments = {comment("c", "m-ann", "_bo", 500)},
          .invitations = {invitation({.createdAt = 500})},
          .requests = {request({.createdAt = 500})},
          .since = std::nullopt},
         {}},
        // Comments.
        {"a comment exactly at since is old", {.comments = {comment("c", "m-ann", "_bo", lastPass)}}, {}},
        {"a second later it is new",
         {.comments = {comment("c", "m-ann", "_bo", lastPass + 1)}},
         {"comment-c"}},
        {"own comment", {.comments = {comment("c", "m-ann", "_ann", 200)}}, {}},
        {"deleted comment", {.comments = {deleted(comment("c", "m-ann", "_bo", 200))}}, {}},
        {"comment on the partner's event", {.comments = {comment("c", "m-bo", "_bo", 200)}}, {}},
        {"comment on a joint event or a gone one", {.comments = {comment("c", "inv-1", "_bo", 200)}}, {}},
        {"comment pushed by its record name",
         {.comments = {withRecordName(comment("c", "m-ann", "_bo", 200), "rec-c")}, .seen = {"rec-c"}},
         {}},
        {"comment without record name pushed by its id",
         {.comments = {comment("c", "m-ann", "_bo", 200)}, .seen = {"c"}},
         {}},
        {"a seen id does not hide a comment with a record name",
         {.comments = {withRecordName(comment("c", "m-ann", "_bo", 200), "rec-c")}, .seen = {"c"}},
         {"comment-c"}},
        // Invitations received.
        {"pending invitation from the partner",
         {.invitations = {invitation({.createdAt = 200})}},
         {"invite-resp-inv-1"}},
        {"unknown status counts as pending",
         {.invitations = {invitation({.status = "later", .createdAt = 200})}},
         {"invite-resp-inv-1"}},
        {"canceled invitation", {.invitations = {invitation({.status = "canceled", .createdAt = 200})}}, {}},
        {"archived invitation", {.invitations = {invitation({.createdAt = 200, .archived = true})}}, {}},
        {"invitation created at since", {.invitations = {invitation({.createdAt = lastPass})}}, {}},
        {"invitation nudge already shown",
         {.invitations = {invitation({.createdAt = 200, .recordName = "rec-inv"})},
          .seen = {"nudge:invitation:rec-inv"}},
         {}},
        {"invitation nudge shown, named by id",
         {.invitations = {invitation({.createdAt = 200})}, .seen = {"nudge:invitation:inv-1"}},
         {}},
        {"invitation to someone else",
         {.invitations = {invitation({.invitee = "_cy", .createdAt = 200})}},
         {}},
        // Answers to the member's invitations; the invitee and archiving play no part.
        {"accepted, even archived",
         {.invitations = {invitation({.creator = "_ann",
                                      .invitee = "_cy",
                                      .status = "accepted",
                                      .updatedAt = 300,
                                      .archived = true})}},
         {"invite-resp-inv-1-accepted"}},
        {"declined",
         {.invitations = {invitation(
              {.creator = "_ann", .invitee = "_bo", .status = "declined", .updatedAt = 300})}},
         {"invite-resp-inv-1-declined"}},
        {"answered at since",
         {.invitations = {invitation({.creator = "_ann", .status = "accepted", .updatedAt = lastPass})}},
         {}},
        {"own invitation still pending",
         {.invitations = {invitation(
              {.creator = "_ann", .invitee = "_ann", .createdAt = 200, .updatedAt = 200})}},
         {}},
        {"acceptance nudge already shown",
         {.invitations = {invitation(
              {.creator = "_ann", .status = "accepted", .updatedAt = 300, .recordName = "r"})},
          .seen = {"nudge:invitation-accepted:r"}},
         {}},
        {"the other answer's nudge hides nothing",
         {.invitations = {invitation(
              {.creator = "_ann", .status = "accepted", .updatedAt = 300, .recordName = "r"})},
          .seen = {"nudge:invitation-declined:r"}},
         {"invite-resp-inv-1-accepted"}},
        // History requests.
        {"request asked of the member, no source",
         {.requests = {request({.createdAt = 200})}},
         {"access-resp-req-1"}},
        {"the same request approved",
         {.requests = {request({.status = "approved", .createdAt = 200, .updatedAt = 300})}},
         {}},
        {"request asked at since", {.requests = {request({.createdAt = lastPass})}}, {}},
        {"requests are never hidden by names",
         {.requests = {request({.createdAt = 200})}, .seen = {"req-1", "access-resp-req-1"}},
         {"access-resp-req-1"}},
        {"own request declined in the shared zone",
         {.requests = {request({.source = "acceptedSharedZone",
                                .owner = "_bo",
                                .requester = "_ann",
                                .status = "declined",
                                .updatedAt = 300})}},
         {"access-ans-req-1-declined"}},
        {"own local request approved",
         {.requests = {request({.source = "localOutgoing",
                                .owner = "_bo",
                                .requester = "_ann",
                                .status = "approved",
                                .updatedAt = 300})}},
         {"access-ans-req-1-approved"}},
        {"own request still pending",
         {.requests = {request(
              {.source = "localOutgoing", .owner = "_bo", .requester = "_ann", .updatedAt = 300})}},
         {}},
    };
    // Each row is planned by itself, so no record can hide or reorder another, and the name points
    // to the rule that failed.
    for (const auto& c : cases)
        EXPECT_EQ(ids(plan(c.inputs)), c.ids) << c.name;
}

// The records go in as comment, invitations and request, and come out by time: 150, 200, 300, 300.
// The comment and the received invitation tie at 300, where the comment stays ahead.
TEST(LocalNotificationPlanTest, EntriesCarryTheirTextsAndComeOldestFirstTiesInRuleOrder) {
    const auto planned = plan({
        .comments = {comment("c", "m-ann", "_bo", 300, "Bring water")},
        .invitations = {invitation(
                            {.id = "inv-a", .creator = "_ann", .status = "accepted", .updatedAt = 200}),
                        invitation({.id = "inv-r", .title = "Dinner", .createdAt = 300})},
        .requests = {request({.id = "req-a",
                              .source = "localOutgoing",
                              .owner = "_bo",
                              .requester = "_ann",
                              .status = "approved",
                              .updatedAt = 150})},
    });
    // Each time is that of the event reported: updatedAt for the two answers, createdAt for the
    // other two. The title Run is looked up in the mirrors through the comment's event id, while
    // an invitation brings its own title.
    const std::vector<PlannedLocalNotification> expected{
        {"access-ans-req-a-approved", {Kind::AccessRequestAnswered{true}}, at(150)},
        {"invite-resp-inv-a-accepted", {Kind::InvitationAccepted{"Dinner"}}, at(200)},
        {"comment-c", {Kind::PartnerCommentedOnMyEvent{"Run", "Bring water"}}, at(300)},
        {"invite-resp-inv-r", {Kind::InvitationReceived{"Dinner"}}, at(300)},
    };
    // Compares ids, kinds with the values they carry, and times, so an entry too many fails as
    // well.
    EXPECT_EQ(planned, expected);
}

// The bool of an answered request changes only the title; the body is the same for approved and
// declined.
TEST(LocalNotificationPlanTest, EachKindHasItsTextsInBothLanguages) {
    using enum AppLanguage;
    // Event titles and comment texts are put in untranslated, so Dinner stays Dinner in Chinese.
    // The body of a comment joins the title and the text with a colon and a space even when the
    // title is empty, which leaves the colon at the front.
    const struct {
        Kind kind;
        AppLanguage language;
        LocalNotificationTexts texts;
    } cases[] = {
        {{Kind::PartnerCommentedOnMyEvent{"Run", "Bring water"}},
         english,
         {"New comment", "Run: Bring water"}},
        {{Kind::PartnerCommentedOnMyEvent{"", "跑步"}}, chinese, {"新评论", ": 跑步"}},
        {{Kind::InvitationReceived{"Dinner"}}, english, {"New invitation", "Dinner"}},
        {{Kind::InvitationReceived{"Dinner"}}, chinese, {"新邀请", "Dinner"}},
        {{Kind::InvitationAccepted{"Dinner"}}, english, {"Invitation accepted", "Dinner"}},
        {{Kind::InvitationAccepted{"Dinner"}}, chinese, {"邀请已接受", "Dinner"}},
        {{Kind::InvitationDeclined{"Dinner"}}, english, {"Invitation declined", "Dinner"}},
        {{Kind::InvitationDeclined{"Dinner"}}, chinese, {"邀请被拒绝", "Dinner"}},
        {{Kind::AccessRequestAnswered{true}},
         english,
         {"History access approved", "Your history access request was answered."}},
        {{Kind::AccessRequestAnswered{true}}, chinese, {"历史访问已通过", "你的历史访问申请有了回应。"}},
        {{Kind::AccessRequestAnswered{false}},
         english,
         {"History access declined", "Your history access request was answered."}},
        {{Kind::AccessRequestAnswered{false}}, chinese, {"历史访问被拒绝", "你的历史访问申请有了回应。"}},
        {{Kind::AccessRequestReceived{}},
         english,
         {"History access request", "Your partner asked to see more of your history."}},
        {{Kind::AccessRequestReceived{}}, chinese, {"历史访问请求", "对方申请查看你更多的历史日程。"}},
    };
    // The expected title differs in each row, by kind and by language, so it is enough to name the
    // one that failed.
    for (const auto& c : cases)
        EXPECT_EQ(localNotificationContent(c.kind, c.language), c.texts) << c.texts.title;
}

} // namespace
} // namespace tandri
