#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/TwoPersonPairingConflict.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

struct PairingAlertButton {
    std::string title;
    platform::ui::ButtonRole role = platform::ui::ButtonRole::none;
    // The person a keep button keeps; none for the other buttons.
    std::optional<std::string> keepMemberID;
    bool operator==(const PairingAlertButton&) const = default;
};

// What an alert about the pairing shows, in the settings' language.
struct PairingConflictAlert {
    std::string title;
    std::string message;
    std::vector<PairingAlertButton> buttons;
    bool operator==(const PairingConflictAlert&) const = default;

    // One keep button per person involved, in order, then "Cancel"; only
    // "Cancel" while no conflict is recorded.
    static PairingConflictAlert forConflict(const SettingsStore& settings);
    // The question before a deferred share replaces the current partner.
    static PairingConflictAlert forReplacement(const SettingsStore& settings);
};

std::string pairingConflictMessage(const std::optional<TwoPersonPairingConflict>& conflict,
                                   AppLanguage language);

// The recorded partner by name, anybody else by the first 8 code points of
// the member ID (repaired first, so no sequence is split).
std::string pairingConflictButtonTitle(const SettingsStore& settings, const std::string& memberID);

} // namespace tandri
