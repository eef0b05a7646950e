/*
 * Runs the ways of deleting cloud data against a simulated cloud: picking an ex-partner's records,
 * wiping an account, leaving joined zones and purging the own zone. The first tests call plain
 * selection functions. The others act through the fixture's service, then look at the zones,
 * records, snapshot files and log lines left behind. An injected fault is spent on the next
 * matching call, so state is set up first and the fault placed just before the call it is meant
 * for.
 */
#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Cloud/EventMirrorRecord.h"
#include "Tandri/Cloud/ExPartnerRecordIDs.h"
#include "Tandri/Sharing/ShareRootRecord.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"
#include "tests/Tandri/Cloud/SharingPartners.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;
using cloudkit::Record;
using cloudkit::RecordID;
using cloudkit::ZoneID;

// Apart from the couple's zone: saveOwnSettings makes it, and a full deletion has to remove it as
// well.
const ZoneID ownDevicesZone{"OwnDevices"};

// Keeps the order, so comparisons of names also check the order in which records were chosen.
std::vector<std::string> namesOf(const std::vector<RecordID>& recordIDs) {
    std::vector<std::string> names;
    for (const auto& recordID : recordIDs)
        names.push_back(recordID.recordName);
    return names;
}

// The author is a field value rather than a text so that a test can store a number there. Without
// one the field stays unset, which is not the same as a blank text.
Record comment(const std::string& name, std::optional<cloudkit::FieldValue> author) {
    Record record("EventComment", {name, ZoneID{"CoupleSpace"}});
    if (author)
        record.set("authorMemberID", *author);
    return record;
}

cloudkit::FieldValue text(const std::string& value) {
    return cloudkit::FieldValue{value};
}

TEST(ExPartnerRecordIDsTest, KeepsOnlyTheMembersOwnCommentsAndNoInvitation) {
    // Two comments count as _alice's, because the author is trimmed before comparing. The last
    // three have no usable author: unset, blank or not a text.
    const std::vector<Record> comments{
        comment("mine", text("_alice")),     comment("mine-padded", text(" _alice\n")),
        comment("bob", text("_bob")),        comment("no-author", std::nullopt),
        comment("blank-author", text("  ")), comment("number-author", cloudkit::FieldValue{1.0}),
    };
    const std::vector<Record> invitations{Record("EventInvitation", {"inv", ZoneID{"CoupleSpace"}}),
                                          Record("EventInvitation", {"req", ZoneID{"CoupleSpace"}})};
    // For _alice, 2 of the 6 comments are her own, so 4 go along with both invitations. A blank
    // member matches the three comments without a usable author, so those stay and the authored
    // ones go, "mine" included: 3 comments and 2 invitations.
    const struct {
        const char* memberID;
        std::vector<std::string> expected;
    } cases[] = {
        {"_alice", {"bob", "no-author", "blank-author", "number-author", "inv", "req"}},
        {" _alice ", {"bob", "no-author", "blank-author", "number-author", "inv", "req"}},
        {"", {"mine", "mine-padded", "bob", "inv", "req"}},
        {" \n", {"mine", "mine-padded", "bob", "inv", "req"}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(namesOf(exPartnerRecordIDs(comments, invitations, row.memberID)), row.expected)
            << "member '" << row.memberID << "'";
}

TEST(EventMirrorsNotOwnedByTest, DropsTheMembersMirrorsByExactText) {
    const auto mirror = [](const std::string& owner) {
        auto made = std::make_shared<EventMirror>();
        made->ownerMemberID = owner;
        return made;
    };
    // The owner " _alice" with its leading blank is not trimmed here, unlike a comment's author,
    // so that mirror counts as somebody else's.
    const std::vector<std::shared_ptr<const EventMirror>> mirrors{mirror("_bob"), mirror("_alice"),
                                                                  mirror(" _alice"), mirror("_carol")};
    const auto others = eventMirrorsNotOwnedBy(mirrors, "_alice");
    // Shared pointers compare by address: the result must hold the very same mirrors, in their old
    // order.
    EXPECT_EQ(others, (std::vector{mirrors[0], mirrors[2], mirrors[3]}));
    EXPECT_TRUE(eventMirrorsNotOwnedBy({}, "_alice").empty());
}

// Adds a second account and helpers that write records straight into the cloud or look at what a
// deletion left there. The fixtures for leaving zones and for purging build on it.
class CloudDataDeletionTest : public CloudServiceFixture {
protected:
    cloudkit::Database& shared() { return container->sharedCloudDatabase(); }

    bool zoneExists(cloudkit::Database& database, const ZoneID& zoneID) {
        // A fetch that yields no list counts as the zone being absent.
        const auto zones = database.fetchAllRecordZones();
        return zones && std::ranges::any_of(*zones, [&](const auto& zone) { return zone.zoneID == zoneID; });
    }
    void saveOwnShare() {
        auto root = service->ensureShareRoot("_alice");
        // The share is made from the root and saved together with it, since CloudKit wants a new
        // share and its root record in one save.
        auto share = Record::makeShare(root);
        saveDirectly({root, share});
    }
    std::optional<Record> storedOwnShare() {
        const auto root = service->fetchRecord(ShareRootRecord::recordID(service->zoneID()));
        if (!root.shareReference())
            return std::nullopt;
        return service->fetchRecordForUpsertIfPresent(root.shareReference()->recordID);
    }
    // The file depends on both the zone and the database. The name is dereferenced unchecked, so
    // ask only for a zone and database that have one.
    std::filesystem::path snapshotFile(const ZoneID& zoneID, cloudkit::Database& database) {
        return caches.path() / "ZoneChanges" /
               *service->zoneChanges().snapshotFileName(zoneID, database).fileName;
    }
    // Records of the own zone, `count` of each type, named by type and number.
    void saveOwn(const std::string& type, int count, const std::string& author = "_bob") {
        std::vector<Record> records;
        for (int index = 0; index < count; ++index) {
            // Numbering starts at 1000, so two mirrors are named EventMirror1000 and
            // EventMirror1001. Names of equal length sort as text in the order of their numbers,
            // up to 9000 records.
            auto record = ownRecord(type, type + std::to_string(1000 + index));
            // Comments alone have an author. The default _bob makes them somebody else's when
            // _alice purges.
            if (type == "EventComment")
                record.set("authorMemberID", text(author));
            records.push_back(std::move(record));
        }
        saveDirectly(std::move(records));
    }
    std::size_t ownRecordsOfType(const std::string& type) {
        return service->fetchZoneRecordsOfType(type, service->zoneID(), privateDatabase()).size();
    }

    // Built on the fixture's cloud, a base class member and therefore ready by now, so both
    // accounts meet in one cloud.
    SharingPartner bob{cloud, "_bob"};
};

TEST_F(CloudDataDeletionTest, DeletingTheDataOfAnEmptyAccountSucceeds) {
    service->deleteICloudData("_alice");
    EXPECT_EQ(logLinesStartingWith("deleteICloudData begin ownerMemberIDPresent=true").size(), 1u);
    // No root was ever made, so there is no share to stop; the step is skipped and the deletion
    // carries on with the zone.
    EXPECT_EQ(logLinesStartingWith("stopSharing skipped; root missing").size(), 1u);
    EXPECT_EQ(logLinesStartingWith("deletePrivateZone succeeded zone=CoupleSpace").size(), 1u);
    EXPECT_EQ(logLines().back(), "deleteICloudData succeeded zone=CoupleSpace");
    EXPECT_FALSE(zoneExists(privateDatabase(), service->zoneID()));
}

TEST_F(CloudDataDeletionTest, DeletingTheDataRemovesShareZonesAndJoinedZones) {
    saveOwnShare();
    saveOwn("EventMirror", 2);
    service->saveOwnSettings(OwnRelayedSettings{});
    bob.shareWith(*container);
    // Asserted beforehand, so that its absence after the deletion proves something.
    ASSERT_TRUE(zoneExists(privateDatabase(), ownDevicesZone));

    // A blank member ID shows in the opening log line but does not hold back any of the steps.
    service->deleteICloudData("");
    EXPECT_EQ(logLinesStartingWith("deleteICloudData begin ownerMemberIDPresent=false").size(), 1u);
    EXPECT_EQ(logLinesStartingWith("stopSharing succeeded share=").size(), 1u);
    EXPECT_EQ(
        logLinesStartingWith("deleteAcceptedSharedZones left shares owners=_bob shares=1 zones=1").size(),
        1u);
    EXPECT_FALSE(zoneExists(privateDatabase(), service->zoneID()));
    EXPECT_FALSE(zoneExists(privateDatabase(), ownDevicesZone));
    EXPECT_TRUE(service->fetchSharedCoupleSpaceZoneIDs().empty());
    EXPECT_EQ(logLines().back(), "deleteICloudData succeeded zone=CoupleSpace");

    // The first "ensureZone succeeded" came from the set-up. A second one appears only if the
    // service has forgotten that the zone was ready; otherwise later saves would go to a zone that
    // is gone.
    service->ensureZone();
    EXPECT_EQ(logLinesStartingWith("ensureZone succeeded").size(), 2u) << "the zone is made again";
}

TEST_F(CloudDataDeletionTest, TheFirstFailedStepEndsTheDeletion) {
    // Made before the fault is placed, so the single failure is left for the deletion.
    service->ensureZone();
    faults().inject(
        {CloudOperation::modifyRecordZones, FaultKind::fail, 1, cloudError(CloudErrorCode::networkFailure)});
    const auto error = thrownBy<CloudError>([&] { service->deleteICloudData("_alice"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::networkFailure);
    EXPECT_EQ(logLinesStartingWith("deletePrivateZone failed zone=CoupleSpace error=").size(), 1u);
    // No line from the joined zones means that they come after the private zone and were never
    // reached. Neither is success logged.
    EXPECT_TRUE(logLinesStartingWith("deleteAcceptedSharedZones").empty());
    EXPECT_TRUE(logLinesStartingWith("deleteICloudData succeeded").empty());
    EXPECT_TRUE(zoneExists(privateDatabase(), service->zoneID()));
}

// A fault on the zone deletion: the whole call failing, or only its one zone.
struct ZoneDeletionCase {
    const char* name;
    FaultKind kind;
    CloudErrorCode code;
    // True where the error is taken to mean that the zone no longer exists, so the deletion
    // returns normally; false where the error must reach the caller.
    bool gone;
};

// unknownItem is the case to watch: as the error of the whole call it means a gone zone, but
// reported for the single zone it is thrown. Both zone deletions are held to this table.
const ZoneDeletionCase zoneDeletionCases[] = {
    {"unknown item", FaultKind::fail, CloudErrorCode::unknownItem, true},
    {"zone not found", FaultKind::fail, CloudErrorCode::zoneNotFound, true},
    {"zone not found for the zone", FaultKind::failFirstItem, CloudErrorCode::zoneNotFound, true},
    {"user deleted zone for the zone", FaultKind::failFirstItem, CloudErrorCode::userDeletedZone, true},
    {"unknown item for the zone", FaultKind::failFirstItem, CloudErrorCode::unknownItem, false},
    {"network failure", FaultKind::fail, CloudErrorCode::networkFailure, false},
    {"quota for the zone", FaultKind::failFirstItem, CloudErrorCode::quotaExceeded, false},
};

TEST_F(CloudDataDeletionTest, DeletingTheOwnZoneTakesAGoneZoneAsDone) {
    for (const auto& row : zoneDeletionCases) {
        SCOPED_TRACE(row.name);
        // Each round starts with a ready zone, whatever the row before did to it. The log is
        // cleared afterwards so that only the deletion's lines are compared.
        service->ensureZone();
        log->clear();
        faults().inject({CloudOperation::modifyRecordZones, row.kind, 1, cloudError(row.code)});
        if (row.gone) {
            service->deletePrivateZone();
            EXPECT_EQ(logLines(),
                      std::vector<std::string>{"deletePrivateZone ignored missing zone=CoupleSpace"});
        } else {
            EXPECT_TRUE(thrownBy<CloudError>([&] { service->deletePrivateZone(); }));
            EXPECT_EQ(logLinesStartingWith("deletePrivateZone failed zone=CoupleSpace error=").size(), 1u);
        }
        // The log was cleared after the first ensureZone, so the one line counted here stems from
        // this call. It would be missing if a failed deletion had left the zone marked as ready.
        service->ensureZone();
        EXPECT_EQ(logLinesStartingWith("ensureZone succeeded").size(), 1u) << "readiness is reset either way";
    }
}

TEST_F(CloudDataDeletionTest, DeletingTheOwnDevicesZoneTakesAGoneZoneAsDoneAndLogsNothing) {
    service->deleteOwnDevicesZone();
    EXPECT_TRUE(logLines().empty()) << "a zone never made is no error";
    for (const auto& row : zoneDeletionCases) {
        SCOPED_TRACE(row.name);
        // Saving settings makes sure that the zone is there before the row's fault strikes its
        // deletion.
        service->saveOwnSettings(OwnRelayedSettings{});
        log->clear();
        faults().inject({CloudOperation::modifyRecordZones, row.kind, 1, cloudError(row.code)});
        if (row.gone)
            service->deleteOwnDevicesZone();
        else
            EXPECT_TRUE(thrownBy<CloudError>([&] { service->deleteOwnDevicesZone(); }));
        // Unlike deletePrivateZone, this one leaves reporting to its caller: neither a gone zone
        // nor a thrown error is logged.
        EXPECT_TRUE(logLines().empty());
    }
    // The last row ended in a failure, so the zone is still there. Without a fault it is now
    // really removed.
    service->deleteOwnDevicesZone();
    EXPECT_FALSE(zoneExists(privateDatabase(), ownDevicesZone));
}

// An account that has joined the zones of two partners and holds a snapshot of each, so a test can
// leave one and check that the other is untouched.
class LeavingSharedZonesTest : public CloudDataDeletionTest {
protected:
    LeavingSharedZonesTest() {
        bob.shareWith(*container);
        carol.shareWith(*container);
        // The account is set before the two reads, which leave the snapshot files that the tests
        // look for.
        service->setZoneChangeAccountID("_alice");
        service->fetchZoneRecordsOfType("EventMirror", bob.sharedZone(), shared());
        service->fetchZoneRecordsOfType("EventMirror", carol.sharedZone(), shared());
        log->clear();
    }
    // The owners of the zones still joined, as the cloud lists them now and not as the service
    // remembers them from earlier.
    std::vector<std::string> joinedOwners() {
        std::vector<std::string> owners;
        for (const auto& zoneID : service->fetchSharedCoupleSpaceZoneIDs())
            owners.push_back(zoneID.ownerName);
        return owners;
    }

    SharingPartner carol{cloud, "_carol"};
};

TEST_F(LeavingSharedZonesTest, LeavingAZoneDeletesItsShareAndForgetsItsSnapshot) {
    ASSERT_TRUE(std::filesystem::exists(snapshotFile(bob.sharedZone(), shared())));
    // The owners are trimmed, freed of repeats and sorted: three entries become _bob,_dave. _dave
    // shares nothing with this account, so he appears in the log line but adds neither a share nor
    // a zone.
    service->deleteAcceptedSharedZones({" _bob\n", "_dave", "_bob"});
    EXPECT_EQ(logLinesStartingWith("deleteAcceptedSharedZones").back(),
              "deleteAcceptedSharedZones left shares owners=_bob,_dave shares=1 zones=1");
    EXPECT_EQ(joinedOwners(), std::vector<std::string>{"_carol"});
    EXPECT_FALSE(std::filesystem::exists(snapshotFile(bob.sharedZone(), shared())));
    EXPECT_TRUE(std::filesystem::exists(snapshotFile(carol.sharedZone(), shared())));
    EXPECT_TRUE(zoneExists(bob.device.privateCloudDatabase(), SharingPartner::zone()))
        << "the partner's own data stays";
}

TEST_F(LeavingSharedZonesTest, NothingToLeaveFetchesOrLogsNothing) {
    // The fault serves as a tripwire: a call that asked for the zones would run into it.
    faults().inject({CloudOperation::fetchAllRecordZones, FaultKind::fail, 1,
                     cloudError(CloudErrorCode::networkFailure)});
    service->deleteAcceptedSharedZones({"", " \n"});
    service->deleteAcceptedSharedZones({}); // the fault is still there: nothing was fetched
    // "_dave" is a real name, so the next call may look at the zones; the fault has to be gone by
    // then.
    faults().clear();
    service->deleteAcceptedSharedZones({"_dave"});
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(joinedOwners(), (std::vector<std::string>{"_bob", "_carol"}));
}

TEST_F(LeavingSharedZonesTest, AZoneWhoseRootIsNotFoundIsStillLeft) {
    faults().inject(
        {CloudOperation::fetchRecords, FaultKind::failFirstItem, 1, cloudError(CloudErrorCode::unknownItem)});
    // One of the two roots is reported as not found, so only one share can be deleted. Both zones
    // are left all the same, hence shares=1 but zones=2.
    service->deleteAcceptedSharedZones({"_bob", "_carol"});
    EXPECT_EQ(logLinesStartingWith("deleteAcceptedSharedZones").back(),
              "deleteAcceptedSharedZones left shares owners=_bob,_carol shares=1 zones=2");
    EXPECT_EQ(joinedOwners(), std::vector<std::string>{});
}

TEST_F(LeavingSharedZonesTest, AFailedShareDeletionLeavesTheZonesAlone) {
    faults().inject(
        {CloudOperation::modifyRecords, FaultKind::fail, 1, cloudError(CloudErrorCode::networkFailure)});
    // Shares are deleted before zones. When that first step fails, the joined zones and their
    // snapshots must stay, or the service would forget zones that it still belongs to.
    const auto error = thrownBy<CloudError>([&] { service->deleteAcceptedSharedZones({"_carol", "_bob"}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::networkFailure);
    EXPECT_EQ(
        logLinesStartingWith("deleteAcceptedSharedZones failed owners=_bob,_carol error=domain=").size(), 1u);
    EXPECT_EQ(joinedOwners(), (std::vector<std::string>{"_bob", "_carol"}));
    EXPECT_TRUE(std::filesystem::exists(snapshotFile(bob.sharedZone(), shared())));
}

TEST_F(LeavingSharedZonesTest, AFailedZoneDeletionAfterTheSharesIsIgnored) {
    faults().inject(
        {CloudOperation::modifyRecordZones, FaultKind::fail, 1, cloudError(CloudErrorCode::networkFailure)});
    // Deleting the share is what ends the membership. The zone deletion after it is only a tidying
    // step, so its failure is not thrown, the zone is still counted and the snapshot is still
    // dropped.
    service->deleteAcceptedSharedZones({"_bob"});
    EXPECT_EQ(logLinesStartingWith("deleteAcceptedSharedZones").back(),
              "deleteAcceptedSharedZones left shares owners=_bob shares=1 zones=1");
    EXPECT_EQ(joinedOwners(), std::vector<std::string>{"_carol"}) << "leaving took the share alone";
    EXPECT_FALSE(std::filesystem::exists(snapshotFile(bob.sharedZone(), shared())));
}

class PurgeTest : public CloudDataDeletionTest {
protected:
    // The root brings the own zone into being, so a purge finds a zone even when a test adds no
    // records.
    PurgeTest() { service->ensureShareRoot("_alice"); }
};

TEST_F(PurgeTest, DeletesOthersCommentsEveryInvitationAndEveryNudge) {
    // The padded author still counts as _alice, while the comment without an author counts as
    // somebody else's.
    auto mine = ownRecord("EventComment", "mine");
    mine.set("authorMemberID", text(" _alice "));
    auto anonymous = ownRecord("EventComment", "anonymous");
    saveDirectly({mine, anonymous});
    saveOwn("EventComment", 2);
    saveOwn("EventInvitation", 2);
    saveOwn("PartnerNudge", 1);
    saveOwn("EventMirror", 1);
    service->purgeExPartnerRecordsFromPrivateZone("_alice");
    // Six records: the anonymous comment, two by _bob, two invitations and one nudge. Her own
    // comment and the mirror stay.
    EXPECT_EQ(logLines().back(), "purgeExPartnerRecordsFromPrivateZone deleted records=6");
    EXPECT_TRUE(service->fetchRecordForUpsertIfPresent(ownRecordID("mine")));
    EXPECT_EQ(ownRecordsOfType("EventComment"), 1u);
    EXPECT_EQ(ownRecordsOfType("EventInvitation") + ownRecordsOfType("PartnerNudge"), 0u);
    EXPECT_EQ(ownRecordsOfType("EventMirror"), 1u);

    // A second run finds only her own comment, so it sends no deletion and says so.
    service->purgeExPartnerRecordsFromPrivateZone("_alice");
    EXPECT_EQ(logLines().back(), "purgeExPartnerRecordsFromPrivateZone nothing to delete");
}

TEST_F(PurgeTest, DeletesInBatchesOf200AndAFailedBatchEndsThePurge) {
    // In all 150 + 250 + 50 = 450 records, which makes batches of 200, 200 and 50.
    saveOwn("EventComment", 150);
    saveOwn("EventInvitation", 250);
    saveOwn("PartnerNudge", 50);
    // Only the first record of the first batch fails. The other 199 are deleted, which leaves 450
    // - 199 = 251, and the error keeps the second batch from being sent.
    faults().inject({CloudOperation::modifyRecords, FaultKind::failFirstItem, 1,
                     cloudError(CloudErrorCode::networkFailure)});
    EXPECT_TRUE(thrownBy<CloudError>([&] { service->purgeExPartnerRecordsFromPrivateZone(""); }));
    EXPECT_EQ(ownRecordsOfType("EventComment") + ownRecordsOfType("EventInvitation") +
                  ownRecordsOfType("PartnerNudge"),
              251u)
        << "the first batch lost all but its failed record; no later batch was sent";
    EXPECT_TRUE(logLinesStartingWith("purgeExPartnerRecordsFromPrivateZone deleted").empty());

    log->clear();
    // The purge can simply be run again: the 251 records left fit into two batches, 200 and 51.
    service->purgeExPartnerRecordsFromPrivateZone("");
    EXPECT_EQ(logLinesStartingWith("modifyRecords succeeded").size(), 2u);
    EXPECT_EQ(logLines().back(), "purgeExPartnerRecordsFromPrivateZone deleted records=251");
}

TEST_F(PurgeTest, AGoneZoneLeavesNothingToClean) {
    // The zone may be reported gone by the error itself or by an item inside a partial failure;
    // both must end the purge quietly.
    for (const auto& gone : {cloudError(CloudErrorCode::userDeletedZone),
                             partialFailure({failedRecord("a", CloudErrorCode::zoneNotFound)})}) {
        // Two failures are enough for the reads of comments and of invitations to meet one each.
        faults().inject({CloudOperation::fetchZoneChanges, FaultKind::fail, 2, gone});
        service->purgeExPartnerRecordsFromPrivateZone("_alice");
        EXPECT_EQ(logLinesStartingWith("purgeExPartnerRecordsFromPrivateZone").back(),
                  "purgeExPartnerRecordsFromPrivateZone zone missing; nothing to clean");
    }
}

TEST_F(PurgeTest, AFailedReadOfTheRecordsIsThrown) {
    saveOwn("EventInvitation", 1);
    saveOwn("PartnerNudge", 1);
    faults().inject(
        {CloudOperation::fetchZoneChanges, FaultKind::fail, 1, cloudError(CloudErrorCode::networkFailure)});
    const auto error = thrownBy<CloudError>([&] { service->purgeExPartnerRecordsFromPrivateZone("_alice"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::networkFailure);
    // Comments and invitations are both read before anything is deleted, so a failed read leaves
    // the zone as it was.
    EXPECT_EQ(ownRecordsOfType("EventInvitation"), 1u);
}

TEST_F(PurgeTest, AFailedReadOfTheNudgesCountsAsNone) {
    saveOwn("EventComment", 1);
    saveOwn("EventInvitation", 1);
    saveOwn("PartnerNudge", 1);
    service->setZoneChangeAccountID("_alice");
    // Comments and invitations share one held download; the nudges' own read then fails.
    faults().inject({CloudOperation::fetchZoneChanges, FaultKind::completeLate});
    // The purge needs its own thread: its download is held back, and this thread has to release
    // it.
    std::thread purge([&] { service->purgeExPartnerRecordsFromPrivateZone("_alice"); });
    // First wait until the download is held, then until the second reader has joined it. If the
    // fault below were placed sooner, that reader could start a download of its own and take the
    // failure meant for the nudges.
    faults().waitForHeldCalls(1);
    service->zoneChanges().waitForSharedReaders(service->zoneID(), privateDatabase(), 1);
    faults().inject(
        {CloudOperation::fetchZoneChanges, FaultKind::fail, 1, cloudError(CloudErrorCode::networkFailure)});
    // The shared download now completes well, and the next one, for the nudges, meets the failure.
    faults().releaseLateCompletion();
    purge.join();
    // The comment and the invitation are deleted. The nudge stays for a later purge, as its failed
    // read does not undo the rest.
    EXPECT_EQ(logLines().back(), "purgeExPartnerRecordsFromPrivateZone deleted records=2");
    EXPECT_EQ(ownRecordsOfType("PartnerNudge"), 1u);
}

} // namespace
} // namespace tandri::cloudtest
