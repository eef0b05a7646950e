/*
 * Carries out the user's choice of partner in three stages. start marks the resolution as running
 * and waits for the sync gate; keep or replace then sends its cloud calls to a worker, which notes
 * its progress in a shared CloudOutcome. The continuation reads that outcome, purges local data
 * and writes the settings. Either way control returns to the callback made in start, which records
 * a failure, frees the gate and, on success, sets off the following sync.
 */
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

// Empty when keep is the only ID, which leaveZones takes as nothing to do.
std::vector<std::string> without(const std::vector<std::string>& ids, const std::string& keep) {
    std::vector<std::string> left;
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(left),
                 [&](const auto& id) { return id != keep; });
    return left;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::unordered_set<std::string> formerPartnerAliases(const std::optional<std::string>& formerPartner) {
    const auto aliases = PairingRules::partnerMemberIDAliases(formerPartner);
    return {aliases.begin(), aliases.end()};
}

} // namespace

// What the worker's cloud calls did, for the main actor's part.
struct PairingConflictResolution::CloudOutcome {
    // The partner keep will record: it starts as the former one and is then settled by the kind of
    // conflict. replace does not use it.
    std::optional<std::string> partner;
    // Owners whose zones were left in the cloud; their local data goes too,
    // also when a later call failed.
    std::unordered_set<std::string> leftOwners;
    // Tells a failure before the acceptance from one after it.
    bool acceptedReplacement = false;
};

// Leaves the partner's ID to the caller. The cleared time drops its fraction, so 100.9 is stored
// as 100 and is not later than now.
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

PairingConflictResolution::PairingConflictResolution(
    AppServices& services, SettingsStore& settings, platform::persistence::ModelContext& context,
    SyncGate& gate, platform::UserDefaults& defaults, platform::NotificationCenter& center,
    CloudCallWorkers& workers, std::shared_ptr<const platform::Clock> clock, FollowingSync followingSync)
    : services_(services), settings_(settings), context_(context), gate_(gate), defaults_(defaults),
      center_(center), workers_(workers), clock_(std::move(clock)), followingSync_(std::move(followingSync)) {
}

// The flow owns both values, since the gate may come free long after this call has returned.
bool PairingConflictResolution::resolveConflict(std::string keepMemberID, TwoPersonPairingConflict conflict) {
    return start(false, [this, keepMemberID = std::move(keepMemberID), conflict = std::move(conflict)](
                            auto finished) { keep(keepMemberID, conflict, std::move(finished)); });
}

bool PairingConflictResolution::confirmReplacement() {
    // Checked before start, so that nothing is marked as running for a share that is absent or has
    // no owner ID.
    const auto& held = pendingReplacementShare().peek();
    if (!held || held->ownerID.empty())
        return false;
    return start(true, [this](auto finished) { replace(std::move(finished)); });
}

void PairingConflictResolution::cancelReplacement() {
    pendingReplacementShare().clear();
}

bool PairingConflictResolution::start(bool replacing, Flow flow) {
    if (running_.get())
        return false;
    // Set before the wait for the gate, so a second choice made during that wait is refused as
    // well.
    running_.set(true);
    whenSyncGateFree(gate_, workers_.actor(), [this, replacing, flow = std::move(flow)](SyncGate::Hold hold) {
        // The callback shares the hold, which keeps the gate taken after flow returns and while
        // the worker is still busy.
        auto held = shareHold(std::move(hold));
        flow([this, replacing, held](std::exception_ptr failure) {
            if (failure)
                recordFailure(failure);
            // The gate is freed and running_ lowered before the following sync is called, so that
            // sync can take the gate. After a failure no sync follows.
            held->reset();
            running_.set(false);
            if (!failure && followingSync_)
                followingSync_(replacing);
        });
    });
    return true;
}

void PairingConflictResolution::keep(const std::string& keepMemberID,
                                     const TwoPersonPairingConflict& conflict,
                                     std::function<void(std::exception_ptr)> finished) {
    // Settings are read here, before the worker starts; the worker gets copies and does not touch
    // the settings.
    const std::optional<std::string> formerPartner = settings_.partnerShareOwnerID().get();
    const auto outcome = std::make_shared<CloudOutcome>();

    struct Visitor {
        CloudKitCoupleSpaceService& service;
        const std::string& keep;
        CloudOutcome& outcome;
        const platform::CancellationToken& cancellation;
        void leaveZones(const std::vector<std::string>& ownerIDs) const {
            if (ownerIDs.empty())
                return;
            service.deleteAcceptedSharedZones(ownerIDs);
            // Reached only when the deletion did not throw, so local data is not purged for zones
            // that may still be in the cloud.
            outcome.leftOwners.insert(ownerIDs.begin(), ownerIDs.end());
        }
        void operator()(const TwoPersonPairingConflict::OutgoingIncomingMismatch& mismatch) const {
            removeOutgoingShareParticipants(service, keep, cancellation);
            leaveZones(without(mismatch.incomingOwnerIDs, keep));
            // Only an owner of an accepted share can be the recorded partner. With incoming owners
            // A and B, keeping A leaves B's zone and records A; keeping C, who only joined the
            // user's share, leaves both zones and records nobody.
            outcome.partner = contains(mismatch.incomingOwnerIDs, keep) ? std::optional(keep) : std::nullopt;
        }
        void operator()(const TwoPersonPairingConflict::MultipleIncomingShares& shares) const {
            leaveZones(without(shares.ownerIDs, keep));
            outcome.partner = keep;
        }
        void operator()(const TwoPersonPairingConflict::MultipleOutgoingParticipants&) const {
            removeOutgoingShareParticipants(service, keep, cancellation);
            // No accepted share is left here, so the former partner stays recorded if it is the
            // one kept: with former partner A, keeping A changes nothing and keeping B records
            // none.
            if (outcome.partner && *outcome.partner != keep)
                outcome.partner.reset();
        }
    };
    workers_.start(
        [service = services_.cloudKitService(), keepMemberID, conflict, formerPartner, outcome,
         memberID = settings_.currentMemberID().get()](const platform::CancellationToken& cancellation) {
            outcome->partner = formerPartner;
            std::visit(Visitor{*service, keepMemberID, *outcome, cancellation}, conflict.value);
            // The former partner's data goes before the partner is written: a
            // failed purge leaves the recorded partner as it was, so a retry purges again.
            if (formerPartner && outcome->partner != formerPartner)
                service->purgeExPartnerRecordsFromPrivateZone(memberID);
        },
        [this, outcome, formerPartner, finished = std::move(finished)](const CallResult<void>& done) {
            finished(failureOf([&] {
                if (!outcome->leftOwners.empty())
                    purgeLocalMemberData(outcome->leftOwners, context_);
                // Throws what the worker threw. The purge above has run by then, and everything
                // below is for success only.
                done.value();
                const bool partnerChanged = formerPartner && outcome->partner != formerPartner;
                if (partnerChanged)
                    purgeLocalMemberData(formerPartnerAliases(formerPartner), context_);
                settings_.setPartnerShareOwnerID(outcome->partner);
                // Keeping the same partner, or having had none before, leaves the note, avatar and
                // pairing date alone.
                if (partnerChanged)
                    resetPartnerState(settings_, clock_->now());
                // Comes last, so a throw in any earlier step leaves the conflict recorded.
                settings_.setPairingConflict(std::nullopt);
            }));
        });
}

void PairingConflictResolution::replace(std::function<void(std::exception_ptr)> finished) {
    const auto held = pendingReplacementShare().peek();
    // The share can be cancelled while the flow waits for the gate; it then ends without a failure
    // and without a cloud call.
    if (!held) {
        finished(nullptr);
        return;
    }
    const std::optional<std::string> formerPartner = settings_.partnerShareOwnerID().get();
    const auto outcome = std::make_shared<CloudOutcome>();
    // Both lambdas hold a copy of the share, so they mean the same one even if another is deferred
    // meanwhile.
    workers_.start(
        [service = services_.cloudKitService(), held = *held, formerPartner, outcome,
         memberID = settings_.currentMemberID().get()](const platform::CancellationToken& cancellation) {
            acceptReplacementShare(*service, held, cancellation);
            // Set right after the acceptance, so a throw from any of the calls below still lets
            // the continuation drop the deferred share.
            outcome->acceptedReplacement = true;
            if (formerPartner && !formerPartner->empty())
                service->deleteAcceptedSharedZones({*formerPartner});
            removeOutgoingShareParticipants(*service, held.ownerID, cancellation);
            service->purgeExPartnerRecordsFromPrivateZone(memberID);
        },
        [this, held = *held, outcome, formerPartner,
         finished = std::move(finished)](const CallResult<void>& done) {
            finished(failureOf([&] {
                // Accepted, the share is no longer waiting for a choice, whatever failed after.
                if (outcome->acceptedReplacement)
                    pendingReplacementShare().clearIfHolding(held);
                done.value();
                purgeLocalMemberData(formerPartnerAliases(formerPartner), context_);
                // The new owner is not written as partner here. It goes to
                // recordAcceptedShareForSync, after the former partner's data and state are gone.
                settings_.setPartnerShareOwnerID(std::nullopt);
                resetPartnerState(settings_, clock_->now());
                settings_.setPairingConflict(std::nullopt);
                recordAcceptedShareForSync(held.ownerID, defaults_, center_);
            }));
        });
}

void PairingConflictResolution::recordFailure(std::exception_ptr failure) {
    try {
        // An exception_ptr cannot be read directly, so it is thrown again to get at the error,
        // which is turned into a message in the app's language.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        settings_.setLastSyncError(userMessageForCloudKitError(error, settings_.appLanguage().get()));
    }
}

} // namespace tandri
