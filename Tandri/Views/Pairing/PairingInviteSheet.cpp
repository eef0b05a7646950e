/*
 * Builds the sheet that sends one letter of the pairing, drawn afresh from the draft, the
 * partner's name and two callbacks. Everything hinges on how far the draft's share has come: the
 * message text needs the share's URL, while the fallback button needs only a prepared share. Until
 * then the same page stands with a placeholder and disabled buttons. Letter 1 also gets a card of
 * steps for the partner. Both buttons end by calling back to the presenter and then closing the
 * sheet, but Send Invite does so only once the share panel reports completion.
 */
#include "Tandri/Views/Pairing/PairingInviteSheet.h"

#include "Platform/UI/ShareSheetAction.h"
#include "Platform/UI/Views.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Sharing/AppStorePage.h"
#include "Tandri/Views/Pairing/TextPairs.h"
#include "Tandri/Views/Style/TandriButtonStyles.h"
#include "Tandri/Views/Style/TandriCardModifier.h"
#include "Tandri/Views/Style/TandriIdentity.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

namespace {

// Null means there is no share to read yet: either nothing has been prepared, or what was prepared
// does not hold a share. The pointer leads into the draft itself, so it is valid only as long as
// that draft is.
const platform::cloudkit::ShareInfo* shareOf(const PairingInviteDraft& draft) {
    if (!draft.preparedShare || !draft.preparedShare->share.isShare())
        return nullptr;
    return &draft.preparedShare->share.share();
}

// The texts stay in English and Chinese pairs until t picks one of the two for each row, so a new
// step needs both.
Node preparationCard(const TextPairs& t) {
    const char* rows[][2] = {
        {"Install Tandri on iPhone and open it once", "在 iPhone 上安装并打开一次 Tandri"},
        {"Keep iCloud on for Tandri (the app checks and shows the steps when it opens)",
         "iCloud 里 Tandri 的开关是打开的（App 打开时会自动检查并提示）"},
        {"Link in WeChat? Long-press › Copy, then paste it on the Us tab in Tandri. Tapping it inside WeChat "
         "opens "
         "a page asking for iCloud sign-in.",
         "链接在微信里？长按 › 复制，回到 Tandri「我们」页粘贴；在微信里直接点会跳到要求登录的网页。"},
    };
    std::vector<Node> lines{text(t("Ask them to do these first", "请对方先做好这三件事"))
                                .fontStyle(Font::of(TextStyle::footnote, FontWeight::semibold))
                                .foregroundColor(TandriPalette::secondaryText())};
    // Raised before it is printed, so the badges read 1, 2, 3 in the order of the rows above. The
    // heading's Chinese text names the number of steps and has to change with the rows.
    int number = 0;
    for (const auto& row : rows)
        lines.push_back(
            hstack({text(std::to_string(++number))
                        .fontStyle(Font::of(TextStyle::footnote, FontWeight::bold))
                        .foregroundColor(textColor(TandriIdentity::partner))
                        .frame(24, 24)
                        .background(shape(Shape::circle().filled(softFillColor(TandriIdentity::partner)))),
                    text(t(row[0], row[1]))
                        .fontStyle(Font::of(TextStyle::subheadline))
                        .foregroundColor(TandriPalette::primaryText())},
                   VerticalAlignment::top, 12));
    return TandriCardModifier{16, TandriPalette::surface()}.apply(
        vstack(std::move(lines), HorizontalAlignment::leading, 14));
}

} // namespace

Node PairingInviteSheet::body(ViewContext& context) const {
    const KovaltStrings strings{viewLanguage(context)};
    const TextPairs t{strings.isChinese()};
    const DismissAction dismiss = context.environment(dismissKey);
    const ShareSheetAction share = context.environment(shareSheetKey);
    // Points into this sheet's own draft. It is read only while the body is built, and no button
    // closure below captures it.
    const auto* shareInfo = shareOf(draft);
    std::optional<std::string> message;
    // A share can exist before it has a URL, so both are tested. Without a URL the message stays
    // empty, which shows the placeholder in the bubble, puts a spinner in the send button and
    // disables it.
    if (shareInfo && shareInfo->url())
        message = strings.invitationShareMessage(appStorePageURL(), *shareInfo->url(), draft.isSendingBack);
    // Weaker than having a message: a prepared share without a URL already opens the fallback
    // button while Send Invite still waits.
    const bool isPrepared = draft.preparedShare.has_value();
    // With no public permission the link alone admits nobody, so the fallback is worded as adding
    // a person by phone number or email. While there is no share this is false and the other
    // wording shows.
    const bool isInviteOnly =
        shareInfo && shareInfo->publicPermission() == platform::cloudkit::ShareParticipantPermission::none;
    const char* making = t("Making your link...", "正在生成链接...");

    std::vector<Node> page{vstack({text(draft.isSendingBack ? t("Letter 2 of 2", "第 2 封 · 共 2 封")
                                                            : t("Letter 1 of 2", "第 1 封 · 共 2 封"))
                                       .fontStyle(Font::of(TextStyle::caption))
                                       .foregroundColor(TandriPalette::secondaryText()),
                                   text(draft.isSendingBack ? t("Send Your Letter Back", "回寄你的信")
                                                            : t("Send Your First Letter", "寄出你的第一封信"))
                                       .fontStyle(Font::system(28, FontWeight::bold, FontDesign::serif))
                                       .foregroundColor(TandriPalette::primaryText()),
                                   text(strings.inviteLinkKeyNotice(draft.isSendingBack, partnerName))
                                       .fontStyle(Font::of(TextStyle::subheadline))
                                       .foregroundColor(TandriPalette::secondaryText())},
                                  HorizontalAlignment::leading, 6)};
    // Letter 2 goes to someone who has already sent a letter from the app, so the setup steps are
    // left out.
    if (!draft.isSendingBack)
        page.push_back(preparationCard(t));
    CornerRadii bubbleCorners{18, 6, 18, 18};
    // Shows the very string that Send Invite hands to the share panel, so what the user reads here
    // is what the partner gets. It is selectable, so it can also be copied by hand.
    page.push_back(
        vstack({text(t("They'll receive", "对方会收到这段话"))
                    .fontStyle(Font::of(TextStyle::footnote, FontWeight::semibold))
                    .foregroundColor(TandriPalette::secondaryText()),
                text(message.value_or(making))
                    .fontStyle(Font::of(TextStyle::subheadline))
                    .foregroundColor(textColor(TandriIdentity::me))
                    .textSelectable()
                    .padding(14)
                    .maxWidth(Alignment::leading())
                    .background(shape(
                        Shape::roundedRectangle(bubbleCorners).filled(softFillColor(TandriIdentity::me))))},
               HorizontalAlignment::leading, 8));

    // The completion comes once per showing of the share panel, on the main actor.
    Node sendLabel = message ? label(t("Send Invite", "发送邀请"), "paperplane")
                             : hstack({progressView(), text(making)}, VerticalAlignment::center, 8);
    // The closure takes copies of the message, the callback and the dismiss action, since it runs
    // at a later tap and its completion later still. It therefore sends the message as it stood
    // when this body was drawn.
    Node send = button(std::move(sendLabel),
                       [share, message, onSent = onSent, dismiss] {
                           if (message)
                               share.present(*message, [onSent, dismiss] {
                                   // Runs only from the panel's completion, so the sheet stays
                                   // open behind the panel until then. The presenter is told
                                   // before the sheet closes.
                                   onSent();
                                   dismiss();
                               });
                       })
                    .buttonStyled(TandriPrimaryButtonStyle{})
                    .disabledIf(!message)
                    .accessibilityIdentifier("pairing-invite-send");
    // The minimum height is set on the label inside the button, so the small text still gives a
    // row at least 44 high.
    Frame tall;
    tall.minHeight = 44;
    Node fallback =
        button(text(isInviteOnly
                        ? t("Add by phone number or email instead", "改用手机号或邮箱添加")
                        : t("Use Apple's Sharing Panel (Manage People)", "用苹果的共享面板（管理共享人）"))
                   .fontStyle(Font::of(TextStyle::subheadline))
                   .foregroundColor(TandriPalette::secondaryText())
                   .frame(tall),
               [isPrepared, onUseAppleSheet = onUseAppleSheet, dismiss] {
                   // Repeats the disabled condition, so the callback keeps its promise of running
                   // only with a prepared share even if the action is reached another way.
                   if (!isPrepared)
                       return;
                   onUseAppleSheet();
                   dismiss();
               })
            .disabledIf(!isPrepared)
            .opacity(isPrepared ? 1 : 0.4);
    // Goes into the bottom toolbar and not into the scrolling page, so both ways of sending stay
    // in reach however long the message is.
    Node bottomBar = vstack({std::move(send), std::move(fallback)}, HorizontalAlignment::center, 4)
                         .padding(EdgeInsets{8, 20, 8, 20})
                         .background(TandriPalette::background());

    return navigationStack(scrollView(vstack(std::move(page), HorizontalAlignment::leading, 20).padding(20))
                               .toolbarItem(ToolbarPlacement::topBarLeading,
                                            button(t("Cancel", "取消"), [dismiss] { dismiss(); }))
                               .toolbarItem(ToolbarPlacement::bottomBar, std::move(bottomBar)))
        .background(TandriPalette::background());
}

} // namespace tandri
