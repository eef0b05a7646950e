/*
 * Builds the node trees for the calendar's title row and for the two-segment mode switch that sits
 * in it. Neither view holds state of its own: both read the selected date and the mode through
 * bindings, and a tap writes back through the same bindings or calls one of the owner's callbacks.
 * Language, calendar and clock are taken from the context each time a body runs. The row hands its
 * mode binding on to the toggle, so a tap on a segment changes the owner's mode directly.
 */
#include "Tandri/Views/Calendar/CalendarTopBar.h"

#include "Platform/UI/Views.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <cctype>

namespace tandri {

using namespace platform::ui;

namespace {

std::string lowercased(std::string_view text) {
    std::string result(text);
    // Each byte passes through unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a signed char can hold.
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

Node CompactCalendarTopBar::body(ViewContext& context) const {
    const bool chinese = viewLanguage(context) == AppLanguage::chinese;
    const auto calendar = viewCalendar(context);
    // Read once, so the test that shows the Today button and the day that button sets come from
    // the same instant.
    const platform::Date now = context.mainActor().clock()->now();

    // The title block takes all the width the other items leave, which pushes them to the trailing
    // edge.
    Frame fullWidth;
    fullWidth.maxWidth = infinity;
    fullWidth.alignment = Alignment::leading();
    // Both lines stay on one line by shrinking: the 30 point title may go down to 18 (0.6) before
    // it is cut.
    Node titleLabel = vstack({text(subtitle)
                                  .fontStyle(Font::of(TextStyle::footnote, FontWeight::medium))
                                  .foregroundColor(TandriPalette::secondaryText())
                                  .lineLimitTo(1)
                                  .minimumScale(0.8)
                                  .accessibilityIdentifier("calendar-pairing-status-line"),
                              hstack({text(title)
                                          .fontStyle(Font::system(30, FontWeight::bold, FontDesign::serif))
                                          .foregroundColor(TandriPalette::primaryText())
                                          .lineLimitTo(1)
                                          .minimumScale(0.6),
                                      symbolImage("chevron.down")
                                          .fontStyle(Font::of(TextStyle::caption, FontWeight::bold))
                                          .foregroundColor(TandriPalette::secondaryText())},
                                     VerticalAlignment::bottom, 4)},
                             HorizontalAlignment::leading, 2)
                          .frame(fullWidth);

    std::vector<Node> items;
    // The label names the action and the date goes into the accessibility value, so a screen
    // reader announces both instead of reading the two texts alone.
    items.push_back(button(std::move(titleLabel), onOpenPicker)
                        .buttonStyled(ButtonStyleKind::plain)
                        .accessibilityLabel(chinese ? "选择日期" : "Select date")
                        .accessibilityValue(title)
                        .accessibilityIdentifier("compact-date-picker-button"));
    // Compared by calendar day, so any time of today hides the button.
    if (!calendar->isSameDay(selectedDate.get(), now)) {
        Frame tapArea;
        tapArea.minWidth = 44;
        tapArea.minHeight = 44;
        // The handler holds its own copies because it runs after body has returned. It sets the
        // start of the day, not the current time.
        items.push_back(
            button(text(chinese ? "今天" : "Today")
                       .fontStyle(Font::of(TextStyle::footnote, FontWeight::semibold))
                       .foregroundColor(TandriPalette::primaryText())
                       .frame(tapArea),
                   [binding = selectedDate, calendar, now] { binding.set(calendar->startOfDay(now)); })
                .buttonStyled(ButtonStyleKind::plain)
                .accessibilityIdentifier("compact-today-button"));
    }
    // The segments inside stretch without limit, so the toggle's size has to be bounded here.
    items.push_back(view(CompactModeToggle{mode}).frame(Frame{96, {}}));
    items.push_back(button(symbolImage("plus")
                               .fontStyle(Font::of(TextStyle::headline))
                               .foregroundColor(TandriPalette::onInk())
                               .frame(44, 44)
                               .background(shape(Shape::circle().filled(TandriPalette::ink()))),
                           onCreateInvite)
                        .buttonStyled(ButtonStyleKind::plain)
                        .accessibilityLabel(chinese ? "新建邀请" : "Create invite")
                        .accessibilityIdentifier("compact-create-invite-button"));
    // Bottom alignment lines the buttons up with the large title instead of the small subtitle
    // above it.
    return hstack(std::move(items), VerticalAlignment::bottom, 8);
}

Node CompactModeToggle::body(ViewContext& context) const {
    const KovaltStrings strings{viewLanguage(context)};
    const CalendarMode current = mode.get();
    std::vector<Node> segments;
    for (const CalendarMode segment : {CalendarMode::day, CalendarMode::week}) {
        const bool isSelected = segment == current;
        // The 38 of height plus the 3 of padding above and below give 44, the height of the
        // buttons beside the toggle.
        Frame fill;
        fill.maxWidth = infinity;
        fill.minHeight = 38;
        Node segmentLabel =
            text(strings.calendarModeTitle(std::string(rawValue(segment))))
                .fontStyle(
                    Font::of(TextStyle::subheadline, isSelected ? FontWeight::bold : FontWeight::medium))
                .lineLimitTo(1)
                .minimumScale(0.75)
                .frame(fill)
                .foregroundColor(isSelected ? TandriPalette::primaryText() : TandriPalette::secondaryText());
        // Applied after the frame, so the capsule fills the whole segment and not just the area
        // behind the text.
        if (isSelected)
            segmentLabel = std::move(segmentLabel)
                               .background(shape(Shape::capsule().filled(TandriPalette::surface()))
                                               .shadow(Color::black().withOpacity(0.08), 1, 0, 1));
        // The segment is copied into the handler because the loop variable is gone by the time of
        // a tap. The identifier uses the lower-cased raw value, so a raw value "Day" would give
        // "compact-mode-day-button".
        segments.push_back(
            button(std::move(segmentLabel),
                   [binding = mode, segment] { withAnimation([&] { binding.set(segment); }); })
                .buttonStyled(ButtonStyleKind::plain)
                .accessibilitySelected(isSelected)
                .accessibilityIdentifier("compact-mode-" + lowercased(rawValue(segment)) + "-button"));
    }
    return hstack(std::move(segments), VerticalAlignment::center, 0)
        .padding(3)
        .background(shape(Shape::capsule().filled(TandriPalette::mutedFill())));
}

} // namespace tandri
