/*
 * Connects the settings store to the name and avatar controls for both partners. Name fields write
 * to the store through bindings, while avatars go through an editor sheet whose save handler calls
 * one of the two save functions here. Only the user's own avatar can trigger a sync request from
 * this code; the partner's override is just stored. The bindings and save handlers hold the store
 * by reference, so it must outlive the views built from them.
 */
#include "Tandri/Views/Settings/SettingsProfileSection.h"

#include "Platform/UI/Views.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Settings/ProfileIdentityRow.h"
#include "Tandri/Views/Style/AvatarFallbackText.h"

namespace tandri {

using namespace platform::ui;

Node settingsProfileSection(SettingsStore& settings, AppLanguage language, PairingStatus status,
                            const std::function<void()>& editMyAvatar,
                            const std::function<void()>& editPartnerAvatar) {
    const KovaltStrings strings{language};
    const bool chinese = strings.isChinese();
    // Both functions run after this call has returned, and the getter reads the store afresh each
    // time, so the field follows changes made elsewhere.
    Binding<std::string> nickname(
        [&settings] { return settings.currentDisplayName().get(); },
        [&settings](std::string name) { settings.setCurrentDisplayName(std::move(name)); });
    std::vector<Node> rows{
        view(ProfileIdentityRow{
                 settings.currentAvatar().get(), currentAvatarFallbackText(settings), TandriIdentity::me,
                 chinese ? "我的头像" : "My Avatar", chinese ? "我的昵称" : "My nickname",
                 chinese ? "我的昵称" : "My Nickname", nickname,
                 chinese ? "我的昵称和头像，会同步给对方" : "Your nickname and avatar sync to your partner",
                 editMyAvatar, "settings-my"})
            .identified("me")};
    // Tested against notPaired and not for a finished pairing, so the partner's row shows in every
    // other status too.
    if (status != PairingStatus::notPaired) {
        Binding<std::string> note(
            [&settings] { return settings.partnerNoteName().get(); },
            [&settings](std::string name) { settings.setPartnerNoteName(std::move(name)); });
        // The name the partner synced, when there is one, takes the place of the generic text,
        // while the binding still edits the separate note name. Typing a note therefore never
        // changes the synced name.
        const auto& syncedName = settings.partnerSyncedDisplayName().get();
        rows.push_back(view(ProfileIdentityRow{
                                settings.partnerAvatar(), partnerAvatarFallbackText(settings),
                                TandriIdentity::partner, strings.avatarForName(settings.partnerDisplayName()),
                                syncedName ? *syncedName : (chinese ? "对方备注名" : "Partner note"),
                                chinese ? "对方备注名" : "Partner Note", note,
                                chinese ? "对方的备注和头像，只在你的手机上显示"
                                        : "Your note and avatar for them stay on this iPhone",
                                editPartnerAvatar, "settings-partner"})
                           .identified("partner"));
    }
    return section(chinese ? "我们俩" : "Us Two", std::move(rows));
}

// Stores first and asks second, so that a sync started at once finds the new avatar. Paired and
// idle, a save leads to one request; in notPaired, or while a sync is running, the avatar is
// stored and no request is made.
void saveMyAvatar(SettingsStore& settings, PairingStatus status, const std::optional<MemberAvatar>& avatar,
                  const std::function<void()>& requestSync) {
    settings.setCurrentAvatar(MemberAvatar::normalized(avatar));
    if (status != PairingStatus::notPaired && settings.syncPhase().get() != SyncPhase::syncing && requestSync)
        requestSync();
}

void savePartnerAvatar(SettingsStore& settings, const std::optional<MemberAvatar>& avatar) {
    settings.setPartnerAvatarOverride(MemberAvatar::normalized(avatar));
}

// The partner's editor starts from the override and has the synced avatar as its default, so the
// two stay distinct. The user's own editor has no default to fall back on.
AvatarEditorSheet profileAvatarEditor(SettingsStore& settings, AppLanguage language, bool forPartner,
                                      std::function<PairingStatus()> pairingStatus,
                                      std::function<void()> requestSync) {
    const KovaltStrings strings{language};
    if (forPartner)
        return AvatarEditorSheet{.title = strings.avatarForName(settings.partnerDisplayName()),
                                 .avatar = settings.partnerAvatarOverride().get(),
                                 .defaultAvatar = settings.partnerSyncedAvatar().get(),
                                 .fallbackText = partnerAvatarFallbackText(settings),
                                 .identity = TandriIdentity::partner,
                                 .footnote =
                                     strings.isChinese() ? "只在你的手机上显示" : "Only shown on this iPhone",
                                 .onSave = [&settings](const std::optional<MemberAvatar>& avatar) {
                                     savePartnerAvatar(settings, avatar);
                                 }};
    return AvatarEditorSheet{
        .title = strings.isChinese() ? "我的头像" : "My Avatar",
        .avatar = settings.currentAvatar().get(),
        .defaultAvatar = std::nullopt,
        .fallbackText = currentAvatarFallbackText(settings),
        .identity = TandriIdentity::me,
        .footnote = strings.avatarRingExplanation(settings.partnerDisplayName()),
        .onSave = [&settings, pairingStatus = std::move(pairingStatus),
                   requestSync = std::move(requestSync)](const std::optional<MemberAvatar>& avatar) {
            // pairingStatus is called without a check and so must not be empty, whereas
            // requestSync may be: saveMyAvatar tests it before the call.
            saveMyAvatar(settings, pairingStatus(), avatar, requestSync);
        }};
}

} // namespace tandri
