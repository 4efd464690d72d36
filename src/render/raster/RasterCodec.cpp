#include "render/raster/RasterCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
// jerror.h needs jpeglib.h first.
#include <jerror.h>
#include <png.h>

namespace daduz {

namespace {

// libpng and libjpeg report errors by longjmp; the functions that call them keep only
// trivially destructible locals between setjmp and the last library call.

struct PngSource {
    const uint8_t* data;
    size_t left;
};

void PngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->left) {
        png_error(png, "truncated");
    }
    std::memcpy(out, src->data, n);
    src->data += n;
    src->left -= n;
}

void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// Byte order B, G, R, A to the native 0xAARRGGBB word, premultiplied (in place).
void PremultiplyBgra(uint32_t* pixels, size_t count) {
    auto* bytes = reinterpret_cast<uint8_t*>(pixels);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + 4 * i;
        pixels[i] = RasterCodec::Premultiplied(p[2], p[1], p[0], p[3]);
    }
}

bool PngRows(png_structp png, png_infop info, PngSource* src, int32_t width, int32_t height,
             png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, src, PngRead);
    // The header gate already bounded the size each caller allows (a label's picture, a
    // page of codes); libpng holds to the very size the gate passed, and its own
    // allocations stay small.
    png_set_user_limits(png, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height));
    png_set_chunk_malloc_max(png, 8u << 20);
    // Text, profiles and metadata are never shown: skip them unread, so a compressed text
    // chunk cannot inflate into memory.
    static const png_byte kIgnored[] = "iCCP\0zTXt\0iTXt\0tEXt\0sPLT\0eXIf\0hIST\0pCAL\0sCAL\0";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnored,
                                static_cast<int>(sizeof kIgnored / 5));
    png_read_info(png, info);
    png_uint_32 w = 0;
    png_uint_32 h = 0;
    int depth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);
    if (w != static_cast<png_uint_32>(width) || h != static_cast<png_uint_32>(height)) {
        return false;
    }
    // Colours pass through as stored: no gamma or colour-profile conversion.
    png_set_expand(png);  // palette to RGB, low grey depths to 8 bits, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
        return false;
    }
    png_read_image(png, rows);
    return true;
}

}  // namespace

bool RasterCodec::DecodePng(std::span<const uint8_t> file, int32_t width, int32_t height,
                            uint32_t* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        rows[y] = reinterpret_cast<png_bytep>(out + static_cast<size_t>(y) * width);
    }
    PngSource src{file.data(), file.size()};
    const bool ok = PngRows(png, info, &src, width, height, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    if (ok) {
        PremultiplyBgra(out, static_cast<size_t>(width) * height);
    }
    return ok;
}

void RasterCodec::PremultiplyRgba(const uint8_t* rgba, size_t count, uint32_t* out) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = rgba + 4 * i;
        out[i] = Premultiplied(p[0], p[1], p[2], p[3]);
    }
}

namespace {

struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool ranOut;     // the data ended and an end marker was supplied
    bool hitMarker;  // entropy-coded data ended before the pixels it codes
};

JpegError* ErrorOf(j_common_ptr cinfo) {
    return reinterpret_cast<JpegError*>(cinfo->err);
}

void JpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(ErrorOf(cinfo)->jump, 1);
}

void JpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER) {
        ErrorOf(cinfo)->hitMarker = true;
    }
}

void JpegInitSource(j_decompress_ptr) {}

// The whole file is in memory, so running out means the file ends there. The decoder
// reads ahead, so a file that lacks only its end marker gets one; whether pixels were
// lost is told by JWRN_HIT_MARKER (Huffman coding, one scan) or cannot be told at all.
boolean JpegFill(j_decompress_ptr cinfo) {
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    JpegError* err = ErrorOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (err->ranOut) {
        cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
    }
    err->ranOut = true;
    cinfo->src->next_input_byte = kEnd;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void JpegSkip(j_decompress_ptr cinfo, long n) {
    jpeg_source_mgr* src = cinfo->src;
    while (n > 0) {
        if (static_cast<unsigned long>(n) <= src->bytes_in_buffer) {
            src->next_input_byte += n;
            src->bytes_in_buffer -= static_cast<size_t>(n);
            return;
        }
        n -= static_cast<long>(src->bytes_in_buffer);
        JpegFill(cinfo);
    }
}
void JpegTerm(j_decompress_ptr) {}

// A progressive file may carry any number of scans, each a pass over the whole
// coefficient buffer; real encoders write about a dozen.
constexpr int kMaxScans = 500;

void JpegProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        cinfo->err->error_exit(cinfo);
    }
}

bool JpegRows(jpeg_decompress_struct* cinfo, JpegError* err, jpeg_source_mgr* src,
              jpeg_progress_mgr* progress, std::span<const uint8_t> file, int32_t width,
              int32_t height, uint32_t* out) {
    if (setjmp(err->jump)) {
        return false;
    }
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = 96L << 20;
    src->init_source = JpegInitSource;
    src->fill_input_buffer = JpegFill;
    src->skip_input_data = JpegSkip;
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = JpegTerm;
    src->next_input_byte = file.data();
    src->bytes_in_buffer = file.size();
    cinfo->src = src;
    progress->progress_monitor = JpegProgress;
    cinfo->progress = progress;
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    if (cinfo->image_width != static_cast<JDIMENSION>(width) ||
        cinfo->image_height != static_cast<JDIMENSION>(height)) {
        return false;
    }
    const bool cmyk = cinfo->num_components == 4;
    // Adobe writes CMYK inverted (0 is full ink); other CMYK files store plain ink.
    const bool inverted = cinfo->saw_Adobe_marker;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    cinfo->dct_method = JDCT_ISLOW;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != static_cast<JDIMENSION>(width) ||
        cinfo->output_height != static_cast<JDIMENSION>(height) || cinfo->output_components != 4) {
        return false;
    }
    while (cinfo->output_scanline < cinfo->output_height) {
        auto* row =
            reinterpret_cast<JSAMPROW>(out + static_cast<size_t>(cinfo->output_scanline) * width);
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            return false;
        }
        if (err->hitMarker) {
            return false;
        }
        uint32_t* px = reinterpret_cast<uint32_t*>(row);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + 4 * x;
            uint32_t r, g, b;
            if (cmyk) {
                const uint32_t c = inverted ? p[0] : 255 - p[0];
                const uint32_t m = inverted ? p[1] : 255 - p[1];
                const uint32_t y = inverted ? p[2] : 255 - p[2];
                const uint32_t k = inverted ? p[3] : 255 - p[3];
                r = RasterCodec::MulDiv255(c, k);
                g = RasterCodec::MulDiv255(m, k);
                b = RasterCodec::MulDiv255(y, k);
            } else {
                r = p[2];
                g = p[1];
                b = p[0];
            }
            px[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    // Arithmetic decoding reads zeros past the end without a warning, so it cannot tell
    // either.
    return !err->hitMarker &&
           !(err->ranOut && (jpeg_has_multiple_scans(cinfo) || cinfo->arith_code));
}

}  // namespace

bool RasterCodec::DecodeJpeg(std::span<const uint8_t> file, int32_t width, int32_t height,
                             uint32_t* out) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_source_mgr src;
    jpeg_progress_mgr progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&src, 0, sizeof src);
    std::memset(&progress, 0, sizeof progress);
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JpegErrorExit;
    err.base.emit_message = JpegMessage;
    err.ranOut = false;
    err.hitMarker = false;
    const bool ok = JpegRows(&cinfo, &err, &src, &progress, file, width, height, out);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

}  // namespace daduz
