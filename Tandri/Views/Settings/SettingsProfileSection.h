#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Model/MemberAvatar.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/PairingStatus.h"
#include "Tandri/Views/Settings/AvatarEditorSheet.h"

#include <functional>
#include <optional>

namespace tandri {

// The "Us Two" section: my nickname and avatar, and once a pairing has
// begun the partner's note name and avatar override. Names are stored as
// typed, on every keystroke.
platform::ui::Node settingsProfileSection(SettingsStore& settings, AppLanguage language, PairingStatus status,
                                          const std::function<void()>& editMyAvatar,
                                          const std::function<void()>& editPartnerAvatar);

// My avatar goes out with a sync, asked for at once once a pairing has begun.
void saveMyAvatar(SettingsStore& settings, PairingStatus status, const std::optional<MemberAvatar>& avatar,
                  const std::function<void()>& requestSync);
// The partner's override stays on this user's devices.
void savePartnerAvatar(SettingsStore& settings, const std::optional<MemberAvatar>& avatar);

// The editor an avatar tap opens, mine or the partner's, starting from the
// stored avatar and saving as above. The pairing status is read at the save.
AvatarEditorSheet profileAvatarEditor(SettingsStore& settings, AppLanguage language, bool forPartner,
                                      std::function<PairingStatus()> pairingStatus,
                                      std::function<void()> requestSync);

} // namespace tandri
