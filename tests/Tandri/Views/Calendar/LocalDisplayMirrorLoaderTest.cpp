/*
 * Checks which calendar events and stored mirrors the loader returns for one week, by filling an
 * in-memory calendar store and reading back the titles. The fixture hands that store to the access
 * service and then adds two calendars, of which only one is passed to the loader as selected. A
 * test saves events, builds a list of stored mirrors where it needs one, and compares the titles
 * in the order returned.
 */
#include "Tandri/Views/Calendar/LocalDisplayMirrorLoader.h"

#include "CalendarEventSamples.h"
#include "CalendarViewFixture.h"
#include "Platform/EventKit/EventKitTestSupport.h"
#include "Platform/EventKit/InMemoryEventStore.h"
#include "Platform/Persistence/ModelContainer.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Model/ModelSchema.h"

using namespace tandri;
using namespace tandri::test_support;
namespace eventkit = platform::eventkit;

namespace {

// A device calendar store in memory with a shared and an unshared calendar, and
// an in-memory model store; the week of Monday 9 March 2026 in Berlin.
class LocalDisplayMirrorLoaderTest : public CalendarViewFixture {
protected:
    // Members are initialised in the order of their declaration, so store must stay declared above
    // access, whose initialiser reads it. The zone lookups are dereferenced at once and rely on
    // Berlin being known.
    LocalDisplayMirrorLoaderTest()
        : store(std::make_shared<eventkit::InMemoryEventStore>(
              eventkit::EventStoreOptions{std::make_shared<platform::ManualClock>(at(2026, 3, 11)),
                                          *platform::TimeZone::named("Europe/Berlin"), 365 * 86400.0})),
          access(store, platform::DeviceEnvironment{std::make_shared<platform::ManualClock>(at(2026, 3, 11)),
                                                    "en_US",
                                                    {"en-US"},
                                                    *platform::TimeZone::named("Europe/Berlin")}),
          container(modelSchema(), platform::persistence::ModelConfiguration{true, std::nullopt}) {
        const auto source = store->addSource(eventkit::SourceType::local, "On this device");
        shared = addCalendar(source, "Home");
        unshared = addCalendar(source, "Work");
    }
    eventkit::EventCalendar addCalendar(const eventkit::CalendarSource& source, const std::string& title) {
        eventkit::EventCalendar calendarValue;
        calendarValue.title = title;
        calendarValue.source = source;
        calendarValue.allowsContentModifications = true;
        return store->addCalendar(calendarValue);
    }
    void addEvent(const eventkit::EventCalendar& in, const std::string& title, platform::Date start) {
        store->saveEvent(eventkit_test::newEvent(in, title, start, start.addingSeconds(3600)),
                         eventkit::Span::thisEvent);
    }
    std::vector<std::string> titlesLoaded(const MirrorList& stored, bool mac) {
        // Only the shared calendar's identifier goes into the selected set, so an event saved to
        // the other calendar must not come back.
        LocalDisplayMirrorSources sources{access, container.mainContext(),     stored,
                                          "_me",  {shared.calendarIdentifier}, mac};
        std::vector<std::string> titles;
        for (const auto& mirror :
             loadLocalDisplayMirrors(sources, calendar->weekInterval(at(2026, 3, 11)), *calendar))
            titles.push_back(mirror->title);
        return titles;
    }

    std::shared_ptr<eventkit::InMemoryEventStore> store;
    CalendarAccessService access;
    platform::persistence::ModelContainer container;
    eventkit::EventCalendar shared;
    eventkit::EventCalendar unshared;
};

TEST_F(LocalDisplayMirrorLoaderTest, ReadsTheSharedCalendarsOfTheWeekAndOnAMacTheStoredOnesItLacks) {
    addEvent(shared, "Gym", at(2026, 3, 10, 9));
    addEvent(unshared, "Standup", at(2026, 3, 10, 10));
    // The week ends where Monday 16 March begins, so this event is left out by its date although
    // its calendar is selected.
    addEvent(shared, "Next week", at(2026, 3, 17, 9));
    auto fromLaptop =
        sampleMirror("stored-laptop", "_me", at(2026, 3, 12, 9), at(2026, 3, 12, 10), "Laptop only");
    // No calendar in the store is titled Laptop, so this mirror can come only from the stored
    // list.
    fromLaptop->sourceCalendarTitle = "Laptop";
    const MirrorList stored{
        fromLaptop, sampleMirror("p", "_partner", at(2026, 3, 12, 9), at(2026, 3, 12, 10), "Partner's")};

    // The same input is loaded twice and only the last flag differs. The partner's mirror stays
    // out both times, because its member is not the _me passed to the loader.
    EXPECT_EQ(titlesLoaded(stored, false), (std::vector<std::string>{"Gym"}));
    EXPECT_EQ(titlesLoaded(stored, true), (std::vector<std::string>{"Gym", "Laptop only"}));
}

TEST_F(LocalDisplayMirrorLoaderTest, WithoutASelectedCalendarNothingIsRead) {
    addEvent(shared, "Gym", at(2026, 3, 10, 9));
    // An event does exist in the week, so the empty result shows that an empty selection means no
    // calendar rather than all of them.
    LocalDisplayMirrorSources sources{access, container.mainContext(), {}, "_me", {}, false};
    EXPECT_TRUE(loadLocalDisplayMirrors(sources, calendar->weekInterval(at(2026, 3, 11)), *calendar).empty());
}

} // namespace
