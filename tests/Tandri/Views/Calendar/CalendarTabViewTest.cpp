/*
 * Drives the calendar tab without a screen and checks what its node tree holds after swipes, taps,
 * saves and settings changes. A test prepares the rig's store, calendar and settings, calls show()
 * for a driver, then acts through that driver or changes the rig behind the tab's back. The actor
 * is in manual mode, so work queued on it waits for runUntilIdle(), and several tests also call
 * render() before they read the tree. Store, settings and held upload jobs belong to the fixture:
 * each show() starts a new tab on the day set by the constructor, but data from earlier passes of
 * a loop is still there.
 */
#include "Tandri/Views/Calendar/CalendarTabView.h"

#include "CalendarEventSamples.h"
#include "CalendarTabRig.h"
#include "CalendarViewFixture.h"
#include "CreateInviteFormFixture.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;

namespace {

// The tab over a real store, the in-memory calendar store and the settings of
// the sync rig, shown on Wednesday 11 March 2026 at 10:00 in Berlin.
class CalendarTabViewTest : public CalendarViewFixture, public CalendarTabRig {
protected:
    // The actor's clock and the rig's clock are separate objects, so both are set to the same
    // moment; moving one alone would let the view and the sync side disagree about today. Mirrors
    // owned by "_partner" count as the partner's events as long as this owner ID stays set.
    CalendarTabViewTest() {
        setToday(at(2026, 3, 11, 10));
        rig.clock->set(at(2026, 3, 11, 10));
        rig.settings.setPartnerShareOwnerID("_partner");
    }

    // Every call ends in a save of its own, so a tab that is already drawn can be tested against
    // one saved change at a time.
    template <class T> void store(std::shared_ptr<T> object) {
        rig.context().insert(object);
        rig.context().save();
    }
    // The couple has set up its profile, so the guidance follows access and
    // pairing; the partner's share, once accepted, asks for the share back.
    void completeProfile(bool acceptedPartnersShare = false) {
        // The constructor has already set a partner owner, so the plain case has to clear it;
        // otherwise the guidance would ask for the share back instead of for calendar access or
        // pairing.
        if (!acceptedPartnersShare)
            rig.settings.setPartnerShareOwnerID(std::nullopt);
        rig.settings.setHasCompletedInitialProfilePrompt(true);
        rig.settings.setCurrentDisplayName("Alice");
    }

    // The rig's settings overwrite the ones environment() put in, so later changes to rig.settings
    // reach the tab. Uploads go to held workers and pile up in `workers` until a test looks at
    // them. The first runUntilIdle() lets the work of the first drawing finish before the driver
    // is handed out.
    std::unique_ptr<HeadlessDriver> show() {
        EnvironmentValues values = environment(AppLanguage::english);
        values.set(settingsKey, sharedSettings());
        values.set(cloudCallWorkersKey, &heldWorkers(actor));
        auto driver = std::make_unique<HeadlessDriver>(
            actor, [this] { return tabView(); }, values);
        driver->runUntilIdle();
        return driver;
    }

    // Searches depth first: the node itself, then its children, then the nodes held in its layer
    // modifiers, which a walk over children alone would miss. The result points into the given
    // tree, so it must not be kept across a redraw; it is null when nothing matches.
    static const Node* firstNode(const Node& node, const std::function<bool(const Node&)>& matches) {
        if (matches(node))
            return &node;
        for (const auto& child : node.children)
            if (const Node* found = firstNode(child, matches))
                return found;
        for (const auto& modifier : node.modifiers)
            if (const auto* layer = std::get_if<LayerModifier>(&modifier))
                for (const auto& child : layer->layer)
                    if (const Node* found = firstNode(child, matches))
                        return found;
        return nullptr;
    }
    // Finds the swipe area by its drag handler, in the first layer only, so an open sheet is not
    // searched. The result is dereferenced unchecked: the tab must have a node that takes drags.
    static const Node& mainArea(HeadlessDriver& driver) {
        return *firstNode(driver.runtime().layers().front().tree,
                          [](const Node& node) { return node.details().drag.has_value(); });
    }
    // Reads the date title from the accessibility value of the date button, and gives an empty
    // string when the button has none.
    static std::string title(HeadlessDriver& driver) {
        return driver.nodeWith("compact-date-picker-button").accessibility.value.value_or("");
    }
    static std::optional<ScrollTarget> scrollTarget(HeadlessDriver& driver) {
        const Node* scroller = firstNode(driver.runtime().layers().front().tree, [](const Node& node) {
            return node.details().scrollTarget.has_value();
        });
        return scroller ? scroller->details().scrollTarget : std::nullopt;
    }
    // The area is looked up anew for each swipe, because its path comes from the current tree. The
    // render afterwards makes the new date readable through title().
    void swipe(HeadlessDriver& driver, Size translation) {
        driver.drag(mainArea(driver).path, translation);
        driver.runtime().render();
    }
};

// Swiping left goes forward and swiping right goes back. At 60 wide, a height of 30 still counts
// and 40 is too steep; at 49 wide, even a perfectly flat swipe is too short.
TEST_F(CalendarTabViewTest, ASwipeStepsTheDateOnlyWhenLongAndFlatEnough) {
    const struct {
        Size translation;
        std::string title;
    } cases[] = {
        {{-60, 30}, "Mar 12"}, {{-60, 40}, "Mar 11"}, {{-49, 0}, "Mar 11"},
        {{60, 0}, "Mar 10"},   {{10, 5}, "Mar 11"}, // below the minimum distance: no drag at all
    };
    // A new tab per case starts on Mar 11 again, so the steps of earlier cases don't add up.
    for (const auto& c : cases) {
        auto driver = show();
        swipe(*driver, c.translation);
        EXPECT_EQ(title(*driver), c.title) << c.translation.width << "," << c.translation.height;
    }
}

// The swipe moves the date by seven days, from Wednesday 11 March to Wednesday 4 March. The week
// title can't show which weekday is kept, so the test goes back to day mode to read it.
TEST_F(CalendarTabViewTest, InWeekModeASwipeRightShowsThePreviousWeekKeepingTheWeekday) {
    auto driver = show();
    driver->tap(*driver->find("compact-mode-week-button"));
    EXPECT_EQ(title(*driver), "Mar 9-15");
    swipe(*driver, {60, 0});
    EXPECT_EQ(title(*driver), "Mar 2-8");
    driver->tap(*driver->find("compact-mode-day-button"));
    EXPECT_EQ(title(*driver), "Mar 4") << "still a Wednesday";
}

// Starting in week mode shows that a request also switches the mode: the title becomes the single
// day "Mar 20", not a range.
TEST_F(CalendarTabViewTest, AFocusRequestShowsItsDayMarksTheJointEventAndIsCleared) {
    store(sampleInvitation("inv-1", "accepted", at(2026, 3, 20, 18), at(2026, 3, 20, 19)));
    store(sampleMirror("p1", "_partner", at(2026, 3, 21, 12), at(2026, 3, 21, 13), "Lunch"));
    auto driver = show();
    driver->tap(*driver->find("compact-mode-week-button"));

    // The request is a plain field behind a binding, so assigning it announces nothing. The first
    // render lets the tab see it, runUntilIdle() finishes the work that follows, and the second
    // render draws the outcome.
    focusRequest = CalendarFocusRequest{"inv-1", "inv-1", at(2026, 3, 20, 18)};
    driver->runtime().render();
    driver->runUntilIdle();
    driver->runtime().render();
    EXPECT_EQ(title(*driver), "Mar 20");
    EXPECT_FALSE(focusRequest) << "the root view's request is cleared";
    ASSERT_TRUE(scrollTarget(*driver));
    EXPECT_EQ(scrollTarget(*driver)->id, "joint-inv-1");

    // The date is followed even though the event ID matches nothing. Lunch is stored on Mar 21, so
    // the day is not empty, and the scroll target falls back to the timeline's initial one.
    focusRequest = CalendarFocusRequest{"none", "no-such-event", at(2026, 3, 21, 9)};
    driver->runtime().render();
    driver->runUntilIdle();
    driver->runtime().render();
    EXPECT_EQ(title(*driver), "Mar 21");
    EXPECT_EQ(scrollTarget(*driver)->id, "timeline-initial-target") << "an unknown event highlights nothing";
}

TEST_F(CalendarTabViewTest, WithoutCalendarAccessTheGuidanceCardReplacesTheTimelineAndASwipeStillMoves) {
    rig.eventStore->setAuthorizationStatus(platform::eventkit::AuthorizationStatus::denied);
    store(sampleMirror("p1", "_partner", at(2026, 3, 11, 12), at(2026, 3, 11, 13), "Lunch"));
    auto driver = show();
    EXPECT_FALSE(driver->find("calendar-setup-guidance-button"))
        << "no guidance before the profile is set up";
    // Completing the profile while the tab is on screen also checks that the card appears from a
    // settings change alone, without a new tab.
    completeProfile();
    driver->runUntilIdle();
    ASSERT_TRUE(driver->find("calendar-setup-guidance-button"));
    EXPECT_FALSE(driver->findText("Lunch"));
    EXPECT_FALSE(driver->findText("No schedules today"));
    driver->tap(*driver->find("calendar-setup-guidance-button"));
    EXPECT_EQ(openedSettings, std::vector<SettingsFocusTarget>{SettingsFocusTarget::calendarAccess});

    // The swipe area has to stay in the tree when the card takes the timeline's place, or
    // mainArea() would find no node to drag.
    swipe(*driver, {-80, 0});
    EXPECT_EQ(title(*driver), "Mar 12");
}

TEST_F(CalendarTabViewTest, TheShareBackCardSitsAboveTheTimeline) {
    // Passing true keeps "_partner" as share owner, which both selects the share-back step and
    // leaves Lunch visible as the partner's event.
    completeProfile(true);
    store(sampleMirror("p1", "_partner", at(2026, 3, 11, 12), at(2026, 3, 11, 13), "Lunch"));
    auto driver = show();
    ASSERT_TRUE(driver->find("calendar-setup-guidance-button"));
    EXPECT_TRUE(driver->findText("Lunch"));
    driver->tap(*driver->find("calendar-setup-guidance-button"));
    EXPECT_EQ(openedSettings, std::vector<SettingsFocusTarget>{SettingsFocusTarget::shareBack});
}

TEST_F(CalendarTabViewTest, ReturningToTheForegroundReadsTheCalendarAccessAgain) {
    completeProfile();
    // With pairing already started, granting access leaves no further step to ask for. Without
    // this line the pairing card would take over the same button and the last check would fail.
    rig.settings.setHasStartedPairing(true);
    rig.eventStore->setAuthorizationStatus(platform::eventkit::AuthorizationStatus::denied);
    auto driver = show();
    ASSERT_TRUE(driver->find("calendar-setup-guidance-button"));

    rig.eventStore->setAuthorizationStatus(platform::eventkit::AuthorizationStatus::fullAccess);
    // The phase starts as active, so it has to leave that value first for the return to be a
    // change. The new access status is picked up on this round trip.
    scenePhase.set(ScenePhase::background);
    driver->runUntilIdle();
    scenePhase.set(ScenePhase::active);
    driver->runUntilIdle();
    driver->runtime().render();
    EXPECT_FALSE(driver->find("calendar-setup-guidance-button"));
}

TEST_F(CalendarTabViewTest, AnEmptyDayShowsTheEmptyStateThatAPullSyncs) {
    auto driver = show();
    ASSERT_TRUE(driver->findText("No schedules today"));
    // The count of exactly one also shows that drawing the tab begins no sync run by itself.
    driver->pullToRefresh(mainArea(*driver).path);
    EXPECT_EQ(rig.runsBegun(), 1);
}

TEST_F(CalendarTabViewTest, AnEventAddedWhileASheetWasOpenShowsOnceItCloses) {
    store(sampleMirror("p1", "_partner", at(2026, 3, 11, 12), at(2026, 3, 11, 13), "Lunch"));
    auto driver = show();
    driver->tap(*driver->find("compact-date-picker-button"));
    ASSERT_EQ(driver->layerCount(), 2u);
    // The event goes straight into the calendar store while the sheet covers the tab, so the tab
    // has to catch up once the sheet is dismissed.
    rig.addEvent("Dentist", at(2026, 3, 11, 15));
    driver->dismissSheet();
    driver->runtime().render();
    EXPECT_TRUE(driver->findText("Dentist"));
}

// Week mode is chosen first and Mar 18 lies outside the shown Mar 9-15, so the send must change
// both the week and the mode for the checks to hold.
TEST_F(CalendarTabViewTest, TheCreateButtonOpensTheFormWhoseSendShowsTheNewEventOnItsDay) {
    // The invitation's event goes to "Kovalt", a calendar the send shares only then.
    for (const bool invite : {false, true}) {
        auto driver = show();
        driver->tap(*driver->find("compact-mode-week-button"));
        driver->tap(*driver->find("compact-create-invite-button"));
        ASSERT_EQ(driver->layerCount(), 2u);
        ASSERT_TRUE(driver->findText("New Invite"));
        if (!invite)
            driver->setToggle(*driver->find("create-invite-partner-toggle"), false);
        // Both passes write to the same store and the same day, so the titles differ; otherwise
        // the second pass could find the event of the first.
        const std::string eventTitle = invite ? "Picnic" : "Dentist";
        driver->type(firstControl(*driver, NodeKind::textField, "Title")->path, eventTitle);
        const Node* date = firstControl(*driver, NodeKind::datePicker, "Date");
        // The picker event carries its date as text, in seconds since the reference date.
        driver->runtime().dispatch(UiEvent{date->path, UiEventKind::setDate,
                                           std::to_string(at(2026, 3, 18).secondsSinceReferenceDate)});
        driver->runUntilIdle();
        driver->tap(*driver->find("create-invite-send-button"));
        driver->runtime().render();

        EXPECT_EQ(driver->layerCount(), 1u);
        EXPECT_EQ(title(*driver), "Mar 18") << "the next week's day";
        EXPECT_TRUE(driver->isSelected(*driver->find("compact-mode-day-button")));
        EXPECT_TRUE(driver->findText(eventTitle)) << "the own lane shows the new event";
        EXPECT_EQ(workers.size(), 1u) << "the upload waits for its worker";
        // The held job is dropped without being run, so the next pass again counts exactly one
        // upload.
        workers.clear();
    }
}

TEST_F(CalendarTabViewTest, TheNightBandNamesTheFoldedHoursAndOpensThem) {
    store(sampleMirror("p1", "_partner", at(2026, 3, 12, 12), at(2026, 3, 12, 13), "Lunch"));
    auto driver = show();
    swipe(*driver, {-60, 0});
    const auto band = driver->find("timeline-night-band");
    ASSERT_TRUE(band);
    EXPECT_EQ(driver->readText(*band), "00:00 – 08:00 · Both free");
    driver->tap(*band);
    driver->runtime().render();
    // The band keeps its place and text when opened, so only its chevron tells the two states
    // apart. It is looked up again because the tap and render produced a new tree.
    EXPECT_EQ(driver->readText(*driver->find("timeline-night-band")), "00:00 – 08:00 · Both free");
    EXPECT_EQ(driver->nodeWith("timeline-night-band").children.at(0).children.at(0).symbol, "chevron.up");
}

TEST_F(CalendarTabViewTest, ADisplayedEventShowsTheCommentsOfItsStoredMirror) {
    // Counts circles stroked with a line width of 1.5, in children and in layer modifiers alike.
    // It is a std::function because the lambda calls itself through the captured name.
    const std::function<int(const Node&)> dots = [&dots](const Node& node) {
        int count = node.kind == NodeKind::shape && node.shape.kind == ShapeKind::circle &&
                    node.shape.stroke && node.shape.stroke->lineWidth == 1.5;
        for (const auto& child : node.children)
            count += dots(child);
        for (const auto& modifier : node.modifiers)
            if (const auto* layer = std::get_if<LayerModifier>(&modifier))
                for (const auto& child : layer->layer)
                    count += dots(child);
        return count;
    };
    const auto dotCount = [&dots](HeadlessDriver& driver) {
        return dots(driver.runtime().layers().front().tree);
    };
    // The tab keeps what it knows of comments between drawings: a save of
    // either the comment or the stored twin after the first drawing still
    // shows. Each case adds one more event to the day.
    struct Case {
        const char* name;
        bool commentFirst;
        const char* title;
        int hour;
    };
    const Case cases[] = {{"comment saved after the tab drew", false, "Dentist", 15},
                          {"stored twin saved after the tab drew", true, "Haircut", 17}};
    for (const auto& c : cases) {
        const std::string id = std::string("stored-") + c.title;
        // A comment reaches the displayed event in two hops: the event's key matches the mirrorKey
        // of the stored mirror, and the comment names that mirror's ID. For Dentist the ID is
        // "stored-Dentist" and the comment is "c-stored-Dentist". With either record missing there
        // is no dot, which is why the order of saving matters.
        const auto event = rig.addEvent(c.title, at(2026, 3, 11, c.hour));
        auto stored = sampleMirror(id, "_alice", event.startDate, event.endDate, c.title);
        stored->mirrorKey = rig.keyOf(event);
        auto note = comment("c-" + id, "_partner");
        note->eventMirrorID = id;
        if (c.commentFirst)
            store(note);
        else
            store(stored);
        auto driver = show();
        // The count is taken for each case, since the store still holds the event and comment of
        // the case before; only the increase by one belongs to this save.
        const int before = dotCount(*driver);
        if (c.commentFirst)
            store(stored);
        else
            store(note);
        driver->runtime().render();
        EXPECT_EQ(dotCount(*driver), before + 1) << c.name << ": the comment dot of the display mirror";
    }
}

TEST_F(CalendarTabViewTest, WhatTheTabKeepsBetweenDrawingsFollowsSavesAndThePartner) {
    const auto lunch = sampleMirror("p1", "_partner", at(2026, 3, 11, 12), at(2026, 3, 11, 13), "Lunch");
    store(lunch);
    auto driver = show();
    // Steps in turn on one tab, each after a redraw for mode taps.
    struct Step {
        const char* name;
        std::function<void()> change;
        const char* shown;
        const char* gone;
    };
    // The steps build on each other: Tea from the first and Dinner from the second are still
    // needed later. The partner's event is deleted by setting deletedAt on the shared object and
    // saving, which is why `lunch` is kept. Changing the partner to "_someone" hides the events of
    // "_partner", while the accepted invitation stays.
    const Step steps[] = {
        {"a partner's event saved",
         [&] { store(sampleMirror("p2", "_partner", at(2026, 3, 11, 15), at(2026, 3, 11, 16), "Tea")); },
         "Tea", "No schedules today"},
        {"an accepted invitation saved",
         [&] {
             store(sampleInvitation("inv-1", "accepted", at(2026, 3, 11, 18), at(2026, 3, 11, 19), "Dinner"));
         },
         "Dinner", nullptr},
        {"the partner's event deleted",
         [&] {
             lunch->deletedAt = at(2026, 3, 11, 9);
             rig.context().save();
         },
         "Tea", "Lunch"},
        {"another partner", [&] { rig.settings.setPartnerShareOwnerID("_someone"); }, "Dinner", "Tea"},
    };
    for (const auto& step : steps) {
        // The two taps end in day mode, so the tab has just drawn the old state when the change
        // arrives, and the texts are looked for in the day view.
        driver->tap(*driver->find("compact-mode-week-button"));
        driver->tap(*driver->find("compact-mode-day-button"));
        step.change();
        driver->runtime().render();
        EXPECT_TRUE(driver->findText(step.shown)) << step.name;
        // A null `gone` means the step removes nothing, so there is no text to look for.
        if (step.gone) {
            EXPECT_FALSE(driver->findText(step.gone)) << step.name;
        }
    }
}

TEST_F(CalendarTabViewTest, TappingABlockOrCardOpensItsDetailSheetInBothModes) {
    store(sampleMirror("p1", "_partner", at(2026, 3, 11, 12), at(2026, 3, 11, 13), "Lunch"));
    store(sampleInvitation("inv-1", "accepted", at(2026, 3, 11, 18), at(2026, 3, 11, 19), "Dinner"));
    // Here `title` is the loop's string and hides the helper of the same name. Each combination
    // gets a new tab, so week mode from one pass does not carry into the next.
    for (const bool week : {false, true})
        for (const std::string title : {"Lunch", "Dinner"}) {
            auto driver = show();
            if (week)
                driver->tap(*driver->find("compact-mode-week-button"));
            driver->tap(*driver->findText(title));
            ASSERT_EQ(driver->layerCount(), 2u) << title << (week ? " in week mode" : "");
            EXPECT_NE(driver->nodeWith("event-header").readableText().find(title), std::string::npos)
                << driver->topLayer().tree.readableText();
            driver->dismissSheet();
            EXPECT_EQ(driver->layerCount(), 1u);
        }
}

TEST_F(CalendarTabViewTest, TheTodayButtonShowsOnOtherDaysAndTheOwnLaneFollowsTheAppLanguage) {
    auto driver = show();
    EXPECT_FALSE(driver->find("compact-today-button"));
    swipe(*driver, {-60, 0});
    driver->tap(*driver->find("compact-today-button"));
    driver->runtime().render();
    EXPECT_EQ(title(*driver), "Mar 11");
    EXPECT_FALSE(driver->find("compact-today-button"));

    // With an event on the day the lanes are drawn instead of the empty state, so the own lane's
    // label is there to read. The language is changed on the open tab, and runUntilIdle() lets it
    // react.
    store(sampleMirror("p1", "_partner", at(2026, 3, 11, 12), at(2026, 3, 11, 13), "Lunch"));
    rig.settings.setAppLanguage(AppLanguage::chinese);
    driver->runUntilIdle();
    driver->runtime().render();
    EXPECT_TRUE(driver->findText("我"));
}

} // namespace
