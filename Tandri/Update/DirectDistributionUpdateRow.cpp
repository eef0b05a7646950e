/*
 * Shows the updater's state as one row, either a download link or a button that starts a forced
 * check. The row keeps only whether the button was pressed; the rest is read from the updater, so
 * a check begun elsewhere shows here too.
 */
#include "Tandri/Update/DirectDistributionUpdateRow.h"

#include "Platform/UI/Views.h"
#include "Tandri/Update/DirectDistributionUpdateViews.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

namespace ui = platform::ui;

namespace {
ui::Node labelledContent(std::string label, std::string value) {
    return ui::hstack({ui::text(std::move(label)), ui::spacer(),
                       ui::text(std::move(value))
                           .foregroundColor(TandriPalette::secondaryText())
                           .accessibilityIdentifier("update-row-value")});
}
} // namespace

ui::Node DirectDistributionUpdateRow::body(ui::ViewContext& context) const {
    DirectDistributionUpdater* updater = context.environment(directDistributionUpdaterKey);
    if (!updater)
        return ui::vstack({});
    const auto didManualCheck = context.state("didManualCheck", false);
    // A known offer comes first, even while a check is running. The link starts no check, so a
    // manual one is possible only while nothing is on offer.
    if (const auto& update = updater->availableUpdate().get())
        return ui::link(
                   labelledContent(strings.versionAvailable(update->version), downloadUpdateTitle(strings)),
                   update->downloadURL)
            .accessibilityIdentifier("update-row-download");
    const bool isChecking = updater->isChecking().get();
    return ui::button(labelledContent(strings.isChinese() ? "检查更新" : "Check for Updates",
                                      statusText(strings, *updater, didManualCheck.get())),
                      [updater, didManualCheck] {
                          // Set before the check starts, so that its outcome is shown once it
                          // ends.
                          didManualCheck.set(true);
                          updater->checkForUpdates(true);
                      })
        .disabledIf(isChecking)
        .accessibilityIdentifier("update-row-check");
}

// The order of the tests matters: a running check hides older results, and without a press the
// outcome of automatic checks stays blank. "Up to date" does not look at the offer, because body
// has already turned a known one into the link.
std::string DirectDistributionUpdateRow::statusText(const KovaltStrings& strings,
                                                    const DirectDistributionUpdater& updater,
                                                    bool didManualCheck) {
    if (updater.isChecking().get())
        return strings.isChinese() ? "正在检查…" : "Checking…";
    if (!didManualCheck)
        return {};
    if (!updater.lastSuccessfulCheck().get() || updater.lastCheckFailed().get())
        return strings.isChinese() ? "暂时无法检查" : "Couldn't check";
    return strings.isChinese() ? "已是最新版本" : "Up to date";
}

} // namespace tandri
