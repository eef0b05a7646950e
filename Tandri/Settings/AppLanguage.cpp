/*
 * Picks the app's language from the stored choice or, failing that, from the first preferred
 * language.
 */
#include "Tandri/Settings/AppLanguage.h"

#include "Platform/Foundation/TextRules.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Settings/SettingsKeys.h"

namespace tandri {

namespace {

std::optional<AppLanguage> storedLanguage(const platform::UserDefaults& defaults) {
    const auto stored = defaults.stringForKey(SettingsKeys::appLanguage);
    // An unknown text counts as no choice: with "french" stored and "zh-Hans" preferred first, the
    // app resolves to Chinese.
    return stored ? fromRawValue<AppLanguage>(*stored) : std::nullopt;
}

} // namespace

AppLanguage resolveAppLanguage(const platform::UserDefaults& defaults,
                               const std::vector<std::string>& preferredLanguages) {
    if (const auto stored = storedLanguage(defaults))
        return *stored;
    if (preferredLanguages.empty())
        return AppLanguage::english;
    // Later entries are not consulted, so "en-US" followed by "zh-Hans" gives English.
    return platform::text::lowercased(preferredLanguages.front()).starts_with("zh") ? AppLanguage::chinese
                                                                                    : AppLanguage::english;
}

bool hasStoredAppLanguageChoice(const platform::UserDefaults& defaults) {
    return storedLanguage(defaults).has_value();
}

} // namespace tandri
