#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Sharing/PreparedCloudShare.h"

#include <functional>
#include <string>

namespace tandri {

// The system sharing panel for a prepared share: its link to copy, the people
// in it, adding someone by e-mail or phone to an invite-only share, and
// stopping the share. What it did reaches the presenter through the callbacks;
// its cloud calls run through the screen's cloud call runner.
struct CloudSharingPanel {
    PreparedCloudShare preparedShare;
    std::function<void(const std::string& message)> onError;
    std::function<void(const platform::cloudkit::Record& share)> onSavedShare;
    std::function<void()> onStoppedSharing;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
