#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Settings/OwnRelayedSettings.h"

#include <optional>
#include <string>

namespace tandri {

// Whether a pairing outlives the recorded unpair: one made on the day of the
// unpair or later does, an earlier one only when confirmed at or after it.
bool pairingSurvivesUnpair(const OwnRelayedSettings::Pairing& pairing,
                           const std::optional<platform::Date>& clearedAt,
                           const platform::Calendar& calendar);

// The pairing two copies agree on once the unpair has dropped what it ended:
// for one partner the earliest day with the latest confirmation, for two
// partners the newer pairing. Ties go to the first.
std::optional<OwnRelayedSettings::Pairing>
mergePairings(const std::optional<OwnRelayedSettings::Pairing>& first,
              const std::optional<OwnRelayedSettings::Pairing>& second,
              const std::optional<platform::Date>& clearedAt, const platform::Calendar& calendar);

// When the sync finds the same partner again after a recorded unpair, the
// moment from which the existing pairing day counts as confirmed: a whole
// second not earlier than the unpair, so the day survives it in every later
// merge. Absent when no confirmation is due.
std::optional<platform::Date> computePairingConfirmationAfterUnpair(
    const std::optional<std::string>& recordedPartnerID, const std::optional<std::string>& evaluatedPartnerID,
    const std::optional<platform::Date>& pairingDate, bool pairingDateIsRecovered,
    const std::optional<platform::Date>& pairingClearedAt,
    const std::optional<platform::Date>& pairingConfirmedAt, platform::Date now,
    const platform::Calendar& calendar);

} // namespace tandri
