#include "Tandri/App/PairingConflictResolution.h"

#include "Tandri/App/SyncGateWait.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Model/ModelStoreOperations.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sharing/PendingReplacementShare.h"
#include "Tandri/Sharing/ShareAcceptanceHandOff.h"
#include "Tandri/Sharing/ShareParticipants.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tandri {

namespace {

std::vector<std::string> without(const std::vector<std::string>& ids, const std::string& keep) {
    std::vector<std::string> left;
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(left),
                 [&](const auto& id) { return id != keep; });
    return left;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void leaveZones(CloudKitCoupleSpaceService& service, const std::vector<std::string>& ownerIDs,
                platform::persistence::ModelContext& context) {
    if (ownerIDs.empty())
        return;
    service.deleteAcceptedSharedZones(ownerIDs);
    purgeLocalMemberData(std::unordered_set<std::string>(ownerIDs.begin(), ownerIDs.end()), context);
}

void purgeFormerPartner(CloudKitCoupleSpaceService& service, const SettingsStore& settings,
                        const std::optional<std::string>& formerPartner,
                        platform::persistence::ModelContext& context) {
    service.purgeExPartnerRecordsFromPrivateZone(settings.currentMemberID().get());
    const auto aliases = PairingRules::partnerMemberIDAliases(formerPartner);
    purgeLocalMemberData(std::unordered_set<std::string>(aliases.begin(), aliases.end()), context);
}

} // namespace

void resetPartnerState(SettingsStore& settings, platform::Date now) {
    settings.setPartnerSyncedDisplayName(std::nullopt);
    settings.setPartnerSyncedAvatar(std::nullopt);
    settings.setPartnerAvatarOverride(std::nullopt);
    settings.setPartnerNoteName("");
    settings.setHasPromptedPartnerNoteForCurrentPairing(false);
    settings.setHasShownPairingSafetyNoticeForCurrentPairing(false);
    settings.setPairingDate(std::nullopt);
    settings.setPairingDateIsRecovered(false);
    settings.setPairingConfirmedAt(std::nullopt);
    settings.setPairingClearedAt(platform::Date::fromUnixSeconds(std::floor(now.unixSeconds())));
}

PairingConflictResolution::PairingConflictResolution(AppServices& services, SettingsStore& settings,
                                                     platform::persistence::ModelContext& context,
                                                     SyncGate& gate, platform::UserDefaults& defaults,
                                                     platform::NotificationCenter& center,
                                                     std::shared_ptr<const platform::Clock> clock,
                                                     FollowingSync followingSync)
    : services_(services), settings_(settings), context_(context), gate_(gate), defaults_(defaults),
      center_(center), clock_(std::move(clock)), followingSync_(std::move(followingSync)) {}

bool PairingConflictResolution::resolveConflict(std::string keepMemberID, TwoPersonPairingConflict conflict) {
    return start(false, [this, keepMemberID = std::move(keepMemberID), conflict = std::move(conflict)] {
        keep(keepMemberID, conflict);
    });
}

bool PairingConflictResolution::confirmReplacement() {
    const auto& held = pendingReplacementShare().peek();
    if (!held || held->ownerID.empty())
        return false;
    return start(true, [this] { replace(); });
}

void PairingConflictResolution::cancelReplacement() {
    pendingReplacementShare().clear();
}

bool PairingConflictResolution::start(bool replacing, std::function<void()> steps) {
    if (running_.get())
        return false;
    running_.set(true);
    whenSyncGateFree(gate_, [this, replacing, steps = std::move(steps)](SyncGate::Hold hold) {
        bool succeeded = false;
        try {
            steps();
            succeeded = true;
        } catch (const std::exception& error) {
            recordFailure(error);
        }
        { [[maybe_unused]] const auto released = std::move(hold); }
        running_.set(false);
        if (succeeded && followingSync_)
            followingSync_(replacing);
    });
    return true;
}

void PairingConflictResolution::keep(const std::string& keepMemberID,
                                     const TwoPersonPairingConflict& conflict) {
    auto& service = *services_.cloudKitService();
    const std::optional<std::string> formerPartner = settings_.partnerShareOwnerID().get();
    std::optional<std::string> partner = formerPartner;

    struct Visitor {
        PairingConflictResolution& self;
        CloudKitCoupleSpaceService& service;
        const std::string& keep;
        std::optional<std::string>& partner;
        void operator()(const TwoPersonPairingConflict::OutgoingIncomingMismatch& mismatch) const {
            removeOutgoingShareParticipants(service, keep);
            leaveZones(service, without(mismatch.incomingOwnerIDs, keep), self.context_);
            partner = contains(mismatch.incomingOwnerIDs, keep) ? std::optional(keep) : std::nullopt;
        }
        void operator()(const TwoPersonPairingConflict::MultipleIncomingShares& shares) const {
            leaveZones(service, without(shares.ownerIDs, keep), self.context_);
            partner = keep;
        }
        void operator()(const TwoPersonPairingConflict::MultipleOutgoingParticipants&) const {
            removeOutgoingShareParticipants(service, keep);
            if (partner && *partner != keep)
                partner.reset();
        }
    };
    std::visit(Visitor{*this, service, keepMemberID, partner}, conflict.value);

    // The former partner's data goes before the partner is written: a failed
    // purge leaves the recorded partner as it was, so a retry purges again.
    const bool partnerChanged = formerPartner && partner != formerPartner;
    if (partnerChanged)
        purgeFormerPartner(service, settings_, formerPartner, context_);

    settings_.setPartnerShareOwnerID(partner);
    if (partnerChanged)
        resetPartnerState(settings_, clock_->now());
    settings_.setPairingConflict(std::nullopt);
}

void PairingConflictResolution::replace() {
    const auto held = pendingReplacementShare().peek();
    if (!held)
        return;
    auto& service = *services_.cloudKitService();
    const std::optional<std::string> formerPartner = settings_.partnerShareOwnerID().get();

    acceptReplacementShare(service, *held);
    pendingReplacementShare().clearIfHolding(*held);

    if (formerPartner && !formerPartner->empty())
        service.deleteAcceptedSharedZones({*formerPartner});
    removeOutgoingShareParticipants(service, held->ownerID);
    purgeFormerPartner(service, settings_, formerPartner, context_);
    settings_.setPartnerShareOwnerID(std::nullopt);
    resetPartnerState(settings_, clock_->now());
    settings_.setPairingConflict(std::nullopt);
    recordAcceptedShareForSync(held->ownerID, defaults_, center_);
}

void PairingConflictResolution::recordFailure(const std::exception& error) {
    settings_.setLastSyncError(userMessageForCloudKitError(error, settings_.appLanguage().get()));
}

} // namespace tandri
