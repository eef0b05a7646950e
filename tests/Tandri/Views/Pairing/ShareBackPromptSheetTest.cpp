/*
 * Checks that the sheet closes only through its two buttons, each calling its own closure once,
 * and that its texts follow the language and the partner's name. The fixture presents the sheet,
 * while the two closures count their calls in fields that the tests read.
 */
#include "Tandri/Views/Pairing/ShareBackPromptSheet.h"

#include "PairingSheetFixture.h"

using namespace platform::ui;
using namespace tandri;

namespace {

class ShareBackPromptSheetTest : public PairingSheetFixture {
protected:
    std::unique_ptr<HeadlessDriver> open(AppLanguage language, std::optional<std::string> partnerName) {
        // The name is copied into the closure because the view may be built again after open has
        // returned; the counters are reached through the fixture.
        return present(language, [this, partnerName] {
            return view(ShareBackPromptSheet{partnerName, [this] { ++sendBacks; }, [this] { ++laters; }});
        });
    }

    int sendBacks = 0;
    int laters = 0;
};

TEST_F(ShareBackPromptSheetTest, OnlyItsTwoButtonsCloseItEachAfterItsOwnClosure) {
    struct Case {
        bool sendsBack;
        int sendBacks;
        int laters;
    };
    for (const Case example : {Case{true, 1, 0}, Case{false, 0, 1}}) {
        SCOPED_TRACE(example.sendsBack);
        // Both cases share one fixture object, so the counts of the first would otherwise carry
        // over to the second.
        sendBacks = laters = 0;
        auto driver = open(AppLanguage::english, "Leo");
        EXPECT_FALSE(driver->topLayer().allowsSwipeDismiss);
        // Tries to close the sheet without a button; it has to stay up, and the zero counts it
        // starts from must not move.
        driver->dismissSheet();
        ASSERT_TRUE(isSheetUp(*driver));

        // The send button has an identifier, while the other is found by its English label, so
        // this test has to run in English.
        driver->tap(example.sendsBack ? *driver->find("share-back-prompt-send")
                                      : buttonWithText(*driver, "Later, from the Us tab"));

        EXPECT_EQ(sendBacks, example.sendBacks);
        EXPECT_EQ(laters, example.laters);
        EXPECT_FALSE(isSheetUp(*driver));
    }
}

TEST_F(ShareBackPromptSheetTest, TextsFollowTheAppLanguageAndNameThePartner) {
    struct Case {
        AppLanguage language;
        std::optional<std::string> partnerName;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {AppLanguage::english,
         "Leo",
         {"Why send one back?",
          "There's no server in between: each calendar lives in its owner's iCloud. You were handed a key; "
          "now "
          "hand one back.",
          "Later, from the Us tab", "Send Invite Back"}},
        {AppLanguage::chinese,
         "Leo",
         {"为什么还要回发？",
          "你们的日程各自存在自己的 iCloud 里，没有中间服务器。对方给了你一把钥匙，你也要给对方一把。",
          "稍后，在「我们」里继续", "回发邀请给Leo"}},
    };
    for (const Case& example : cases) {
        auto driver = open(example.language, example.partnerName);
        for (const auto& text : example.texts)
            EXPECT_TRUE(driver->findText(text)) << text;
        // The identifier must not change with the language, unlike the label.
        EXPECT_TRUE(driver->find("share-back-prompt-send"));
    }
}

} // namespace
