/*
 * Draws the help page for an invite link that ended at an iCloud sign-in. A fixed table of causes
 * is turned into numbered cards under a short introduction, and a bottom bar button shares a ready
 * message that carries the app's store page. The language is settled once per drawing and picks
 * between the two wordings, in the table by index and elsewhere by a flag.
 */
#include "Tandri/Views/Pairing/InviteLinkHelpSheet.h"

#include "Platform/UI/Views.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Sharing/AppStorePage.h"
#include "Tandri/Views/Style/TandriButtonStyles.h"
#include "Tandri/Views/Style/TandriCardModifier.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

namespace {

// Both arrays must keep the same language order, since one index picks the title and its remedy
// together.
struct Cause {
    const char* title[2]; // English, Chinese
    const char* remedy[2];
};

// The order here is the order on the page and gives each card its number. The introduction in body
// speaks of three causes in Chinese, so a cause added or removed means changing that sentence too.
const Cause causes[] = {
    {{"iCloud is off for Tandri", "Tandri 的 iCloud 开关是关的"},
     {"Settings › your name › iCloud › Saved to iCloud › See All › turn on Tandri. Notes has its own switch, "
      "so "
      "Notes links still open.",
      "设置 › 你的名字 › iCloud › 已存储到 iCloud › 显示全部 › 打开 "
      "Tandri。备忘录有自己的开关，所以备忘录链接照样能打开。"}},
    {{"Tapped inside WeChat", "在微信里点的"},
     {"WeChat's browser can't open apps. Long-press the link › Copy, then paste it on the Us tab in Tandri.",
      "微信的内置浏览器打不开 App。长按链接 › 复制，回到 Tandri「我们」页粘贴。"}},
    {{"Tandri isn't installed yet", "还没装 Tandri"},
     {"Install it and open it once, then tap the link.", "先装好并打开一次，再点链接。"}},
};

// The language must be 0 or 1, as it indexes the cause's arrays unchecked. With number 1 and
// language 0 the first cause is headed "1 · iCloud is off for Tandri".
Node causeCard(int number, const Cause& cause, int language) {
    return TandriCardModifier{16, TandriPalette::surface()}.apply(
        vstack({text(std::to_string(number) + " · " + cause.title[language])
                    .fontStyle(Font::of(TextStyle::subheadline, FontWeight::semibold))
                    .foregroundColor(TandriPalette::primaryText()),
                text(cause.remedy[language])
                    .fontStyle(Font::of(TextStyle::footnote))
                    .foregroundColor(TandriPalette::secondaryText())},
               HorizontalAlignment::leading, 6));
}

} // namespace

Node InviteLinkHelpSheet::body(ViewContext& context) const {
    const KovaltStrings strings{viewLanguage(context)};
    const bool chinese = strings.isChinese();
    const DismissAction dismiss = context.environment(dismissKey);

    std::vector<Node> page{
        text(chinese ? "点开链接要求登录 iCloud？" : "Link asks for iCloud sign-in?")
            .fontStyle(Font::system(26, FontWeight::bold, FontDesign::serif))
            .foregroundColor(TandriPalette::primaryText()),
        text(chinese
                 ? "链接本身没问题。它只是走错了门：没进到 Tandri，而是进了 iCloud "
                   "网页。通常是下面三种原因之一。"
                 : "The link is fine; it just went through the wrong door, the iCloud web page instead of "
                   "Tandri. It's usually one of these.")
            .fontStyle(Font::of(TextStyle::subheadline))
            .foregroundColor(TandriPalette::secondaryText())};
    // Raised before each use, so the cards count from 1.
    int number = 0;
    for (const Cause& cause : causes)
        page.push_back(causeCard(++number, cause, chinese ? 1 : 0));

    // What is shared is the message from the strings, not the text of the cards, so a change to
    // the table does not reach the partner's message by itself.
    Node sendTips = shareLink(label(chinese ? "把这段说明发给 TA" : "Send These Tips", "square.and.arrow.up"),
                              strings.iCloudSignInHelpMessage(appStorePageURL()))
                        .buttonStyled(TandriPrimaryButtonStyle{})
                        .padding(EdgeInsets{8, 20, 8, 20})
                        .background(TandriPalette::background());
    // The tips button sits in the bottom bar, outside the scroll view, and so stays in reach
    // however long the cards become.
    return navigationStack(scrollView(vstack(std::move(page), HorizontalAlignment::leading, 16).padding(20))
                               .toolbarItem(ToolbarPlacement::topBarTrailing,
                                            button(chinese ? "完成" : "Done", [dismiss] { dismiss(); }))
                               .toolbarItem(ToolbarPlacement::bottomBar, std::move(sendTips)))
        .background(TandriPalette::background());
}

} // namespace tandri
