#pragma once

#include "Tandri/Sharing/PairingStatus.h"

#include <functional>
#include <optional>
#include <string>

namespace tandri {

// What the start-up sequence needs from the root view and its services. Every
// member must be set; the root view supplies the real operations.
struct RootStartUpSequenceSteps {
    // The pairing status as it stands now: it may change while a step runs.
    std::function<PairingStatus()> pairingStatus;
    // The owner of the deferred replacement share, when one is held.
    std::function<std::optional<std::string>()> pendingReplacementOwnerID;
    // Deletes the legacy local records and saves; throws on the first failure.
    std::function<void()> deleteLegacyLocalData;
    // Fills in the own profile from iCloud when there is one, then calls back
    // on the main actor; reports no error.
    std::function<void(std::function<void()> restored)> restoreProfileFromICloud;
    std::function<void()> syncPendingAcceptedShareIfNeeded;
    // May open the recovery sheet through the sequence's presentSheet; calls
    // back on the main actor once it has decided.
    std::function<void(std::function<void()> evaluated)> evaluateExistingICloudData;
    // Puts the settings tab in front, focused on sending the invite back.
    std::function<void()> showShareBackInSettings;
    // A uniform draw from 0 through 9999.
    std::function<int()> drawProfileNumber;
};

// The system's random source, uniform over 0 through 9999.
int drawProfileNumberFromSystem();

} // namespace tandri
