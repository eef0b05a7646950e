/*
 * Exercises the view runtime from the outside: small views are drawn by a HeadlessDriver, then
 * taps, raw events, clock steps and changed data are fed in, and the redrawn tree, the layer stack
 * and the logs are read back. Where a root closure captures a test's locals by reference, a
 * changed plain variable shows at the next render, while observables and view state bring their
 * own redraw. Views write to counters and logs through raw pointers, which works because the tests
 * declare those before the driver, so they outlive it.
 */
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "tests/Platform/UI/CounterView.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

using test_support::Counter;

class ViewRuntimeTest : public ::testing::Test {
protected:
    // In manual mode queued work runs when the test has it drained, so redraws and tasks happen at
    // known points.
    ViewRuntimeTest() { actor.setManualMode(true); }
    platform::MainActor actor;
};

TEST_F(ViewRuntimeTest, StateFollowsListIdentityAcrossReorderingAndDropsWithTheView) {
    std::vector<std::string> names{"a", "b"};
    HeadlessDriver driver(actor, [&] {
        // The key is the name itself, so a view's state goes by name and not by its place in the
        // list.
        return vstack(forEach(
            names, [](const std::string& name) { return name; },
            [](const std::string& name) { return view(Counter{name}); }));
    });
    driver.tap(*driver.find("counter-b"));
    driver.tap(*driver.find("counter-b"));
    EXPECT_EQ(driver.readText(*driver.find("counter-b")), "b 2");

    // A plain vector tells nobody it changed, hence the explicit render. b moves from second place
    // to first and must take its 2 along.
    names = {"b", "a"};
    driver.runtime().render();
    EXPECT_EQ(driver.readText(*driver.find("counter-b")), "b 2");
    EXPECT_EQ(driver.readText(*driver.find("counter-a")), "a 0");

    // One render without b is enough to drop its state: the same name coming back starts at 0.
    names = {"a"};
    driver.runtime().render();
    names = {"a", "b"};
    driver.runtime().render();
    EXPECT_EQ(driver.readText(*driver.find("counter-b")), "b 0");
}

// Reads one observable and reports through its pointers what the runtime made of it: value changes
// as pairs of old and new, and the starts of its task.
struct Watcher {
    platform::Observable<int>* source;
    std::vector<std::pair<int, int>>* changes;
    std::vector<std::string>* started;
    Node body(ViewContext& context) const {
        // Reading through get during the body is what ties the view to the source; no subscription
        // is written out.
        const int value = source->get();
        // Not called for the first render, which has no old value to compare with.
        context.onChange<int>("value", value, [changes = changes](const int& old, const int& now) {
            changes->push_back({old, now});
        });
        // The second argument is the key that decides about a restart. Whole-number division gives
        // 1 and 2 the same key, 0, so the task is left alone, while 12 gives key 1 and starts it
        // again.
        context.task("load", std::to_string(value / 10),
                     [started = started, value](const platform::CancellationToken&) {
                         // Logs the value captured by the render that started the task, so after
                         // 1, 2 and 12 the log holds load 1 and load 12.
                         started->push_back("load " + std::to_string(value));
                     });
        return text("value " + std::to_string(value)).accessibilityIdentifier("value");
    }
};

TEST_F(ViewRuntimeTest, ObservationRedrawsOnChangeFiresOnlyOnRealChangesAndKeyedTasksRestart) {
    platform::Observable<int> source(1);
    std::vector<std::pair<int, int>> changes;
    std::vector<std::string> started;
    HeadlessDriver driver(actor, [&] { return view(Watcher{&source, &changes, &started}); });
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(started, std::vector<std::string>{"load 1"});

    source.set(2);
    driver.runUntilIdle();
    EXPECT_EQ(driver.readText(*driver.find("value")), "value 2");
    driver.runtime().render(); // a redraw without a change
    driver.runUntilIdle();
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(started, std::vector<std::string>{"load 1"});

    source.set(12);
    driver.runUntilIdle();
    EXPECT_EQ(started, (std::vector<std::string>{"load 1", "load 12"}));
}

// Reads the first observable or the second, as the test chooses.
struct Chooser {
    // Points to the optional and not into it, so the test can destroy the observable and build
    // another in the same storage.
    std::optional<platform::Observable<int>>* first;
    platform::Observable<int>* second;
    const bool* watchesFirst;
    int* renders;
    Node body(ViewContext& context) const {
        ++*renders;
        const int value = *watchesFirst ? first->value().get() : second->get();
        return text("value " + std::to_string(value)).accessibilityIdentifier("value");
    }
};

TEST_F(ViewRuntimeTest, AViewRedrawsForWhatItsLastRenderReadEvenAtAReusedAddress) {
    std::optional<platform::Observable<int>> first(std::in_place, 1);
    platform::Observable<int> second(10);
    bool watchesFirst = true;
    int renders = 0;
    HeadlessDriver driver(actor, [&] { return view(Chooser{&first, &second, &watchesFirst, &renders}); });

    // A new observable where the old one lived is followed in its own right.
    first.reset();
    // emplace builds in the optional's own storage, so the new observable has the old one's
    // address. Telling observables apart by address alone could take it for the one already
    // followed and miss the set to 3.
    first.emplace(2);
    driver.runtime().render();
    first->set(3);
    driver.runUntilIdle();
    EXPECT_EQ(driver.readText(*driver.find("value")), "value 3");

    watchesFirst = false;
    driver.runtime().render();
    // Taken after the render that read only second, so the redraw caused by the switch is not
    // counted.
    const int rendersBefore = renders;
    first->set(4);
    driver.runUntilIdle();
    EXPECT_EQ(renders, rendersBefore) << "an observable no longer read redraws nothing";
    second.set(11);
    driver.runUntilIdle();
    EXPECT_EQ(driver.readText(*driver.find("value")), "value 11");
}

// What a screen reads of a store that is no view: one value through a plain
// function of it, one only through a control's binding, one only in the
// content of the sheet it shows.
struct Profile {
    platform::Observable<int> age{30};
    platform::Observable<bool> isPublic{false};
    platform::Observable<std::string> nickname{"Ann"};
    // Read neither by the screen nor by its sheet, so setting it must leave the render count
    // alone.
    platform::Observable<int> unread{0};
};

// Takes no context: the read is noticed because it happens while the body runs, whoever makes it.
std::string ageText(const Profile& profile) {
    return "age " + std::to_string(profile.age.get());
}

struct ProfileScreen {
    Profile* profile;
    int* renders;
    Node body(ViewContext&) const {
        ++*renders;
        // The closures below capture this copy of the pointer, so they do not depend on how long
        // this struct lives.
        Profile* shown = profile;
        return vstack({text(ageText(*shown)).accessibilityIdentifier("age"),
                       toggle("Public", Binding<bool>([shown] { return shown->isPublic.get(); },
                                                      [shown](bool on) { shown->isPublic.set(on); }))})
            .present(sheet(Binding<bool>::constant(true), [shown] {
                return text(shown->nickname.get()).accessibilityIdentifier("nickname");
            }));
    }
};

TEST_F(ViewRuntimeTest, AViewFollowsEveryObservableItsRenderReadsAndNothingElse) {
    Profile profile;
    int renders = 0;
    HeadlessDriver driver(actor, [&] { return view(ProfileScreen{&profile, &renders}); });
    EXPECT_EQ(driver.readText(*driver.find("nickname")), "Ann");

    profile.age.set(31);
    driver.runUntilIdle();
    EXPECT_EQ(driver.readText(*driver.find("age")), "age 31") << "read through a plain function";

    int before = renders;
    // Exactly one more render is expected: a missed read would give none, and a redraw for each
    // reader could give more.
    profile.isPublic.set(true);
    driver.runUntilIdle();
    EXPECT_EQ(renders, before + 1) << "read only through the toggle's binding";

    // The sheet is held open by a constant binding, so its content is drawn and the new name has
    // somewhere to show.
    profile.nickname.set("Annie");
    driver.runUntilIdle();
    EXPECT_EQ(driver.readText(*driver.find("nickname")), "Annie") << "read only in the sheet's content";

    before = renders;
    profile.unread.set(3);
    driver.runUntilIdle();
    EXPECT_EQ(renders, before) << "never read, never followed";
}

// Hands the test two things that can be held after the view is gone: a copy of its task's
// cancellation token and a handle to its state.
struct TaskOwner {
    std::vector<platform::CancellationToken>* tokens;
    State<std::string>* escaped;
    Node body(ViewContext& context) const {
        auto note = context.state<std::string>("note", "");
        *escaped = note;
        // The key is the same in each render, so a redraw is no reason to start the task again and
        // tokens keeps one entry.
        context.task("life", "", [tokens = tokens](const platform::CancellationToken& token) {
            tokens->push_back(token);
        });
        return text(note.get());
    }
};

TEST_F(ViewRuntimeTest, TasksAreCancelledWhenTheViewGoesAndEscapedStateStaysSafe) {
    bool shown = true;
    std::vector<platform::CancellationToken> tokens;
    State<std::string> escaped;
    // Swapping the view for a spacer takes it out of the tree at the next render.
    HeadlessDriver driver(actor, [&] { return shown ? view(TaskOwner{&tokens, &escaped}) : spacer(); });
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_FALSE(tokens[0].isCancelled());

    shown = false;
    driver.runtime().render();
    EXPECT_TRUE(tokens[0].isCancelled());
    escaped.set("written after the view went"); // an unstructured task finishing late
    driver.runUntilIdle();
    EXPECT_FALSE(driver.findText("written after the view went"));
}

TEST_F(ViewRuntimeTest, EveryMinuteRedrawsAtEachMinuteOnTheVirtualClock) {
    int renders = 0;
    struct Ticker {
        int* renders;
        Node body(ViewContext& context) const {
            context.everyMinute();
            ++*renders;
            return text("tick");
        }
    };
    HeadlessDriver driver(actor, [&] { return view(Ticker{&renders}); });
    EXPECT_EQ(renders, 1);
    // One minute gives one redraw, 1 to 2. The step of 120 seconds below crosses two minutes and
    // gives two, 2 to 4, not one for the whole jump.
    driver.advance(60);
    EXPECT_EQ(renders, 2);
    driver.advance(120);
    EXPECT_EQ(renders, 4);
}

// Offers two sheets and an alert from one view, each under its own state flag, and logs what their
// callbacks do. Several tests share it and depend on its identifiers and log words.
struct Presenter {
    std::vector<std::string>* log;
    Node body(ViewContext& context) const {
        auto first = context.state("first", false);
        auto second = context.state("second", false);
        auto locked = context.state("locked", false);
        auto alerting = context.state("alerting", false);
        auto log = this->log;
        // Makes the content closure for a title. locked is read inside that closure, so a lock set
        // while the sheet is up is seen when the content is drawn again.
        auto sheetContent = [locked](std::string title) {
            return [locked, title] {
                return vstack({text(title), view(DismissButton{})})
                    .interactiveDismissDisabledIf(locked.get());
            };
        };
        return vstack(
                   {
                       button("open both",
                              [first, second] {
                                  // Both flags go up in one tap, so two sheets ask to be shown at
                                  // the same time.
                                  first.set(true);
                                  second.set(true);
                              })
                           .accessibilityIdentifier("open"),
                       button("lock", [locked] { locked.set(true); }).accessibilityIdentifier("lock"),
                       button("alert", [alerting] { alerting.set(true); }).accessibilityIdentifier("alert"),
                   })
            .present(
                sheet(first.binding(), sheetContent("first sheet"), [log] { log->push_back("first gone"); }))
            .present(sheet(second.binding(), sheetContent("second sheet"),
                           [log] { log->push_back("second gone"); }))
            .present(
                alert("Sure?", alerting.binding(),
                      {AlertButton{"Delete", ButtonRole::destructive, [log] { log->push_back("deleted"); }},
                       AlertButton{"Cancel", ButtonRole::cancel, {}}}));
    }
    // Takes dismiss from the environment it is drawn in, so the same button closes whichever of
    // the two sheets holds it and needs no binding.
    struct DismissButton {
        Node body(ViewContext& context) const {
            const auto dismiss = context.environment(dismissKey);
            return button("Done", [dismiss] { dismiss(); }).accessibilityIdentifier("done");
        }
    };
};

TEST_F(ViewRuntimeTest, SheetsShowOneAtATimeAndObeyWhetherTheyMayBeSwipedAway) {
    std::vector<std::string> log;
    HeadlessDriver driver(actor, [&] { return view(Presenter{&log}); });
    driver.tap(*driver.find("open"));
    // Root and one sheet: the second waits although its flag is already set.
    ASSERT_EQ(driver.layerCount(), 2u);
    EXPECT_TRUE(driver.findText("first sheet"));
    EXPECT_FALSE(driver.findText("second sheet"));

    // Closing the first runs its callback and lets the second up, so the count is 2 before and
    // after.
    EXPECT_EQ(driver.dismissSheet(), UiEventResult::handled);
    EXPECT_EQ(log, std::vector<std::string>{"first gone"});
    ASSERT_EQ(driver.layerCount(), 2u);
    EXPECT_TRUE(driver.findText("second sheet"));

    driver.tap(*driver.find("lock")); // under the sheet

    // The lock stops the swipe only; the Done button inside still closes the sheet with the next
    // tap.
    EXPECT_EQ(driver.dismissSheet(), UiEventResult::notAllowed);
    EXPECT_EQ(driver.layerCount(), 2u);
    EXPECT_EQ(driver.tap(*driver.find("done")), UiEventResult::handled);
    EXPECT_EQ(driver.layerCount(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"first gone", "second gone"}));
}

TEST_F(ViewRuntimeTest, AlertButtonsRunTheirActionAndCloseTheAlert) {
    std::vector<std::string> log;
    HeadlessDriver driver(actor, [&] { return view(Presenter{&log}); });
    driver.tap(*driver.find("alert"));
    ASSERT_EQ(driver.topLayer().kind, Presentation::Kind::alert);
    EXPECT_EQ(driver.topLayer().request.alertTitle, "Sure?");
    // Answering runs the button's callback and also takes the alert down, without the callback
    // clearing the flag itself.
    EXPECT_EQ(driver.answerAlert("Delete"), UiEventResult::handled);
    EXPECT_EQ(log, std::vector<std::string>{"deleted"});
    EXPECT_EQ(driver.layerCount(), 1u);
}

TEST_F(ViewRuntimeTest, ALinkOpensItsDestinationThroughTheEnvironmentsAction) {
    const auto site = *platform::Url::parse("https://github.com/a");
    const auto other = *platform::Url::parse("https://tandri.app/b");
    std::vector<std::string> openedInSheet;
    // The first link has no action of its own and ends up in the driver's list; the second carries
    // one in its environment, which takes the address instead.
    HeadlessDriver driver(actor, [&] {
        return vstack({link(text("Site"), site).accessibilityIdentifier("site"),
                       link(text("Other"), other)
                           .accessibilityIdentifier("other")
                           .environmentValue(openURLKey, OpenURLAction{[&](const platform::Url& url) {
                                                 openedInSheet.push_back(url.absoluteString);
                                             }}),
                       link(text("Off"), site).disabledIf(true).accessibilityIdentifier("off")});
    });
    // A tap on the label reaches the link around it.
    EXPECT_EQ(driver.tap(*driver.findText("Site")), UiEventResult::handled);
    EXPECT_EQ(driver.tap(*driver.find("other")), UiEventResult::handled);
    EXPECT_EQ(driver.tap(*driver.find("off")), UiEventResult::notAllowed);
    // One entry only: the tap on the disabled link opened nothing, though it has the same address
    // as the first.
    EXPECT_EQ(driver.openedURLs(), std::vector<platform::Url>{site});
    EXPECT_EQ(openedInSheet, std::vector<std::string>{other.absoluteString});
}

// A pushed page with its own count, built from what the page under it shows.
struct PushedPage {
    // A plain number handed over by the page below as it builds this one.
    int rootCount;
    Node body(ViewContext& context) const {
        const auto asked = context.state("asked", false);
        return vstack(nodes(view(Counter{"page"}), text("root at " + std::to_string(rootCount)),
                            button("Ask", [asked] { asked.set(true); }).accessibilityIdentifier("ask")))
            .navigationTitled("Details", TitleDisplayMode::inlineTitle)
            .present(alert("Sure?", asked.binding(), {AlertButton{"OK"}}));
    }
};

// The root page: a counter whose state must last through pushes, and a link the test can take away
// through showsLink.
struct LinkingPage {
    const bool* showsLink;
    Node body(ViewContext& context) const {
        auto count = context.state("count", 0);
        std::vector<Node> rows{button("root " + std::to_string(count.get()), [count] {
                                   count.set(count.get() + 1);
                               }).accessibilityIdentifier("counter-root")};
        // The closure keeps the count as it was in this render. One tap before the push makes it
        // 1, which gives the "root at 1" the test looks for.
        if (*showsLink)
            rows.push_back(navigationLink(text("More"), [rootCount = count.get()] {
                               return view(PushedPage{rootCount});
                           }).accessibilityIdentifier("more"));
        return vstack(std::move(rows));
    }
};

TEST_F(ViewRuntimeTest, ANavigationLinkPushesItsPageAndGoingBackDropsThePagesStateOnly) {
    bool showsLink = true;
    HeadlessDriver driver(actor, [&] { return view(LinkingPage{&showsLink}); });
    // Gives the root a count to lose: a dropped state would show as "root 0" after going back.
    driver.tap(*driver.find("counter-root"));
    EXPECT_EQ(driver.tap(*driver.findText("More")), UiEventResult::handled);
    ASSERT_EQ(driver.layerCount(), 2u);
    EXPECT_EQ(driver.topLayer().kind, Presentation::Kind::push);
    EXPECT_EQ(driver.topLayer().tree.details().navigationTitle, "Details");
    EXPECT_TRUE(driver.findText("root at 1"));

    // The page's own count goes to 1, so that the 0 after a new push proves a fresh state.
    driver.tap(*driver.find("counter-page"));
    driver.tap(*driver.find("ask"));
    ASSERT_EQ(driver.layerCount(), 3u) << "what the page presents goes over it";
    driver.answerAlert("OK");
    EXPECT_EQ(driver.readText(*driver.find("counter-page")), "page 1");

    // Two ways back that must act alike: the driver's call and the button drawn for the page.
    const struct {
        const char* name;
        std::function<UiEventResult()> back;
    } ways[] = {{"driver", [&] { return driver.goBack(); }},
                {"back button", [&] { return driver.tap(*driver.find("navigation-back")); }}};
    // Each pass starts with the page up at 1, goes back, pushes it again at 0 and taps it to 1.
    // That leaves things ready for the next pass, and the page still up after the last.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        EXPECT_EQ(way.back(), UiEventResult::handled);
        EXPECT_EQ(driver.layerCount(), 1u);
        EXPECT_EQ(driver.readText(*driver.find("counter-root")), "root 1");
        driver.tap(*driver.find("more"));
        EXPECT_EQ(driver.readText(*driver.find("counter-page")), "page 0");
        driver.tap(*driver.find("counter-page"));
    }
    EXPECT_EQ(driver.readText(*driver.find("navigation-back")), "‹ Back");

    // A link that goes takes its page along, and does not push again when it is back.
    showsLink = false;
    driver.runtime().render();
    EXPECT_EQ(driver.layerCount(), 1u);
    // What comes back is a link not yet tapped: the earlier push was forgotten when the link went.
    showsLink = true;
    driver.runtime().render();
    EXPECT_EQ(driver.layerCount(), 1u);
    // Only the root is left, so there is nothing to go back from.
    EXPECT_EQ(driver.goBack(), UiEventResult::unsupported);
}

// The pushed page asks the view under it for a sheet, as a page built from its tab's state does.
struct SheetUnderPushedPage {
    Node body(ViewContext& context) const {
        // Belongs to the view below, though the button that sets it sits on the page above.
        auto showsSheet = context.state("showsSheet", false);
        return vstack({navigationLink(text("More"),
                                      [showsSheet] {
                                          return button("open", [showsSheet] { showsSheet.set(true); })
                                              .accessibilityIdentifier("open");
                                      })})
            .present(sheet(showsSheet.binding(), [] { return text("the sheet"); }));
    }
};

TEST_F(ViewRuntimeTest, ASheetOfTheViewUnderAPushedPageComesUpAboveThePage) {
    HeadlessDriver driver(actor, [] { return view(SheetUnderPushedPage{}); });
    driver.tap(*driver.findText("More"));
    driver.tap(*driver.find("open"));
    // Root, page, sheet, in that order: the sheet goes on top though the view that asks for it
    // lies below the page.
    ASSERT_EQ(driver.layerCount(), 3u);
    EXPECT_EQ(driver.topLayer().kind, Presentation::Kind::sheet);
    EXPECT_TRUE(driver.findText("the sheet"));
    EXPECT_EQ(driver.runtime().layers()[1].kind, Presentation::Kind::push);

    // Leaving the page leaves the sheet of the view under it up.
    driver.goBack();
    // The page was taken out from the middle of the stack: root and sheet remain.
    ASSERT_EQ(driver.layerCount(), 2u);
    EXPECT_TRUE(driver.findText("the sheet"));
}

TEST_F(ViewRuntimeTest, EventsForUnknownNodesGoneViewsAndDisabledControlsAreRefused) {
    std::vector<std::string> log;
    bool disabled = false;
    bool tapped = false;
    HeadlessDriver driver(actor, [&] {
        return vstack(
            {view(Presenter{&log}),
             button("off", [&] { tapped = true; }).disabledIf(disabled).accessibilityIdentifier("off"),
             view(Counter{"view"}).disabledIf(disabled)});
    });
    driver.tap(*driver.find("open"));
    // The id of Done in the first sheet, kept as a copy for the stale check after both sheets are
    // gone.
    const std::string doneId = *driver.find("done");
    driver.tap(doneId);
    driver.tap(*driver.find("done")); // closes the second sheet
    ASSERT_EQ(driver.layerCount(), 1u);

    auto& runtime = driver.runtime();
    // This id was once on screen, so the answer is stale. The next three, a missing path, a layer
    // never shown and a malformed id, are unknown instead.
    EXPECT_EQ(runtime.dispatch(UiEvent{doneId, UiEventKind::tap}), UiEventResult::staleView);
    EXPECT_EQ(runtime.dispatch(UiEvent{"L0.9.9", UiEventKind::tap}), UiEventResult::unknownNode);
    EXPECT_EQ(runtime.dispatch(UiEvent{"L77.0", UiEventKind::tap}), UiEventResult::unknownNode);
    EXPECT_EQ(runtime.dispatch(UiEvent{"nonsense", UiEventKind::tap}), UiEventResult::unknownNode);
    // The node is there and enabled, but a button does not take a toggle.
    EXPECT_EQ(runtime.dispatch(UiEvent{*driver.find("open"), UiEventKind::toggle}),
              UiEventResult::unsupported);

    disabled = true;
    runtime.render();
    EXPECT_FALSE(driver.isEnabled(*driver.find("off")));
    // Refused without running the action, which the untouched flag confirms here and the unchanged
    // count confirms for the counter below.
    EXPECT_EQ(driver.tap(*driver.find("off")), UiEventResult::notAllowed);
    EXPECT_FALSE(tapped);
    // Disabling a view disables what its body draws.
    EXPECT_FALSE(driver.isEnabled(*driver.find("counter-view")));
    EXPECT_EQ(driver.tap(*driver.find("counter-view")), UiEventResult::notAllowed);
    EXPECT_EQ(driver.readText(*driver.find("counter-view")), "view 0");
}

TEST_F(ViewRuntimeTest, ControlsWriteThroughTheirBindings) {
    std::string typed;
    bool isOn = false;
    std::string choice = "day";
    // The bindings read and write the test's own locals, so the checks look at the variables and
    // not at the drawn controls.
    HeadlessDriver driver(actor, [&] {
        return form({section(
            "S", {
                     textField("Name",
                               Binding<std::string>([&] { return typed; }, [&](std::string v) { typed = v; }))
                         .accessibilityIdentifier("name"),
                     toggle("On", Binding<bool>([&] { return isOn; }, [&](bool v) { isOn = v; }))
                         .accessibilityIdentifier("on"),
                     picker("Mode",
                            Binding<std::string>([&] { return choice; }, [&](std::string v) { choice = v; }),
                            {{"day", "Day"}, {"week", "Week"}}, PickerStyle::segmented)
                         .accessibilityIdentifier("mode"),
                 })});
    });
    driver.type(*driver.find("name"), "Ad");
    // Pasting adds to what typing left there: "Ad" and "a" make "Ada".
    driver.paste(*driver.find("name"), "a");
    EXPECT_EQ(typed, "Ada");
    driver.setToggle(*driver.find("on"), true);
    EXPECT_TRUE(isOn);
    EXPECT_EQ(driver.select(*driver.find("mode"), "week"), UiEventResult::handled);
    // month is not among the picker's options, so nothing is written and choice stays at week.
    EXPECT_EQ(driver.select(*driver.find("mode"), "month"), UiEventResult::unsupported);
    EXPECT_EQ(choice, "week");
}

TEST_F(ViewRuntimeTest, GeometryReportsReachTheViewOnlyWhenTheSizeChanges) {
    std::vector<double> widths;
    HeadlessDriver driver(actor, [&] {
        return text("measured").accessibilityIdentifier("m").onGeometryChangeDo([&](Size size) {
            widths.push_back(size.width);
        });
    });
    const auto id = *driver.find("m");
    driver.reportSize(id, {300, 20});
    // The same size again is not passed on: three reports make two calls.
    driver.reportSize(id, {300, 20});
    driver.reportSize(id, {500, 20});
    EXPECT_EQ(widths, (std::vector<double>{300, 500}));
}

struct MeasuredPage {
    std::vector<double>* widths;
    Node body(ViewContext&) const {
        return text("page").accessibilityIdentifier("page").onGeometryChangeDo(
            [widths = widths](Size size) { widths->push_back(size.width); });
    }
};

TEST_F(ViewRuntimeTest, EveryGeometryObserverOfAViewHearsItsSize) {
    // One list for each observer: in a shared one, a missing call could hide behind a doubled one.
    std::vector<double> own, wrapper, outer;
    HeadlessDriver driver(actor, [&] {
        // A view measuring itself, measured again by whoever shows it, twice on one node.
        return view(MeasuredPage{&own})
            .onGeometryChangeDo([&](Size size) { wrapper.push_back(size.width); })
            .onGeometryChangeDo([&](Size size) { outer.push_back(size.width); });
    });
    // One report, and each list must hold 700 exactly once.
    driver.reportSize(*driver.find("page"), {700, 20});
    EXPECT_EQ(own, std::vector<double>{700});
    EXPECT_EQ(wrapper, std::vector<double>{700});
    EXPECT_EQ(outer, std::vector<double>{700});
}

TEST_F(ViewRuntimeTest, NavigationStacksShowTheTitleAndToolbarTheirContentDeclares) {
    HeadlessDriver driver(actor, [&] {
        return navigationStack(vstack({text("body")})
                                   .navigationTitled("Pick", TitleDisplayMode::inlineTitle)
                                   .toolbarItem(ToolbarPlacement::topBarTrailing,
                                                button("Cancel", [] {}).accessibilityIdentifier("cancel")));
    });
    // The search leads to the node that carries the title; the toolbar check below shows it to be
    // the stack, which took both over from its content.
    const auto title = driver.findText("Pick");
    ASSERT_TRUE(title);
    const Node& stack = driver.node(*title);
    ASSERT_EQ(stack.details().toolbar.size(), 1u);
    EXPECT_TRUE(driver.find("cancel"));
}

// Events find their node by path among the children, a layer's content, the
// toolbar items a stack took over from its content and a sheet's tree.
TEST_F(ViewRuntimeTest, EventsReachTheNodeOfTheirPathWhereverItSits) {
    std::vector<std::string> tapped;
    // Makes a button that logs its own name. The inner closure copies the name, since the string
    // passed in may be a temporary gone long before the tap.
    const auto tapping = [&](const std::string& name) {
        return button(name, [&tapped, name] { tapped.push_back(name); }).accessibilityIdentifier(name);
    };
    HeadlessDriver driver(actor, [&] {
        // Twelve rows reach two-digit numbers, so row-1 and row-10, one name being the beginning
        // of the other, must be told apart.
        std::vector<Node> rows;
        for (int i = 0; i < 12; ++i)
            rows.push_back(tapping("row-" + std::to_string(i)));
        // Siblings of one id share a path: as ever, the later one takes its events.
        rows.push_back(tapping("first-twin").identified("twin"));
        rows.push_back(tapping("second-twin").identified("twin"));
        bool shown = true;
        return navigationStack(
            vstack(std::move(rows))
                .background(tapping("behind"))
                .toolbarItem(ToolbarPlacement::topBarTrailing, tapping("tool"))
                .present(sheet(Binding<bool>::constant(shown), [&] { return tapping("in-sheet"); })));
    });
    // The last case finds the first twin by its identifier, yet the log must name the second.
    const struct {
        const char* identifier;
        const char* tapped;
    } cases[] = {{"row-1", "row-1"}, {"row-10", "row-10"},     {"behind", "behind"},
                 {"tool", "tool"},   {"in-sheet", "in-sheet"}, {"first-twin", "second-twin"}};
    for (const auto& c : cases) {
        tapped.clear();
        const auto id = driver.find(c.identifier);
        ASSERT_TRUE(id) << c.identifier;
        EXPECT_EQ(driver.tap(*id), UiEventResult::handled) << c.identifier;
        EXPECT_EQ(tapped, std::vector<std::string>{c.tapped}) << c.identifier;
    }
    // A path with no node behind it gives null, not the nearest node.
    EXPECT_EQ(driver.runtime().node("L0.1"), nullptr);
}

TEST_F(ViewRuntimeTest, ADragShorterThanItsMinimumDistanceIsNoDrag) {
    std::vector<Size> ended;
    HeadlessDriver driver(actor, [&] {
        return text("area")
            .onDrag(DragGesture{{}, [&](Size translation) { ended.push_back(translation); }, 20})
            .accessibilityIdentifier("area");
    });
    // The distance is measured in a straight line, not per axis, and exactly 20 already counts as
    // a drag. 12 and 15 make about 19.2, the root of 369, and fall short; -12 and 16 make 20, the
    // root of 400.
    const struct {
        Size translation;
        bool isDrag;
    } cases[] = {{{19, 0}, false}, {{12, 15}, false}, {{20, 0}, true}, {{-12, 16}, true}};
    for (const auto& c : cases) {
        ended.clear();
        driver.drag(*driver.find("area"), c.translation);
        EXPECT_EQ(ended.size(), c.isDrag ? 1u : 0u) << c.translation.width << "," << c.translation.height;
    }
}

} // namespace

// A tab's screen that counts the bodies it builds.
struct CountedScreen {
    std::string name;
    int* bodies;
    Node body(ViewContext&) const {
        ++*bodies;
        return view(Counter{name});
    }
};

// Two counted screens behind tabs, which the test can take away and bring back through showsTabs.
struct TwoTabs {
    int* firstBodies;
    int* secondBodies;
    const bool* showsTabs;
    Node body(ViewContext& context) const {
        // Asked for ahead of the early return, so each render declares it, with or without the
        // tabs.
        const auto selected = context.state<std::string>("selected", "first");
        if (!*showsTabs)
            return vstack({});
        std::vector<Node> tabs;
        // The third field is the value that select sends and the binding receives; the fourth is
        // the badge, absent here.
        tabs.push_back(
            view(CountedScreen{"first", firstBodies}).tab({"First", "calendar", "first", std::nullopt}));
        tabs.push_back(
            view(CountedScreen{"second", secondBodies}).tab({"Second", "envelope", "second", "3"}));
        return tabView(selected.binding(), std::move(tabs));
    }
};

TEST_F(ViewRuntimeTest, ATabsScreenIsBuiltOnceFirstSelectedAndKeepsItsStateAcrossSwitches) {
    int firstBodies = 0;
    int secondBodies = 0;
    bool showsTabs = true;
    HeadlessDriver driver(actor, [&] { return view(TwoTabs{&firstBodies, &secondBodies, &showsTabs}); });
    // The tab view is the root of the tree, and this copy of its path is the target of each later
    // select.
    const auto tabs = driver.topLayer().tree.path;
    driver.tap(*driver.find("counter-first"));
    EXPECT_GT(firstBodies, 0);
    EXPECT_EQ(secondBodies, 0);
    EXPECT_FALSE(driver.find("counter-second"));
    // The tab view's children are the tabs, built or not, so the second is listed with its item
    // before its screen has run a body.
    const auto& bar = driver.topLayer().tree.children;
    ASSERT_EQ(bar.size(), 2u);
    ASSERT_TRUE(bar[1].details().tabItem);
    EXPECT_EQ(bar[1].details().tabItem->badge, "3") << "an unbuilt tab still shows its item";

    EXPECT_EQ(driver.select(tabs, "second"), UiEventResult::handled);
    EXPECT_GT(secondBodies, 0);
    driver.tap(*driver.find("counter-second"));
    driver.select(tabs, "first");
    // Each counter kept its 1 while the other tab was in front.
    EXPECT_EQ(driver.readText(*driver.find("counter-first")), "first 1");
    driver.select(tabs, "second");
    EXPECT_EQ(driver.readText(*driver.find("counter-second")), "second 1");

    // A tab view shown again starts afresh: only its selected tab is built.
    driver.select(tabs, "first");
    // Taken after the second screen was built, so an unchanged count proves that the new tab view
    // does not build it on the strength of the earlier visit.
    const int secondBodiesBefore = secondBodies;
    showsTabs = false;
    driver.runtime().render();
    showsTabs = true;
    driver.runtime().render();
    EXPECT_EQ(secondBodies, secondBodiesBefore);
    EXPECT_FALSE(driver.find("counter-second"));
}

namespace {

// A tab's screen that writes down its task's starts and its comings and goings.
struct LoggedScreen {
    std::string name;
    std::vector<std::string>* log;
    Node body(ViewContext& context) const {
        // The key stays the same, so a second entry stems from a new visit and not from a changed
        // key.
        context.task("visit", "", [log = log, name = name](const platform::CancellationToken&) {
            log->push_back(name + " task");
        });
        return view(Counter{name})
            .onAppearDo([log = log, name = name] { log->push_back(name + " appears"); })
            .onDisappearDo([log = log, name = name] { log->push_back(name + " goes"); });
    }
};

// Both screens write to one log, which makes the order between them visible.
struct LoggedTabs {
    std::vector<std::string>* log;
    Node body(ViewContext& context) const {
        const auto selected = context.state<std::string>("selected", "first");
        return tabView(
            selected.binding(),
            {view(LoggedScreen{"first", log}).tab({"First", "calendar", "first", std::nullopt}),
             view(LoggedScreen{"second", log}).tab({"Second", "envelope", "second", std::nullopt})});
    }
};

} // namespace

TEST_F(ViewRuntimeTest, AKeptTabComingBackToTheFrontAppearsAgainAndStartsItsTasksAfresh) {
    std::vector<std::string> log;
    HeadlessDriver driver(actor, [&] { return view(LoggedTabs{&log}); });
    const auto tabs = driver.topLayer().tree.path;
    // Comings and goings are handled before the frame is shown, tasks start after it.
    EXPECT_EQ(log, (std::vector<std::string>{"first appears", "first task"}));
    // A count to lose, read back after the switches to show that the screen was kept.
    driver.tap(*driver.find("counter-first"));

    log.clear();
    // select also runs the work it queued, so the log is complete without a separate drain.
    driver.select(tabs, "second");
    // The tab being left is told first, then the one coming up, whose task starts last.
    EXPECT_EQ(log, (std::vector<std::string>{"first goes", "second appears", "second task"}));
    log.clear();
    driver.select(tabs, "first");
    EXPECT_EQ(log, (std::vector<std::string>{"second goes", "first appears", "first task"}));
    EXPECT_EQ(driver.readText(*driver.find("counter-first")), "first 1") << "kept, not built again";

    log.clear();
    driver.runtime().render();
    driver.runUntilIdle();
    EXPECT_TRUE(log.empty()) << "a redraw is no visit";
}

namespace {

// A tab's screen that reads what it shows once it appears, like a screen that
// asks the system for a permission each time it comes to the front.
struct RefreshedScreen {
    // A plain int, so changing it causes no redraw; the view reads it when it next appears.
    const int* source;
    Node body(ViewContext& context) const {
        // Starts at 0 and is set on appearing, which calls for another render; the text drawn
        // before that must not reach a shown frame.
        const auto shown = context.state<int>("shown", 0);
        return text("shows " + std::to_string(shown.get()))
            .accessibilityIdentifier("refreshed")
            .onAppearDo([shown, source = source] { shown.set(*source); });
    }
};

struct RefreshedTabs {
    const int* source;
    Node body(ViewContext& context) const {
        const auto selected = context.state<std::string>("selected", "first");
        return tabView(selected.binding(),
                       {view(RefreshedScreen{source}).tab({"First", "calendar", "first", std::nullopt}),
                        view(Counter{"second"}).tab({"Second", "envelope", "second", std::nullopt})});
    }
};

} // namespace

TEST_F(ViewRuntimeTest, WhatAViewSetsAsItAppearsIsInTheFirstFrameShown) {
    int source = 1;
    HeadlessDriver driver(actor, [&] { return view(RefreshedTabs{&source}); });
    const auto tabs = driver.topLayer().tree.path;
    std::vector<std::string> shown;
    // Notes the text of each frame the runtime reports, in order, and passes over frames without
    // the view.
    const auto subscription = driver.runtime().onRender([&] {
        if (driver.find("refreshed"))
            shown.push_back(driver.readText(*driver.find("refreshed")));
    });

    driver.select(tabs, "second");
    driver.runUntilIdle();
    shown.clear(); // the first tab, kept behind
    // The state still holds 1 from the first appearance, so a frame reported too early would read
    // "shows 1".
    source = 2;
    driver.select(tabs, "first");
    driver.runUntilIdle();
    // The comparison also fixes the number of frames: a second one would fail it, even with the
    // right value.
    EXPECT_EQ(shown, (std::vector<std::string>{"shows 2"})) << "the value from before it appeared was shown";
}
