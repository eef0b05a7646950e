#pragma once

#include "Platform/UI/Binding.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Views/Calendar/WeekStripDay.h"

#include <vector>

namespace tandri {

// The seven days of the selected week under the calendar tab's top bar; a
// tap selects a day.
struct WeekStrip {
    std::vector<WeekStripDay> days;
    platform::ui::Binding<platform::Date> selectedDate;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
