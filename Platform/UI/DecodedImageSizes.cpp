/*
 * Looks a picture's size up by content hash and decodes only on a miss.
 */
#include "Platform/UI/DecodedImageSizes.h"

#include <string>

namespace platform::ui {

DecodedImageSizes& DecodedImageSizes::shared() {
    static DecodedImageSizes sizes;
    return sizes;
}

std::optional<Size> DecodedImageSizes::size(const platform::Data& data) {
    const std::string hash = contentHash(data);
    if (auto known = sizes_.find(hash))
        return *known;
    const auto size = decode_(data);
    // Failed decodes are remembered too; a cost of 1 makes the budget a count of pictures.
    sizes_.insert(hash, size, 1);
    return size;
}

} // namespace platform::ui
