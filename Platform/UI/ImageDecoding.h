#pragma once

#include "Platform/Foundation/Data.h"
#include "Platform/UI/Layout.h"

#include <cstdint>
#include <optional>

namespace platform::ui {

// Pictures are outside data (a partner's avatar): one whose header claims more
// pixels than this is refused before any row is read.
constexpr std::uint64_t maxDecodedPixels = 40'000'000;

// The pixel size of PNG or JPEG data that decodes completely and holds at most
// maxDecodedPixels; none for anything else, truncated or damaged data included.
std::optional<Size> decodedImageSize(const platform::Data& data);

} // namespace platform::ui
