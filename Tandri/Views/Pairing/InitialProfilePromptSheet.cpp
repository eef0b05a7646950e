/*
 * Draws the nickname prompt by filling the shared text prompt layout with wording, the edited
 * field and the two answers. The field starts from the given nickname and keeps its text in the
 * view's state between drawings.
 */
#include "Tandri/Views/Pairing/InitialProfilePromptSheet.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Views/Pairing/TextPromptSheetLayout.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

namespace {

TextPromptTexts nicknameTexts(AppLanguage language) {
    if (language == AppLanguage::chinese)
        return {"设置我的昵称", "这个昵称会用于让对方在 Tandri 中认出你。", "我的昵称", "我的昵称", "跳过",
                "保存"};
    return {"Set Your Nickname",
            "This name helps your partner recognize you in Tandri.",
            "My nickname",
            "My Nickname",
            "Skip",
            "Save"};
}

} // namespace

Node InitialProfilePromptSheet::body(ViewContext& context) const {
    const auto field = context.state("nickname", nickname);
    // Trimmed at each drawing, so a field of spaces counts as empty, and the name tested below is
    // the same one that onSave receives.
    const std::string name = platform::text::trimmed(field.get());
    return textPromptSheetLayout(
        nicknameTexts(viewLanguage(context)), field, !name.empty(), onSkip,
        [onSave = onSave, name] { onSave(name); }, SheetAnswer::in(context));
}

} // namespace tandri
