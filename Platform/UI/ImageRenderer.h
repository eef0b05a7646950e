#pragma once

#include "Platform/Foundation/Data.h"
#include "Platform/UI/ImageDecoding.h"
#include "Platform/UI/Layout.h"

#include <cstdint>
#include <vector>

namespace platform::ui {

// An opaque canvas of a fixed pixel size at scale 1, black until drawn on.
class ImageRenderer {
public:
    ImageRenderer(std::uint32_t width, std::uint32_t height);

    // Draws the image as displayed (its orientation applied) stretched over the
    // rectangle at (x, y) of the given size; each canvas pixel takes the area
    // average of the image under it, and what falls outside the canvas is cut.
    void draw(const DecodedImage& image, double x, double y, Size size);

    // The canvas as JPEG at compression quality 0-1 (round(quality × 100)).
    platform::Data jpegData(double quality) const;

    const std::vector<std::uint8_t>& rgb() const { return rgb_; }

private:
    std::uint32_t width_;
    std::uint32_t height_;
    std::vector<std::uint8_t> rgb_;
};

} // namespace platform::ui
