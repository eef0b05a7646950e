#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Views/Settings/HistoryScope.h"

#include <functional>
#include <optional>
#include <string>

namespace tandri {

// "Sharing Scope": what each partner shares and the pre-pairing history row,
// with the last history request's message under them.
platform::ui::Node settingsSharingScopeSection(const HistoryScope& scope,
                                               const std::optional<std::string>& footer, bool chinese,
                                               std::function<void()> openHistoryRequest);

} // namespace tandri
