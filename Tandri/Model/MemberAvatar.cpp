/*
 * Reduces an avatar to what can be shown and converts it to and from JSON. Normalising and
 * converting are separate: toJson writes the fields as they stand and fromJson returns them as
 * read, so a caller that wants the reduced form calls normalized itself. Decoding is strict about
 * the members it knows and throws at the first bad one, without returning a partly filled avatar.
 */
#include "Tandri/Model/MemberAvatar.h"

#include "Platform/Foundation/TextRules.h"

#include <algorithm>

namespace tandri {

using platform::json::Json;
using platform::json::JsonDecodingError;

namespace {

// The key serves just to name the member in the error text.
std::string textMember(const Json& member, std::string_view key) {
    if (!member.is_string())
        throw JsonDecodingError("MemberAvatar \"" + std::string(key) + "\": expected a text, found " +
                                member.type_name());
    return member.get<std::string>();
}

} // namespace

std::optional<std::string> MemberAvatar::normalizedText(const std::optional<std::string>& text) {
    const auto trimmed = platform::text::trimmedOrNil(text);
    if (!trimmed)
        return std::nullopt;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    const bool isAscii = std::all_of(trimmed->begin(), trimmed->end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // The whole trimmed text sets the limit, not just the part that is kept: "ABCD" gives "ABC",
    // but "ABCÄ" gives "AB".
    return platform::text::prefixGraphemes(*trimmed, isAscii ? 3 : 2);
}

std::optional<MemberAvatar> MemberAvatar::normalized(const std::optional<MemberAvatar>& avatar) {
    if (!avatar)
        return std::nullopt;
    // A picture drops the letters and background. An empty picture falls through to the letters,
    // so it cannot hide them.
    if (avatar->imageData && !avatar->imageData->empty())
        return MemberAvatar{std::nullopt, std::nullopt, avatar->imageData};
    auto letters = normalizedText(avatar->text);
    if (!letters)
        return std::nullopt;
    return MemberAvatar{std::move(letters), avatar->background, std::nullopt};
}

platform::json::OrderedJson MemberAvatar::toJson() const {
    platform::json::OrderedJson json = platform::json::OrderedJson::object();
    if (text)
        json["text"] = *text;
    // The case is written by its text, which fromJson looks up again, so renaming a text makes
    // stored avatars unreadable.
    if (background)
        json["background"] = std::string(rawValue(*background));
    if (imageData)
        json["imageData"] = platform::json::encodeData(*imageData);
    return json;
}

std::string MemberAvatar::jsonText() const {
    return platform::json::serialize(toJson());
}

MemberAvatar MemberAvatar::fromJson(const Json& json) {
    if (!json.is_object())
        throw JsonDecodingError(std::string("MemberAvatar: expected an object, found ") + json.type_name());
    MemberAvatar avatar;
    if (const Json* text = platform::json::presentMember(json, "text"))
        avatar.text = textMember(*text, "text");
    if (const Json* background = platform::json::presentMember(json, "background")) {
        const std::string name = textMember(*background, "background");
        avatar.background = fromRawValue<AvatarBackground>(name);
        // An unknown background fails the whole decode instead of being dropped as if it were
        // absent.
        if (!avatar.background)
            throw JsonDecodingError("MemberAvatar \"background\": \"" + name +
                                    "\" names no AvatarBackground");
    }
    if (const Json* imageData = platform::json::presentMember(json, "imageData"))
        avatar.imageData = platform::json::decodeData(*imageData, "MemberAvatar \"imageData\"");
    return avatar;
}

MemberAvatar MemberAvatar::fromJsonText(std::string_view text) {
    return fromJson(platform::json::parse(text));
}

} // namespace tandri
