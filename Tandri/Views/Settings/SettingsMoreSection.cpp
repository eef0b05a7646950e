/*
 * Builds a settings section out of plain rows and one link whose page is made on demand. The link
 * keeps copies of the pairing state and the optional unpairing environment, and the page builder
 * reads the state's flags to decide which actions are open. A tap on that page doesn't do the work
 * itself: it posts the share or deletion flow to the environment's actor, together with the same
 * captured state.
 */
#include "Tandri/Views/Settings/SettingsMoreSection.h"

#include "Platform/UI/Views.h"
#include "Tandri/Settings/AppVersionText.h"
#include "Tandri/Settings/IcpFiling.h"
#include "Tandri/Update/DirectDistributionUpdateRow.h"
#include "Tandri/Views/Settings/DataRecoveryDeletion.h"
#include "Tandri/Views/Settings/DataRecoveryView.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

using namespace platform::ui;

namespace {

Node dataRecoveryPage(const SettingsTabPairingState& pairingState,
                      const std::optional<SettingsUnpairingEnvironment>& unpairing) {
    // A share being stopped blocks both actions, while each action's own running flag blocks that
    // action alone. With isPreparingShare true and the other two flags false, opening the shared
    // people is off and deletion stays on.
    const bool isStoppingShare = pairingState.isStoppingShare.get();
    DataRecoveryView page{.isPreparingShare = pairingState.isPreparingShare.get(),
                          .canOpenSharedPeople = !pairingState.isPreparingShare.get() && !isStoppingShare,
                          .isDeletingICloudData = pairingState.isDeletingICloudData.get(),
                          .canDeleteICloudData = !pairingState.isDeletingICloudData.get() && !isStoppingShare,
                          .errorMessage = pairingState.errorMessage.get()};
    // Without an environment there is no actor to post to, so both handlers are left unset.
    if (unpairing) {
        // The handlers run after this call has returned, so they hold copies; captured references
        // to the parameters could dangle by the time of the tap.
        page.onOpenSharedPeople = [pairingState, unpairing = *unpairing] {
            unpairing.pairing.actor.post([pairingState, unpairing] {
                SettingsTabPairing::startPairing(pairingState, unpairing.pairing, /*opensSharedPeople*/ true);
            });
        };
        page.onDeleteICloudData = [pairingState, unpairing = *unpairing] {
            unpairing.pairing.actor.post(
                [pairingState, unpairing] { deleteICloudData(pairingState, unpairing); });
        };
    }
    return view(std::move(page));
}

} // namespace

Node settingsMoreSection(const KovaltStrings& strings, const SettingsTabPairingState& pairingState,
                         const std::optional<SettingsUnpairingEnvironment>& unpairing) {
    const bool chinese = strings.isChinese();
    const auto valueRow = [](std::string title, std::string value) {
        return hstack({text(std::move(title)).foregroundColor(TandriPalette::primaryText()), spacer(8),
                       text(std::move(value)).foregroundColor(TandriPalette::secondaryText())});
    };
    std::vector<Node> rows{
        navigationLink(valueRow(chinese ? "数据与恢复" : "Data & Recovery",
                                chinese ? "排查、重置" : "Troubleshoot, reset"),
                       [pairingState, unpairing] { return dataRecoveryPage(pairingState, unpairing); })
            .accessibilityIdentifier("settings-data-recovery-link"),
        valueRow(chinese ? "版本" : "Version", formatAppVersion())
            .accessibilityIdentifier("settings-version"),
        view(DirectDistributionUpdateRow{strings})};
    std::vector<Node> filing{text(chinese ? "APP 备案号" : "ICP Filing (China)")
                                 .fontStyle(Font::of(TextStyle::footnote))
                                 .foregroundColor(TandriPalette::secondaryText()),
                             text(icpFilingNumber())};
    // A lookup address that doesn't parse drops just the link, and the number still shows. The
    // label is the host alone, while the link carries the whole URL.
    if (const auto site = platform::Url::parse(icpFilingLookupURL()))
        filing.push_back(link(text(site->host), *site).fontStyle(Font::of(TextStyle::footnote)));
    rows.push_back(
        vstack(std::move(filing), HorizontalAlignment::leading, 4).accessibilityIdentifier("settings-icp"));
    return section(chinese ? "更多" : "More", std::move(rows)).identified("more");
}

} // namespace tandri
