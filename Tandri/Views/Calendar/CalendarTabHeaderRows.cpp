/*
 * Lays out the rows above the calendar's main area from the derived data and the tab's state. The
 * top bar and week strip are always built and hold bindings to the same date and mode cells the
 * main area reads, so both parts stay in step. The two rows after them appear only when their
 * conditions hold.
 */
#include "Tandri/Views/Calendar/CalendarTabHeaderRows.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Calendar/CalendarBanners.h"
#include "Tandri/Views/Calendar/CalendarSetupGuidanceCard.h"
#include "Tandri/Views/Calendar/CalendarTabLayout.h"
#include "Tandri/Views/Calendar/CalendarTopBar.h"
#include "Tandri/Views/Calendar/WeekStrip.h"

namespace tandri {

using namespace platform::ui;

std::vector<Node> calendarTabHeaderRows(const CalendarTabState& state, const CalendarTabData& data,
                                        const SettingsStore* settings,
                                        const std::function<void(SettingsFocusTarget)>& onOpenSettings) {
    std::vector<Node> rows;
    // The buttons only set the sheet cell; presentingCalendarTabSheets() watches it and opens the
    // sheet. The lambdas hold a copy of the cell because they run after this call has returned.
    rows.push_back(view(CompactCalendarTopBar{
                            state.selectedDate.binding(), state.mode.binding(), data.title, data.subtitle,
                            [sheet = state.activeCalendarSheet] { sheet.set(CalendarSheet::datePicker); },
                            [sheet = state.activeCalendarSheet] { sheet.set(CalendarSheet::createInvite); }})
                       .padding(EdgeInsets{8, calendarTabPadding, 0, calendarTabPadding})
                       .identified("topBar"));
    rows.push_back(view(WeekStrip{data.weekStripDays, state.selectedDate.binding()})
                       .padding(EdgeInsets::horizontal(12))
                       .identified("weekStrip"));
    // The stored error is tested as well as the phase because the row dereferences it.
    if (settings && settings->syncPhase().get() == SyncPhase::failed && settings->lastSyncError().get())
        rows.push_back(view(CompactSyncErrorBanner{*settings->lastSyncError().get()})
                           .padding(EdgeInsets::horizontal(calendarTabPadding))
                           .identified("syncErrorBanner"));
    // An empty step compares unequal, so no card is added then.
    if (data.setupGuidanceStep == CalendarSetupGuidanceStep::shareBack)
        rows.push_back(
            view(CalendarSetupGuidanceCard{CalendarSetupGuidanceStep::shareBack, true,
                                           [open = onOpenSettings] { open(SettingsFocusTarget::shareBack); }})
                .padding(EdgeInsets::horizontal(calendarTabPadding))
                .identified("shareBackCard"));
    return rows;
}

} // namespace tandri
