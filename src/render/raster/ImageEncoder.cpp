/*
 * Writes PNG and JPEG files into memory, one row at a time, from premultiplied BGRA pixels. Each
 * row first passes through UnpremultiplyRow into a scratch buffer in the byte order the libraries
 * take. For PngWithDecode, EncodePng also premultiplies the scratch row back into the caller's
 * pixels and gathers their bounds. Both libraries report errors by a long jump back into the
 * encoding function, which frees the library's state and then throws, or returns none when the PNG
 * cap was hit.
 */
#include "render/raster/ImageEncoder.h"

#include <png.h>
#include <stdio.h>
// jpeglib.h needs stdio's declarations first.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <stdexcept>

#include "render/raster/RasterCodec.h"

namespace daduz {

namespace {

// Writes three bytes a pixel when `opaque`, copying colours unchanged and ignoring alpha, and four
// otherwise.
void UnpremultiplyRow(const uint8_t* src, int32_t width, bool opaque, uint8_t* dst) {
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t b = src[0], g = src[1], r = src[2], a = src[3];
        if (opaque) {
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
            dst += 3;
        } else {
            // Full alpha needs no division, and zero alpha would divide by zero, so clear pixels
            // are stored as black.
            if (a == 255 || a == 0) {
                dst[0] = a ? r : 0;
                dst[1] = a ? g : 0;
                dst[2] = a ? b : 0;
            } else {
                // Divides with rounding to nearest: r = 64 at a = 128 gives (16320 + 64) / 128 =
                // 128. A colour above its alpha, such as 200 at 100, would give 510 and is held at
                // 255.
                dst[0] = static_cast<uint8_t>(std::min(255, (r * 255 + a / 2) / a));
                dst[1] = static_cast<uint8_t>(std::min(255, (g * 255 + a / 2) / a));
                dst[2] = static_cast<uint8_t>(std::min(255, (b * 255 + a / 2) / a));
            }
            dst[3] = a;
            dst += 4;
        }
        src += 4;
    }
}

// Encoder output up to a cap: output past it stops the encoder (and is never kept).
struct PngSink {
    std::vector<uint8_t> bytes;
    size_t limit;
    bool overflow = false;
};

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    // The stored size never exceeds the limit, so this subtraction can't wrap, while adding
    // `length` to the size could. With a limit of 100 and 90 bytes held, a chunk of 11 is refused
    // whole.
    if (length > sink->limit - sink->bytes.size()) {
        // Set before png_error, which doesn't return, so that the landing point can tell the cap
        // from a real failure.
        sink->overflow = true;
        png_error(png, "PNG over the cap");
    }
    sink->bytes.insert(sink->bytes.end(), data, data + length);
}

// With a null flush function libpng would fall back to its stdio one, which takes the I/O pointer
// for a FILE.
void PngFlush(png_structp) {}

// The encoder; when `decoded` is set, each row's straight pixels, exactly as libpng
// stores them, are premultiplied into it as the decoder would (it may be the source), and
// their boxes gathered while the row is at hand.
std::optional<std::vector<uint8_t>> EncodePng(const ImageView& image, bool opaque,
                                              const ImageEncoder::PngSettings& settings,
                                              uint32_t* decoded, PixelBounds* bounds) {
    PngSink sink{{}, settings.Limit};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        throw std::bad_alloc();
    }
    png_infop info = png_create_info_struct(png);
    // Built before setjmp because a long jump runs no destructors; declared here, the buffer is
    // released by the throw or return that follows. Four bytes a pixel fit both layouts.
    std::vector<uint8_t> row(static_cast<size_t>(image.Width) * 4);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (sink.overflow) {
            return std::nullopt;
        }
        throw std::runtime_error("PNG encoding failed");
    }
    png_set_write_fn(png, &sink, PngWrite, PngFlush);
    png_set_IHDR(png, info, image.Width, image.Height, 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (settings.UpFilter) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    }
    png_set_compression_level(png, settings.Level);
    png_write_info(png, info);
    for (int32_t y = 0; y < image.Height; ++y) {
        UnpremultiplyRow(image.Pixels + int64_t(y) * image.Stride, image.Width, opaque, row.data());
        png_write_row(png, row.data());
        // Runs only once the row is encoded, since `decoded` may be the source itself; later rows
        // are still untouched. `bounds` must be given whenever `decoded` is.
        if (decoded != nullptr) {
            uint32_t* out = decoded + int64_t(y) * image.Width;
            RasterCodec::PremultiplyRgba(row.data(), static_cast<size_t>(image.Width), out);
            bounds->Row(out, y);
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::move(sink.bytes);
}

struct JpegError {
    // Must stay the first member: JpegFail casts libjpeg's pointer to it back to the whole struct.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void JpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

}  // namespace

std::vector<uint8_t> ImageEncoder::Png(const ImageView& image, bool opaque) {
    // The default limit is the largest size_t, so the result is always present.
    return *Png(image, opaque, PngSettings{});
}

std::optional<std::vector<uint8_t>> ImageEncoder::Png(const ImageView& image, bool opaque,
                                                      const PngSettings& settings) {
    return EncodePng(image, opaque, settings, nullptr, nullptr);
}

std::optional<EncodedPng> ImageEncoder::PngWithDecode(std::unique_ptr<uint32_t[]> pixels,
                                                      int32_t width, int32_t height,
                                                      const PngSettings& settings) {
    // On a little-endian machine an ARGB32 word lies in memory as B, G, R, A, the order the view
    // promises.
    const ImageView view{reinterpret_cast<const uint8_t*>(pixels.get()), width, height, width * 4};
    PixelBounds bounds(width, height);
    std::optional<std::vector<uint8_t>> file =
        EncodePng(view, false, settings, pixels.get(), &bounds);
    if (!file) {
        return std::nullopt;
    }
    return EncodedPng(std::make_shared<const std::vector<uint8_t>>(std::move(*file)),
                      std::move(pixels), width, height, bounds);
}

std::vector<uint8_t> ImageEncoder::Jpeg(const ImageView& image, int quality) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    // libjpeg's own handler ends the process, and a replacement must not return to the library.
    err.mgr.error_exit = JpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> row(static_cast<size_t>(image.Width) * 3);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(buffer);
        throw std::runtime_error("JPEG encoding failed");
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates and grows this buffer with malloc but leaves it to the caller, hence the
    // free on both ways out.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.Width);
    cinfo.image_height = static_cast<JDIMENSION>(image.Height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which drives the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        UnpremultiplyRow(image.Pixels + int64_t(cinfo.next_scanline) * image.Stride, image.Width,
                         true, row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Copied only after finishing, which writes the last bytes and sets `size`.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return out;
}

}  // namespace daduz
