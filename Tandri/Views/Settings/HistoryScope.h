#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/PairingHistoryRequestRange.h"
#include "Tandri/Settings/AppLanguage.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

class SettingsStore;

// How far back each side's calendar is shared and what a new history request
// may ask for, from the stored requests and the settings. Ranges cover whole
// days, half-open: ranges that only touch do not overlap.
struct HistoryScope {
    std::vector<std::shared_ptr<CalendarAccessRequest>> requests;
    std::string memberID;
    std::string partnerID; // "partner" while no share owner is stored
    std::optional<platform::Date> pairingDate;
    AppLanguage language = AppLanguage::english;
    std::shared_ptr<const platform::Calendar> calendar;

    static HistoryScope of(std::vector<std::shared_ptr<CalendarAccessRequest>> requests,
                           const SettingsStore& settings, std::shared_ptr<const platform::Calendar> calendar);

    // The start of the chain of intervals that reaches back from the day
    // without a gap; the day itself when none does.
    static platform::Date earliestAuthorizedDay(platform::Date pairingDay,
                                                const std::vector<platform::DateInterval>& intervals);

    // "After pairing date", or "After" the first day shared in that direction.
    std::string sharingScopeText(bool incoming, const std::optional<std::string>& ownerID) const;
    std::string historyAuthorizationText() const;
    // The latest own request: its days and its status.
    std::optional<std::string> latestHistoryRequestSummary() const;
    std::string historyRequestRangeText(const CalendarAccessRequest& request) const;
    PairingHistoryRequestRange suggestedHistoryRange(platform::Date now) const;
    // Why a request for the chosen days is refused, if it is.
    std::optional<std::string> refusalFor(platform::Date start, platform::Date end) const;

    // The start of the day after the date's day.
    platform::Date startOfNextDay(platform::Date date) const;
    // The message for an end day before the start day.
    static std::string endBeforeStartMessage(AppLanguage language);

private:
    std::optional<platform::Date> earliestOutgoingDay(platform::Date pairingDay) const;
};

} // namespace tandri
