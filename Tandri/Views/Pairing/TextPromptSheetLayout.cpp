/*
 * Builds the form from ready texts, a field state and two callbacks, wrapping both callbacks in
 * the caller's SheetAnswer so that one of them at most runs per showing.
 */
#include "Tandri/Views/Pairing/TextPromptSheetLayout.h"

#include "Platform/UI/Views.h"

namespace tandri {

using namespace platform::ui;

Node textPromptSheetLayout(const TextPromptTexts& texts, State<std::string> field, bool canSave,
                           std::function<void()> onSkip, std::function<void()> onSave,
                           const SheetAnswer& answer) {
    auto skip = answer(std::move(onSkip));
    // Without canSave the action is empty and leaves the answer unused, so a press neither saves
    // nor closes the sheet and Skip still works afterwards.
    auto save = canSave ? answer(std::move(onSave)) : [] {};
    return navigationStack(
               form({section("", {text(texts.explanation).foregroundColor(Color::secondary()),
                                  textField(texts.placeholder, field.binding())
                                      .accessibilityLabel(texts.accessibilityLabel)})})
                   .navigationTitled(texts.title, TitleDisplayMode::inlineTitle)
                   .toolbarItem(ToolbarPlacement::topBarLeading, button(texts.skip, std::move(skip)))
                   .toolbarItem(ToolbarPlacement::topBarTrailing,
                                button(texts.save, std::move(save)).disabledIf(!canSave)))
        .interactiveDismissDisabledIf();
}

} // namespace tandri
