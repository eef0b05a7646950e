// Two partners' foreground syncs over the cloud file, both devices in one
// process and paired beforehand through the share operations: each holds
// 5,000 occurrences (4,500 single events and 50 weekly series of 10) from two
// years back to one ahead in a vdir calendar, and then again 20,000 (18,000
// and 200) in the same window. First sync: A, B, A, after which both hold
// both calendars; then, in each of five rounds, each edits 10 events, adds 5
// and deletes 5, and A, B, A sync again, the fastest round counting. A run
// that changes little should cost about what changed, whatever is stored. The baseline does the same work by
// hand on two more users of the same cloud, reading the same calendar folders: the event store's query,
// mirrors saved 200 a modification, the partner's zone changes from a kept token, and the own mirrors,
// shadows and partner mirrors written in one save a pass, found again through one fetch into key maps.
#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/EventKit/VdirEventStore.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Persistence/ModelContainer.h"
#include "SampleCloudRecords.h"
#include "SecondsTaken.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Calendar/EventMirrorService.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/EventMirrorRecord.h"
#include "Tandri/Cloud/ZoneChangeFeed.h"
#include "Tandri/Model/LocalEventShadow.h"
#include "Tandri/Model/ModelSchema.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/IncomingShareAcceptance.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "Tandri/Sync/SyncCoordinator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;
namespace cloudkit = platform::cloudkit;
using platform::Date;
using platform::persistence::FetchDescriptor;

namespace tandri {
namespace {

constexpr int seriesLength = 10;
constexpr int edited = 10, added = 5, deleted = 5;
constexpr int incrementalRounds = 5;
constexpr double day = 86400.0;
constexpr double nowUnix = 1797681600; // 2026-12-19 12:00 UTC
const Date now = Date::fromUnixSeconds(nowUnix);
const Date historyStart = now.addingSeconds(-2 * 365 * day);
const Date pairingDay = historyStart.addingSeconds(-7 * day);
const char* const containerID = "iCloud.app.tandri.Tandri";

std::string icalUtc(Date date) {
    const auto time = static_cast<std::time_t>(date.unixSeconds());
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// How many events each partner holds: the first ones weekly series, the rest single.
struct CoupleSize {
    int singleEvents;
    int seriesCount;
    int occurrences() const { return singleEvents + seriesCount * seriesLength; }
};

// One event a file, as calendar servers write them; a series repeats weekly ten times.
void writeEvent(const fs::path& folder, const std::string& user, const CoupleSize& size, int number,
                int version) {
    const bool series = number < size.seriesCount;
    const double span = 3 * 365 * day - (series ? seriesLength * 7 * day : day);
    const double offset = std::fmod(number * 7919.0 * 900.0, span);
    const Date start = historyStart.addingSeconds(offset - std::fmod(offset, 900.0) + 3600);
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tandri//bench//EN\r\nBEGIN:VEVENT\r\n";
    text += "UID:" + user + "-" + std::to_string(number) + "@example.com\r\nDTSTAMP:20261201T120000Z\r\n";
    text += "DTSTART:" + icalUtc(start) + "\r\nDTEND:" + icalUtc(start.addingSeconds(3600)) + "\r\n";
    text += "SUMMARY:" + user + " plans " + std::to_string(number) + " v" + std::to_string(version) + "\r\n";
    text += "LOCATION:Room 4.12\\, Main Street 1\r\n";
    if (series)
        text += "RRULE:FREQ=WEEKLY;COUNT=" + std::to_string(seriesLength) + "\r\n";
    text += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    std::ofstream(folder / (user + "-event-" + std::to_string(number) + ".ics"), std::ios::binary) << text;
}

// The user's calendar folder: one calendar, full access granted.
fs::path writeCalendar(const fs::path& root, const std::string& user, const CoupleSize& size) {
    const fs::path folder = root / (user + "-home");
    fs::create_directories(folder);
    std::ofstream(folder / "displayname") << "Home";
    std::ofstream(folder / "color") << "#3A87AD";
    for (int number = 0; number < size.singleEvents + size.seriesCount; ++number)
        writeEvent(folder, user, size, number, 0);
    platform::eventkit::CalendarAccessFile(root).write(platform::eventkit::AuthorizationStatus::fullAccess);
    return folder;
}

// The user's week in a round: some events edited, some added, as many others deleted.
void editCalendar(const fs::path& folder, const std::string& user, const CoupleSize& size, int round) {
    const int first = size.seriesCount;
    for (int i = 0; i < edited; ++i)
        writeEvent(folder, user, size, first + 1 + i * 97 + round, round);
    for (int i = 0; i < added; ++i)
        writeEvent(folder, user, size, size.singleEvents + first + round * added + i, 0);
    for (int i = 0; i < deleted; ++i)
        fs::remove(folder / (user + "-event-" + std::to_string(first + 1000 + round * 50 + i * 7) + ".ics"));
}

class NoNotifications final : public SyncNotificationStep {
public:
    void deliverLocalNotifications(platform::persistence::ModelContext&, SettingsStore&,
                                   Date) noexcept override {}
};

// What every device has: the calendar store over its folder, the model store
// file and its account on the cloud file.
struct Device {
    Device(const fs::path& folder, const fs::path& calendars, const std::string& memberID,
           cloudkit::LocalCloud& cloud)
        : user(memberID), store(std::make_shared<platform::eventkit::VdirEventStore>(
                              calendars, platform::eventkit::EventStoreOptions{clock, zone, 365 * day})),
          access(store, environment),
          models(std::make_shared<platform::persistence::ModelContainer>(
              modelSchema(), platform::persistence::ModelConfiguration{false, folder / "default.store"})),
          service(std::make_shared<CloudKitCoupleSpaceService>(
              std::make_shared<cloudkit::Container>(cloud.container(containerID, {user, user + "-phone"})),
              folder / "ZoneChanges", clock, timer, std::make_shared<CloudKitZoneReadiness>())) {}

    cloudkit::Container& container() { return service->container(); }
    // Whether each owner's live mirrors number the occurrences.
    std::size_t liveMirrorsOf(const std::string& owner) {
        std::size_t count = 0;
        for (const auto& mirror : models->mainContext().fetch(FetchDescriptor<EventMirror>()))
            count += mirror->ownerMemberID == owner && !mirror->deletedAt;
        return count;
    }

    std::string user;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(now);
    platform::TimeZone zone = *platform::TimeZone::named("Europe/Berlin");
    platform::DeviceEnvironment environment{clock, "en_US", {"en-US"}, zone};
    std::shared_ptr<platform::eventkit::EventStore> store;
    CalendarAccessService access;
    std::shared_ptr<platform::persistence::ModelContainer> models;
    platform::ManualTimer timer;
    std::shared_ptr<CloudKitCoupleSpaceService> service;
};

// Each user accepts the other's share of their zone root.
void pairShares(Device& first, Device& second) {
    const auto acceptOwnShare = [](Device& owner, Device& member) {
        const auto prepared = prepareShare(*owner.service, owner.user);
        acceptShare(*member.service, fetchShareMetadata(*member.service, *prepared.share.share().url()));
    };
    acceptOwnShare(first, second);
    acceptOwnShare(second, first);
}

// The app: settings as they stand once the pairing settled, and its sync.
struct AppDevice : Device {
    AppDevice(const fs::path& folder, const fs::path& calendars, const std::string& memberID,
              const std::string& partner, cloudkit::LocalCloud& cloud)
        : Device(folder, calendars, memberID, cloud),
          defaults(std::make_shared<platform::UserDefaults>(folder / "defaults.json")),
          settings(defaults, environment) {
        settings.setCurrentMemberID(user);
        settings.setPartnerShareOwnerID(partner);
        settings.setHasStartedPairing(true);
        settings.setOutgoingShareParticipantIDs({partner});
        settings.setPairingDate(pairingDay);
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

// The by-hand device: the same store query, cloud calls and model writes
// without the run's bookkeeping.
struct HandDevice : Device {
    HandDevice(const fs::path& folder, const fs::path& calendars, const std::string& memberID,
               cloudkit::LocalCloud& cloud)
        : Device(folder, calendars, memberID, cloud), calendars(store->calendars()) {}

    // The own zone and its root, shared read-write, accepted by the partner.
    void shareWith(HandDevice& partner) {
        auto& database = container().privateCloudDatabase();
        database.modifyRecordZones({cloudkit::RecordZone{ownZone}}, {});
        cloudkit::Record root("CoupleSpace", rootID);
        cloudkit::Record share = cloudkit::Record::makeShare(root);
        share.share().setPublicPermission(cloudkit::ShareParticipantPermission::readWrite);
        const auto shareID = share.recordID();
        const auto saved = database.modifyRecords({root, share}, {}, cloudkit::SavePolicy::allKeys, true);
        const auto& url = std::get<cloudkit::Record>(*saved.saveResults.find(shareID)).share().url();
        partner.container().acceptShares({*partner.container().fetchShareMetadata(*url)});
        partner.partnerZone = cloudkit::ZoneID{"CoupleSpace", user};
        partner.partner = user;
    }

    void sync() {
        clock->set(clock->now().addingSeconds(60));
        auto& context = models->mainContext();
        std::unordered_map<std::string, std::shared_ptr<EventMirror>> ownMirrors, partnerMirrors;
        for (auto& mirror : context.fetch(FetchDescriptor<EventMirror>()))
            (mirror->ownerMemberID == user ? ownMirrors : partnerMirrors)
                .emplace(mirror->ownerMemberID == user ? mirror->mirrorKey : *mirror->cloudKitRecordName,
                         mirror);
        std::unordered_map<std::string, std::shared_ptr<LocalEventShadow>> shadows;
        for (auto& shadow : context.fetch(FetchDescriptor<LocalEventShadow>()))
            shadows.emplace(shadow->id, shadow);

        std::vector<cloudkit::Record> uploads;
        std::set<std::string> current;
        const auto upload = [&](const std::shared_ptr<EventMirror>& mirror) {
            uploads.push_back(makeEventMirrorRecord(*mirror, ownZone, rootID, std::nullopt));
        };
        for (const auto& event :
             store->events(pairingDay, clock->now().addingSeconds(365 * day), calendars).events) {
            auto mirror = mirrorOf(event);
            current.insert(mirror->mirrorKey);
            const std::string fingerprint = fingerprintOf(*mirror);
            auto& shadow = shadows[mirror->mirrorKey];
            if (shadow && shadow->fingerprint == fingerprint && !shadow->isTombstone)
                continue;
            if (!shadow) {
                shadow = std::make_shared<LocalEventShadow>(
                    LocalEventShadow{.id = mirror->mirrorKey,
                                     .localEventIdentifier = event.eventIdentifier,
                                     .calendarIdentifier = event.calendar.calendarIdentifier,
                                     .occurrenceStartDate = mirror->occurrenceStartDate,
                                     .cloudKitRecordName = *mirror->cloudKitRecordName});
                context.insert(shadow);
            }
            shadow->fingerprint = fingerprint;
            shadow->isTombstone = false;
            shadow->lastUploadedAt = clock->now();
            if (const auto stored = ownMirrors.find(mirror->mirrorKey); stored != ownMirrors.end()) {
                stored->second->assignFieldsExceptKeys(*mirror);
                mirror = stored->second;
            } else {
                context.insert(mirror);
            }
            upload(mirror);
        }
        for (auto& [key, shadow] : shadows)
            if (!shadow->isTombstone && !current.contains(key)) {
                shadow->isTombstone = true;
                shadow->lastUploadedAt = clock->now();
                const auto& mirror = ownMirrors.at(key);
                mirror->deletedAt = clock->now();
                upload(mirror);
            }
        bench::saveInBatches(container().privateCloudDatabase(), std::move(uploads));

        auto changes = container().sharedCloudDatabase().fetchZoneChanges(partnerZone, token, desiredKeys);
        token = changes.changeToken;
        for (const auto& record : changes.changedRecords) {
            if (record.recordType() != eventMirrorRecordType)
                continue;
            auto mirror = eventMirrorFromRecord(record);
            mirror->ownerMemberID = partner;
            if (const auto stored = partnerMirrors.find(*mirror->cloudKitRecordName);
                stored != partnerMirrors.end())
                stored->second->assignFieldsExceptKeys(*mirror);
            else
                context.insert(partnerMirrors.emplace(*mirror->cloudKitRecordName, mirror).first->second);
        }
        for (const auto& removed : changes.deletedRecords)
            if (const auto stored = partnerMirrors.find(removed.recordID.recordName);
                stored != partnerMirrors.end())
                context.remove(stored->second);
        context.save();
    }

    std::shared_ptr<EventMirror> mirrorOf(const platform::eventkit::Event& event) const {
        const Date occurrence = event.occurrenceDate.value_or(event.startDate);
        const std::string key = event.eventIdentifier + "|" + std::to_string(occurrence.unixSeconds());
        return std::make_shared<EventMirror>(
            EventMirror{.id = key,
                        .ownerMemberID = user,
                        .mirrorKey = key,
                        .sourceCalendarID = event.calendar.calendarIdentifier,
                        .sourceCalendarTitle = event.calendar.title,
                        .occurrenceStartDate = occurrence,
                        .startDate = event.startDate,
                        .endDate = event.endDate,
                        .isAllDay = event.isAllDay,
                        .timeZoneIdentifier = event.timeZoneIdentifier.value_or(zone.identifier()),
                        .title = event.title.value_or(""),
                        .location = event.location,
                        .notes = event.notes,
                        .urlString = event.url,
                        .calendarColorHex = "#3A87AD",
                        .visibilityRawValue = "fullDetails",
                        .cloudKitRecordName = "mirror-" + std::to_string(std::hash<std::string>{}(key)),
                        .stableKey = key});
    }
    static std::string fingerprintOf(const EventMirror& mirror) {
        return mirror.title + "\n" + std::to_string(mirror.startDate.unixSeconds()) + "\n" +
               std::to_string(mirror.endDate.unixSeconds()) + "\n" + mirror.location.value_or("") + "\n" +
               mirror.notes.value_or("") + "\n" + mirror.urlString.value_or("") + "\n" +
               mirror.timeZoneIdentifier + (mirror.isAllDay ? "\n1" : "\n0");
    }

    const cloudkit::ZoneID ownZone{"CoupleSpace", cloudkit::currentUserDefaultName};
    const cloudkit::RecordID rootID{"couple-space-root", ownZone};
    const std::vector<std::string> desiredKeys = allDesiredKeys();
    std::vector<platform::eventkit::EventCalendar> calendars;
    std::string partner;
    cloudkit::ZoneID partnerZone;
    std::optional<cloudkit::ServerChangeToken> token;
};

// The couple's first sync and its fastest incremental round, the app's and by hand.
struct CoupleTimes {
    double appFirst, handFirst, appIncremental, handIncremental;
};

CoupleTimes measureCouple(const CoupleSize& size) {
    std::string pattern = (fs::temp_directory_path() / "sync-couple-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::exit(1);
    const fs::path directory = pattern;
    auto cloud = cloudkit::LocalCloud::overFile(directory / "cloud.sqlite");
    for (const char* user : {"_anna", "_ben", "_carla", "_dan"})
        cloud.putUser({.userRecordName = user});
    const fs::path annaCalendar = writeCalendar(directory / "anna-calendars", "anna", size);
    const fs::path benCalendar = writeCalendar(directory / "ben-calendars", "ben", size);

    AppDevice anna(directory / "anna", directory / "anna-calendars", "_anna", "_ben", cloud);
    AppDevice ben(directory / "ben", directory / "ben-calendars", "_ben", "_anna", cloud);
    pairShares(anna, ben);
    HandDevice carla(directory / "carla", directory / "anna-calendars", "_carla", cloud);
    HandDevice dan(directory / "dan", directory / "ben-calendars", "_dan", cloud);
    carla.shareWith(dan);
    dan.shareWith(carla);

    // A, B, A: the first device's second run brings the partner's events it missed.
    const auto round = [](auto& first, auto& second) {
        return secondsTaken([&] {
            first.sync();
            second.sync();
            first.sync();
        });
    };
    const auto holdBoth = [&](auto& first, auto& second) {
        const auto expected = static_cast<std::size_t>(size.occurrences());
        for (Device* device : {static_cast<Device*>(&first), static_cast<Device*>(&second)})
            for (const Device* owner : {static_cast<Device*>(&first), static_cast<Device*>(&second)})
                if (device->liveMirrorsOf(owner->user) != expected) {
                    std::fprintf(stderr, "%s holds %zu of %s's occurrences, not %zu\n", device->user.c_str(),
                                 device->liveMirrorsOf(owner->user), owner->user.c_str(), expected);
                    std::exit(1);
                }
    };
    CoupleTimes times{round(anna, ben), round(carla, dan), 1e9, 1e9};
    holdBoth(anna, ben);
    holdBoth(carla, dan);

    // The fastest of a few rounds counts, each side going first in turn.
    for (int edits = 1; edits <= incrementalRounds; ++edits) {
        editCalendar(annaCalendar, "anna", size, edits);
        editCalendar(benCalendar, "ben", size, edits);
        const auto runApp = [&] { times.appIncremental = std::min(times.appIncremental, round(anna, ben)); };
        const auto runHand = [&] {
            times.handIncremental = std::min(times.handIncremental, round(carla, dan));
        };
        inTurn(edits, runApp, runHand);
        holdBoth(anna, ben);
        holdBoth(carla, dan);
    }
    fs::remove_all(directory);

    std::printf("%d occurrences a partner; first sync A, B, A: %.3f s, by hand %.3f s; after %d edits, "
                "%d additions and %d deletions a partner, fastest of %d: %.3f s, by hand %.3f s\n",
                size.occurrences(), times.appFirst, times.handFirst, edited, added, deleted,
                incrementalRounds, times.appIncremental, times.handIncremental);
    return times;
}

} // namespace
} // namespace tandri

int main() {
    using namespace tandri;
    const CoupleTimes small = measureCouple({4500, 50});
    const CoupleTimes large = measureCouple({18000, 200});
    std::printf("ratio sync_first %.2f goal <=3\n", small.appFirst / small.handFirst);
    std::printf("ratio sync_incremental %.2f goal <=2.5\n", small.appIncremental / small.handIncremental);
    std::printf("ratio sync_incremental_growth %.2f goal <=1.5\n",
                large.appIncremental / small.appIncremental);
    return 0;
}
