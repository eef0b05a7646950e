// Makes a 256 × 256 avatar from a noisy 12-megapixel photo turned by its EXIF
// orientation (6), against a baseline written by hand: libjpeg decoding at the
// same DCT scale, one loop area-averaging the turned centre square, encoding
// at 80. Decoding is the cost; what the avatar path adds (size caps, EXIF,
// orientation, the general drawing) may add a quarter.
#include "Platform/UI/ImageDecoding.h"
#include "SecondsTaken.h"
#include "Tandri/Views/Settings/AvatarEditorSheet.h"
#include "tests/Tandri/Views/Settings/AvatarEditorPhotos.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <random>
#include <vector>

namespace {

// The size as stored, lying on its side. Orientation 6 turns it a quarter, so the picture is shown
// 3024 wide and 4032 tall.
constexpr std::uint32_t photoWidth = 4032;
constexpr std::uint32_t photoHeight = 3024;
constexpr std::uint32_t side = 256;
constexpr int rounds = 30;

platform::Data noisyPhoto() {
    // The fixed seed gives every run the same photo, so that times and the mean difference can be
    // compared between runs.
    std::mt19937 random(20);
    std::uniform_int_distribution<int> noise(-40, 40);
    return tandri::test_support::makeJpeg(
        photoWidth, photoHeight,
        [&](std::uint32_t x, std::uint32_t y) {
            // The red and green bases run from 30 to 229, so noise of up to 40 either way can
            // leave the byte range: 30 - 40 gives -10, clamped to 0, and 229 + 40 gives 269,
            // clamped to 255.
            const auto channel = [&](int base) {
                return static_cast<std::uint8_t>(std::clamp(base + noise(random), 0, 255));
            };
            // Braces evaluate their elements from left to right, so the three noise draws keep
            // their order. As arguments of a plain call they could be drawn in another order.
            return tandri::test_support::Rgb{channel(int(x * 200 / photoWidth) + 30),
                                             channel(int(y * 200 / photoHeight) + 30), channel(128)};
        },
        {.quality = 92, .metadata = {6, false}});
}

// The baseline: decode at 1/8 (the shorter side 3024 / 8 = 378 >= 256), then
// each output pixel averages the stored pixels under it, the picture turned a
// quarter clockwise (stored x = shown y, stored y = height - 1 - shown x).
platform::Data baseline(const platform::Data& photo) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The standard libjpeg handler ends the process on a fatal error, which is why no call below
    // checks for one.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    // libjpeg reads straight from these bytes without copying them, so the photo has to outlive
    // the decompression.
    jpeg_mem_src(&info, photo.data(), static_cast<unsigned long>(photo.size()));
    jpeg_read_header(&info, TRUE);
    // The scale has to be set between reading the header, which fills in the defaults, and
    // starting the decompression, which fixes the output size. Here 4032 x 3024 becomes 504 x 378.
    info.scale_num = 1;
    info.scale_denom = 8;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const std::uint32_t width = info.output_width, height = info.output_height;
    std::vector<std::uint8_t> stored(std::size_t{width} * height * 3);
    while (info.output_scanline < height) {
        JSAMPROW row = stored.data() + std::size_t{info.output_scanline} * width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);

    // Shown: height wide, width tall; the centre square's side is the shown width.
    const double square = height, top = (width - square) / 2, step = square / side;
    std::vector<std::uint8_t> out(side * side * 3);
    for (std::uint32_t outY = 0; outY < side; ++outY)
        for (std::uint32_t outX = 0; outX < side; ++outX) {
            // With 504 x 378 stored pixels, square is 378, top is 63 and step is 378 / 256 =
            // 1.4765625. Output column 1 thus covers u from 1.477 to 2.953, which touches stored
            // pixels 1 and 2.
            const double u0 = outX * step, u1 = u0 + step, v0 = top + outY * step, v1 = v0 + step;
            double sum[3] = {0, 0, 0};
            for (auto v = static_cast<std::uint32_t>(v0); v < std::ceil(v1); ++v)
                for (auto u = static_cast<std::uint32_t>(u0); u < std::ceil(u1); ++u) {
                    // The weight is the area of the stored pixel that lies under the output pixel.
                    // For column 1 the horizontal parts are 0.523 and 0.953, together one step, so
                    // the weights of a whole output pixel add up to step * step, the divisor
                    // below.
                    const double weight = (std::min<double>(u + 1, u1) - std::max<double>(u, u0)) *
                                          (std::min<double>(v + 1, v1) - std::max<double>(v, v0));
                    // Step is a multiple of 1/256 and so exact in a double: the last u1 is exactly
                    // 378, u stops at 377, and height - 1 - u stays at or above zero.
                    const std::uint8_t* pixel = stored.data() + (std::size_t{height - 1 - u} * width + v) * 3;
                    for (int channel = 0; channel < 3; ++channel)
                        sum[channel] += weight * pixel[channel];
                }
            for (int channel = 0; channel < 3; ++channel)
                out[(outY * side + outX) * 3 + channel] =
                    static_cast<std::uint8_t>(std::lround(sum[channel] / (step * step)));
        }
    return platform::ui::encodeJpeg(out, side, side, 80);
}

double median(std::vector<double> values) {
    // The values come as a copy, so the caller's order is kept. Of an even count the upper middle
    // one is taken, index 15 of 30; an empty vector has no median and must not be passed.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    const platform::Data photo = noisyPhoto();
    std::vector<double> ours, theirs;
    std::optional<platform::Data> ourAvatar;
    platform::Data baselineAvatar;
    for (int round = 0; round < rounds; ++round)
        inTurn(
            round,
            [&] {
                ours.push_back(secondsTaken(
                    [&] { ourAvatar = tandri::AvatarEditorSheet::makeAvatarImageData(photo, 0.8); }));
            },
            [&] { theirs.push_back(secondsTaken([&] { baselineAvatar = baseline(photo); })); });
    benchmark::DoNotOptimize(ourAvatar);
    benchmark::DoNotOptimize(baselineAvatar);
    const auto ourPixels = ourAvatar ? platform::ui::decodeImage(*ourAvatar) : std::nullopt;
    const auto baselinePixels = platform::ui::decodeImage(baselineAvatar);
    // The sizes must match before the loop below, which indexes both pictures with one index.
    if (!ourPixels || !baselinePixels || ourPixels->rgb.size() != baselinePixels->rgb.size()) {
        std::fprintf(stderr, "an avatar did not come out as 256 x 256\n");
        return 1;
    }
    double difference = 0;
    for (std::size_t index = 0; index < ourPixels->rgb.size(); ++index)
        difference += std::abs(ourPixels->rgb[index] - baselinePixels->rgb[index]);
    difference /= static_cast<double>(ourPixels->rgb.size());
    // A time counts only if both sides made nearly the same picture, so a larger mean difference
    // ends the run before a ratio is printed.
    if (difference > 3) {
        std::fprintf(stderr, "the avatars differ by %.2f / 255 on average\n", difference);
        return 1;
    }
    const double ourMedian = median(ours), baselineMedian = median(theirs);
    std::printf("%u x %u photo, median of %d: makeAvatarImageData %.1f ms, baseline %.1f ms, mean difference "
                "%.2f / 255\n",
                photoWidth, photoHeight, rounds, ourMedian * 1000, baselineMedian * 1000, difference);
    std::printf("ratio avatar_image %.2f goal <=1.25\n", ourMedian / baselineMedian);
    return 0;
}
