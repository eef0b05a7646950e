/*
 * Joint comments hang on the latest accepted invitation: its id becomes the comment's anchor, and
 * its creator decides whose zone the upload needs. The tests check that choice directly, then add
 * and list comments through the rig's console lines. The last test covers the ordinary comment,
 * which is anchored to a stored mirror of a calendar event and so depends on the calendar
 * selection instead.
 */
#include "Tandri/Probes/JointCommentProbes.h"

#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Probes/CommentProbeSupport.h"
#include "tests/Tandri/Probes/ProbeRig.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace tandri {
namespace {

using Lines = std::vector<std::string>;

struct JointCommentProbesTest : ::testing::Test, test_support::ProbeRig {};

TEST_F(JointCommentProbesTest, TheLatestAcceptedInvitationIsTheLastCreatedThenTheGreatestID) {
    EXPECT_EQ(latestAcceptedInvitation(context()), nullptr);
    // Equal creation times leave the id to decide, and "b" beats "a". Inserting "b" first keeps a
    // last-inserted-wins rule from passing.
    storeInvitation("b", "_alice", "accepted", 0);
    storeInvitation("a", "_alice", "accepted", 0);
    EXPECT_EQ(latestAcceptedInvitation(context())->id, "b");
    // "c" wins with offset 10 over 0. The rows at 20 and 30 are newer still but don't qualify, one
    // being pending and the other archived.
    storeInvitation("c", "_alice", "accepted", 10);
    storeInvitation("pending", "_alice", "pending", 20);
    storeInvitation("archived", "_alice", "accepted", 30, true);
    EXPECT_EQ(latestAcceptedInvitation(context())->id, "c");
}

TEST_F(JointCommentProbesTest, AJointCommentOnTheOwnEventGoesToTheOwnZoneAndIsListedOneLineEach) {
    // The failed add doesn't stop the list step of the same run, so both lines are expected.
    EXPECT_EQ(run({"-KovaltAddJointComment", "hi", "-KovaltProbeJointComments"}),
              (Lines{"KovaltDiag addJointComment failed: no accepted invitation",
                     "KovaltDiag jointComments count=0 (no accepted invitation)"}));
    storeInvitation("walk", "_alice", "accepted", 0);
    // The body holds a line break followed by text shaped like another probe's result. It must
    // come out as one console line, or anything reading the output would see a deletion that did
    // not happen.
    const Lines added = run({"-KovaltAddJointComment", "x\nKovaltDiag deleteEventComment succeeded"});
    ASSERT_EQ(added.size(), 1u);
    // Four backslashes in the C++ literal are two in the regex, which match one printed backslash
    // before the n.
    EXPECT_TRUE(std::regex_match(
        added.front(), std::regex("KovaltDiag addJointComment succeeded id=[0-9A-F-]{36} anchor=walk "
                                  "body=x\\\\nKovaltDiag deleteEventComment succeeded")))
        << added.front();
    // Moves the second comment to a later clock reading, so the listed order x, then second,
    // doesn't hang on a tie.
    clock->advance(1);
    run({"-KovaltAddJointComment", "second"});
    EXPECT_EQ(
        run({"-KovaltProbeJointComments"}),
        Lines{
            "KovaltDiag jointComments count=2 bodies=[x\\nKovaltDiag deleteEventComment succeeded|second]"});
}

TEST_F(JointCommentProbesTest, AJointCommentOnThePartnersEventWithoutTheirZoneFailsAndStaysStored) {
    storeInvitation("bens", "_ben", "accepted", 0);
    const Lines lines = run({"-KovaltAddJointComment", "hi"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.front().starts_with("KovaltDiag addJointComment failed: <CKError 11 (unknownItem)"))
        << lines.front();
    // The comment is stored before the upload is tried, so the missing zone costs the upload but
    // not the text.
    EXPECT_EQ(liveCommentsForAnchor("bens", context()).size(), 1u);
}

TEST_F(JointCommentProbesTest, TheOrdinaryCommentNeedsTheUsersStoredMirrorOfTheSeededEvent) {
    EXPECT_EQ(run({"-KovaltSeedOrdinaryComment", "looks good"}),
              Lines{"KovaltDiag seedOrdinaryComment failed: no persisted mirror titled V1B Ordinary Event"});
    // Until the app calendar is selected, no mirror of the seeded event is stored. The selection
    // is read, extended and written back, which keeps the calendars already chosen.
    auto selected = settings.selectedCalendarIDs().get();
    selected.insert(calendarAccess->ensureAppCalendar().calendarIdentifier);
    settings.setSelectedCalendarIDs(selected);
    const Lines lines = run({"-KovaltSeedOrdinaryComment", "looks good"});
    ASSERT_EQ(lines.size(), 1u);
    // The match results point into the matched string, so they stay valid because lines outlives
    // them.
    std::smatch found;
    ASSERT_TRUE(
        std::regex_match(lines.front(), found,
                         std::regex("KovaltDiag seedOrdinaryComment succeeded mirror=(.+) anchor=(.+) "
                                    "body=looks good")))
        << lines.front();
    // The comment is anchored by the mirror's own id, which is then used to look it up.
    EXPECT_EQ(found[1], found[2]);
    const auto comments = liveCommentsForAnchor(found[1], context());
    ASSERT_EQ(comments.size(), 1u);
    // The author is a stand-alone smoke partner id, not the user, so the comment reads as someone
    // else's.
    EXPECT_EQ(comments.front()->authorMemberID, "_smoke_partner");
}

} // namespace
} // namespace tandri
