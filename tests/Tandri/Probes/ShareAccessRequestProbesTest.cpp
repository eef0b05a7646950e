/*
 * The share request, list and approval steps run in that order and are checked by their console
 * lines, including how each goes on after another has failed. Recovery is checked more widely: it
 * prints a snapshot and a result, and changes settings and may begin a sync run in between. The
 * tests therefore also look at the stored settings and the number of runs begun.
 */
#include "Tandri/Probes/ShareAccessRequestProbes.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Model/EventComment.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/SampleMirrors.h"
#include "tests/Tandri/Probes/ProbeRig.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using Lines = std::vector<std::string>;

struct ShareAccessRequestProbesTest : ::testing::Test, test_support::ProbeRig {};

TEST_F(ShareAccessRequestProbesTest, WithoutItsSwitchesOrWithALinkThatIsNoURLTheStepIsSilent) {
    // Text with a space in it is no URL and a blank value is no value, so both end like an empty
    // argument list: no line, and no cloud service made.
    for (const Lines& arguments : {Lines{}, Lines{"-KovaltRequestShareAccessURL", "no link"},
                                   Lines{"-KovaltRequestShareAccessURL", "  "}}) {
        EXPECT_EQ(run(arguments), Lines{});
        EXPECT_EQ(services.cloudKitStorage(), nullptr);
    }
}

TEST_F(ShareAccessRequestProbesTest, WhereAccessRequestsAreMissingOneVersionLineIsAllThatIsWritten) {
    // Availability has to be switched off before the run, because the steps ask for it as they
    // start. All three switches then share a single failure line instead of writing one each.
    services.cloudKitService()->setAccessRequestsAvailable(false);
    EXPECT_EQ(run({"-KovaltListShareRequesters", "-KovaltApproveShareRequesters",
                   "-KovaltRequestShareAccessURL", "https://www.icloud.com/share/0abc"}),
              Lines{"KovaltDiag shareAccessRequests failed: needs iOS 26"});
}

TEST_F(ShareAccessRequestProbesTest, TheRequestListAndApprovalRunInOrderEachAfterTheOthersFailure) {
    // Approval is named first but runs second. A missing share is no failure for either step: the
    // list reports it, and approval succeeds with nothing added.
    EXPECT_EQ(run({"-KovaltApproveShareRequesters", "-KovaltListShareRequesters"}),
              (Lines{"KovaltDiag shareRequesters share=missing",
                     "KovaltDiag approveShareRequesters succeeded added=0 after: share=missing"}));

    // The request writes two lines, the metadata before it and its own failure with code 11, the
    // unknown item. With one line each from the list and the approval that makes four, and the
    // last two match the run above.
    const Lines lines = run({"-KovaltRequestShareAccessURL", "https://www.icloud.com/share/0guessed",
                             "-KovaltListShareRequesters", "-KovaltApproveShareRequesters"});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("KovaltDiag shareMetadata before request ")) << lines[0];
    EXPECT_TRUE(
        lines[1].starts_with("KovaltDiag requestShareAccess failed: domain=CKErrorDomain | code=11 |"))
        << lines[1];
    EXPECT_EQ(lines[2], "KovaltDiag shareRequesters share=missing");
    EXPECT_EQ(lines[3], "KovaltDiag approveShareRequesters succeeded added=0 after: share=missing");

    // This one injection has to reach both steps: the list and the approval are each expected to
    // report code 10.
    cloud.faults().inject(
        cloudkit::Fault(cloudkit::CloudOperation::fetchRecords, cloudkit::FaultKind::fail, 2,
                        cloudtest::cloudError(cloudkit::CloudErrorCode::permissionFailure, "no")));
    const Lines failed = run({"-KovaltListShareRequesters", "-KovaltApproveShareRequesters"});
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_TRUE(failed[0].starts_with("KovaltDiag shareRequesters failed: domain=CKErrorDomain | code=10 |"))
        << failed[0];
    EXPECT_TRUE(
        failed[1].starts_with("KovaltDiag approveShareRequesters failed: domain=CKErrorDomain | code=10 |"))
        << failed[1];
}

TEST_F(ShareAccessRequestProbesTest, RecoveringTurnsSharingOnSyncsOnceAndReportsWhatIsStored) {
    // The rows are stored before recovery so the report has something to count: the comment shows
    // as comments=1, while the mirror is not counted under partnerMirrors.
    context().insert(cloudtest::mirror("k1", "Climbing"));
    context().insert(services.commentService().makeComment("k1", "_alice", "hi"));
    context().save();
    const Lines lines = run({"-KovaltRecoverExistingICloudData"});
    EXPECT_EQ(lines, (Lines{"KovaltDiag recoverExistingICloudData snapshot privateZone=0 outgoingShare=0 "
                            "sharedZones=0 lookupFailed=0",
                            "KovaltDiag recoverExistingICloudData result phase=idle partner=nil "
                            "hasStartedPairing=0 displayName= pairingDate=nil partnerMirrors=0 comments=1 "
                            "invitations=0 error=none"}));
    // Recovery turns sharing on and marks the prompt as resolved even though the snapshot found
    // nothing in the cloud.
    EXPECT_TRUE(settings.iCloudSharingEnabled().get());
    EXPECT_TRUE(settings.hasResolvedExistingICloudDataPrompt().get());
    EXPECT_EQ(runsBegun(), 1);
}

TEST_F(ShareAccessRequestProbesTest, ARecoverySyncTheGateRefusesLeavesOnlyTheReport) {
    // The gate is held in a local until the test ends, so the sync that recovery asks for finds it
    // taken.
    const auto running = gate.tryAcquire();
    const Lines lines = run({"-KovaltRecoverExistingICloudData"});
    // A refused sync drops neither report line, and the prompt still counts as resolved; the one
    // thing missing is the sync run.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(runsBegun(), 0);
    EXPECT_TRUE(settings.hasResolvedExistingICloudDataPrompt().get());
}

} // namespace
} // namespace tandri
