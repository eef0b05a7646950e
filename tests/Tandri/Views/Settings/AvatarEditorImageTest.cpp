/*
 * Feeds generated photos to makeAvatarImageData and checks the avatar that comes back: a 256 x 256
 * picture of the photo's middle square, turned as the photo asks, or nothing when the input is
 * refused. Results are decoded again and compared at a few sample points, with room for JPEG loss.
 * Further tests look at leftover metadata, at quality against size and at damaged files, and the
 * last one calls the orientation reader directly on altered EXIF blocks.
 */
#include "Platform/UI/ExifOrientation.h"
#include "Platform/UI/ImageDecoding.h"
#include "Tandri/Views/Settings/AvatarEditorSheet.h"
#include "tests/Tandri/Views/Settings/AvatarEditorPhotos.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace tandri {
namespace {

using namespace test_support;

constexpr Rgb red{230, 20, 20};
constexpr Rgb blue{20, 20, 230};
constexpr Rgb green{20, 200, 20};

// The height has to be the picture's own: with 300, rows 0 to 149 get the top colour and 150 to
// 299 the bottom one. Capturing by value lets the returned function outlive the arguments.
PixelColour halves(Rgb top, Rgb bottom, std::uint32_t height) {
    return [=](std::uint32_t, std::uint32_t y) { return y < height / 2 ? top : bottom; };
}

// Red on the two left cells of the top row of a 4 × 4 grid, blue elsewhere:
// each of the eight orientations puts the red elsewhere.
Rgb markedCorner(std::uint32_t x, std::uint32_t y) {
    // The limits assume a 512 x 512 picture, whose grid cells are 512 / 4 = 128 pixels wide: x
    // below 256 covers two cells and y below 128 one row.
    return y < 128 && x < 256 ? red : blue;
}

// A place in the 4 x 4 grid laid over the finished avatar, counted from 0 at the top left.
struct Cell {
    int column;
    int row;
};

// A pixel of the 256 x 256 avatar, not of the photo, and the colour expected there.
struct Sample {
    int x;
    int y;
    Rgb colour;
};

struct PipelineCase {
    const char* name;
    platform::Data input;
    std::vector<Sample> expected; // empty: refused
};

// Both the photo and the avatar may have been through lossy JPEG, so each channel may be off by up
// to 14: a red of 230 passes from 216 to 244.
bool near(const std::uint8_t* pixel, Rgb colour) {
    for (int channel = 0; channel < 3; ++channel)
        if (std::abs(pixel[channel] - colour[channel]) > 14)
            return false;
    return true;
}

std::vector<Sample> cellsRed(Cell first, Cell second) {
    std::vector<Sample> samples;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const bool isRed = (column == first.column && row == first.row) ||
                               (column == second.column && row == second.row);
            // The avatar's cells are 256 / 4 = 64 pixels wide, and each is sampled at its middle,
            // away from blurred edges: column 3 gives 3 * 64 + 32 = 224. Taking all 16 cells also
            // catches red where none belongs.
            samples.push_back({column * 64 + 32, row * 64 + 32, isRed ? red : blue});
        }
    return samples;
}

// The middle and four points 8 pixels in from the corners, enough to notice a strip of another
// colour along a side.
std::vector<Sample> everywhere(Rgb colour) {
    return {{8, 8, colour}, {247, 8, colour}, {128, 128, colour}, {8, 247, colour}, {247, 247, colour}};
}

std::vector<PipelineCase> pipelineCases() {
    const auto jpegWithOrientation = [](int orientation) {
        return makeJpeg(512, 512, markedCorner, {.metadata = {orientation, true}, .comment = true});
    };
    const auto small = makeJpeg(64, 64, halves(red, blue, 64));
    // Half the bytes keep the header but lose the end of the picture, so the refusal has to come
    // from the missing data.
    const platform::Data truncated(small.begin(), small.begin() + static_cast<long>(small.size() / 2));
    // The middle half of a tall photo is green; fitting instead of filling would show red and blue.
    const auto bands = [](std::uint32_t, std::uint32_t y) { return y < 500 ? red : y < 1500 ? green : blue; };
    // Meant for a picture 300 wide, where it splits the width in half. The 64-pixel PNG below
    // comes out all red, which doesn't matter because it serves only for refusals.
    const auto left = [](std::uint32_t x, std::uint32_t) { return x < 150 ? red : blue; };
    const auto leftPng = makePng(64, 64, left);
    // Orientation 6 turns the picture a quarter clockwise, so the red cells (0,0) and (1,0) land
    // on (3,0) and (3,1). The 300 x 200 photo keeps columns 50 to 249, which puts its colour edge
    // at (150 - 50) * 256 / 200 = 128, between the samples at 118 and 140. Alpha 128 over black
    // leaves 255 * 128 / 255 = 128. The oversized cases change only the header's claim, to
    // 100,010,000 pixels, while the data stays that of a tiny picture.
    return {
        {"orientation 1", jpegWithOrientation(1), cellsRed({0, 0}, {1, 0})},
        {"orientation 2", jpegWithOrientation(2), cellsRed({3, 0}, {2, 0})},
        {"orientation 3", jpegWithOrientation(3), cellsRed({3, 3}, {2, 3})},
        {"orientation 4", jpegWithOrientation(4), cellsRed({0, 3}, {1, 3})},
        {"orientation 5", jpegWithOrientation(5), cellsRed({0, 0}, {0, 1})},
        {"orientation 6", jpegWithOrientation(6), cellsRed({3, 0}, {3, 1})},
        {"orientation 7", jpegWithOrientation(7), cellsRed({3, 3}, {3, 2})},
        {"orientation 8", jpegWithOrientation(8), cellsRed({0, 3}, {0, 2})},
        {"orientation 9 counts as 1", jpegWithOrientation(9), cellsRed({0, 0}, {1, 0})},
        {"PNG eXIf orientation 6", makePng(512, 512, markedCorner, {.orientation = 6}),
         cellsRed({3, 0}, {3, 1})},
        {"1000 x 2000 keeps its middle square", makeJpeg(1000, 2000, bands), everywhere(green)},
        {"wide photo smaller than the square",
         makePng(300, 200, left),
         {{10, 128, red}, {118, 128, red}, {140, 128, blue}, {245, 128, blue}}},
        {"PNG gray",
         makePng(300, 300, halves({128, 128, 128}, {128, 128, 128}, 300), {.kind = PngKind::gray}),
         everywhere({128, 128, 128})},
        {"PNG palette",
         makePng(300, 300, halves(red, blue, 300), {.kind = PngKind::palette}),
         {{128, 10, red}, {128, 245, blue}}},
        {"PNG 16-bit",
         makePng(300, 300, halves(red, blue, 300), {.kind = PngKind::rgb16}),
         {{128, 10, red}, {128, 245, blue}}},
        {"PNG alpha over black",
         makePng(300, 300, halves(red, red, 300),
                 {.kind = PngKind::rgba, .translucentColour = {255, 0, 255}}),
         everywhere({128, 0, 128})},
        {"PNG interlaced",
         makePng(300, 300, halves(red, blue, 300), {.kind = PngKind::interlaced}),
         {{128, 10, red}, {128, 245, blue}}},
        {"progressive JPEG",
         makeJpeg(600, 600, halves(red, blue, 600), {.progressive = true}),
         {{128, 10, red}, {128, 245, blue}}},
        {"CMYK JPEG",
         makeJpeg(300, 300, halves(red, blue, 300), {.cmyk = true}),
         {{128, 10, red}, {128, 245, blue}}},
        {"truncated JPEG", truncated, {}},
        {"truncated PNG", platform::Data(leftPng.begin(), leftPng.begin() + 60), {}},
        {"not an image", platform::dataFromString("GIF89a not a picture"), {}},
        {"empty", {}, {}},
        {"JPEG with a zero side", withJpegSize(small, 64, 0), {}},
        {"PNG with a zero side", withPngSize(leftPng, 0, 64), {}},
        {"JPEG claiming 10001 x 10000", withJpegSize(small, 10001, 10000), {}},
        {"PNG claiming 10001 x 10000", withPngSize(leftPng, 10001, 10000), {}},
    };
}

TEST(AvatarEditorImage, MakesTheCentreSquareAsShownOrRefuses) {
    for (const auto& testCase : pipelineCases()) {
        SCOPED_TRACE(testCase.name);
        const auto avatar = AvatarEditorSheet::makeAvatarImageData(testCase.input, 0.8);
        // A refusal is an empty result, so there is nothing to decode and the case ends here.
        if (testCase.expected.empty()) {
            EXPECT_FALSE(avatar);
            continue;
        }
        ASSERT_TRUE(avatar);
        const auto decoded = platform::ui::decodeImage(*avatar);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 256u);
        EXPECT_EQ(decoded->height, 256u);
        for (const auto& sample : testCase.expected) {
            // Rows follow each other without gaps, three bytes to a pixel: the sample (10, 128)
            // starts at (128 * 256 + 10) * 3 = 98334. The size checks above are what make the
            // fixed 256 right.
            const std::uint8_t* pixel = decoded->rgb.data() + (sample.y * 256 + sample.x) * 3;
            EXPECT_TRUE(near(pixel, sample.colour))
                << "at " << sample.x << "," << sample.y << ": " << int(pixel[0]) << " " << int(pixel[1])
                << " " << int(pixel[2]);
        }
    }
}

TEST(AvatarEditorImage, KeepsNothingOfThePhotosMarkers) {
    const auto photo = makeJpeg(512, 512, markedCorner, {.metadata = {6, true}, .comment = true});
    // The texts must be in the photo to begin with, or their absence from the avatar would prove
    // nothing.
    ASSERT_TRUE(containsBytes(photo, photoMake) && containsBytes(photo, photoGpsDatum) &&
                containsBytes(photo, photoComment));
    const auto avatar = AvatarEditorSheet::makeAvatarImageData(photo, 0.8);
    ASSERT_TRUE(avatar);
    // The length is given because the bytes include zeros; without it the view would end after the
    // fourth byte. They are the start-of-image marker and the beginning of a JFIF header.
    const std::string_view jfifStart("\xFF\xD8\xFF\xE0\x00\x10JFIF\0", 11);
    EXPECT_EQ(platform::Data(avatar->begin(), avatar->begin() + 11),
              platform::Data(jfifStart.begin(), jfifStart.end()));
    for (const std::string_view left :
         {std::string_view("\xFF\xE1"), std::string_view("Exif"), std::string_view(photoMake),
          std::string_view(photoGpsDatum), std::string_view(photoComment), std::string_view("\xFF\xFE")})
        EXPECT_FALSE(containsBytes(*avatar, left)) << left;
}

TEST(AvatarEditorImage, QualityFollowsTheFraction) {
    // A busy pattern, since the products wrap around within a byte. A flat picture would compress
    // to nearly the same size at both qualities and leave little to compare.
    const auto photo = makeJpeg(512, 512, [](std::uint32_t x, std::uint32_t y) {
        return Rgb{static_cast<std::uint8_t>(x * 37 ^ y * 11), static_cast<std::uint8_t>(y), 90};
    });
    const auto lower = AvatarEditorSheet::makeAvatarImageData(photo, 0.3);
    const auto higher = AvatarEditorSheet::makeAvatarImageData(photo, 0.8);
    ASSERT_TRUE(lower && higher);
    EXPECT_LT(lower->size(), higher->size());
}

// Damaged files of every kind either make an avatar or none; none crashes or reads past its data.
TEST(AvatarEditorImage, SurvivesDamageAnywhereInAFile) {
    // Between them these cover EXIF and comment markers, progressive scans, interlacing and a
    // palette, so that damage lands in different parts of the decoders.
    const platform::Data photos[] = {
        makeJpeg(300, 200, halves(red, blue, 200), {.metadata = {6, true}, .comment = true}),
        makeJpeg(300, 200, halves(red, blue, 200), {.progressive = true}),
        makePng(300, 200, halves(red, blue, 200), {.kind = PngKind::interlaced, .orientation = 3}),
        makePng(300, 200, halves(red, blue, 200), {.kind = PngKind::palette}),
    };
    for (const auto& photo : photos) {
        // The step grows with the file, so no photo is tried at more than 150 places: 3000 bytes
        // give a step of 21 and 143 places.
        for (std::size_t at = 0; at < photo.size(); at += 1 + photo.size() / 150) {
            for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
                // A fresh copy each time, so that one damaged byte is tested at a time.
                auto damaged = photo;
                damaged[at] = value;
                // Either outcome is fine here, but an avatar that is returned has to be a whole
                // one of the right size.
                if (const auto avatar = AvatarEditorSheet::makeAvatarImageData(damaged, 0.8)) {
                    const auto decoded = platform::ui::decodeImage(*avatar);
                    ASSERT_TRUE(decoded && decoded->width == 256 && decoded->height == 256)
                        << "damage at " << at;
                }
            }
            // Keeps the bytes before this position, so at least the last one is always missing,
            // and at position 0 the input is empty. Unlike a changed byte, a cut must always be
            // refused.
            const platform::Data cut(photo.begin(), photo.begin() + static_cast<long>(at));
            EXPECT_FALSE(AvatarEditorSheet::makeAvatarImageData(cut, 0.8)) << "cut at " << at;
        }
    }
}

// EXIF blocks as found in the wild: broken ones read as orientation 1, never a crash.
TEST(AvatarEditorImage, ReadsOrientationFromDamagedExif) {
    const auto valid = exifBlock({6, true});
    struct Case {
        const char* name;
        platform::Data block;
        int orientation;
    };
    // The block starts with the 6 bytes of "Exif" and two zeros, and the first IFD's offset sits 4
    // bytes into the TIFF header after them. It is stored high byte first, so 0x7F here puts it
    // above two thousand million.
    auto offsetPastEnd = valid;
    offsetPastEnd[6 + 4] = 0x7F; // the first IFD's offset, far past the end
    auto selfLoop = valid;
    // The first IFD's "next IFD" link pointing back at itself.
    const std::size_t entries = (selfLoop[6 + 8] << 8) | selfLoop[6 + 9];
    // After the prefix (6) and the TIFF header (8) come a two-byte entry count and 12 bytes for
    // each entry, and then the link. With 3 entries it would be at 6 + 8 + 2 + 36 = 52.
    const std::size_t next = 6 + 8 + 2 + entries * 12;
    // Offsets count from the TIFF header, so 8 is the first IFD itself. A reader that followed
    // links without a limit would never finish; the orientation found on the way still counts.
    selfLoop[next] = 0, selfLoop[next + 1] = 0, selfLoop[next + 2] = 0, selfLoop[next + 3] = 8;
    // Built without camera details, so that orientation is the first entry and its type can be
    // reached at a fixed place: two bytes of tag come first, and the low byte of the type is the
    // fourth.
    auto wrongType = exifBlock({6, false});
    wrongType[6 + 8 + 2 + 3] = 4; // SHORT made LONG
    // The bare TIFF drops the 6-byte prefix and must read the same. The one cut at 14 bytes has
    // prefix and header but no IFD. Orientation runs from 1 to 8, so 65535 falls back to 1.
    const std::vector<Case> cases = {
        {"valid", valid, 6},
        {"bare TIFF", platform::Data(valid.begin() + 6, valid.end()), 6},
        {"cut short", platform::Data(valid.begin(), valid.begin() + 14), 1},
        {"offset past the end", offsetPastEnd, 1},
        {"IFD linking to itself", selfLoop, 6},
        {"orientation of the wrong type", wrongType, 1},
        {"orientation 65535", exifBlock({0xFFFF, false}), 1},
        {"garbage", platform::dataFromString("Exif\0\0garbage garbage garbage"), 1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(platform::ui::exifOrientation(testCase.block.data(), testCase.block.size()),
                  testCase.orientation);
    }
}

} // namespace
} // namespace tandri
