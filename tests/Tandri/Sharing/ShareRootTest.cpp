/*
 * Covers how the root record of a share is looked up, created and updated. Ensuring the root looks
 * it up first, then creates it, rewrites it for a changed owner or leaves it alone; the log tells
 * which path was taken. Look-ups retry transient failures after a wait on a timer the test
 * controls, so those tests run the look-up on a second thread and fire its waits from the first.
 */
#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Sharing/ShareRootRecord.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;

class ShareRootTest : public CloudServiceFixture {
protected:
    cloudkit::RecordID rootID() const { return ShareRootRecord::recordID(service->zoneID()); }
    cloudkit::Record storedRoot() { return service->fetchRecord(rootID()); }

    // Fires each retry wait of the look-up as soon as it is scheduled.
    std::optional<cloudkit::Record> lookUpFiringWaits(int waits) {
        timer.fireAll(); // the watchdogs of finished saves
        // The look-up blocks while it waits to retry, so it needs its own thread; this one has to
        // fire the timer.
        auto lookUp = std::async(std::launch::async, [&] { return service->lookUpRootRecord(rootID()); });
        for (int fired = 0; fired < waits; ++fired) {
            // Spins until the wait is scheduled. If the look-up schedules fewer waits than asked
            // for, this loop does not end, so the count must match the injected failures.
            while (timer.pendingDelays().empty())
                std::this_thread::yield();
            // Exactly one delay may be pending. Watchdogs left by earlier saves would show up in
            // this list, which is why they are fired first.
            EXPECT_EQ(timer.pendingDelays(), std::vector<double>{2});
            timer.fireAll();
        }
        // Rethrows what the look-up threw on its thread, so callers can use EXPECT_THROW.
        return lookUp.get();
    }
};

TEST_F(ShareRootTest, EnsureShareRootCreatesTheRootOnceAndRewritesOnlyAChangedOwner) {
    const auto created = service->ensureShareRoot("_alice");
    EXPECT_EQ(created.recordType(), "CoupleSpace");
    EXPECT_EQ(storedRoot().text("ownerMemberID"), "_alice");
    EXPECT_EQ(storedRoot().date("createdAt"), clock->now());
    EXPECT_EQ(logLinesStartingWith("root lookup found no record=couple-space-root; creating root").size(),
              1u);
    EXPECT_EQ(logLinesStartingWith("saveRootRecord succeeded root=couple-space-root").size(), 1u);

    // Moves the clock so that a rewritten creation date would differ from the first one.
    clock->advance(60);
    service->ensureShareRoot("_alice");
    EXPECT_EQ(logLinesStartingWith("ensureShareRoot unchanged root=couple-space-root; skipping save").size(),
              1u);
    EXPECT_EQ(logLinesStartingWith("saveRootRecord begin").size(), 1u);

    // An empty owner is a change like any other: it is stored as empty text and not ignored.
    service->ensureShareRoot("");
    EXPECT_EQ(storedRoot().text("ownerMemberID"), "");
    EXPECT_EQ(storedRoot().date("createdAt"), clock->now().addingSeconds(-60))
        << "createdAt is never rewritten";
    // The second and third calls found the root; the first one created it.
    EXPECT_EQ(
        logLinesStartingWith("rootRecordForSharing found existing root=couple-space-root hasShare=false")
            .size(),
        2u);
}

// The result tells whether the record was written, which lets a caller skip a needless save.
TEST(SetOwnerMemberIDIfChangedTest, WritesUnlessTheSameTextIsStored) {
    cloudkit::Record record("CoupleSpace", {"couple-space-root", {"CoupleSpace", "_alice"}});
    EXPECT_TRUE(setOwnerMemberIDIfChanged(record, "_alice"));
    EXPECT_FALSE(setOwnerMemberIDIfChanged(record, "_alice"));
    record.set("ownerMemberID", cloudkit::FieldValue{1.0});
    EXPECT_TRUE(setOwnerMemberIDIfChanged(record, "_alice")) << "a value of another kind is replaced";
    EXPECT_EQ(record.text("ownerMemberID"), "_alice");
}

TEST_F(ShareRootTest, LookUpRetriesTransientFailuresTwiceThenThrowsTheThird) {
    service->ensureShareRoot("_alice");
    // Injected after the root is made, so that the failures are not used up by the look-up in
    // ensureShareRoot().
    faults().inject(
        {CloudOperation::fetchRecords, FaultKind::fail, 2, cloudError(CloudErrorCode::networkFailure)});
    // Two failures cost two waits and the third attempt finds the root.
    EXPECT_TRUE(lookUpFiringWaits(2).has_value());
    const auto retries = logLinesStartingWith("root lookup rejected record=couple-space-root attempt=");
    ASSERT_EQ(retries.size(), 2u);
    EXPECT_TRUE(
        retries[0].starts_with("root lookup rejected record=couple-space-root attempt=1 error=domain="));
    EXPECT_TRUE(retries[1].ends_with("; retrying"));

    faults().inject({CloudOperation::fetchRecords, FaultKind::fail, 3, cloudError(CloudErrorCode::zoneBusy)});
    // Three failures use up all three attempts. There are still two waits, as nothing is scheduled
    // after the last one.
    EXPECT_THROW(lookUpFiringWaits(2), CloudError);
    // The log was not cleared: two retry lines from the first look-up and two from this one.
    EXPECT_EQ(logLinesStartingWith("root lookup rejected").size(), 4u)
        << "no retry line after the third failure";
}

TEST_F(ShareRootTest, LookUpThrowsAPermanentFailureAtOnce) {
    faults().inject(
        {CloudOperation::fetchRecords, FaultKind::fail, 1, cloudError(CloudErrorCode::notAuthenticated)});
    // Called on the test's own thread, since a permanent failure must not wait for the timer.
    const auto error = thrownBy<CloudError>([&] { service->lookUpRootRecord(rootID()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::notAuthenticated);
    EXPECT_TRUE(timer.pendingDelays().empty());
}

} // namespace
} // namespace tandri::cloudtest
