#pragma once

#include "Platform/UI/Binding.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Calendar/DisplayMirrors.h"
#include "Tandri/Views/Calendar/CalendarCommentIndex.h"
#include "Tandri/Views/Calendar/DayTimelineLayout.h"
#include "Tandri/Views/Calendar/FormattedDateMemo.h"
#include "Tandri/Views/Calendar/JointScheduleEvent.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// One day as two aligned lanes, the joint events across both, an hour rail
// and grid, a now line on today, and the folded night hours. It scrolls by
// itself to the focused joint event or to the day's initial target.
struct DayAlignedTimelineView {
    platform::Date dayStart;
    std::string myTitle;
    MirrorList myEvents;
    std::vector<JointScheduleEvent> jointEvents;
    std::optional<std::string> focusedJointEventID;
    std::string partnerTitle;
    MirrorList partnerEvents;
    platform::ui::Binding<bool> isNightExpanded;
    double availableWidth = 0;
    std::function<void(const std::shared_ptr<EventMirror>&)> onSelect;
    std::function<void(const JointScheduleEvent&)> onSelectJoint;
    std::shared_ptr<const CalendarCommentIndex> commentIndex;
    DayTimelineMetrics metrics;
    std::shared_ptr<FormattedDateMemo> formattedDates; // kept by the tab across drawings

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
