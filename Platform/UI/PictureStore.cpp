/*
 * Recognises a picture by its leading bytes, names it by its content hash and keeps it with its
 * type in the cache that find reads.
 */
#include "Platform/UI/PictureStore.h"

namespace platform::ui {
namespace {

// The size is tested first so that the indexed bytes exist; null makes add return an empty string.
const char* contentType(const platform::Data& data) {
    if (data.size() > 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
        return "image/png";
    if (data.size() > 3 && data[0] == 0xFF && data[1] == 0xD8)
        return "image/jpeg";
    return nullptr;
}

} // namespace

PictureStore& PictureStore::shared() {
    static PictureStore store;
    return store;
}

std::string PictureStore::add(const platform::Data& data) {
    const char* type = contentType(data);
    if (!type)
        return {};
    std::string hash = contentHash(data);
    if (!pictures_.contains(hash))
        pictures_.insert(hash, StoredPicture{data, type}, data.size());
    return hash;
}

std::optional<StoredPicture> PictureStore::find(std::string_view hash) const {
    return pictures_.find(hash);
}

} // namespace platform::ui
