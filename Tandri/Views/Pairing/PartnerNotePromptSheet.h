#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

#include <functional>
#include <string>

namespace tandri {

// Asks after a pairing for an optional private name for the partner, kept on
// this side only. It only hands the answer on; the presenter stores it.
struct PartnerNotePromptSheet {
    std::string note;
    std::function<void(const std::string&)> onSave; // the note, trimmed; empty means no note
    std::function<void()> onSkip;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
