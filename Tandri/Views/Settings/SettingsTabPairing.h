#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/App/CloudCallWorkers.h"
#include "Tandri/Cloud/KovaltPrewarm.h"
#include "Tandri/Sharing/CloudKitAccountDiagnostic.h"
#include "Tandri/Views/Settings/SettingsTabPairingState.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

class CloudKitCoupleSpaceService;
class SettingsStore;
class ShareAccessRequestInbox;

// What the tab's pairing actions work with; all outlive the tab.
struct SettingsTabPairingEnvironment {
    SettingsStore& settings;
    std::function<std::shared_ptr<CloudKitCoupleSpaceService>()> cloudService; // made and kept on first use
    KovaltPrewarm<PreparedCloudShare>& prewarm;
    ShareAccessRequestInbox& inbox;
    platform::UserDefaults& defaults; // with the preferred languages, the error texts' language
    std::vector<std::string> preferredLanguages;
    std::shared_ptr<const platform::Calendar> calendar; // the user's, for the pairing day
    platform::MainActor& actor;
    CloudCallWorkers& workers; // the cloud calls, away from the main actor
};

// The tab's pairing actions, on the main actor. The cloud work of a
// preparation runs on the workers; its outcome counts only while the
// preparation is still the active one, and a watchdog ends the wait after
// 30 seconds without cancelling the work.
namespace SettingsTabPairing {

inline constexpr double sharePreparationTimeoutSeconds = 30;

// From the pairing card (a letter opens at once) or the data page (the
// sharing panel opens once the share is ready). A start while one runs,
// or while an unpairing or a deletion of the iCloud data runs, changes nothing.
void startPairing(const SettingsTabPairingState& state, const SettingsTabPairingEnvironment& environment,
                  bool opensSharedPeople);
void handleSharePreparationTimeout(const SettingsTabPairingState& state, const std::string& preparationID,
                                   const std::optional<std::string>& letterID);
// The sharing panel for the share, or the invite-only notice while nobody could open it.
void presentSharingPanel(const SettingsTabPairingState& state, const PreparedCloudShare& share);
// The letter sheet's dismissal: the share the letter handed over, if any.
void presentPendingAppleSharing(const SettingsTabPairingState& state);
// The letter went out through the share panel.
void recordInviteSent(const SettingsTabPairingEnvironment& environment, const PairingInviteDraft& letter);
// The user chose the sharing panel in the letter.
void useAppleSharingSheet(const SettingsTabPairingState& state,
                          const SettingsTabPairingEnvironment& environment, const PairingInviteDraft& letter);

// Checks the iCloud account and shows what this process expects and finds;
// a status other than available is also said in the message line.
void checkCloudKitStatus(const SettingsTabPairingState& state,
                         const SettingsTabPairingEnvironment& environment);
// The member and partner owner IDs (their first 12 characters), an empty line, then the diagnostic.
std::string cloudKitDiagnosticText(const SettingsStore& settings,
                                   const CloudKitAccountDiagnostic& diagnostic);

} // namespace SettingsTabPairing
} // namespace tandri
