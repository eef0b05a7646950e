#pragma once

#include "Platform/CloudKit/ShareMetadata.h"

#include <optional>

namespace tandri {

struct IncomingShareEnvironment;

// The window scene's delegate: the shell passes it the share metadata the
// platform delivers, at connection or later, and the move to the background.
// It keeps no state of its own.
class KovaltSceneDelegate {
public:
    explicit KovaltSceneDelegate(IncomingShareEnvironment& environment) : environment_(environment) {}

    // The metadata among the connection options, if any.
    void sceneWillConnectToSession(const std::optional<platform::cloudkit::ShareMetadata>& shareMetadata);
    void windowSceneUserDidAcceptCloudKitShare(const platform::cloudkit::ShareMetadata& metadata);
    void sceneDidEnterBackground();

private:
    IncomingShareEnvironment& environment_;
};

} // namespace tandri
