#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Sharing/PairingShareFailureReport.h"
#include "Tandri/Views/Settings/PairingReportState.h"
#include "Tandri/Views/Settings/SettingsTabPairing.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace tandri {

// The diagnostic report the Us tab offers after a failed share preparation:
// collected by the sharing services away from the main actor, then put on
// the general pasteboard as plain text.
namespace PairingReport {

std::string pairingReportButtonTitle(PairingReportState state, AppLanguage language);

// Only while the error on screen is the recorded failure's own message;
// disabled while a report is being collected.
std::optional<platform::ui::Node> pairingReportButton(const SettingsTabPairingState& state,
                                                      AppLanguage language, std::function<void()> collect);

// Never two at once: a collection while one runs changes nothing. A new
// report replaces what the pasteboard held.
void collectPairingReport(const SettingsTabPairingState& state,
                          const SettingsTabPairingEnvironment& environment, std::exception_ptr failure,
                          const PairingShareFailureReport::Device& device);

} // namespace PairingReport
} // namespace tandri
