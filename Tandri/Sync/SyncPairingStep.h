#pragma once

#include "Platform/CloudKit/ZoneID.h"
#include "Tandri/Sync/SyncChildTasks.h"
#include "Tandri/Sync/SyncCloudPhase.h"
#include "Tandri/Sync/SyncCloudState.h"
#include "Tandri/Sync/SyncRun.h"

#include <memory>
#include <string>
#include <vector>

namespace tandri {

// Who joined the own share and whose shares the user accepted, asked at once.
struct SyncPairingReads {
    std::shared_ptr<SyncPendingRead<std::vector<std::string>>> outgoingParticipants;
    std::shared_ptr<SyncPendingRead<std::vector<platform::cloudkit::ZoneID>>> sharedZones;
};

SyncPairingReads startPairingReads(SyncRun& run, SyncChildTasks& tasks);

// A pairing that looks gone is acted on only when a run at least this long
// after the first sighting sees it again: a zone the cloud lists late must
// not end a pairing.
inline constexpr double pairingVanishConfirmationSeconds = 60;

// Brings the stored pairing in line with the two reads under the two-person
// rules. False when the run ended at one of its exits: the pairing changed on
// this device meanwhile, the cloud breaks the rules, or the pairing looks
// gone for the first time.
bool settlePairing(SyncRun& run, const SyncLocalPhase& local, SyncChildTasks& tasks, SyncPairingReads& reads,
                   SyncCloudState& state);

} // namespace tandri
