/*
 * Draws one day of the timeline in a headless driver and checks what a user would see and touch.
 * The fixture builds the view from sample events of both people, and its callbacks write the ids
 * of tapped events into one shared list. One test compares the drawn frames and the order of the
 * taps; the other checks which texts follow the app language and which follow the device's locale.
 */
#include "Tandri/Views/Calendar/DayTimelineView.h"

#include "CalendarEventSamples.h"
#include "CalendarViewFixture.h"
#include "Platform/UI/Views.h"

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;

namespace {

// One day drawn 390 points wide: lanes of 157.
class DayTimelineViewTest : public CalendarViewFixture {
protected:
    std::unique_ptr<HeadlessDriver> show(MirrorList mine, MirrorList partner,
                                         std::vector<JointScheduleEvent> joint,
                                         AppLanguage language = AppLanguage::english) {
        setToday(at(2026, 3, 10, 8));
        // The view closure copies the event lists, because the driver may build the view again
        // after this method has returned. The night switch and the tapped ids stay in the fixture,
        // which therefore has to outlive the driver.
        return std::make_unique<HeadlessDriver>(
            actor,
            [=, this] {
                return view(DayAlignedTimelineView{
                    at(2026, 3, 11), "Me", mine, joint, std::nullopt, "Sam", partner,
                    Binding<bool>([this] { return nightOpen; }, [this](bool open) { nightOpen = open; }), 390,
                    [this](const std::shared_ptr<EventMirror>& event) { selected.push_back(event->id); },
                    [this](const JointScheduleEvent& event) { selected.push_back(event.id); },
                    std::make_shared<const CalendarCommentIndex>(), DayTimelineMetrics{}});
            },
            environment(language));
    }
    // The frame the block of the titled event is drawn in.
    static Frame blockFrame(HeadlessDriver& driver, const std::string& title) {
        // Searches depth first and takes the first button whose readable text contains the title,
        // so a test needs titles that do not occur in one another. It is a std::function so that
        // it can call itself.
        const std::function<const Node*(const Node&)> find = [&](const Node& node) -> const Node* {
            if (node.kind == NodeKind::button && node.readableText().find(title) != std::string::npos)
                return &node;
            for (const auto& child : node.children)
                if (const Node* found = find(child))
                    return found;
            return nullptr;
        };
        const Node* block = find(driver.topLayer().tree);
        if (!block)
            throw std::out_of_range(title);
        // The first frame modifier counts. A missing block and a block without a frame both throw
        // with the title, so neither can pass as an empty frame.
        for (const auto& modifier : block->modifiers)
            if (const auto* frame = std::get_if<FrameModifier>(&modifier))
                return frame->frame;
        throw std::out_of_range(title);
    }

    bool nightOpen = false;
    std::vector<std::string> selected;
};

TEST_F(DayTimelineViewTest, BlocksAreDrawnInTheLayoutsFramesAndReportTaps) {
    auto driver = show({sampleMirror("m1", "_me", at(2026, 3, 11, 9), at(2026, 3, 11, 10), "Gym")},
                       {sampleMirror("p1", "_p", at(2026, 3, 11, 9), at(2026, 3, 11, 9, 10), "Call")},
                       {sampleJoint("j1", at(2026, 3, 11, 18), at(2026, 3, 11, 19), "Dinner")});
    // A one-hour block is 60 high. At that scale the ten-minute call would be 10, but it is drawn
    // 18 high, the least height for so short an event. Blocks in a single lane are 8 narrower than
    // the lane of 157, while the joint block reaches across both lanes.
    const struct {
        std::string title;
        double width;
        double height;
    } cases[] = {{"Gym", 149, 60}, {"Call", 149, 18}, {"Dinner", 308, 60}};
    for (const auto& c : cases) {
        const Frame frame = blockFrame(*driver, c.title);
        EXPECT_EQ(frame.width, c.width) << c.title;
        EXPECT_EQ(frame.height, c.height) << c.title;
        driver->tap(*driver->findText(c.title));
    }
    EXPECT_EQ(selected, (std::vector<std::string>{"m1", "p1", "j1"}));
}

TEST_F(DayTimelineViewTest, TheTextsFollowTheAppLanguageAndTheTimesTheDeviceLocale) {
    auto driver =
        show({sampleMirror("m1", "_me", at(2026, 3, 11), at(2026, 3, 12), "Trip", true)}, {},
             {sampleJoint("j1", at(2026, 3, 11, 18), at(2026, 3, 11, 19), "Dinner")}, AppLanguage::chinese);
    EXPECT_TRUE(driver->findText("全天"));
    EXPECT_TRUE(driver->findText("共同"));
    // The spaces before PM are narrow no-break spaces; an ordinary space would not match.
    EXPECT_TRUE(driver->findText("6:00\u202fPM - 7:00\u202fPM"));
    // The band shows 24-hour times although the event above shows PM. It also reports both people
    // as free, so my all-day trip does not count as occupying the night.
    EXPECT_EQ(driver->readText(*driver->find("timeline-night-band")), "00:00 – 08:00 · 双方都空闲");
}

} // namespace
