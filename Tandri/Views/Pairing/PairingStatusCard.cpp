#include "Tandri/Views/Pairing/PairingStatusCard.h"

#include "Platform/UI/Views.h"
#include "Tandri/Model/HistoryRangeRules.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Pairing/PairingProgressGuide.h"
#include "Tandri/Views/Pairing/TextPairs.h"
#include "Tandri/Views/Style/AvatarFallbackText.h"
#include "Tandri/Views/Style/MemberAvatarView.h"
#include "Tandri/Views/Style/TandriButtonStyles.h"
#include "Tandri/Views/Style/TandriChip.h"
#include "Tandri/Views/Style/TandriIdentity.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <algorithm>

namespace tandri {

using namespace platform::ui;

namespace {

// The pairing day is day 1; each calendar day since adds one, however few hours passed.
int pairedDayNumber(const std::optional<platform::Date>& pairingDate, platform::Date now,
                    const platform::Calendar& calendar) {
    return pairingDate ? 1 + std::max(0, wholeDaysBetween(*pairingDate, now, calendar)) : 1;
}

Node circledIcon(Node content, double side) {
    return std::move(content)
        .foregroundColor(TandriPalette::primaryText())
        .frame(side, side)
        .overlay(shape(Shape::circle().stroked(TandriPalette::hairline(), 1)));
}

Node symbol(const char* name, Font font) {
    return symbolImage(name).fontStyle(font);
}

// The title and image of the primary guide button; preparing changes only the title.
std::pair<std::string, const char*> primaryTitle(const PairingGuideState& state, bool isPreparing,
                                                 const std::optional<std::string>& partnerName,
                                                 const KovaltStrings& strings, const TextPairs& t) {
    std::pair<std::string, const char*> choice{t("Send Again", "再发一次"), "arrow.clockwise"};
    if (state.role == PairingGuideRole::receiver && state.currentStep == PairingGuideStep::linkSentBack)
        choice = {strings.sendInviteBackTitle(partnerName), "arrowshape.turn.up.left"};
    else if (state.role == PairingGuideRole::initiator &&
             state.currentStep == PairingGuideStep::firstLinkSent)
        choice = {t("Start Pairing", "发起配对"), "person.badge.plus"};
    if (isPreparing)
        choice.first = t("Preparing Pairing...", "正在准备配对...");
    return choice;
}

} // namespace

std::string PairingStatusCard::reminderText(AppLanguage language) {
    return TextPairs{language ==
                     AppLanguage::chinese}("I accepted your Tandri invite, but I can't see your "
                                           "calendar yet. Open Tandri, tap Send Invite Back on "
                                           "the Us tab and send me the link.",
                                           "我已经收下你的 Tandri 邀请啦，但还看不到你的日程。打开 "
                                           "Tandri，在「我们」页点「回发邀请」，把链接发给我就好。");
}

Node PairingStatusCard::body(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    const AppLanguage language = viewLanguage(context);
    const KovaltStrings strings{language};
    const TextPairs t{strings.isChinese()};
    std::vector<Node> sections;

    // 1. The two avatars and the sync button.
    std::vector<Node> avatars;
    avatars.push_back(
        button(view(MemberAvatarView{settings->currentAvatar().get(), currentAvatarFallbackText(*settings),
                                     TandriIdentity::me, 56}),
               onEditMyAvatar)
            .buttonStyled(ButtonStyleKind::plain)
            .accessibilityLabel(t("My Avatar", "我的头像")));
    if (status != PairingStatus::notPaired)
        avatars.push_back(
            button(view(MemberAvatarView{settings->partnerAvatar(), partnerAvatarFallbackText(*settings),
                                         TandriIdentity::partner, 56}),
                   onEditPartnerAvatar)
                .buttonStyled(ButtonStyleKind::plain)
                .accessibilityLabel(strings.avatarForName(partnerName)));
    else
        avatars.push_back(zstack({shape(Shape::circle()
                                            .filled(TandriPalette::surface())
                                            .stroked(TandriPalette::hairline(), 2, {4, 3})),
                                  symbol("plus", Font::of(TextStyle::headline))
                                      .foregroundColor(TandriPalette::secondaryText())})
                              .frame(56, 56)
                              .accessibilityHidden());
    Node sync =
        button(circledIcon(isSyncing ? progressView()
                                     : symbol("arrow.triangle.2.circlepath", Font::of(TextStyle::headline)),
                           44),
               onSync)
            .buttonStyled(ButtonStyleKind::plain)
            .disabledIf(isSyncing)
            .accessibilityLabel(t("Sync", "同步"));
    sections.push_back(
        hstack({hstack(std::move(avatars), VerticalAlignment::center, -14), spacer(), std::move(sync)},
               VerticalAlignment::center));

    // 2. The day count once paired, else the guide.
    if (status == PairingStatus::paired) {
        const auto calendar = viewCalendar(context);
        std::vector<Node> lines{
            text(strings.pairedDayCount(pairedDayNumber(pairingDate, context.everyMinute(), *calendar)))
                .fontStyle(Font::system(32, FontWeight::bold, FontDesign::serif))
                .foregroundColor(TandriPalette::primaryText())
                .lineLimitTo(1)
                .minimumScale(0.7)};
        if (pairingDate)
            lines.push_back(text(strings.pairedSinceTitle(
                                     partnerName, strings.formattedDay(*pairingDate, calendar->timeZone())))
                                .fontStyle(Font::of(TextStyle::subheadline))
                                .foregroundColor(TandriPalette::secondaryText()));
        sections.push_back(vstack(std::move(lines), HorizontalAlignment::leading, 4)
                               .accessibilityCombined()
                               .accessibilityIdentifier("pairing-day-count"));
    } else if (guideState) {
        sections.push_back(view(PairingProgressGuide{*guideState, guidePartnerName}));
    }

    // 3. The status and sync chips.
    const bool paired = status == PairingStatus::paired;
    const std::string statusTitle =
        guideState && guideState->currentStep == PairingGuideStep::linkBackAccepted
            ? t("Waiting for Partner to Open", "等待对方点开")
            : strings.pairingStatusTitle(status);
    sections.push_back(
        hstack({view(TandriChip{statusTitle, paired ? TandriPalette::onInk() : TandriPalette::primaryText(),
                                paired ? TandriPalette::ink() : TandriPalette::mutedFill()}),
                view(TandriChip{syncStatusText, TandriPalette::secondaryText(), TandriPalette::mutedFill()})},
               VerticalAlignment::center, 8));

    // 4. Why iCloud cannot be used.
    if (!paired && iCloudProblem)
        sections.push_back(
            vstack({label(t("Tandri can't use your iCloud", "Tandri 暂时用不了你的 iCloud"),
                          "exclamationmark.icloud")
                        .fontStyle(Font::of(TextStyle::subheadline, FontWeight::semibold))
                        .foregroundColor(TandriPalette::danger()),
                    text(strings.iCloudProblemMessage(*iCloudProblem))
                        .fontStyle(Font::of(TextStyle::caption))
                        .foregroundColor(TandriPalette::primaryText())},
                   HorizontalAlignment::leading, 6)
                .padding(12)
                .maxWidth(Alignment::leading())
                .background(shape(Shape::roundedRectangle(14).filled(TandriPalette::background())))
                .accessibilityCombined()
                .accessibilityIdentifier("icloud-problem-notice"));

    // 5. The guide's actions.
    if (guideState) {
        Node primary;
        if (guideState->role == PairingGuideRole::initiator &&
            guideState->currentStep == PairingGuideStep::linkSentBack) {
            primary =
                shareLink(label(strings.remindPartnerTitle(guidePartnerName), "bell"), reminderText(language))
                    .buttonStyled(TandriPrimaryButtonStyle{})
                    .accessibilityIdentifier("pairing-guide-remind");
        } else {
            const auto [title, image] =
                primaryTitle(*guideState, isPreparingShare, guidePartnerName, strings, t);
            primary = button(label(title, image), onStartPairing)
                          .buttonStyled(TandriPrimaryButtonStyle{})
                          .disabledIf(!isCloudKitEnabled || isPreparingShare)
                          .accessibilityIdentifier("pairing-guide-primary");
        }
        Node check = button(circledIcon(symbol("icloud.and.arrow.up", Font::of(TextStyle::headline)), 48),
                            onCheckCloudKitStatus)
                         .buttonStyled(ButtonStyleKind::plain)
                         .disabledIf(!isCloudKitEnabled || isCheckingCloudKitAccount)
                         .accessibilityLabel(isCheckingCloudKitAccount
                                                 ? t("Checking iCloud Status...", "正在检查 iCloud 状态...")
                                                 : t("Check iCloud Status", "检查 iCloud 状态"));
        sections.push_back(hstack({std::move(primary), std::move(check)}, VerticalAlignment::center, 10));
        if (guideState->currentStep == PairingGuideStep::firstLinkAccepted ||
            guideState->currentStep == PairingGuideStep::linkBackAccepted) {
            Frame tall;
            tall.minHeight = 44;
            sections.push_back(button(text(t("Link won't open?", "TA 打不开链接？"))
                                          .fontStyle(Font::of(TextStyle::subheadline))
                                          .foregroundColor(textColor(TandriIdentity::me))
                                          .frame(tall),
                                      onShowInviteHelp)
                                   .buttonStyled(ButtonStyleKind::plain)
                                   .accessibilityIdentifier("pairing-guide-help"));
        }
    }

    // 6. Pasting the partner's link, until the user has accepted the partner's share.
    if (status == PairingStatus::notPaired || status == PairingStatus::waitingForPartner ||
        status == PairingStatus::waitingForPartnerToShare) {
        Node trailing = isAcceptingInviteLink
                            ? progressView()
                            : symbol("chevron.right", Font::of(TextStyle::footnote, FontWeight::semibold))
                                  .foregroundColor(TandriPalette::secondaryText());
        Node paste =
            button(hstack({symbolImage("link"),
                           text(isAcceptingInviteLink
                                    ? t("Joining your partner...", "正在加入对方...")
                                    : t("Got an invite link? Open it here", "收到邀请链接？在这里打开"))
                               .lineLimitTo(1)
                               .minimumScale(0.85),
                           spacer(0), std::move(trailing)},
                          VerticalAlignment::center, 10),
                   onPasteInviteLink)
                .buttonStyled(TandriSecondaryButtonStyle{})
                .disabledIf(!isCloudKitEnabled || isAcceptingInviteLink)
                .accessibilityIdentifier("paste-invite-link");
        Node hint = text(inviteLinkMessage.value_or(t(
                             "If tapping the link in WeChat asks you to sign in to iCloud, copy the message, "
                             "come back "
                             "here and paste it in.",
                             "如果在微信里点开链接提示登录 iCloud，复制对方的消息，回到这里粘贴进去即可。")))
                        .fontStyle(Font::of(TextStyle::caption))
                        .foregroundColor(TandriPalette::secondaryText())
                        .padding(EdgeInsets::horizontal(4));
        sections.push_back(vstack({std::move(paste), std::move(hint)}, HorizontalAlignment::leading, 6));
    }

    // 7. A build without the cloud cannot pair.
    if (!isCloudKitEnabled)
        sections.push_back(
            text(t("Pairing is unavailable in this local build.", "当前本地构建不可用配对功能。"))
                .fontStyle(Font::of(TextStyle::caption))
                .foregroundColor(TandriPalette::danger()));

    // 8. The diagnostics box, until the tab clears its message.
    if (cloudKitDiagnosticMessage) {
        Node close = button(symbol("xmark", Font::of(TextStyle::caption, FontWeight::semibold)).frame(28, 28),
                            onHideCloudKitDiagnostic)
                         .buttonStyled(ButtonStyleKind::plain)
                         .accessibilityLabel(t("Cancel", "取消"));
        sections.push_back(
            vstack({hstack({text(t("Diagnostics", "详情诊断"))
                                .fontStyle(Font::of(TextStyle::caption, FontWeight::semibold))
                                .foregroundColor(TandriPalette::secondaryText()),
                            spacer(), std::move(close)},
                           VerticalAlignment::center),
                    text(*cloudKitDiagnosticMessage)
                        .fontStyle(Font{TextStyle::caption2, {}, FontWeight::regular, FontDesign::monospaced})
                        .foregroundColor(TandriPalette::secondaryText())
                        .textSelectable()},
                   HorizontalAlignment::leading, 8)
                .padding(12)
                .background(shape(Shape::roundedRectangle(14).filled(TandriPalette::background()))));
    }

    return vstack(std::move(sections), HorizontalAlignment::leading, 18)
        .padding(20)
        .maxWidth(Alignment::leading())
        .background(shape(Shape::roundedRectangle(24).filled(TandriPalette::surface())))
        .shadow(Color::black().withOpacity(0.06), 14, 0, 8);
}

} // namespace tandri
