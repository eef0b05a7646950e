/*
 * Builds the language section and the calendar section of the settings tab. Controls are bound
 * straight to the settings store, so a choice is written as it is made, while access, list and
 * messages come from the tab state that the calendar actions fill. Pickers work on strings, so
 * enum values pass through their raw form and are parsed back on writing. Buttons hand their work
 * to the actions, and the rows shown depend on whether full access is recorded.
 */
#include "Tandri/Views/Settings/SettingsCalendarSection.h"

#include "Platform/UI/Views.h"
#include "Tandri/Model/RawValueTable.h"
#include "Tandri/Settings/CalendarReferenceMatching.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Settings/SettingsNavigationRow.h"
#include "Tandri/Views/Style/ParseHexColor.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

using namespace platform::ui;

namespace {

Node calendarToggle(SettingsStore& settings, const CalendarDescriptor& calendar) {
    // The bindings outlive this call and the list may be replaced meanwhile, so they keep a copy
    // of the id rather than the calendar reference.
    const std::string id = calendar.id;
    Binding<bool> isOn([&settings, id] { return settings.selectedCalendarIDs().get().contains(id); },
                       [&settings, id](bool on) { settings.setCalendarSelected(id, on); });
    // A colour that cannot be parsed falls back to the accent colour, so the row still gets its
    // dot.
    Node dot = shape(Shape::circle())
                   .foregroundColor(parseHexColor(calendar.colorHex).value_or(Color::accent()))
                   .frame(10, 10)
                   .accessibilityIdentifier("settings-calendar-dot");
    // The identity comes from the calendar's id, so two calendars with equal titles remain
    // separate rows.
    return hstack({std::move(dot),
                   toggle(calendar.title, isOn).accessibilityIdentifier("settings-calendar-toggle")})
        .identified("calendar-" + id);
}

Node visibilityPicker(SettingsStore& settings, const KovaltStrings& strings) {
    std::vector<PickerOption> options;
    // Options follow the order of the raw value table, so a case added there appears here as well
    // and needs a title in the strings.
    for (const auto& [visibility, raw] : RawValueTable<EventVisibility>::cases)
        options.push_back({std::string(raw), strings.visibilityTitle(visibility)});
    Binding<std::string> selection(
        [&settings] { return std::string(rawValue(settings.defaultVisibility().get())); },
        [&settings](std::string raw) {
            // Text that names no known visibility is dropped and the stored one stays.
            if (const auto visibility = fromRawValue<EventVisibility>(raw))
                settings.setDefaultVisibility(*visibility);
        });
    return picker(strings.isChinese() ? "对方能看到" : "Partner sees", selection, std::move(options))
        .accessibilityIdentifier("settings-default-visibility");
}

Node footer(const SettingsCalendarActions& actions, const KovaltStrings& strings) {
    std::vector<Node> lines{text(strings.calendarsSharedWith(actions.settings.partnerDisplayName()))};
    // Compares the references relayed from other devices with the calendars loaded here; those
    // without a match are listed by title in a second line.
    const auto unmatched = findUnmatchedCalendarReferences(actions.settings.relayedCalendarReferences().get(),
                                                           actions.state.calendars.get());
    // Without this check the note would appear with no titles in it.
    if (!unmatched.empty()) {
        std::vector<std::string> titles;
        for (const auto& reference : unmatched)
            titles.push_back(reference.title);
        lines.push_back(
            text(strings.otherDeviceCalendarsNote(titles)).accessibilityIdentifier("settings-other-devices"));
    }
    return vstack(std::move(lines), HorizontalAlignment::leading, 6)
        .fontStyle(Font::of(TextStyle::footnote))
        .foregroundColor(TandriPalette::secondaryText())
        .accessibilityIdentifier("settings-calendars-footer");
}

} // namespace

Node settingsLanguageSection(SettingsStore& settings, AppLanguage language) {
    // The selection comes from the store, while the labels use the language passed in, so the
    // caller must pass the current one for the two to agree.
    Binding<std::string> selection(
        [&settings] { return std::string(rawValue(settings.appLanguage().get())); },
        [&settings](std::string raw) {
            // An unknown raw value leaves the language as it was.
            if (const auto chosen = fromRawValue<AppLanguage>(raw))
                settings.setAppLanguage(*chosen);
        });
    return section(language == AppLanguage::chinese ? "语言" : "Language",
                   {picker(language == AppLanguage::chinese ? "应用语言" : "App language", selection,
                           {{std::string(rawValue(AppLanguage::english)), "English"},
                            {std::string(rawValue(AppLanguage::chinese)), "中文"}})
                        .accessibilityIdentifier("settings-language-picker")});
}

Node settingsCalendarsSection(const SettingsCalendarActions& actions, AppLanguage language) {
    const KovaltStrings strings{language};
    const bool chinese = strings.isChinese();
    // Reads the permission recorded in the state rather than asking the service, so a change shows
    // only after an action has refreshed it.
    const bool hasAccess = hasFullAccess(actions.state.authorizationState.get());
    const auto& calendars = actions.state.calendars.get();
    std::vector<Node> rows;
    if (!hasAccess) {
        // One flag both drives the row's own busy display and disables it, so no second request
        // can be started from here.
        const bool requesting = actions.state.isRequestingCalendarAccess.get();
        rows.push_back(
            view(SettingsNavigationRow{
                     chinese ? "还没有日历权限" : "No calendar access yet",
                     std::string(chinese ? "Tandri 需要读取日历，才能把日程同步给对方。"
                                         : "Tandri reads your calendars to share events with your partner."),
                     std::string(chinese ? "去开启" : "Turn On"), requesting,
                     [actions] { actions.requestCalendarAccess(); },
                     symbolImage("calendar.badge.exclamationmark").foregroundColor(TandriPalette::danger())})
                .disabledIf(requesting)
                .accessibilityIdentifier("settings-calendar-access-button"));
    } else {
        // Goes by the loaded list: the button leaves once a writable app calendar appears in it,
        // and stays while the only one is read-only.
        if (!SettingsCalendarActions::hasWritableAppCalendar(calendars))
            rows.push_back(button(chinese ? "创建共享日历" : "Create Shared Calendar", [actions] {
                               actions.createSharedCalendar();
                           }).accessibilityIdentifier("settings-create-calendar"));
        // Access with an empty list is a case of its own: this line then stands between the create
        // button and the visibility picker, with no toggles.
        if (calendars.empty())
            rows.push_back(text(chinese ? "没有已加载的日历" : "No calendars loaded")
                               .foregroundColor(TandriPalette::secondaryText()));
        for (const auto& calendar : calendars)
            rows.push_back(calendarToggle(actions.settings, calendar));
        rows.push_back(visibilityPicker(actions.settings, strings));
    }
    // Placed outside the branches because messages arise with and without access. The colour
    // follows access, not the message: a refused prompt shows in the danger colour, but a failed
    // calendar creation with access shows in the secondary one.
    if (const auto message = actions.state.calendarAccessMessage.get())
        rows.push_back(
            text(*message)
                .fontStyle(Font::of(TextStyle::caption))
                .foregroundColor(hasAccess ? TandriPalette::secondaryText() : TandriPalette::danger())
                .accessibilityIdentifier("settings-calendar-message"));
    // Added after the message so that it stays the last row.
    if (hasAccess)
        rows.push_back(footer(actions, strings));
    return section(chinese ? "要共享的日历" : "Calendars to Share", std::move(rows));
}

} // namespace tandri
