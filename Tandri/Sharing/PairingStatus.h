/*
 * Names the stages of pairing that PairingRules::derivePairingStatus chooses from.
 */
#pragma once

namespace tandri {

enum class PairingStatus {
    notPaired,
    waitingForPartner,
    waitingForPartnerToShare,
    waitingForYouToShare,
    paired
};

} // namespace tandri
