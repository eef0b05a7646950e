#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Views/Calendar/CalendarCommentIndex.h"
#include "Tandri/Views/Calendar/DayTimelineLanes.h"
#include "Tandri/Views/Calendar/FormattedDateMemo.h"
#include "Tandri/Views/Calendar/WeekAgendaDay.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tandri {

// The selected week as an agenda: per day a date badge and the day's cards,
// both partners' and the joint ones in one list.
struct WeekAgendaView {
    std::vector<WeekAgendaDay> days;
    std::unordered_map<std::string, std::shared_ptr<EventMirror>> mirrorByID;
    std::function<void(const std::shared_ptr<EventMirror>&)> onSelect;
    std::function<void(const WeekAgendaItem&)> onSelectJoint;
    std::shared_ptr<const CalendarCommentIndex> commentIndex;
    std::shared_ptr<FormattedDateMemo> formattedDates; // kept by the tab across drawings

    platform::ui::Node body(platform::ui::ViewContext& context) const;

private:
    // A tappable card for a joint item or a mirror on screen; otherwise the card alone.
    platform::ui::Node entry(const WeekAgendaItem& item, const std::string& partnerName,
                             const DayTimelineTexts& texts) const;
};

} // namespace tandri
