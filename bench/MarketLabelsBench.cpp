// Marketplace label pages: reading a 256-page label PDF as label pages beside rendering
// every page of it at 2048 px through the PDF page reader alone, and fitting a Wildberries
// sticker onto a 58 × 40 mm roll at 203 dpi beside a bare cairo scale of the same picture
// and the 1-bit threshold. Goals: ≤ 1.1× and ≤ 1.2× of their floors.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "core/base/FileBytes.h"
#include "core/document/Program.h"
#include "core/storage/Paths.h"
#include "integrations/print/IntegrationDaduzPrint.h"
#include "render/pdf/PdfPages.h"
#include "render/raster/RasterCodec.h"

namespace {

using namespace daduz;
namespace fs = std::filesystem;

const std::string kData = DADUZ_TEST_DATA;

struct Fixture {
    fs::path folder;
    std::string pdf;      // 256 pages of the three-code Ozon file
    std::string sticker;  // 464 × 320 px
    DaduzPrinterProfile roll;

    Fixture() {
        folder = fs::temp_directory_path() / ("daduz-market-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder / "home");
        ::setenv("XDG_DATA_HOME", (folder / "home").c_str(), 1);
        Paths::ResetRootForTesting();
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        const std::string source = kData + "/integrations/ozon-3-codes.pdf";
        std::string pages;
        for (int i = 0; i < 86; ++i) {
            pages += " " + bench::Quote(source) + " 1-3";
        }
        const std::string many = (folder / "many.pdf").string();
        const std::string out = (folder / "256.pdf").string();
        bench::Sh("qpdf --empty --pages" + pages + " -- " + bench::Quote(many));
        bench::Sh("qpdf " + bench::Quote(many) + " --pages " + bench::Quote(many) + " 1-256 -- " +
                  bench::Quote(out));
        pdf = FileBytes::ReadAll(out, 1 << 26);
        sticker = FileBytes::ReadAll(kData + "/integrations/labels/wb-11-58x40.png", 1 << 24);
        roll.Dpi = 203;
        roll.DaduzWidthMm = 58;
        roll.DaduzHeightMm = 40;
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Fixture& F() {
    static Fixture fixture;
    return fixture;
}

void BM_Floor_RenderEveryPage(benchmark::State& state) {
    const fs::path path = F().folder / "256.pdf";
    const Paths::Selection selection = Paths::Selection::Make(path.string(), false);
    double ms = 0;
    for (auto _ : state) {
        ms = bench::Ms([&] {
            const int count = PdfPages::Inspect(selection, 1).get().Count;
            for (int n = 1; n <= count; ++n) {
                benchmark::DoNotOptimize(PdfPages::Render(selection, n, 2048).get());
            }
        });
    }
    bench::Floors()["render"] = ms;
    state.counters["ms"] = ms;
}

void BM_CapturePages256(benchmark::State& state) {
    const IntegrationDaduzFile file = IntegrationDaduzFile::Single(F().pdf, "pdf");
    double ms = 0;
    for (auto _ : state) {
        ms = bench::Ms([&] {
            benchmark::DoNotOptimize(IntegrationDaduzPrint::CapturePagesNow(file, "Ozon", {}));
        });
    }
    state.counters["ms"] = ms;
    bench::Ratio(state, "render", ms);
}

void BM_Floor_CairoScaleAndThreshold(benchmark::State& state) {
    const std::string& png = F().sticker;
    const int pw = 464;
    const int ph = 320;
    const int W = F().roll.WidthDots();
    const int H = F().roll.HeightDots();
    const auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    double ms = 0;
    const int rounds = 200;
    for (auto _ : state) {
        ms = bench::Ms([&] {
            for (int i = 0; i < rounds; ++i) {
                std::vector<uint32_t> pixels(size_t(pw) * ph);
                RasterCodec::DecodePng(bytes, pw, ph, pixels.data());
                cairo_surface_t* picture = cairo_image_surface_create_for_data(
                    reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, pw, ph, pw * 4);
                cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
                cairo_t* cr = cairo_create(target);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_paint(cr);
                const double scale = std::min(double(W) / pw, double(H) / ph);
                cairo_translate(cr, W / 2.0, H / 2.0);
                cairo_scale(cr, scale, scale);
                cairo_set_source_surface(cr, picture, -pw / 2.0, -ph / 2.0);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
                cairo_paint(cr);
                cairo_surface_flush(target);
                const MonoRaster raster = MonoRaster::FromBgra(
                    {cairo_image_surface_get_data(target), size_t(cairo_image_surface_get_stride(target)) * H},
                    W, H, cairo_image_surface_get_stride(target), 128, nullptr);
                benchmark::DoNotOptimize(raster);
                cairo_destroy(cr);
                cairo_surface_destroy(target);
                cairo_surface_destroy(picture);
            }
        });
    }
    bench::Floors()["fit"] = ms;
    state.counters["ms"] = ms;
}

void BM_FitPicture(benchmark::State& state) {
    double ms = 0;
    const int rounds = 200;
    for (auto _ : state) {
        ms = bench::Ms([&] {
            for (int i = 0; i < rounds; ++i) {
                benchmark::DoNotOptimize(IntegrationDaduzPrint::FitPicture(F().sticker, F().roll));
            }
        });
    }
    state.counters["ms"] = ms;
    bench::Ratio(state, "fit", ms);
}

BENCHMARK(BM_Floor_RenderEveryPage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapturePages256)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_CairoScaleAndThreshold)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitPicture)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
