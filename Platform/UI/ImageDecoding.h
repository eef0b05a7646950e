#pragma once

#include "Platform/Foundation/Data.h"
#include "Platform/UI/Layout.h"

#include <optional>

namespace platform::ui {

// The pixel size of PNG or JPEG data that decodes completely; none for
// anything else, truncated or damaged data included.
std::optional<Size> decodedImageSize(const platform::Data& data);

} // namespace platform::ui
