#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Pairing/PairingStatusCard.h"

namespace tandri {

// The day count and the pairing-date line, once paired; redrawn each minute.
platform::ui::Node pairingCardDayCount(const PairingStatusCard& card, platform::ui::ViewContext& context,
                                       const KovaltStrings& strings);

} // namespace tandri
