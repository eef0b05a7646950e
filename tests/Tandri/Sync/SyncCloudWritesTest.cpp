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

} // namespace
} // namespace tandri::test_support
