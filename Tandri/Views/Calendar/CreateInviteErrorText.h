#pragma once

#include "Tandri/Settings/AppLanguage.h"

#include <exception>
#include <string>

namespace tandri {

// The text the create-invite form shows for a failed send: its own words for
// the draft's checks, any other error's localized description.
std::string createInviteErrorText(const std::exception& error, AppLanguage language);

} // namespace tandri
