#include "Platform/UI/ImageRenderer.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {
namespace {

// The image pixels one canvas pixel covers along an axis, with the share of
// each, and how much of the canvas pixel the drawing covers at all.
struct Span {
    std::uint32_t first = 0;
    std::vector<double> weights;
    double coverage = 0;
};

// The canvas pixels [0, canvasLength) against an image of imageLength pixels
// drawn over [origin, origin + drawnLength).
std::vector<Span> spans(std::uint32_t canvasLength, std::uint32_t imageLength, double origin,
                        double drawnLength) {
    std::vector<Span> result(canvasLength);
    const double scale = drawnLength / imageLength;
    for (std::uint32_t pixel = 0; pixel < canvasLength; ++pixel) {
        const double start = std::max<double>(pixel, origin);
        const double end = std::min<double>(pixel + 1.0, origin + drawnLength);
        if (end <= start)
            continue;
        Span& span = result[pixel];
        span.coverage = end - start;
        const double from = (start - origin) / scale;
        const double to = (end - origin) / scale;
        span.first = static_cast<std::uint32_t>(std::floor(from));
        const auto last = std::min<std::uint32_t>(imageLength, static_cast<std::uint32_t>(std::ceil(to)));
        for (std::uint32_t index = span.first; index < last; ++index)
            span.weights.push_back((std::min<double>(index + 1.0, to) - std::max<double>(index, from)) /
                                   (to - from));
    }
    return result;
}

// Where in the stored pixels a displayed pixel (u, v) lies, as the sum of a
// term of u and a term of v, for each of the eight EXIF orientations.
struct StoredOffsets {
    std::vector<std::int64_t> ofColumn; // by displayed u
    std::vector<std::int64_t> ofRow;    // by displayed v
};

StoredOffsets storedOffsets(const DecodedImage& image, std::uint32_t displayedWidth,
                            std::uint32_t displayedHeight) {
    const std::int64_t w = image.width, h = image.height, pixel = 3, row = w * 3;
    // Stored x and y as a · d + b, d being u or v.
    struct Axis {
        bool fromU;
        std::int64_t a;
        std::int64_t b;
    };
    // Orientations 5-8 take stored x from displayed v; these flip x, these y.
    const int orientation = image.orientation >= 1 && image.orientation <= 8 ? image.orientation : 1;
    const bool turned = orientation >= 5;
    const bool flipsX = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const bool flipsY = orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    const Axis x{!turned, flipsX ? -1 : 1, flipsX ? w - 1 : 0};
    const Axis y{turned, flipsY ? -1 : 1, flipsY ? h - 1 : 0};
    StoredOffsets offsets{std::vector<std::int64_t>(displayedWidth),
                          std::vector<std::int64_t>(displayedHeight)};
    for (const auto& [axis, stride] : {std::pair{x, pixel}, std::pair{y, row}}) {
        auto& terms = axis.fromU ? offsets.ofColumn : offsets.ofRow;
        for (std::size_t d = 0; d < terms.size(); ++d)
            terms[d] += (axis.a * static_cast<std::int64_t>(d) + axis.b) * stride;
    }
    return offsets;
}

} // namespace

ImageRenderer::ImageRenderer(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), rgb_(std::size_t{width} * height * 3, 0) {}

void ImageRenderer::draw(const DecodedImage& image, double x, double y, Size size) {
    const Size displayed = image.displayedSize();
    const auto displayedWidth = static_cast<std::uint32_t>(displayed.width);
    const auto displayedHeight = static_cast<std::uint32_t>(displayed.height);
    if (displayedWidth == 0 || displayedHeight == 0 || size.width <= 0 || size.height <= 0)
        return;
    const auto columns = spans(width_, displayedWidth, x, size.width);
    const auto rows = spans(height_, displayedHeight, y, size.height);
    const auto offsets = storedOffsets(image, displayedWidth, displayedHeight);
    for (std::uint32_t canvasY = 0; canvasY < height_; ++canvasY) {
        const Span& row = rows[canvasY];
        if (row.weights.empty())
            continue;
        for (std::uint32_t canvasX = 0; canvasX < width_; ++canvasX) {
            const Span& column = columns[canvasX];
            if (column.weights.empty())
                continue;
            double sum[3] = {0, 0, 0};
            for (std::size_t j = 0; j < row.weights.size(); ++j) {
                const std::int64_t rowOffset = offsets.ofRow[row.first + j];
                for (std::size_t i = 0; i < column.weights.size(); ++i) {
                    const double weight = row.weights[j] * column.weights[i];
                    const std::uint8_t* pixel =
                        image.rgb.data() + rowOffset + offsets.ofColumn[column.first + i];
                    for (int channel = 0; channel < 3; ++channel)
                        sum[channel] += weight * pixel[channel];
                }
            }
            const double coverage = row.coverage * column.coverage;
            std::uint8_t* out = rgb_.data() + (std::size_t{canvasY} * width_ + canvasX) * 3;
            for (int channel = 0; channel < 3; ++channel)
                out[channel] = static_cast<std::uint8_t>(std::lround(
                    std::clamp(sum[channel] * coverage + out[channel] * (1 - coverage), 0.0, 255.0)));
        }
    }
}

platform::Data ImageRenderer::jpegData(double quality) const {
    return encodeJpeg(rgb_, width_, height_, static_cast<int>(std::lround(quality * 100)));
}

} // namespace platform::ui
