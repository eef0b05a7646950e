/*
 * Draws the week strip as a row of buttons, one per entry in days, each stacking a weekday letter,
 * the day number and up to three marks. WeekStrip::body compares each day with the selected date
 * and the clock to choose weights, colours and background. A tap writes the day's date back
 * through the selectedDate binding, inside an animation.
 */
#include "Tandri/Views/Calendar/WeekStrip.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Views/Style/TandriIdentity.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

namespace {

// The height is fixed at 5, so a width of 5 gives a round dot and 10 a capsule twice as long.
Node mark(Shape form, Color fill, double width) {
    return shape(form.filled(fill)).frame(width, 5);
}

} // namespace

Node WeekStrip::body(ViewContext& context) const {
    const auto calendarPointer = viewCalendar(context);
    const platform::Calendar& calendar = *calendarPointer;
    const std::string languageLocale = appLanguageLocale(viewLanguage(context));
    const auto& weekdayLetter = lookUpFormatDateFormatter("EEEEE", languageLocale, calendar);
    // The number follows the environment's locale, while the letter and the spoken date follow the
    // app language.
    const auto& dayNumber = lookUpFormatDateFormatter("d", context.environment(localeKey), calendar);
    const auto& spokenDate = lookUpTemplateDateFormatter("MMMdEEEE", languageLocale, calendar);
    const platform::Date now = context.mainActor().clock()->now();
    const platform::Date selected = selectedDate.get();

    std::vector<Node> cells;
    for (const WeekStripDay& day : days) {
        const bool isSelected = calendar.isSameDay(day.date, selected);
        const bool isToday = calendar.isSameDay(day.date, now);

        std::vector<Node> marks;
        // On the selected cell, which is filled with ink, the joint mark changes to onInk; the
        // partners' marks keep their accent colours.
        if (day.hasJoint)
            marks.push_back(
                mark(Shape::capsule(), isSelected ? TandriPalette::onInk() : TandriPalette::joint(), 10));
        if (day.hasMine)
            marks.push_back(mark(Shape::circle(), accentColor(TandriIdentity::me), 5));
        if (day.hasPartner)
            marks.push_back(mark(Shape::circle(), accentColor(TandriIdentity::partner), 5));

        Frame cellFrame;
        cellFrame.maxWidth = infinity;
        cellFrame.minHeight = 62;
        // The row of marks keeps its height of 5 even when it is empty, so numbers line up across
        // days with and without marks.
        Node cellLabel =
            vstack({text(weekdayLetter.string(day.date))
                        .fontStyle(Font::of(TextStyle::caption2, FontWeight::medium))
                        .foregroundColor(isSelected ? TandriPalette::onInk().withOpacity(0.75)
                                                    : TandriPalette::secondaryText()),
                    text(dayNumber.string(day.date))
                        .fontStyle(
                            Font::system(17, isSelected || isToday ? FontWeight::bold : FontWeight::semibold,
                                         FontDesign::serif))
                        .foregroundColor(isSelected ? TandriPalette::onInk() : TandriPalette::primaryText()),
                    hstack(std::move(marks), VerticalAlignment::center, 3)
                        .frame(Frame{{}, 5})
                        .accessibilityHidden()},
                   HorizontalAlignment::center, 4)
                .frame(cellFrame);
        // Selection wins over today: when both hold, the cell is filled and gets no outline.
        if (isSelected)
            cellLabel = std::move(cellLabel).background(
                shape(Shape::roundedRectangle(18).filled(TandriPalette::ink())));
        else if (isToday)
            cellLabel = std::move(cellLabel).background(
                shape(Shape::roundedRectangle(18).stroked(TandriPalette::hairline(), 1)));

        // The tap comes after body has returned, so binding and date are captured by value. The
        // inner closure refers to those copies and must therefore run before withAnimation
        // returns.
        cells.push_back(
            button(std::move(cellLabel),
                   [binding = selectedDate, date = day.date] { withAnimation([&] { binding.set(date); }); })
                .buttonStyled(ButtonStyleKind::plain)
                .accessibilityLabel(spokenDate.string(day.date))
                .accessibilitySelected(isSelected)
                .identified(std::to_string(static_cast<long long>(day.date.secondsSinceReferenceDate))));
    }
    return hstack(std::move(cells), VerticalAlignment::center, 2);
}

} // namespace tandri
