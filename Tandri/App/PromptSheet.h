#pragma once

namespace tandri {

// The root view's one sheet slot, in the order in which the start-up sequence prompts.
enum class RootSheet {
    initialProfilePrompt,
    existingICloudDataRecovery,
    partnerNotePrompt,
    pairingSafetyNotice,
    shareBackPrompt
};

} // namespace tandri
