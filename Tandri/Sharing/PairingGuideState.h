#pragma once

#include "Tandri/Sharing/PairingGuideRole.h"
#include "Tandri/Sharing/PairingGuideStep.h"

namespace tandri {

// Where the four-step pairing guide stands.
struct PairingGuideState {
    PairingGuideRole role = PairingGuideRole::initiator;
    PairingGuideStep currentStep = PairingGuideStep::firstLinkSent;
    bool isConfirmingAccept = false;

    bool operator==(const PairingGuideState&) const = default;
};

} // namespace tandri
