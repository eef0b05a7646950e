/*
 * Decodes PNG and JPEG data through libpng and libjpeg, and encodes RGB rows as JPEG. decode picks
 * the library by the leading bytes and hands it a DecodeRequest; decodedImageSize uses the same
 * path as decodeImage but throws the rows away, so a size is reported only once the rows have
 * decoded. Both decoders check the claimed size before they make a pixel buffer, shrink while
 * reading, and leave the orientation for the caller to apply. Library errors arrive as long jumps
 * back into the decoder, which frees its structs and returns nothing.
 */
#include "Platform/UI/ImageDecoding.h"

#include "Platform/UI/ExifOrientation.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>

namespace platform::ui {
namespace {

// What one decode is asked for: the size check alone, or the pixels too.
struct DecodeRequest {
    std::uint64_t pixelCap = maxDecodedPixels;
    std::uint32_t minimumShorterSide = 0;
    bool keepsPixels = false;
};

// The sides come from 32-bit fields, so their 64-bit product cannot overflow.
bool acceptableSize(std::uint64_t width, std::uint64_t height, std::uint64_t cap) {
    return width > 0 && height > 0 && width * height <= cap;
}

// The largest whole factor by which both sides can shrink while the shorter
// stays at least minimumShorterSide.
std::uint32_t reductionFactor(std::uint32_t width, std::uint32_t height, std::uint32_t minimumShorterSide) {
    if (minimumShorterSide == 0)
        return 1;
    // 4000 × 3000 with a minimum of 1000 gives 3, hence 1334 × 1000 after rounding up. A picture
    // already smaller than the minimum divides to 0, which is lifted to 1.
    return std::max<std::uint32_t>(1, std::min(width, height) / minimumShorterSide);
}

// Averages blocks of factor × factor RGBA pixels into RGB, alpha over black, a
// row at a time, so a large PNG never needs a buffer of its full size.
class BlockAverager {
public:
    // Sizes round up, so leftover pixels get a block of their own: width 10 with factor 4 makes 3
    // columns, the last covering 2 pixels. The image is borrowed and must stay in place until the
    // last addRow.
    void start(DecodedImage& image, std::uint32_t width, std::uint32_t height, std::uint32_t factor) {
        width_ = width;
        height_ = height;
        factor_ = factor;
        image_ = &image;
        image.width = (width + factor - 1) / factor;
        image.height = (height + factor - 1) / factor;
        image.rgb.assign(std::size_t{image.width} * image.height * 3, 0);
        sums_.assign(std::size_t{image.width} * 3, 0);
    }

    // Rows must come once each, from 0 upwards: sums_ holds a single band of blocks, written out
    // and cleared at the band's last row.
    void addRow(std::uint32_t y, const std::uint8_t* rgba) {
        for (std::uint32_t x = 0; x < width_; ++x) {
            const std::uint8_t* pixel = rgba + std::size_t{x} * 4;
            std::uint64_t* sum = sums_.data() + std::size_t{x / factor_} * 3;
            for (int channel = 0; channel < 3; ++channel)
                sum[channel] += (pixel[channel] * pixel[3] + 127) / 255;
        }
        // A band ends after factor_ rows or at the bottom of the picture, where it may be shorter.
        if ((y + 1) % factor_ != 0 && y + 1 != height_)
            return;
        const std::uint32_t rows = y % factor_ + 1;
        std::uint8_t* out = image_->rgb.data() + std::size_t{y / factor_} * image_->width * 3;
        for (std::uint32_t column = 0; column < image_->width; ++column) {
            const std::uint32_t columns = std::min(factor_, width_ - column * factor_);
            // Dividing by the pixels really summed keeps edge blocks from darkening. With a 10 ×
            // 10 picture and factor 4 the corner block divides by 4, not 16.
            const std::uint64_t count = std::uint64_t{columns} * rows;
            for (int channel = 0; channel < 3; ++channel) {
                std::uint64_t& sum = sums_[std::size_t{column} * 3 + channel];
                out[std::size_t{column} * 3 + channel] = static_cast<std::uint8_t>((sum + count / 2) / count);
                sum = 0;
            }
        }
    }

private:
    DecodedImage* image_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t factor_ = 1;
    // Three running totals, red, green and blue, for each output column.
    std::vector<std::uint64_t> sums_;
};

// The read position in borrowed data. libpng holds a pointer to this struct, so it must outlive
// the reading.
struct PngSource {
    const platform::Data* data;
    std::size_t offset = 0;
};

void readPngBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // offset grows only after this check, so it stays within the size and the subtraction cannot
    // wrap. png_error does not return.
    if (source->data->size() - source->offset < length)
        png_error(png, "truncated");
    std::memcpy(out, source->data->data() + source->offset, length);
    source->offset += length;
}

int pngOrientation(png_structp png, png_infop info) {
    png_uint_32 length = 0;
    png_bytep exif = nullptr;
    // No eXIf chunk means orientation 1, the picture as stored.
    if (png_get_eXIf_1(png, info, &length, &exif) == 0)
        return 1;
    return exifOrientation(exif, length);
}

// Every colour type, bit depth and interlacing to 8-bit RGBA; the caller then
// lays the alpha over black.
void requestRgba(png_structp png, png_infop info) {
    // Expanding turns palettes and low bit depths into 8-bit samples and a tRNS chunk into alpha.
    // That is why opaque alpha is added only when the picture has neither an alpha channel nor
    // tRNS.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (!(png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
}

// Non-interlaced pictures go row by row into one row's buffer; only the
// interlaced ones, whose passes fill in each other's rows, are held whole.
// Every C++ object lives outside the stretch libpng may jump out of.
std::optional<DecodedImage> decodePng(const platform::Data& data, const DecodeRequest& request) {
    // The error handler must not return to libpng, so it jumps to the setjmp below; warnings are
    // dropped.
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp failed, png_const_charp) { png_longjmp(failed, 1); },
        [](png_structp, png_const_charp) {});
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    PngSource source{&data};
    DecodedImage image;
    BlockAverager averager;
    std::vector<std::uint8_t> whole;
    std::vector<png_bytep> rows;
    // volatile because it changes after setjmp and is read after a jump; otherwise its value there
    // would be indeterminate. It stays null until the row buffer is made, and png_free accepts
    // null.
    png_bytep volatile row = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_free(png, row);
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    png_set_read_fn(png, &source, readPngBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!acceptableSize(width, height, request.pixelCap))
        png_error(png, "unacceptable size");
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const std::uint32_t factor = reductionFactor(width, height, request.minimumShorterSide);
    // Checked before any buffer is made. At 4 bytes a pixel, the interlaced limit bounds the whole
    // picture to 64 MB. The other limit applies to the reduced size: 10000 × 8000 passes with
    // factor 2, as 20 million pixels, but not with factor 1.
    if (request.keepsPixels &&
        ((interlaced && std::uint64_t{width} * height > maxInterlacedPngPixels) ||
         std::uint64_t{(width + factor - 1) / factor} * ((height + factor - 1) / factor) > maxDecodedPixels))
        png_error(png, "too many pixels to keep");
    requestRgba(png, info);
    // Gives 7 passes for an interlaced picture and 1 otherwise. This and the conversions must be
    // set before png_read_update_info, which works out the final row layout.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // BlockAverager reads four bytes a pixel, so another layout would send it past the row's end.
    if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8)
        png_error(png, "unexpected layout");
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (request.keepsPixels)
        averager.start(image, width, height, factor);
    if (request.keepsPixels && interlaced) {
        whole.resize(rowBytes * height);
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = whole.data() + rowBytes * y;
        png_read_image(png, rows.data());
        for (png_uint_32 y = 0; y < height; ++y)
            averager.addRow(y, rows[y]);
    } else {
        row = static_cast<png_bytep>(png_malloc(png, rowBytes));
        // Several passes occur here only in a size check, where the rows are discarded; when
        // pixels are kept there is one pass, so the averager sees each row once.
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) {
                png_read_row(png, row, nullptr);
                if (request.keepsPixels)
                    averager.addRow(y, row);
            }
    }
    if (request.keepsPixels) {
        // An eXIf chunk may follow the pixels.
        png_read_end(png, info);
        image.orientation = pngOrientation(png, info);
    } else {
        image.width = width;
        image.height = height;
    }
    png_free(png, row);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

// Room for progressive pictures of some 40 megapixels.
constexpr long maxJpegDecoderBytes = 256L * 1024 * 1024;

// manager must stay the first member: error_exit gets a pointer to it and casts that to
// JpegErrors.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

constexpr std::uint8_t exifSignature[] = {'E', 'x', 'i', 'f', 0, 0};

int jpegOrientation(const jpeg_decompress_struct& info) {
    // APP1 segments also carry other metadata such as XMP, hence the signature test. The first
    // Exif segment wins, and its data is passed on with the signature still in front.
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= sizeof exifSignature &&
            std::memcmp(marker->data, exifSignature, sizeof exifSignature) == 0)
            return exifOrientation(marker->data, marker->data_length);
    return 1;
}

// The smallest of libjpeg's DCT scales M/8 that keeps the shorter side at
// least minimumShorterSide; the full size when none does or none is asked.
void chooseScale(jpeg_decompress_struct& info, std::uint32_t minimumShorterSide) {
    if (minimumShorterSide == 0)
        return;
    info.scale_denom = 8;
    // For 3000 × 2000 and a minimum of 600, 2/8 gives a shorter side of 500 and 3/8 gives 750, so
    // the result is 1125 × 750. If none is enough, the loop ends with 8/8 set.
    for (unsigned int numerator = 1; numerator <= 8; ++numerator) {
        info.scale_num = numerator;
        jpeg_calc_output_dimensions(&info);
        if (std::min(info.output_width, info.output_height) >= minimumShorterSide)
            return;
    }
}

// Adobe's CMYK, as libjpeg hands it on, is stored inverted.
void cmykRowToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::uint32_t width, bool inverted) {
    for (std::uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        // Both forms become the light left by the ink, 255 for none. A colour at 200 under black
        // at 128 gives (200 * 128 + 127) / 255 = 100.
        const int black = inverted ? cmyk[3] : 255 - cmyk[3];
        for (int channel = 0; channel < 3; ++channel) {
            const int ink = inverted ? cmyk[channel] : 255 - cmyk[channel];
            rgb[channel] = static_cast<std::uint8_t>((ink * black + 127) / 255);
        }
    }
}

std::optional<DecodedImage> decodeJpeg(const platform::Data& data, const DecodeRequest& request) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    DecodedImage image;
    info.err = jpeg_std_error(&errors.manager);
    // libjpeg's own error_exit ends the process, and a replacement must not return either.
    errors.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->jump, 1);
    };
    // Quiet, but still counting warnings: a truncated stream only warns.
    errors.manager.emit_message = [](j_common_ptr common, int level) {
        if (level < 0)
            ++common->err->num_warnings;
    };
    // Set before jpeg_create_decompress, which can fail too. info starts zeroed, so destroying it
    // is valid even then.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    // Progressive pictures are held whole while decoding; a header claiming a
    // huge one is refused instead of taking gigabytes.
    info.mem->max_memory_to_use = maxJpegDecoderBytes;
    // Must precede jpeg_read_header, which passes the APP1 segments on its way. 0xFFFF keeps them
    // whole.
    if (request.keepsPixels)
        jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !acceptableSize(info.image_width, info.image_height, request.pixelCap)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (request.keepsPixels) {
        image.orientation = jpegOrientation(info);
        // libjpeg turns YCCK into CMYK but not CMYK into RGB, so cmykRowToRgb does that last step.
        // The choice goes after the header, which sets the defaults, and before
        // jpeg_start_decompress, which fixes them.
        info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
        chooseScale(info, request.minimumShorterSide);
        if (std::uint64_t{info.output_width} * info.output_height > maxDecodedPixels) {
            jpeg_destroy_decompress(&info);
            return std::nullopt;
        }
    }
    jpeg_start_decompress(&info);
    image.width = info.output_width;
    image.height = info.output_height;
    if (request.keepsPixels)
        image.rgb.resize(std::size_t{image.width} * image.height * 3);
    // Owned by the decoder, so an error jump leaks nothing.
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * info.output_components, 1);
    // A truncated stream only warns; count it as damaged, and stop there.
    while (info.output_scanline < info.output_height && errors.manager.num_warnings == 0) {
        // Taken before the read, which moves output_scanline on.
        const std::size_t y = info.output_scanline;
        jpeg_read_scanlines(&info, rows, 1);
        if (!request.keepsPixels)
            continue;
        std::uint8_t* out = image.rgb.data() + y * image.width * 3;
        if (cmyk)
            cmykRowToRgb(rows[0], out, image.width, info.saw_Adobe_marker);
        else
            std::memcpy(out, rows[0], std::size_t{image.width} * 3);
    }
    // Leaves before jpeg_finish_decompress, which treats unread rows as an error.
    if (errors.manager.num_warnings > 0) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Finishing reads on to the end of the stream and can still warn.
    if (errors.manager.num_warnings > 0)
        return std::nullopt;
    return image;
}

// The content decides the format. Lengths are tested first, so short or empty data is not read
// past its end and gives nothing.
std::optional<DecodedImage> decode(const platform::Data& data, const DecodeRequest& request) {
    if (data.size() >= 8 && png_sig_cmp(data.data(), 0, 8) == 0)
        return decodePng(data, request);
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return decodeJpeg(data, request);
    return std::nullopt;
}

} // namespace

Size DecodedImage::displayedSize() const {
    // Orientations 5 to 8 swap the sides: 4000 × 3000 with orientation 6 shows as 3000 × 4000.
    const bool turned = orientation >= 5;
    return {static_cast<double>(turned ? height : width), static_cast<double>(turned ? width : height)};
}

std::optional<Size> decodedImageSize(const platform::Data& data) {
    // The default request keeps no pixels and does not read the orientation, so the sides are
    // those stored.
    const auto image = decode(data, {});
    if (!image)
        return std::nullopt;
    return Size{static_cast<double>(image->width), static_cast<double>(image->height)};
}

std::optional<DecodedImage> decodeImage(const platform::Data& data, std::uint32_t minimumShorterSide) {
    return decode(data, {maxPickedImagePixels, minimumShorterSide, true});
}

platform::Data encodeJpeg(const std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height,
                          int quality) {
    // A longer rgb is accepted and its surplus ignored; a shorter one would be read past its end.
    if (width == 0 || height == 0 || rgb.size() < std::size_t{width} * height * 3)
        throw std::invalid_argument("encodeJpeg: fewer pixels than the size needs");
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
    // Needs in_color_space set first, since the defaults depend on it, and would overwrite a
    // quality set earlier.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPLE*>(rgb.data() + std::size_t{info.next_scanline} * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Copied only after jpeg_finish_compress, which flushes the last bytes and sets buffer and
    // size. jpeg_mem_dest allocates with malloc and leaves the buffer to the caller, hence
    // std::free.
    platform::Data encoded(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return encoded;
}

} // namespace platform::ui
