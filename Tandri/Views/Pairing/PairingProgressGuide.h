#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Sharing/PairingGuideState.h"

#include <optional>
#include <string>

namespace tandri {

// Where both partners stand in the exchange of the two letters that pair
// them: the current step in words, four step markers coloured by whose move
// each step is, and a spinner while iCloud confirms an acceptance. Read only.
struct PairingProgressGuide {
    PairingGuideState state;
    std::optional<std::string> partnerName; // absent: the texts' own wording for the partner

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
