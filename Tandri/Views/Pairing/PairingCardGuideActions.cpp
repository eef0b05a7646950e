/*
 * Builds the rows of actions for the current step of the pairing guide. The role and step choose
 * between a button that prepares a share and a link that sends a reminder, and the step alone
 * decides whether the help row follows. The card supplies the callbacks and the busy flags, so
 * nothing is remembered here between drawings.
 */
#include "Tandri/Views/Pairing/PairingCardGuideActions.h"

#include "Tandri/Views/Pairing/PairingCardSymbols.h"
#include "Tandri/Views/Pairing/TextPairs.h"
#include "Tandri/Views/Style/TandriButtonStyles.h"
#include "Tandri/Views/Style/TandriIdentity.h"

namespace tandri {

using namespace platform::ui;

namespace {

// The title and image of the primary guide button; preparing changes only the title.
std::pair<std::string, const char*> primaryTitle(const PairingGuideState& state, bool isPreparing,
                                                 const std::optional<std::string>& partnerName,
                                                 const KovaltStrings& strings, const TextPairs& t) {
    // The fallback for each role and step not named below. An initiator at firstLinkSent gets
    // "Start Pairing" instead, and a receiver at linkSentBack gets the title for sending an invite
    // back.
    std::pair<std::string, const char*> choice{t("Send Again", "再发一次"), "arrow.clockwise"};
    if (state.role == PairingGuideRole::receiver && state.currentStep == PairingGuideStep::linkSentBack)
        choice = {strings.sendInviteBackTitle(partnerName), "arrowshape.turn.up.left"};
    else if (state.role == PairingGuideRole::initiator &&
             state.currentStep == PairingGuideStep::firstLinkSent)
        choice = {t("Start Pairing", "发起配对"), "person.badge.plus"};
    // Tested last so that it replaces whichever title was chosen; the image stays, and the button
    // keeps its symbol while it waits.
    if (isPreparing)
        choice.first = t("Preparing Pairing...", "正在准备配对...");
    return choice;
}

} // namespace

std::vector<Node> pairingCardGuideActions(const PairingStatusCard& card, const PairingGuideState& guide,
                                          const KovaltStrings& strings) {
    const TextPairs t{strings.isChinese()};
    Node primary;
    // Here the initiator waits for the partner to send a link back, so the action is to share a
    // reminder. It makes no cloud call, which is why this branch has no disabling condition,
    // unlike the button below.
    if (guide.role == PairingGuideRole::initiator && guide.currentStep == PairingGuideStep::linkSentBack) {
        primary = shareLink(label(strings.remindPartnerTitle(card.guidePartnerName), "bell"),
                            PairingStatusCard::reminderText(strings.language))
                      .buttonStyled(TandriPrimaryButtonStyle{})
                      .accessibilityIdentifier("pairing-guide-remind");
    } else {
        const auto [title, image] =
            primaryTitle(guide, card.isPreparingShare, card.guidePartnerName, strings, t);
        primary = button(label(title, image), card.onStartPairing)
                      .buttonStyled(TandriPrimaryButtonStyle{})
                      .disabledIf(!card.isCloudKitEnabled || card.isPreparingShare)
                      .accessibilityIdentifier("pairing-guide-primary");
    }
    // Disabled by its own busy flag and not by isPreparingShare, so the account can be checked
    // while a share is being prepared. The spoken label changes with the check because the icon
    // does not.
    Node check = button(pairingCardCircledIcon(
                            pairingCardSymbol("icloud.and.arrow.up", Font::of(TextStyle::headline)), 48),
                        card.onCheckCloudKitStatus)
                     .buttonStyled(ButtonStyleKind::plain)
                     .disabledIf(!card.isCloudKitEnabled || card.isCheckingCloudKitAccount)
                     .accessibilityLabel(card.isCheckingCloudKitAccount
                                             ? t("Checking iCloud Status...", "正在检查 iCloud 状态...")
                                             : t("Check iCloud Status", "检查 iCloud 状态"));
    std::vector<Node> rows;
    rows.push_back(hstack({std::move(primary), std::move(check)}, VerticalAlignment::center, 10));
    // In these two steps a link is out and waits to be opened, so help with opening it is offered.
    if (guide.currentStep == PairingGuideStep::firstLinkAccepted ||
        guide.currentStep == PairingGuideStep::linkBackAccepted) {
        // The row is plain text, and the minimum height of 44 gives it a larger area to tap.
        Frame tall;
        tall.minHeight = 44;
        rows.push_back(button(text(t("Link won't open?", "TA 打不开链接？"))
                                  .fontStyle(Font::of(TextStyle::subheadline))
                                  .foregroundColor(textColor(TandriIdentity::me))
                                  .frame(tall),
                              card.onShowInviteHelp)
                           .buttonStyled(ButtonStyleKind::plain)
                           .accessibilityIdentifier("pairing-guide-help"));
    }
    return rows;
}

} // namespace tandri
