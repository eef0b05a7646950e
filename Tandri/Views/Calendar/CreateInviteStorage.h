#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Clock.h"
#include "Tandri/Calendar/CreatedCalendarEvent.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Model/CreateInviteDraft.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::persistence {
class ModelContext;
}

namespace tandri {

class AppServices;
class SettingsStore;

// What one send created and what uploads it.
struct CreatedInviteRecords {
    CreatedCalendarEvent calendarEvent;
    std::shared_ptr<EventMirror> mirror;
    std::shared_ptr<EventInvitation> invitation; // none for an own event
    std::shared_ptr<CloudKitCoupleSpaceService> cloudService;
};

// The part of a send that writes: the event into the calendar, its mirror and
// the invitation into the store, the calendar into the shared ones. Main actor.
class CreateInviteStorage {
public:
    CreateInviteStorage(AppServices& services, platform::persistence::ModelContext& modelContext,
                        SettingsStore& settings, std::shared_ptr<const platform::Clock> clock,
                        platform::Calendar calendar);

    // Throws the first error. Once the calendar event exists, a failure takes
    // back the event and what this send put in the context, and only that: a
    // shared context may hold other flows' pending changes, and a record left
    // pending would reach the partner with the next save although the user
    // was told the send failed.
    CreatedInviteRecords store(const CreateInviteDraft& draft, bool invitesPartner,
                               const std::optional<std::string>& calendarID);

private:
    void takeBack(const CreatedCalendarEvent& calendarEvent, const std::shared_ptr<EventMirror>& mirror,
                  const std::shared_ptr<EventInvitation>& invitation, bool recordsWereSaved) noexcept;

    AppServices& services_;
    platform::persistence::ModelContext& modelContext_;
    SettingsStore& settings_;
    std::shared_ptr<const platform::Clock> clock_;
    platform::Calendar calendar_;
};

} // namespace tandri
