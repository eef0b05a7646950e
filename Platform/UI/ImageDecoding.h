#pragma once

#include "Platform/Foundation/Data.h"
#include "Platform/UI/Layout.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::ui {

// Pictures are outside data (a partner's avatar): one whose header claims more
// pixels than this is refused before any row is read.
constexpr std::uint64_t maxDecodedPixels = 40'000'000;

// A photo the user picks may be larger than a partner's picture, since it is
// decoded scaled down; its header may claim at most this many pixels.
constexpr std::uint64_t maxPickedImagePixels = 100'000'000;

// An interlaced PNG is held whole while its passes fill it in, so it is
// refused beyond this many pixels.
constexpr std::uint64_t maxInterlacedPngPixels = 16'000'000;

// Decoded pixels as stored, before the EXIF orientation is applied.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb; // 8-bit RGB, rows top first, opaque
    int orientation = 1;           // EXIF 1-8

    // The size as shown: width and height swap for the orientations that turn by 90 degrees.
    Size displayedSize() const;
};

// The pixel size of PNG or JPEG data that decodes completely and holds at most
// maxDecodedPixels; none for anything else, truncated or damaged data included.
std::optional<Size> decodedImageSize(const platform::Data& data);

// PNG or JPEG data decoded to opaque RGB (alpha over black), scaled down on the
// way by whole steps while the shorter side stays at least minimumShorterSide
// (0 keeps the full size); none for anything that is not a complete picture of
// at most maxPickedImagePixels, checked before any pixel buffer.
std::optional<DecodedImage> decodeImage(const platform::Data& data, std::uint32_t minimumShorterSide = 0);

// Baseline JFIF of RGB pixels (rows top first) at quality 1-100; no other marker.
platform::Data encodeJpeg(const std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height,
                          int quality);

} // namespace platform::ui
