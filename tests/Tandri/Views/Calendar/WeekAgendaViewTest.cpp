/*
 * Drives the weekly agenda without a screen and checks which cards react to a tap and which words
 * each language shows. The show helper sets today, builds one week with all its events on
 * Wednesday, and gives the view two callbacks that append the tapped id to a shared list. The
 * tests find cards by title and compare that list, or count how often a phrase occurs on the page.
 */
#include "Tandri/Views/Calendar/WeekAgendaView.h"

#include "CalendarEventSamples.h"
#include "CalendarViewFixture.h"
#include "Platform/UI/Views.h"

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;

namespace {

class WeekAgendaViewTest : public CalendarViewFixture {
protected:
    // The week of Wednesday 11 March 2026 with a stored own event, a partner's
    // event whose mirror is not on screen and a joint event, all on Wednesday.
    std::unique_ptr<HeadlessDriver> show(AppLanguage language) {
        setToday(at(2026, 3, 11, 8));
        const auto own = sampleMirror("m1", "_me", at(2026, 3, 11, 9), at(2026, 3, 11, 10), "Gym");
        const auto partner = sampleMirror("p1", "_p", at(2026, 3, 11, 12), at(2026, 3, 11, 13), "Lunch");
        const auto days = WeekAgendaDay::makeWeek(
            at(2026, 3, 11), {own, partner}, {sampleJoint("j1", at(2026, 3, 11, 18), at(2026, 3, 11, 19))},
            "_me", *calendar);
        // The closure copies the days and the own mirror, because it may run after this function
        // has returned. The fixture is held by pointer, so the driver must not outlive it.
        return std::make_unique<HeadlessDriver>(
            actor,
            [=, this] {
                // Only m1 is in the map of mirrors. The card of p1 is still drawn, but a tap on it
                // finds no mirror to pass on and records nothing.
                return view(WeekAgendaView{
                    days,
                    {{"m1", own}},
                    [this](const std::shared_ptr<EventMirror>& event) { selected.push_back(event->id); },
                    [this](const WeekAgendaItem& item) { selected.push_back(item.id); },
                    std::make_shared<const CalendarCommentIndex>(CalendarCommentIndex{{"j1"}, {}})});
            },
            environment(language));
    }

    static int occurrences(HeadlessDriver& driver, const std::string& text) {
        const std::string page = driver.topLayer().tree.readableText();
        int count = 0;
        // The search resumes after the whole match, so overlapping matches are not counted.
        for (auto at = page.find(text); at != std::string::npos; at = page.find(text, at + text.size()))
            ++count;
        return count;
    }

    std::vector<std::string> selected;
};

TEST_F(WeekAgendaViewTest, CardsOfMirrorsOnScreenAndJointEventsAreTappableAndEmptyDaysSayNoEvents) {
    auto driver = show(AppLanguage::english);
    driver->tap(*driver->findText("Gym"));
    driver->tap(*driver->findText("Lunch"));
    driver->tap(*driver->findText("Dinner"));
    EXPECT_EQ(selected, (std::vector<std::string>{"m1", "j1"})) << "the partner's mirror is not on screen";
    // Seven days less the Wednesday that holds the events leaves six.
    EXPECT_EQ(occurrences(*driver, "No events"), 6);
    EXPECT_TRUE(driver->findText("Together"));
    EXPECT_TRUE(driver->findText("Me · Home"));
}

TEST_F(WeekAgendaViewTest, ChineseBadgesAndWordsWithDeviceLocaleTimes) {
    auto driver = show(AppLanguage::chinese);
    EXPECT_TRUE(driver->findText("周三"));
    EXPECT_TRUE(driver->findText("共同"));
    EXPECT_TRUE(driver->findText("我 · Home"));
    // The space before AM is the narrow no-break space U+202F, which differs from a plain space.
    EXPECT_TRUE(driver->findText("9:00\u202fAM - 10:00\u202fAM"));
    EXPECT_EQ(occurrences(*driver, "暂无日程"), 6);
}

} // namespace
