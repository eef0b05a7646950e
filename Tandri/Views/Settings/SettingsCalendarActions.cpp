/*
 * Carries out the calendar actions of the settings tab: loading the list, asking for access,
 * creating the app's calendar and following outside changes. Results go into the shared tab state
 * and the settings store, which the views read. The access prompt runs on a worker and comes back
 * through applyAccessAnswer; the other paths run directly, and most end in loadCalendars, so
 * permission and list are refreshed together.
 */
#include "Tandri/Views/Settings/SettingsCalendarActions.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Calendar/CalendarStoreValues.h"

#include <algorithm>

namespace tandri {

namespace {

// The platform's address of the app's own settings page. It names no host,
// which the link parser asks of web addresses, so it is made whole here.
const platform::Url& appSettingsURL() {
    static const platform::Url url{"app-settings:", "app-settings", ""};
    return url;
}

bool isAppCalendarTitle(const CalendarDescriptor& calendar) {
    return platform::text::equalFolded(calendar.title, appCalendarTitle);
}

} // namespace

bool SettingsCalendarActions::hasWritableAppCalendar(const std::vector<CalendarDescriptor>& calendars) {
    // A read-only calendar of the same title does not count here, although loadCalendars may still
    // select it.
    return std::ranges::any_of(calendars, [](const CalendarDescriptor& calendar) {
        return calendar.allowsContentModifications && isAppCalendarTitle(calendar);
    });
}

void SettingsCalendarActions::loadCalendars() const {
    state.authorizationState.set(calendarAccess.authorizationState());
    const auto calendars = calendarAccess.eventCalendars();
    state.calendars.set(calendars);
    // Any stored selection stops the default, even one whose calendars are no longer in the list.
    if (!settings.selectedCalendarIDs().get().empty())
        return;
    // Takes the first match; with none, the selection stays empty and the next load tries again.
    const auto appCalendar = std::ranges::find_if(calendars, isAppCalendarTitle);
    if (appCalendar != calendars.end())
        settings.setSelectedCalendarIDs({appCalendar->id});
}

void SettingsCalendarActions::requestCalendarAccess() const {
    // The row is disabled meanwhile; a second prompt is never asked for.
    if (state.isRequestingCalendarAccess.get())
        return;
    const bool chinese = settings.appLanguage().get() == AppLanguage::chinese;
    state.errorMessage.set(std::nullopt);
    state.calendarAccessMessage.set(std::nullopt);
    const auto current = calendarAccess.authorizationState();
    state.authorizationState.set(current);
    // Access may have been given outside the app since the last load, so the list is read at once
    // without a prompt.
    if (hasFullAccess(current)) {
        loadCalendars();
        state.calendarAccessMessage.set(chinese ? "日历访问权限已启用。"
                                                : "Calendar access is already enabled.");
        return;
    }
    // The system does not prompt again after these answers, so the user is sent to the settings
    // page instead.
    if (current == CalendarAuthorizationState::denied || current == CalendarAuthorizationState::restricted ||
        current == CalendarAuthorizationState::writeOnly) {
        state.calendarAccessMessage.set(chinese ? "需要在 iPhone 设置中更改日历访问权限。"
                                                : "Calendar access must be changed in iPhone Settings.");
        openSystemSettings();
        return;
    }
    // Set before the worker starts, so a second tap returns at the guard above; applyAccessAnswer
    // clears it.
    state.isRequestingCalendarAccess.set(true);
    // The prompt waits for the user; the tab stays live and shows the row's spinner meanwhile.
    workers->start(
        [&access = calendarAccess](const platform::CancellationToken&) { return access.requestFullAccess(); },
        [actions = *this](CallResult<bool> granted) {
            if (granted)
                actions.applyAccessAnswer(granted.value(), {});
            else
                actions.applyAccessAnswer(std::nullopt,
                                          withException(granted.error(), [](const std::exception& error) {
                                              return std::string(error.what());
                                          }));
        });
}

void SettingsCalendarActions::applyAccessAnswer(std::optional<bool> granted,
                                                const std::string& failure) const {
    const bool chinese = settings.appLanguage().get() == AppLanguage::chinese;
    // An absent answer means the request itself failed, which differs from false, the user's
    // refusal: the permission and the list stay as they were, and the settings page is not opened.
    if (!granted) {
        state.errorMessage.set(failure);
        state.calendarAccessMessage.set(chinese ? "日历访问权限请求失败。"
                                                : "Calendar access request failed.");
    } else {
        state.authorizationState.set(calendarAccess.authorizationState());
        // Runs after a refusal too, so the list matches the permission as it now stands.
        loadCalendars();
        if (*granted) {
            state.calendarAccessMessage.set(
                chinese ? "已获得日历访问权限。请在下方选择日历，然后同步。"
                        : "Calendar access granted. Select calendars below, then sync.");
        } else {
            state.calendarAccessMessage.set(
                chinese ? "未获得日历访问权限。请打开设置启用。"
                        : "Calendar access was not granted. Open Settings to enable it.");
            openSystemSettings();
        }
    }
    // Cleared last for every outcome; left set, it would keep the row disabled and turn later
    // requests away.
    state.isRequestingCalendarAccess.set(false);
}

void SettingsCalendarActions::createSharedCalendar() const {
    state.errorMessage.set(std::nullopt);
    state.calendarAccessMessage.set(std::nullopt);
    // Looked up when a message is set rather than once at the start.
    const auto chinese = [this] { return settings.appLanguage().get() == AppLanguage::chinese; };
    try {
        const auto descriptor = makeCalendarDescriptor(calendarAccess.ensureAppCalendar());
        loadCalendars();
        // Read after loadCalendars, which may have just selected the app's calendar. Inserting the
        // same id again changes nothing, and earlier choices are kept: {A} becomes {A, new}.
        auto selection = settings.selectedCalendarIDs().get();
        selection.insert(descriptor.id);
        settings.setSelectedCalendarIDs(selection);
        state.calendarAccessMessage.set(chinese() ? "共享日历已准备好。" : "Shared calendar is ready.");
    } catch (const std::exception& error) {
        // A failure at any step above lands here, including one after the calendar itself was
        // made.
        state.errorMessage.set(error.what());
        state.calendarAccessMessage.set(chinese() ? "共享日历创建失败。"
                                                  : "Shared calendar creation failed.");
    }
}

void SettingsCalendarActions::followCalendarChanges(platform::ui::ViewContext& context) const {
    auto& store = calendarAccess.eventStore();
    context.onReceive(
        "calendarChanges",
        [&store](std::function<void()> onChange) {
            return store.observeCalendarChanges(std::move(onChange));
        },
        [actions = *this] { actions.loadCalendars(); });
}

void SettingsCalendarActions::openSystemSettings() const {
    // With no opener set, nothing happens; a message set by the caller still tells the user what
    // to do.
    if (openURL)
        openURL(appSettingsURL());
}

} // namespace tandri
