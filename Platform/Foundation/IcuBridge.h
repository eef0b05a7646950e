#pragma once

// Conversions between our types and ICU's, shared by the ICU-based foundation
// files only; nothing above Platform/Foundation includes this.

#include "Platform/Foundation/Date.h"

#include <string>
#include <string_view>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

namespace platform::icubridge {

// Ill-formed UTF-8 becomes U+FFFD, as everywhere in the text rules.
inline icu::UnicodeString unicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

inline std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

inline UDate udate(Date date) {
    return date.unixSeconds() * 1000.0;
}
inline Date date(UDate millis) {
    return Date::fromUnixSeconds(millis / 1000.0);
}

// The locale with its calendar pinned to Gregorian, so that neither patterns
// nor symbols come from another calendar system ("th_TH" would be Buddhist).
inline icu::Locale gregorianLocale(const std::string& identifier) {
    icu::Locale locale(identifier.c_str());
    if (locale.isBogus())
        locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "gregorian", status);
    return locale;
}

} // namespace platform::icubridge
