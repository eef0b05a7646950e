/*
 * Drives the sheet that offers to keep or delete iCloud data that is already there. Both
 * operations go through the fixture's `run`, which counts the call and answers with success or
 * with the failure text the test has set, at once or when the test calls `heldAnswer`. While an
 * operation is queued or unanswered the sheet is locked; success closes it, and a failure unlocks
 * it and shows the error.
 */
#include "Tandri/Views/Pairing/ExistingICloudDataRecoverySheet.h"

#include "PairingSheetFixture.h"

#include <stdexcept>

using namespace platform::ui;
using namespace tandri;

namespace {

const std::string keepTitle = "Keep Existing iCloud Data";
const std::string deleteTitle = "Delete My iCloud Data";
const std::string explanation =
    "This Apple ID already has Tandri iCloud data: your pairing, comments and invitations are still there. "
    "If you "
    "reinstalled the app, keep it and everything comes back without pairing again. Delete it only if you no "
    "longer want to share; that never deletes your original calendars or events in the system Calendar app.";

// The operations run on the manual main actor, so a test sees the sheet while one is still queued.
class ExistingICloudDataRecoverySheetTest : public PairingSheetFixture {
protected:
    // The delete operation is passed first and the keep operation second. Each has its own counter
    // and failure text, so a mix-up shows in the counts.
    std::unique_ptr<HeadlessDriver> open(AppLanguage language = AppLanguage::english) {
        return present(language, [this] {
            return view(ExistingICloudDataRecoverySheet{
                [this](auto answer) { run(deletes, deleteFailure, std::move(answer)); },
                [this](auto answer) { run(keeps, keepFailure, std::move(answer)); }});
        });
    }
    // An empty failure text means success and is answered with a null exception pointer; other
    // text is wrapped in a runtime_error whose message the sheet shows. The held answer copies
    // both the callback and the error, so it can be called after this function has returned.
    void run(int& count, const std::string& failure, ExistingICloudDataRecoverySheet::Answer answer) {
        ++count;
        const auto error = failure.empty() ? nullptr : std::make_exception_ptr(std::runtime_error(failure));
        if (answersLater)
            heldAnswer = [answer, error] { answer(error); };
        else
            answer(error);
    }
    // A tap that leaves the operation queued, as it is until the main actor gets to it.
    void tapWithoutRunning(HeadlessDriver& driver, const std::string& title) {
        // Dispatches and redraws without running the main actor, which leaves the sheet in its
        // busy state with the operation not yet started.
        driver.runtime().dispatch(UiEvent{buttonWithText(driver, title), UiEventKind::tap});
        driver.runtime().render();
    }
    // Inferred from the missing title: the spinner takes the place of the keep button's text, also
    // when it is the delete operation that runs.
    bool showsSpinner(HeadlessDriver& driver) { return !driver.findText(keepTitle); }

    int keeps = 0;
    int deletes = 0;
    std::string keepFailure;
    std::string deleteFailure;
    // The operation answers only when the test lets it, as one that waits for the cloud.
    bool answersLater = false;
    // Filled only when `answersLater` is set and an operation has run. Calling it empty would
    // throw, so a test first asserts that the operation was counted.
    std::function<void()> heldAnswer;
};

TEST_F(ExistingICloudDataRecoverySheetTest, WhileAnOperationRunsTheSheetIsLocked) {
    auto driver = open();
    tapWithoutRunning(*driver, deleteTitle);

    // The operation has not begun yet, so the lock has to come from the tap itself: spinner,
    // disabled button and no swipe to dismiss.
    EXPECT_TRUE(showsSpinner(*driver));
    EXPECT_FALSE(driver->isEnabled(buttonWithText(*driver, deleteTitle)));
    EXPECT_FALSE(driver->topLayer().allowsSwipeDismiss);

    driver->runUntilIdle();
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(keeps, 0);
    EXPECT_FALSE(isSheetUp(*driver));
}

TEST_F(ExistingICloudDataRecoverySheetTest, TheSheetKeepsItsProgressUntilALateAnswerWhoseFailureItShows) {
    answersLater = true;
    keepFailure = "The sync could not finish.";
    auto driver = open();
    // This tap does run the operation, but its answer is held back. The sheet must stay locked for
    // as long as the answer is missing, not just until the operation returns.
    driver->tap(buttonWithText(*driver, keepTitle));
    ASSERT_EQ(keeps, 1);
    EXPECT_TRUE(isSheetUp(*driver));
    EXPECT_TRUE(showsSpinner(*driver));
    EXPECT_FALSE(driver->topLayer().allowsSwipeDismiss);

    heldAnswer();
    driver->runUntilIdle();
    ASSERT_TRUE(isSheetUp(*driver));
    EXPECT_TRUE(driver->findText(keepFailure));
    EXPECT_FALSE(showsSpinner(*driver));
}

TEST_F(ExistingICloudDataRecoverySheetTest, TwoQuickTapsRunTheOperationOnce) {
    auto driver = open();
    // The path is taken once, and both taps are dispatched before the main actor runs, so the
    // second one meets an operation that is queued but not started.
    const std::string keep = buttonWithText(*driver, keepTitle);
    driver->runtime().dispatch(UiEvent{keep, UiEventKind::tap});
    driver->runtime().dispatch(UiEvent{keep, UiEventKind::tap});
    driver->runUntilIdle();

    EXPECT_EQ(keeps, 1);
    EXPECT_FALSE(isSheetUp(*driver));
}

TEST_F(ExistingICloudDataRecoverySheetTest, FailureIsShownAndClearedByTheNextTap) {
    keepFailure = "The sync could not finish.";
    auto driver = open();
    driver->tap(buttonWithText(*driver, keepTitle));

    ASSERT_TRUE(isSheetUp(*driver));
    const auto error = driver->findText(keepFailure);
    ASSERT_TRUE(error);
    EXPECT_EQ(driver->node(*error).foreground, Color::dynamic(0xFF3B30, 0xFF453A));
    EXPECT_TRUE(driver->isEnabled(buttonWithText(*driver, keepTitle)));
    EXPECT_TRUE(driver->topLayer().allowsSwipeDismiss);

    // The old error is gone as soon as the next tap is drawn, before the delete operation has run.
    // That operation has no failure set, so running it closes the sheet.
    tapWithoutRunning(*driver, deleteTitle);
    EXPECT_FALSE(driver->findText(keepFailure));
    driver->runUntilIdle();
    EXPECT_EQ(deletes, 1);
    EXPECT_FALSE(isSheetUp(*driver));
}

TEST_F(ExistingICloudDataRecoverySheetTest, SwipingAwayWhileIdleRunsNothing) {
    keepFailure = "The sync could not finish.";
    auto driver = open();
    // The failing operation brings the sheet back to idle, where swiping is allowed again. The one
    // keep counted below comes from this tap and not from the swipe.
    driver->tap(buttonWithText(*driver, keepTitle));
    driver->dismissSheet();

    EXPECT_FALSE(isSheetUp(*driver));
    EXPECT_EQ(keeps, 1);
    EXPECT_EQ(deletes, 0);
}

TEST_F(ExistingICloudDataRecoverySheetTest, TextsFollowTheAppLanguage) {
    struct Case {
        AppLanguage language;
        std::vector<std::string> texts;
    };
    // The order of the texts matters: the last one, at index 3, must be the delete button's title,
    // as the loop looks up the button by it to check its destructive role.
    const Case cases[] = {
        {AppLanguage::english, {"Existing iCloud Data Found", explanation, keepTitle, deleteTitle}},
        {AppLanguage::chinese,
         {"发现旧的 iCloud 数据",
          "这个 Apple ID 下已经有 Tandri 的 iCloud 数据：配对、评论和邀请都还在。如果你是重装了 "
          "App，选择继续使用，一切都会回来，不需要重新配对。只有不打算再共享时才删除；删除也不会影响系统日历"
          "中的原始"
          "日历或事件。",
          "继续使用现有 iCloud 数据", "删除我的 iCloud 数据"}},
    };
    for (const Case& example : cases) {
        auto driver = open(example.language);
        for (const auto& text : example.texts)
            EXPECT_TRUE(driver->findText(text)) << text;
        EXPECT_EQ(driver->node(buttonWithText(*driver, example.texts[3])).role, ButtonRole::destructive);
    }
}

} // namespace
