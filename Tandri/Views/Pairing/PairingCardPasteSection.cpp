/*
 * Draws the button that leads to the invite link sheet, with a line of small text under it. The
 * card's accepting flag drives the button's title, its trailing symbol and whether it can be
 * tapped, so these change together.
 */
#include "Tandri/Views/Pairing/PairingCardPasteSection.h"

#include "Tandri/Views/Pairing/PairingCardSymbols.h"
#include "Tandri/Views/Pairing/TextPairs.h"
#include "Tandri/Views/Style/TandriButtonStyles.h"

namespace tandri {

using namespace platform::ui;

Node pairingCardPasteSection(const PairingStatusCard& card, const KovaltStrings& strings) {
    const TextPairs t{strings.isChinese()};
    // A spinner stands in for the chevron while an invite is being accepted, as the button opens
    // nothing then.
    Node trailing =
        card.isAcceptingInviteLink
            ? progressView()
            : pairingCardSymbol("chevron.right", Font::of(TextStyle::footnote, FontWeight::semibold))
                  .foregroundColor(TandriPalette::secondaryText());
    // The title stays on one line and may shrink to 85 percent, which leaves room for the symbols
    // on narrow screens.
    Node paste = button(hstack({symbolImage("link"),
                                text(card.isAcceptingInviteLink
                                         ? t("Joining your partner...", "正在加入对方...")
                                         : t("Got an invite link? Open it here", "收到邀请链接？在这里打开"))
                                    .lineLimitTo(1)
                                    .minimumScale(0.85),
                                spacer(0), std::move(trailing)},
                               VerticalAlignment::center, 10),
                        card.onPasteInviteLink)
                     .buttonStyled(TandriSecondaryButtonStyle{})
                     .disabledIf(!card.isCloudKitEnabled || card.isAcceptingInviteLink)
                     .accessibilityIdentifier("paste-invite-link");
    // A message on the card takes the place of the general hint, so the two are never shown
    // together. The hint returns once the card has no message.
    Node hint = text(card.inviteLinkMessage.value_or(
                         t("If tapping the link in WeChat asks you to sign in to iCloud, copy the message, "
                           "come back "
                           "here and paste it in.",
                           "如果在微信里点开链接提示登录 iCloud，复制对方的消息，回到这里粘贴进去即可。")))
                    .fontStyle(Font::of(TextStyle::caption))
                    .foregroundColor(TandriPalette::secondaryText())
                    .padding(EdgeInsets::horizontal(4));
    return vstack({std::move(paste), std::move(hint)}, HorizontalAlignment::leading, 6);
}

} // namespace tandri
