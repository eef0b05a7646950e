/*
 * Fills the shared text prompt layout with the wording and actions for naming the partner. The
 * typed text lives in view state that starts from the given note, and saving passes its trimmed
 * form on.
 */
#include "Tandri/Views/Pairing/PartnerNotePromptSheet.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Views/Pairing/TextPromptSheetLayout.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

namespace {

// The values are positional, so both languages must keep the same order, ending with the skip and
// save titles.
TextPromptTexts partnerNoteTexts(AppLanguage language) {
    if (language == AppLanguage::chinese)
        return {"设置对方备注名", "你可以为对方设置一个本地备注名，对方不会看到。",
                "对方备注名",     "对方备注名",
                "跳过",           "保存"};
    return {"Set Partner Note",
            "Add an optional local note for your partner. Your partner will not see it.",
            "Partner note",
            "Partner Note",
            "Skip",
            "Save"};
}

} // namespace

Node PartnerNotePromptSheet::body(ViewContext& context) const {
    const auto field = context.state("note", note);
    // The save action holds the text trimmed when this body was drawn, so it depends on a redraw
    // after each edit. Skip passes no text at all.
    return textPromptSheetLayout(
        partnerNoteTexts(viewLanguage(context)), field, true, onSkip,
        [onSave = onSave, note = platform::text::trimmed(field.get())] { onSave(note); },
        SheetAnswer::in(context));
}

} // namespace tandri
