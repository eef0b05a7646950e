/*
 * Decides what becomes of a pairing once an unpair has been recorded. pairingSurvivesUnpair is the
 * one test that the other two functions build on: mergePairings filters both copies through it,
 * and the confirmation function uses it to see whether a confirmation is needed and returns a date
 * that will pass it.
 */
#include "Tandri/Settings/RelayedPairingRules.h"

#include "Platform/Foundation/TextRules.h"

#include <algorithm>
#include <vector>

namespace tandri {

bool pairingSurvivesUnpair(const OwnRelayedSettings::Pairing& pairing,
                           const std::optional<platform::Date>& clearedAt,
                           const platform::Calendar& calendar) {
    if (!clearedAt)
        return true;
    // Equality has to count, because computePairingConfirmationAfterUnpair can return exactly the
    // moment of the unpair.
    if (pairing.confirmedAt && *pairing.confirmedAt >= *clearedAt)
        return true;
    // Pairing dates are starts of day, so they are compared with the start of the unpair's day.
    // After an unpair at 15:00 on the 10th, a new pairing dated the 10th at 00:00 survives and one
    // dated the 9th does not.
    return pairing.date >= calendar.startOfDay(*clearedAt);
}

std::optional<OwnRelayedSettings::Pairing>
mergePairings(const std::optional<OwnRelayedSettings::Pairing>& first,
              const std::optional<OwnRelayedSettings::Pairing>& second,
              const std::optional<platform::Date>& clearedAt, const platform::Calendar& calendar) {
    std::vector<OwnRelayedSettings::Pairing> kept;
    for (const auto& pairing : {first, second})
        if (pairing && pairingSurvivesUnpair(*pairing, clearedAt, calendar))
            kept.push_back(*pairing);
    if (kept.empty())
        return std::nullopt;
    if (kept.size() == 1)
        return kept.front();
    const auto& a = kept[0];
    const auto& b = kept[1];
    // With two partners one pairing is taken whole, so a confirmation never moves from one partner
    // to the other. IDs are compared trimmed, so stray spaces do not make one partner look like
    // two.
    if (platform::text::trimmedOrNil(a.partnerID) != platform::text::trimmedOrNil(b.partnerID))
        return b.date > a.date ? b : a;
    // Day and confirmation may come from different copies: the 3rd unconfirmed and the 5th
    // confirmed on the 8th give the 3rd, confirmed on the 8th.
    OwnRelayedSettings::Pairing merged = b.date < a.date ? b : a;
    merged.confirmedAt = latestPresentDate(a.confirmedAt, b.confirmedAt);
    return merged;
}

std::optional<platform::Date> computePairingConfirmationAfterUnpair(
    const std::optional<std::string>& recordedPartnerID, const std::optional<std::string>& evaluatedPartnerID,
    const std::optional<platform::Date>& pairingDate, bool pairingDateIsRecovered,
    const std::optional<platform::Date>& pairingClearedAt,
    const std::optional<platform::Date>& pairingConfirmedAt, platform::Date now,
    const platform::Calendar& calendar) {
    const auto recorded = platform::text::trimmedOrNil(recordedPartnerID);
    if (!recorded || platform::text::trimmedOrNil(evaluatedPartnerID) != recorded)
        return std::nullopt;
    if (!pairingDate || pairingDateIsRecovered || !pairingClearedAt)
        return std::nullopt;
    const OwnRelayedSettings::Pairing pairing{*recorded, *pairingDate, pairingConfirmedAt};
    // A pairing that already survives gets no new confirmation, so repeated syncs do not keep
    // moving the date forward.
    if (pairingSurvivesUnpair(pairing, pairingClearedAt, calendar))
        return std::nullopt;
    // Flooring the later of the two alone could land before an unpair inside
    // the same second, and the pairing would then still not survive it.
    platform::Date confirmedAt = platform::flooredToWholeSecond(std::max(*pairingClearedAt, now));
    // With an unpair at 100.7 and now at 100.9, flooring gives 100, which is before the unpair, so
    // the result becomes 101. It can therefore lie slightly ahead of now.
    if (confirmedAt < *pairingClearedAt)
        confirmedAt = confirmedAt.addingSeconds(1);
    return confirmedAt;
}

} // namespace tandri
