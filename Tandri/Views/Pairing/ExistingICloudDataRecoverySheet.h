#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Settings/AppLanguage.h"

#include <functional>
#include <string>

namespace tandri {

// Asks a reinstalled app whether to keep the app's data already in iCloud or
// delete it. The presenter's two operations do the work; each throws an error
// whose description is a sentence for the user, and neither closes the sheet.
struct ExistingICloudDataRecoverySheet {
    std::function<void()> onDelete;
    std::function<void()> onKeep;

    platform::ui::Node body(platform::ui::ViewContext& context) const;

    // The keep choice, which the pairing safety notice names word for word.
    static std::string keepTitle(AppLanguage language);
};

} // namespace tandri
