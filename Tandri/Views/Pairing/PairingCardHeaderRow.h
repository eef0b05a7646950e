#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Views/Pairing/PairingStatusCard.h"

namespace tandri {

// The card's header row: the two avatars (a placeholder for the partner until
// pairing starts) and the sync button.
platform::ui::Node pairingCardHeaderRow(const PairingStatusCard& card, const SettingsStore& settings,
                                        const KovaltStrings& strings);

} // namespace tandri
