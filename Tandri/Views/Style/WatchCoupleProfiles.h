#pragma once

#include "Platform/UI/ViewContext.h"
#include "Tandri/Settings/SettingsStore.h"

namespace tandri {

// Draws the view again when either partner's name or avatar changes.
inline void watchCoupleProfiles(platform::ui::ViewContext& context, const SettingsStore& settings) {
    context.watch(settings.currentDisplayName());
    context.watch(settings.currentAvatar());
    context.watch(settings.partnerNoteName());
    context.watch(settings.partnerSyncedDisplayName());
    context.watch(settings.partnerSyncedAvatar());
    context.watch(settings.partnerAvatarOverride());
}

} // namespace tandri
