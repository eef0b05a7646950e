/*
 * Follows two paired accounts through one long story in which what one writes must show up in the
 * other's next launch. Pairing comes first, then an invitation with its comment, then a comment
 * that Ana adds, edits and deletes on Ben's event, then a withdrawal. Values cut from earlier
 * lines, such as the event key and Ben's user name, are expected again in later ones, so the steps
 * cannot be reordered. At the end come a recovery into a new data folder and an account that never
 * paired.
 */
#include "tests/e2e/ProbeExecutableRig.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tandri::test_support {
namespace {

using Lines = std::vector<std::string>;

// Returns the text between the marker and the next space, or the end of the line if no space
// follows, and an empty string if the marker is absent. For "x id=AB y" and "id=", the marker is
// at 2 and the space at 7, so 7 - 2 - 3 = 2 characters are taken from position 5. The marker must
// not contain a space, because the search for one starts at the marker itself.
std::string idAfter(const std::string& line, const std::string& marker) {
    const auto at = line.find(marker);
    return at == std::string::npos ? std::string()
                                   : line.substr(at + marker.size(), line.find(' ', at) - at - marker.size());
}

// Two accounts on one cloud file driven only by probe switches, one launch a step.
TEST(ProbeTwoProcessScenario, AnaAndBenPairShareAnInvitationAndCommentOnEachOthersEvents) {
    ProbeExecutableRig rig;
    pairAnaAndBen(rig);

    const Lines seeded = rig.run({"-KovaltSeedInvitation"}, "ana");
    ASSERT_EQ(seeded.size(), 1u);
    const std::string invitation = idAfter(seeded.front(), "id=");
    EXPECT_EQ(rig.run({"-KovaltAcceptInvitation", "-KovaltProbeInvitations"}, "ben"),
              (Lines{"KovaltDiag acceptInvitation succeeded id=" + invitation,
                     "KovaltDiag invitations count=1 entries=[" + invitation + ":accepted]"}));
    EXPECT_EQ(rig.run({"-KovaltProbeInvitations"}, "ana"),
              Lines{"KovaltDiag invitations count=1 entries=[" + invitation + ":accepted]"});

    expectLines(
        rig.run({"-KovaltAddJointComment", "Looking forward"}, "ben"),
        {"KovaltDiag addJointComment succeeded id=<uuid> anchor=" + invitation + " body=Looking forward"});
    EXPECT_EQ(rig.run({"-KovaltProbeJointComments"}, "ana"),
              Lines{"KovaltDiag jointComments count=1 bodies=[Looking forward]"});

    const Lines walk{"-KovaltEventCommentTitle", "Walk"};
    const auto onWalk = [&walk](Lines arguments) {
        arguments.insert(arguments.end(), walk.begin(), walk.end());
        return arguments;
    };
    const Lines bensWalk = rig.run(onWalk({"-KovaltSeedCalendarEvent", "-KovaltSeedCalendarEventTitle",
                                           "Walk", "-KovaltProbeEventComments"}),
                                   "ben");
    ASSERT_EQ(bensWalk.size(), 2u);
    const std::string key = idAfter(bensWalk[1], "key=");
    // The key comes from this very line, so this checks everything around it. The key itself is
    // tested when Ana's run reports the same one as her comment's anchor.
    EXPECT_EQ(bensWalk[1], "KovaltDiag eventComments title=Walk count=0 bodies=[] edited=[] key=" + key);
    // Recovery prints a snapshot line and then a result line; the partner is in the second.
    const std::string ben = idAfter(rig.run({"-KovaltRecoverExistingICloudData"}, "ana")[1], "partner=");
    ASSERT_FALSE(ben.empty());

    EXPECT_EQ(rig.run(onWalk({"-KovaltAddEventComment", "Count me in"}), "ana"),
              Lines{"KovaltDiag addEventComment succeeded title=Walk anchor=" + key +
                    " via=persisted owner=" + ben + " body=Count me in"});
    EXPECT_EQ(rig.run(onWalk({"-KovaltProbeEventComments"}), "ben"),
              Lines{"KovaltDiag eventComments title=Walk count=1 bodies=[Count me in] edited=[] key=" + key});
    EXPECT_EQ(rig.run(onWalk({"-KovaltEditEventComment", "Count me in", "-KovaltEditEventCommentBody",
                              "Count us in"}),
                      "ana"),
              Lines{"KovaltDiag editEventComment succeeded title=Walk from=Count me in to=Count us in "
                    "keptEditAfterSync=true"});
    // An edited comment appears in both lists with its new text, and the count stays at 1.
    EXPECT_EQ(
        rig.run(onWalk({"-KovaltProbeEventComments"}), "ben"),
        Lines{"KovaltDiag eventComments title=Walk count=1 bodies=[Count us in] edited=[Count us in] key=" +
              key});
    EXPECT_EQ(rig.run(onWalk({"-KovaltDeleteEventComment", "Count us in"}), "ana"),
              Lines{"KovaltDiag deleteEventComment succeeded title=Walk body=Count us in "
                    "stillDeletedAfterSync=true"});
    EXPECT_EQ(rig.run(onWalk({"-KovaltProbeEventComments"}), "ben"),
              Lines{"KovaltDiag eventComments title=Walk count=0 bodies=[] edited=[] key=" + key});

    const Lines second = rig.run({"-KovaltSeedInvitation"}, "ana");
    ASSERT_EQ(second.size(), 1u);
    const std::string withdrawn = idAfter(second.front(), "id=");
    EXPECT_EQ(rig.run({"-KovaltWithdrawInvitation", withdrawn}, "ana"),
              Lines{"KovaltDiag withdrawInvitation succeeded id=" + withdrawn});
    const Lines listed = rig.run({"-KovaltProbeInvitations"}, "ben");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NE(listed.front().find(withdrawn + ":canceled"), std::string::npos) << listed.front();

    // Same account, calendars and cloud file, but a data folder no earlier run has used, so the
    // pairing cannot be read back from Ana's usual one.
    const Lines recovered = rig.run({"-KovaltRecoverExistingICloudData"}, "ana", "fresh-data");
    ASSERT_EQ(recovered.size(), 2u);
    EXPECT_NE(recovered[1].find(" partner=" + ben + " "), std::string::npos) << recovered[1];
    const std::string partnerMirrors = idAfter(recovered[1], "partnerMirrors=");
    // std::stoi throws on an empty string; the "0" turns a missing figure into an ordinary failed
    // check.
    EXPECT_GE(std::stoi(partnerMirrors.empty() ? "0" : partnerMirrors), 1) << recovered[1];

    // Cleo shares the cloud file but opened no link. Her seven lines are a heading, five counts
    // and the verdict.
    const Lines stranger = rig.run({"-KovaltSharedReadProbe"}, "cleo");
    ASSERT_EQ(stranger.size(), 7u);
    EXPECT_EQ(stranger.back(), "Kovalt shared read probe proves no access: true");
}

} // namespace
} // namespace tandri::test_support
