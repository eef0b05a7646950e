/*
 * Builds a week as a scrolling agenda, one row per day, with a date badge beside that day's cards.
 * WeekAgendaView::body reads the calendar, language, settings and clock once and hands them by
 * capture to a row builder, which may run after body has returned. Each row passes its items to
 * entry, which decides the tap action and the comment state, and card draws the result in the
 * colours from colorsFor. The closures share one copy of the view, so they don't depend on the
 * original staying alive.
 */
#include "Tandri/Views/Calendar/WeekAgendaView.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Model/EventCommentAnchor.h"
#include "Tandri/Views/Calendar/DayTimelineLanes.h"
#include "Tandri/Views/Style/TandriIdentity.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <string>

namespace tandri {

using namespace platform::ui;

namespace {

struct CardColors {
    Color fill;
    Color title;
    Color accent;
    Color dot;
};

// The values are positional: fill, title, accent, dot. The two partners differ in fill and accent
// only. A joint item leaves the switch and takes the return at the end, as would a value outside
// the three kinds.
CardColors colorsFor(WeekAgendaItemKind kind) {
    switch (kind) {
    case WeekAgendaItemKind::currentMember:
        return {softFillColor(TandriIdentity::me), TandriPalette::primaryText(),
                textColor(TandriIdentity::me), TandriPalette::primaryText()};
    case WeekAgendaItemKind::partner:
        return {softFillColor(TandriIdentity::partner), TandriPalette::primaryText(),
                textColor(TandriIdentity::partner), TandriPalette::primaryText()};
    case WeekAgendaItemKind::joint:
        break;
    }
    return {TandriPalette::joint(), TandriPalette::onJoint(), TandriPalette::onJointSecondary(),
            TandriPalette::onJoint()};
}

// The infinite maximum width lets the content stretch to the space it is offered, kept at the
// leading edge. Without an argument no minimum height is asked for.
Frame fullWidth(std::optional<double> minHeight = {}) {
    Frame frame;
    frame.maxWidth = infinity;
    frame.minHeight = minHeight;
    frame.alignment = Alignment::leading();
    return frame;
}

Node card(const WeekAgendaItem& item, bool hasComments, const std::string& partnerName,
          const DayTimelineTexts& texts) {
    const CardColors colors = colorsFor(item.kind);
    // Says whose item it is. In English, the current member's item from a calendar titled Work
    // gives "Me · Work"; a joint item gives "Together" and leaves its calendar title out.
    std::string firstLine;
    if (item.kind == WeekAgendaItemKind::joint)
        firstLine = texts.chinese ? "共同" : "Together";
    else
        firstLine =
            (item.kind == WeekAgendaItemKind::currentMember ? (texts.chinese ? "我" : "Me") : partnerName) +
            " · " + item.calendarTitle;
    std::vector<Node> lines = nodes(text(firstLine)
                                        .fontStyle(Font::of(TextStyle::caption2, FontWeight::semibold))
                                        .foregroundColor(colors.accent)
                                        .lineLimitTo(1)
                                        .minimumScale(0.82),
                                    text(item.title)
                                        .fontStyle(Font::of(TextStyle::subheadline, FontWeight::bold))
                                        .foregroundColor(colors.title)
                                        .lineLimitTo(2),
                                    text(texts.timeRange(item.startDate, item.endDate, item.isAllDay))
                                        .fontStyle(Font::of(TextStyle::caption))
                                        .foregroundColor(colors.accent));
    // A location that is absent and one that is present but empty are treated alike, so no icon
    // appears without text.
    if (item.location && !item.location->empty())
        lines.push_back(label(*item.location, "mappin.and.ellipse")
                            .fontStyle(Font::of(TextStyle::caption2))
                            .foregroundColor(colors.accent)
                            .lineLimitTo(1));
    // The order of the modifiers matters: padding and full width come before the background, so
    // the fill covers both, and the dot is overlaid last, 8 in from the card's corner instead of
    // the text's.
    return vstack(std::move(lines), HorizontalAlignment::leading, 4)
        .padding(12)
        .frame(fullWidth())
        .background(shape(Shape::roundedRectangle(14).filled(colors.fill)))
        .overlay(commentIndicatorDot(hasComments, colors.dot, colors.fill).padding(8),
                 {HorizontalAlignment::trailing, VerticalAlignment::top});
}

} // namespace

Node WeekAgendaView::body(ViewContext& context) const {
    const auto calendar = viewCalendar(context);
    const AppLanguage language = viewLanguage(context);
    const bool chinese = language == AppLanguage::chinese;
    const auto settings = context.environment(settingsKey);
    const std::string partnerName = settings ? settings->partnerDisplayName() : std::string();
    // The calendar and the date memo go in as raw pointers, which own nothing. Their owners are
    // calendar and self, both captured by dayRow next to texts.
    const DayTimelineTexts texts{chinese, context.environment(localeKey), calendar.get(),
                                 formattedDates.get()};
    const std::string badgeLocale = appLanguageLocale(language);
    // dayRow captures both formatters by reference, so they must stay alive for as long as rows
    // can still be built.
    const auto& weekday = lookUpTemplateDateFormatter("EEE", badgeLocale, *calendar);
    const auto& dayNumber = lookUpFormatDateFormatter("d", badgeLocale, *calendar);
    // Read once per drawing, so all rows agree on which day is today.
    const platform::Date now = context.mainActor().clock()->now();

    // Kept for the days and cards built later, as the person scrolls.
    const auto self = std::make_shared<const WeekAgendaView>(*this);
    const auto dayRow = [self, calendar, chinese, partnerName, texts, &weekday, &dayNumber,
                         now](const WeekAgendaDay& day) {
        const bool isToday = calendar->isSameDay(day.date, now);
        Node number = text(dayNumber.string(day.date))
                          .fontStyle(Font::system(24, FontWeight::bold, FontDesign::serif))
                          .foregroundColor(isToday ? TandriPalette::onInk() : TandriPalette::primaryText())
                          .frame(40, 40);
        // The number already has its 40 by 40 frame, so the circle behind it takes that size and
        // the badge measures the same on other days.
        if (isToday)
            number = std::move(number).background(shape(Shape::circle().filled(TandriPalette::ink())));
        Node badge = vstack({text(weekday.string(day.date))
                                 .fontStyle(Font::of(TextStyle::caption, FontWeight::medium))
                                 .foregroundColor(TandriPalette::secondaryText()),
                             std::move(number)},
                            HorizontalAlignment::center, 2)
                         .frame(Frame{44, {}});

        Node content;
        // A day without items still gets a row, with an outlined placeholder at least 44 high.
        if (day.items.empty()) {
            content = text(chinese ? "暂无日程" : "No events")
                          .fontStyle(Font::of(TextStyle::footnote))
                          .foregroundColor(TandriPalette::secondaryText())
                          .frame(fullWidth(44))
                          .padding(EdgeInsets::horizontal(12))
                          .overlay(shape(Shape::roundedRectangle(14).stroked(TandriPalette::hairline(), 1)));
        } else {
            // Cards are keyed by item id, so ids must be unique within a day.
            content = vstack(nodes(lazyForEach(
                                 day.items, [](const WeekAgendaItem& item) { return item.id; },
                                 [self, partnerName, texts](const WeekAgendaItem& item) {
                                     return self->entry(item, partnerName, texts);
                                 })),
                             HorizontalAlignment::center, 8);
        }
        return hstack(nodes(std::move(badge), std::move(content).padding(EdgeInsets{18, 0, 0, 0})),
                      VerticalAlignment::top, 12)
            .frame(fullWidth());
    };
    return scrollView(vstack(nodes(lazyForEach(
                                 days,
                                 [](const WeekAgendaDay& day) {
                                     // The key is the day's id in whole seconds. Dropping the
                                     // fraction can't merge two days, as their starts lie hours
                                     // apart, but the value must be finite for the cast to be
                                     // defined.
                                     return std::to_string(
                                         static_cast<long long>(day.id.secondsSinceReferenceDate));
                                 },
                                 dayRow)),
                             HorizontalAlignment::center, 16)
                          .padding(EdgeInsets{0, 16, 24, 16}));
}

Node WeekAgendaView::entry(const WeekAgendaItem& item, const std::string& partnerName,
                           const DayTimelineTexts& texts) const {
    // A joint item has no mirror: its own id is the comment key, and the tap closure keeps a copy
    // of the item because it runs after this call. commentIndex must be set here and for a known
    // mirror below.
    if (item.kind == WeekAgendaItemKind::joint)
        return button(card(item, commentIndex->commentedAnchorKeys.count(item.id) > 0, partnerName, texts),
                      [onSelectJoint = onSelectJoint, item] { onSelectJoint(item); })
            .buttonStyled(ButtonStyleKind::plain);
    // A missing mirrorID ends up as the same end iterator as an id the map doesn't hold, so one
    // test covers both. Such a card can't be tapped and shows no comment dot.
    const auto found = item.mirrorID ? mirrorByID.find(*item.mirrorID) : mirrorByID.end();
    if (found == mirrorByID.end())
        return card(item, false, partnerName, texts);
    const auto mirror = found->second;
    // Comments on a mirror are looked up under the key that EventCommentAnchor derives from it,
    // not under item.id as for joint items.
    const bool hasComments =
        commentIndex->commentedAnchorKeys.count(
            EventCommentAnchor::keyForDisplayedMirror(*mirror, commentIndex->persistedMirrorIDByKey)) > 0;
    return button(card(item, hasComments, partnerName, texts),
                  [onSelect = onSelect, mirror] { onSelect(mirror); })
        .buttonStyled(ButtonStyleKind::plain);
}

} // namespace tandri
