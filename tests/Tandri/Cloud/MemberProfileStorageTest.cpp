/*
 * Tests how the service saves a member's own profile and reads those of partners. A single save
 * compares the local profile with the cloud copy: a match is skipped, a newer cloud copy is
 * returned to the caller, and otherwise the local one is written, if need be without its picture.
 * The list save does no such comparison of times and is also used here to plant the cloud copy.
 * Stored records and log counts together show which path was taken.
 */
#include "Tandri/Cloud/MemberProfileRecord.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"
#include "tests/Tandri/Cloud/SharingPartners.h"

#include <gtest/gtest.h>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudError;
using cloudkit::CloudErrorCode;

// Counted in seconds from the start of 2001 in UTC, this is 2026-01-13 12:26:40, the time spelled
// out in the expected log line further down.
constexpr platform::Date cloudTime{790000000};

// Records of at most 4 KB, so a picture is refused as the real cloud refuses a big one.
class MemberProfileStorageTest : public CloudServiceFixture {
protected:
    // Replaces the fixture's cloud with the limited one, then the container and the service that
    // go with it. The share root comes last because it needs the service, and saved profiles name
    // it as their parent.
    MemberProfileStorageTest() {
        cloud = cloudkit::LocalCloud::inMemory({.maximumRecordSize = 4096}, clock);
        cloud.putUser(cloudkit::UserAccount{"_alice"});
        container = std::make_shared<cloudkit::Container>(
            cloud.container("iCloud.app.tandri.Tandri", cloudkit::DeviceSession{"_alice", "alice-phone"}));
        makeService();
        service->ensureShareRoot("_alice");
    }

    // Deletes an existing copy first. A profile that matches the stored record would leave the old
    // time in place, and the copy must carry cloudTime for the comparison to mean anything.
    void seedCloudCopy(const std::string& name) {
        if (service->fetchRecordForUpsertIfPresent(profileID()))
            deleteDirectly({profileID()});
        service->saveMemberProfilesForSync({{"_alice", name, cloudTime, MemberAvatar{.text = "AL"}}},
                                           service->zoneID(), privateDatabase());
    }
    cloudkit::RecordID profileID() const { return ownRecordID("member-profile:_alice"); }
    cloudkit::Record storedProfile() { return service->fetchRecord(profileID()); }
};

TEST_F(MemberProfileStorageTest, TheNewerOfTheLocalAndTheCloudCopyWins) {
    // When the names differ, an unknown local time loses, as does one a second older than the
    // cloud copy. A tie at 0 goes to the local profile, and so does a later time. The call returns
    // a profile only when the cloud copy wins.
    const struct {
        const char* localName;
        std::optional<double> secondsAfterCloud; // the local profile time; none when unknown
        bool cloudCopyReturned;
        const char* storedName;
    } cases[] = {
        {" Alice \n", std::nullopt, false, "Alice"}, // matches: nothing to decide
        {"Ally", std::nullopt, true, "Alice"},
        {"Ally", -1, true, "Alice"},
        {"Ally", 0, false, "Ally"},
        {"Ally", 1, false, "Ally"},
    };
    for (const auto& row : cases) {
        // Planted anew for each row, since a row won by the local profile has overwritten the
        // copy.
        seedCloudCopy("Alice");
        const auto localTime = row.secondsAfterCloud
                                   ? std::optional{cloudTime.addingSeconds(*row.secondsAfterCloud)}
                                   : std::nullopt;
        const auto result =
            service->saveMemberProfileForSync("_alice", row.localName, MemberAvatar{.text = "AL"}, localTime);
        EXPECT_EQ(result.has_value(), row.cloudCopyReturned) << row.localName;
        EXPECT_EQ(storedProfile().text("displayName"), row.storedName) << row.localName;
        if (result) {
            EXPECT_EQ(result->displayName, "Alice");
        }
    }
    EXPECT_EQ(logLinesStartingWith("saveMemberProfileForSync skipped; cloud copy matches").size(), 1u);
    // Two rows end here, the one a second older and the one without a local time, which is logged
    // as a newer cloud copy too.
    EXPECT_EQ(logLinesStartingWith(
                  "saveMemberProfileForSync skipped; cloud copy is newer updatedAt=2026-01-13 12:26:40 +0000")
                  .size(),
              2u);
}

TEST_F(MemberProfileStorageTest, WithoutACloudCopyTheProfileIsSavedAtTheCurrentTime) {
    // No time is passed, so the service takes it from the clock that the next line compares with.
    EXPECT_FALSE(service->saveMemberProfileForSync("_alice", "Alice", std::nullopt, std::nullopt));
    EXPECT_EQ(storedProfile().date("updatedAt"), clock->now());
    EXPECT_EQ(storedProfile().parent()->recordID, ownRecordID("couple-space-root"));

    // The same profile again is found unchanged and nothing is sent.
    service->saveMemberProfilesForSync({{"_alice", "Alice", clock->now(), std::nullopt}}, service->zoneID(),
                                       privateDatabase());
    EXPECT_EQ(logLinesStartingWith("saveMemberProfilesForSync skipped; unchanged=1").size(), 1u);
}

TEST_F(MemberProfileStorageTest, ARefusedPictureIsDroppedAndTheProfileSavedOnce) {
    // 8192 bytes of picture are twice the 4096 a record may hold, so the first attempt is refused
    // and the second goes without the avatar.
    const MemberAvatar picture{.imageData = platform::Data(8192, 7)};
    EXPECT_FALSE(service->saveMemberProfileForSync("_alice", "Alice", picture, clock->now()));
    EXPECT_EQ(logLinesStartingWith("saveMemberProfileForSync retrying without avatar error=").size(), 1u);
    EXPECT_EQ(storedProfile().text("displayName"), "Alice");
    EXPECT_FALSE(storedProfile().value("avatarImage"));

    // Here the name itself is too long. The local time is not older than the stored copy's, so the
    // save is attempted, and its error reaches the caller.
    const auto error = thrownBy<CloudError>([&] {
        service->saveMemberProfileForSync("_alice", std::string(8192, 'A'), std::nullopt, clock->now());
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::invalidArguments)
        << "without a picture there is nothing to drop";
    // Still the single retry of the first save, so the second call did not try again.
    EXPECT_EQ(logLinesStartingWith("saveMemberProfileForSync retrying").size(), 1u);
}

TEST_F(MemberProfileStorageTest, TwoProfilesOfOneMemberMakeOneRecordWrittenByTheLast) {
    // " _alice" is trimmed to the same member, so both profiles lead to one record ID. The later
    // entry supplies the fields, and the count is of records, not of profiles passed in.
    service->saveMemberProfilesForSync(
        {{"_alice", "First", cloudTime, std::nullopt}, {" _alice", "Second", cloudTime, std::nullopt}},
        service->zoneID(), privateDatabase());
    EXPECT_EQ(storedProfile().text("displayName"), "Second");
    EXPECT_EQ(logLinesStartingWith(
                  "saveMemberProfilesForSync saving records=MemberProfile:member-profile:_alice zoneOwner=")
                  .size(),
              1u);
    EXPECT_EQ(logLinesStartingWith("saveMemberProfilesForSync succeeded count=1").size(), 1u);
}

TEST_F(MemberProfileStorageTest, PartnersProfilesAreReadFromTheirZones) {
    // With no zones the call returns without logging, unlike fetchSharedEventMirrors, which notes
    // that it was skipped.
    EXPECT_TRUE(service->fetchMemberProfiles({}).empty());
    EXPECT_TRUE(logLinesStartingWith("fetchMemberProfiles").empty());

    SharingPartner bob{cloud, "_bob"};
    bob.shareWith(*container);
    // The record is built and saved in Bob's own view of the zone, then fetched through the ID
    // under which Alice sees that zone.
    auto record = bob.record("MemberProfile", "member-profile:_bob");
    applyCloudKitMemberProfileToRecord({"_bob", "Bob", cloudTime, std::nullopt}, record);
    bob.save({record});
    const auto profiles = service->fetchMemberProfiles({bob.sharedZone()});
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].displayName, "Bob");
    EXPECT_EQ(logLinesStartingWith("fetchMemberProfiles fetched records=1").size(), 1u);
}

} // namespace
} // namespace tandri::cloudtest
