#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Views/Event/ScreenServices.h"
#include "Tandri/Views/Settings/HistoryScope.h"
#include "Tandri/Views/Settings/SettingsTabState.h"

#include <memory>

namespace tandri {

// The Us tab's history request: checked against what is authorized or asked
// already, stored as the user's own pending request, then uploaded into the
// partner's zone without waiting.
struct HistoryRequestSubmission {
    SettingsTabState state;
    ScreenServices screen;
    HistoryScope scope;

    // Whether the request was created; a refusal says why in the tab.
    bool submit(platform::Date start, platform::Date end) const;
    // Returns at once; a failed upload shows the cloud's message, the request stays pending.
    void upload(const std::shared_ptr<CalendarAccessRequest>& request) const;
};

} // namespace tandri
