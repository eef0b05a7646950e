#pragma once

#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/CloudKit/UserAccount.h"
#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/EventKit/EventKitTestSupport.h"
#include "Platform/EventKit/VdirEventStore.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Persistence/FetchDescriptor.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"
#include "Tandri/Cloud/CloudKitZoneReadiness.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventCommentAnchor.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/ModelSchema.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/ExistingICloudDataRecovery.h"
#include "Tandri/Sharing/IncomingShareAcceptance.h"
#include "Tandri/Sharing/IncomingShareHandling.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sharing/ShareAcceptanceHandOff.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "Tandri/Sync/RequestSync.h"
#include "Tandri/Sync/SyncEnvironment.h"
#include "Tandri/Sync/SyncGate.h"
#include "tests/Tandri/Sync/SyncRunFixture.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tandri::test_support {

// Where the devices of a scenario meet.
enum class SharedCloudKind { inMemory, sqliteFile };

inline const char* nameOf(SharedCloudKind kind) {
    return kind == SharedCloudKind::inMemory ? "InMemory" : "SqliteFile";
}

// One cloud for all devices of a scenario, in memory or over a file in the
// folder, on the scenario's clock.
inline platform::cloudkit::LocalCloud makeSharedCloud(SharedCloudKind kind,
                                                      const std::filesystem::path& folder,
                                                      std::shared_ptr<platform::Clock> clock) {
    if (kind == SharedCloudKind::inMemory)
        return platform::cloudkit::LocalCloud::inMemory({}, std::move(clock));
    return platform::cloudkit::LocalCloud::overFile(folder / "cloud.sqlite", {}, std::move(clock));
}

// Work started off the main actor, on threads kept to be joined.
class KeptWorkers {
public:
    void start(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        threads_.emplace_back(std::move(work));
    }
    bool anyStarted() const {
        std::lock_guard lock(mutex_);
        return !threads_.empty();
    }
    // Joins those started so far.
    void joinStarted() {
        std::vector<std::thread> started;
        {
            std::lock_guard lock(mutex_);
            started.swap(threads_);
        }
        for (auto& thread : started)
            thread.join();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// Who a device is: the signed-in user, its own device ID, and whether it is a Mac.
struct DeviceIdentity {
    std::string user;
    std::string deviceID;
    bool mac = false;
};

// One device as the app assembles it, in Berlin: a vdir calendars folder with
// the calendar "Home" selected and access granted, the app's SQLite model
// store, user defaults and the settings over them, the device's session of
// the cloud with the app's services, the one sync gate and a recording
// notification step. The calendars live apart from the app's folder, so a
// reinstall (a new core on a fresh app folder) finds the same calendars.
// Main thread; the main actor runs by hand.
class SyncDeviceCore {
public:
    using Date = platform::Date;

    SyncDeviceCore(platform::cloudkit::LocalCloud cloud, DeviceIdentity identity,
                   std::filesystem::path calendarsFolder, std::filesystem::path appFolder,
                   std::shared_ptr<platform::ManualClock> clock)
        : identity(std::move(identity)), clock(std::move(clock)), cloud_(std::move(cloud)),
          calendarsFolder_(std::move(calendarsFolder)), appFolder_(std::move(appFolder)) {
        platform::MainActor::shared().setManualMode(true);
        cloud_.putUser(platform::cloudkit::UserAccount{this->identity.user});
        home = findOrAddCalendar("Home");
        settings.setSelectedCalendarIDs({home.calendarIdentifier});
    }
    ~SyncDeviceCore() { settle(); }
    SyncDeviceCore(const SyncDeviceCore&) = delete;
    SyncDeviceCore& operator=(const SyncDeviceCore&) = delete;

    // --- pairing, through the sharing operations

    // The link of the own share, prepared as the share sheet does.
    std::string shareLink() {
        return prepareShare(cloudService(), identity.user).share.share().url().value();
    }
    // The user opens a partner's link: its metadata is looked up and handed
    // to the incoming-share path, whose acceptance is waited for.
    void openLink(const std::string& link) {
        handleIncomingShareMetadata(fetchShareMetadata(cloudService(), link), incomingShares_);
        settle();
    }

    // --- runs

    // What the shell does before a sync while an accepted share is handed
    // off, then a run asked for as the screens ask. Returns the labels of the
    // run's marks and lines ("finished", "shared mirrors skipped count=1").
    std::vector<std::string> sync() {
        consumeShareHandOff();
        auto journal = std::make_shared<SyncJournal>();
        {
            platform::LogSinkAttachment attachment{journal};
            requestSync(environment, settings, context());
        }
        settle();
        return journal->labels({""});
    }

    // What the screens show of the pairing on record.
    PairingStatus pairingStatus() const {
        return PairingRules::derivePairingStatus(settings.hasStartedPairing().get(),
                                                 settings.outgoingShareParticipantIDs().get(),
                                                 settings.partnerShareOwnerID().get());
    }

    // What keeping the data in the cloud does on a fresh device (a reinstall, or
    // another device of the user), where the run alone leaves the cloud alone:
    // the identity, pairing day and profile read back, then a run that counts
    // as eligible.
    void keepExistingICloudData() {
        settings.setLastSyncError(std::nullopt);
        settings.setICloudSharingEnabled(true);
        restoreFromExistingICloudData(cloudService(), settings, calendar);
        const auto hold = gate.tryAcquire();
        ASSERT_TRUE(hold.has_value());
        environment.coordinator().foregroundSync(context(), settings, true,
                                                 platform::CancellationToken::none());
        settle();
    }

    // --- calendars

    platform::eventkit::EventCalendar findOrAddCalendar(const std::string& title) {
        for (const auto& calendar : eventStore->calendars())
            if (calendar.title == title)
                return calendar;
        platform::eventkit::EventCalendar calendar;
        calendar.title = title;
        calendar.source = eventStore->sources().front();
        calendar.allowsContentModifications = true;
        calendar.color = {0.1, 0.3, 0.7};
        return eventStore->saveCalendar(calendar);
    }
    platform::eventkit::Event addEvent(const std::string& title, Date start, double seconds = 3600) {
        return eventStore->saveEvent(
            eventkit_test::newEvent(home, title, start, start.addingSeconds(seconds)),
            platform::eventkit::Span::thisEvent);
    }
    platform::eventkit::Event saveEvent(const platform::eventkit::Event& event) {
        return eventStore->saveEvent(event, platform::eventkit::Span::thisEvent);
    }
    void removeEvent(const platform::eventkit::Event& event) {
        eventStore->removeEvent(event, platform::eventkit::Span::thisEvent);
    }
    // What the calendar account brings from the user's other device: the
    // items of its "Home" in this one's, where the store gives them identifiers of its own.
    void receiveHomeCalendarOf(const SyncDeviceCore& other) const {
        namespace fs = std::filesystem;
        const auto from = other.calendarsFolder_ / other.home.calendarIdentifier;
        const auto to = calendarsFolder_ / home.calendarIdentifier;
        for (const auto& item : fs::directory_iterator(to))
            if (item.path().extension() == ".ics" && !fs::exists(from / item.path().filename()))
                fs::remove(item.path());
        for (const auto& item : fs::directory_iterator(from))
            if (item.path().extension() == ".ics")
                fs::copy_file(item.path(), to / item.path().filename(), fs::copy_options::overwrite_existing);
    }
    // The key a run gives the event's occurrence.
    std::string keyOf(const platform::eventkit::Event& event) const {
        CalendarSourceEvent source;
        source.eventIdentifier = event.eventIdentifier;
        source.calendarIdentifier = event.calendar.calendarIdentifier;
        source.occurrenceStartDate = event.startDate;
        return EventMirrorKeyPolicy::occurrenceKey(source);
    }
    void setCalendarAccess(platform::eventkit::AuthorizationStatus status) const {
        platform::eventkit::CalendarAccessFile(calendarsFolder_).write(status);
    }

    // --- the store

    platform::persistence::ModelContext& context() { return container->mainContext(); }
    template <class T> std::vector<std::shared_ptr<T>> stored() {
        return context().fetch(platform::persistence::FetchDescriptor<T>());
    }
    // The stored mirrors of the member's events, live and deleted.
    std::vector<std::shared_ptr<EventMirror>> mirrorsOf(const std::string& owner) {
        auto mirrors = stored<EventMirror>();
        std::erase_if(mirrors, [&](const auto& mirror) { return mirror->ownerMemberID != owner; });
        return mirrors;
    }
    // The user comments in the thread of a stored mirror, as the event's screen does; a run sends it.
    std::shared_ptr<EventComment> comment(const EventMirror& mirror, const std::string& body) {
        auto made = services.commentService().makeComment(EventCommentAnchor::forMirror(mirror).key,
                                                          identity.user, body);
        context().insert(made);
        context().save();
        return made;
    }
    // The bodies of the live stored comments, sorted.
    std::vector<std::string> commentBodies() {
        std::vector<std::string> bodies;
        for (const auto& stored : stored<EventComment>())
            if (!stored->deletedAt)
                bodies.push_back(stored->body);
        std::ranges::sort(bodies);
        return bodies;
    }
    CloudKitCoupleSpaceService& cloudService() { return *services.cloudKitService(); }

    // Runs the work started off the main actor and what it posted back.
    void settle() {
        do {
            workers_.joinStarted();
            platform::MainActor::shared().runUntilIdle();
        } while (workers_.anyStarted());
    }

    const DeviceIdentity identity;
    const std::shared_ptr<platform::ManualClock> clock;

private:
    // The shell's consumption: the flag lowered, sharing on, the handed owner the partner on record.
    void consumeShareHandOff() {
        if (!defaults->boolForKey(ShareAcceptanceHandOff::pendingSyncKey).value_or(false))
            return;
        defaults->set(ShareAcceptanceHandOff::pendingSyncKey, false);
        settings.setICloudSharingEnabled(true);
        if (const auto owner = takePendingAcceptedPartnerOwnerID(*defaults))
            settings.setPartnerShareOwnerID(*owner);
    }

    platform::cloudkit::LocalCloud cloud_;
    std::filesystem::path calendarsFolder_;
    std::filesystem::path appFolder_;
    bool calendarAccessWritten_ = [this] {
        std::filesystem::create_directories(appFolder_);
        if (!std::filesystem::exists(calendarsFolder_ / platform::eventkit::CalendarAccessFile::fileName))
            setCalendarAccess(platform::eventkit::AuthorizationStatus::fullAccess);
        return true;
    }();

public:
    platform::TimeZone berlin = *platform::TimeZone::named("Europe/Berlin");
    platform::Calendar calendar{berlin};
    platform::ProcessInfo process = [this] {
        platform::ProcessInfo info;
        info.isMacBuild = identity.mac;
        return info;
    }();
    platform::DeviceEnvironment device{clock, "en_US", {"en-US"}, berlin};

    std::shared_ptr<platform::eventkit::VdirEventStore> eventStore =
        std::make_shared<platform::eventkit::VdirEventStore>(
            calendarsFolder_, platform::eventkit::EventStoreOptions{clock, berlin, 365 * 86400.0});
    std::shared_ptr<CalendarAccessService> calendarAccess =
        std::make_shared<CalendarAccessService>(eventStore, device);
    platform::eventkit::EventCalendar home;

    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(appFolder_ / "defaults.json");
    SettingsStore settings{defaults, device};
    std::shared_ptr<platform::persistence::ModelContainer> container =
        std::make_shared<platform::persistence::ModelContainer>(
            modelSchema(), platform::persistence::ModelConfiguration{false, appFolder_ / "default.store"});

    platform::ManualTimer timer;
    // As the app's factory makes it, but with the device's own zone readiness: the
    // process-wide one would carry one device's zone over to the next.
    AppServices services{
        calendarAccess,
        [this] {
            return std::make_shared<CloudKitCoupleSpaceService>(
                std::make_shared<platform::cloudkit::Container>(cloud_.container(
                    platform::cloudkit::Container::defaultIdentifier(process.bundleIdentifier),
                    {identity.user, identity.deviceID})),
                appFolder_ / "Caches", clock, timer, std::make_shared<CloudKitZoneReadiness>());
        },
        clock};
    SyncJournal notices;
    RecordingNotificationStep notifications{notices};
    SyncGate gate;
    SyncEnvironment environment{services, notifications, SyncDevice{clock, calendar, {"en-US"}, process},
                                gate};

private:
    platform::NotificationCenter center_;
    KeptWorkers workers_;
    IncomingShareEnvironment incomingShares_{
        *services.cloudKitService(), *defaults, center_, {"en-US"}, [this](std::function<void()> work) {
            workers_.start(std::move(work));
        }};
};

// A scenario's folder, virtual clock (2025-03-01 09:00 UTC) and cloud, and
// its devices: each device's calendars and app folders are named after its
// device ID, the app folder after the install too.
struct SyncScene {
    explicit SyncScene(SharedCloudKind kind) : cloud(makeSharedCloud(kind, folder.path(), clock)) {}

    std::unique_ptr<SyncDeviceCore> device(DeviceIdentity identity, int install = 1) {
        const auto root = folder.path() / identity.deviceID;
        return std::make_unique<SyncDeviceCore>(cloud, identity, root / "calendars",
                                                root / ("install-" + std::to_string(install)), clock);
    }

    TemporaryDirectory folder;
    std::shared_ptr<platform::ManualClock> clock =
        std::make_shared<platform::ManualClock>(eventkit_test::utc(2025, 3, 1, 9));
    platform::cloudkit::LocalCloud cloud;
};

// Both partners' shares accepted both ways through their links, each side's
// next sync consuming its hand-off, ending with a run on each.
inline void pairMutually(SyncDeviceCore& inviter, SyncDeviceCore& invitee) {
    invitee.openLink(inviter.shareLink());
    invitee.sync();
    inviter.openLink(invitee.shareLink());
    inviter.sync();
    invitee.sync();
}

} // namespace tandri::test_support
