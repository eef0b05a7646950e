#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Settings/AppLanguage.h"

#include <exception>
#include <functional>
#include <string>

namespace tandri {

// Asks a reinstalled app whether to keep the app's data already in iCloud or
// delete it. The presenter's two operations do the work and answer on the
// main actor, at once or later: none, or an error whose description is a
// sentence for the user. Neither closes the sheet; it stays up with its
// progress until the answer comes.
struct ExistingICloudDataRecoverySheet {
    using Answer = std::function<void(std::exception_ptr error)>;
    using Operation = std::function<void(Answer answer)>;

    Operation onDelete;
    Operation onKeep;

    platform::ui::Node body(platform::ui::ViewContext& context) const;

    // The keep choice, which the pairing safety notice names word for word.
    static std::string keepTitle(AppLanguage language);
};

} // namespace tandri
