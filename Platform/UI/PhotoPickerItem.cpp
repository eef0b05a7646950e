/*
 * Keeps the picked bytes in one locked holder, so whichever copy loads first empties it for the
 * others.
 */
#include "Platform/UI/PhotoPickerItem.h"

#include <utility>

namespace platform::ui {

PhotoPickerItem::PhotoPickerItem(platform::Data bytes) : held_(std::make_shared<Held>()) {
    held_->bytes = std::move(bytes);
}

std::optional<platform::Data> PhotoPickerItem::loadData() const {
    std::lock_guard lock(held_->mutex);
    return std::exchange(held_->bytes, std::nullopt);
}

} // namespace platform::ui
