// Picture decoding of a 4096 x 1024 PNG and JPEG (the largest size a label accepts):
// RasterAsset::Decode (Base64, header gate, decode, premultiply, bounds, hash) beside a
// plain libpng / libjpeg decode of the same file into BGRA rows.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/base/Base64.h"
#include "core/document/MediaRules.h"
#include "core/json/Json.h"
#include "render/budget/OperationBudget.h"
#include "render/raster/RasterAsset.h"

using namespace daduz;

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 1024;

// A photo-like picture: smooth gradients with a little noise, and a soft alpha ramp.
std::vector<uint8_t> Pattern(int channels) {
    // The cast widens the product before it is multiplied, so no step runs in int. Four channels
    // take 4096 × 1024 × 4 bytes = 16 MiB, three take 12 MiB.
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * channels);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // A linear congruential step that wraps modulo 2^32. The fixed seed gives the same
            // pixels on each run, so file sizes and decode work stay comparable; the top four bits
            // are used because the low ones repeat with short periods.
            seed = seed * 1103515245u + 12345u;
            const int noise = int(seed >> 28);  // 0..15
            uint8_t* p = &px[(size_t(y) * kWidth + x) * channels];
            // x / 16 reaches 255 at the right edge, so noise can push the sum past the top: x =
            // 4095 with noise 15 gives 270, stored as 14. Green wraps the same way at the bottom.
            p[0] = uint8_t((x / 16 + noise) & 0xFF);
            p[1] = uint8_t((y / 4 + noise) & 0xFF);
            p[2] = uint8_t(((x + y) / 24) & 0xFF);
            if (channels == 4) {
                // Alpha climbs from 64 at the left edge to 255 at x = 3820 (64 + 191) and stays
                // there, so most columns are translucent and give the premultiply step real work.
                p[3] = uint8_t(std::min(255, 64 + x / 20));
            }
        }
    }
    return px;
}

std::vector<uint8_t> EncodePng() {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    const std::vector<uint8_t> px = Pattern(4);
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call writes the bytes and
    // sets size to what it used. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr)) {
        throw std::runtime_error("png encode");
    }
    out.resize(size);
    return out;
}

std::vector<uint8_t> EncodeJpeg() {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates and grows the memory itself. The pointer and
    // size are final only after jpeg_finish_compress, and the caller then releases the buffer with
    // free.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so that is set first; they also reset the
    // quality, so 90 is set after them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    const std::vector<uint8_t> px = Pattern(3);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&px[size_t(c.next_scanline) * kWidth * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

const std::vector<uint8_t>& PngFile() {
    // Encoded once, at the first call. The benchmarks fetch the file before their timed loop, so
    // encoding is not measured.
    static const std::vector<uint8_t> file = EncodePng();
    return file;
}
const std::vector<uint8_t>& JpegFile() {
    static const std::vector<uint8_t> file = EncodeJpeg();
    return file;
}

JsonValue Element(const std::vector<uint8_t>& file, const char* mime) {
    JsonValue e = JsonValue::MakeObject();
    e.Set("imageBase64", JsonValue::String(Base64::Encode(file)));
    e.Set("imageMime", JsonValue::String(mime));
    return e;
}

void AssetDecode(benchmark::State& state, const std::vector<uint8_t>& file, const char* mime) {
    const JsonValue element = Element(file, mime);
    for (auto _ : state) {
        OperationBudget budget;
        auto asset = RasterAsset::Decode(element, budget);
        benchmark::DoNotOptimize(asset->PixelAt(kWidth - 1, kHeight - 1));
        asset->Dispose();
    }
    state.counters["file_MiB"] = double(file.size()) / (1 << 20);
    // Counts decoded pixels at four bytes each, 16 MiB an iteration, not the file's size. The
    // plain decoders count the same way, so the rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void HeaderGate(benchmark::State& state, const std::vector<uint8_t>& file, const char* mime) {
    const JsonValue element = Element(file, mime);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MediaRules::ValidateHeader(element).size());
    }
}

void BM_RasterAssetDecodePng(benchmark::State& s) {
    AssetDecode(s, PngFile(), "image/png");
}
void BM_RasterAssetDecodeJpeg(benchmark::State& s) {
    AssetDecode(s, JpegFile(), "image/jpeg");
}
void BM_ValidateHeaderPng(benchmark::State& s) {
    HeaderGate(s, PngFile(), "image/png");
}
void BM_ValidateHeaderJpeg(benchmark::State& s) {
    HeaderGate(s, JpegFile(), "image/jpeg");
}

void BM_PlainLibpngDecode(benchmark::State& state) {
    const std::vector<uint8_t>& file = PngFile();
    // Allocated once outside the loop, so the plain decode is not charged for its output buffer.
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // The begin call fills in the file's own format, so the wanted one is set after it and
        // before the finish call, which converts. Alpha stays straight, not premultiplied.
        image.format = PNG_FORMAT_BGRA;
        if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
            state.SkipWithError("libpng failed");
        }
        benchmark::DoNotOptimize(out.back());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void BM_PlainLibjpegDecode(benchmark::State& state) {
    const std::vector<uint8_t>& file = JpegFile();
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, file.data(), file.size());
        jpeg_read_header(&d, TRUE);
        // jpeg_read_header picks a default output colour space, so the override has to sit between
        // it and jpeg_start_decompress. The fourth byte is filled as opaque alpha.
        d.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = &out[size_t(d.output_scanline) * kWidth * 4];
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(out.back());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

}  // namespace

BENCHMARK(BM_RasterAssetDecodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLibpngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterAssetDecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLibjpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateHeaderPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateHeaderJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
