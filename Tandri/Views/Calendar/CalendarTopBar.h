#pragma once

#include "Platform/UI/Binding.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Settings/CalendarMode.h"

#include <functional>
#include <string>

namespace tandri {

// The calendar tab's title row: the date title that opens the picker, a Today
// button while another day is shown, the day/week toggle and the create-invite
// button.
struct CompactCalendarTopBar {
    platform::ui::Binding<platform::Date> selectedDate;
    platform::ui::Binding<CalendarMode> mode;
    std::string title;
    std::string subtitle;
    std::function<void()> onOpenPicker;
    std::function<void()> onCreateInvite;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

struct CompactModeToggle {
    platform::ui::Binding<CalendarMode> mode;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
