/*
 * Crops and scales encoded image bytes to a square JPEG. The shorter displayed side is fitted to
 * the square and the image is centred, so whatever the longer side has beyond it falls outside the
 * canvas.
 */
#include "Platform/UI/ImageDecoding.h"
#include "Platform/UI/ImageRenderer.h"
#include "Tandri/Views/Settings/AvatarEditorSheet.h"

#include <algorithm>

namespace tandri {

std::optional<platform::Data> AvatarEditorSheet::makeAvatarImageData(const platform::Data& data,
                                                                     double quality) {
    constexpr std::uint32_t side = avatarImageSide;
    // Decoded no larger than the square needs, whatever the photo's size.
    const auto image = platform::ui::decodeImage(data, side);
    if (!image)
        return std::nullopt;
    const platform::ui::Size displayed = image->displayedSize();
    const double shorter = std::min(displayed.width, displayed.height);
    // Guards the division below; an image without extent gives no avatar.
    if (shorter <= 0)
        return std::nullopt;
    // If the side were 100, a 400 by 200 image would get scale 0.5, be drawn 200 by 100 at x =
    // -50, and lose 50 on the left and right.
    const double scale = side / shorter;
    const platform::ui::Size drawn{displayed.width * scale, displayed.height * scale};
    platform::ui::ImageRenderer renderer(side, side);
    renderer.draw(*image, (side - drawn.width) * 0.5, (side - drawn.height) * 0.5, drawn);
    return renderer.jpegData(quality);
}

} // namespace tandri
