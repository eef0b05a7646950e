/*
 * Draws the large day count and, when the pairing date is known, a line with the partner's name
 * and that date. The count and the date use the same calendar from the view, so both follow one
 * time zone.
 */
#include "Tandri/Views/Pairing/PairingCardDayCount.h"

#include "Platform/UI/Views.h"
#include "Tandri/Model/HistoryRangeRules.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <algorithm>

namespace tandri {

using namespace platform::ui;

namespace {

// The pairing day is day 1; each calendar day since adds one, however few hours passed.
int pairedDayNumber(const std::optional<platform::Date>& pairingDate, platform::Date now,
                    const platform::Calendar& calendar) {
    // Paired on Monday at 23:00 and seen on Tuesday at 01:00, this gives 1 + 1 = 2. A pairing date
    // later than now is held at day 1, and so is a missing one.
    return pairingDate ? 1 + std::max(0, wholeDaysBetween(*pairingDate, now, calendar)) : 1;
}

} // namespace

Node pairingCardDayCount(const PairingStatusCard& card, ViewContext& context, const KovaltStrings& strings) {
    const auto calendar = viewCalendar(context);
    std::vector<Node> lines{
        text(strings.pairedDayCount(pairedDayNumber(card.pairingDate, context.everyMinute(), *calendar)))
            .fontStyle(Font::system(32, FontWeight::bold, FontDesign::serif))
            .foregroundColor(TandriPalette::primaryText())
            .lineLimitTo(1)
            .minimumScale(0.7)};
    // Without a date the count stands alone, as there is nothing to name in the second line.
    if (card.pairingDate)
        lines.push_back(
            text(strings.pairedSinceTitle(card.partnerName,
                                          strings.formattedDay(*card.pairingDate, calendar->timeZone())))
                .fontStyle(Font::of(TextStyle::subheadline))
                .foregroundColor(TandriPalette::secondaryText()));
    return vstack(std::move(lines), HorizontalAlignment::leading, 4)
        .accessibilityCombined()
        .accessibilityIdentifier("pairing-day-count");
}

} // namespace tandri
