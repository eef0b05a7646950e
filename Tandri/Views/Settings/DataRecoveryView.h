#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

#include <functional>
#include <optional>
#include <string>

namespace tandri {

// The "Data & Recovery" page pushed from the Us tab: the sharing panel for
// the own share, and deleting the own data in iCloud and here after a
// confirmation. It shows the tab's state and calls back; only the
// confirmation is its own, lost when the page is left.
struct DataRecoveryView {
    bool isPreparingShare = false;
    bool canOpenSharedPeople = false;
    bool isDeletingICloudData = false;
    bool canDeleteICloudData = false;
    std::optional<std::string> errorMessage;
    std::function<void()> onOpenSharedPeople;
    std::function<void()> onDeleteICloudData;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
