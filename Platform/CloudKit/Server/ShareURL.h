#pragma once

#include "Platform/CloudKit/CloudConfiguration.h"
#include "Platform/CloudKit/ShareURLMasking.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::cloudkit {

// Share URLs: "https://<host>/share/<token>", the token 32 hexadecimal digits
// from the secure random generator, so a URL cannot be guessed.
namespace ShareURL {

struct Minted {
    std::string url;
    std::string token;
};
Minted mint(const CloudConfiguration& configuration);
// The token of a URL on one of the two share hosts (scheme and host in any
// letter case, anything after "?" or "#" ignored); none for any other text.
std::optional<std::string> token(const CloudConfiguration& configuration, std::string_view url);

} // namespace ShareURL

} // namespace platform::cloudkit
