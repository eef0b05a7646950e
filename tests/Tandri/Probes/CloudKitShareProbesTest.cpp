/*
 * Runs the launch arguments that prepare, read, stop and accept a CloudKit share against the rig's
 * cloud, and checks both the printed lines and the settings left behind. Preparing works in steps:
 * learn the user's identity, give them a name, make the share, save the profile, and at the end
 * switch pairing on. Injected faults cut this path at chosen operations to show what each stage
 * has already stored. The other probes turn a cloud error into a failure line or a negative
 * answer.
 */
#include "Tandri/Probes/CloudKitShareProbes.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Probes/ProbeRig.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using Lines = std::vector<std::string>;

struct CloudKitShareProbesTest : ::testing::Test, test_support::ProbeRig {
    // Queues a failure for the next count calls of one cloud operation; the operations before it
    // go through as usual.
    void failNext(cloudkit::CloudOperation operation, cloudkit::CloudErrorCode code, int count = 1) {
        cloud.faults().inject(cloudkit::Fault(operation, cloudkit::FaultKind::fail, count,
                                              cloudtest::cloudError(code, "refused by the test")));
    }
};

TEST_F(CloudKitShareProbesTest, PreparingTheShareLearnsTheUserNamesThemTurnsPairingOnAndPrintsTheLink) {
    // Starts with a placeholder id and a blank name, so the checks below show that both are
    // replaced: the id by the one the cloud reports, the name by "Tandri" and four digits.
    settings.setCurrentMemberID("local-user");
    settings.setCurrentDisplayName("   ");
    const Lines lines = run({"-KovaltPreparePairingShare"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        lines.front(), std::regex("KovaltPairingShareURL: https://www\\.icloud\\.com/share/[0-9a-f]+")))
        << lines.front();
    EXPECT_EQ(settings.currentMemberID().get(), "_alice");
    EXPECT_TRUE(std::regex_match(settings.currentDisplayName().get(), std::regex("Tandri [0-9]{4}")));
    EXPECT_TRUE(settings.hasCompletedInitialProfilePrompt().get());
    EXPECT_TRUE(settings.iCloudSharingEnabled().get());
    EXPECT_TRUE(settings.hasStartedPairing().get());
    EXPECT_TRUE(settings.pairingDate().get().has_value());

    // A second run finds the existing share and prints the same link. A name that is not blank is
    // never overwritten by a generated one.
    settings.setCurrentDisplayName("Alice");
    EXPECT_EQ(run({"-KovaltPreparePairingShare"}), lines) << "the same share, and a real name kept";
    EXPECT_EQ(settings.currentDisplayName().get(), "Alice");
}

TEST_F(CloudKitShareProbesTest, PreparingTheShareStopsAtItsFirstFailureLeavingWhatCameBefore) {
    const struct {
        cloudkit::CloudOperation failing;
        bool shareMadeBefore;
        std::string memberID;
        bool named;
    } cases[] = {
        {cloudkit::CloudOperation::fetchUserRecordID, false, "local-user", false},
        {cloudkit::CloudOperation::modifyRecordZones, false, "_alice", true},
        // With the share in place, the profile's save is the first save.
        {cloudkit::CloudOperation::modifyRecords, true, "_alice", true},
    };
    // Each case uses a rig of its own, since a share or an id left by an earlier case would change
    // which step fails.
    for (const auto& c : cases) {
        test_support::ProbeRig rig;
        if (c.shareMadeBefore)
            prepareShare(*rig.services.cloudKitService(), "_alice");
        rig.settings.setCurrentMemberID("local-user");
        // Read after the optional share has been made, so the later comparison covers the probe's
        // own effect and nothing that came before it.
        const bool sharingBefore = rig.settings.iCloudSharingEnabled().get();
        rig.cloud.faults().inject(
            cloudkit::Fault(c.failing, cloudkit::FaultKind::fail, 1,
                            cloudtest::cloudError(cloudkit::CloudErrorCode::networkFailure, "offline")));
        EXPECT_EQ(
            rig.run({"-KovaltPreparePairingShare"}),
            Lines{"Kovalt prepare pairing share probe failed: <CKError 4 (networkFailure): \"offline\">"});
        EXPECT_EQ(rig.settings.currentMemberID().get(), c.memberID);
        EXPECT_EQ(!rig.settings.currentDisplayName().get().empty(), c.named);
        // The pairing settings come after all the cloud steps, so a failure at any of the three
        // stages leaves pairing not started and without a date.
        EXPECT_FALSE(rig.settings.hasStartedPairing().get());
        EXPECT_EQ(rig.settings.iCloudSharingEnabled().get(), sharingBefore);
        EXPECT_FALSE(rig.settings.pairingDate().get().has_value());
    }
}

TEST_F(CloudKitShareProbesTest, TheSharedReadProbeProvesNoAccessOnlyWithoutAnErrorAndWithNothingRead) {
    // The first line holds the whole multi-line report and the second the verdict. No shared zones
    // and no error together prove that there is no access.
    const Lines nothing = run({"-KovaltSharedReadProbe"});
    ASSERT_EQ(nothing.size(), 2u);
    EXPECT_TRUE(nothing[0].starts_with("Kovalt shared read probe:\nShared Zones: 0\n")) << nothing[0];
    EXPECT_EQ(nothing[1], "Kovalt shared read probe proves no access: true");
    // When the zones cannot be listed, finding nothing proves nothing, so the verdict turns false
    // although no data was read.
    failNext(cloudkit::CloudOperation::fetchAllRecordZones, cloudkit::CloudErrorCode::networkFailure);
    const Lines failed = run({"-KovaltSharedReadProbe"});
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[1], "Kovalt shared read probe proves no access: false");
}

TEST_F(CloudKitShareProbesTest, StoppingSharingWithoutAShareSucceedsAndACloudFaultFails) {
    // With no share there is nothing to take down, so stopping counts as done and the probe can be
    // repeated.
    EXPECT_EQ(run({"-KovaltStopICloudSharing"}), Lines{"Kovalt stop sharing probe succeeded"});
    run({"-KovaltPreparePairingShare"});
    // The share must exist by now, otherwise stopping would succeed without reaching the failing
    // save.
    failNext(cloudkit::CloudOperation::modifyRecords, cloudkit::CloudErrorCode::networkFailure);
    const Lines lines = run({"-KovaltStopICloudSharing", "-KovaltShareProbe"});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("Kovalt stop sharing probe failed: ")) << lines[0];
    // The share probe still runs after the failed stop and writes its lines from its heading to
    // its end.
    EXPECT_EQ(lines[1], "KovaltDiag shareProbe environment=Production account=available");
    EXPECT_EQ(lines.back(), "KovaltDiag shareProbe finished");
}

TEST_F(CloudKitShareProbesTest, AShareLinkThatIsNoURLWritesNothingAndAGuessedOneFailsWithTheCloudsError) {
    EXPECT_EQ(run({"-KovaltAcceptShareURL", "not a link"}), Lines{});
    for (const char* link :
         {"https://www.icloud.com/share/0guessedtoken#Tandri", "https://example.com/share/0abc"}) {
        // Both links are well-formed URLs, so they reach the cloud, which knows neither of them.
        // The host is not what decides: the iCloud link and the example.com link end in the same
        // unknownItem error.
        const Lines lines = run({"-KovaltAcceptShareURL", link});
        ASSERT_EQ(lines.size(), 1u) << link;
        EXPECT_TRUE(lines.front().starts_with("Kovalt accept share probe failed: ")) << lines.front();
        EXPECT_NE(lines.front().find("<CKError 11 (unknownItem)"), std::string::npos) << lines.front();
    }
    EXPECT_TRUE(startedWork.empty()) << "nothing was accepted";
    EXPECT_FALSE(settings.partnerShareOwnerID().get().has_value());
}

} // namespace
} // namespace tandri
