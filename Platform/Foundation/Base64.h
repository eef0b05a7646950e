#pragma once

#include "Platform/Foundation/Data.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Standard alphabet with "=" padding, no line breaks.
std::string base64Encode(const Data& data);
// Accepts only canonical padded standard Base64; anything else is absent.
std::optional<Data> base64Decode(std::string_view text);

} // namespace platform
