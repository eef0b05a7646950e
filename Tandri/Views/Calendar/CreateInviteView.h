#pragma once

#include "Platform/UI/Binding.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Settings/CalendarMode.h"

namespace platform::persistence {
class ModelContext;
}

namespace tandri {

class AppServices;

// The sheet that adds an event: an invitation to a joint event with the
// partner, or an event of the user's own in one of their calendars. A send
// that succeeds shows the event's day in the tab and closes the sheet; its
// upload goes on in the background.
struct CreateInviteView {
    platform::ui::Binding<platform::Date> selectedDate;
    platform::ui::Binding<CalendarMode> mode;
    platform::persistence::ModelContext* modelContext = nullptr;
    AppServices* services = nullptr;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
