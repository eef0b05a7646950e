/*
 * Builds a self-contained sync environment and records what a run does, so a test can set up local
 * and cloud state, call sync() and check the outcome. SyncRig owns the clock, stores, settings and
 * cloud; each sync() makes a new coordinator over them, so what carries over between two runs
 * lives in the rig. Log lines, watched settings writes and notification calls go to one
 * SyncJournal, which makes their order relative to each other testable. SyncRunFixture offers the
 * same rig to TEST_F tests.
 */
#pragma once

#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/EventKit/EventKitTestSupport.h"
#include "Platform/EventKit/InMemoryEventStore.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"
#include "Tandri/Calendar/EventMirrorService.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Model/ModelSchema.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sync/SyncCoordinator.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tandri::test_support {

// What a run wrote, in order: its "Sync" log lines and the settings writes
// that screens watch.
class SyncJournal final : public platform::LogSink {
public:
    void write(const platform::LogEntry& entry) override {
        if (entry.category == "Sync")
            add(entry.message);
    }
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    // Returns a copy made under the lock. The other readers call this instead of locking again, as
    // the mutex is not recursive, and so work on a snapshot while writers go on.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Whether the journal ends with these lines.
    bool endsWith(const std::vector<std::string>& tail) const {
        const auto all = lines();
        // The size check has to come first: std::equal is given no end for the journal and would
        // read past it if the tail were longer. An empty tail matches.
        return all.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), all.rbegin());
    }
    bool contains(const std::string& line) const {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    // The labels of the marks and plain lines of the run whose label begins
    // with one of the prefixes, in order, without "foregroundSync " and timings.
    std::vector<std::string> labels(const std::vector<std::string>& prefixes) const {
        std::vector<std::string> found;
        for (const auto& line : lines()) {
            if (!line.starts_with("foregroundSync "))
                continue;
            // 15 is the length of "foregroundSync " with its space. "foregroundSync finished
            // step=0.000s total=0.000s" becomes "finished"; a line without " step=" keeps the rest
            // of its text.
            std::string label = line.substr(15);
            if (const auto timing = label.find(" step="); timing != std::string::npos)
                label.resize(timing);
            for (const auto& prefix : prefixes)
                if (label.starts_with(prefix)) {
                    found.push_back(label);
                    // Stops at the first match, so a label that fits two prefixes is listed once.
                    break;
                }
        }
        return found;
    }
    // Compares from the raw start of the line, so unlike in labels the prefix must include
    // "foregroundSync " where the line has it.
    bool hasLineStartingWith(const std::string& prefix) const {
        for (const auto& line : lines())
            if (line.starts_with(prefix))
                return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Notes each call in the journal, as "notify".
class RecordingNotificationStep final : public SyncNotificationStep {
public:
    explicit RecordingNotificationStep(SyncJournal& journal) : journal_(journal) {}
    void deliverLocalNotifications(platform::persistence::ModelContext&, SettingsStore&,
                                   platform::Date runStart) noexcept override {
        runStarts.push_back(runStart);
        journal_.add("notify");
    }
    // Gets one entry per call, so its size is the number of calls and its values show the start
    // time each run passed on.
    std::vector<platform::Date> runStarts;

private:
    // Held by reference, so the journal must outlive this step.
    SyncJournal& journal_;
};

// Alice's phone on 2025-03-01 09:00 UTC, in Berlin: a real in-memory model
// store, settings over a defaults file, an in-memory calendar store with the
// calendar "Home" selected, and Alice signed in to an in-memory cloud. A
// table test makes one per case.
struct SyncRig {
    using Date = platform::Date;

    // The member initialisers have run by now, so the stores exist. Home is added before the
    // selection because the calendar that addCalendar returns supplies the identifier to select.
    SyncRig() {
        cloud.putUser(platform::cloudkit::UserAccount{"_alice"});
        home = eventStore->addCalendar(calendarNamed("Home"));
        settings.setSelectedCalendarIDs({home.calendarIdentifier});
        watch(settings.syncPhase(), "syncPhase",
              [](SyncPhase phase) { return std::string(rawValue(phase)); });
        // Leaves the time out, so the line reads the same whenever the run took place.
        watch(settings.lastSyncAt(), "lastSyncAt", [](const auto&) { return std::string("set"); });
        watch(settings.lastSyncError(), "lastSyncError",
              [](const auto& text) { return text.value_or("none"); });
        watch(settings.partnerShareOwnerID(), "partnerShareOwnerID",
              [](const auto& id) { return id.value_or("none"); });
        watch(settings.hasStartedPairing(), "hasStartedPairing",
              [](bool started) { return std::string(started ? "true" : "false"); });
    }

    platform::eventkit::EventCalendar calendarNamed(const std::string& title) const {
        platform::eventkit::EventCalendar calendar;
        calendar.title = title;
        calendar.source = local;
        calendar.allowsContentModifications = true;
        calendar.color = {0.1, 0.3, 0.7};
        return calendar;
    }
    platform::eventkit::Event addEvent(const std::string& title, Date start) {
        return eventStore->saveEvent(eventkit_test::newEvent(home, title, start, start.addingSeconds(3600)),
                                     platform::eventkit::Span::thisEvent);
    }
    // The key the run gives the event's occurrence.
    std::string keyOf(const platform::eventkit::Event& event) const {
        // The calendar id comes from home, so the key is right only for events in that calendar,
        // which is where addEvent puts them.
        CalendarSourceEvent source;
        source.eventIdentifier = event.eventIdentifier;
        source.calendarIdentifier = home.calendarIdentifier;
        source.occurrenceStartDate = event.startDate;
        return EventMirrorKeyPolicy::occurrenceKey(source);
    }

    // Without the cloud the coordinator gets a null service; its other dependencies stay the same.
    SyncCoordinator coordinator(bool withCloud = true) {
        return SyncCoordinator(*calendarAccess, mirrorService, withCloud ? service : nullptr, notifications,
                               SyncDevice{clock, calendar, {"en-US"}, process});
    }
    void sync(bool eligibilityFlag = false, bool withCloud = true,
              const platform::CancellationToken& cancellation = platform::CancellationToken::none()) {
        coordinator(withCloud).foregroundSync(context(), settings, eligibilityFlag, cancellation);
    }

    platform::persistence::ModelContext& context() { return container->mainContext(); }
    template <class T> std::vector<std::shared_ptr<T>> stored() {
        return context().fetch(platform::persistence::FetchDescriptor<T>());
    }
    template <class T, class Describe>
    void watch(const platform::Observable<T>& property, const std::string& name, Describe describe) {
        // The journal is looked up when a value changes, not when the watch is set, so a test that
        // replaces it gets later settings lines in the new one; log lines need an attachment of
        // their own. Capturing this ties the subscriptions to the rig's address, so a rig must not
        // be copied or moved.
        subscriptions.push_back(property.observe(
            [this, name, describe](const T& value) { journal->add(name + "=" + describe(value)); }));
    }

    // Declaration order matters from here on: members are initialised top to bottom and later ones
    // use earlier ones, as device does with clock and berlin, and service with directory, cloud,
    // clock and timer. The start time is 10:00 in Berlin, one hour ahead of UTC in winter.
    std::shared_ptr<platform::ManualClock> clock =
        std::make_shared<platform::ManualClock>(eventkit_test::utc(2025, 3, 1, 9));
    platform::TimeZone berlin = *platform::TimeZone::named("Europe/Berlin");
    platform::Calendar calendar{berlin};
    platform::ProcessInfo process;
    platform::DeviceEnvironment device{clock, "en_US", {"en-US"}, berlin};

    std::shared_ptr<platform::eventkit::InMemoryEventStore> eventStore =
        std::make_shared<platform::eventkit::InMemoryEventStore>(
            platform::eventkit::EventStoreOptions{clock, berlin, 365 * 86400.0});
    platform::eventkit::CalendarSource local =
        eventStore->addSource(platform::eventkit::SourceType::local, "On this device");
    platform::eventkit::EventCalendar home;
    std::shared_ptr<CalendarAccessService> calendarAccess =
        std::make_shared<CalendarAccessService>(eventStore, device);
    EventMirrorService mirrorService;

    // Declared before defaults and service, which are given paths under it, so it is destroyed
    // after the rig's hold on them ends.
    TemporaryDirectory directory;
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(directory.path() / "defaults.json");
    SettingsStore settings{defaults, device};
    std::shared_ptr<platform::persistence::ModelContainer> container = makeModelContainer(true);

    platform::cloudkit::LocalCloud cloud = platform::cloudkit::LocalCloud::inMemory({}, clock);
    platform::ManualTimer timer;
    std::shared_ptr<CloudKitCoupleSpaceService> service = std::make_shared<CloudKitCoupleSpaceService>(
        std::make_shared<platform::cloudkit::Container>(
            cloud.container("iCloud.app.tandri.Tandri", {"_alice", "alice-phone"})),
        directory.path() / "ZoneChanges", clock, timer, std::make_shared<CloudKitZoneReadiness>());

    std::shared_ptr<SyncJournal> journal = std::make_shared<SyncJournal>();
    platform::LogSinkAttachment journalAttachment{journal};
    RecordingNotificationStep notifications{*journal};
    // Declared last and so destroyed first: the watches end before the journal and the settings
    // are torn down.
    std::vector<platform::Subscription> subscriptions;
};

// GoogleTest makes a new fixture object for each TEST_F, so every such test starts with a rig of
// its own.
class SyncRunFixture : public ::testing::Test, public SyncRig {};

} // namespace tandri::test_support
