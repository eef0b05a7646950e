#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

#include <functional>

namespace tandri {

// Asks the partner for days before the pairing day. The sheet checks only
// that the end day is not before the start day; the tab's submission judges
// the rest and says why it refused.
struct HistoryRequestSheet {
    platform::Date pairingDate;
    // True when the request was created; the sheet then closes.
    std::function<bool(platform::Date start, platform::Date end)> onSend;
    platform::Date initialStartDate;
    platform::Date initialEndDate;

    platform::ui::Node body(platform::ui::ViewContext& context) const;

    // The day before the pairing day: the latest day either picker accepts.
    static platform::Date latestSelectableDate(platform::Date pairingDate,
                                               const platform::Calendar& calendar);
};

} // namespace tandri
