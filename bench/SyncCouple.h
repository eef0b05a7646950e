#pragma once

// The couple of the sync benchmarks: two partners' devices in one process,
// each with a vdir calendar of many occurrences, its model store and its
// container on a cloud, paired through the share operations, and the app's
// foreground sync on each.
#include "ICalendarUtcText.h"
#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/EventKit/VdirEventStore.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Persistence/ModelContainer.h"
#include "SecondsTaken.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Calendar/EventMirrorService.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Model/ModelSchema.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/IncomingShareAcceptance.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "Tandri/Sync/SyncCoordinator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace tandri::bench {

namespace couple {
constexpr int seriesLength = 10;
constexpr double day = 86400.0;
constexpr double nowUnix = 1797681600; // 2026-12-19 12:00 UTC
inline const platform::Date now = platform::Date::fromUnixSeconds(nowUnix);
inline const platform::Date historyStart = now.addingSeconds(-2 * 365 * day);
inline const platform::Date pairingDay = historyStart.addingSeconds(-7 * day);
inline const char* const containerID = "iCloud.app.tandri.Tandri";
} // namespace couple

// How many events each partner holds: the first ones weekly series, the rest single.
struct CoupleSize {
    int singleEvents;
    int seriesCount;
    int occurrences() const { return singleEvents + seriesCount * couple::seriesLength; }
};

// One event a file, as calendar servers write them; a series repeats weekly ten times.
inline void writeEvent(const std::filesystem::path& folder, const std::string& user, const CoupleSize& size,
                       int number, int version) {
    using namespace couple;
    const bool series = number < size.seriesCount;
    const double span = 3 * 365 * day - (series ? seriesLength * 7 * day : day);
    const double offset = std::fmod(number * 7919.0 * 900.0, span);
    const platform::Date start = historyStart.addingSeconds(offset - std::fmod(offset, 900.0) + 3600);
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tandri//bench//EN\r\nBEGIN:VEVENT\r\n";
    text += "UID:" + user + "-" + std::to_string(number) + "@example.com\r\nDTSTAMP:20261201T120000Z\r\n";
    text += "DTSTART:" + icalUtc(start.unixSeconds()) +
            "\r\nDTEND:" + icalUtc(start.addingSeconds(3600).unixSeconds()) + "\r\n";
    text += "SUMMARY:" + user + " plans " + std::to_string(number) + " v" + std::to_string(version) + "\r\n";
    text += "LOCATION:Room 4.12\\, Main Street 1\r\n";
    if (series)
        text += "RRULE:FREQ=WEEKLY;COUNT=" + std::to_string(seriesLength) + "\r\n";
    text += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    std::ofstream(folder / (user + "-event-" + std::to_string(number) + ".ics"), std::ios::binary) << text;
}

// The user's calendar folder: one calendar, full access granted.
inline std::filesystem::path writeCalendar(const std::filesystem::path& root, const std::string& user,
                                           const CoupleSize& size) {
    const std::filesystem::path folder = root / (user + "-home");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "displayname") << "Home";
    std::ofstream(folder / "color") << "#3A87AD";
    for (int number = 0; number < size.singleEvents + size.seriesCount; ++number)
        writeEvent(folder, user, size, number, 0);
    platform::eventkit::CalendarAccessFile(root).write(platform::eventkit::AuthorizationStatus::fullAccess);
    return folder;
}

class NoNotifications final : public SyncNotificationStep {
public:
    void deliverLocalNotifications(platform::persistence::ModelContext&, SettingsStore&,
                                   platform::Date) noexcept override {}
};

// What every device has: the calendar store over its folder, the model store
// file and its container on a cloud, signed in as the member.
struct Device {
    Device(const std::filesystem::path& folder, const std::filesystem::path& calendars,
           const std::string& memberID, std::shared_ptr<platform::cloudkit::Container> cloud)
        : user(memberID),
          store(std::make_shared<platform::eventkit::VdirEventStore>(
              calendars, platform::eventkit::EventStoreOptions{clock, zone, 365 * couple::day})),
          access(store, environment),
          models(std::make_shared<platform::persistence::ModelContainer>(
              modelSchema(), platform::persistence::ModelConfiguration{false, folder / "default.store"})),
          service(std::make_shared<CloudKitCoupleSpaceService>(std::move(cloud), folder / "ZoneChanges",
                                                               clock, timer,
                                                               std::make_shared<CloudKitZoneReadiness>())) {}

    platform::cloudkit::Container& container() { return service->container(); }
    // Whether each owner's live mirrors number the occurrences.
    // Read only, so that the check leaves the next timed run no objects to compare.
    std::size_t liveMirrorsOf(const std::string& owner) {
        std::size_t count = 0;
        for (const auto& mirror :
             models->mainContext().fetchToRead(platform::persistence::FetchDescriptor<EventMirror>()))
            count += mirror->ownerMemberID == owner && !mirror->deletedAt;
        return count;
    }

    std::string user;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(couple::now);
    platform::TimeZone zone = *platform::TimeZone::named("Europe/Berlin");
    platform::DeviceEnvironment environment{clock, "en_US", {"en-US"}, zone};
    std::shared_ptr<platform::eventkit::EventStore> store;
    CalendarAccessService access;
    std::shared_ptr<platform::persistence::ModelContainer> models;
    platform::ManualTimer timer;
    std::shared_ptr<CloudKitCoupleSpaceService> service;
};

// The member's container on a local cloud, as the app on this machine makes it.
inline std::shared_ptr<platform::cloudkit::Container> containerOnFile(platform::cloudkit::LocalCloud& cloud,
                                                                      const std::string& memberID) {
    return std::make_shared<platform::cloudkit::Container>(
        cloud.container(couple::containerID, {memberID, memberID + "-phone"}));
}

// Each user accepts the other's share of their zone root.
inline void pairShares(Device& first, Device& second) {
    const auto acceptOwnShare = [](Device& owner, Device& member) {
        const auto prepared = prepareShare(*owner.service, owner.user);
        acceptShare(*member.service, fetchShareMetadata(*member.service, *prepared.share.share().url()));
    };
    acceptOwnShare(first, second);
    acceptOwnShare(second, first);
}

// The app: settings as they stand once the pairing settled, and its sync.
struct AppDevice : Device {
    AppDevice(const std::filesystem::path& folder, const std::filesystem::path& calendars,
              const std::string& memberID, const std::string& partner,
              std::shared_ptr<platform::cloudkit::Container> cloud)
        : Device(folder, calendars, memberID, std::move(cloud)),
          defaults(std::make_shared<platform::UserDefaults>(folder / "defaults.json")),
          settings(defaults, environment) {
        settings.setCurrentMemberID(user);
        settings.setPartnerShareOwnerID(partner);
        settings.setHasStartedPairing(true);
        settings.setOutgoingShareParticipantIDs({partner});
        settings.setPairingDate(couple::pairingDay);
        std::set<std::string> selected;
        for (const auto& calendar : access.eventCalendars())
            selected.insert(calendar.id);
        settings.setSelectedCalendarIDs(selected);
    }

    void sync() {
        clock->set(clock->now().addingSeconds(60));
        SyncCoordinator coordinator(access, mirrorService, service, notifications,
                                    SyncDevice{clock, platform::Calendar{zone}, {"en-US"}, {}});
        if (coordinator.foregroundSync(models->mainContext(), settings, false,
                                       platform::CancellationToken::none()) != SyncRunEnd::normal ||
            settings.lastSyncError().get()) {
            std::fprintf(stderr, "%s: sync failed: %s\n", user.c_str(),
                         settings.lastSyncError().get().value_or("").c_str());
            std::exit(1);
        }
    }

    std::shared_ptr<platform::UserDefaults> defaults;
    SettingsStore settings;
    EventMirrorService mirrorService;
    NoNotifications notifications;
};

// A, B, A: the first device's second run brings the partner's events it missed.
template <class Couple> double syncRound(Couple& first, Couple& second) {
    return secondsTaken([&] {
        first.sync();
        second.sync();
        first.sync();
    });
}

// Ends the program unless both devices hold both partners' occurrences.
inline void expectBothHold(Device& first, Device& second, const CoupleSize& size) {
    const auto expected = static_cast<std::size_t>(size.occurrences());
    for (Device* device : {&first, &second})
        for (const Device* owner : {&first, &second})
            if (device->liveMirrorsOf(owner->user) != expected) {
                std::fprintf(stderr, "%s holds %zu of %s's occurrences, not %zu\n", device->user.c_str(),
                             device->liveMirrorsOf(owner->user), owner->user.c_str(), expected);
                std::exit(1);
            }
}

} // namespace tandri::bench
