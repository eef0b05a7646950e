/*
 * Builds the photos for the avatar tests in memory, from a function that gives each pixel's
 * colour. The JPEG and PNG makers both take their metadata from exifBlock and differ in how they
 * wrap it. The size changers then alter a finished file's header without touching its picture
 * data. Tests also change EXIF bytes by position, so the block's layout and byte order have to
 * stay as they are.
 */
#pragma once

#include "Platform/Foundation/Data.h"
#include "tests/Platform/UI/SampleJpeg.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace tandri::test_support {

using Rgb = std::array<std::uint8_t, 3>;
using PixelColour = std::function<Rgb(std::uint32_t x, std::uint32_t y)>;

// What a camera leaves in a photo, so a test can look for it in the avatar.
inline constexpr char photoMake[] = "TandriTestCamera";
inline constexpr char photoGpsDatum[] = "TANDRI-GPS-DATUM";
inline constexpr char photoComment[] = "tandri photo comment";

// The orientation is written as given, even outside 1 to 8, so tests can ask for values that no
// camera should write.
struct PhotoMetadata {
    int orientation = 0; // 0: no orientation entry
    bool cameraDetails = false;
};

inline void addAsciiEntry(ExifData* exif, ExifIfd ifd, ExifTag tag, const char* value) {
    ExifMem* memory = exif_mem_new_default();
    // The entry and its data come from the same allocator, because libexif frees the data through
    // the entry's own memory object.
    ExifEntry* entry = exif_entry_new_mem(memory);
    // EXIF counts the closing zero of an ASCII value, so the 16 letters of the camera's make are
    // stored as 17 bytes.
    const std::size_t length = std::strlen(value) + 1;
    entry->data = static_cast<unsigned char*>(exif_mem_alloc(memory, static_cast<ExifLong>(length)));
    std::memcpy(entry->data, value, length);
    entry->size = static_cast<unsigned int>(length);
    entry->components = length;
    entry->format = EXIF_FORMAT_ASCII;
    entry->tag = tag;
    exif_content_add_entry(exif->ifd[ifd], entry);
    // The IFD holds its own reference by now, so the entry lives on until the whole ExifData is
    // released.
    exif_entry_unref(entry);
    exif_mem_unref(memory);
}

// An APP1 payload ("Exif\0\0" and a TIFF structure); empty when nothing is asked for.
inline platform::Data exifBlock(const PhotoMetadata& metadata) {
    if (metadata.orientation == 0 && !metadata.cameraDetails)
        return {};
    ExifData* exif = exif_data_new();
    // With this option on, libexif may add or correct entries to suit the standard, and the block
    // would no longer hold just what was asked for.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    // High byte first; tests that change offsets and types inside the block count on it.
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_MOTOROLA);
    if (metadata.orientation != 0) {
        ExifEntry* entry = exif_entry_new();
        // Has to come before the initialization: libexif fills in an entry only once it belongs to
        // an IFD, and the next call writes into the data allocated there.
        exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
        exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
        exif_set_short(entry->data, EXIF_BYTE_ORDER_MOTOROLA, static_cast<ExifShort>(metadata.orientation));
        exif_entry_unref(entry);
    }
    if (metadata.cameraDetails) {
        addAsciiEntry(exif, EXIF_IFD_0, EXIF_TAG_MAKE, photoMake);
        // GPS tags are plain numbers in libexif, not members of its tag enum, hence the cast.
        addAsciiEntry(exif, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_MAP_DATUM), photoGpsDatum);
    }
    unsigned char* bytes = nullptr;
    unsigned int length = 0;
    // libexif allocates the buffer and leaves it to the caller, so it is copied and then freed
    // here.
    exif_data_save_data(exif, &bytes, &length);
    platform::Data block(bytes, bytes + length);
    std::free(bytes);
    exif_data_unref(exif);
    return block;
}

struct JpegPhoto {
    int quality = 92;
    bool progressive = false;
    bool cmyk = false;
    PhotoMetadata metadata;
    bool comment = false;
};

inline platform::Data makeJpeg(std::uint32_t width, std::uint32_t height, const PixelColour& colour,
                               const JpegPhoto& photo = {}) {
    platform::ui::test_support::JpegOptions options{
        .quality = photo.quality, .progressive = photo.progressive, .cmyk = photo.cmyk, .markers = {}};
    // An empty block means no metadata was asked for, and then the file gets no APP1 marker at
    // all.
    if (auto exif = exifBlock(photo.metadata); !exif.empty())
        options.markers.push_back({JPEG_APP0 + 1, std::move(exif)});
    if (photo.comment)
        options.markers.push_back(
            {JPEG_COM, platform::Data(photoComment, photoComment + std::strlen(photoComment))});
    // The writer asks for one row at a time; a pixel takes four bytes in the CMYK case and three
    // otherwise.
    return platform::ui::test_support::writeJpeg(
        width, height,
        [&](std::uint32_t y, std::vector<std::uint8_t>& row) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const Rgb pixel = colour(x, y);
                if (photo.cmyk) {
                    // Adobe's inverted CMYK of the colour, black left at none.
                    for (int channel = 0; channel < 3; ++channel)
                        row[x * 4 + channel] = pixel[channel];
                    row[x * 4 + 3] = 255;
                } else {
                    std::memcpy(&row[x * 3], pixel.data(), 3);
                }
            }
        },
        options);
}

// A phone photo as cameras write it: stored landscape, red over blue, with
// orientation 6 (shown turned a quarter clockwise), camera details and a comment.
inline platform::Data phonePhoto() {
    // The quarter turn takes the stored top to the right, so the photo should be seen as 3024 x
    // 4032 with red on the right and blue on the left.
    return makeJpeg(4032, 3024,
                    [](std::uint32_t, std::uint32_t y) {
                        return y < 1512 ? Rgb{230, 20, 20} : Rgb{20, 20, 230};
                    },
                    {.metadata = {6, true}, .comment = true});
}

// The bytes as a file, for a page to pick.
inline void writeFile(const std::filesystem::path& path, const platform::Data& data) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when this returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

// Each kind changes one thing about a plain 8-bit RGB file; the interlaced one differs only in the
// order of its pixels.
enum class PngKind { rgb, gray, palette, rgb16, rgba, interlaced };

struct PngPhoto {
    PngKind kind = PngKind::rgb;
    Rgb translucentColour{}; // rgba: this colour at alpha 128 everywhere
    int orientation = 0;
};

inline platform::Data makePng(std::uint32_t width, std::uint32_t height, const PixelColour& colour,
                              const PngPhoto& photo = {}) {
    platform::Data out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands over its output in pieces, and each is appended to the buffer, which therefore
    // has to outlive the writer. Nothing needs flushing in memory.
    png_set_write_fn(
        png, &out,
        [](png_structp writer, png_bytep bytes, png_size_t length) {
            auto* target = static_cast<platform::Data*>(png_get_io_ptr(writer));
            target->insert(target->end(), bytes, bytes + length);
        },
        nullptr);
    const auto kind = photo.kind;
    // The 16-bit and interlaced kinds are plain RGB as well; bit depth and interlacing are set
    // separately in the header.
    const int colourType = kind == PngKind::gray      ? PNG_COLOR_TYPE_GRAY
                           : kind == PngKind::palette ? PNG_COLOR_TYPE_PALETTE
                           : kind == PngKind::rgba    ? PNG_COLOR_TYPE_RGBA
                                                      : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, width, height, kind == PngKind::rgb16 ? 16 : 8, colourType,
                 kind == PngKind::interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Palette pictures take the colours of the first column's top and bottom.
    png_color palette[2];
    // Two entries are enough for pictures split into a top and a bottom colour. A third colour
    // would be stored as the second.
    if (kind == PngKind::palette) {
        for (int index = 0; index < 2; ++index) {
            const Rgb pixel = colour(0, index == 0 ? 0 : height - 1);
            palette[index] = {pixel[0], pixel[1], pixel[2]};
        }
        png_set_PLTE(png, info, palette, 2);
    }
    // The eXIf chunk starts directly at the TIFF header, so the 6-byte "Exif" prefix that a JPEG
    // needs is left out. It has to be set before the info is written.
    const auto exif = exifBlock({photo.orientation, false});
    if (!exif.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size() - 6),
                       const_cast<png_bytep>(exif.data() + 6));
    png_write_info(png, info);
    // Gives 7 for an Adam7 file and 1 otherwise. libpng picks the pixels of each pass itself, so
    // the loop below hands it the whole picture every time.
    const int passes = png_set_interlace_handling(png);
    // Eight bytes a pixel is more than any kind here needs; the widest, 16-bit RGB, takes six.
    std::vector<std::uint8_t> row(std::size_t{width} * 8);
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const Rgb pixel = colour(x, y);
                switch (kind) {
                case PngKind::gray:
                    // Gray keeps the first channel only, so callers should pass colours with three
                    // equal channels.
                    row[x] = pixel[0];
                    break;
                case PngKind::palette:
                    row[x] = pixel == colour(0, 0) ? 0 : 1;
                    break;
                case PngKind::rgb16:
                    // The same byte twice makes the 16-bit value 257 times the 8-bit one: 230
                    // becomes 59110, whose high byte is 230 again. Byte order makes no difference
                    // either.
                    for (int channel = 0; channel < 3; ++channel)
                        row[x * 6 + channel * 2] = row[x * 6 + channel * 2 + 1] = pixel[channel];
                    break;
                case PngKind::rgba:
                    // The colour function plays no part in this kind: every pixel gets the one
                    // translucent colour.
                    std::memcpy(&row[x * 4], photo.translucentColour.data(), 3);
                    row[x * 4 + 3] = 128;
                    break;
                default:
                    std::memcpy(&row[x * 3], pixel.data(), 3);
                }
            }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The JPEG with its frame header claiming another size.
inline platform::Data withJpegSize(platform::Data jpeg, std::uint16_t width, std::uint16_t height) {
    // Starts after the two-byte start marker and looks for a baseline (0xC0) or progressive (0xC2)
    // frame header. The bound leaves room for the last byte written, and a file without such a
    // header comes back unchanged.
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
            // Two bytes of marker, two of length and one of precision come first, then height
            // before width, high byte first: 10001 is written as 0x27, 0x11.
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    return jpeg;
}

// The PNG with its header claiming another size, its checksum made to match.
inline platform::Data withPngSize(platform::Data png, std::uint32_t width, std::uint32_t height) {
    // The signature (8), then IHDR's length (4) and type (4): width and height follow.
    for (int byte = 0; byte < 4; ++byte) {
        // Needs a PNG that is complete through its IHDR chunk, 33 bytes in all, because the bytes
        // are written without a check.
        png[16 + byte] = static_cast<std::uint8_t>(width >> (24 - 8 * byte));
        png[20 + byte] = static_cast<std::uint8_t>(height >> (24 - 8 * byte));
    }
    // The checksum covers the chunk's type and its 13 bytes of data, 17 bytes from position 12,
    // and follows them at 29. Left as it was, it could get the file refused for a bad checksum
    // before its size was ever looked at.
    const auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
    for (int byte = 0; byte < 4; ++byte)
        png[29 + byte] = static_cast<std::uint8_t>(crc >> (24 - 8 * byte));
    return png;
}

inline bool containsBytes(const platform::Data& data, std::string_view bytes) {
    return std::search(data.begin(), data.end(), bytes.begin(), bytes.end()) != data.end();
}

} // namespace tandri::test_support
