/*
 * Stacks two avatars joined by a bar, a heading, a card with the reason and two buttons into one
 * sheet. The body takes the settings and the app language from the environment and hands them to
 * the file-local helpers, which keep no state. Both buttons go through the same SheetAnswer, so
 * whichever is pressed first runs its callback and closes the sheet. Swiping the sheet away is
 * turned off, which leaves the buttons as the way to answer.
 */
#include "Tandri/Views/Pairing/ShareBackPromptSheet.h"

#include "Platform/UI/Views.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Pairing/SheetAnswer.h"
#include "Tandri/Views/Style/AvatarFallbackText.h"
#include "Tandri/Views/Style/MemberAvatarView.h"
#include "Tandri/Views/Style/TandriButtonStyles.h"
#include "Tandri/Views/Style/TandriCardModifier.h"
#include "Tandri/Views/Style/TandriIdentity.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

namespace {

// The receiving side, once the user's own link is the one still missing.
constexpr PairingGuideRole guideRole = PairingGuideRole::receiver;
// Counter and explanation in the heading both take this step, so a change here moves the two texts
// together.
constexpr PairingGuideStep guideStep = PairingGuideStep::linkSentBack;

// Partner on the left, user on the right, with zero spacing so that the bar touches both avatars.
// Screen readers skip the picture, since the heading below puts the same thing into words.
Node pairPicture(const SettingsStore& settings) {
    Node bar = shape(Shape::rectangle()).foregroundColor(accentColor(TandriIdentity::partner)).frame(56, 3);
    return hstack({view(MemberAvatarView{settings.partnerAvatar(), partnerAvatarFallbackText(settings),
                                         TandriIdentity::partner, 64}),
                   std::move(bar),
                   view(MemberAvatarView{settings.currentAvatar().get(), currentAvatarFallbackText(settings),
                                         TandriIdentity::me, 64})},
                  VerticalAlignment::center, 0)
        .padding(EdgeInsets{28, 0, 0, 0})
        .accessibilityHidden();
}

// The name may be missing. It is passed on as an optional, so the wording for a nameless partner
// is settled in KovaltStrings and not here.
Node heading(const KovaltStrings& strings, const std::optional<std::string>& partnerName) {
    return vstack({text(strings.pairingStepCounter(guideStep))
                       .fontStyle(Font::of(TextStyle::caption))
                       .foregroundColor(TandriPalette::secondaryText()),
                   text(strings.acceptedPartnerCalendarTitle(partnerName))
                       .fontStyle(Font::system(26, FontWeight::bold, FontDesign::serif))
                       .foregroundColor(TandriPalette::primaryText()),
                   text(strings.pairingGuideExplanation(guideRole, guideStep, partnerName))
                       .fontStyle(Font::of(TextStyle::subheadline))
                       .foregroundColor(TandriPalette::secondaryText())},
                  HorizontalAlignment::center, 8);
}

// These texts live here and not in KovaltStrings, so a change to one language has to be made to
// the other by hand.
Node reasonCard(bool chinese) {
    Node card = vstack(
        {text(chinese ? "为什么还要回发？" : "Why send one back?")
             .fontStyle(Font::of(TextStyle::footnote, FontWeight::semibold))
             .foregroundColor(TandriPalette::secondaryText()),
         text(
             chinese
                 ? "你们的日程各自存在自己的 iCloud "
                   "里，没有中间服务器。对方给了你一把钥匙，你也要给对方一把。"
                 : "There's no server in between: each calendar lives in its owner's iCloud. You were handed "
                   "a key; now hand one back.")
             .fontStyle(Font::of(TextStyle::subheadline))
             .foregroundColor(TandriPalette::primaryText())},
        HorizontalAlignment::leading, 6);
    return TandriCardModifier{16, TandriPalette::surface()}.apply(std::move(card));
}

} // namespace

Node ShareBackPromptSheet::body(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    const AppLanguage language = viewLanguage(context);
    const KovaltStrings strings{language};
    const bool chinese = language == AppLanguage::chinese;
    // One answer wraps both buttons: after Send, a quick tap on Later finds the answer given and
    // onLater is not called.
    const SheetAnswer answer = SheetAnswer::in(context);

    Node sendBack =
        button(label(strings.sendInviteBackTitle(partnerName), "arrowshape.turn.up.left"), answer(onSendBack))
            .buttonStyled(TandriPrimaryButtonStyle{})
            .accessibilityIdentifier("share-back-prompt-send");
    // The frame sits on the label inside the button, so the button itself becomes at least 44 high
    // although its text is shorter.
    Frame laterFrame;
    laterFrame.minHeight = 44;
    Node later = button(text(chinese ? "稍后，在「我们」里继续" : "Later, from the Us tab")
                            .fontStyle(Font::of(TextStyle::subheadline))
                            .foregroundColor(TandriPalette::secondaryText())
                            .frame(laterFrame),
                        answer(onLater));

    // The spacer takes up the height left over and so pushes the two buttons to the bottom of the
    // sheet.
    return vstack({pairPicture(*settings), heading(strings, partnerName), reasonCard(chinese), spacer(0),
                   vstack({std::move(sendBack), std::move(later)}, HorizontalAlignment::center, 4)},
                  HorizontalAlignment::center, 22)
        .padding(EdgeInsets{0, 20, 12, 20})
        .maxWidth()
        .background(TandriPalette::background())
        .interactiveDismissDisabledIf();
}

} // namespace tandri
