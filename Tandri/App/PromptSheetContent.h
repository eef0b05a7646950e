#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/App/PromptSheet.h"
#include "Tandri/App/RootStartUpSequence.h"
#include "Tandri/Views/Pairing/ExistingICloudDataRecoverySheet.h"

#include <functional>

namespace tandri {

// The recovery sheet's two operations; each answers with none or a sentence for the user.
struct ExistingICloudDataActions {
    ExistingICloudDataRecoverySheet::Operation deleteAndStartFresh;
    ExistingICloudDataRecoverySheet::Operation keep;
};

// The sheet of the case, its callbacks applied through the sequence. Each sheet
// closes itself; its dismissal should call the sequence's closeSheet.
platform::ui::Node promptSheetContent(RootSheet sheet, RootStartUpSequence& sequence,
                                      const SettingsStore& settings,
                                      const ExistingICloudDataActions& existingICloudData);

} // namespace tandri
