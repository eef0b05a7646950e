#include "Platform/UI/ImageDecoding.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>

namespace platform::ui {
namespace {

bool withinPixelCap(std::uint64_t width, std::uint64_t height) {
    return width * height <= maxDecodedPixels;
}

struct PngSource {
    const platform::Data* data;
    std::size_t offset = 0;
};

void readPngBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->data->size() - source->offset < length)
        png_error(png, "truncated");
    std::memcpy(out, source->data->data() + source->offset, length);
    source->offset += length;
}

// Row by row into one row's buffer: the memory follows the data, not the
// size a header claims.
std::optional<Size> pngSize(const platform::Data& data) {
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp failed, png_const_charp) { png_longjmp(failed, 1); },
        [](png_structp, png_const_charp) {});
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    PngSource source{&data};
    png_bytep volatile row = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_free(png, row);
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    png_set_read_fn(png, &source, readPngBytes);
    png_read_info(png, info);
    if (!withinPixelCap(png_get_image_width(png, info), png_get_image_height(png, info)))
        png_error(png, "too many pixels");
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
    const png_uint_32 height = png_get_image_height(png, info);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, row, nullptr);
    const Size size{static_cast<double>(png_get_image_width(png, info)), static_cast<double>(height)};
    png_free(png, row);
    png_destroy_read_struct(&png, &info, nullptr);
    return size;
}

// Room for progressive pictures of some 40 megapixels.
constexpr long maxJpegDecoderBytes = 256L * 1024 * 1024;

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

std::optional<Size> jpegSize(const platform::Data& data) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->jump, 1);
    };
    // Quiet, but still counting warnings: a truncated stream only warns.
    errors.manager.emit_message = [](j_common_ptr common, int level) {
        if (level < 0)
            ++common->err->num_warnings;
    };
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    // Progressive pictures are held whole while decoding; a header claiming a
    // huge one is refused instead of taking gigabytes.
    info.mem->max_memory_to_use = maxJpegDecoderBytes;
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !withinPixelCap(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_start_decompress(&info);
    // Owned by the decoder, so an error jump leaks nothing.
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * info.output_components, 1);
    // A truncated stream only warns; count it as damaged, and stop there.
    while (info.output_scanline < info.output_height && errors.manager.num_warnings == 0)
        jpeg_read_scanlines(&info, rows, 1);
    if (errors.manager.num_warnings > 0) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    const Size size{static_cast<double>(info.output_width), static_cast<double>(info.output_height)};
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (errors.manager.num_warnings > 0)
        return std::nullopt;
    return size;
}

} // namespace

std::optional<Size> decodedImageSize(const platform::Data& data) {
    if (data.size() >= 8 && png_sig_cmp(data.data(), 0, 8) == 0)
        return pngSize(data);
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return jpegSize(data);
    return std::nullopt;
}

} // namespace platform::ui
