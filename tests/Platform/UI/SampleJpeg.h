#pragma once

#include "Platform/Foundation/Data.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <jpeglib.h>
#include <vector>

namespace platform::ui::test_support {

// A marker written after the frame's start, as a camera writes EXIF or a comment.
struct JpegMarker {
    int code = 0; // JPEG_APP0 + n, JPEG_COM
    platform::Data bytes;
};

struct JpegOptions {
    int quality = 75;
    bool progressive = false;
    bool cmyk = false; // four components a pixel instead of RGB's three
    std::vector<JpegMarker> markers;
};

// Fills one scanline: width × components samples for row y.
using JpegRowFiller = std::function<void(std::uint32_t y, std::vector<std::uint8_t>& row)>;

// The one JPEG writer of the tests: rows are asked for top to bottom, once each.
inline platform::Data writeJpeg(std::uint32_t width, std::uint32_t height, const JpegRowFiller& fill,
                                const JpegOptions& options = {}) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = options.cmyk ? 4 : 3;
    info.in_color_space = options.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    for (const auto& marker : options.markers)
        jpeg_write_marker(&info, marker.code, marker.bytes.data(),
                          static_cast<unsigned int>(marker.bytes.size()));
    std::vector<std::uint8_t> row(std::size_t{width} * info.input_components);
    while (info.next_scanline < height) {
        fill(info.next_scanline, row);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    platform::Data data(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return data;
}

// A JPEG of that size whose pixels vary, so most of the file is picture data
// rather than tables; a shade apart makes pictures of one size differ.
inline platform::Data jpegOf(int width, int height, bool progressive = false, unsigned shade = 0) {
    return writeJpeg(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                     [shade](std::uint32_t y, std::vector<std::uint8_t>& row) {
                         for (std::size_t x = 0; x < row.size(); ++x)
                             row[x] = static_cast<std::uint8_t>((x * 37 + y * 91 + shade) % 251);
                     },
                     {.progressive = progressive});
}

} // namespace platform::ui::test_support
