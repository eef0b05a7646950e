#pragma once

#include "Platform/UI/Environment.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Update/DirectDistributionUpdater.h"

#include <string>

namespace tandri {

// The updater the update alert and the settings row show, so a check started
// by one is seen by the other: the shell hands down the shared one, tests
// their own. Without it neither shows anything of updates.
inline const platform::ui::EnvironmentKey<DirectDistributionUpdater*> directDistributionUpdaterKey{
    "tandri.directDistributionUpdater"};

// The alert's button and the row's link that open the offered download.
inline std::string downloadUpdateTitle(const KovaltStrings& strings) {
    return strings.isChinese() ? "下载" : "Download";
}

} // namespace tandri
