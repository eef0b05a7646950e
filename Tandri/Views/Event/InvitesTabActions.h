#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/UI/State.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Views/Event/ScreenServices.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace tandri {

// What the invites tab's buttons do: each change is saved locally first and
// then uploaded on the screen's workers. Every failure replaces the tab's one
// error line; nothing clears it.
struct InvitesTabActions {
    ScreenServices screen;
    std::shared_ptr<const platform::Calendar> calendar;
    platform::ui::State<std::optional<std::string>> errorMessage;

    // Creates the event in the app's calendar and answers; an invitation no
    // longer pending is refused before anything is created.
    void accept(const std::shared_ptr<EventInvitation>& invitation) const;
    void decline(const std::shared_ptr<EventInvitation>& invitation) const;
    void withdraw(const std::shared_ptr<EventInvitation>& invitation) const;
    // Hides the invitation on this device only.
    void hide(const std::shared_ptr<EventInvitation>& invitation) const;
    // Written whatever the request's status.
    void answer(const std::shared_ptr<CalendarAccessRequest>& request, bool approve) const;

private:
    bool saveOrShowError() const;
    void showError(const std::exception& error) const;
    // Sends the invitation's answer on the workers; then, on the main actor, the follow-up.
    void uploadInvitation(const std::shared_ptr<EventInvitation>& invitation, bool clearsUploadFlag) const;
};

} // namespace tandri
