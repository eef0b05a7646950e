/*
 * Draws the two avatars at one end of the row and the sync button at the other. Each real avatar
 * is a button that opens its editor through the card's callbacks. Pictures and fallback texts come
 * from the settings, while the pairing status and the sync flag come from the card.
 */
#include "Tandri/Views/Pairing/PairingCardHeaderRow.h"

#include "Tandri/Views/Pairing/PairingCardSymbols.h"
#include "Tandri/Views/Pairing/TextPairs.h"
#include "Tandri/Views/Style/AvatarFallbackText.h"
#include "Tandri/Views/Style/MemberAvatarView.h"
#include "Tandri/Views/Style/TandriIdentity.h"

namespace tandri {

using namespace platform::ui;

Node pairingCardHeaderRow(const PairingStatusCard& card, const SettingsStore& settings,
                          const KovaltStrings& strings) {
    const TextPairs t{strings.isChinese()};
    std::vector<Node> avatars;
    avatars.push_back(
        button(view(MemberAvatarView{settings.currentAvatar().get(), currentAvatarFallbackText(settings),
                                     TandriIdentity::me, 56}),
               card.onEditMyAvatar)
            .buttonStyled(ButtonStyleKind::plain)
            .accessibilityLabel(t("My Avatar", "我的头像")));
    // Each status other than notPaired shows the partner's avatar, so it appears before the
    // pairing is complete. The placeholder has the same size of 56, which keeps the row from
    // shifting when the avatar replaces it. It is no button and is hidden from screen readers, as
    // it offers nothing to do.
    if (card.status != PairingStatus::notPaired)
        avatars.push_back(
            button(view(MemberAvatarView{settings.partnerAvatar(), partnerAvatarFallbackText(settings),
                                         TandriIdentity::partner, 56}),
                   card.onEditPartnerAvatar)
                .buttonStyled(ButtonStyleKind::plain)
                .accessibilityLabel(strings.avatarForName(card.partnerName)));
    else
        avatars.push_back(zstack({shape(Shape::circle()
                                            .filled(TandriPalette::surface())
                                            .stroked(TandriPalette::hairline(), 2, {4, 3})),
                                  pairingCardSymbol("plus", Font::of(TextStyle::headline))
                                      .foregroundColor(TandriPalette::secondaryText())})
                              .frame(56, 56)
                              .accessibilityHidden());
    // While a sync runs the spinner replaces the arrows inside the same circle of 44, and the
    // button is disabled so that a tap cannot ask for a second one.
    Node sync =
        button(pairingCardCircledIcon(card.isSyncing ? progressView()
                                                     : pairingCardSymbol("arrow.triangle.2.circlepath",
                                                                         Font::of(TextStyle::headline)),
                                      44),
               card.onSync)
            .buttonStyled(ButtonStyleKind::plain)
            .disabledIf(card.isSyncing)
            .accessibilityLabel(t("Sync", "同步"));
    // The negative spacing lets the avatars overlap: two of 56 with -14 between them take 56 + 56
    // - 14 = 98. The second is laid over the first.
    return hstack({hstack(std::move(avatars), VerticalAlignment::center, -14), spacer(), std::move(sync)},
                  VerticalAlignment::center);
}

} // namespace tandri
