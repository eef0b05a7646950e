#pragma once

#include "Platform/Foundation/Data.h"

#include <memory>
#include <mutex>
#include <optional>

namespace platform::ui {

// A photo the person picked: the picked file's bytes, held until they are
// loaded. Copies share the one pick, and two picks differ even when their
// files are the same.
class PhotoPickerItem {
public:
    explicit PhotoPickerItem(platform::Data bytes);

    // Blocking, from any thread: the picked bytes on the first call, so they
    // are dropped as soon as they are taken; none after.
    std::optional<platform::Data> loadData() const;

    bool operator==(const PhotoPickerItem& other) const { return held_ == other.held_; }

private:
    struct Held {
        std::mutex mutex;
        std::optional<platform::Data> bytes;
    };
    std::shared_ptr<Held> held_;
};

} // namespace platform::ui
