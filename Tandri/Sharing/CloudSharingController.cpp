/*
 * Describes the system sharing panel for a prepared share and passes its outcomes on. The
 * coordinator from makeCoordinator is given to makeViewController, which places it in the panel as
 * delegate. Its failure, save and stop methods each write a log line and then call the matching
 * action.
 */
#include "Tandri/Sharing/CloudSharingController.h"

#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Sharing/ShareLifecycle.h"

namespace tandri {

using platform::cloudkit::ShareParticipantPermission;

std::shared_ptr<CloudSharingController::Coordinator>
CloudSharingController::makeCoordinator(std::shared_ptr<const platform::UserDefaults> defaults,
                                        std::vector<std::string> preferredLanguages) const {
    // The constructor is private and open to the controller as a friend, so std::make_shared could
    // not call it.
    return std::shared_ptr<Coordinator>(
        new Coordinator(*this, std::move(defaults), std::move(preferredLanguages)));
}

CloudSharingController::Panel
CloudSharingController::makeViewController(std::shared_ptr<Coordinator> coordinator) const {
    logCloudKitSharingInfo("CloudSharingController presenting active share=" +
                           preparedShare.share.recordID().recordName);
    // A public permission of none means that only invited people can open the share.
    const bool inviteOnly =
        preparedShare.share.share().publicPermission() == ShareParticipantPermission::none;
    return Panel{preparedShare.share,
                 preparedShare.container,
                 {inviteOnly ? CloudSharingPermission::allowPrivate : CloudSharingPermission::allowPublic,
                  CloudSharingPermission::allowReadWrite},
                 std::move(coordinator)};
}

// Copies the actions and keeps no reference to the controller, so it may outlive it. All three
// must be set beforehand: later changes to the controller do not arrive here, and calling an empty
// std::function throws.
CloudSharingController::Coordinator::Coordinator(const CloudSharingController& controller,
                                                 std::shared_ptr<const platform::UserDefaults> defaults,
                                                 std::vector<std::string> preferredLanguages)
    : onError_(controller.onError), onSavedShare_(controller.onSavedShare),
      onStoppedSharing_(controller.onStoppedSharing), defaults_(std::move(defaults)),
      preferredLanguages_(std::move(preferredLanguages)) {}

void CloudSharingController::Coordinator::failedToSaveShare(const std::exception& error) const {
    logCloudKitSharingError("UICloudSharingController delegate failedToSaveShare error=" +
                            diagnosticTextForCloudKitError(error));
    // The log gets the diagnostic text, the user a message in the language that applies at this
    // moment.
    onError_(userMessageForCloudKitError(error, resolveAppLanguage(*defaults_, preferredLanguages_)));
}

void CloudSharingController::Coordinator::didSaveShare(const Panel& panel) const {
    // A panel without a share is logged as 0 participants, and the saved action is then not
    // called.
    const std::size_t participants = panel.share ? panel.share->share().participants().size() : 0;
    logCloudKitSharingInfo("UICloudSharingController delegate didSaveShare participants=" +
                           std::to_string(participants));
    if (panel.share)
        onSavedShare_(*panel.share);
}

// Only reports the stop; no share is deleted here.
void CloudSharingController::Coordinator::didStopSharing() const {
    logCloudKitSharingInfo("UICloudSharingController delegate didStopSharing");
    onStoppedSharing_();
}

// The title is the same for every share.
std::string CloudSharingController::Coordinator::itemTitle() const {
    return shareTitle;
}

} // namespace tandri
