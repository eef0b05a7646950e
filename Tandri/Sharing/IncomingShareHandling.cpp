/*
 * Sends incoming share metadata down one of three paths: the uninvited stub becomes a pending
 * link, a share that would replace the recorded pairing is held, and the rest is accepted through
 * the environment's worker. Pending state is stored, and notices are posted, in blocks handed to
 * the main actor, so the worker touches neither directly. Where a notice announces pending state,
 * that state is stored first, because the notice itself does not carry it.
 */
#include "Tandri/Sharing/IncomingShareHandling.h"

#include "Platform/CloudKit/ShareParticipant.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/TextRules.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Settings/SettingsKeys.h"
#include "Tandri/Sharing/IncomingShareAcceptance.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sharing/PendingReplacementShare.h"
#include "Tandri/Sharing/ShareAcceptanceHandOff.h"
#include "Tandri/Sharing/ShareAcceptanceNotices.h"
#include "Tandri/Sharing/ShareAccessRequestSender.h"

#include <exception>

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

void holdUninvitedLink(const cloudkit::ShareMetadata& metadata, platform::NotificationCenter& center) {
    // Only a record that really is a share is asked for its URL. Without one the notice still goes
    // out, with the pending link marked as having no URL.
    const auto url = metadata.share.isShare() ? metadata.share.share().url() : std::nullopt;
    platform::writeConsoleLine(std::string("Kovalt share metadata is the uninvited stub; urlPresent=") +
                               (url ? "true" : "false"));
    platform::MainActor::shared().post([url, &center] {
        ShareAccessRequestSender::pendingUninvitedLink() =
            url ? ShareAccessRequestSender::UninvitedLink::withURL(*url)
                : ShareAccessRequestSender::UninvitedLink::withoutURL();
        center.post(ShareAcceptanceNotices::uninvitedShareLink);
    });
}

// A blank stored partner ID counts as none and a missing participant list as empty, so the pairing
// rule need not tell these cases apart.
bool wouldReplaceRecordedPairing(const std::string& ownerID, const platform::UserDefaults& defaults) {
    // Straight from the store: the delegate holds no settings store.
    const auto recordedPartner =
        platform::text::trimmedOrNil(defaults.stringForKey(SettingsKeys::partnerShareOwnerID));
    const auto outgoing = defaults.stringArrayForKey(SettingsKeys::outgoingShareParticipantIDs)
                              .value_or(std::vector<std::string>{});
    return PairingRules::wouldReplaceCurrentPairing(ownerID, recordedPartner, outgoing);
}

void holdForReplacementConfirmation(const cloudkit::ShareMetadata& metadata, const std::string& ownerID,
                                    platform::NotificationCenter& center) {
    platform::writeConsoleLine("Kovalt deferring CloudKit share acceptance pending replacement confirmation");
    // Metadata and owner are copied because the block may run after the caller's references have
    // ended; the notification centre is only referenced and has to live until then.
    platform::MainActor::shared().post([metadata, ownerID, &center] {
        // Held before the notice is posted, as an observer reacting at once must already find the
        // share there.
        pendingReplacementShare().hold({metadata, ownerID});
        center.post(ShareAcceptanceNotices::acceptedShare);
    });
}

} // namespace

void handleIncomingShareMetadata(const cloudkit::ShareMetadata& metadata,
                                 IncomingShareEnvironment& environment) {
    const std::string& ownerID = metadata.share.recordID().zoneID.ownerName;
    // Comes first because a stub may have an empty owner name, which would mean nothing in the
    // comparison with the recorded pairing below.
    if (isUninvitedShareMetadataStub(metadata.containerIdentifier, ownerID)) {
        holdUninvitedLink(metadata, environment.center);
        return;
    }
    // The user's own link is no other person's share: held back, confirming
    // it would tear the pairing down for a share the cloud refuses anyway.
    const bool ownShare = metadata.participantRole == cloudkit::ShareParticipantRole::owner;
    if (!ownShare && wouldReplaceRecordedPairing(ownerID, environment.defaults)) {
        holdForReplacementConfirmation(metadata, ownerID, environment.center);
        return;
    }
    // Copies the metadata and the owner, although ownerID is a reference here, since the worker
    // may still run after this function has returned.
    environment.startWorker([metadata, ownerID, &environment] {
        // acceptIncomingShare rethrows after reporting, and the exception must not leave the
        // worker: escaping from a plain std::thread it would end the program.
        try {
            acceptIncomingShare(metadata, ownerID, environment);
        } catch (const std::exception&) {
            // Reported by acceptIncomingShare; a new attempt starts from the link.
        }
    });
}

void acceptIncomingShare(const cloudkit::ShareMetadata& metadata, const std::string& ownerID,
                         IncomingShareEnvironment& environment,
                         const platform::CancellationToken& cancellation) {
    auto& center = environment.center;
    // Queued before the blocking call, so that listeners can learn of the attempt while it is
    // still running.
    platform::MainActor::shared().post([ownerID, &center] {
        center.post(ShareAcceptanceNotices::acceptanceStarted,
                    {{ShareAcceptanceNotices::ownerIDKey, ownerID}});
    });
    try {
        acceptShare(environment.service, metadata, cancellation);
    } catch (const std::exception& error) {
        platform::writeConsoleLine(std::string("Kovalt failed to accept CloudKit share: ") + error.what());
        // The exception pointer keeps the error alive past this handler with its full type.
        // Rethrowing it on the main actor lets the message be chosen from the original error
        // instead of a copy cut down to std::exception.
        platform::MainActor::shared().post([failure = std::current_exception(), ownerID, &environment] {
            const auto language = resolveAppLanguage(environment.defaults, environment.preferredLanguages);
            std::string message;
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                message = userMessageForCloudKitError(error, language);
            }
            environment.center.post(ShareAcceptanceNotices::acceptanceFailed,
                                    {{ShareAcceptanceNotices::ownerIDKey, ownerID},
                                     {ShareAcceptanceNotices::messageKey, message}});
        });
        // Leaves before the hand-off below, so a share that failed is not recorded for sync.
        throw;
    }
    platform::MainActor::shared().post([ownerID, &environment] {
        recordAcceptedShareForSync(ownerID, environment.defaults, environment.center);
    });
}

} // namespace tandri
