/*
 * Derives the short text that stands in for an avatar from a member's name, or from a word in the
 * app language when there is no name.
 */
#include "Tandri/Views/Style/AvatarFallbackText.h"

#include "Platform/Foundation/TextRules.h"

namespace tandri {
namespace {

std::string initialOr(const std::string& name, const char* english, const char* chinese,
                      AppLanguage language) {
    // Trimming first makes a name of blanks count as missing; " anna " gives "A". Taking a
    // grapheme keeps an accented letter or emoji whole.
    const std::string trimmed = platform::text::trimmed(name);
    if (!trimmed.empty())
        return platform::text::uppercased(platform::text::prefixGraphemes(trimmed, 1));
    return language == AppLanguage::chinese ? chinese : english;
}

} // namespace

std::string currentAvatarFallbackText(const SettingsStore& settings) {
    return initialOr(settings.currentDisplayName().get(), "Me", "我", settings.appLanguage().get());
}

std::string partnerAvatarFallbackText(const SettingsStore& settings) {
    return initialOr(settings.partnerDisplayName(), "Partner", "对方", settings.appLanguage().get());
}

} // namespace tandri
