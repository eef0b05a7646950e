#pragma once

#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Sqlite/Connection.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/Model/ModelSchema.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Event/EventDetailView.h"
#include "Tandri/Views/Event/JointEventDetailView.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/Sync/PairedSyncRig.h"
#include "tests/Tandri/Views/Pairing/CloudCallQueue.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace tandri::test_support {

// Alice's phone of the paired sync rig with its store in a file. Her event
// sheets run headless on a manual main actor, with the rig's services, clock
// and a counted sync request in their environment; their cloud calls wait in
// calls until the test runs them.
class EventViewFixture : public ::testing::Test, public PairedSyncRig {
protected:
    using Date = platform::Date;

    EventViewFixture() {
        actor.setManualMode(true);
        container = std::make_shared<platform::persistence::ModelContainer>(
            modelSchema(), platform::persistence::ModelConfiguration{false, storeFile()});
        settings.setPartnerSyncedDisplayName("Bob");
        settings.setPairingDate(now().addingSeconds(-30 * 86400));
    }

    Date now() const { return clock->now(); }
    Date hoursFromNow(double hours) const { return now().addingSeconds(hours * 3600); }
    // Midnight starting the day in the rig's Berlin calendar, in winter.
    static Date utcDay(int year, unsigned month, unsigned day) {
        return eventkit_test::utc(year, month, day).addingSeconds(-3600);
    }

    // A stored mirror of the owner, from start to end.
    std::shared_ptr<EventMirror> storedMirror(const std::string& id, const std::string& owner, Date start,
                                              Date end, const std::string& title = "Dinner") {
        auto mirror = unsavedMirror(id, owner, start, end, title);
        context().insert(mirror);
        context().save();
        return mirror;
    }
    static std::shared_ptr<EventMirror> unsavedMirror(const std::string& id, const std::string& owner,
                                                      Date start, Date end,
                                                      const std::string& title = "Dinner") {
        return std::make_shared<EventMirror>(EventMirror{.id = id,
                                                         .ownerMemberID = owner,
                                                         .mirrorKey = "key-" + id,
                                                         .sourceCalendarTitle = "Home",
                                                         .occurrenceStartDate = start,
                                                         .startDate = start,
                                                         .endDate = end,
                                                         .title = title});
    }
    // A stored invitation to a two-hour event starting in the given hours;
    // Bob's also in his zone.
    std::shared_ptr<EventInvitation> storedInvitation(const std::string& id, const std::string& title,
                                                      const std::string& creator, const std::string& status,
                                                      double startHours) {
        auto invitation = std::make_shared<EventInvitation>(
            EventInvitation{.id = id,
                            .creatorMemberID = creator,
                            .inviteeMemberID = creator == "_bob" ? "_alice" : "_bob",
                            .title = title,
                            .startDate = hoursFromNow(startHours),
                            .endDate = hoursFromNow(startHours + 2),
                            .location = "Park",
                            .statusRawValue = status,
                            .createdAt = now(),
                            .updatedAt = now()});
        context().insert(invitation);
        context().save();
        if (creator == "_bob")
            putInBobsZone(id, "EventInvitation");
        return invitation;
    }
    std::vector<platform::eventkit::Event> eventsInKovalt() {
        std::vector<platform::eventkit::EventCalendar> kovalt;
        for (const auto& calendar : eventStore->calendars())
            if (calendar.title == "Kovalt")
                kovalt.push_back(calendar);
        return eventStore->events(hoursFromNow(-48), hoursFromNow(48), kovalt).events;
    }
    // Bob's record of that name in his zone, as his device uploaded it.
    void putInBobsZone(const std::string& recordName, const std::string& type = "EventMirror") {
        bob.save({bob.record(type, recordName)});
    }

    // What the presenter hands the screens: Alice's settings and the rig's services, clock and store.
    platform::ui::EnvironmentValues screenEnvironment() {
        platform::ui::EnvironmentValues values;
        values.set(settingsKey, std::shared_ptr<SettingsStore>(std::shared_ptr<SettingsStore>{}, &settings));
        values.set(platform::ui::calendarKey, std::make_shared<const platform::Calendar>(calendar));
        values.set(platform::ui::localeKey, std::string("en_US"));
        values.set(modelContextKey, &context());
        values.set(appServicesKey, screenServices);
        values.set(clockKey, std::shared_ptr<const platform::Clock>(clock));
        values.set(requestSyncKey, std::function<void()>([this] { ++syncRequests; }));
        values.set(preferredLanguagesKey, std::vector<std::string>{"en-US"});
        values.set(cloudCallWorkersKey, screenWorkers);
        return values;
    }
    // The screens' cloud calls held so far, each followed by its reply.
    void runCalls() { calls.runAll(actor); }
    std::unique_ptr<platform::ui::HeadlessDriver> open(std::function<platform::ui::Node()> sheet) {
        return std::make_unique<platform::ui::HeadlessDriver>(
            actor, [sheet] { return platform::ui::view(SheetHost{sheet}); }, screenEnvironment());
    }
    std::unique_ptr<platform::ui::HeadlessDriver> openEvent(std::shared_ptr<EventMirror> event) {
        return open([event] { return platform::ui::view(EventDetailView{event}); });
    }
    std::unique_ptr<platform::ui::HeadlessDriver> openJoint(JointScheduleEvent event,
                                                            std::shared_ptr<EventInvitation> invitation) {
        return open([event, invitation] {
            return platform::ui::view(JointEventDetailView{event, invitation});
        });
    }
    static bool isSheetUp(platform::ui::HeadlessDriver& driver) { return driver.layerCount() >= 2; }

    // The next upload of records fails with the code.
    static platform::cloudkit::Fault failedUpload(platform::cloudkit::CloudErrorCode code) {
        return {platform::cloudkit::CloudOperation::modifyRecords, platform::cloudkit::FaultKind::fail, 1,
                platform::cloudkit::CloudError(code)};
    }
    void failNextUpload(platform::cloudkit::CloudErrorCode code) {
        cloud.faults().inject(failedUpload(code));
    }
    // The next upload of records makes its change, then waits in the cloud until released.
    void holdNextUpload() {
        cloud.faults().inject(
            {platform::cloudkit::CloudOperation::modifyRecords, platform::cloudkit::FaultKind::completeLate});
    }

    // From now on every write of the table fails, as a full disk would make it.
    void refuseWritesTo(const std::string& table) {
        platform::sqlite::Connection(storeFile().string())
            .execute("CREATE TRIGGER refuse_" + table + "_insert BEFORE INSERT ON \"" + table +
                     "\" BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END; CREATE TRIGGER refuse_" +
                     table + "_update BEFORE UPDATE ON \"" + table +
                     "\" BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    }
    void allowWritesTo(const std::string& table) {
        platform::sqlite::Connection(storeFile().string())
            .execute("DROP TRIGGER refuse_" + table + "_insert; DROP TRIGGER refuse_" + table + "_update;");
    }

    // The record in the database, if it is there.
    static std::optional<platform::cloudkit::Record>
    cloudRecord(platform::cloudkit::Database& database, const platform::cloudkit::RecordID& recordID) {
        const auto fetched = database.fetchRecords({recordID});
        const auto* item = fetched.records.find(recordID);
        if (!item || !std::holds_alternative<platform::cloudkit::Record>(*item))
            return std::nullopt;
        return std::get<platform::cloudkit::Record>(*item);
    }
    platform::cloudkit::Database& alicePrivate() { return service->container().privateCloudDatabase(); }
    std::optional<platform::cloudkit::Record> inAlicesZone(const std::string& recordName) {
        return cloudRecord(alicePrivate(), {recordName, service->zoneID()});
    }
    std::optional<platform::cloudkit::Record> inBobsZone(const std::string& recordName) {
        return cloudRecord(bob.device.privateCloudDatabase(), {recordName, bob.zone()});
    }

    std::filesystem::path storeFile() const { return directory.path() / "default.store"; }

    platform::MainActor actor;
    AppServices services{calendarAccess, [this] { return service; }, clock};
    // The services the screens reach; a test may hand them others.
    AppServices* screenServices = &services;
    int syncRequests = 0;
    CloudCallQueue calls;
    // Where the screens' cloud calls run; a test may hand them workers of its own.
    CloudCallWorkers* screenWorkers = &calls.workers(actor);

private:
    struct SheetHost {
        std::function<platform::ui::Node()> sheet;
        platform::ui::Node body(platform::ui::ViewContext& context) const {
            auto isPresented = context.state("isPresented", true);
            return platform::ui::text("calendar").present(platform::ui::sheet(isPresented.binding(), sheet));
        }
    };
};

} // namespace tandri::test_support
