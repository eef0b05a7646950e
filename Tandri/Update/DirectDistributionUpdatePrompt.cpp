/*
 * Wraps content so that showing it, or the scene becoming active, starts an update check whose
 * result may raise an alert. The view state isPresented links the two halves: the check's
 * completion sets it, and the alert is bound to it. The offer itself stays in the updater, where
 * the alert reads it for its title, message and download address. "Later" goes back to the updater
 * as a stored build number, which the next completion compares with the offer.
 */
#include "Tandri/Update/DirectDistributionUpdatePrompt.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/ViewContext.h"
#include "Platform/UI/Views.h"
#include "Tandri/Update/DirectDistributionUpdateViews.h"

#include <utility>
#include <vector>

namespace tandri {

namespace ui = platform::ui;

namespace {

// Decides after its own check returns, so of several started together the
// one that fetched raises the alert.
void checkAndPresent(DirectDistributionUpdater& updater, const ui::State<bool>& isPresented) {
    // The completion also runs when no fetch takes place. An offer already known and not put off
    // therefore raises the alert again the next time the scene becomes active.
    updater.checkForUpdates(false, [&updater, isPresented] {
        const auto& update = updater.availableUpdate().get();
        const auto dismissed = updater.dismissedBuild();
        // Putting off a build also silences lower ones: after 42 was put off, 42 stays quiet and
        // 43 raises the alert.
        if (update && (!dismissed || *dismissed < update->build))
            isPresented.set(true);
    });
}

struct PromptedContent {
    KovaltStrings strings;
    ui::Node content;

    ui::Node body(ui::ViewContext& context) const {
        DirectDistributionUpdater* updater = context.environment(directDistributionUpdaterKey);
        // With no updater in the environment the content passes through unchanged, with no check
        // and no alert attached.
        if (!updater)
            return content;
        const auto isPresented = context.state("isPresented", false);
        context.task("checkForUpdates", "",
                     [updater, isPresented](const auto&) { checkAndPresent(*updater, isPresented); });
        context.onChange<ui::ScenePhase>("scenePhase", context.environment(ui::scenePhaseKey),
                                         [updater, isPresented](const auto&, ui::ScenePhase phase) {
                                             if (phase == ui::ScenePhase::active)
                                                 checkAndPresent(*updater, isPresented);
                                         });

        const auto& update = updater->availableUpdate().get();
        std::vector<ui::AlertButton> buttons{
            {downloadUpdateTitle(strings), ui::ButtonRole::none,
             [updater, open = context.environment(ui::openURLKey)] {
                 // Reads the offer when the button is pressed, not when the body ran, because a
                 // check may have replaced or cleared it in between. Nothing is stored here, so
                 // opening the download does not put the build off.
                 if (const auto& offered = updater->availableUpdate().get())
                     open(offered->downloadURL);
             }},
            {strings.isChinese() ? "以后再说" : "Later", ui::ButtonRole::cancel,
             [updater] { updater->dismissAvailableUpdate(); }},
        };
        // The alert is built even with nothing on offer, so title and message must cope with an
        // absent update. Whether it shows depends on isPresented alone.
        return ui::Node(content).present(ui::alert(
            update ? strings.updateAvailableTitle(update->version) : std::string(), isPresented.binding(),
            std::move(buttons), DirectDistributionUpdatePrompt::updateMessage(strings, update)));
    }
};

} // namespace

ui::Node DirectDistributionUpdatePrompt::apply(ui::Node content) const {
    return ui::view(PromptedContent{strings, std::move(content)});
}

std::string
DirectDistributionUpdatePrompt::updateMessage(const KovaltStrings& strings,
                                              const std::optional<DirectDistributionUpdateFeed>& update) {
    if (!update)
        return {};
    const std::string hint =
        strings.isChinese()
            ? "打开下载好的 DMG，把 Tandri 拖进「应用程序」替换当前版本即可，数据都在 iCloud 里，不会丢。"
            : "Open the downloaded DMG and drag Tandri into Applications to replace this version. Your data "
              "stays in iCloud.";
    const auto notes = update->localizedNotes(strings.language);
    // localizedNotes gives no blank text, so the separating blank line appears only below real
    // notes; otherwise the hint stands alone.
    return notes ? *notes + "\n\n" + hint : hint;
}

} // namespace tandri
