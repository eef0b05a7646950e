/*
 * Runs a Node script against a served date picker page, once for each of two app languages, and
 * passes if the script exits with 0.
 */
#include "DatePickerPage.h"

#include <gtest/gtest.h>

namespace {

using browsertools::sourceRoot;

class HierarchicalDatePickerBrowserTest : public ::testing::TestWithParam<tandri::AppLanguage> {};

TEST_P(HierarchicalDatePickerBrowserTest, ClicksThroughThePickerInARealPage) {
    if (const auto missing = datepickerpage::missingBrowserTools(sourceRoot())) {
        // Missing tools skip the test on a developer's machine but fail it where CI is exactly
        // "true", so a build there cannot silently lose it.
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "browser tests cannot run: " << *missing;
        GTEST_SKIP() << *missing;
    }
    // The server must live until the script has ended, as the script loads its page.
    datepickerpage::ServedDatePicker served(GetParam());
    ASSERT_TRUE(served.started());
    const auto screenshots = browsertools::screenshotsFolder();
    const std::string language(tandri::rawValue(GetParam()));
    const auto [status, output] = datepickerpage::runNode(
        sourceRoot(), "web/tests/date-picker.mjs", {served.host().url(), language, screenshots.string()});
    EXPECT_EQ(status, 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Languages, HierarchicalDatePickerBrowserTest,
                         ::testing::Values(tandri::AppLanguage::english, tandri::AppLanguage::chinese),
                         [](const auto& info) { return std::string(tandri::rawValue(info.param)); });

} // namespace
