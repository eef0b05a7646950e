#pragma once

#include "Platform/Foundation/Data.h"
#include "Platform/UI/ContentCache.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

struct StoredPicture {
    platform::Data bytes;
    std::string contentType; // "image/png" or "image/jpeg"
    bool operator==(const StoredPicture&) const = default;
};

// Pictures by content hash, so a page carries a short name for each and the
// browser fetches the bytes once, whatever the number of renders. The most
// recently used stay within the byte budget; safe to share between threads.
//
// The renderer registers every picture it draws in shared(), the one store of
// the process, and the web host answers the browser from it.
class PictureStore {
public:
    static constexpr std::size_t defaultBudgetBytes = 64 * 1024 * 1024;

    explicit PictureStore(std::size_t budgetBytes = defaultBudgetBytes) : pictures_(budgetBytes) {}

    static PictureStore& shared();

    // The data's lower-case hex SHA-256, by which find answers it; empty for
    // data that is neither PNG nor JPEG, which is not kept.
    std::string add(const platform::Data& data);
    std::optional<StoredPicture> find(std::string_view hash) const;

private:
    mutable ContentCache<StoredPicture> pictures_;
};

} // namespace platform::ui
