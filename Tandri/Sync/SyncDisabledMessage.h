#pragma once

#include "Tandri/Settings/AppLanguage.h"

#include <string>

namespace tandri {

// Why a sync did not run in a build that may not reach the cloud.
std::string personalTeamSyncDisabledMessage(AppLanguage language);

} // namespace tandri
