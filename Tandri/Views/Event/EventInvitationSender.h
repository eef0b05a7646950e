#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/UI/State.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Views/Event/ScreenServices.h"

#include <memory>
#include <optional>
#include <string>

namespace tandri {

// The event sheet's invite action: looks for the partner's events at the same
// time, asks through the conflict alert when there are any, then stores a
// pending invitation to the partner and uploads it on the workers. Holds
// the sheet's state cells, never the sheet.
struct EventInvitationSender {
    std::shared_ptr<EventMirror> event;
    ScreenServices screen;
    // The device's, for the conflicting event's times.
    std::string localeIdentifier;
    std::shared_ptr<const platform::Calendar> calendar;

    platform::ui::State<std::optional<std::string>> inviteError;
    platform::ui::State<std::optional<std::string>> inviteSuccessMessage;
    platform::ui::State<std::optional<std::string>> conflictMessage;
    platform::ui::State<bool> isShowingInviteConflict;

    // The invite button.
    void invitePartner() const;
    // No conflict, or "Invite anyway".
    void sendInvitation() const;
};

} // namespace tandri
