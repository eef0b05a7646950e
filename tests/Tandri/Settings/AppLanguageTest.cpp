/*
 * Checks how a stored "appLanguage" value and the list of preferred languages decide the app
 * language, and which stored values count as a choice.
 */
#include "Tandri/Settings/AppLanguage.h"

#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

TEST(AppLanguageTest, ResolvesTheStoredChoiceElseTheFirstPreferredLanguage) {
    // A stored value that isn't an exact raw value falls through to the preferred list: "French"
    // with "ZH-Hans-CN" gives chinese, whatever the case of the tag, while "Chinese" with "en-US"
    // gives english.
    struct Case {
        std::optional<std::string> stored;
        std::vector<std::string> preferred;
        AppLanguage expected;
    } cases[] = {
        {"chinese", {"en-US"}, AppLanguage::chinese},
        {"english", {"zh-Hans-CN"}, AppLanguage::english},
        {"French", {"ZH-Hans-CN"}, AppLanguage::chinese},
        {"Chinese", {"en-US"}, AppLanguage::english},
        {std::nullopt, {}, AppLanguage::english},
        {std::nullopt, {"en-GB", "zh-Hans"}, AppLanguage::english},
        {std::nullopt, {"zh-Hant-TW"}, AppLanguage::chinese},
    };
    for (const auto& c : cases) {
        platform::UserDefaults defaults;
        if (c.stored)
            defaults.set("appLanguage", *c.stored);
        EXPECT_EQ(resolveAppLanguage(defaults, c.preferred), c.expected) << c.stored.value_or("(none)");
    }
}

TEST(AppLanguageTest, OnlyAnExactRawValueCountsAsAStoredChoice) {
    platform::UserDefaults defaults;
    EXPECT_FALSE(hasStoredAppLanguageChoice(defaults));
    defaults.set("appLanguage", std::string("English"));
    EXPECT_FALSE(hasStoredAppLanguageChoice(defaults));
    // A boolean under the same key has the wrong type, so it has to read as no choice.
    defaults.set("appLanguage", true);
    EXPECT_FALSE(hasStoredAppLanguageChoice(defaults));
    defaults.set("appLanguage", std::string("english"));
    EXPECT_TRUE(hasStoredAppLanguageChoice(defaults));
}

} // namespace
} // namespace tandri
