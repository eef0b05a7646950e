/*
 * Turns the contents of both pairing alerts into presentations and chains them onto the given
 * node. Whether each is up is worked out anew at every attach, from its trigger and the
 * resolution's running state. Button actions go to the resolution, and the clear callbacks lower
 * the triggers.
 */
#include "Tandri/App/PairingConflictAlertView.h"

#include "Platform/UI/Views.h"
#include "Tandri/App/PairingConflictAlert.h"
#include "Tandri/Sharing/PendingReplacementShare.h"

namespace tandri {

namespace {

// actionOf is called here, once per button, and only the function it returns is kept. The binding
// reports the state as it was at this render and ignores writes, so lowering the trigger is left
// to clear.
platform::ui::Presentation
presentation(const PairingConflictAlert& content, bool isActive, std::function<void()> clear,
             const std::function<std::function<void()>(const PairingAlertButton&)>& actionOf) {
    std::vector<platform::ui::AlertButton> buttons;
    for (const auto& button : content.buttons)
        buttons.push_back({button.title, button.role, actionOf(button)});
    auto shown = platform::ui::alert(
        content.title, platform::ui::Binding<bool>([isActive] { return isActive; }, [](bool) {}),
        std::move(buttons), content.message);
    shown.clear = std::move(clear);
    return shown;
}

} // namespace

platform::ui::Node PairingConflictAlertView::attach(platform::ui::Node content) const {
    const bool resolving = resolution.isRunning().get();
    // Local references let the callbacks capture the long-lived objects themselves; capturing this
    // would tie them to the view value, which may be gone when a button is pressed.
    auto& triggers = this->triggers;
    auto& resolution = this->resolution;

    const bool replaceUp = triggers.pendingReplacementOwnerID().get().has_value() && !resolving;
    auto replace = presentation(
        PairingConflictAlert::forReplacement(settings), replaceUp,
        [&triggers] { triggers.setPendingReplacementOwnerID(std::nullopt); },
        [&](const PairingAlertButton& button) -> std::function<void()> {
            if (button.role == platform::ui::ButtonRole::destructive)
                return [&triggers, &resolution] {
                    // Lowered first, so the question is withdrawn whether or not the resolution
                    // agrees to start.
                    triggers.setPendingReplacementOwnerID(std::nullopt);
                    resolution.confirmReplacement();
                };
            return [&triggers, &resolution] {
                resolution.cancelReplacement();
                triggers.setPendingReplacementOwnerID(std::nullopt);
            };
        });

    const auto& conflict = settings.pairingConflict().get();
    const bool conflictUp = triggers.showPairingConflictAlert().get() && !resolving;
    auto keep = presentation(
        PairingConflictAlert::forConflict(settings), conflictUp,
        [&triggers] { triggers.setShowPairingConflictAlert(false); },
        [&](const PairingAlertButton& button) -> std::function<void()> {
            // "Cancel" keeps the conflict recorded, so it is asked again later.
            if (!button.keepMemberID || !conflict)
                return [] {};
            // The ID and the conflict are copied because the press comes after this function has
            // returned; the choice then applies to the conflict that was shown, even if the
            // settings have changed since.
            return [&resolution, id = *button.keepMemberID, value = *conflict] {
                resolution.resolveConflict(id, value);
            };
        });

    return std::move(content).present(std::move(replace)).present(std::move(keep));
}

} // namespace tandri
