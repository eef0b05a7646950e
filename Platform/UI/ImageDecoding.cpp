#include "Platform/UI/ImageDecoding.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace platform::ui {
namespace {

std::optional<Size> pngSize(const platform::Data& data) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    const bool decoded = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!decoded)
        return std::nullopt;
    return Size{static_cast<double>(image.width), static_cast<double>(image.height)};
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

std::optional<Size> jpegSize(const platform::Data& data) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr common) { std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->jump, 1); };
    errors.manager.emit_message = [](j_common_ptr, int) {};
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_start_decompress(&info);
    // Owned by the decoder, so an error jump leaks nothing.
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows, 1);
    // A truncated stream only warns; count it as damaged.
    const bool damaged = errors.manager.num_warnings > 0;
    const Size size{static_cast<double>(info.output_width), static_cast<double>(info.output_height)};
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (damaged)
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
