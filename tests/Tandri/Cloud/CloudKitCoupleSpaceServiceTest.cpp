/*
 * Runs the couple space service against a local cloud whose faults, timer and log the fixture
 * controls. A fault is queued for one kind of cloud operation and used up by the next matching
 * calls, so the tests inject first, call second, and then read the thrown error or the log. A
 * fault still waiting afterwards shows that no request was sent. Calls that block run on a thread
 * of their own through HeldModification, while the test thread releases them or fires the watchdog
 * timer.
 */
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"

#include "CloudServiceFixture.h"
#include "Tandri/Cloud/CloudKitDatabaseCalls.h"
#include "Tandri/Cloud/CloudKitSharingError.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace tandri {
namespace {

using namespace cloudtest;
using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;
using cloudkit::SavePolicy;

class CloudKitCoupleSpaceServiceTest : public CloudServiceFixture {};

// The remembered zone state is observed through a fault left in the queue: the second ensureZone
// would throw if it sent a request, and the third one, after the reset, does throw.
TEST_F(CloudKitCoupleSpaceServiceTest, TheZoneIsSavedOnceUntilAModificationFindsItMissing) {
    service->ensureZone();
    // Any further zone request would fail now.
    faults().inject(
        {CloudOperation::modifyRecordZones, FaultKind::fail, 1, CloudError(CloudErrorCode::networkFailure)});
    service->ensureZone();
    EXPECT_EQ(logLinesStartingWith("ensureZone").size(), 1u);
    EXPECT_TRUE(
        logLinesStartingWith("ensureZone")[0].starts_with("ensureZone succeeded zone=CoupleSpace elapsed="));

    // The zone still exists in the cloud here. The zoneNotFound answer alone makes the service
    // drop what it remembered.
    faults().inject(
        {CloudOperation::modifyRecords, FaultKind::fail, 1, CloudError(CloudErrorCode::zoneNotFound)});
    EXPECT_THROW(service->modifyRecords({ownRecord("EventMirror", "m")}, {}, SavePolicy::changedKeys, false),
                 CloudError);
    EXPECT_EQ(logLinesStartingWith("zone missing; will create it again zone=CoupleSpace").size(), 1u);
    // This call takes the networkFailure queued before the second ensureZone, logged as code 4,
    // which proves that a zone request goes out again.
    EXPECT_THROW(service->ensureZone(), CloudError);
    EXPECT_EQ(logLinesStartingWith("ensureZone failed zone=CoupleSpace error=domain=CKErrorDomain | code=4 |")
                  .size(),
              1u);
    // A failed attempt must not count as ready. This call sends another request, and its success
    // is the second one logged after the very first.
    service->ensureZone();
    EXPECT_EQ(logLinesStartingWith("ensureZone succeeded").size(), 2u);
}

TEST_F(CloudKitCoupleSpaceServiceTest, ASuccessfulSaveReturnsEveryRecordAsTheServerHoldsIt) {
    service->ensureZone();
    // The record has to be on the server beforehand, so that deleting it below is a real deletion.
    saveDirectly({ownRecord("EventMirror", "gone")});
    auto first = ownRecord("EventMirror", "a");
    first.set("title", cloudkit::FieldValue{std::string("Lunch")});
    const auto result = service->modifyRecords({first, ownRecord("EventComment", "b")}, {ownRecordID("gone")},
                                               SavePolicy::changedKeys, false);
    ASSERT_EQ(result.saveResults.size(), 2u);
    const auto& saved = result.saveResults.at(ownRecordID("a"));
    EXPECT_EQ(saved.text("title"), "Lunch");
    // The server hands out the change tag on saving, so its presence shows that the result is the
    // server's copy and not the record passed in.
    EXPECT_TRUE(saved.systemFields().recordChangeTag);
    EXPECT_TRUE(result.saveResults.contains(ownRecordID("b")));
    EXPECT_EQ(result.deleteResults, std::set<cloudkit::RecordID>{ownRecordID("gone")});
    EXPECT_EQ(logLinesStartingWith("modifyRecords perRecordSave succeeded record=").size(), 2u);
}

TEST_F(CloudKitCoupleSpaceServiceTest, APerRecordFailureFailsTheCallWithTheFirstThatIsNoBatchFailure) {
    service->ensureZone();
    saveDirectly({ownRecord("EventMirror", "taken")});
    // Sent first, the new record only fails because its batch does (22); the
    // record that exists on the server is the real failure (14).
    const auto error = thrownBy<CloudError>([&] {
        // The record "taken" is built anew and carries no change tag from the server, so
        // ifServerRecordUnchanged refuses it. The final true makes the batch all or nothing, which
        // is why "fresh" fails along with it.
        service->modifyRecords({ownRecord("EventMirror", "fresh"), ownRecord("EventMirror", "taken")}, {},
                               SavePolicy::ifServerRecordUnchanged, true);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::serverRecordChanged);
    EXPECT_EQ(
        logLinesStartingWith("modifyRecords perRecordSave failed record=fresh error=domain=CKErrorDomain | "
                             "code=22")
            .size(),
        1u);
    EXPECT_EQ(
        logLinesStartingWith("modifyRecords completed with per-record failure error=domain=CKErrorDomain | "
                             "code=14")
            .size(),
        1u);
    // Neither code 22 nor code 14 says anything about the zone, so the readiness has to survive
    // this failure.
    EXPECT_TRUE(logLinesStartingWith("zone missing").empty());
}

TEST_F(CloudKitCoupleSpaceServiceTest, ARecordOfAMissingZoneResetsTheReadiness) {
    service->ensureZone();
    // The zone is deleted directly in the database, past the service, which goes on believing it
    // is ready until the modification below fails.
    ASSERT_FALSE(privateDatabase().modifyRecordZones({}, {service->zoneID()}).overallError);
    EXPECT_THROW(service->modifyRecords({ownRecord("EventMirror", "m")}, {}, SavePolicy::changedKeys, false),
                 CloudError);
    EXPECT_EQ(logLinesStartingWith("zone missing; will create it again zone=CoupleSpace").size(), 1u);
    // Without the reset this call would return early, no zone would be created, and the save that
    // follows would fail again.
    service->ensureZone();
    EXPECT_EQ(service->modifyRecords({ownRecord("EventMirror", "m")}, {}, SavePolicy::changedKeys, false)
                  .saveResults.size(),
              1u);
}

// A modification held by the cloud, on a thread of its own like the screen's worker.
class HeldModification {
public:
    explicit HeldModification(CloudKitCoupleSpaceService& service, cloudkit::Record record)
        : thread_([this, &service, record = std::move(record)]() mutable {
              try {
                  service.modifyRecords({std::move(record)}, {}, SavePolicy::changedKeys, false);
                  returned_ = true;
              } catch (...) {
                  // An exception that leaves a thread's function ends the whole program, so it is
                  // kept here and rethrown on the test thread by join().
                  failure_ = std::current_exception();
              }
          }) {}
    // The call's end: true when it returned, else rethrows its failure.
    bool join() {
        // Joining orders the worker's writes before the reads below, so the result members need no
        // lock. Call this exactly once and before destruction, since destroying a std::thread that
        // is still joinable terminates the program.
        thread_.join();
        if (failure_)
            std::rethrow_exception(failure_);
        return returned_;
    }

private:
    bool returned_ = false;
    std::exception_ptr failure_;
    // Declared last because members are initialised in this order: the thread may write to the two
    // members above as soon as it starts, so they must already exist.
    std::thread thread_;
};

TEST_F(CloudKitCoupleSpaceServiceTest, TheWatchdogEndsAHeldModificationWithATimeout) {
    service->ensureZone();
    // Both kinds look the same to the caller, a timeout, and differ only in whether the cloud made
    // the change.
    for (const auto kind : {FaultKind::hang, FaultKind::completeLate}) {
        SCOPED_TRACE(kind == FaultKind::hang ? "hang" : "completeLate");
        // Clearing in each round lets the check on the first log line below see this round's
        // timeout and not an earlier line.
        log->clear();
        const std::string name = kind == FaultKind::hang ? "hung" : "late";
        faults().inject({CloudOperation::modifyRecords, kind});
        HeldModification call(*service, ownRecord("EventMirror", name));
        // The call runs on another thread, so the test waits until the cloud holds it before it
        // looks at the timer.
        faults().waitForHeldCalls(1);
        // Exactly one delay may be pending, so a timer left over from the first round would fail
        // the second.
        EXPECT_EQ(timer.pendingDelays(), std::vector<double>{30});
        timer.fireAll();
        // The caller gets the app's own timeout error, while the log further down records the
        // cancellation, code 20, that ended the cloud operation.
        const auto error = thrownBy<CloudKitSharingError>([&] { call.join(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), CloudKitSharingErrorCode::operationTimedOut);
        EXPECT_EQ(error->label(), "share save");
        EXPECT_EQ(logLines().front(), "modifyRecords timed out; cancelling operation");
        EXPECT_EQ(logLinesStartingWith("modifyRecords failed error=domain=CKErrorDomain | code=20 |").size(),
                  1u);
        // A late completion had made its change all the same.
        EXPECT_EQ(service->fetchRecordForUpsertIfPresent(ownRecordID(name)).has_value(),
                  kind == FaultKind::completeLate);
    }
}

TEST_F(CloudKitCoupleSpaceServiceTest, ACallThatEndsFirstLeavesTheWatchdogNothingToDo) {
    service->ensureZone();
    faults().inject({CloudOperation::modifyRecords, FaultKind::completeLate});
    HeldModification released(*service, ownRecord("EventMirror", "released"));
    faults().waitForHeldCalls(1);
    // The call now ends by itself before the timer is fired, so the later fireAll must neither
    // cancel it nor log a timeout.
    faults().releaseLateCompletion();
    EXPECT_TRUE(released.join());
    timer.fireAll();

    // The request limit reaches the cloud: held, the call ends with its timeout.
    makeService(CloudKitCallLimits{0.001, 45, 30});
    faults().inject({CloudOperation::modifyRecords, FaultKind::hang});
    HeldModification timedOut(*service, ownRecord("EventMirror", "timed-out"));
    const auto error = thrownBy<CloudError>([&] { timedOut.join(); });
    ASSERT_TRUE(error);
    // The error is the cloud's networkFailure and not operationTimedOut, which shows that the
    // request limit ended the call and the watchdog did not.
    EXPECT_EQ(error->code(), CloudErrorCode::networkFailure);
    EXPECT_EQ(error->localizedDescription(), "The request timed out.");
    timer.fireAll();
    EXPECT_TRUE(logLinesStartingWith("modifyRecords timed out").empty());
}

TEST_F(CloudKitCoupleSpaceServiceTest, AMissingRecordIsAbsentForAnUpsertAndAMissingAnswerIsNamed) {
    service->ensureZone();
    log->clear();
    // The lookup turns only the unknown record, code 11, into an empty result. The underlying
    // fetch still logs its error first, followed by the lookup's own info line.
    EXPECT_FALSE(service->fetchRecordForUpsertIfPresent(ownRecordID("nothing")));
    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, platform::LogLevel::error);
    EXPECT_TRUE(
        entries[0].message.starts_with("fetchRecord failed record=nothing error=domain=CKErrorDomain | "
                                       "code=11 |"));
    EXPECT_EQ(entries[1].level, platform::LogLevel::info);
    EXPECT_EQ(entries[1].message, "upsert lookup found no existing record=nothing");

    saveDirectly({ownRecord("EventMirror", "here")});
    // The record exists, but the cloud leaves it out of its answer. That is neither a found nor an
    // unknown record, so it gets an error of its own that names the ID.
    faults().inject({CloudOperation::fetchRecords, FaultKind::dropFirstItem});
    const auto error = thrownBy<CloudKitSharingError>([&] { service->fetchRecord(ownRecordID("here")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudKitSharingErrorCode::missingShareRecord);
    EXPECT_EQ(error->recordID(), ownRecordID("here"));
    // The single fault is used up, so the same fetch now finds the record that was there all
    // along.
    EXPECT_EQ(service->fetchRecord(ownRecordID("here")).recordType(), "EventMirror");
}

TEST_F(CloudKitCoupleSpaceServiceTest, UpsertLookUpsAskForTwoHundredUniqueIDsPerRequest) {
    service->ensureZone();
    std::vector<cloudkit::Record> existing;
    for (int i = 0; i < 390; ++i)
        existing.push_back(ownRecord("EventMirror", "r" + std::to_string(1000 + i)));
    saveDirectly(existing);
    std::vector<cloudkit::RecordID> asked;
    // The IDs run from r1000 to r1399, and after every eighth one an earlier ID is repeated: r1004
    // follows r1007, for example. That gives 400 unique IDs and 50 repeats, while the server holds
    // only r1000 to r1389.
    for (int i = 0; i < 400; ++i) {
        asked.push_back(ownRecordID("r" + std::to_string(1000 + i)));
        if (i % 8 == 7)
            asked.push_back(ownRecordID("r" + std::to_string(1000 + i - 3)));
    }
    ASSERT_EQ(asked.size(), 450u);

    // Each request loses its first answer; a third drop is left for the next call.
    faults().inject({CloudOperation::fetchRecords, FaultKind::dropFirstItem, 3});
    // Repeats are removed before the list is cut, so the requests begin at r1000 and r1200, and
    // these two lose their answers. Of the 390 existing records 388 remain. Cutting the raw list
    // of 450 would take three requests and use up the third drop.
    const auto found = service->fetchRecordsForUpsertIfPresent(asked);
    EXPECT_EQ(found.size(), 388u);
    EXPECT_FALSE(found.contains(ownRecordID("r1000")));
    EXPECT_FALSE(found.contains(ownRecordID("r1200")));
    EXPECT_TRUE(found.contains(ownRecordID("r1199")));
    // Only r1390 to r1399 are logged as not existing. The two dropped answers are not reported as
    // absent records.
    EXPECT_EQ(logLinesStartingWith("batch upsert lookup found no existing record=").size(), 10u);
    EXPECT_EQ(logLines().back(), "batch upsert lookup fetched existing=388 requested=400");
    // The third drop is still waiting and hits this fetch, which proves that the lookup sent
    // exactly two requests.
    EXPECT_THROW(service->fetchRecord(ownRecordID("r1001")), CloudKitSharingError);
    EXPECT_NO_THROW(service->fetchRecord(ownRecordID("r1001")));

    // An empty list must not reach the cloud, or this fault would make the lookup throw. The
    // unused fault is then cleared so that it cannot hit the next case.
    faults().inject({CloudOperation::fetchRecords, FaultKind::fail});
    EXPECT_TRUE(service->fetchRecordsForUpsertIfPresent({}).empty());
    faults().clear();

    const cloudkit::RecordID elsewhere{"x", cloudkit::ZoneID{"Elsewhere", cloudkit::currentUserDefaultName}};
    // A missing zone, code 26, is not treated like a missing record: the whole lookup throws, even
    // though r1001 could be found.
    EXPECT_THROW(service->fetchRecordsForUpsertIfPresent({ownRecordID("r1001"), elsewhere}), CloudError);
    EXPECT_TRUE(
        logLines().back().starts_with("batch upsert lookup failed requested=2 error=domain=CKErrorDomain | "
                                      "code=26"));
}

TEST_F(CloudKitCoupleSpaceServiceTest, IdentityAndSharedZonesTakeANoResultAnswerAsTheyShould) {
    EXPECT_EQ(service->fetchCurrentUserRecordID(), "_alice");
    EXPECT_EQ(service->accountStatus(), cloudkit::AccountStatus::available);
    // The same empty answer is an error for the user ID, since there is nothing to return, but
    // simply means no zones in the shared zone lookup below.
    faults().inject({CloudOperation::fetchUserRecordID, FaultKind::noResult});
    const auto error = thrownBy<CloudError>([&] { service->fetchCurrentUserRecordID(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::internalError);
    faults().inject({CloudOperation::fetchAllRecordZones, FaultKind::noResult});
    EXPECT_TRUE(service->fetchSharedCoupleSpaceZoneIDs().empty());
}

// A zone of another user, shared with Alice by link and accepted by her.
void shareZoneWithAlice(cloudkit::LocalCloud& cloud, cloudkit::Container& alice, const std::string& owner,
                        const std::string& zoneName) {
    cloud.putUser(cloudkit::UserAccount{owner});
    auto device =
        cloud.container("iCloud.app.tandri.Tandri", cloudkit::DeviceSession{owner, owner + "-phone"});
    auto& database = device.privateCloudDatabase();
    const cloudkit::ZoneID zone{zoneName, cloudkit::currentUserDefaultName};
    // A fatal assertion returns from this helper only, not from the test that called it.
    ASSERT_FALSE(database.modifyRecordZones({cloudkit::RecordZone{zone}}, {}).overallError);
    const cloudkit::Record root("CoupleSpace", cloudkit::RecordID{"couple-space-root", zone});
    auto share = cloudkit::Record::makeShare(root);
    // The public permission is what lets a user who was not invited by name join through the link.
    share.share().setPublicPermission(cloudkit::ShareParticipantPermission::readWrite);
    const auto shareID = share.recordID();
    // CloudKit wants a new share saved in the same request as its root record.
    const auto saved = database.modifyRecords({root, share}, {}, SavePolicy::changedKeys, true);
    ASSERT_FALSE(saved.overallError);
    // The URL is read from the saved record, because a share has none until the server has stored
    // it.
    const auto url = std::get<cloudkit::Record>(*saved.saveResults.find(shareID)).share().url();
    const auto metadata = alice.fetchShareMetadata(*url);
    ASSERT_FALSE(alice.acceptShares({*metadata}).overallError);
}

TEST_F(CloudKitCoupleSpaceServiceTest, SharedZonesAreTheAcceptedCoupleSpacesInTheDatabaseOrder) {
    shareZoneWithAlice(cloud, *container, "_bob", "CoupleSpace");
    // This name begins with the wanted one, so a match on the prefix alone would wrongly return
    // three zones.
    shareZoneWithAlice(cloud, *container, "_carol", "CoupleSpaceArchive");
    shareZoneWithAlice(cloud, *container, "_dan", "CoupleSpace");
    std::vector<cloudkit::ZoneID> expected;
    // The expected list is built from the database's own answer, so the test checks that the order
    // is kept without assuming which owner comes first.
    for (const auto& zone : allRecordZones(container->sharedCloudDatabase()))
        if (zone.zoneID.zoneName == "CoupleSpace")
            expected.push_back(zone.zoneID);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(service->fetchSharedCoupleSpaceZoneIDs(), expected);

    const cloudkit::RecordID root{"couple-space-root", expected[0]};
    EXPECT_EQ(recordFor(container->sharedCloudDatabase(), root).recordType(), "CoupleSpace");
    // Each fault waits for its own operation, so both can be queued before the loop. Unlike the
    // service's shared zone lookup, the free functions turn a missing answer into an
    // internalError.
    faults().inject({CloudOperation::fetchAllRecordZones, FaultKind::noResult});
    faults().inject({CloudOperation::fetchRecords, FaultKind::dropFirstItem});
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { allRecordZones(container->sharedCloudDatabase()); },
                                            [&] { recordFor(container->sharedCloudDatabase(), root); }}) {
        const auto error = thrownBy<CloudError>([&] { call(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), CloudErrorCode::internalError);
    }
}

} // namespace
} // namespace tandri
