/*
 * Exercises the calendar part of the settings tab: finding or creating the app's own calendar,
 * asking for calendar access, and switching calendars, visibility and language. Opening a tab
 * reads the event store and may change the selection, so calendars, authorization and the stored
 * selection are set up before openTab. An access request waits in the calls queue until the test
 * runs it, which exposes the waiting row. Results are read both from the screen and from the
 * settings store.
 */
#include "Platform/EventKit/EventStoreError.h"
#include "Tandri/Views/Settings/SettingsCalendarActions.h"
#include "tests/Tandri/Views/Settings/SettingsTabFixture.h"

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;
using platform::eventkit::AuthorizationStatus;

namespace {

class SettingsCalendarsTest : public SettingsTabFixture {
protected:
    // Returns the identifier that the store assigned, which is what the selection holds; titles
    // are not unique.
    std::string addCalendar(const std::string& title, bool writable) {
        auto added = calendarNamed(title);
        added.allowsContentModifications = writable;
        return eventStore->addCalendar(added).calendarIdentifier;
    }
    // Dereferences the lookup unchecked, so call it only when a message is on screen.
    std::string message(const HeadlessDriver& driver) const {
        return driver.readText(*driver.find("settings-calendar-message"));
    }
};

TEST_F(SettingsCalendarsTest, TheAppCalendarIsFoundInAnyCaseAndWithAccentsButOnlyAWritableOneHidesCreate) {
    // Case and accents are ignored, but the whole title has to match: Kovalts is another calendar.
    // A read-only match is still selected, yet Create stays on offer because nothing can be
    // written to it.
    const struct {
        const char* title;
        bool writable;
        bool createShown;
        bool selected; // with nothing selected before
    } cases[] = {{"KOVALT", true, false, true},
                 {"Kóvalt", true, false, true},
                 {"Kovalt", false, true, true},
                 {"Kovalts", true, true, false}};
    for (const auto& c : cases) {
        const std::string id = addCalendar(c.title, c.writable);
        // Has to come before the tab opens, since it is opening that selects a matching calendar,
        // and only into an empty selection.
        settings.setSelectedCalendarIDs({});
        auto driver = openTab();
        EXPECT_EQ(driver->find("settings-create-calendar").has_value(), c.createShown) << c.title;
        EXPECT_EQ(settings.selectedCalendarIDs().get().contains(id), c.selected) << c.title;
        // The store is kept across cases; a leftover writable match would hide Create in the
        // following ones.
        eventStore->removeCalendar(id);
    }
}

TEST_F(SettingsCalendarsTest, LoadingNeverAddsTheAppCalendarToASelectionAndCreatingDoes) {
    // Read-only, so that Create is offered although a calendar of that name already exists.
    const std::string appCalendar = addCalendar("Kovalt", false);
    auto driver = openTab();
    // Something was selected before, so loading leaves the match out.
    EXPECT_EQ(settings.selectedCalendarIDs().get(), std::set<std::string>{home.calendarIdentifier});
    driver->tap(*driver->find("settings-create-calendar"));
    EXPECT_EQ(message(*driver), "Shared calendar is ready.");
    const auto selected = settings.selectedCalendarIDs().get();
    // Home plus one more. As the read-only calendar is ruled out below, the second has to be the
    // newly created one.
    EXPECT_EQ(selected.size(), 2u);
    EXPECT_TRUE(selected.contains(home.calendarIdentifier));
    EXPECT_FALSE(selected.contains(appCalendar));
    EXPECT_FALSE(driver->find("settings-create-calendar"));
}

TEST_F(SettingsCalendarsTest, TheAccessRowAsksOnlyWhenNeverAskedAndSendsToSettingsOtherwise) {
    // The three statuses already decided carry a granting answer on purpose: had the tab asked,
    // access would be granted and the message would differ. A refused prompt sends the user to
    // Settings, while a request that failed with an error does not.
    const struct {
        AuthorizationStatus status;
        std::optional<bool> grants; // absent: the request fails
        AppLanguage language;
        const char* message;
        bool opensSettings;
    } cases[] = {
        {AuthorizationStatus::denied, true, AppLanguage::english,
         "Calendar access must be changed in iPhone Settings.", true},
        {AuthorizationStatus::restricted, true, AppLanguage::chinese,
         "需要在 iPhone 设置中更改日历访问权限。", true},
        {AuthorizationStatus::writeOnly, true, AppLanguage::english,
         "Calendar access must be changed in iPhone Settings.", true},
        {AuthorizationStatus::notDetermined, true, AppLanguage::english,
         "Calendar access granted. Select calendars below, then sync.", false},
        {AuthorizationStatus::notDetermined, false, AppLanguage::chinese,
         "未获得日历访问权限。请打开设置启用。", true},
        {AuthorizationStatus::notDetermined, std::nullopt, AppLanguage::english,
         "Calendar access request failed.", false},
    };
    for (const auto& c : cases) {
        settings.setAppLanguage(c.language);
        eventStore->setAuthorizationStatus(c.status);
        if (c.grants)
            eventStore->setAccessRequestAnswer(*c.grants);
        // Set in each case, also to nothing, so that an error from one case cannot leak into
        // another.
        eventStore->setAccessRequestError(
            c.grants ? std::nullopt
                     : std::optional(platform::eventkit::EventStoreError(
                           platform::eventkit::EventStoreErrorCode::notAuthorized, "prompt failed")));
        auto driver = openTab();
        // Without access the default visibility picker is not shown; the granted case checks
        // further down that it appears.
        EXPECT_FALSE(driver->find("settings-default-visibility")) << c.message;
        driver->tap(*driver->find("settings-calendar-access-button"));
        driver->runUntilIdle();
        if (c.status == AuthorizationStatus::notDetermined) {
            // The prompt is held: the tab has drawn its waiting row, and a second tap asks nothing.
            ASSERT_EQ(calls.size(), 1u) << c.message;
            const auto row = *driver->find("settings-calendar-access-button");
            EXPECT_FALSE(driver->isEnabled(row));
            EXPECT_FALSE(driver->find("settings-calendar-message"));
            driver->tap(row);
            EXPECT_EQ(calls.size(), 1u);
            calls.runAll(actor);
            driver->runUntilIdle();
        }
        // For the decided statuses this shows that no request was queued; for the others the queue
        // was just run empty.
        EXPECT_EQ(calls.size(), 0u);
        // Comparing the optional with true is false for an absent answer as well, so this covers
        // the granted prompt alone.
        if (c.grants == true && c.status == AuthorizationStatus::notDetermined) {
            EXPECT_FALSE(driver->find("settings-calendar-access-button"));
            EXPECT_TRUE(driver->find("settings-default-visibility"));
        }
        EXPECT_EQ(message(*driver), c.message);
        EXPECT_EQ(driver->openedURLs().size(), c.opensSettings ? 1u : 0u) << c.message;
        if (c.opensSettings) {
            EXPECT_EQ(driver->openedURLs().front().scheme, "app-settings");
        }
        // A failed request reports in two places, the calendar message and the tab's general
        // error; a refusal uses just the first.
        EXPECT_EQ(driver->find("settings-error-message").has_value(), !c.grants.has_value()) << c.message;
    }
}

TEST_F(SettingsCalendarsTest, WithAccessEachCalendarTogglesItsSelectionAndTheFooterNamesThePartner) {
    const std::string work = addCalendar("Work", true);
    auto driver = openTab();
    const auto toggles = driver->findAll("settings-calendar-toggle");
    ASSERT_EQ(toggles.size(), 2u);
    // Home was there before Work was added, so index 0 is home and index 1 is work. One goes from
    // off to on and the other from on to off, covering both directions.
    driver->setToggle(toggles[1], true);
    EXPECT_TRUE(settings.selectedCalendarIDs().get().contains(work));
    driver->setToggle(toggles[0], false);
    EXPECT_FALSE(settings.selectedCalendarIDs().get().contains(home.calendarIdentifier));
    EXPECT_NE(driver->readText(*driver->find("settings-calendars-footer")).find("Bob"), std::string::npos);
    EXPECT_FALSE(driver->find("settings-other-devices"));
    // A calendar switched on only on another device, which this one cannot match.
    settings.setRelayedCalendarReferences({{"iCloud", "Gym"}});
    // The store was changed from outside the driver, so the tab has to redraw before the new row
    // can be found.
    driver->runUntilIdle();
    EXPECT_NE(driver->readText(*driver->find("settings-other-devices")).find("Gym"), std::string::npos);

    driver->select(*driver->find("settings-default-visibility"), "hidden");
    EXPECT_EQ(settings.defaultVisibility().get(), EventVisibility::hidden);
    // The open tab changes its texts at once, without being opened again, as the Chinese labels
    // below show.
    driver->select(*driver->find("settings-language-picker"), "chinese");
    EXPECT_EQ(settings.appLanguage().get(), AppLanguage::chinese);
    EXPECT_TRUE(shows(*driver, "语言"));
    EXPECT_TRUE(shows(*driver, "要共享的日历"));
}

} // namespace
