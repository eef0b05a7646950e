#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Pairing/PairingStatusCard.h"

namespace tandri {

// The button that opens a pasted invite link and the hint (or the last
// failure) under it.
platform::ui::Node pairingCardPasteSection(const PairingStatusCard& card, const KovaltStrings& strings);

} // namespace tandri
