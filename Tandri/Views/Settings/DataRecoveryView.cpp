/*
 * Lays out the page from values its owner passes in and reports presses through callbacks.
 * Deleting takes two steps: the button merely raises a local flag, the flag presents an alert, and
 * the alert's destructive answer calls the owner. Whether the controls are enabled is also the
 * owner's decision.
 */
#include "Tandri/Views/Settings/DataRecoveryView.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Pairing/TextPairs.h"
#include "Tandri/Views/Settings/SettingsNavigationRow.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

Node DataRecoveryView::body(ViewContext& context) const {
    // True selects the second, Chinese string of each pair.
    const TextPairs t{viewLanguage(context) == AppLanguage::chinese};
    // Bound to the alert below, which can therefore lower it again when it closes.
    const auto showDeleteConfirmation = context.state("showDeleteConfirmation", false);
    // Used for both the button and the alert's confirming answer, so the two read the same.
    const std::string deleteTitle = t("Delete My iCloud Data", "删除我的 iCloud 数据");
    // Shown under the button and again as the alert's message, so the consequences are in view at
    // the moment of confirming.
    const std::string startOverFooter =
        t("Unpairs, then deletes all of your Tandri data in iCloud and on this iPhone. This cannot be "
          "undone, and a reinstall will have nothing to restore. Events in the system Calendar app are "
          "not affected.",
          "解除配对，并删除你在 iCloud 和本机上的全部 Tandri "
          "数据。无法恢复，重装后也找不回来。系统日历里的日程不受影响。");
    const auto footer = [](std::string words) {
        return text(std::move(words))
            .fontStyle(Font::of(TextStyle::footnote))
            .foregroundColor(TandriPalette::secondaryText());
    };

    // The row is disabled by its own flag; the preparing flag goes to the row separately and does
    // not disable it here.
    std::vector<Node> troubleshooting{
        view(SettingsNavigationRow{t("Shared People & Invite Link", "共享人与邀请链接"), std::nullopt,
                                   std::nullopt, isPreparingShare, onOpenSharedPeople,
                                   symbolImage("person.2.badge.gearshape")})
            .disabledIf(!canOpenSharedPeople)
            .accessibilityIdentifier("shared-people-official-share-button"),
        footer(t("Opens Apple's sharing panel: see whether your partner has joined, or copy the raw iCloud "
                 "link. To send an invite, use the card at the top of Us.",
                 "打开 Apple 的共享面板：看对方是否已经加入，或复制原始 iCloud "
                 "链接。发邀请请用「我们」页顶部的配对卡。"))};
    // The label follows the deleting flag, but enabling follows a separate one, so the owner has
    // to clear the latter while a deletion runs if presses are to be blocked.
    std::vector<Node> startOver{
        button(
            isDeletingICloudData ? t("Deleting My iCloud Data...", "正在删除我的 iCloud 数据...")
                                 : deleteTitle,
            [showDeleteConfirmation] { showDeleteConfirmation.set(true); }, ButtonRole::destructive)
            .disabledIf(!canDeleteICloudData)
            .accessibilityIdentifier("data-recovery-delete-button")};
    // Sits between the button and the footer, and takes no row when there is no message.
    if (errorMessage)
        startOver.push_back(text(*errorMessage)
                                .foregroundColor(TandriPalette::danger())
                                .accessibilityIdentifier("data-recovery-message"));
    startOver.push_back(footer(startOverFooter));

    // Cancel carries no action, so choosing it leaves the data alone.
    std::vector<AlertButton> answers{{deleteTitle, ButtonRole::destructive, onDeleteICloudData},
                                     {t("Cancel", "取消"), ButtonRole::cancel, {}}};
    return list(nodes(section(t("Troubleshooting", "排查"), std::move(troubleshooting)),
                      section(t("Start Over", "从头开始"), std::move(startOver))))
        .listStyled(ListStyle::insetGrouped)
        .navigationTitled(t("Data & Recovery", "数据与恢复"), TitleDisplayMode::inlineTitle)
        .present(alert(t("Delete My iCloud Data?", "删除我的 iCloud 数据？"),
                       showDeleteConfirmation.binding(), std::move(answers), startOverFooter))
        .background(TandriPalette::background());
}

} // namespace tandri
