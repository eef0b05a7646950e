/*
 * Reads the orientation entry of an EXIF block through libexif and answers 1 wherever no usable
 * value turns up. The block is first brought into the form libexif expects, then loaded into an
 * ExifData that is released before the result is returned.
 */
#include "Platform/UI/ExifOrientation.h"

#include <cstring>
#include <libexif/exif-data.h>
#include <vector>

namespace platform::ui {
namespace {

constexpr std::uint8_t exifHeader[] = {'E', 'x', 'i', 'f', 0, 0};

int orientationOf(ExifData* exif) {
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    // The value is read below as a two-byte short, so an entry of another format, or with too
    // little data, counts as no orientation.
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2 ||
        !entry->data)
        return 1;
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    return value >= 1 && value <= 8 ? value : 1;
}

} // namespace

int exifOrientation(const std::uint8_t* bytes, std::size_t length) {
    if (!bytes || length == 0)
        return 1;
    // libexif only reads a block behind its header, so a bare TIFF structure gets one.
    std::vector<std::uint8_t> block;
    if (length < sizeof exifHeader || std::memcmp(bytes, exifHeader, sizeof exifHeader) != 0) {
        // From here bytes points into block, which therefore has to live until the load is done.
        block.assign(std::begin(exifHeader), std::end(exifHeader));
        block.insert(block.end(), bytes, bytes + length);
        bytes = block.data();
        length = block.size();
    }
    ExifData* exif = exif_data_new();
    if (!exif)
        return 1;
    // Read as found: no entries filled in or repaired.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif, bytes, static_cast<unsigned int>(length));
    const int orientation = orientationOf(exif);
    exif_data_unref(exif);
    return orientation;
}

} // namespace platform::ui
