/*
 * Checks how an accepted shared zone is found and read. The plain function sharedZoneIDForOwner is
 * tested first on lists of zones, then the service that probes zones for a record, picks one by
 * owner and reads records across several. The fixture's container accepts the shares of two
 * partners before each test, and network failures are injected through faults(). Besides results,
 * the tests pin error codes, messages and log lines.
 */
#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Cloud/SharedZoneIDForOwner.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"
#include "tests/Tandri/Cloud/SharingPartners.h"

#include <gtest/gtest.h>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;
using cloudkit::ZoneID;

TEST(SharedZoneIDForOwnerTest, TakesOnlyTheOwnersZone) {
    // Both zones have the same zone name and differ only in owner, so a match by name could not
    // tell them apart.
    const ZoneID bob{"CoupleSpace", "_bob"};
    const ZoneID carol{"CoupleSpace", "_carol"};
    // In the first row the owner's spaces and line break are ignored, and Carol's zone stands
    // first, so taking the first zone would fail. A blank owner gets no zone even if there is just
    // one.
    const struct {
        const char* owner;
        std::vector<ZoneID> zones;
        std::optional<ZoneID> expected;
    } cases[] = {
        {" _bob\n", {carol, bob}, bob},
        {"_carol", {carol, bob}, carol},
        {"  ", {bob}, std::nullopt},
        {"_dave", {bob}, std::nullopt}, // the only zone is still someone else's
        {"_dave", {bob, carol}, std::nullopt},
        {"_bob", {}, std::nullopt},
        // The placeholder for a partner whose ID is not stored yet: the only zone, else none.
        {" partner ", {bob}, bob},
        {"partner", {bob, carol}, std::nullopt},
        {"partner", {}, std::nullopt},
    };
    for (const auto& row : cases)
        EXPECT_EQ(sharedZoneIDForOwner(row.owner, row.zones), row.expected) << "owner '" << row.owner << "'";
}

// Alice accepted the shares of Bob and Carol.
class AcceptedSharedZonesTest : public CloudServiceFixture {
protected:
    // The body runs after both partners are constructed. Tests that save records or ask by owner
    // rely on the two shares being accepted here.
    AcceptedSharedZonesTest() {
        bob.shareWith(*container);
        carol.shareWith(*container);
    }
    cloudkit::Database& shared() { return container->sharedCloudDatabase(); }

    SharingPartner carol{cloud, "_carol"};
    SharingPartner bob{cloud, "_bob"};
};

// The record lies in Carol's zone alone, so a zone that lacks it must not end the search,
// whichever zone is probed first.
TEST_F(AcceptedSharedZonesTest, ProbingFindsTheZoneThatHoldsTheRecord) {
    carol.save({carol.record("EventInvitation", "invite-1")});
    EXPECT_EQ(service->acceptedSharedZoneIDForInvitation("invite-1"), carol.sharedZone());
    EXPECT_EQ(logLinesStartingWith("acceptedSharedZoneID matched invitation=invite-1 owner=_carol").size(),
              1u);

    // The record is still in Carol's zone, so a search that went on past this failure could return
    // a zone instead of throwing.
    faults().inject(
        {CloudOperation::fetchRecords, FaultKind::fail, 1, cloudError(CloudErrorCode::networkFailure)});
    const auto error = thrownBy<CloudError>([&] { service->acceptedSharedZoneIDForEvent("invite-1"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::networkFailure)
        << "a probe that fails otherwise ends the search";
}

// Nothing saves "mirror-9", so both zones are probed in vain, which the log line reports as
// zones=2. The caller gets one unknownItem error that names the event, not the failure of a single
// probe.
TEST_F(AcceptedSharedZonesTest, ARecordNoZoneHoldsFailsAsAMissingRecord) {
    const auto error = thrownBy<CloudError>([&] { service->acceptedSharedZoneIDForEvent("mirror-9"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::unknownItem);
    EXPECT_EQ(error->localizedDescription(), "No accepted CloudKit share contains event mirror-9.");
    EXPECT_EQ(logLinesStartingWith("acceptedSharedZoneID failed event=mirror-9 zones=2").size(), 1u);
}

TEST_F(AcceptedSharedZonesTest, AnOwnerWithoutAZoneIsRefusedListingTheOwners) {
    // The leading space is ignored for matching, but the log line below shows the requested owner
    // as it was given, hence the space after the equals sign.
    EXPECT_EQ(service->acceptedSharedZoneIDForAccessRequestOwner(" _bob"), bob.sharedZone());
    EXPECT_EQ(logLinesStartingWith("acceptedSharedZoneID matched accessRequestOwner= _bob owner=_bob").size(),
              1u);

    const auto error =
        thrownBy<CloudError>([&] { service->acceptedSharedZoneIDForAccessRequestOwner("_dave"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::unknownItem);
    EXPECT_EQ(error->localizedDescription(),
              "No accepted CloudKit share is available for calendar access requests owned by _dave.");
    const auto failed = logLinesStartingWith("acceptedSharedZoneID failed accessRequestOwner=_dave zones=");
    ASSERT_EQ(failed.size(), 1u);
    std::string owners;
    // The expected list is built from the service's own zone order, so the test does not depend on
    // which owner comes first. The first name gets no comma.
    for (const auto& zoneID : service->fetchSharedCoupleSpaceZoneIDs())
        owners += (owners.empty() ? "" : ",") + zoneID.ownerName;
    EXPECT_EQ(failed[0], "acceptedSharedZoneID failed accessRequestOwner=_dave zones=" + owners);
    // The length holds for either order: 4 characters for "_bob", 1 for the comma and 6 for
    // "_carol" make 11. It shows that both owners are listed, which the comparison above could not
    // if the zone list itself were short.
    EXPECT_EQ(owners.size(), std::string("_bob,_carol").size());
}

// A history request asked of "partner" (no partner ID stored yet) still
// reaches the one partner zone there is; a real member ID never does.
TEST_F(AcceptedSharedZonesTest, TheOnlyZoneIsNotTakenForAnotherOwner) {
    cloud.putUser(cloudkit::UserAccount{"_dora"});
    auto dorasDevice = std::make_shared<cloudkit::Container>(
        cloud.container("iCloud.app.tandri.Tandri", cloudkit::DeviceSession{"_dora", "dora-phone"}));
    // This container accepts Bob's share alone. Carol's was accepted by the container the fixture
    // started with, which is replaced below.
    bob.shareWith(*dorasDevice);
    container = dorasDevice;
    // Has to follow the new container, so that the service is built on it and sees one zone
    // instead of two.
    makeService();
    EXPECT_EQ(service->acceptedSharedZoneIDForAccessRequestOwner("partner"), bob.sharedZone());
    const auto error =
        thrownBy<CloudError>([&] { service->acceptedSharedZoneIDForAccessRequestOwner("_carol"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::unknownItem);
    EXPECT_EQ(logLinesStartingWith("acceptedSharedZoneID failed accessRequestOwner=_carol zones=_bob").size(),
              1u);
}

TEST_F(AcceptedSharedZonesTest, ReadsComeBackInOwnerOrderWhateverOrderTheZonesAreGiven) {
    // Saved in reverse on purpose: the names expected below have b-1 before b-2, so records within
    // a zone must come back by name and not in the order of saving.
    bob.save({bob.record("MemberProfile", "b-2"), bob.record("MemberProfile", "b-1")});
    carol.save({carol.record("MemberProfile", "c-1")});
    const std::vector<ZoneID> descending{carol.sharedZone(), bob.sharedZone()};

    // Gives one pair of zone and records for each zone. Bob's comes first although the list passed
    // in starts with Carol's.
    const auto byZone = service->fetchRecordsByAcceptedZone("MemberProfile", descending, shared());
    ASSERT_EQ(byZone.size(), 2u);
    EXPECT_EQ(byZone[0].first, bob.sharedZone());
    EXPECT_EQ(byZone[1].first, carol.sharedZone());
    std::vector<std::string> names;
    // The flat read follows the same order, Bob's records and then Carol's, without saying which
    // zone each came from.
    for (const auto& record : service->fetchRecordsInAcceptedZones("MemberProfile", descending, shared()))
        names.push_back(record.recordID().recordName);
    EXPECT_EQ(names, (std::vector<std::string>{"b-1", "b-2", "c-1"}));

    // No zones is a valid request that gives an empty result, not an error.
    EXPECT_TRUE(service->fetchRecordsByAcceptedZone("MemberProfile", {}, shared()).empty());
}

TEST_F(AcceptedSharedZonesTest, OneFailedZoneReadFailsTheWholeRead) {
    // A single zone is read on the caller's thread, several side by side: either way the failure comes back.
    for (const auto& zoneIDs :
         {std::vector<ZoneID>{bob.sharedZone()}, std::vector<ZoneID>{bob.sharedZone(), carol.sharedZone()}}) {
        // Injected anew for each list, so that both ways of reading meet a failure of their own.
        faults().inject({CloudOperation::fetchZoneChanges, FaultKind::fail, 1,
                         cloudError(CloudErrorCode::networkFailure)});
        // With two zones, one read may succeed while the other fails. The call must still throw
        // instead of returning the records of the zone that worked, since a caller could not tell
        // such a partial result from a full one.
        const auto error = thrownBy<CloudError>(
            [&] { service->fetchRecordsByAcceptedZone("MemberProfile", zoneIDs, shared()); });
        ASSERT_TRUE(error) << zoneIDs.size() << " zones";
        EXPECT_EQ(error->code(), CloudErrorCode::networkFailure);
    }
}

} // namespace
} // namespace tandri::cloudtest
