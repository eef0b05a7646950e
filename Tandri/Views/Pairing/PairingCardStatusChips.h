#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Pairing/PairingStatusCard.h"

namespace tandri {

// The status chip (inked once paired) and the sync chip.
platform::ui::Node pairingCardStatusChips(const PairingStatusCard& card, const KovaltStrings& strings);

} // namespace tandri
