/*
 * Runs a phone and a Mac of one user against a shared in-memory cloud and checks how their
 * settings meet. A relay fetches the cloud record, merges it with the device's store, adopts the
 * result and saves it if the cloud's copy differs. A failure gives nullopt and a line in the
 * "Sync" log. The devices share the clock, the cloud and the directory but have separate stores,
 * so a value that reaches the other device must have travelled through the record. On a Mac, the
 * heartbeat is written to the store before the fetch.
 */
#include "Tandri/Settings/OwnSettingsRelay.h"

#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Tandri/Cloud/OwnSettingsRecord.h"
#include "Tandri/Settings/LocalCloudOwnSettingsService.h"
#include "Tandri/Settings/OwnRelayedSettingsFromRecord.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace tandri {
namespace {

using platform::Date;
namespace cloudkit = platform::cloudkit;

const platform::Calendar utc(platform::TimeZone::gmt());
const std::vector<CalendarDescriptor> deviceCalendars{
    CalendarDescriptor{"work-id", "Work", "#112233", true, "iCloud"},
    CalendarDescriptor{"home-id", "Home", "#445566", true, "iCloud"},
};

// One of the user's devices: its own settings store and defaults file, its
// own container of the shared local cloud.
struct Device {
    Device(const cloudkit::LocalCloud& cloud, const std::string& user, const std::string& name,
           const std::filesystem::path& directory, std::shared_ptr<platform::ManualClock> clock, bool isMac)
        : file(directory / (name + ".json")),
          store(std::make_shared<platform::UserDefaults>(file),
                platform::DeviceEnvironment{clock, "en_US", {"en-US"}, platform::TimeZone::gmt()}),
          container(cloud.container("iCloud.app.tandri.Tandri", cloudkit::DeviceSession{user, name})),
          service(container, clock) {
        process.isMacBuild = isMac;
    }

    // Without calendar access the relay gets nullopt and not an empty list, which would claim that
    // the device has no calendars.
    std::optional<RelayedOwnSettings> relay(bool fullCalendarAccess = true) {
        return relayOwnSettings(
            service, store, fullCalendarAccess ? std::optional(deviceCalendars) : std::nullopt, utc, process);
    }

    // Reads the file from disk rather than through the store, so comparing two texts also catches
    // writes to keys that a test doesn't ask about.
    std::string defaultsFileText() const {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Members are initialised in this order, whatever the constructor's list says: the store opens
    // the file and the service takes its database from the container, so both must come after what
    // they use.
    std::filesystem::path file;
    SettingsStore store;
    cloudkit::Container container;
    LocalCloudOwnSettingsService service;
    platform::ProcessInfo process;
};

class OwnSettingsRelayTest : public ::testing::Test {
protected:
    OwnSettingsRelayTest() {
        cloudkit::UserAccount ann;
        ann.userRecordName = "_ann";
        cloud.putUser(ann);
    }

    std::optional<cloudkit::Record> cloudRecord() { return phone.service.fetchOwnSettingsRecord(); }
    // Dereferences the record without a check, so call it once a save has succeeded.
    OwnRelayedSettings cloudSettings() { return ownRelayedSettingsFromRecord(*cloudRecord()); }

    // Writes around the service, so its save counter stays untouched. The allKeys policy doesn't
    // compare with the server's copy, which lets a test replace the record again and again without
    // a conflict.
    void putCloudRecord(const std::function<void(cloudkit::Record&)>& fill) {
        auto& database = phone.container.privateCloudDatabase();
        database.modifyRecordZones({cloudkit::RecordZone{LocalCloudOwnSettingsService::recordID().zoneID}},
                                   {});
        cloudkit::Record record(OwnSettingsRecord::recordType, LocalCloudOwnSettingsService::recordID());
        fill(record);
        const auto result = database.modifyRecords({record}, {}, cloudkit::SavePolicy::allKeys, true);
        ASSERT_FALSE(result.overallError);
    }

    // The extra 0.4 seconds makes flooring visible: a heartbeat has to read 1714737600, not the
    // clock's own time. The clock, cloud and directory are declared before the devices that are
    // built from them.
    std::shared_ptr<platform::ManualClock> clock =
        std::make_shared<platform::ManualClock>(Date::fromUnixSeconds(1714737600.4)); // 2024-05-03 12:00 UTC
    cloudkit::LocalCloud cloud = cloudkit::LocalCloud::inMemory({}, clock);
    TemporaryDirectory directory;
    Device phone{cloud, "_ann", "phone", directory.path(), clock, false};
    Device mac{cloud, "_ann", "mac", directory.path(), clock, true};
    std::shared_ptr<platform::CapturingLogSink> log = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment logAttachment{log};
};

// An empty value against a missing record is no difference, so the phone must not create a record
// just because it ran.
TEST_F(OwnSettingsRelayTest, APhoneWithNothingSetRelaysTheEmptyValueAndSavesNothing) {
    const auto relayed = phone.relay();
    ASSERT_TRUE(relayed);
    EXPECT_EQ(relayed->merged, OwnRelayedSettings::empty());
    EXPECT_EQ(relayed->calendars, deviceCalendars);
    EXPECT_EQ(phone.service.saves, 0);
    EXPECT_EQ(cloudRecord(), std::nullopt);
}

TEST_F(OwnSettingsRelayTest, TheFirstChoiceCreatesTheRecordInItsOwnZone) {
    phone.store.setSelectedCalendarIDs({"work-id"});
    ASSERT_TRUE(phone.relay());

    const auto record = cloudRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->recordType(), "OwnSettings");
    EXPECT_EQ(record->recordID().zoneID.zoneName, "OwnDevices");
    EXPECT_EQ(record->date("updatedAt"), clock->now());
    // The local ID "work-id" travels as source and title. Its time is distantPast because setting
    // the IDs alone records no time of change, while the record's updatedAt comes from the clock
    // at the save.
    EXPECT_EQ(cloudSettings().calendars,
              (OwnRelayedSettings::Calendars{{{"iCloud", "Work"}}, Date::distantPast()}));
}

TEST_F(OwnSettingsRelayTest, TheOtherDeviceAdoptsWhatIsNewerAndSavesOnlyWhatDiffers) {
    phone.store.setAppLanguage(AppLanguage::chinese);
    phone.store.setSelectedCalendarIDs({"work-id"});
    ASSERT_TRUE(phone.relay());
    clock->advance(60);

    ASSERT_TRUE(mac.relay());
    EXPECT_EQ(mac.store.appLanguage().get(), AppLanguage::chinese);
    // The Mac takes over the phone's time of change along with the language. If it stamped the
    // time of adoption instead, its copy would look newer than the choice it came from.
    EXPECT_EQ(mac.store.appLanguageUpdatedAt().get(), phone.store.appLanguageUpdatedAt().get());
    EXPECT_EQ(mac.store.selectedCalendarIDs().get(), std::set<std::string>{"work-id"});
    // The Mac adds only its heartbeat.
    EXPECT_EQ(mac.service.saves, 1);
    EXPECT_EQ(cloudSettings().macUploadsOwnEventsAt, platform::flooredToWholeSecond(clock->now()));

    // In this round the phone adopts the heartbeat and the Mac finds nothing new. Both counters
    // stay at 1, which shows that the devices settle instead of answering each other's saves for
    // ever.
    ASSERT_TRUE(phone.relay());
    ASSERT_TRUE(mac.relay());
    EXPECT_EQ(phone.service.saves, 1);
    EXPECT_EQ(mac.service.saves, 1);
}

// The phone's language is already in the cloud. Its new visibility and the Mac's pairing then
// compete: the Mac saves first, the phone's save is refused, and the next round has to bring both
// changes together without losing the language.
TEST_F(OwnSettingsRelayTest, ASaveThatAnotherDeviceOvertookFailsAndTheNextRelayMergesBoth) {
    ASSERT_TRUE(phone.relay());
    phone.store.setAppLanguage(AppLanguage::chinese);
    ASSERT_TRUE(phone.relay());
    clock->advance(5);
    phone.store.setDefaultVisibility(EventVisibility::busyOnly);
    mac.store.setPartnerShareOwnerID("_bo");
    mac.store.setPairingDate(utc.startOfDay(clock->now()));
    // The Mac saves between the phone's fetch and its save.
    phone.service.beforeSaving = [&] {
        phone.service.beforeSaving = nullptr;
        ASSERT_TRUE(mac.relay());
    };

    // The phone still holds the record as it was before the Mac's save, so the
    // unchanged-since-fetch policy refuses the write.
    EXPECT_EQ(phone.relay(), std::nullopt);
    const auto lines = log->messages("Sync");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("relayOwnSettings failed error=domain=CKErrorDomain | code=14 | "))
        << lines.back();
    EXPECT_NE(lines.back().find("ckCode=serverRecordChanged"), std::string::npos);
    // Adopted before the save, so the phone keeps the merged values.
    EXPECT_EQ(phone.store.defaultVisibility().get(), EventVisibility::busyOnly);
    EXPECT_EQ(cloudSettings().defaultVisibility, std::nullopt);

    // The phone now fetches the Mac's pairing, merges it with its own visibility and saves; the
    // Mac's relay after that picks up the visibility.
    ASSERT_TRUE(phone.relay());
    ASSERT_TRUE(mac.relay());
    const OwnRelayedSettings cloud = cloudSettings();
    EXPECT_EQ(cloud.defaultVisibility->rawValue, "busyOnly");
    EXPECT_EQ(cloud.language->rawValue, "chinese");
    EXPECT_EQ(cloud.pairing,
              (OwnRelayedSettings::Pairing{"_bo", utc.startOfDay(clock->now()), std::nullopt}));
    EXPECT_EQ(mac.store.defaultVisibility().get(), EventVisibility::busyOnly);
    EXPECT_EQ(mac.store.appLanguage().get(), AppLanguage::chinese);
}

// Covers payloads that aren't JSON, have the wrong shape, hold a number too large for a double,
// are stored as text instead of data, or are missing. 1e500 must fail rather than become infinity,
// and the text "{}" fails although its content would decode.
TEST_F(OwnSettingsRelayTest, AnUnreadableRecordIsReportedAndChangesNothing) {
    struct Case {
        const char* what;
        std::function<void(cloudkit::Record&)> fill;
        const char* logged;
    } cases[] = {
        {"not JSON", [](cloudkit::Record& r) { r.set("payload", platform::dataFromString("{not json")); },
         "error=domain=JsonDecodingError | code=0 | localized=invalid JSON"},
        {"a pairing without its day",
         [](cloudkit::Record& r) {
             r.set("payload", platform::dataFromString(R"({"pairing":{"partnerID":"_bo"}})"));
         },
         "error=domain=JsonDecodingError | code=0 | localized="},
        {"an array", [](cloudkit::Record& r) { r.set("payload", platform::dataFromString("[]")); },
         "error=domain=JsonDecodingError"},
        {"a number beyond every double",
         [](cloudkit::Record& r) {
             r.set("payload", platform::dataFromString(R"({"lastSeenActivityAt":1e500})"));
         },
         "error=domain=JsonDecodingError | code=0 | localized=invalid JSON"},
        {"a payload of text", [](cloudkit::Record& r) { r.set("payload", std::string("{}")); },
         R"(error=domain=CloudKitRecordMappingError | code=0 | localized=CloudKitRecordMappingError.missingField("payload"))"},
        {"no payload", [](cloudkit::Record& r) { r.set("updatedAt", Date{1}); },
         "error=domain=CloudKitRecordMappingError"},
    };
    // Local choices give the relay something to save, so a version that treated an unreadable
    // record as empty would overwrite it and be caught below.
    phone.store.setAppLanguage(AppLanguage::chinese);
    phone.store.setSelectedCalendarIDs({"home-id"});
    const std::string storedBefore = phone.defaultsFileText();
    for (const auto& c : cases) {
        putCloudRecord(c.fill);
        const auto recordBefore = cloudRecord();
        // Clearing the log per row makes the count of one below belong to this row alone.
        log->clear();
        EXPECT_EQ(phone.relay(), std::nullopt) << c.what;
        ASSERT_EQ(log->messages("Sync").size(), 1u) << c.what;
        EXPECT_TRUE(log->messages("Sync")[0].starts_with(std::string("relayOwnSettings failed ") + c.logged))
            << log->messages("Sync")[0];
        EXPECT_EQ(phone.defaultsFileText(), storedBefore) << c.what;
        EXPECT_EQ(cloudRecord(), recordBefore) << c.what;
    }
    // An unreadable record is never replaced, not even by a device with settings of its own.
    EXPECT_EQ(phone.service.saves, 0);
}

TEST_F(OwnSettingsRelayTest, AFailedFetchLeavesTheStoreAloneButForTheMacHeartbeat) {
    // Puts a language in the cloud that the Mac would adopt if its fetch succeeded, so finding
    // english afterwards proves that nothing was merged.
    phone.store.setAppLanguage(AppLanguage::chinese);
    ASSERT_TRUE(phone.relay());
    cloud.faults().inject(
        cloudkit::Fault(cloudkit::CloudOperation::fetchRecords, cloudkit::FaultKind::fail, 1,
                        cloudkit::CloudError(cloudkit::CloudErrorCode::networkUnavailable)));
    const std::string storedBefore = mac.defaultsFileText();
    EXPECT_EQ(mac.relay(), std::nullopt);
    EXPECT_TRUE(log->messages("Sync").back().starts_with(
        "relayOwnSettings failed error=domain=CKErrorDomain | code=3"));
    EXPECT_EQ(mac.store.appLanguage().get(), AppLanguage::english);
    EXPECT_EQ(mac.store.macUploadsOwnEventsAt().get(), platform::flooredToWholeSecond(clock->now()));
    // The file does change despite the failure, because the heartbeat was stored before the fetch
    // was tried.
    EXPECT_NE(mac.defaultsFileText(), storedBefore);
    EXPECT_EQ(mac.service.saves, 0);
}

// A heartbeat of 23 hours is kept exactly, fraction included, and one of 25 hours is replaced by
// the floored present time. One that lies in the future is replaced too; otherwise a clock that
// once ran ahead could hold back the refresh until that time had passed.
TEST_F(OwnSettingsRelayTest, AMacRefreshesItsHeartbeatAtMostOnceADay) {
    const Date now = clock->now();
    struct Case {
        const char* what;
        std::optional<Date> previous;
        std::optional<Date> expected;
    } cases[] = {
        {"none yet", std::nullopt, platform::flooredToWholeSecond(now)},
        {"23 hours old", now.addingSeconds(-23 * 3600), now.addingSeconds(-23 * 3600)},
        {"25 hours old", now.addingSeconds(-25 * 3600), platform::flooredToWholeSecond(now)},
        {"in the future", now.addingSeconds(60), platform::flooredToWholeSecond(now)},
    };
    for (const auto& c : cases) {
        // The heartbeat comes before the fetch; a failed fetch leaves it alone.
        cloud.faults().inject(
            cloudkit::Fault(cloudkit::CloudOperation::fetchRecords, cloudkit::FaultKind::fail, 1,
                            cloudkit::CloudError(cloudkit::CloudErrorCode::networkFailure)));
        mac.store.setMacUploadsOwnEventsAt(c.previous);
        // Passing false takes calendar access away, which shows that the heartbeat doesn't depend
        // on it.
        EXPECT_EQ(mac.relay(false), std::nullopt) << c.what;
        EXPECT_EQ(mac.store.macUploadsOwnEventsAt().get(), c.expected) << c.what;
    }
    // The loop's faults are used up by now, so this relay reaches the cloud and the phone can
    // adopt the heartbeat left by the last row.
    ASSERT_TRUE(mac.relay());
    ASSERT_TRUE(phone.relay());
    EXPECT_EQ(phone.store.macUploadsOwnEventsAt().get(), platform::flooredToWholeSecond(now));
}

} // namespace
} // namespace tandri
