/*
 * Checks the help sheet for invite links that ask for an iCloud sign-in: its numbered causes in
 * both languages, and a tips button that shares a text without closing the sheet. The sheet takes
 * no input, so the language is all that varies between cases.
 */
#include "Tandri/Views/Pairing/InviteLinkHelpSheet.h"

#include "PairingSheetFixture.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Sharing/AppStorePage.h"

using namespace platform::ui;
using namespace tandri;

namespace {

class InviteLinkHelpSheetTest : public PairingSheetFixture {
protected:
    std::unique_ptr<HeadlessDriver> open(AppLanguage language) {
        return present(language, [] { return view(InviteLinkHelpSheet{}); });
    }
};

TEST_F(InviteLinkHelpSheetTest, ThreeNumberedCausesInTheAppLanguageAndTipsThatLeaveTheSheetOpen) {
    const struct {
        AppLanguage language;
        std::vector<std::string> texts;
        const char* sendTips;
        const char* done;
    } cases[] = {
        {AppLanguage::english,
         {"Link asks for iCloud sign-in?", "1 · iCloud is off for Tandri", "2 · Tapped inside WeChat",
          "3 · Tandri isn't installed yet", "Install it and open it once, then tap the link."},
         "Send These Tips",
         "Done"},
        {AppLanguage::chinese,
         {"点开链接要求登录 iCloud？", "1 · Tandri 的 iCloud 开关是关的", "2 · 在微信里点的",
          "3 · 还没装 Tandri", "先装好并打开一次，再点链接。"},
         "把这段说明发给 TA",
         "完成"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.sendTips);
        auto driver = open(example.language);
        for (const auto& text : example.texts)
            EXPECT_TRUE(driver->findText(text)) << text;

        // The share panel is opened twice, once ended by Copy and once by Cancel. The second round
        // works only if the help sheet is still up after the first.
        for (const bool completes : {true, false}) {
            driver->tap(buttonWithText(*driver, example.sendTips));
            ASSERT_EQ(driver->topLayer().kind, Presentation::Kind::sharePanel);
            // The shared text must be in the same language as the sheet and carry the App Store
            // page.
            EXPECT_EQ(driver->topLayer().request.sharedText,
                      KovaltStrings{example.language}.iCloudSignInHelpMessage(appStorePageURL()));
            driver->tap(*driver->findText(completes ? "Copy" : "Cancel"));
            EXPECT_TRUE(isSheetUp(*driver)) << "the help stays after the share panel";
        }
        // Done is what closes the sheet, in contrast to both ways of ending the share panel.
        driver->tap(buttonWithText(*driver, example.done));
        EXPECT_FALSE(isSheetUp(*driver));
    }
}

} // namespace
