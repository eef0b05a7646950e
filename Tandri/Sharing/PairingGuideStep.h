/*
 * Numbers the pairing guide's steps from 1 to 4 and turns them into integers and back.
 */
#pragma once

#include <array>
#include <optional>

namespace tandri {

enum class PairingGuideStep {
    firstLinkSent = 1,
    firstLinkAccepted = 2,
    linkSentBack = 3,
    linkBackAccepted = 4
};

constexpr int rawValue(PairingGuideStep step) {
    return static_cast<int>(step);
}

// A new step must be added here as well, or its integer will not be recognised.
constexpr std::array<PairingGuideStep, 4> allPairingGuideSteps() {
    return {PairingGuideStep::firstLinkSent, PairingGuideStep::firstLinkAccepted,
            PairingGuideStep::linkSentBack, PairingGuideStep::linkBackAccepted};
}

// Absent for any integer that names no step.
constexpr std::optional<PairingGuideStep> pairingGuideStepFromRawValue(int value) {
    // Comparing with the listed steps, instead of casting, keeps out strays: 3 gives linkSentBack,
    // 0 and 5 give nothing.
    for (PairingGuideStep step : allPairingGuideSteps())
        if (rawValue(step) == value)
            return step;
    return std::nullopt;
}

} // namespace tandri
