/*
 * Moves the app through its start-up prompts one sheet at a time. A run purges old data when
 * flagged, picks up alerts, looks up a missing profile name and then asks for it, and only with
 * the slot empty goes on to the pending share, the iCloud evaluation and the pairing prompts. The
 * sheets' answers are written to the settings, and closing a sheet runs everything again. An
 * answer must therefore be saved before its sheet closes, or the same prompt is due again.
 */
#include "Tandri/App/RootStartUpSequence.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Settings/SettingsKeys.h"
#include "Tandri/Sharing/PairingRules.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <random>

namespace tandri {

namespace {

constexpr const char* seedProfileNameArgument = "-KovaltSeedProfileName";

} // namespace

int drawProfileNumberFromSystem() {
    std::random_device source;
    return std::uniform_int_distribution<int>(0, 9999)(source);
}

RootStartUpSequence::RootStartUpSequence(SettingsStore& settings,
                                         std::shared_ptr<platform::UserDefaults> defaults,
                                         std::vector<std::string> launchArguments,
                                         RootStartUpSequenceSteps steps)
    : settings_(settings), defaults_(std::move(defaults)), launchArguments_(std::move(launchArguments)),
      steps_(std::move(steps)) {}

void RootStartUpSequence::run() {
    runLegacyLocalDataPurge();
    // An ID found earlier stays when the step now gives none; only clearPendingReplacementOwnerID
    // drops it.
    if (auto ownerID = steps_.pendingReplacementOwnerID()) {
        pendingReplacementOwnerID_ = std::move(ownerID);
    }
    if (settings_.pairingConflict().get()) {
        showPairingConflictAlert_ = true;
    }
    // The second test stops a run that comes while the look-up is under way: the start then
    // returns false, as it was already tried, but the name is not settled yet.
    if (startCloudProfileLookUpIfNeeded() || isLookingUpCloudProfile_) {
        return;
    }
    continueAfterProfileLookUp();
}

void RootStartUpSequence::continueAfterProfileLookUp() {
    presentInitialProfilePromptIfNeeded();
    if (isSheetUp()) {
        return;
    }
    steps_.syncPendingAcceptedShareIfNeeded();
    steps_.evaluateExistingICloudData([this] { presentPairingPrompts(); });
}

// Called in order of precedence: the first one due takes the slot and the later ones find it
// filled.
void RootStartUpSequence::presentPairingPrompts() {
    presentPartnerNotePromptIfNeeded();
    presentPairingSafetyNoticeIfNeeded();
    presentShareBackPromptIfNeeded();
}

void RootStartUpSequence::presentSheet(RootSheet sheet) {
    if (!isSheetUp()) {
        activeRootSheet_.set(sheet);
    }
}

void RootStartUpSequence::closeSheet() {
    // Emptied before the run, whose prompts all give way to a sheet that is up.
    activeRootSheet_.set(std::nullopt);
    run();
}

bool RootStartUpSequence::hasBlankDisplayName() const {
    return platform::text::trimmed(settings_.currentDisplayName().get()).empty();
}

bool RootStartUpSequence::hasSeedProfileName() const {
    auto argument = std::find(launchArguments_.begin(), launchArguments_.end(), seedProfileNameArgument);
    // The flag counts only with another argument after it; what that argument holds is not looked
    // at.
    return argument != launchArguments_.end() && std::next(argument) != launchArguments_.end();
}

void RootStartUpSequence::runLegacyLocalDataPurge() {
    if (!defaults_->boolForKey(SettingsKeys::needsLegacyLocalDataPurge).value_or(false)) {
        return;
    }
    // Removed first, so that a purge that fails is not tried at every start.
    defaults_->removeObject(SettingsKeys::needsLegacyLocalDataPurge);
    try {
        steps_.deleteLegacyLocalData();
    } catch (const std::exception& error) {
        settings_.setLastSyncError(error.what());
    }
}

// Whether the look-up started: its end goes on with this run, while other
// runs stop until then.
bool RootStartUpSequence::startCloudProfileLookUpIfNeeded() {
    if (isSheetUp() || hasLookedUpCloudProfile_ || !hasBlankDisplayName()) {
        return false;
    }
    hasLookedUpCloudProfile_ = true;
    // Both flags are set before the step is called: if it answered before returning, setting this
    // one afterwards would leave it true for good and stop every later run.
    isLookingUpCloudProfile_ = true;
    steps_.restoreProfileFromICloud([this] {
        isLookingUpCloudProfile_ = false;
        continueAfterProfileLookUp();
    });
    return true;
}

void RootStartUpSequence::presentInitialProfilePromptIfNeeded() {
    if (isSheetUp()) {
        return;
    }
    // A name that came any other way counts as an answered prompt, and a blank one as unanswered.
    settings_.setHasCompletedInitialProfilePrompt(!hasBlankDisplayName());
    if (hasBlankDisplayName()) {
        activeRootSheet_.set(RootSheet::initialProfilePrompt);
    }
}

void RootStartUpSequence::presentPartnerNotePromptIfNeeded() {
    if (steps_.pairingStatus() == PairingStatus::paired &&
        !settings_.hasPromptedPartnerNoteForCurrentPairing().get()) {
        presentSheet(RootSheet::partnerNotePrompt);
    }
}

void RootStartUpSequence::presentPairingSafetyNoticeIfNeeded() {
    if (steps_.pairingStatus() == PairingStatus::paired &&
        settings_.hasPromptedPartnerNoteForCurrentPairing().get() &&
        !settings_.hasShownPairingSafetyNoticeForCurrentPairing().get()) {
        presentSheet(RootSheet::pairingSafetyNotice);
    }
}

void RootStartUpSequence::presentShareBackPromptIfNeeded() {
    // A prompt held back by a sync is not lost: the root view runs the sequence again when the
    // phase changes while the pairing still waits for the user to share.
    if (isSheetUp() || hasSeedProfileName() || settings_.syncPhase().get() == SyncPhase::syncing) {
        return;
    }
    if (PairingRules::shouldShowShareBackPrompt(steps_.pairingStatus(), settings_.partnerShareOwnerID().get(),
                                                settings_.sentInviteBackToOwnerID().get(),
                                                settings_.shareBackPromptShownForOwnerID().get())) {
        activeRootSheet_.set(RootSheet::shareBackPrompt);
    }
}

void RootStartUpSequence::handlePairingStatusChange(PairingStatus newStatus) {
    // Cleared before any run below, so that the share-back rule no longer sees the owners of the
    // ended pairing.
    if (newStatus == PairingStatus::notPaired) {
        settings_.setSentInviteBackToOwnerID(std::nullopt);
        settings_.setShareBackPromptShownForOwnerID(std::nullopt);
    }
    if (newStatus != PairingStatus::waitingForYouToShare &&
        activeRootSheet_.get() == RootSheet::shareBackPrompt) {
        // closeSheet already runs the sequence, hence the return. With the share-back sheet up, a
        // change to paired empties the slot, and the new run may open the partner note prompt
        // instead.
        closeSheet();
        return;
    }
    if (newStatus == PairingStatus::waitingForYouToShare || newStatus == PairingStatus::paired) {
        run();
    }
}

void RootStartUpSequence::saveInitialProfile(const std::string& trimmedName) {
    settings_.setCurrentDisplayName(trimmedName);
    settings_.setHasCompletedInitialProfilePrompt(true);
}

void RootStartUpSequence::skipInitialProfile() {
    char name[16];
    // A draw of 42 gives "Tandri 0042": eleven characters and the terminator, within the 16.
    std::snprintf(name, sizeof name, "Tandri %04d", steps_.drawProfileNumber());
    saveInitialProfile(name);
}

void RootStartUpSequence::savePartnerNote(const std::string& trimmedNote) {
    settings_.setPartnerNoteName(trimmedNote);
    settings_.setHasPromptedPartnerNoteForCurrentPairing(true);
}

void RootStartUpSequence::skipPartnerNote() {
    // An empty note replaces any stored one and still marks the prompt as answered.
    savePartnerNote("");
}

void RootStartUpSequence::acknowledgePairingSafetyNotice() {
    settings_.setHasShownPairingSafetyNoticeForCurrentPairing(true);
}

void RootStartUpSequence::sendShareBack() {
    shareBackLater();
    steps_.showShareBackInSettings();
}

void RootStartUpSequence::shareBackLater() {
    // Keeps the owner's ID rather than a mere flag, so a share from another owner can be told from
    // the one already asked about.
    settings_.setShareBackPromptShownForOwnerID(settings_.partnerShareOwnerID().get());
}

std::optional<std::string> RootStartUpSequence::shareBackPartnerName() const {
    return firstNonEmptyTrimmedName(settings_.partnerNoteName().get(),
                                    settings_.partnerSyncedDisplayName().get());
}

} // namespace tandri
