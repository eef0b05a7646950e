/*
 * Builds the sheet that offers to keep or delete iCloud data already present, and runs the chosen
 * operation. Both buttons go through one RecoveryActions value, whose running flag and error text
 * live in the view's state, so a change made by an answer reaches the next drawing of the sheet. A
 * tap leads from start to a posted task, then to the presenter's operation and at last to finish,
 * which either closes the sheet or leaves it open with the error in red under the explanation.
 */
#include "Tandri/Views/Pairing/ExistingICloudDataRecoverySheet.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <exception>
#include <optional>

namespace tandri {

using namespace platform::ui;

namespace {

std::string explanation(AppLanguage language) {
    if (language == AppLanguage::chinese)
        return "这个 Apple ID 下已经有 Tandri 的 iCloud 数据：配对、评论和邀请都还在。如果你是重装了 "
               "App，选择继续使用，一切都会回来，不需要重新配对。只有不打算再共享时才删除；删除也不会影响系统"
               "日历中的"
               "原始日历或事件。";
    return "This Apple ID already has Tandri iCloud data: your pairing, comments and invitations are still "
           "there. "
           "If you reinstalled the app, keep it and everything comes back without pairing again. Delete it "
           "only if "
           "you no longer want to share; that never deletes your original calendars or events in the system "
           "Calendar app.";
}

// One operation at a time: the flag goes up and the old error away at the tap,
// the operation starts in a task after the button's action has returned, and
// its answer lowers the flag.
struct RecoveryActions {
    State<bool> isRunningAction;
    State<std::optional<std::string>> actionError;
    DismissAction dismiss;
    platform::MainActor* actor;

    void start(const ExistingICloudDataRecoverySheet::Operation& operation) const {
        // The flag is tested here as well as on the buttons, so a second tap that arrives before
        // the buttons are redrawn as disabled starts nothing.
        if (isRunningAction.get())
            return;
        isRunningAction.set(true);
        actionError.set(std::nullopt);
        // Both captures are copies because the task runs after this call has returned, when the
        // reference to the operation may no longer be good.
        actor->post([actions = *this, operation] {
            operation([actions](std::exception_ptr error) { actions.finish(error); });
        });
    }

    void finish(std::exception_ptr error) const {
        // Lowered for success and failure alike; if it stayed up after an error, both buttons
        // would stay disabled and the user could not try again.
        isRunningAction.set(false);
        if (!error) {
            dismiss();
            return;
        }
        // An exception_ptr gives no access to its exception, so it is thrown again here to read
        // the text from what().
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& thrown) {
            actionError.set(std::string(thrown.what()));
        }
    }
};

} // namespace

std::string ExistingICloudDataRecoverySheet::keepTitle(AppLanguage language) {
    return language == AppLanguage::chinese ? "继续使用现有 iCloud 数据" : "Keep Existing iCloud Data";
}

Node ExistingICloudDataRecoverySheet::body(ViewContext& context) const {
    const AppLanguage language = viewLanguage(context);
    const bool chinese = language == AppLanguage::chinese;
    const RecoveryActions actions{context.state("isRunningAction", false),
                                  context.state("actionError", std::optional<std::string>{}),
                                  context.environment(dismissKey), &context.mainActor()};
    const bool isRunning = actions.isRunningAction.get();

    std::vector<Node> explanationRows{text(explanation(language)).foregroundColor(Color::secondary())};
    if (const auto error = actions.actionError.get())
        explanationRows.push_back(
            text(*error).fontStyle(Font::of(TextStyle::caption)).foregroundColor(Color::red()));

    // The spinner takes the place of the keep title whichever operation runs, so a deletion shows
    // its progress here too.
    Node keepLabel =
        isRunning
            ? progressView().maxWidth()
            : text(keepTitle(language)).fontStyle(Font::of(TextStyle::body, FontWeight::semibold)).maxWidth();
    Node keep = button(std::move(keepLabel), [actions, onKeep = onKeep] {
                    actions.start(onKeep);
                }).disabledIf(isRunning);
    Node remove = button(
                      text(chinese ? "删除我的 iCloud 数据" : "Delete My iCloud Data").maxWidth(),
                      [actions, onDelete = onDelete] { actions.start(onDelete); }, ButtonRole::destructive)
                      .disabledIf(isRunning);

    // Dismissal by gesture is held off while an operation runs, so the sheet is still there to
    // show a failure.
    return navigationStack(
               form({section("", std::move(explanationRows)),
                     section("", {std::move(keep), std::move(remove)})})
                   .navigationTitled(chinese ? "发现旧的 iCloud 数据" : "Existing iCloud Data Found",
                                     TitleDisplayMode::inlineTitle))
        .interactiveDismissDisabledIf(isRunning);
}

} // namespace tandri
