/*
 * Checks decodedImageSize, which gives a picture's size or nullopt, against whole pictures, cut
 * ones and ones whose headers claim more than their data holds. JPEGs come from jpegOf, while
 * pngClaiming assembles PNGs through appendChunk and zlib, and progressiveJpegClaiming rewrites
 * the size inside a small JPEG. The memory test reads the process's peak use before and after a
 * decode; that peak never falls, so a case sees just the growth beyond whatever ran earlier.
 */
#include "Platform/UI/ImageDecoding.h"

#include "tests/Platform/UI/OnePixelPng.h"
#include "tests/Platform/UI/SampleJpeg.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

using namespace platform::ui;

namespace {

using test_support::jpegOf;

TEST(ImageDecodingTest, OnlyCompletePngAndJpegDataDecodes) {
    const platform::Data pngData = onePixelPng();
    const platform::Data jpeg = jpegOf(32, 16);
    const struct {
        const char* name;
        platform::Data data;
        // Nullopt marks data that must be refused. The cut PNG keeps 40 bytes: the 8-byte
        // signature, the whole 25-byte IHDR chunk and 7 bytes of the next one, so its size is
        // still readable and the refusal must come from the missing rest.
        std::optional<Size> size;
    } cases[] = {
        {"png", pngData, Size{1, 1}},
        {"truncated png", platform::Data(pngData.begin(), pngData.begin() + 40), std::nullopt},
        {"jpeg", jpeg, Size{32, 16}},
        {"truncated jpeg", platform::Data(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), std::nullopt},
        {"jpeg cut inside its picture data", platform::Data(jpeg.begin(), jpeg.end() - 40), std::nullopt},
        {"text", platform::dataFromString("not a picture"), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodedImageSize(c.data), c.size) << c.name;
}

// A chunk is a 4-byte big-endian length, a 4-letter type, the body and a CRC. A 13-byte body gives
// the length bytes 0, 0, 0, 13.
void appendChunk(platform::Data& png, const char* type, const platform::Data& body) {
    for (const int shift : {24, 16, 8, 0})
        png.push_back(static_cast<unsigned char>(body.size() >> shift));
    // The CRC covers the type and the body but not the length, so those two are joined here before
    // the sum is taken.
    platform::Data typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    const uLong crc = crc32(0, typed.data(), static_cast<uInt>(typed.size()));
    for (const int shift : {24, 16, 8, 0})
        png.push_back(static_cast<unsigned char>(crc >> shift));
}

// A black and white PNG whose header claims width x height and whose data
// holds the first `rows` rows.
platform::Data pngClaiming(std::uint32_t width, std::uint32_t height, std::uint32_t rows = 2) {
    platform::Data png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    platform::Data header;
    for (const std::uint32_t value : {width, height})
        for (const int shift : {24, 16, 8, 0})
            header.push_back(static_cast<unsigned char>(value >> shift));
    // One bit a pixel, greyscale, then the standard compression and filter methods and no
    // interlacing.
    header.insert(header.end(), {1, 0, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    // Row by row, so a picture of tens of megapixels never sits in memory whole.
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    // Eight pixels share a byte, rounded up, and a filter byte starts each row: a width of 30000
    // gives 3750 + 1 = 3751 bytes. Zeros mean no filter and black pixels, so one buffer serves for
    // each row.
    platform::Data row((width + 7) / 8 + 1, 0), packed, out(1 << 16);
    // One pass more than there are rows: the last has no input and finishes the stream.
    for (std::uint32_t y = 0; y <= rows; ++y) {
        const bool last = y == rows;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        // A completely filled output buffer may mean that deflate holds more, so it is called
        // again until space is left over.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            packed.insert(packed.end(), out.begin(), out.end() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

TEST(ImageDecodingTest, APictureOverThePixelCapIsRefusedHoweverCompleteItsData) {
    // The division rounds down, so width x height is at most the cap and one more row always
    // passes it.
    const std::uint32_t width = 40'000, height = maxDecodedPixels / width;
    const struct {
        const char* name;
        platform::Data data;
        std::optional<Size> size;
    } cases[] = {
        {"complete png at the cap", pngClaiming(width, height, height), Size{width, height}},
        {"complete png one row over the cap", pngClaiming(width, height + 1, height + 1), std::nullopt},
        {"complete png one column over the cap", pngClaiming(width + 1, height, height), std::nullopt},
        {"png claiming far more than it holds", pngClaiming(30000, 30000, 100), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodedImageSize(c.data), c.size) << c.name;
}

// A small progressive JPEG whose frame header is rewritten to claim width x height.
platform::Data progressiveJpegClaiming(int width, int height) {
    platform::Data jpeg = jpegOf(16, 16, true);
    // The marker FF C2 starts a progressive frame. Two length bytes and one precision byte follow
    // it, so the height lies at i + 5 and the width at i + 7, both big-endian: 60000 is written as
    // EA 60. The bound keeps i + 8 inside the data, and neither side may exceed 65535.
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) {
            jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[i + 6] = static_cast<unsigned char>(height);
            jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[i + 8] = static_cast<unsigned char>(width);
            break;
        }
    return jpeg;
}

long peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports this peak in kilobytes.
    return usage.ru_maxrss / 1024;
}

TEST(ImageDecodingTest, AHeaderClaimingAHugePictureCostsNoHugeMemory) {
    // A partner's avatar is outside data: a few hundred bytes must not cost gigabytes.
    const struct {
        const char* name;
        platform::Data data;
    } cases[] = {
        {"png claiming 30000 x 30000", pngClaiming(30000, 30000)},
        {"progressive jpeg claiming 60000 x 60000", progressiveJpegClaiming(60000, 60000)},
    };
    for (const auto& c : cases) {
        // The pictures were built before the loop, so their own cost is already in this figure. At
        // a single byte a pixel, 30000 x 30000 would add about 858 MB, well past the limit of 300.
        const long before = peakResidentMegabytes();
        EXPECT_EQ(decodedImageSize(c.data), std::nullopt) << c.name;
        EXPECT_LT(peakResidentMegabytes() - before, 300) << c.name;
    }
    // The parentheses round Size{40, 24} keep the macro from taking its comma as an argument
    // separator.
    EXPECT_EQ(decodedImageSize(jpegOf(40, 24, true)), (Size{40, 24}))
        << "a real progressive jpeg still decodes";
}

} // namespace
