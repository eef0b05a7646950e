/*
 * Builds the view for whichever prompt the start-up sequence has put in its slot. The values a
 * sheet shows are read from the settings or the sequence when the node is built; its answers go
 * back as calls on the sequence, or for the recovery sheet to the two operations handed in.
 * Emptying the slot is left to the sheet's dismissal.
 */
#include "Tandri/App/PromptSheetContent.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Pairing/ExistingICloudDataRecoverySheet.h"
#include "Tandri/Views/Pairing/InitialProfilePromptSheet.h"
#include "Tandri/Views/Pairing/PairingSafetyNoticeSheet.h"
#include "Tandri/Views/Pairing/PartnerNotePromptSheet.h"
#include "Tandri/Views/Pairing/ShareBackPromptSheet.h"

namespace tandri {

using namespace platform::ui;

Node promptSheetContent(RootSheet sheet, RootStartUpSequence& sequence, const SettingsStore& settings,
                        const ExistingICloudDataActions& existingICloudData) {
    // The callbacks copy this pointer and run after this function has returned, so the sequence
    // must outlive the sheet.
    RootStartUpSequence* runs = &sequence;
    switch (sheet) {
    case RootSheet::initialProfilePrompt:
        return view(
            InitialProfilePromptSheet{settings.currentDisplayName().get(),
                                      [runs](const std::string& name) { runs->saveInitialProfile(name); },
                                      [runs] { runs->skipInitialProfile(); }});
    case RootSheet::existingICloudDataRecovery:
        return view(
            ExistingICloudDataRecoverySheet{existingICloudData.deleteAndStartFresh, existingICloudData.keep});
    case RootSheet::partnerNotePrompt:
        return view(PartnerNotePromptSheet{settings.partnerNoteName().get(),
                                           [runs](const std::string& note) { runs->savePartnerNote(note); },
                                           [runs] { runs->skipPartnerNote(); }});
    case RootSheet::pairingSafetyNotice:
        return view(PairingSafetyNoticeSheet{[runs] { runs->acknowledgePairingSafetyNotice(); }});
    case RootSheet::shareBackPrompt:
        return view(ShareBackPromptSheet{sequence.shareBackPartnerName(), [runs] { runs->sendShareBack(); },
                                         [runs] { runs->shareBackLater(); }});
    }
    // Reached only by a value outside the five cases, each of which returns above.
    return Node{};
}

} // namespace tandri
