/*
 * Takes a partner's share link through the two steps of joining, fetching the share's metadata and
 * accepting it, and checks what is thrown and logged on the way. Both steps run against the
 * fixture's cloud, where Bob's share is set up anew for each test. Injected faults wait there for
 * the next call of their operation, so the place where a test injects them matters. Accepted zones
 * are read back through the service, which shows the effect in the cloud besides the log.
 */
#include "Tandri/Sharing/IncomingShareAcceptance.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Cloud/CloudKitSharingError.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"
#include "tests/Tandri/Cloud/SharingPartners.h"

#include <gtest/gtest.h>
#include <regex>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;

const std::string containerID = "iCloud.app.tandri.Tandri";

class IncomingShareAcceptanceTest : public CloudServiceFixture {
protected:
    std::vector<std::string> acceptedOwners() {
        std::vector<std::string> owners;
        for (const auto& zoneID : service->fetchSharedCoupleSpaceZoneIDs())
            owners.push_back(zoneID.ownerName);
        return owners;
    }
    // The lines with every elapsed time written as "elapsed=?ms".
    std::vector<std::string> timedLines(const std::string& prefix) const {
        std::vector<std::string> lines;
        // Elapsed times differ from run to run; "elapsed=12ms" becomes "elapsed=?ms" while the
        // rest of the line is compared exactly.
        for (const auto& line : logLinesStartingWith(prefix))
            lines.push_back(std::regex_replace(line, std::regex("elapsed=[0-9]+ms"), "elapsed=?ms"));
        return lines;
    }

    // Built after the base class, whose cloud it needs; its url is the link the tests open.
    SharingPartner bob{cloud, "_bob"};
};

TEST_F(IncomingShareAcceptanceTest, AcceptingAddsThePartnersZoneAndLogsEachStep) {
    const auto metadata = fetchShareMetadata(*service, bob.url);
    EXPECT_EQ(metadata.share.recordID().zoneID.ownerName, "_bob");
    acceptShare(*service, metadata);
    EXPECT_EQ(acceptedOwners(), std::vector<std::string>{"_bob"});
    EXPECT_EQ(timedLines("fetchShareMetadata"),
              std::vector<std::string>{"fetchShareMetadata finished found=true elapsed=?ms"});
    // One accepted share gives four lines, with the elapsed time last, after the outcome.
    EXPECT_EQ(timedLines("acceptShare"),
              (std::vector<std::string>{
                  "acceptShare begin container=" + containerID,
                  "acceptShare perShare succeeded share=" + metadata.share.recordID().recordName,
                  "acceptShare succeeded container=" + containerID, "acceptShare finished elapsed=?ms"}));
}

TEST_F(IncomingShareAcceptanceTest, TheStubIsRefusedBeforeAnyRequest) {
    // Either gap alone marks a stub: an empty container identifier, or an empty zone owner in the
    // share's record ID.
    const cloudkit::ShareMetadata stubs[] = {
        {"", bob.record("cloudkit.share", "share")},
        {containerID, cloudkit::Record("cloudkit.share", {"share", {"CoupleSpace", ""}})},
    };
    EXPECT_TRUE(isUninvitedShareMetadataStub("", "_bob"));
    EXPECT_TRUE(isUninvitedShareMetadataStub(containerID, ""));
    EXPECT_FALSE(isUninvitedShareMetadataStub(containerID, " ")) << "no trimming";
    // The first request to the cloud uses up this fault.
    faults().inject(
        {CloudOperation::acceptShares, FaultKind::fail, 1, cloudError(CloudErrorCode::networkFailure)});
    for (const auto& stub : stubs) {
        log->clear();
        const auto refused = thrownBy<CloudKitSharingError>([&] { acceptShare(*service, stub); });
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code(), CloudKitSharingErrorCode::notInvitedToShare);
        EXPECT_EQ(logLines(), (std::vector<std::string>{
                                  "acceptShare begin container=" + stub.containerIdentifier,
                                  "acceptShare refused; metadata is the stub CloudKit returns to someone not "
                                  "let into the share"}));
    }
    // The fault is still waiting, which shows that neither stub led to an acceptShares call; had
    // one done so, this acceptance would succeed. Fetching the metadata is a different operation
    // and does not touch the fault.
    const auto firstRequest =
        thrownBy<CloudError>([&] { acceptShare(*service, fetchShareMetadata(*service, bob.url)); });
    ASSERT_TRUE(firstRequest);
    EXPECT_EQ(firstRequest->code(), CloudErrorCode::networkFailure);
}

// thrown is the code of the error that leaves acceptShare, while perShareFailures counts the log
// lines for single shares; the two cases differ in both.
struct FailedAcceptanceCase {
    const char* name;
    cloudkit::Fault fault;
    CloudErrorCode thrown;
    std::size_t perShareFailures;
};

TEST_F(IncomingShareAcceptanceTest, AFailedAcceptanceIsThrownAsItCameAfterItsLines) {
    const FailedAcceptanceCase cases[] = {
        {"the whole call",
         {CloudOperation::acceptShares, FaultKind::fail, 1, cloudError(CloudErrorCode::networkFailure)},
         CloudErrorCode::networkFailure,
         0},
        {"the one share",
         {CloudOperation::acceptShares, FaultKind::failFirstItem, 1, cloudError(CloudErrorCode::zoneBusy)},
         CloudErrorCode::partialFailure,
         1},
    };
    const auto metadata = fetchShareMetadata(*service, bob.url);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        faults().inject(c.fault);
        const auto failure = thrownBy<CloudError>([&] { acceptShare(*service, metadata); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code(), c.thrown);
        EXPECT_TRUE(acceptedOwners().empty());
        // When the whole call fails there is no result for a single share and so no such line.
        // With failFirstItem the share's own error is logged once and the thrown error is
        // partialFailure.
        EXPECT_EQ(logLinesStartingWith("acceptShare perShare failed error=domain=CKErrorDomain").size(),
                  c.perShareFailures);
        const auto failed =
            logLinesStartingWith("acceptShare failed container=" + containerID + " error=domain=");
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_NE(failed[0].find("code=" + std::to_string(static_cast<int>(c.thrown))), std::string::npos);
        // The elapsed time is logged on failure too, although no success line is.
        EXPECT_EQ(timedLines("acceptShare finished"),
                  std::vector<std::string>{"acceptShare finished elapsed=?ms"});
        EXPECT_TRUE(logLinesStartingWith("acceptShare succeeded").empty());
    }
}

TEST_F(IncomingShareAcceptanceTest, AMissingLookUpResultIsAnInternalErrorAnUnknownLinkTheCloudsError) {
    // The cloud answers without an entry for the link, and the caller gets an internalError
    // instead of an empty result.
    faults().inject({CloudOperation::fetchShareMetadata, FaultKind::noResult});
    const auto none = thrownBy<CloudError>([&] { fetchShareMetadata(*service, bob.url); });
    ASSERT_TRUE(none);
    EXPECT_EQ(none->code(), CloudErrorCode::internalError);
    EXPECT_EQ(none->userInfo().size(), 1u) << "only the localized description";

    // Replacing the last four characters keeps the form of the link but names no share the cloud
    // has.
    const auto unknown = thrownBy<CloudError>(
        [&] { fetchShareMetadata(*service, bob.url.substr(0, bob.url.size() - 4) + "zzzz"); });
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->code(), CloudErrorCode::unknownItem);
    EXPECT_EQ(timedLines("fetchShareMetadata"),
              (std::vector<std::string>{"fetchShareMetadata finished found=false elapsed=?ms",
                                        "fetchShareMetadata finished found=false elapsed=?ms"}));
}

} // namespace
} // namespace tandri::cloudtest
