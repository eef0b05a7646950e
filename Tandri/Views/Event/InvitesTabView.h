#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Settings/SettingsStore.h"

#include <functional>
#include <memory>
#include <string>

namespace tandri {

// The invites tab: the history requests waiting for the user's answer, the
// open invitations as tickets, and the settled ones, with one error line at
// the bottom.
struct InvitesTabView {
    // The root view shows an accepted invitation's joint event in the calendar.
    std::function<void(const std::shared_ptr<EventInvitation>&)> openInCalendar;

    platform::ui::Node body(platform::ui::ViewContext& context) const;

    // The requester as the row names them: the own display name (or "Me"),
    // else the partner's name with the note.
    static std::string requesterDisplayName(const CalendarAccessRequest& request,
                                            const SettingsStore& settings);
    // The first requested day, " - ", the last requested day.
    static std::string rangeText(const CalendarAccessRequest& request, AppLanguage language,
                                 const platform::Calendar& calendar);
};

} // namespace tandri
