#include <gtest/gtest.h>

#include "tests/Platform/UI/OnePixelPng.h"

#include <cstdio>
#include <jpeglib.h>

#include "Platform/UI/ImageDecoding.h"

using namespace platform::ui;

namespace {

platform::Data jpegOf(int width, int height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(width * 3, 200);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    platform::Data data(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return data;
}

TEST(ImageDecodingTest, OnlyCompletePngAndJpegDataDecodes) {
    const platform::Data pngData = onePixelPng();
    const platform::Data jpeg = jpegOf(32, 16);
    const struct {
        const char* name;
        platform::Data data;
        std::optional<Size> size;
    } cases[] = {
        {"png", pngData, Size{1, 1}},
        {"truncated png", platform::Data(pngData.begin(), pngData.begin() + 40), std::nullopt},
        {"jpeg", jpeg, Size{32, 16}},
        {"truncated jpeg", platform::Data(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), std::nullopt},
        {"text", platform::dataFromString("not a picture"), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodedImageSize(c.data), c.size) << c.name;
}

} // namespace
