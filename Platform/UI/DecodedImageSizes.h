#pragma once

#include "Platform/Foundation/Data.h"
#include "Platform/UI/ContentCache.h"
#include "Platform/UI/ImageDecoding.h"
#include "Platform/UI/Layout.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

namespace platform::ui {

// decodedImageSize remembered by content hash: a view that shows a picture
// only when it decodes renders often, and decoding costs far more than hashing.
// Keeps the answers for the most recent `capacity` pictures; safe to share
// between threads.
class DecodedImageSizes {
public:
    using Decoder = std::function<std::optional<Size>(const platform::Data&)>;

    explicit DecodedImageSizes(std::size_t capacity = 256, Decoder decode = decodedImageSize)
        : sizes_(capacity), decode_(std::move(decode)) {}

    // The one the views of the process share.
    static DecodedImageSizes& shared();

    std::optional<Size> size(const platform::Data& data);

private:
    ContentCache<std::optional<Size>> sizes_;
    const Decoder decode_;
};

} // namespace platform::ui
