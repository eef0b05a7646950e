/*
 * Draws one day's timeline from a layout computed up front: DayTimelineLayout::make turns the
 * events, the width and the current time into frames, and body turns those frames into stacked
 * nodes. Events are paired with their blocks by index, so both lists must keep the same order.
 * Scrolling works by id: invisible anchors carry the ids that the scroll target names, and a
 * serial in the view state tells one request from the next. Taps leave through onSelect and
 * onSelectJoint, while the night band flips the isNightExpanded binding, which feeds the next
 * layout.
 */
#include "Tandri/Views/Calendar/DayTimelineView.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Tandri/Model/EventCommentAnchor.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Calendar/DayTimelineLanes.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <cstdio>

namespace tandri {

using namespace platform::ui;

namespace {

// Named both by the default scroll target and by the anchor in the body; the two must match for
// the scroll to find its place.
const char* const initialTargetID = "timeline-initial-target";

// The size is set before the offset, so x and y move the finished box. They count from the top
// left corner of the enclosing stack, which therefore has to be aligned top leading.
Node placed(Node content, const DayTimelineFrame& frame) {
    Frame size{frame.width, frame.height};
    size.alignment = Alignment::top();
    return std::move(content).frame(size).offset(frame.x, frame.y);
}

// A 1-point marker the scroll view can be brought to.
Node scrollAnchor(const std::string& id, double y) {
    // The anchor is clear and takes no taps, so it cannot cover a block. Its y is held at 0
    // because a position shifted by the hidden hours can turn negative: -60 becomes 0.
    return shape(Shape::rectangle().filled(Color::clear()))
        .frame(1, 1)
        .offset(0, std::max(0.0, y))
        .hitTesting(false)
        .identified(id);
}

// The spacer takes up the slack, which puts the title at the leading edge and the count at the
// trailing one; a long title is cut to one line. The dot only repeats the identity colour, so
// accessibility skips it.
Node columnHeader(const std::string& title, std::size_t count, TandriIdentity identity, double width) {
    return hstack({shape(Shape::circle().filled(accentColor(identity))).frame(8, 8).accessibilityHidden(),
                   text(title)
                       .fontStyle(Font::of(TextStyle::subheadline, FontWeight::semibold))
                       .foregroundColor(TandriPalette::primaryText())
                       .lineLimitTo(1),
                   spacer(0),
                   text(std::to_string(count))
                       .fontStyle(Font::of(TextStyle::caption, FontWeight::semibold))
                       .foregroundColor(textColor(identity))},
                  VerticalAlignment::center, 6)
        .frame(Frame{width, {}});
}

// Hours 0 to 23 need six chars with the terminator, as in "07:00", so they fit the buffer;
// snprintf would cut a longer text instead of writing past it.
std::string hourLabel(int hour) {
    char label[8];
    std::snprintf(label, sizeof label, "%02d:00", hour);
    return label;
}

} // namespace

Node DayAlignedTimelineView::body(ViewContext& context) const {
    // Stays a local for the whole call because texts is given a bare pointer from it. The tap
    // handlers below outlive the call, so they copy the callback and the event and leave texts
    // out.
    const auto calendar = viewCalendar(context);
    const bool chinese = viewLanguage(context) == AppLanguage::chinese;
    const DayTimelineTexts texts{chinese, context.environment(localeKey), calendar.get(),
                                 formattedDates.get()};
    // Read once, so that the layout and the band's chevron agree within one drawing.
    const bool nightOpen = isNightExpanded.get();

    // The values are matched to the fields of DayTimelineInput by position. myEvents and
    // partnerEvents have the same type, so swapping them would still compile and exchange the
    // lanes.
    DayTimelineInput input{dayStart,  myEvents,       partnerEvents,         jointEvents, focusedJointEventID,
                           nightOpen, availableWidth, context.everyMinute(), metrics};
    const DayTimelineLayout layout = DayTimelineLayout::make(input, *calendar);

    // Each request for a scroll is a new serial; a focused event without an
    // anchor on this day falls back to the initial target.
    auto serial = context.state<int>("scrollSerial", 1);
    const auto requestScroll = [serial] { serial.set(serial.get() + 1); };
    // Covers a change of focus while the day stays the same, including a focus that is cleared,
    // which leads back to the initial target.
    context.onChange<std::optional<std::string>>(
        "focus", focusedJointEventID, [requestScroll](const auto&, const auto&) { requestScroll(); });
    // Without a focus, moving to another day leaves the target's id and alignment as they were;
    // only the serial, going from 1 to 2 for example, makes it a new request.
    context.onChange<platform::Date>("day", dayStart,
                                     [requestScroll](const auto&, const auto&) { requestScroll(); });
    // Starts as the fallback and is replaced below only if the focused id is among this day's
    // joint events. The initial target goes to the top of the view, a focused event to its centre.
    ScrollTarget target{initialTargetID, Alignment::top(), serial.get()};
    if (focusedJointEventID)
        for (const auto& event : jointEvents)
            if (event.id == *focusedJointEventID)
                target = ScrollTarget{"joint-" + event.id, Alignment::center(), serial.get()};

    // The left edge of the first lane, 40 + 6 = 46 with the default metrics. Lane blocks are
    // positioned inside their lane and need this shift; joint blocks and the now line are
    // positioned in the body and are placed without it.
    const double laneLeft = metrics.railWidth + metrics.railSpacing;
    // The order of the pushes is the drawing order from back to front: lane surfaces, grid, rail,
    // lane events, anchors, joint events, now line. Moving a push changes what covers what.
    std::vector<Node> layers;
    layers.push_back(hstack({shape(Shape::roundedRectangle(16).filled(TandriPalette::surface()))
                                 .frame(layout.laneWidth, layout.visibleHeight),
                             shape(Shape::roundedRectangle(16).filled(TandriPalette::surface()))
                                 .frame(layout.laneWidth, layout.visibleHeight)},
                            VerticalAlignment::top, metrics.laneSpacing)
                         .offset(laneLeft, 0));
    std::vector<Node> grid;
    for (const auto& line : layout.gridLines)
        grid.push_back(placed(shape(Shape::rectangle().filled(TandriPalette::gridLine())), line.frame));
    layers.push_back(zstack(std::move(grid), Alignment::topLeading()).hitTesting(false));
    // Only the y of a label's frame is used; the text keeps its own size inside the rail's width.
    std::vector<Node> rail;
    for (const auto& label : layout.railLabels)
        rail.push_back(text(hourLabel(label.hour))
                           .fontStyle(Font::of(TextStyle::caption2, FontWeight::medium))
                           .foregroundColor(TandriPalette::secondaryText())
                           .offset(0, label.frame.y));
    layers.push_back(zstack(std::move(rail), Alignment::topLeading()).frame(Frame{metrics.railWidth, {}}));

    // Builds one lane in its own coordinates and then shifts it as a whole by x, so both lanes
    // share the code and differ in events, blocks, identity and position.
    const auto lane = [&](const MirrorList& events, const std::vector<DayTimelineLaneBlock>& blocks,
                          TandriIdentity identity, double x) {
        std::vector<Node> items;
        // The clear rectangle gives the stack the lane's full size even on a day without events.
        items.push_back(
            shape(Shape::rectangle().filled(Color::clear())).frame(layout.laneWidth, layout.visibleHeight));
        // The layout gives one block per event in the same order, which is what makes the shared
        // index valid; checking both sizes keeps the loop inside the shorter list.
        for (std::size_t i = 0; i < events.size() && i < blocks.size(); ++i) {
            const auto& event = events[i];
            // An empty key means the event has no anchor to look up, so it is ruled out before the
            // search and shows no comments.
            const std::string key =
                EventCommentAnchor::keyForDisplayedMirror(*event, commentIndex->persistedMirrorIDByKey);
            const bool hasComments = !key.empty() && commentIndex->commentedAnchorKeys.count(key) > 0;
            items.push_back(
                placed(button(dayTimelineEventBlock(*event, identity, blocks[i].style, hasComments, texts),
                              [onSelect = onSelect, event] { onSelect(event); })
                           .buttonStyled(ButtonStyleKind::plain)
                           .accessibilityLabel(
                               event->title + ", " +
                               texts.labelTimeRange(event->startDate, event->endDate, event->isAllDay)),
                       blocks[i].frame)
                    .identified(event->id));
        }
        return zstack(std::move(items), Alignment::topLeading())
            .frame(Frame{layout.laneWidth, layout.visibleHeight, {}, {}, {}, {}, Alignment::topLeading()})
            .offset(x, 0);
    };
    layers.push_back(lane(myEvents, layout.myBlocks, TandriIdentity::me, laneLeft));
    // The shift repeats the spacing of the two surfaces above, so the blocks land on the second
    // one. Both have to change together.
    layers.push_back(lane(partnerEvents, layout.partnerBlocks, TandriIdentity::partner,
                          laneLeft + layout.laneWidth + metrics.laneSpacing));
    // Added whether or not an event is focused, since the target falls back to it.
    layers.push_back(scrollAnchor(initialTargetID, layout.initialTargetY));
    for (const auto& block : layout.jointBlocks)
        layers.push_back(scrollAnchor("joint-" + block.id, block.anchorY));
    // The blocks take ids starting with "joint-block-" because "joint-" plus the id already
    // belongs to the event's scroll anchor. Comments are looked up by the event's id directly,
    // with no key to derive as in the lanes.
    for (std::size_t i = 0; i < jointEvents.size() && i < layout.jointBlocks.size(); ++i) {
        const auto& event = jointEvents[i];
        const auto& block = layout.jointBlocks[i];
        layers.push_back(placed(button(dayTimelineJointEventBlock(
                                           event, block.isFocused, block.style,
                                           commentIndex->commentedAnchorKeys.count(event.id) > 0, texts),
                                       [onSelectJoint = onSelectJoint, event] { onSelectJoint(event); })
                                    .buttonStyled(ButtonStyleKind::plain)
                                    .accessibilityLabel(
                                        event.title + ", " +
                                        texts.labelTimeRange(event.startDate, event.endDate, event.isAllDay) +
                                        ", " + event.calendarTitle + ", " + (chinese ? "共同" : "Together")),
                                block.frame)
                             .identified("joint-block-" + event.id));
    }
    if (layout.nowLine) {
        const auto& now = *layout.nowLine;
        // Drawn last, over the blocks, so it must let taps through to them. The chip has a fixed
        // size from the layout, and a time too wide for it may shrink to 0.7 of its size.
        layers.push_back(
            zstack({placed(shape(Shape::rectangle().filled(TandriPalette::primaryText())), now.line),
                    text(texts.shortTime(now.date))
                        .fontStyle(Font::of(TextStyle::caption2, FontWeight::bold))
                        .foregroundColor(TandriPalette::onInk())
                        .lineLimitTo(1)
                        .minimumScale(0.7)
                        .padding(EdgeInsets::horizontal(4))
                        .frame(now.chip.width, now.chip.height)
                        .background(shape(Shape::capsule().filled(TandriPalette::ink())))
                        .offset(now.chip.x, now.chip.y)},
                   Alignment::topLeading())
                .hitTesting(false)
                .accessibilityHidden());
    }
    Frame bodyFrame{layout.contentWidth, layout.visibleHeight};
    // Frames count from the body's top left corner, so the layers must be aligned there.
    bodyFrame.alignment = Alignment::topLeading();
    Node timelineBody = zstack(std::move(layers), Alignment::topLeading()).frame(bodyFrame);

    std::vector<Node> scrolled;
    // The band stays while the night is open, as the way to fold it again. Its text uses
    // collapsedStartHour, not visibleStartHour, and the chevron shows the state.
    if (layout.hasNightBand) {
        Frame band;
        band.maxWidth = infinity;
        band.minHeight = 36;
        // Only Chinese is told apart; every other language gets the English wording.
        const KovaltStrings strings{chinese ? AppLanguage::chinese : AppLanguage::english};
        // The handler reads the binding when tapped, not when drawn, so it flips the value current
        // at that moment. The leading padding of laneLeft starts the band at the first lane and
        // leaves the rail's column free.
        scrolled.push_back(
            button(hstack({symbolImage(nightOpen ? "chevron.up" : "chevron.down")
                               .fontStyle(Font::of(TextStyle::caption2, FontWeight::bold)),
                           text(strings.bothFreeSlot(layout.collapsedStartHour))
                               .fontStyle(Font::of(TextStyle::caption, FontWeight::medium))},
                          VerticalAlignment::center, 6)
                       .foregroundColor(TandriPalette::secondaryText())
                       .frame(band)
                       .overlay(shape(Shape::roundedRectangle(12).stroked(TandriPalette::hairline(), 1))),
                   [binding = isNightExpanded] { withAnimation([&] { binding.set(!binding.get()); }); })
                .buttonStyled(ButtonStyleKind::plain)
                .padding(EdgeInsets{0, laneLeft, 0, 0})
                .frame(Frame{layout.contentWidth, {}})
                .accessibilityIdentifier("timeline-night-band"));
    }
    // Pushed after the band, so the band sits above the first visible hour and scrolls along with
    // the body.
    scrolled.push_back(std::move(timelineBody));

    // The column headers stand outside the scroll view and stay in place while the hours move.
    // Both parts use the same horizontal padding, and the spacer of laneLeft keeps the first
    // header clear of the rail.
    return vstack(nodes(hstack({spacer(0).frame(Frame{laneLeft, {}}),
                                columnHeader(myTitle, myEvents.size(), TandriIdentity::me, layout.laneWidth),
                                columnHeader(partnerTitle, partnerEvents.size(), TandriIdentity::partner,
                                             layout.laneWidth)},
                               VerticalAlignment::center, 0)
                            .padding(EdgeInsets::horizontal(metrics.horizontalPadding)),
                        scrollView(vstack(std::move(scrolled), HorizontalAlignment::center, 8)
                                       .padding(EdgeInsets{0, metrics.horizontalPadding, 24,
                                                           metrics.horizontalPadding}))
                            .scrolledTo(target)),
                  HorizontalAlignment::center, 8);
}

} // namespace tandri
