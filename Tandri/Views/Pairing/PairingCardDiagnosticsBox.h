#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Settings/KovaltStrings.h"

#include <functional>
#include <string>

namespace tandri {

// The CloudKit diagnostics, selectable, with a button that closes the box.
platform::ui::Node pairingCardDiagnosticsBox(const std::string& message, std::function<void()> onHide,
                                             const KovaltStrings& strings);

} // namespace tandri
