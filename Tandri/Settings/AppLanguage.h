#pragma once

#include "Tandri/Model/RawValueTable.h"

#include <string>
#include <vector>

namespace platform {
class UserDefaults;
}

namespace tandri {

// The language every text is written in; stored and relayed by its raw value.
enum class AppLanguage { english, chinese };

template <> struct RawValueTable<AppLanguage> {
    static constexpr std::string_view typeName = "AppLanguage";
    static constexpr std::array<std::pair<AppLanguage, std::string_view>, 2> cases{{
        {AppLanguage::english, "english"},
        {AppLanguage::chinese, "chinese"},
    }};
};

// The stored choice, else Chinese when the first preferred language begins
// with "zh" (in any letter case), else English.
AppLanguage resolveAppLanguage(const platform::UserDefaults& defaults,
                               const std::vector<std::string>& preferredLanguages);
// Whether "appLanguage" holds exactly "english" or "chinese".
bool hasStoredAppLanguageChoice(const platform::UserDefaults& defaults);

} // namespace tandri
