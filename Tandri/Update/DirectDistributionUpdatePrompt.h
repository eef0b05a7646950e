#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Update/DirectDistributionUpdateFeed.h"

#include <optional>
#include <string>

namespace tandri {

// The update alert over the root view's whole content: an unforced check when
// the content first shows and whenever the scene becomes active, then the
// alert when a build is on offer that was not put off ("Later") for it or a
// higher one.
struct DirectDistributionUpdatePrompt {
    KovaltStrings strings;

    platform::ui::Node apply(platform::ui::Node content) const;

    // The offered build's notes in the language (else the other language's)
    // and the install hint, a blank line apart; empty with nothing on offer.
    static std::string updateMessage(const KovaltStrings& strings,
                                     const std::optional<DirectDistributionUpdateFeed>& update);
};

} // namespace tandri
