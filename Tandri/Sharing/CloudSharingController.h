#pragma once

#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Sharing/PreparedCloudShare.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tandri {

// What the system sharing panel lets the user choose.
enum class CloudSharingPermission { allowPublic, allowPrivate, allowReadOnly, allowReadWrite };

// Wires the system sharing panel to a prepared share and reports what the
// panel did back to the screen that showed it. The panel deletes the share
// itself when the user stops sharing.
struct CloudSharingController {
    class Coordinator;

    // The panel as the controller sets it up: the share it holds (none once
    // it holds none), the container, the choices and the delegate.
    struct Panel {
        std::optional<platform::cloudkit::Record> share;
        std::shared_ptr<platform::cloudkit::Container> container;
        std::set<CloudSharingPermission> availablePermissions;
        std::shared_ptr<Coordinator> delegate;
    };

    PreparedCloudShare preparedShare;
    std::function<void(const std::string& message)> onError;
    std::function<void(const platform::cloudkit::Record& share)> onSavedShare;
    std::function<void()> onStoppedSharing;

    // The failure message's language is resolved when a failure comes, from the
    // stored choice in the defaults and the preferred languages.
    std::shared_ptr<Coordinator> makeCoordinator(std::shared_ptr<const platform::UserDefaults> defaults,
                                                 std::vector<std::string> preferredLanguages) const;
    // An invite-only share offers private invitations, a link share the public link; both read-write.
    Panel makeViewController(std::shared_ptr<Coordinator> coordinator) const;
};

// The panel's delegate, holding copies of the controller's actions.
class CloudSharingController::Coordinator {
public:
    void failedToSaveShare(const std::exception& error) const;
    // Hands on the panel's share, when it holds one.
    void didSaveShare(const Panel& panel) const;
    void didStopSharing() const;
    std::string itemTitle() const;

private:
    friend struct CloudSharingController;
    Coordinator(const CloudSharingController& controller,
                std::shared_ptr<const platform::UserDefaults> defaults,
                std::vector<std::string> preferredLanguages);

    std::function<void(const std::string& message)> onError_;
    std::function<void(const platform::cloudkit::Record& share)> onSavedShare_;
    std::function<void()> onStoppedSharing_;
    std::shared_ptr<const platform::UserDefaults> defaults_;
    std::vector<std::string> preferredLanguages_;
};

} // namespace tandri
