/*
 * Drives lazyForEach through HeadlessDriver to check that a list or scroll view builds the rows
 * near view first, adds more as scrolling asks for them and keeps those it has built. The fixture
 * makes the counter rows and counts calls of their builder, while countBuilt counts the rows
 * present in the driver's tree. The tests that change an observable or dispatch a scroll event
 * themselves call runUntilIdle before they read the tree again. The last test checks that what a
 * late-built row reads still redraws its view.
 */
#include "Platform/Foundation/Observable.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/Views.h"
#include "tests/Platform/UI/CounterView.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

using test_support::Counter;

// Numbers count up from 0, so the names are distinct and can serve as row keys: names(3, "s")
// gives s0, s1 and s2.
std::vector<std::string> names(int count, const std::string& prefix = "") {
    std::vector<std::string> all;
    for (int i = 0; i < count; ++i)
        all.push_back(prefix + std::to_string(i));
    return all;
}

class LazyRowsTest : public ::testing::Test {
protected:
    LazyRowsTest() { actor.setManualMode(true); }

    // Counter rows, each build counted, with a plain text after them.
    Node counters(const std::vector<std::string>& rows) {
        // The name is both the row's key and the counter's label. The builder holds a pointer to
        // the fixture and may run long after this method returns, which works because each driver
        // is a local of a test body and goes before the fixture does.
        return vstack(nodes(lazyForEach(
                                rows, [](const std::string& name) { return name; },
                                [this](const std::string& name) {
                                    ++builds;
                                    return view(Counter{name});
                                }),
                            text("after the rows").accessibilityIdentifier("after")));
    }
    // Walks the whole tree and adds one for each node whose identifier starts with "counter-", the
    // given node included; the text after the rows is therefore not counted.
    static std::size_t countBuilt(const Node& node) {
        std::size_t count =
            node.accessibility.identifier && node.accessibility.identifier->starts_with("counter-");
        for (const auto& child : node.children)
            count += countBuilt(child);
        return count;
    }

    platform::MainActor actor;
    // Counts builder calls, not rows, so building a row twice would show here though countBuilt
    // stayed the same.
    int builds = 0;
};

TEST_F(LazyRowsTest, AListBuildsTheRowsNearViewAndTheRestAsThePersonScrollsKeepingEveryRowsState) {
    const auto rows = names(1000);
    HeadlessDriver driver(actor, [&] { return list(nodes(counters(rows))); });
    EXPECT_EQ(countBuilt(driver.topLayer().tree), ViewRuntime::rowsNearView);
    EXPECT_EQ(builds, static_cast<int>(ViewRuntime::rowsNearView))
        << "only the rows in and near view are built";
    EXPECT_FALSE(driver.find("counter-500"));
    // Kept to be compared with a second find once more rows have been put in before it.
    const auto after = driver.find("after");
    ASSERT_TRUE(after) << "what follows the rows is there before they all are";

    driver.tap(*driver.find("counter-0"));
    builds = 0;
    const auto far = driver.scrollTo("counter-500");
    ASSERT_TRUE(far);
    // Row 500 is the 501st from the top. The bound leaves some room beyond it, but building the
    // whole list of 1000 would fail: with 30 rows near view it is 560.
    EXPECT_LT(countBuilt(driver.topLayer().tree), 500 + 2 * ViewRuntime::rowsNearView);
    EXPECT_EQ(driver.readText(*driver.find("counter-0")), "0 1") << "a row scrolled past keeps its state";
    EXPECT_EQ(driver.find("after"), after) << "a node after the rows keeps its place as more are built";

    driver.tap(*far);
    EXPECT_EQ(driver.readText(*driver.find("counter-500")), "500 1");
    driver.scrollToEnd();
    EXPECT_EQ(countBuilt(driver.topLayer().tree), 1000u);
}

TEST_F(LazyRowsTest, NestedLazyRowsShareOneBudgetAndAListShownAgainStartsAtItsTop) {
    // With 100 rows in each section there are 10,000 counters, so a budget given to each section
    // separately would build far more than the limit checked below.
    const auto sections = names(100, "s");
    bool shown = true;
    HeadlessDriver driver(actor, [&] {
        if (!shown)
            return text("elsewhere");
        return list(nodes(lazyForEach(
            sections, [](const std::string& id) { return id; },
            [this](const std::string& id) { return section(id, nodes(counters(names(100, id + "-")))); })));
    });
    // Each section counts as a row too.
    EXPECT_LE(countBuilt(driver.topLayer().tree), ViewRuntime::rowsNearView);
    EXPECT_TRUE(driver.findText("s0"));
    EXPECT_FALSE(driver.findText("s1")) << "a section below the built rows is not built";
    ASSERT_TRUE(driver.scrollTo("counter-s2-50"));
    // Two full sections and rows 0 to 50 of the third make 251 counters down to the target.
    EXPECT_LT(countBuilt(driver.topLayer().tree), 251 + ViewRuntime::rowsNearView);

    shown = false;
    // This render takes the list out of the tree. Without it the next one would find the same list
    // still there, with its built rows kept, and nothing would start at the top again.
    driver.runtime().render();
    shown = true;
    driver.runtime().render();
    EXPECT_FALSE(driver.find("counter-s2-50"));
    EXPECT_LE(countBuilt(driver.topLayer().tree), ViewRuntime::rowsNearView);
}

TEST_F(LazyRowsTest, WithoutAScrollerEveryRowIsBuiltAndAScrollTargetBringsItsRowIn) {
    const auto rows = names(200);
    {
        // The inner block ends this driver before another is made on the same actor.
        HeadlessDriver driver(actor, [&] { return counters(rows); });
        EXPECT_EQ(countBuilt(driver.topLayer().tree), 200u)
            << "nothing scrolls outside a list or scroll view";
    }
    HeadlessDriver driver(actor, [&] {
        // The target names the row's key, "150", and not its identifier, counter-150. It is the
        // 151st row, hence the 151 in the bound below.
        return scrollView(counters(rows)).scrolledTo(ScrollTarget{"150", Alignment::center()});
    });
    EXPECT_TRUE(driver.find("counter-150"));
    EXPECT_LT(countBuilt(driver.topLayer().tree), 151 + ViewRuntime::rowsNearView);
}

TEST_F(LazyRowsTest, ThePageGetsAMarkWhereTheBuiltRowsEndAndOnlyItTakesScrolls) {
    const auto rows = names(100);
    HeadlessDriver driver(actor, [&] { return list(nodes(counters(rows))); });
    const std::string html = HtmlRenderer::render(driver.runtime().layers());
    // This name hides the list function for the rest of the test. The path is copied into mark
    // before the scrolls below, so mark does not depend on this reference staying valid.
    const auto& list = driver.topLayer().tree;
    const std::string mark = list.path + ".0.more";
    EXPECT_NE(html.find("data-more=\"" + mark + "\" data-built=\"30\" data-left=\"70\""), std::string::npos)
        << html;

    // Sends one scroll event to a node, lets the work it causes finish so that the tree can be
    // read at once, and passes on what dispatch answered. The index says how many rows should be
    // built: 45 leaves 45.
    const auto scroll = [&](const std::string& node, int index) {
        UiEvent event{node, UiEventKind::scroll};
        event.index = index;
        const auto result = driver.runtime().dispatch(event);
        driver.runUntilIdle();
        return result;
    };
    EXPECT_EQ(scroll(*driver.find("counter-0"), 60), UiEventResult::unsupported);
    // A negative index is refused, while one beyond the end is accepted and stops at the last row:
    // 1000 builds the 100 there are.
    EXPECT_EQ(scroll(mark, -1), UiEventResult::unsupported);
    EXPECT_EQ(scroll(mark, 45), UiEventResult::handled);
    EXPECT_EQ(countBuilt(driver.topLayer().tree), 45u);
    EXPECT_EQ(scroll(mark, 10), UiEventResult::handled);
    EXPECT_EQ(countBuilt(driver.topLayer().tree), 45u) << "a list scrolled back keeps the rows it built";
    EXPECT_EQ(scroll(mark, 1000), UiEventResult::handled);
    EXPECT_EQ(countBuilt(driver.topLayer().tree), 100u);
    // With no rows left to build, the mark itself goes away.
    EXPECT_EQ(HtmlRenderer::render(driver.runtime().layers()).find("data-more"), std::string::npos);
}

// Rows that show a setting's text; they are built after the body returns.
struct Greetings {
    // Neither pointer is owned: the names and the greeting must outlive the view, so the test
    // declares both before its driver.
    const std::vector<std::string>* names;
    platform::Observable<std::string>* greeting;
    Node body(ViewContext&) const {
        // The row builder copies the greeting pointer instead of capturing this, so it does not
        // need this Greetings value to be alive when a row is built later.
        return list(nodes(lazyForEach(
            *names, [](const std::string& name) { return name; },
            [greeting = greeting](const std::string& name) {
                return text(greeting->get() + " " + name).accessibilityIdentifier("greeting-" + name);
            })));
    }
};

TEST_F(LazyRowsTest, WhatABuiltRowReadsRedrawsItsView) {
    const auto rows = names(100);
    platform::Observable<std::string> greeting("hello");
    HeadlessDriver driver(actor, [&] { return view(Greetings{&rows, &greeting}); });
    greeting.set("hi");
    driver.runUntilIdle();
    EXPECT_EQ(driver.readText(*driver.find("greeting-0")), "hi 0");
    // Row 90 lies outside the first build, so its read of the greeting happens during a scroll.
    // The next change shows that such a read is tracked just as those of the first rows are.
    const auto far = driver.scrollTo("greeting-90");
    ASSERT_TRUE(far);
    greeting.set("hey");
    driver.runUntilIdle();
    EXPECT_EQ(driver.readText(*driver.find("greeting-90")), "hey 90");
}

} // namespace
