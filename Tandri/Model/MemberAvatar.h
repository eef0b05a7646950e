#pragma once

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Json.h"
#include "Tandri/Model/AvatarBackground.h"

#include <optional>
#include <string>
#include <string_view>

namespace tandri {

// A partner's avatar: a picture, or up to three letters on a coloured background.
struct MemberAvatar {
    std::optional<std::string> text;
    std::optional<AvatarBackground> background;
    std::optional<platform::Data> imageData;

    // Absent and empty pictures differ; normalise first to treat them alike.
    bool operator==(const MemberAvatar&) const = default;

    // What every writer stores or shows: a non-empty picture alone, else the letters
    // with their background, else no avatar (a background alone is not an avatar).
    static std::optional<MemberAvatar> normalized(const std::optional<MemberAvatar>& avatar);
    // The letters an avatar shows: the trimmed text cut to 3 user-perceived characters
    // when all of them are ASCII, else to 2; absent when nothing is left.
    static std::optional<std::string> normalizedText(const std::optional<std::string>& text);

    // {"text", "background", "imageData" (Base64)}, absent fields left out.
    platform::json::OrderedJson toJson() const;
    std::string jsonText() const;
    // Missing or null members are absent, unknown ones ignored. Throws
    // platform::json::JsonDecodingError for a member of the wrong type, a background
    // that names no case or bytes that are not Base64.
    static MemberAvatar fromJson(const platform::json::Json& json);
    static MemberAvatar fromJsonText(std::string_view text);
};

} // namespace tandri
