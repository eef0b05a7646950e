#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Pairing/PairingStatusCard.h"

#include <vector>

namespace tandri {

// The guide's actions: the primary button (or the reminder to share) beside
// the iCloud check, then the help button while the partner opens a link.
std::vector<platform::ui::Node> pairingCardGuideActions(const PairingStatusCard& card,
                                                        const PairingGuideState& guide,
                                                        const KovaltStrings& strings);

} // namespace tandri
