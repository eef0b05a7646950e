/*
 * Checks what DeviceEnvironment::system() reads from the process: locale, preferred languages,
 * time zone and clock. Each case first puts known values into the environment variables through a
 * scoped helper, then takes a snapshot and compares it. The variables belong to the whole process,
 * so the helper must be alive during the snapshot, and such cases cannot run side by side on
 * threads.
 */
#include "Platform/Foundation/DeviceEnvironment.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

using platform::DeviceEnvironment;

namespace {

// Sets the locale variables for one case and restores the process's own after.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
        // All four variables are handled even if the case names only some. One that is left out
        // gets unset, so the settings of the machine running the tests cannot leak in.
        for (const char* name : {"LC_ALL", "LANG", "LANGUAGE", "TZ"}) {
            const char* old = std::getenv(name);
            // The old value is copied before set() runs, since changing the environment may
            // invalidate the pointer getenv returned. nullopt records that the variable did not
            // exist.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            const auto value = values.find(name);
            set(name, value == values.end() ? std::nullopt : value->second);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_)
            set(name.c_str(), value);
    }

private:
    static void set(const char* name, const std::optional<std::string>& value) {
        // An empty string and an absent variable are different states: the first is set to "", the
        // second is removed.
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace

// A non-empty LC_ALL wins over LANG, even when it is "C", which maps to en_US; an empty one counts
// as absent. Encoding and modifier are cut off, so "de_DE@euro" gives de_DE. LANGUAGE replaces
// only the language list: "zh_CN:en_GB::fr" gives three entries, the empty one skipped, while the
// locale stays en_US.
TEST(DeviceEnvironmentTest, LocaleAndLanguagesComeFromTheLocaleVariables) {
    struct Case {
        std::optional<std::string> lcAll;
        std::optional<std::string> lang;
        std::optional<std::string> language;
        std::string locale;
        std::vector<std::string> languages;
    } cases[] = {
        {std::nullopt, "zh_CN.UTF-8", std::nullopt, "zh_CN", {"zh-CN"}},
        {"de_DE@euro", "zh_CN.UTF-8", std::nullopt, "de_DE", {"de-DE"}},
        {"", "en_GB.UTF-8", "", "en_GB", {"en-GB"}},
        {"C", "zh_CN.UTF-8", std::nullopt, "en_US", {"en-US"}},
        {std::nullopt, "POSIX", std::nullopt, "en_US", {"en-US"}},
        {std::nullopt, std::nullopt, std::nullopt, "en_US", {"en-US"}},
        {std::nullopt, "en_US.UTF-8", "zh_CN:en_GB::fr", "en_US", {"zh-CN", "en-GB", "fr"}},
        {std::nullopt, "en_US.UTF-8", "zh_Hans_CN.UTF-8", "en_US", {"zh-Hans-CN"}},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so the process's own values are back before the next row
        // saves them again.
        const ScopedEnvironment environment(
            {{"LC_ALL", c.lcAll}, {"LANG", c.lang}, {"LANGUAGE", c.language}});
        const DeviceEnvironment device = DeviceEnvironment::system();
        EXPECT_EQ(device.localeIdentifier, c.locale) << c.lang.value_or("(no LANG)");
        EXPECT_EQ(device.preferredLanguages, c.languages) << c.language.value_or("(no LANGUAGE)");
    }
}

TEST(DeviceEnvironmentTest, ClockAndZoneComeFromTheProcess) {
    const ScopedEnvironment environment(
        std::map<std::string, std::optional<std::string>>{{"TZ", "America/Santiago"}});
    const DeviceEnvironment device = DeviceEnvironment::system();
    EXPECT_EQ(device.timeZone.identifier(), "America/Santiago");
    EXPECT_EQ(device.clock, platform::Clock::system());
}
