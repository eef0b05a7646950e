#pragma once

#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Calendar/CalendarSetupGuidanceStep.h"

#include <optional>
#include <string>

namespace tandri {

// The guidance card's texts for one step in one language. The share-back step
// names the partner: the nickname the user gave, else the partner's own
// display name, trimmed; absent when both are blank.
struct CalendarGuidanceTexts {
    std::string titleText;
    std::string messageText;
    std::string buttonTitle;

    bool operator==(const CalendarGuidanceTexts&) const = default;

    static CalendarGuidanceTexts forStep(CalendarSetupGuidanceStep step, const KovaltStrings& strings,
                                         const std::optional<std::string>& partnerNoteName,
                                         const std::optional<std::string>& partnerSyncedDisplayName);
};

} // namespace tandri
