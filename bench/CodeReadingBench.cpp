// Reading marking codes from pictures and PDFs: one A4 page at 2048 px with 40 GS1 DataMatrix
// symbols read by our reader beside zxing-cpp's ReadBarcodes (DataMatrix only) on the same
// bitmap (Debian's zxing-cpp 1.4 finds at most one DataMatrix symbol a call, so the floor
// reads each label's cell of the page), and hostile pictures of 33,554,432 pixels (noise, a checkerboard, nested rings)
// that must end within 10 s, read or given up by the work budget; a PDF of code labels (40 a
// page) read whole beside the floor of rendering each page, decoding its PNG and running
// zxing-cpp on it, with the peak resident memory after 64 and after 256 pages.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/resource.h>

#include <ZXing/ReadBarcode.h>

#include <cairo-pdf.h>

#include <chrono>
#include <cstring>
#include <random>

#include "BenchMeasures.h"
#include "render/pdf/PdfPages.h"

#include "codes/DataMatrixFixtures.h"
#include "codes/DataMatrixReader.h"
#include "codes/HonestPdfCodes.h"

namespace {

using daduz::DataMatrixReader;
using daduz::HonestPdfCodes;

struct Page {
    std::vector<uint8_t> Png;
    std::vector<uint8_t> Grey;
    int Width = 1448;
    int Height = 2048;
    std::vector<std::string> Texts;
};

// 40 code labels (5 columns × 8 rows), each a GS1 DataMatrix of about 5 pixels a module
// and a line of text.
const Page& A4() {
    static const Page page = [] {
        Page p;
        daduz::testing::FixtureFolder folder;
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.Width, p.Height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int i = 0; i < 40; ++i) {
            char serial[16];
            std::snprintf(serial, sizeof serial, "Ab%05dXyZ%02d", i * 7919 % 100000, i);
            const std::string data =
                std::string("[01]04600000000008[21]") + serial + "[91]EE10[92]" +
                "dGVzdGtleXRlc3RrZXl0ZXN0a2V5dGVzdGtleXRlc3RrZXl0ZXN0a2V5dGVzdGtleXQ=";
            const auto m = daduz::testing::ZintModules(folder, data, "--gs1 --gssep --square");
            const double x0 = 40 + (i % 5) * 280;
            const double y0 = 40 + (i / 5) * 250;
            cairo_set_source_rgb(cr, 0, 0, 0);
            for (size_t r = 0; r < m.size(); ++r) {
                for (size_t c = 0; c < m[r].size(); ++c) {
                    if (m[r][c]) {
                        cairo_rectangle(cr, x0 + c * 5, y0 + r * 5, 5, 5);
                    }
                }
            }
            cairo_fill(cr);
            cairo_move_to(cr, x0, y0 + m.size() * 5 + 24);
            cairo_set_font_size(cr, 14);
            cairo_show_text(cr, serial);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const auto* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        p.Grey.resize(static_cast<size_t>(p.Width) * p.Height);
        for (int y = 0; y < p.Height; ++y) {
            for (int x = 0; x < p.Width; ++x) {
                uint32_t v;
                std::memcpy(&v, data + y * stride + x * 4, 4);
                p.Grey[y * p.Width + x] = static_cast<uint8_t>(
                    (299 * ((v >> 16) & 0xFF) + 587 * ((v >> 8) & 0xFF) + 114 * (v & 0xFF)) /
                    1000);
            }
        }
        const std::string path = (folder / "page.png").string();
        cairo_surface_write_to_png(surface, path.c_str());
        cairo_surface_destroy(surface);
        p.Png = daduz::testing::Bytes(daduz::testing::Slurp(path));
        p.Texts = HonestPdfCodes::ReadPicture(p.Png).Texts;
        return p;
    }();
    return page;
}

void BM_PageZxingFloor(benchmark::State& state) {
    const Page& page = A4();
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (int i = 0; i < 40; ++i) {
            const int x0 = 40 + (i % 5) * 280 - 20;
            const int y0 = 40 + (i / 5) * 250 - 20;
            const ZXing::ImageView view(page.Grey.data() + y0 * page.Width + x0, 260, 240,
                                        ZXing::ImageFormat::Lum, page.Width);
            found += ZXing::ReadBarcodes(view, hints).size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["symbols"] = static_cast<double>(found);
}
BENCHMARK(BM_PageZxingFloor)->Unit(benchmark::kMillisecond);

void BM_PageReadPicture(benchmark::State& state) {
    const Page& page = A4();
    size_t found = 0;
    for (auto _ : state) {
        found = HonestPdfCodes::ReadPicture(page.Png).Texts.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["symbols"] = static_cast<double>(found);
}
BENCHMARK(BM_PageReadPicture)->Unit(benchmark::kMillisecond);

// The reader alone on the thresholded bitmap (no PNG decoding).
void BM_PageReaderOnly(benchmark::State& state) {
    const Page& page = A4();
    std::vector<uint8_t> dark(page.Grey.size());
    for (size_t i = 0; i < dark.size(); ++i) {
        dark[i] = page.Grey[i] < 128 ? 1 : 0;
    }
    size_t found = 0;
    for (auto _ : state) {
        found = DataMatrixReader::Read(dark, page.Width, page.Height).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["symbols"] = static_cast<double>(found);
}
BENCHMARK(BM_PageReaderOnly)->Unit(benchmark::kMillisecond);

// 8192 × 4096 = 33,554,432 pixels, the largest picture a page may be.
constexpr int kW = 8192;
constexpr int kH = 4096;

std::vector<uint8_t> Hostile(int kind) {
    std::vector<uint8_t> dark(static_cast<size_t>(kW) * kH);
    std::mt19937 random(7);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            uint8_t v = 0;
            switch (kind) {
                case 0:  // noise, half dark
                    v = random() & 1;
                    break;
                case 1:  // a one-pixel checkerboard
                    v = (x + y) & 1;
                    break;
                case 2:  // an eight-pixel checkerboard
                    v = ((x / 8) + (y / 8)) & 1;
                    break;
                default: {  // nested square rings, one pixel wide, one apart
                    const int d = std::min(std::min(x, kW - 1 - x), std::min(y, kH - 1 - y));
                    v = (d % 2 == 0) ? 1 : 0;
                    break;
                }
            }
            dark[static_cast<size_t>(y) * kW + x] = v;
        }
    }
    return dark;
}

void BM_Hostile(benchmark::State& state) {
    const std::vector<uint8_t> dark = Hostile(static_cast<int>(state.range(0)));
    bool exhausted = false;
    size_t found = 0;
    for (auto _ : state) {
        try {
            found = DataMatrixReader::Read(dark, kW, kH).size();
        } catch (const DataMatrixReader::WorkExhausted&) {
            exhausted = true;
        }
    }
    state.counters["exhausted"] = exhausted ? 1 : 0;
    state.counters["symbols"] = static_cast<double>(found);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = usage.ru_maxrss / 1024.0;
}
BENCHMARK(BM_Hostile)
    ->ArgName("noise0_check1_check8_2_rings3")
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The 40 symbols of the page as 1-pixel-a-module images: the PDF holds each once and
// shows it on every page, so 256 pages stay within the reader's 16 MiB file limit.
std::string CodePdf(int pages) {
    static daduz::testing::FixtureFolder folder;
    const std::string path = (folder / ("codes-" + std::to_string(pages) + ".pdf")).string();
    if (std::filesystem::exists(path)) {
        return path;
    }
    std::vector<cairo_surface_t*> symbols;
    for (int i = 0; i < 40; ++i) {
        const std::string data = "[01]04600000000008[21]Pdf" + std::to_string(100000 + i) +
                                 "xYz[91]EE10[92]dGVzdGtleXRlc3RrZXl0ZXN0a2V5dGVzdA==";
        const auto m = daduz::testing::ZintModules(folder, data, "--gs1 --gssep --square");
        cairo_surface_t* image = cairo_image_surface_create(
            CAIRO_FORMAT_RGB24, static_cast<int>(m[0].size()), static_cast<int>(m.size()));
        auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
        const int stride = cairo_image_surface_get_stride(image) / 4;
        for (size_t r = 0; r < m.size(); ++r) {
            for (size_t c = 0; c < m[r].size(); ++c) {
                px[r * stride + c] = m[r][c] ? 0x000000 : 0xFFFFFF;
            }
        }
        cairo_surface_mark_dirty(image);
        symbols.push_back(image);
    }
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.28, 841.89);
    cairo_t* cr = cairo_create(surface);
    for (int page = 0; page < pages; ++page) {
        for (int i = 0; i < 40; ++i) {
            cairo_save(cr);
            cairo_translate(cr, 20 + (i % 5) * 115, 20 + (i / 5) * 102);
            cairo_scale(cr, 2.2, 2.2);
            cairo_set_source_surface(cr, symbols[i], 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    for (cairo_surface_t* image : symbols) {
        cairo_surface_destroy(image);
    }
    return path;
}

// A run's peak leaves out the fixture making before it.
using daduz::bench::PeakMb;
using daduz::bench::ResetPeak;

// Every page rendered through PdfPages as the reader does, its PNG decoded by cairo and
// read by zxing-cpp.
void BM_PdfFloor(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const auto selection = daduz::Paths::Selection::Make(CodePdf(pages), false);
    state.counters["start_rss_mb"] = ResetPeak();
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
    for (auto _ : state) {
        for (int page = 1; page <= pages; ++page) {
            const auto image = daduz::PdfPages::Render(selection, page, 2048).get();
            struct Reader {
                const std::vector<uint8_t>* Bytes;
                size_t At = 0;
            } reader{image.Png.get()};
            cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
                [](void* closure, unsigned char* out, unsigned int n) {
                    auto* r = static_cast<Reader*>(closure);
                    if (r->At + n > r->Bytes->size()) {
                        return CAIRO_STATUS_READ_ERROR;
                    }
                    std::memcpy(out, r->Bytes->data() + r->At, n);
                    r->At += n;
                    return CAIRO_STATUS_SUCCESS;
                },
                &reader);
            const int w = cairo_image_surface_get_width(s);
            const int h = cairo_image_surface_get_height(s);
            const int stride = cairo_image_surface_get_stride(s);
            const ZXing::ImageView view(cairo_image_surface_get_data(s), w, h,
                                        ZXing::ImageFormat::BGRX, stride);
            benchmark::DoNotOptimize(ZXing::ReadBarcodes(view, hints).size());
            cairo_surface_destroy(s);
        }
    }
    state.counters["peak_rss_mb"] = PeakMb();
}
BENCHMARK(BM_PdfFloor)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PdfRead(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const auto selection = daduz::Paths::Selection::Make(CodePdf(pages), false);
    size_t lines = 0;
    state.counters["start_rss_mb"] = ResetPeak();
    for (auto _ : state) {
        lines = HonestPdfCodes::Read(selection).get().Lines.size();
    }
    state.counters["codes"] = static_cast<double>(lines);
    state.counters["peak_rss_mb"] = PeakMb();
}
BENCHMARK(BM_PdfRead)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
