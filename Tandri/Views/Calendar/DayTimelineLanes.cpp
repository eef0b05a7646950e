/*
 * Turns events into the coloured blocks of a day timeline and formats the times they show. Both
 * block builders take a style already chosen from the block's height, get the time from
 * DayTimelineTexts, arrange the parts to suit that style and wrap the result in a similar chain of
 * padding, frame, background, clip and overlays. Nothing here sets a block's position or outer
 * size: a block grows to fill the space it is given. The builders keep no state; the memo of
 * formatted dates, when there is one, is what calls share.
 */
#include "Tandri/Views/Calendar/DayTimelineLanes.h"

#include "Platform/UI/Views.h"
#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Views/Style/ParseHexColor.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

using namespace platform::ui;

namespace {

// The infinite maximums let a block grow to the whole frame laid out for it, while the alignment
// keeps short content in its top leading corner.
Frame filling() {
    Frame frame;
    frame.maxWidth = infinity;
    frame.maxHeight = infinity;
    frame.alignment = Alignment::topLeading();
    return frame;
}

Alignment topTrailing() {
    return {HorizontalAlignment::trailing, VerticalAlignment::top};
}

// Regular blocks stack title and detail; compact ones keep one line each;
// single-line ones put everything in a row.
Node arrange(DayTimelineBlockStyle style, std::vector<Node> parts, double regularSpacing) {
    // regularSpacing counts for the regular style alone: a row has a fixed gap of 6, and a compact
    // stack closes up to 0 to fit two lines into less than 44 points.
    if (style == DayTimelineBlockStyle::singleLine)
        return hstack(std::move(parts), VerticalAlignment::center, 6);
    return vstack(std::move(parts), HorizontalAlignment::leading,
                  style == DayTimelineBlockStyle::regular ? regularSpacing : 0);
}

} // namespace

// In the template, "j" stands for the locale's own hour cycle, so the device decides between 12
// and 24 hours whatever the app language. The calendar must be set before this is called, as it is
// dereferenced unchecked.
std::string DayTimelineTexts::shortTime(platform::Date date) const {
    return formatted(lookUpTemplateDateFormatter("jmm", deviceLocale, *calendar), date);
}

std::string DayTimelineTexts::timeRange(platform::Date start, platform::Date end, bool isAllDay) const {
    return range(lookUpTemplateDateFormatter("jmm", deviceLocale, *calendar), start, end, isAllDay);
}

// Differs from timeRange only in the formatter, which takes the time zone from the calendar and
// not the calendar itself.
std::string DayTimelineTexts::labelTimeRange(platform::Date start, platform::Date end, bool isAllDay) const {
    return range(lookUpShortTimeDateFormatter(deviceLocale, calendar->timeZone()), start, end, isAllDay);
}

// An all-day event returns before either date is formatted. Otherwise only times are shown, so an
// event across midnight reads like "23:00 - 01:00" with no mark of the second day.
std::string DayTimelineTexts::range(const platform::DateFormatter& time, platform::Date start,
                                    platform::Date end, bool isAllDay) const {
    if (isAllDay)
        return chinese ? "全天" : "All day";
    return formatted(time, start) + " - " + formatted(time, end);
}

// shortTime and both range methods come through here, so one memo serves them all. It is held by
// plain pointer and has to stay alive as long as these texts are in use.
std::string DayTimelineTexts::formatted(const platform::DateFormatter& formatter, platform::Date date) const {
    return formattedDates ? formattedDates->string(formatter, date) : formatter.string(date);
}

// The invisible case still returns a node, of zero size, so callers can overlay the result without
// a check. Callers pass the block's fill as the ring colour, which sets the dot off from text
// beneath it.
Node commentIndicatorDot(bool isVisible, Color color, Color ringColor) {
    if (!isVisible)
        return Node{}.frame(0, 0).accessibilityHidden();
    return shape(Shape::circle().filled(color).stroked(ringColor, 1.5)).frame(8, 8).accessibilityHidden();
}

Node dayTimelineEventBlock(const EventMirror& event, TandriIdentity identity, DayTimelineBlockStyle style,
                           bool hasComments, const DayTimelineTexts& texts) {
    const bool regular = style == DayTimelineBlockStyle::regular;
    std::vector<Node> detail;
    // A calendar colour that can't be parsed just leaves the dot out; the time then stands alone
    // in the row.
    if (const auto dot = parseHexColor(event.calendarColorHex))
        detail.push_back(shape(Shape::circle().filled(*dot)).frame(6, 6).accessibilityHidden());
    // The time may shrink to 80% before it is cut off, since it has only one line.
    detail.push_back(text(texts.timeRange(event.startDate, event.endDate, event.isAllDay))
                         .fontStyle(Font::of(TextStyle::caption2, FontWeight::medium))
                         .foregroundColor(textColor(identity))
                         .lineLimitTo(1)
                         .minimumScale(0.8));
    Node content = arrange(style,
                           nodes(text(event.title)
                                     .fontStyle(Font::of(TextStyle::caption, FontWeight::bold))
                                     .foregroundColor(TandriPalette::primaryText())
                                     .lineLimitTo(regular ? 2 : 1),
                                 hstack(std::move(detail), VerticalAlignment::center, 4)),
                           2);
    // Lower blocks get tighter corners and padding: at 18 points high, 1 point above and below
    // still leaves 16 for the text.
    const Shape outline = Shape::roundedRectangle(regular ? 12 : 8);
    // The frame comes before the background so that the fill covers the whole block and not just
    // the text. The comment dot is added after the clip, which keeps the rounded corner from
    // cutting into it.
    return std::move(content)
        .padding(EdgeInsets{regular ? 6.0 : 1.0, 8, regular ? 6.0 : 1.0, 8})
        .frame(filling())
        .background(shape(Shape(outline).filled(softFillColor(identity))))
        .clip(outline)
        .overlay(commentIndicatorDot(hasComments, TandriPalette::primaryText(), softFillColor(identity))
                     .padding(regular ? 6 : 4),
                 topTrailing());
}

Node dayTimelineJointEventBlock(const JointScheduleEvent& event, bool isFocused, DayTimelineBlockStyle style,
                                bool hasComments, const DayTimelineTexts& texts) {
    const bool regular = style == DayTimelineBlockStyle::regular;
    // The negative spacing overlaps the two 8-point dots by 3, making the pair 13 points wide. The
    // node is moved into exactly one of the three branches below.
    Node identityDots =
        hstack({shape(Shape::circle().filled(accentColor(TandriIdentity::me))).frame(8, 8),
                shape(Shape::circle().filled(accentColor(TandriIdentity::partner))).frame(8, 8)},
               VerticalAlignment::center, -3)
            .accessibilityHidden();
    const std::string time = texts.timeRange(event.startDate, event.endDate, event.isAllDay);
    const auto titleText = [&](TextStyle textStyle, int lines) {
        return text(event.title)
            .fontStyle(Font::of(textStyle, FontWeight::bold))
            .foregroundColor(TandriPalette::onJoint())
            .lineLimitTo(lines);
    };
    const auto secondary = [](std::string value) {
        return text(std::move(value))
            .fontStyle(Font::of(TextStyle::caption2))
            .foregroundColor(TandriPalette::onJointSecondary())
            .lineLimitTo(1);
    };

    Node content;
    if (regular) {
        std::string detail = time;
        // Only the regular style has room for the place. A missing or empty location adds nothing,
        // so no separator is left dangling after the time.
        if (event.location && !event.location->empty())
            detail += " · " + *event.location;
        content =
            vstack(nodes(hstack(nodes(std::move(identityDots),
                                      text(texts.chinese ? "共同" : "Together")
                                          .fontStyle(Font::of(TextStyle::caption2, FontWeight::semibold))
                                          .foregroundColor(TandriPalette::onJointSecondary())
                                          .lineLimitTo(1)),
                                VerticalAlignment::center, 6),
                         titleText(TextStyle::subheadline, 2), secondary(detail).minimumScale(0.8)),
                   HorizontalAlignment::leading, 3);
    } else if (style == DayTimelineBlockStyle::compact) {
        content = vstack(nodes(hstack(nodes(std::move(identityDots), titleText(TextStyle::caption, 1)),
                                      VerticalAlignment::center, 6),
                               secondary(time).minimumScale(0.8)),
                         HorizontalAlignment::leading, 0);
    } else {
        // Title and time share one row here, and the time is not allowed to shrink as it is in the
        // taller styles.
        content = hstack(nodes(std::move(identityDots), titleText(TextStyle::caption, 1), secondary(time)),
                         VerticalAlignment::center, 6);
    }
    const Shape outline = Shape::roundedRectangle(regular ? 14 : 8);
    // Focus changes only the ring and the shadow: the ring is always added, with width 0 when
    // unfocused, so the content keeps its place. The shadow follows the clip, which would
    // otherwise cut it off at the outline.
    return std::move(content)
        .padding(EdgeInsets{regular ? 8.0 : 1.0, 10, regular ? 8.0 : 1.0, 10})
        .frame(filling())
        .background(shape(Shape(outline).filled(TandriPalette::joint())))
        .clip(outline)
        .overlay(shape(Shape(outline).stroked(accentColor(TandriIdentity::me), isFocused ? 2 : 0)))
        .shadow(TandriPalette::joint().withOpacity(isFocused ? 0.35 : 0.12), isFocused ? 8 : 3, 0, 2)
        .overlay(commentIndicatorDot(hasComments, TandriPalette::onJoint(), TandriPalette::joint())
                     .padding(regular ? 7 : 4),
                 topTrailing());
}

} // namespace tandri
