#include "tests/Tandri/Sync/PairedSyncRig.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

// A phone's first upload finds its own zone holding an event it no longer
// has. Only a calendar the phone read in full can tell that the event is
// gone: a calendar out of reach deletes nothing.
TEST(SyncCloudWritesTest, AFirstUploadDeletesInTheCloudOnlyWhatACalendarReadInFullLost) {
    struct Case {
        const char* name;
        std::function<void(SyncRig&)> arrange;
        std::size_t tombstones;
    };
    const Case cases[] = {
        {"the event is gone from a calendar read in full", [](SyncRig&) {}, 1},
        {"the calendar is gone",
         [](SyncRig& rig) { rig.eventStore->removeCalendar(rig.home.calendarIdentifier); }, 0},
        {"calendar access was withdrawn",
         [](SyncRig& rig) {
             rig.eventStore->setAuthorizationStatus(platform::eventkit::AuthorizationStatus::denied);
         },
         0},
    };
    for (const Case& c : cases) {
        PairedSyncRig rig;
        auto gone = cloudtest::mirror("gone-key", "Dentist");
        gone->sourceCalendarID = rig.home.calendarIdentifier;
        gone->occurrenceStartDate = gone->startDate = eventkit_test::utc(2025, 3, 5, 9);
        gone->endDate = eventkit_test::utc(2025, 3, 5, 10);
        rig.service->saveMirrorsForSync({gone});
        c.arrange(rig);
        rig.sync();
        EXPECT_TRUE(rig.journal->contains("foregroundSync cloudOwnMirrorsReconciled cloud=1 tombstones=" +
                                          std::to_string(c.tombstones) + " step=0.000s total=0.000s"))
            << c.name << testing::PrintToString(rig.journal->lines());
        const auto inCloud = rig.service->fetchOwnEventMirrors("_alice");
        ASSERT_EQ(inCloud.size(), 1u) << c.name;
        EXPECT_EQ(inCloud[0]->deletedAt.has_value(), c.tombstones == 1) << c.name;
    }
}

// The own profile against its cloud copy: a newer copy (from the user's
// other device) is adopted with its own time, an older one replaced.
TEST(SyncCloudWritesTest, TheOwnProfileIsSentOrTheNewerCloudCopyAdopted) {
    struct Case {
        const char* name;
        std::string localName;
        double cloudAgeSeconds;
        std::string nameAfter;
        std::string cloudNameAfter;
    };
    const Case cases[] = {
        {"a newer cloud copy wins", "Alice", -60, "Ally", "Ally"},
        {"an older cloud copy is replaced", "Alice", 60, "Alice", "Alice"},
        {"a blank name sends nothing", "  ", -60, "  ", "Ally"},
    };
    for (const Case& c : cases) {
        PairedSyncRig rig;
        const auto localTime = rig.clock->now().addingSeconds(-3600);
        const auto cloudTime = localTime.addingSeconds(-c.cloudAgeSeconds);
        rig.service->saveMemberProfileForSync("_alice", "Ally", std::nullopt, cloudTime);
        rig.settings.setCurrentDisplayName(c.localName);
        rig.settings.setCurrentProfileUpdatedAt(localTime);
        rig.sync();
        EXPECT_TRUE(
            rig.journal->contains("foregroundSync cloudMemberProfileChecked step=0.000s total=0.000s"))
            << c.name;
        EXPECT_EQ(rig.settings.currentDisplayName().get(), c.nameAfter) << c.name;
        EXPECT_EQ(rig.settings.currentProfileUpdatedAt().get(), c.nameAfter == "Ally" ? cloudTime : localTime)
            << c.name;
        const auto profiles = rig.bobService->fetchMemberProfiles({{"CoupleSpace", "_alice"}});
        ASSERT_EQ(profiles.size(), 1u) << c.name;
        EXPECT_EQ(profiles[0].displayName, c.cloudNameAfter) << c.name;
    }
}

} // namespace
} // namespace tandri::test_support
