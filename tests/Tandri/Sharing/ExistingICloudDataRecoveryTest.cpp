/*
 * Runs the recovery of sharing data from an existing iCloud account against the fixture's cloud:
 * the snapshot of what exists, the state derived from root date and profile, the identity look-up,
 * and the two restores into settings. Each cloud test stores records first, then injects faults if
 * it needs them, then makes the call and checks the result, the log or the settings. One pinned
 * clock serves the cloud and the settings store, so dates can be compared exactly. Settings are
 * opened at the first use and stay the same object for the rest of the test.
 */
#include "Tandri/Sharing/ExistingICloudDataRecovery.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Cloud/MemberProfileRecord.h"
#include "Tandri/Sharing/ExistingICloudDataRecoveredState.h"
#include "Tandri/Sharing/ShareRootRecord.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"
#include "tests/Tandri/Cloud/SharingPartners.h"

#include <ostream>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;

const platform::TimeZone shanghai = *platform::TimeZone::named("Asia/Shanghai");

// Alice's device after a reinstall: the cloud as an earlier installation left
// it, settings starting afresh on the same pinned clock.
class RecoveryFixture : public cloudtest::CloudServiceFixture {
public:
    RecoveryFixture() { clock->set(now); }

    // ASSERT_FALSE returns from the enclosing function, which must therefore return void; on a
    // failure only makeZone ends and its caller goes on.
    void makeZone() {
        const auto result =
            privateDatabase().modifyRecordZones({cloudkit::RecordZone{service->zoneID()}}, {});
        ASSERT_FALSE(result.overallError);
    }
    cloudkit::Record root(std::optional<platform::Date> createdAt) const {
        auto record = ownRecord(ShareRootRecord::recordType, ShareRootRecord::recordName);
        if (createdAt)
            record.set(ShareRootRecord::createdAtKey, *createdAt);
        return record;
    }
    void saveRoot(std::optional<platform::Date> createdAt, bool withShare = false) {
        makeZone();
        auto record = root(createdAt);
        if (!withShare)
            return saveDirectly({record});
        // CloudKit takes a new share only together with its root record, so both go into one save.
        saveDirectly({record, cloudkit::Record::makeShare(record)});
    }
    // The update time is profileTime whatever the clock says, so a restored time can be told from
    // one stamped at now.
    void saveProfile(const std::string& name, std::optional<MemberAvatar> avatar = std::nullopt) {
        auto record = ownRecord(memberProfileRecordType, memberProfileRecordName("_alice"));
        applyCloudKitMemberProfileToRecord({"_alice", name, profileTime, std::move(avatar)}, record);
        saveDirectly({record});
    }
    void acceptBobsShare() { cloudtest::SharingPartner(cloud, "_bob").shareWith(*container); }
    // Faults hit the next matching calls, so this goes after the records are stored and before the
    // code under test; otherwise the set-up could use them up.
    void failNext(CloudOperation operation, int count = 1) {
        faults().inject(
            {operation, FaultKind::fail, count, cloudtest::cloudError(CloudErrorCode::networkFailure)});
    }

    SettingsStore& settings() {
        if (!store)
            store = std::make_unique<SettingsStore>(
                std::make_shared<platform::UserDefaults>(caches.path() / "defaults.json"),
                platform::DeviceEnvironment{clock, "zh_Hans_CN", {"zh-Hans-CN"}, shanghai});
        return *store;
    }

    // 2025-01-02 23:30 in Shanghai, and the start of that day.
    const platform::Date rootCreatedAt = platform::Date::fromUnixSeconds(1735831800);
    // 84600 seconds, or 23 hours 30 minutes, before rootCreatedAt. A UTC day would begin at
    // 1735776000 instead, so a calendar in the wrong time zone shows up.
    const platform::Date startOfRootDay = platform::Date::fromUnixSeconds(1735747200);
    const platform::Date profileTime = platform::Date::fromUnixSeconds(1736000000);
    const platform::Date now = platform::Date::fromUnixSeconds(1740000000);
    const platform::Calendar calendar{shanghai};
    std::unique_ptr<SettingsStore> store;
};

// What the cloud holds: the zone, its root, the own share on it, Bob's accepted zone.
enum class Holds { nothing, zone, root, sharedRootAndBobsZone };

// expected lists, in order, whether a root was found, whether it has a share, how many accepted
// zones there are, and whether a look-up failed.
struct SnapshotCase {
    const char* name;
    Holds holds;
    std::optional<CloudOperation> failing; // the next calls of it fail
    int failures;
    ExistingICloudDataSnapshot expected;
    std::vector<std::string> errorLines; // how each logged error line begins
};

void PrintTo(const SnapshotCase& c, std::ostream* out) {
    *out << c.name;
}

class ExistingICloudDataSnapshotTest : public RecoveryFixture,
                                       public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(ExistingICloudDataSnapshotTest, ReportsWhatExistsAndWhetherALookupFailed) {
    const SnapshotCase& c = GetParam();
    if (c.holds == Holds::zone)
        makeZone();
    if (c.holds == Holds::root)
        saveRoot(std::nullopt);
    if (c.holds == Holds::sharedRootAndBobsZone) {
        saveRoot(std::nullopt, true);
        acceptBobsShare();
    }
    if (c.failing)
        failNext(*c.failing, c.failures);
    EXPECT_EQ(existingICloudDataSnapshot(*service), c.expected);
    std::vector<std::string> errorLines;
    // Keeps the text before "error=", such as "privateCoupleSpaceZoneExists failed " with its
    // trailing space, so the cases need not spell out the error details.
    for (const auto& line : logLines())
        if (line.find("failed error=") != std::string::npos)
            errorLines.push_back(line.substr(0, line.find("error=")));
    EXPECT_EQ(errorLines, c.errorLines);
}

// The private zone list is read before the shared one. One fetchAllRecordZones failure therefore
// hits the private list, giving {false, false, 1, true} as Bob's zone is still counted; two
// failures hit both lists and the count drops to 0. The root look-up uses fetchRecords, so failing
// that leaves the zone count at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingICloudDataSnapshotTest,
    ::testing::Values(
        SnapshotCase{"nothing", Holds::nothing, std::nullopt, 0, {false, false, 0, false}, {}},
        SnapshotCase{"a zone without root", Holds::zone, std::nullopt, 0, {false, false, 0, false}, {}},
        SnapshotCase{"a root without share", Holds::root, std::nullopt, 0, {true, false, 0, false}, {}},
        SnapshotCase{"a shared root and an accepted zone",
                     Holds::sharedRootAndBobsZone,
                     std::nullopt,
                     0,
                     {true, true, 1, false},
                     {}},
        SnapshotCase{"the zone list fails, the accepted zones still count",
                     Holds::sharedRootAndBobsZone,
                     CloudOperation::fetchAllRecordZones,
                     1,
                     {false, false, 1, true},
                     {"privateCoupleSpaceZoneExists failed "}},
        SnapshotCase{"the root look-up fails",
                     Holds::sharedRootAndBobsZone,
                     CloudOperation::fetchRecords,
                     1,
                     {false, false, 1, true},
                     {"existingICloudDataSnapshot root lookup failed "}},
        SnapshotCase{"both zone lists fail",
                     Holds::sharedRootAndBobsZone,
                     CloudOperation::fetchAllRecordZones,
                     2,
                     {false, false, 0, true},
                     {"privateCoupleSpaceZoneExists failed ",
                      "existingICloudDataSnapshot shared zone lookup failed "}}));

// The profile's name decides over the avatar as well: the blank profile carries the same letters
// avatar as the named one, yet yields no avatar.
TEST(ExistingICloudDataRecoveredStateTest, TakesThePairingDayAndANamedProfile) {
    const platform::Calendar calendar{shanghai};
    const auto at = [](double unixSeconds) { return platform::Date::fromUnixSeconds(unixSeconds); };
    const platform::Date now = at(1740000000);
    // Trimmed to "Alice Lee" and cut to the first three letters, this gives the expected "Ali".
    const MemberAvatar letters{" Alice Lee ", AvatarBackground::teal, std::nullopt};
    const CloudKitMemberProfile named{"_alice", "  Alice \n", at(1736000000), letters};
    const CloudKitMemberProfile blank{"_alice", " \n", at(1736000000), letters};
    // The limit is inclusive: a root dated 1740000000 counts when now is the same second, while
    // 1740000001 gives no pairing date. Accepted dates are moved back to the start of their day in
    // calendar.
    struct Case {
        const char* name;
        std::optional<platform::Date> rootCreatedAt;
        std::optional<CloudKitMemberProfile> profile;
        std::optional<platform::Date> pairingDate;
        std::optional<std::string> displayName;
        std::optional<MemberAvatar> avatar;
    } cases[] = {
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"23:30 gives that day", at(1735831800), std::nullopt, at(1735747200), std::nullopt, std::nullopt},
        {"exactly now", now, std::nullopt, calendar.startOfDay(now), std::nullopt, std::nullopt},
        {"after now gives none", at(1740000001), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a named profile", std::nullopt, named, std::nullopt, "Alice",
         MemberAvatar{"Ali", AvatarBackground::teal, std::nullopt}},
        {"a blank name brings not even the avatar", at(1735831800), blank, at(1735747200), std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const ExistingICloudDataRecoveredState state(c.rootCreatedAt, c.profile, now, calendar);
        EXPECT_EQ(state.pairingDate, c.pairingDate) << c.name;
        EXPECT_EQ(state.displayName, c.displayName) << c.name;
        EXPECT_EQ(state.avatar, c.avatar) << c.name;
    }
}

class ExistingICloudDataRecoveryTest : public RecoveryFixture {};

TEST_F(ExistingICloudDataRecoveryTest, IdentityFallsBackToTheRootsCreationDateAndLogsWhatItFound) {
    // The cloud stamps a saved record with the clock's time, and this root has no date field of
    // its own, so turning the clock back makes its creation date 1735831800. The clock returns to
    // now before the profile is saved.
    clock->set(rootCreatedAt);
    saveRoot(std::nullopt);
    clock->set(now);
    saveProfile("Alice");
    const auto identity = fetchExistingICloudIdentity(*service, "  _alice ");
    EXPECT_EQ(identity.rootCreatedAt, rootCreatedAt);
    EXPECT_EQ(identity.profile, (CloudKitMemberProfile{"_alice", "Alice", profileTime, std::nullopt}));
    // The log gives the date in UTC, so 23:30 in Shanghai appears as 15:30.
    EXPECT_EQ(logLinesStartingWith("fetchExistingICloudIdentity"),
              std::vector<std::string>{"fetchExistingICloudIdentity rootCreatedAt=2025-01-02 15:30:00 +0000 "
                                       "profile=true"});
}

TEST_F(ExistingICloudDataRecoveryTest, FailedOrRejectedLookupsLeaveTheirPartOut) {
    saveRoot(rootCreatedAt);
    // A profile record with only a display name: it can be fetched, but reading it as a profile
    // fails with an error that names ownerMemberID.
    auto unreadable = ownRecord(memberProfileRecordType, memberProfileRecordName("_alice"));
    unreadable.set("displayName", std::string("Alice"));
    saveDirectly({unreadable});
    // One failure is enough for the root, which is looked up first. The profile fetch then goes
    // through and its record is rejected, so one run covers two kinds of error.
    failNext(CloudOperation::fetchRecords);
    const auto identity = fetchExistingICloudIdentity(*service, "_alice");
    EXPECT_EQ(identity.rootCreatedAt, std::nullopt);
    EXPECT_EQ(identity.profile, std::nullopt);
    const auto lines = logLinesStartingWith("fetchExistingICloudIdentity");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(
        lines[0].starts_with("fetchExistingICloudIdentity root lookup failed error=domain=CKErrorDomain"))
        << lines[0];
    EXPECT_TRUE(lines[1].starts_with("fetchExistingICloudIdentity profile lookup failed error=")) << lines[1];
    EXPECT_NE(lines[1].find("ownerMemberID"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "fetchExistingICloudIdentity rootCreatedAt=nil profile=false");
}

TEST_F(ExistingICloudDataRecoveryTest, RestoreLearnsTheMemberIDAndKeepsTheCloudProfileTime) {
    saveRoot(rootCreatedAt, true);
    saveProfile(" Alice ", MemberAvatar{"AL", AvatarBackground::coral, std::nullopt});
    SettingsStore& s = settings();
    s.setCurrentDisplayName("Old name");
    s.setPairingConfirmedAt(now);
    restoreFromExistingICloudData(*service, s, calendar);
    EXPECT_EQ(s.currentMemberID().get(), "_alice");
    EXPECT_EQ(s.pairingDate().get(), startOfRootDay);
    EXPECT_TRUE(s.pairingDateIsRecovered().get());
    EXPECT_EQ(s.pairingConfirmedAt().get(), std::nullopt);
    EXPECT_EQ(s.currentDisplayName().get(), "Alice");
    EXPECT_EQ(s.currentAvatar().get(), (MemberAvatar{"AL", AvatarBackground::coral, std::nullopt}));
    // The settings clock stands at now, so profileTime can only have come from the record.
    EXPECT_EQ(s.currentProfileUpdatedAt().get(), profileTime);
    EXPECT_TRUE(s.hasCompletedInitialProfilePrompt().get());
    // Reads the defaults by key to show that the values were written there and not just held in
    // the store's properties.
    EXPECT_EQ(s.defaults().stringForKey("currentMemberID"), "_alice");
    EXPECT_EQ(s.defaults().dateForKey("currentProfileUpdatedAt"), profileTime);
}

TEST_F(ExistingICloudDataRecoveryTest, AFailedUserLookupRestoresNothing) {
    saveRoot(rootCreatedAt);
    saveProfile("Alice");
    // Two failures, one for each of the two restore calls below.
    failNext(CloudOperation::fetchUserRecordID, 2);
    SettingsStore& s = settings();
    restoreFromExistingICloudData(*service, s, calendar);
    EXPECT_FALSE(restoreProfileFromExistingICloudData(*service, s));
    EXPECT_EQ(s.currentMemberID().get(), "local-user");
    EXPECT_EQ(s.pairingDate().get(), std::nullopt);
    EXPECT_EQ(s.currentDisplayName().get(), "");
    // fetchExistingICloudIdentity logs a summary even when its look-ups fail, so no line at all
    // means that neither restore got as far as calling it.
    EXPECT_TRUE(logLinesStartingWith("fetchExistingICloudIdentity").empty());
}

TEST_F(ExistingICloudDataRecoveryTest, ProfileRestoreWritesOnlyOverABlankLocalNameAndNeverAPairingDate) {
    saveRoot(rootCreatedAt);
    saveProfile("Alice", MemberAvatar{"A", std::nullopt, std::nullopt});
    SettingsStore& s = settings();
    s.setCurrentMemberID("_alice");
    // A name that is not blank blocks the whole restore, so the avatar and the prompt flag stay
    // untouched too.
    s.setCurrentDisplayName("Ally");
    EXPECT_FALSE(restoreProfileFromExistingICloudData(*service, s));
    EXPECT_EQ(s.currentDisplayName().get(), "Ally");
    EXPECT_EQ(s.currentAvatar().get(), std::nullopt);
    EXPECT_FALSE(s.hasCompletedInitialProfilePrompt().get());

    // A name of whitespace alone counts as blank, so the same call now restores the profile and
    // returns true.
    s.setCurrentDisplayName(" \n");
    EXPECT_TRUE(restoreProfileFromExistingICloudData(*service, s));
    EXPECT_EQ(s.currentDisplayName().get(), "Alice");
    EXPECT_EQ(s.currentAvatar().get(), (MemberAvatar{"A", std::nullopt, std::nullopt}));
    EXPECT_EQ(s.currentProfileUpdatedAt().get(), profileTime);
    EXPECT_TRUE(s.hasCompletedInitialProfilePrompt().get());
    // The root saved above has a date, yet this restore leaves the pairing date empty; setting it
    // is left to restoreFromExistingICloudData.
    EXPECT_EQ(s.pairingDate().get(), std::nullopt);
}

} // namespace
} // namespace tandri
