/*
 * Runs the pairing prompt sheets as a user would meet them: open, type, tap and see whether the
 * sheet closes. The fixture opens a sheet with callbacks that append to saved or raise skips, and
 * the tests compare those two and check whether the sheet is still up. Text fields are reached
 * through the explanation shown just before them, so changing that text or the row order breaks
 * the lookups.
 */
#include "PairingSheetFixture.h"
#include "Tandri/Views/Pairing/InitialProfilePromptSheet.h"
#include "Tandri/Views/Pairing/PairingSafetyNoticeSheet.h"
#include "Tandri/Views/Pairing/PartnerNotePromptSheet.h"
#include "Tandri/Views/Pairing/ShareBackPromptSheet.h"

#include <optional>
#include <vector>

using namespace platform::ui;
using namespace tandri;

namespace {

class PromptSheetsTest : public PairingSheetFixture {
protected:
    std::unique_ptr<HeadlessDriver> nicknameSheet(std::string nickname,
                                                  AppLanguage language = AppLanguage::english) {
        // The callbacks write to the fixture through this, so the driver must not run after the
        // fixture is gone.
        return present(language, [this, nickname] {
            return view(InitialProfilePromptSheet{
                nickname, [this](const std::string& name) { saved.push_back(name); }, [this] { ++skips; }});
        });
    }
    std::unique_ptr<HeadlessDriver> noteSheet(std::string note, AppLanguage language = AppLanguage::english) {
        return present(language, [this, note] {
            return view(PartnerNotePromptSheet{
                note, [this](const std::string& name) { saved.push_back(name); }, [this] { ++skips; }});
        });
    }
    std::unique_ptr<HeadlessDriver> noticeSheet(AppLanguage language = AppLanguage::english) {
        return present(language, [this] { return view(PairingSafetyNoticeSheet{[this] { ++skips; }}); });
    }

    std::vector<std::string> saved;
    // Counts any answer that saves nothing: Skip, the notice's Continue and both callbacks of the
    // send-back sheet.
    int skips = 0;
};

// Text is trimmed before the blank check, so spaces and a line break count as blank and Save stays
// disabled.
TEST_F(PromptSheetsTest, NicknameIsSavedTrimmedAndOnlyWhenNotBlank) {
    auto driver = nicknameSheet(" \n ");
    const std::string explanation = "This name helps your partner recognize you in Tandri.";
    EXPECT_FALSE(driver->isEnabled(buttonWithText(*driver, "Save")));
    driver->tap(buttonWithText(*driver, "Save"));
    EXPECT_TRUE(saved.empty());

    // Trimming gives the same name whether the typed text replaces the blanks or follows them.
    driver->type(rowAfterText(*driver, explanation), " Mia  ");
    ASSERT_TRUE(driver->isEnabled(buttonWithText(*driver, "Save")));
    driver->tap(buttonWithText(*driver, "Save"));

    EXPECT_EQ(saved, std::vector<std::string>{"Mia"});
    EXPECT_FALSE(isSheetUp(*driver));
}

// No typing is needed: the stored text already enables Save, and it is trimmed on the way out.
TEST_F(PromptSheetsTest, StoredNicknameCanBeSavedAsItIs) {
    auto driver = nicknameSheet("  Mia ");
    driver->tap(buttonWithText(*driver, "Save"));
    EXPECT_EQ(saved, std::vector<std::string>{"Mia"});
}

// Unlike the nickname, a note may be blank: Save still works, passes an empty string and closes
// the sheet.
TEST_F(PromptSheetsTest, BlankNoteIsSavedAsNoNote) {
    auto driver = noteSheet(" \n ");
    driver->tap(buttonWithText(*driver, "Save"));

    EXPECT_EQ(saved, std::vector<std::string>{""});
    EXPECT_FALSE(isSheetUp(*driver));
}

TEST_F(PromptSheetsTest, EachSheetClosesOnlyThroughItsOwnButtonAfterItsCallback) {
    struct Case {
        const char* name;
        // A function, not a ready driver, so that the sheet opens inside the loop after the
        // counter is reset.
        std::function<std::unique_ptr<HeadlessDriver>()> open;
        const char* button;
    };
    const Case cases[] = {
        {"nickname skip", [this] { return nicknameSheet("Mia"); }, "Skip"},
        {"note skip", [this] { return noteSheet("Leo"); }, "Skip"},
        {"notice", [this] { return noticeSheet(); }, "Continue"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        skips = 0;
        auto driver = example.open();
        EXPECT_FALSE(driver->topLayer().allowsSwipeDismiss);
        // A dismissal from outside must leave the sheet up, so that it cannot close without an
        // answer reaching a callback.
        driver->dismissSheet();
        ASSERT_TRUE(isSheetUp(*driver));

        driver->tap(buttonWithText(*driver, example.button));

        EXPECT_EQ(skips, 1);
        // saved is not cleared between cases because none of these buttons may add to it.
        EXPECT_TRUE(saved.empty());
        EXPECT_FALSE(isSheetUp(*driver));
    }
}

TEST_F(PromptSheetsTest, TextsFollowTheAppLanguage) {
    struct Case {
        AppLanguage language;
        std::vector<std::string> nicknameTexts;
        std::vector<std::string> noteTexts;
        // The nickname field is checked by its accessibility label, the note field by its
        // placeholder.
        std::string fieldLabel;
        std::string notePlaceholder;
        std::vector<std::string> noticeTexts;
    };
    const Case cases[] = {
        {AppLanguage::english,
         {"Set Your Nickname", "Skip", "Save"},
         {"Set Partner Note", "Skip", "Save"},
         "My Nickname",
         "Partner note",
         {"About Your iCloud Data", "Continue",
          "Tandri' iCloud sharing data is separate from your local calendars and lives in your own iCloud. "
          "If you "
          "ever delete and reinstall the app, choose “Keep Existing iCloud Data” on first launch and your "
          "pairing, comments and invitations come back. Deleting Tandri iCloud data never deletes your "
          "original "
          "calendars or events in the system Calendar app."}},
        {AppLanguage::chinese,
         {"设置我的昵称", "跳过", "保存"},
         {"设置对方备注名", "跳过", "保存"},
         "我的昵称",
         "对方备注名",
         {"关于你的 iCloud 数据", "继续",
          "Tandri 的 iCloud 共享数据与本地日历是隔离的，存放在你自己的 iCloud 里。如果以后删除并重装了 "
          "App，首次启动时选择「继续使用现有 iCloud 数据」，配对、评论和邀请都会回来。删除 Tandri 的 iCloud "
          "数据不会删除系统日历中的原始日历或事件。"}},
    };
    // Nickname first, then note; in both pairs English comes before Chinese. The texts also serve
    // as anchors for the fields: rowAfterText throws if one is not shown.
    const std::pair<const char*, const char*> explanations[] = {
        {"This name helps your partner recognize you in Tandri.", "这个昵称会用于让对方在 Tandri 中认出你。"},
        {"Add an optional local note for your partner. Your partner will not see it.",
         "你可以为对方设置一个本地备注名，对方不会看到。"},
    };
    for (const Case& example : cases) {
        const bool chinese = example.language == AppLanguage::chinese;
        SCOPED_TRACE(chinese ? "chinese" : "english");
        auto nickname = nicknameSheet("", example.language);
        for (const auto& text : example.nicknameTexts)
            EXPECT_TRUE(nickname->findText(text)) << text;
        const std::string nicknameField =
            rowAfterText(*nickname, chinese ? explanations[0].second : explanations[0].first);
        EXPECT_EQ(nickname->node(nicknameField).accessibility.label, example.fieldLabel);

        auto note = noteSheet("", example.language);
        for (const auto& text : example.noteTexts)
            EXPECT_TRUE(note->findText(text)) << text;
        const std::string noteField =
            rowAfterText(*note, chinese ? explanations[1].second : explanations[1].first);
        EXPECT_EQ(note->node(noteField).details().placeholder, example.notePlaceholder);

        auto notice = noticeSheet(example.language);
        for (const auto& text : example.noticeTexts)
            EXPECT_TRUE(notice->findText(text)) << text;
    }
}

// A second tap that arrives before the closed sheet is drawn again answers nothing.
TEST_F(PromptSheetsTest, TwoQuickTapsAnswerOnce) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<HeadlessDriver>()> open;
        const char* button;
        // Expected number of calls after two taps; a sheet that answered twice would give 2.
        std::size_t saves;
        int skips;
    };
    const Case cases[] = {
        {"nickname save", [this] { return nicknameSheet("Mia"); }, "Save", 1, 0},
        {"nickname skip", [this] { return nicknameSheet("Mia"); }, "Skip", 0, 1},
        {"note save", [this] { return noteSheet("Leo"); }, "Save", 1, 0},
        {"notice", [this] { return noticeSheet(); }, "Continue", 0, 1},
        {"send back",
         [this] {
             return present(AppLanguage::english, [this] {
                 // Both callbacks raise the same counter, so a count of 1 proves a single answer
                 // but not which callback gave it.
                 return view(ShareBackPromptSheet{"Leo", [this] { ++skips; }, [this] { ++skips; }});
             });
         },
         "Later, from the Us tab", 0, 1},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        saved.clear();
        skips = 0;
        auto driver = example.open();
        // The id is looked up once, before the taps, so that both events aim at the button as it
        // was first drawn.
        const std::string button = buttonWithText(*driver, example.button);
        driver->runtime().dispatch(UiEvent{button, UiEventKind::tap});
        // No runUntilIdle comes between the two: letting the driver settle here would close the
        // sheet before the second tap, and the quick repeat would no longer be tested.
        driver->runtime().dispatch(UiEvent{button, UiEventKind::tap});
        driver->runUntilIdle();

        EXPECT_EQ(saved.size(), example.saves);
        EXPECT_EQ(skips, example.skips);
        EXPECT_FALSE(isSheetUp(*driver));
    }
}

} // namespace
