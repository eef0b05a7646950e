/*
 * Checks that stopping a share deletes the share record but leaves its root in place. Each
 * outcome, whether deleted, skipped, already gone or failed, is recognized by the log line it ends
 * with and by what the cloud still holds. The tests that need a share save one with the root
 * first, while the others start from an empty cloud.
 */
#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Sharing/ShareRootRecord.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"

#include <gtest/gtest.h>
#include <string>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;
using cloudkit::Record;

class StopSharingTest : public CloudServiceFixture {
protected:
    cloudkit::RecordID rootID() const { return ShareRootRecord::recordID(service->zoneID()); }
    // The name of the share saved with the root.
    std::string saveShare() {
        // CloudKit wants a new share saved together with its root, so both go in one call. The log
        // is cleared afterwards to leave just the lines of stopSharing().
        auto root = service->ensureShareRoot("_alice");
        auto share = Record::makeShare(root);
        saveDirectly({root, share});
        log->clear();
        return share.recordID().recordName;
    }
    bool shareStored(const std::string& name) {
        return service->fetchRecordForUpsertIfPresent(ownRecordID(name)).has_value();
    }
};

TEST_F(StopSharingTest, DeletesTheShareAndKeepsTheRoot) {
    const auto share = saveShare();
    service->stopSharing("_alice");
    EXPECT_EQ(logLinesStartingWith("stopSharing").front(), "stopSharing begin ownerMemberIDPresent=true");
    EXPECT_EQ(logLines().back(), "stopSharing succeeded share=" + share);
    EXPECT_FALSE(shareStored(share));
    EXPECT_FALSE(service->fetchRecord(rootID()).shareReference());

    // The root is still there but has no share, so a second stop is a harmless skip; the empty
    // owner ID only changes what the first line reports.
    service->stopSharing("");
    EXPECT_EQ(logLinesStartingWith("stopSharing begin").back(),
              "stopSharing begin ownerMemberIDPresent=false");
    EXPECT_EQ(logLines().back(), "stopSharing skipped; share missing");
}

TEST_F(StopSharingTest, WithoutARootThereIsNothingToStop) {
    service->stopSharing("_alice");
    EXPECT_EQ(logLines().back(), "stopSharing skipped; root missing");
    // Unlike ensureShareRoot(), stopping does not create a missing root.
    EXPECT_FALSE(service->fetchRecordForUpsertIfPresent(rootID())) << "no root is made";
}

TEST_F(StopSharingTest, AShareAlreadyGoneIsNoErrorButAnotherFailureIsThrown) {
    const auto share = saveShare();
    // The deletion is answered with unknownItem, which counts as done. The simulated cloud still
    // holds the share, so the second stop below finds it again and can run into a different
    // failure.
    faults().inject({CloudOperation::modifyRecords, FaultKind::failFirstItem, 1,
                     cloudError(CloudErrorCode::unknownItem)});
    service->stopSharing("_alice");
    EXPECT_EQ(logLines().back(), "stopSharing ignored missing share=" + share);

    faults().inject(
        {CloudOperation::modifyRecords, FaultKind::fail, 1, cloudError(CloudErrorCode::networkFailure)});
    const auto error = thrownBy<CloudError>([&] { service->stopSharing("_alice"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::networkFailure);
    EXPECT_EQ(logLinesStartingWith("stopSharing failed share=" + share + " error=domain=").size(), 1u);
    // The failed deletion left the share in place, so stopping can be tried again.
    EXPECT_TRUE(shareStored(share));
}

} // namespace
} // namespace tandri::cloudtest
