#pragma once

#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/App/PromptSheet.h"
#include "Tandri/App/RootStartUpSequenceSteps.h"
#include "Tandri/Settings/SettingsStore.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// The root view's ordered start-up sequence: decides from the settings and the
// pairing status which prompt sheet, if any, is due, and applies what each
// sheet's callbacks change. At most one prompt opens per run; closing the sheet
// runs the sequence again, which opens the next one. The profile look-up and
// the evaluation of iCloud data answer later, and the run goes on from there;
// several runs may be under way at once. Main thread only.
class RootStartUpSequence {
public:
    RootStartUpSequence(SettingsStore& settings, std::shared_ptr<platform::UserDefaults> defaults,
                        std::vector<std::string> launchArguments, RootStartUpSequenceSteps steps);

    void run();

    // Observable, so that the root view presents whatever the sequence opens.
    const platform::Observable<std::optional<RootSheet>>& activeRootSheet() const { return activeRootSheet_; }
    // Opens the sheet unless one is up; for steps that open their own sheet.
    void presentSheet(RootSheet sheet);
    // The sheet's dismiss action: closes it and runs the sequence again.
    void closeSheet();

    const std::optional<std::string>& pendingReplacementOwnerID() const { return pendingReplacementOwnerID_; }
    void clearPendingReplacementOwnerID() { pendingReplacementOwnerID_.reset(); }
    bool showPairingConflictAlert() const { return showPairingConflictAlert_; }
    void setShowPairingConflictAlert(bool value) { showPairingConflictAlert_ = value; }

    void handlePairingStatusChange(PairingStatus newStatus);

    // The sheets' callbacks.
    void saveInitialProfile(const std::string& trimmedName);
    void skipInitialProfile();
    void savePartnerNote(const std::string& trimmedNote);
    void skipPartnerNote();
    void acknowledgePairingSafetyNotice();
    void sendShareBack();
    void shareBackLater();
    std::optional<std::string> shareBackPartnerName() const;

private:
    bool isSheetUp() const { return activeRootSheet_.get().has_value(); }
    bool hasBlankDisplayName() const;
    bool hasSeedProfileName() const;
    void runLegacyLocalDataPurge();
    bool startCloudProfileLookUpIfNeeded();
    void continueAfterProfileLookUp();
    void presentPairingPrompts();
    void presentInitialProfilePromptIfNeeded();
    void presentPartnerNotePromptIfNeeded();
    void presentPairingSafetyNoticeIfNeeded();
    void presentShareBackPromptIfNeeded();

    SettingsStore& settings_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::vector<std::string> launchArguments_;
    RootStartUpSequenceSteps steps_;
    platform::Observable<std::optional<RootSheet>> activeRootSheet_;
    std::optional<std::string> pendingReplacementOwnerID_;
    bool showPairingConflictAlert_ = false;
    bool hasLookedUpCloudProfile_ = false;
    bool isLookingUpCloudProfile_ = false;
};

} // namespace tandri
