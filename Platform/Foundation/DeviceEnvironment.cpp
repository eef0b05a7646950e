/*
 * Builds the process's environment from the system clock, the current zone and the POSIX locale
 * variables. The locale is settled first, because it also stands in for the language list when
 * $LANGUAGE names none.
 */
#include "Platform/Foundation/DeviceEnvironment.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// "zh_CN.UTF-8" and "de_DE@euro" name the locales "zh_CN" and "de_DE"; the C
// locale names none.
std::string localeName(std::string_view posixName) {
    // With neither character present, find_first_of gives npos and substr keeps the whole name.
    posixName = posixName.substr(0, posixName.find_first_of(".@"));
    if (posixName == "C" || posixName == "POSIX")
        return {};
    return std::string(posixName);
}

std::string languageTag(std::string locale) {
    std::replace(locale.begin(), locale.end(), '_', '-');
    return locale;
}

std::string processLocale() {
    // The first variable that is not empty decides, even if it names no locale: LC_ALL=C with
    // LANG=de_DE gives an empty name, not "de_DE".
    for (const char* name : {"LC_ALL", "LANG"}) {
        if (std::string value = variable(name); !value.empty())
            return localeName(value);
    }
    return {};
}

std::vector<std::string> languagesPreferred(const std::string& locale) {
    std::vector<std::string> languages;
    const std::string list = variable("LANGUAGE");
    // For "zh_CN:en" the pieces end at 5 and 8, and the next start, 9, stops the loop. Empty
    // pieces yield no language.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (std::string name = localeName(std::string_view(list).substr(start, end - start)); !name.empty())
            languages.push_back(languageTag(std::move(name)));
        start = end + 1;
    }
    if (languages.empty())
        languages.push_back(languageTag(locale));
    return languages;
}

} // namespace

DeviceEnvironment DeviceEnvironment::system() {
    std::string locale = processLocale();
    if (locale.empty())
        locale = "en_US";
    // Must come before the return, which moves the locale away.
    std::vector<std::string> languages = languagesPreferred(locale);
    return DeviceEnvironment{Clock::system(), std::move(locale), std::move(languages), TimeZone::current()};
}

} // namespace platform
