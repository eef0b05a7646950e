/*
 * Serves the calendar tab from a live web host and lets a Node script operate it in a browser. The
 * fixture fills the stores on the test's thread, then serve() starts the main actor on a second
 * thread and the host on top of it. clickThrough() runs the script and takes its exit status as
 * the result. The date tests then shut host and actor down and read the event store to see what
 * the page really saved.
 */
#include "CalendarEventSamples.h"
#include "CalendarTabRig.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Platform/UI/WebHost.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Platform/UI/RequireBrowserTools.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;

namespace {

// The calendar tab of Alice's phone served in a real page, on Wednesday
// 11 March 2026 at 10:00 in Berlin: a real store and the in-memory calendar
// store filled with a crowded day and a few more days of that week.
class CalendarTabBrowserTest : public ::testing::Test, public CalendarTabRig {
protected:
    CalendarTabBrowserTest() {
        // Manual mode pins the clock the tab reads "now" from; the actor
        // still runs what the host posts.
        actor.setManualMode(true);
        // The actor's clock and the rig's clock are separate, so both are set to the same instant.
        // Otherwise parts of the tab could disagree about the current time.
        actor.manualClock()->set(at(11, 10));
        rig.clock->set(at(11, 10));
        rig.settings.setPartnerShareOwnerID("_partner");
        rig.settings.setPartnerNoteName("Bo");
        fill();
    }
    ~CalendarTabBrowserTest() override {
        // The host goes first because it works through the actor, then the loop is told to end,
        // and the thread is joined last. The thread is not joinable when nothing was served or
        // when setDatesInForm() has already joined it.
        host.reset();
        actor.stop();
        if (thread.joinable())
            thread.join();
    }

    // Takes wall-clock time in the rig's calendar, so at(11, 9, 30) is 09:30 there on 11 March,
    // whatever the zone of the machine.
    platform::Date at(int day, int hour, int minute = 0) const {
        platform::DateComponents components;
        components.year = 2026;
        components.month = 3;
        components.day = day;
        components.hour = hour;
        components.minute = minute;
        return *rig.calendar.date(components);
    }
    // Own events go into the event store, while the partner's and the joint ones are inserted into
    // the model context.
    void ownEvent(const std::string& title, platform::Date start, platform::Date end, bool isAllDay = false) {
        auto event = eventkit_test::newEvent(rig.home, title, start, end);
        event.isAllDay = isAllDay;
        rig.eventStore->saveEvent(event, platform::eventkit::Span::thisEvent);
    }
    void partnerEvent(const std::string& id, const std::string& title, platform::Date start,
                      platform::Date end, bool isAllDay = false,
                      const std::string& visibility = "titleAndLocation") {
        auto mirror = sampleMirror(id, "_partner", start, end, title, isAllDay);
        mirror->visibilityRawValue = visibility;
        // Inserted but not saved; fill() saves once after the last insert.
        rig.context().insert(mirror);
    }
    void jointEvent(const std::string& id, const std::string& title, platform::Date start, platform::Date end,
                    bool isAllDay = false) {
        auto invitation = sampleInvitation(id, "accepted", start, end, title);
        invitation->isAllDay = isAllDay;
        rig.context().insert(invitation);
    }

    void fill() {
        // Standup and the design review overlap from 9:30 to 10:00, and the partner's first two
        // events from 9:00 to 9:30, so each side has a clash of its own in the morning.
        ownEvent("Standup", at(11, 9), at(11, 10));
        ownEvent("Design review", at(11, 9, 30), at(11, 11));
        // All-day events run from midnight to the next midnight, here from 11 March 0:00 to 12
        // March 0:00.
        ownEvent("Conference", at(11, 0), at(12, 0), true);
        ownEvent("Drinks", at(11, 19), at(11, 20));
        ownEvent("Dentist", at(13, 15), at(13, 16));

        partnerEvent("p-gym", "Gym", at(11, 8, 30), at(11, 9, 30));
        // A title with tags and an ampersand, which ends up in a real page and so depends on being
        // escaped on the way.
        partnerEvent("p-call", "Call <b>Mum</b> & <script>alert(1)</script>", at(11, 9), at(11, 10, 30));
        // Two busy blocks with the same title that overlap from 13:30 to 14:00. Their different
        // ids keep them apart.
        partnerEvent("p-busy-1", "Busy", at(11, 13), at(11, 14), false, "busyOnly");
        partnerEvent("p-busy-2", "Busy", at(11, 13, 30), at(11, 15), false, "busyOnly");
        partnerEvent("p-holiday", "Holiday", at(11, 0), at(12, 0), true);
        partnerEvent("p-late-shift", "Late shift", at(11, 18), at(11, 19));
        partnerEvent("p-lunch", "Lunch", at(12, 12), at(12, 13));

        // Dinner, Cinema and Walk all run between 19:30 and 20:00, so three joint events compete
        // for the same space. Drinks, an own event, covers that half hour as well.
        jointEvent("inv-dinner", "Dinner", at(11, 18), at(11, 20));
        jointEvent("inv-cinema", "Cinema", at(11, 19), at(11, 21));
        jointEvent("inv-walk", "Walk", at(11, 19, 30), at(11, 20, 30));
        jointEvent("inv-anniversary", "Anniversary", at(11, 0), at(12, 0), true);
        jointEvent("inv-brunch", "Brunch", at(14, 11), at(14, 12));
        rig.context().save();
    }

    // Serves the tab as the root view shows it, in a navigation stack.
    bool serve(AppLanguage language) {
        // Settings and environment are filled in before the actor's thread starts, so no other
        // thread is reading them yet.
        rig.settings.setAppLanguage(language);
        EnvironmentValues values;
        values.set(calendarKey, std::shared_ptr<const platform::Calendar>(
                                    std::make_shared<platform::Calendar>(rig.berlin, 2)));
        values.set(localeKey, std::string(language == AppLanguage::chinese ? "zh_Hans" : "en_US"));
        values.set(settingsKey, sharedSettings());
        values.set(cloudCallWorkersKey, &heldWorkers(actor));
        // The loop must be running before the host starts, because the host posts its work to this
        // actor.
        thread = std::thread([this] { actor.run(); });
        host = std::make_unique<WebHost>(
            actor, [this] { return navigationStack(tabView()); }, values);
        return host->start();
    }

    void clickThrough(AppLanguage language, const char* script = "web/tests/calendar-tab.mjs") {
        browsertools::requireBrowserTools();
        // A skip or a fatal failure raised inside a helper only leaves that helper, so the caller
        // has to look for it and return itself.
        if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(serve(language));
        // Screenshots for review land under build/.
        const auto screenshots = browsertools::screenshotsFolder();
        // The script gets the page's address, the language and the folder for its pictures. Its
        // output is shown if it ends with a status other than 0.
        const auto [status, output] =
            browsertools::runNode(browsertools::sourceRoot(), script,
                                  {host->url(), std::string(rawValue(language)), screenshots.string()});
        EXPECT_EQ(status, 0) << output;
    }

    // The form's date and time fields by mouse and keys; the event lands on the day and at the time they
    // showed, in the calendar's zone.
    void setDatesInForm(AppLanguage language) {
        clickThrough(language, "web/tests/date-fields.mjs");
        // Host and actor are stopped and the thread joined before the store is read, so the test's
        // thread is then the only one using it.
        host.reset();
        actor.stop();
        thread.join();
        // The range reaches from 1 to 31 March, so an event saved on a wrong day within it is
        // still found and fails on its dates rather than as missing.
        const auto created = rig.eventStore->events(at(1, 0), at(31, 0), {rig.home}).events;
        const auto event = std::find_if(created.begin(), created.end(),
                                        [](const auto& event) { return event.title == "Packing"; });
        ASSERT_NE(event, created.end());
        // The expected times go through at(), in the calendar's zone, so a page that worked in
        // another zone would be off by the difference.
        EXPECT_EQ(event->startDate, at(13, 14, 30));
        EXPECT_EQ(event->endDate, at(13, 15, 30));
        EXPECT_FALSE(event->isAllDay);
    }

    // Declared before the thread and the host, which both use it.
    platform::MainActor actor;
    std::thread thread;
    std::unique_ptr<WebHost> host;
};

TEST_F(CalendarTabBrowserTest, English) {
    clickThrough(AppLanguage::english);
}

TEST_F(CalendarTabBrowserTest, Chinese) {
    clickThrough(AppLanguage::chinese);
}

TEST_F(CalendarTabBrowserTest, DateFieldsInEnglish) {
    setDatesInForm(AppLanguage::english);
}

TEST_F(CalendarTabBrowserTest, DateFieldsInChinese) {
    setDatesInForm(AppLanguage::chinese);
}

} // namespace
