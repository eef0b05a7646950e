#pragma once

#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/Url.h"
#include "Tandri/Settings/AppLanguage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tandri {

// The newest build published for direct download, as the update feed's JSON
// object describes it.
struct DirectDistributionUpdateFeed {
    std::string version;
    std::int64_t build = 0;
    platform::Url downloadURL;
    std::optional<platform::Url> releaseNotesURL;
    std::optional<std::string> notesZh;
    std::optional<std::string> notesEn;
    std::optional<std::string> minimumSystemVersion;

    bool operator==(const DirectDistributionUpdateFeed&) const = default;

    // Throws platform::json::JsonDecodingError for text that is not such a
    // document: a missing required key, a wrong type, a URL that does not
    // parse, or a download address that parsers could read apart
    // (platform::Url::parseWebAddress), which is kept in the form read.
    static DirectDistributionUpdateFeed decoded(std::string_view json);
    // The optional keys only when present.
    std::string encoded() const;

    // An https download from an allowed host, in the form
    // platform::Url::parseWebAddress gives, a positive build and a version
    // that is not blank.
    bool isUsable() const;
    // The notes of the language, else the other language's; trimmed, blank counting as none.
    std::optional<std::string> localizedNotes(AppLanguage language) const;

    // The feed when its build is newer than the running one and the system
    // meets its minimum (an unreadable minimum is ignored).
    static std::optional<DirectDistributionUpdateFeed>
    updateToOffer(const std::optional<DirectDistributionUpdateFeed>& feed,
                  const std::optional<std::string>& runningBuild,
                  const platform::OperatingSystemVersion& systemVersion);
    // One to three dot-separated integers, missing ones 0; nothing otherwise.
    static std::optional<platform::OperatingSystemVersion> parseSystemVersion(std::string_view text);
};

} // namespace tandri
