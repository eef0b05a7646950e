/*
 * Turns the feed's JSON text into a typed value and back, and decides whether that value may be
 * offered. Decoding checks only shape and throws on a bad document; isUsable then judges the
 * content, such as host, scheme and build. updateToOffer compares a feed with the running build
 * and system and does not call isUsable itself, so its caller has to do that first. The helpers at
 * the top are shared: decimalInteger reads both the running build and the pieces of a system
 * version.
 */
#include "Tandri/Update/DirectDistributionUpdateFeed.h"

#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/TextRules.h"
#include "Tandri/Update/AllowedDownloadHosts.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace tandri {

namespace json = platform::json;

namespace {
// An optional "+" or "-", then digits only, within 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    // At most one sign is taken off: "+42" gives 42 and "-7" gives -7, while "+-7" leaves "-7" as
    // the digits and is refused.
    const bool signed_ = text.starts_with('+') || text.starts_with('-');
    const std::string_view digits = text.substr(signed_ ? 1 : 0);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // from_chars takes a minus sign but no plus sign.
    const std::string_view number = text.starts_with('-') ? text : digits;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The characters were checked above, so what still fails here is a value outside 64 bits, such
    // as 9223372036854775808.
    if (error != std::errc{} || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

// The caller picks the parser, so the download address can be held to a stricter form than the
// notes link. The key serves only the error message.
platform::Url decodedUrl(const std::string& text, std::string_view key,
                         std::optional<platform::Url> (*parse)(std::string_view)) {
    auto url = parse(text);
    if (!url)
        throw json::JsonDecodingError("\"" + std::string(key) + "\": not an absolute URL");
    return std::move(*url);
}

// Tells a key that is not there, which gives nothing, from one holding the wrong type, which
// throws and so rejects the whole document.
std::optional<std::string> optionalString(const json::Json& object, std::string_view key) {
    const json::Json* member = json::presentMember(object, key);
    if (!member)
        return std::nullopt;
    if (!member->is_string())
        throw json::JsonDecodingError("\"" + std::string(key) + "\": expected text");
    return member->get<std::string>();
}

std::int64_t requiredInteger(const json::Json& object, std::string_view key) {
    const json::Json& member = json::requiredMember(object, key);
    if (member.is_number_integer() && !member.is_number_unsigned())
        return member.get<std::int64_t>();
    // The range is checked before the cast, since a value above INT64_MAX would come out negative
    // and pass for a real build number.
    if (member.is_number_unsigned() && member.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(member.get<std::uint64_t>());
    throw json::JsonDecodingError("\"" + std::string(key) + "\": expected a 64-bit integer");
}

std::string_view trimmedOfSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Blank text has no first character to cut from. The empty result is then refused by
    // decimalInteger.
    if (first == std::string_view::npos)
        return {};
    // For " 42\t" the first kept character is at 1 and the last at 2, so the length is 2 - 1 + 1 =
    // 2.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
} // namespace

DirectDistributionUpdateFeed DirectDistributionUpdateFeed::decoded(std::string_view text) {
    const json::Json document = json::parse(text);
    if (!document.is_object())
        throw json::JsonDecodingError("expected an object");
    DirectDistributionUpdateFeed feed;
    feed.version = json::requiredString(document, "version");
    feed.build = requiredInteger(document, "build");
    // The address the download button opens is read once, strictly, and the
    // page is handed the form read here: a host checked below is the host
    // the browser goes to.
    feed.downloadURL = decodedUrl(json::requiredString(document, "downloadURL"), "downloadURL",
                                  platform::Url::parseWebAddress);
    // Optional means the key may be left out. A link that is there but does not parse still fails
    // the whole feed.
    if (const auto notesURL = optionalString(document, "releaseNotesURL"))
        feed.releaseNotesURL = decodedUrl(*notesURL, "releaseNotesURL", platform::Url::parse);
    feed.notesZh = optionalString(document, "notesZh");
    feed.notesEn = optionalString(document, "notesEn");
    feed.minimumSystemVersion = optionalString(document, "minimumSystemVersion");
    return feed;
}

// Writes the same key names that decoded reads, so a renamed key has to change in both.
std::string DirectDistributionUpdateFeed::encoded() const {
    json::OrderedJson document{
        {"version", version}, {"build", build}, {"downloadURL", downloadURL.absoluteString}};
    if (releaseNotesURL)
        document["releaseNotesURL"] = releaseNotesURL->absoluteString;
    if (notesZh)
        document["notesZh"] = *notesZh;
    if (notesEn)
        document["notesEn"] = *notesEn;
    if (minimumSystemVersion)
        document["minimumSystemVersion"] = *minimumSystemVersion;
    return json::serialize(document);
}

bool DirectDistributionUpdateFeed::isUsable() const {
    // Also for a feed made otherwise than by decoding: only an address in the
    // form read back unchanged has a host every parser agrees on.
    const auto checked = platform::Url::parseWebAddress(downloadURL.absoluteString);
    // The host is compared whole: a subdomain of an allowed host is refused unless it is listed
    // itself.
    if (!checked || *checked != downloadURL || checked->scheme != "https" ||
        std::find(allowedDownloadHosts.begin(), allowedDownloadHosts.end(), checked->host) ==
            allowedDownloadHosts.end())
        return false;
    return build > 0 && !platform::text::trimmed(version).empty();
}

std::optional<std::string> DirectDistributionUpdateFeed::localizedNotes(AppLanguage language) const {
    const bool chinese = language == AppLanguage::chinese;
    // Walks both notes, the asked language first. Blank text counts as missing and falls through:
    // with notesZh "  " and notesEn "Fixes", Chinese gets "Fixes".
    for (const auto* notes : {chinese ? &notesZh : &notesEn, chinese ? &notesEn : &notesZh})
        if (*notes)
            if (auto text = platform::text::trimmed(**notes); !text.empty())
                return text;
    return std::nullopt;
}

std::optional<DirectDistributionUpdateFeed>
DirectDistributionUpdateFeed::updateToOffer(const std::optional<DirectDistributionUpdateFeed>& feed,
                                            const std::optional<std::string>& runningBuild,
                                            const platform::OperatingSystemVersion& systemVersion) {
    if (!feed || !runningBuild)
        return std::nullopt;
    // A running build that is not a plain integer, such as "1.2", cannot be ordered against the
    // feed's, so nothing is offered.
    const auto running = decimalInteger(trimmedOfSpacesAndTabs(*runningBuild));
    // Equal builds are no update: running 41 is offered 42, but not 41 or 40.
    if (!running || *running >= feed->build)
        return std::nullopt;
    if (!feed->minimumSystemVersion)
        return feed;
    const auto minimum = parseSystemVersion(*feed->minimumSystemVersion);
    // Only a minimum that could be read can hold the offer back; otherwise the feed goes through
    // as if it named none.
    if (minimum && systemVersion < *minimum)
        return std::nullopt;
    return feed;
}

// Cuts one piece off the front per round. "14.2" gives "14" with "2" left, then "2" with nothing
// left, and ends as 14, 2, 0.
std::optional<platform::OperatingSystemVersion>
DirectDistributionUpdateFeed::parseSystemVersion(std::string_view text) {
    std::vector<std::int64_t> numbers;
    while (!text.empty()) {
        const auto dot = text.find('.');
        const std::string_view piece = text.substr(0, dot);
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
        // Empty pieces are skipped, so "14..2" reads like "14.2" and a dot at either end does no
        // harm.
        if (piece.empty())
            continue;
        const auto number = decimalInteger(piece);
        if (!number || numbers.size() == 3)
            return std::nullopt;
        numbers.push_back(*number);
    }
    // Text that is empty or made only of dots ends here, rather than becoming version 0.0.0.
    if (numbers.empty())
        return std::nullopt;
    numbers.resize(3, 0);
    return platform::OperatingSystemVersion{numbers[0], numbers[1], numbers[2]};
}

} // namespace tandri
