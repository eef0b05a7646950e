#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Update/DirectDistributionUpdater.h"

#include <string>

namespace tandri {

// The settings row of the updater: "Check for Updates" with how the last
// press went, or the download link once an update is known, even one put
// off with "Later". Empty without an updater handed down.
struct DirectDistributionUpdateRow {
    KovaltStrings strings;

    platform::ui::Node body(platform::ui::ViewContext& context) const;

    // "Couldn't check" also when the latest check failed after an earlier
    // success: an offline user is never told they are up to date.
    static std::string statusText(const KovaltStrings& strings, const DirectDistributionUpdater& updater,
                                  bool didManualCheck);
};

} // namespace tandri
