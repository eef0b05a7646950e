/*
 * Saves and fetches the user's own relayed settings through CloudKitCoupleSpaceService and checks
 * what ends up in the record. The fixture's service plays the phone, and secondDevice() opens the
 * same account from a Mac, so both work on one record. The tests go from saves one after another,
 * through two saves that overlap, to the relay that carries settings from one SettingsStore to
 * another.
 */
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/Foundation/DeviceEnvironment.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Cloud/OwnSettingsRecord.h"
#include "Tandri/Cloud/OwnSettingsRecordWriter.h"
#include "Tandri/Settings/OwnRelayedSettingsFromRecord.h"
#include "Tandri/Settings/OwnSettingsRelay.h"
#include "Tandri/Settings/SettingsStore.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"

#include <future>
#include <gtest/gtest.h>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;

OwnRelayedSettings settingsWithLanguage(const std::string& language) {
    auto settings = OwnRelayedSettings::empty();
    // The value carries a fixed date, not the clock's, so two calls with the same language compare
    // equal even after a test has advanced the clock.
    settings.language = OwnRelayedSettings::Value{language, platform::Date{790000000}};
    return settings;
}

class OwnSettingsStorageTest : public CloudServiceFixture {
protected:
    std::unique_ptr<CloudKitCoupleSpaceService> secondDevice() {
        // Same user, other device name: a fault aimed at "alice-phone" leaves this device's calls
        // alone.
        auto mac = std::make_shared<cloudkit::Container>(
            cloud.container("iCloud.app.tandri.Tandri", cloudkit::DeviceSession{"_alice", "alice-mac"}));
        return std::make_unique<CloudKitCoupleSpaceService>(mac, caches.path() / "MacZoneChanges", clock,
                                                            timer, std::make_shared<CloudKitZoneReadiness>());
    }
};

TEST_F(OwnSettingsStorageTest, TheFirstSaveMakesZoneAndRecordAndLaterSavesKeepOtherFields) {
    EXPECT_FALSE(service->fetchOwnSettingsRecord()) << "no zone yet";
    service->saveOwnSettings(settingsWithLanguage("chinese"));
    auto record = service->fetchOwnSettingsRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->recordID(), ownSettingsRecordID());
    EXPECT_EQ(record->recordType(), "OwnSettings");
    EXPECT_FALSE(record->parent());
    EXPECT_EQ(ownRelayedSettingsFromRecord(*record), settingsWithLanguage("chinese"));
    EXPECT_EQ(logLines(), std::vector<std::string>{"saveOwnSettings succeeded"});

    record->set("laterAppField", cloudkit::FieldValue{std::string("kept")});
    saveDirectly({*record});
    // Without this step, an updatedAt left over from the first save would equal now() too and pass
    // the check below.
    clock->advance(30);
    service->saveOwnSettings(settingsWithLanguage("english"));
    const auto saved = service->fetchOwnSettingsRecord();
    EXPECT_EQ(saved->text("laterAppField"), "kept");
    EXPECT_EQ(saved->date("updatedAt"), clock->now());
    EXPECT_EQ(ownRelayedSettingsFromRecord(*saved), settingsWithLanguage("english"));
}

TEST_F(OwnSettingsStorageTest, ASaveOvertakenByAnotherDeviceIsRefusedAndLeavesTheirs) {
    service->saveOwnSettings(settingsWithLanguage("english"));
    const auto mac = secondDevice();
    // The phone's fetch has read the record but not yet answered when the Mac saves.
    faults().inject({CloudOperation::fetchRecords, FaultKind::completeLate, 1, std::nullopt, "alice-phone"});
    // The save blocks inside the held fetch, so it runs on a thread of its own and leaves this one
    // free to save from the Mac and then release it.
    auto phoneSave =
        std::async(std::launch::async, [&] { service->saveOwnSettings(settingsWithLanguage("english")); });
    // This wait fixes the order. If the Mac saved before the phone's fetch had read, the phone
    // would see the Mac's record and have no conflict to report.
    faults().waitForHeldCalls(1);
    mac->saveOwnSettings(settingsWithLanguage("chinese"));
    faults().releaseLateCompletion();

    // get() rethrows here what the save threw on its own thread.
    const auto error = thrownBy<CloudError>([&] { phoneSave.get(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::serverRecordChanged);
    EXPECT_EQ(ownRelayedSettingsFromRecord(*service->fetchOwnSettingsRecord()),
              settingsWithLanguage("chinese"));
}

TEST_F(OwnSettingsStorageTest, TheRelayExchangesSettingsThroughTheRealRecord) {
    // Each name gets its own defaults file, so the two stores can learn of each other's settings
    // through the cloud record alone.
    const auto store = [&](const std::string& name) {
        return std::make_unique<SettingsStore>(
            std::make_shared<platform::UserDefaults>(caches.path() / (name + ".json")),
            platform::DeviceEnvironment{clock, "en_US", {"en-US"}, platform::TimeZone::gmt()});
    };
    const platform::Calendar utc(platform::TimeZone::gmt());
    const std::vector<CalendarDescriptor> calendars{{"work-id", "Work", "#112233", true, "iCloud"}};
    auto phone = store("phone");
    phone->setSelectedCalendarIDs({"work-id"});
    ASSERT_TRUE(relayOwnSettings(*service, *phone, calendars, utc));
    EXPECT_EQ(logLinesStartingWith("saveOwnSettings succeeded").size(), 1u);

    const auto macService = secondDevice();
    auto mac = store("mac");
    // The Mac's store starts without a selection and takes "work-id" from the record the phone's
    // relay saved.
    ASSERT_TRUE(relayOwnSettings(*macService, *mac, calendars, utc));
    EXPECT_EQ(mac->selectedCalendarIDs().get(), std::set<std::string>{"work-id"});
    ASSERT_TRUE(relayOwnSettings(*service, *phone, calendars, utc));
    EXPECT_EQ(logLinesStartingWith("saveOwnSettings succeeded").size(), 1u) << "nothing new to save";
}

} // namespace
} // namespace tandri::cloudtest
