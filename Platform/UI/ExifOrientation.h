#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::ui {

// The orientation (1-8) an EXIF block gives: a JPEG APP1 payload beginning
// "Exif\0\0", or a PNG eXIf chunk (a bare TIFF structure). A block that does
// not parse, has no orientation or holds a value outside 1-8 gives 1.
int exifOrientation(const std::uint8_t* bytes, std::size_t length);

} // namespace platform::ui
