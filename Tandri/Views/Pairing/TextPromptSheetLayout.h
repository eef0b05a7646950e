#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/State.h"
#include "Tandri/Views/Pairing/SheetAnswer.h"

#include <functional>
#include <string>

namespace tandri {

// The texts of a first-run prompt that asks for one name, in the app language.
struct TextPromptTexts {
    std::string title;
    std::string explanation;
    std::string placeholder;
    std::string accessibilityLabel;
    std::string skip;
    std::string save;
};

// The frame the nickname and the partner-note prompts share: a form with the
// explanation and the field, Skip and Save in the top bar, no swiping away.
// Each button calls its callback, then closes the sheet; Save does nothing unless it can save.
platform::ui::Node textPromptSheetLayout(const TextPromptTexts& texts, platform::ui::State<std::string> field,
                                         bool canSave, std::function<void()> onSkip,
                                         std::function<void()> onSave, const SheetAnswer& answer);

} // namespace tandri
