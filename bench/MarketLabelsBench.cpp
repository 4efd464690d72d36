// Marketplace label pages: reading a 256-page label PDF as label pages beside rendering
// every page of it at 2048 px through the PDF page reader alone (goal ≤ 1.1×); printing 1000
// sticker pages (58 × 40 mm, 203 dpi) to a private cupsd queue beside sending the same
// rasters, fitted beforehand, through the label printer run (≤ 1.2×); the peak memory of
// fitting 1000 pages of 100 × 150 mm at 600 dpi, all rasters first, beside the rasters' own
// size (≤ 1.5 GB); and fitting a sticker onto the roll beside a bare cairo scale of the same
// picture and the 1-bit threshold (≤ 1.2×). Printing waits for no printer: pacing is off.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "core/base/FileBytes.h"
#include "core/document/Program.h"
#include "core/storage/Paths.h"
#include "integrations/print/IntegrationDaduzPrint.h"
#include "print/NoPacingTimer.h"
#include "render/pdf/PdfPages.h"
#include "render/raster/RasterCodec.h"
#include "print/LoopbackListener.h"
#include "print/PrivateCupsd.h"
#include "print/runs/HeadlessPrintDialogs.h"

namespace {

using namespace daduz;
namespace fs = std::filesystem;

const std::string kData = DADUZ_TEST_DATA;

// Files and the printer profile shared by the benchmarks below, built once and removed with the
// static that holds them.
struct Fixture {
    fs::path folder;
    std::string pdf;      // 256 pages of the three-code Ozon file
    std::string sticker;  // 464 × 320 px
    DaduzPrinterProfile roll;

    Fixture() {
        // The process id keeps two runs at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("daduz-market-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder / "home");
        ::setenv("XDG_DATA_HOME", (folder / "home").c_str(), 1);
        Paths::ResetRootForTesting();
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        const std::string source = kData + "/integrations/ozon-3-codes.pdf";
        std::string pages;
        // Pages 1-3 taken 86 times make 258, the first multiple of three past 256; the second qpdf
        // run cuts the result to pages 1-256.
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
        // At 203 dpi, 58 mm is about 463.5 dots and 40 mm about 319.7, close to the sticker's 464
        // × 320 px, so fitting it hardly changes its scale.
        roll.Dpi = 203;
        roll.DaduzWidthMm = 58;
        roll.DaduzHeightMm = 40;
    }
    // The error-code overload keeps a failed removal from throwing out of a destructor.
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// Built on the first call rather than at program start, so kData above is already initialised when
// the constructor reads it.
Fixture& F() {
    static Fixture fixture;
    return fixture;
}

// Stores its time under "render", which BM_CapturePages256 divides by, so it has to run first.
void BM_Floor_RenderEveryPage(benchmark::State& state) {
    const fs::path path = F().folder / "256.pdf";
    const Paths::Selection selection = Paths::Selection::Make(path.string(), false);
    double ms = 0;
    for (auto _ : state) {
        ms = bench::Ms([&] {
            // The page count is read inside the timing too. Pages are numbered from 1, and each
            // result is taken with get() before the next page is asked for, so the pages are not
            // rendered side by side.
            const int count = PdfPages::Inspect(selection, 1).get().Count;
            for (int n = 1; n <= count; ++n) {
                benchmark::DoNotOptimize(PdfPages::Render(selection, n, 2048).get());
            }
        });
    }
    bench::Floors()["render"] = ms;
    state.counters["ms"] = ms;
}

// Works from the PDF's bytes held in memory, while its floor is given the path of the same file.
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

// The least a fit has to do: decode, scale onto white, threshold. The result is stored under "fit"
// for BM_FitPicture.
void BM_Floor_CairoScaleAndThreshold(benchmark::State& state) {
    const std::string& png = F().sticker;
    const int pw = 464;
    const int ph = 320;
    const int W = F().roll.WidthDots();
    const int H = F().roll.HeightDots();
    // A view of the fixture's string, not a copy; the fixture outlives the loop.
    const auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    double ms = 0;
    // The stored time is for all 200 fits together. BM_FitPicture must use the same number, or the
    // ratio of the two means nothing.
    const int rounds = 200;
    for (auto _ : state) {
        ms = bench::Ms([&] {
            for (int i = 0; i < rounds; ++i) {
                std::vector<uint32_t> pixels(size_t(pw) * ph);
                RasterCodec::DecodePng(bytes, pw, ph, pixels.data());
                // The surface borrows the pixel vector instead of copying it. Its stride is four
                // bytes a pixel, 1856 for a width of 464.
                cairo_surface_t* picture = cairo_image_surface_create_for_data(
                    reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, pw, ph, pw * 4);
                cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
                cairo_t* cr = cairo_create(target);
                // A new ARGB32 surface is fully transparent. Painting it white first gives a
                // defined paper colour to the margins the picture does not cover.
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_paint(cr);
                // The smaller factor keeps the whole picture on the label. On a target of 400 ×
                // 320 the factors would be 0.862 and 1; 0.862 gives a picture 400 × 276 with 22
                // empty rows above and below.
                const double scale = std::min(double(W) / pw, double(H) / ph);
                // The origin moves to the middle of the label before scaling, and the picture is
                // then placed half its own size back, in picture pixels. Its centre so lands on
                // the label's centre at any scale; scaling first would scale the shift as well.
                cairo_translate(cr, W / 2.0, H / 2.0);
                cairo_scale(cr, scale, scale);
                cairo_set_source_surface(cr, picture, -pw / 2.0, -ph / 2.0);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
                cairo_paint(cr);
                // Cairo may still hold drawing back; the flush completes it before the pixels are
                // read directly below.
                cairo_surface_flush(target);
                const MonoRaster raster = MonoRaster::FromBgra(
                    {cairo_image_surface_get_data(target), size_t(cairo_image_surface_get_stride(target)) * H},
                    W, H, cairo_image_surface_get_stride(target), 128, nullptr);
                benchmark::DoNotOptimize(raster);
                // The picture has to be destroyed inside the loop body, since the vector it draws
                // from is freed at the end of it.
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

using test::NoPacing;

// Members are built in order and destroyed in reverse, so the listener exists before the queue is
// pointed at it and is still there when cupsd goes down.
struct Rig {
    test::LoopbackListener listener{test::LoopbackListener::Mode::Read, 0, false};
    test::PrivateCupsd cupsd;
    NoPacing timer;
    HeadlessPrintDialogs dialogs;
    DaduzPrinterRoute route;
    IntegrationDaduzPrint::Pages pages;
    Rig() {
        cupsd.AddQueue("Bench", listener.Uri());
        route.Queue = "Bench";
        route.DisplayName = "Bench";
        // A copy of the shared roll; the changes below stay in this route.
        route.Profile = F().roll;
        route.Profile.Id = "bench";
        route.Profile.Revision = 1;
        route.Profile.Language = PrinterLanguage::Tspl;
        route.Profile.Media = MediaSensing::Gap;
        route.Profile.GapMm = 2;
        route.Profile.SpeedIps = 8;
        route.Profile.Density = 8;
        // A sticker without a code: 1000 of one code would be refused as printed twice.
        const std::string plain = (F().folder / "plain.png").string();
        bench::Sh("convert -size 464x320 xc:white -fill black -draw 'rectangle 40,40 420,280' " +
                  bench::Quote(plain));
        const IntegrationDaduzFile one = IntegrationDaduzFile::Single(FileBytes::ReadAll(plain, 1 << 24), "png")
                                             .WithPartSizeMm(IntegrationDaduzFile::SizeMm{58, 40});
        // Captured once, so the setup does not decode the sticker 1000 times. Each entry below is
        // still a JsonValue object of its own rather than one pointer repeated.
        const JsonValue page = *IntegrationDaduzPrint::CapturePagesNow(one, "WB", {}).at(0);
        for (int i = 0; i < 1000; ++i) {
            pages.push_back(std::make_shared<const JsonValue>(page));
        }
    }
    // Lends out the rig's dialogs and its timer without pacing by address, so the rig must outlive
    // any run started with them.
    DirectPrintProgress::Ui Ui() { return {&dialogs, nullptr, &timer}; }
};

// Building the rig builds the fixture first if needed, so the fixture is destroyed after it: cupsd
// is gone before the folder is removed.
Rig& R() {
    static Rig rig;
    return rig;
}

// Sends the same number of labels as BM_PrintPages1000, but fits only one page and copies its
// raster for the rest. That one fit and the copies are part of the floor.
void BM_Floor_SendFittedRasters(benchmark::State& state) {
    Rig& rig = R();
    double ms = 0;
    for (auto _ : state) {
        ms = bench::Ms([&] {
            auto rasters = std::make_shared<std::vector<MonoRaster>>();
            const MonoRaster one = IntegrationDaduzPrint::FitPage(*rig.pages[0], rig.route.Profile);
            rasters->assign(rig.pages.size(), one);
            DirectPrintProgress::Job job;
            job.Route = rig.route;
            job.Count = int32_t(rig.pages.size());
            job.Kind = "integration";
            const DaduzPrinterRoute route = rig.route;
            // Called for one label at a time with its index. The rasters are held through a shared
            // pointer and the route by value, so the callback does not depend on this block's
            // locals.
            job.Label = [rasters, route](int32_t i, bool first) {
                return DaduzPrinterRoute::Commands(route, (*rasters)[size_t(i)], first, 1);
            };
            WorkQueue loop;
            const DirectPrintProgress::Result result = RunToEnd(loop, DirectPrintProgress::RunCommands(rig.Ui(), job));
            // Fewer labels handed over than asked for is a failure even when no problem is
            // reported; the message then ends after the colon.
            if (result.Problem || result.Handed != job.Count) {
                state.SkipWithError(("the floor did not send: " + result.Problem.value_or("")).c_str());
            }
        });
    }
    bench::Floors()["send"] = ms;
    state.counters["ms"] = ms;
}

// Starts from the captured pages, so unlike the floor its time includes turning all of them into
// rasters.
void BM_PrintPages1000(benchmark::State& state) {
    Rig& rig = R();
    double ms = 0;
    for (auto _ : state) {
        ms = bench::Ms([&] {
            WorkQueue loop;
            const DirectPrintProgress::Result result = RunToEnd(
                loop, IntegrationDaduzPrint::PrintPages(rig.Ui(), rig.route, rig.pages, "WB", std::nullopt));
            if (result.Problem || result.Handed != int32_t(rig.pages.size())) {
                state.SkipWithError(("the print did not send: " + result.Problem.value_or("")).c_str());
            }
        });
    }
    state.counters["ms"] = ms;
    bench::Ratio(state, "send", ms);
}

// All rasters of 1000 pages of 100 × 150 mm at 600 dpi made first, as a print makes them.
void BM_PeakOfThousandRasters600Dpi(benchmark::State& state) {
    // 100 × 150 mm at 600 dpi is about 2362 × 3543 dots. At eight dots to a byte that is close to
    // 1 MiB a raster, or some 1000 MiB for the thousand.
    DaduzPrinterProfile big = F().roll;
    big.Dpi = 600;
    big.DaduzWidthMm = 100;
    big.DaduzHeightMm = 150;
    // Taken before the peak is reset, so that building the rig does not count as growth.
    const JsonValue& page = *R().pages[0];
    for (auto _ : state) {
        const double before = bench::ResetPeak();
        std::vector<MonoRaster> rasters;
        // Reserved up front, so the vector never holds an old and a new array at once while
        // growing.
        rasters.reserve(1000);
        for (int i = 0; i < 1000; ++i) {
            rasters.push_back(IntegrationDaduzPrint::FitPage(page, big));
        }
        // All rasters come from one page and one profile, so the first one's size times 1000
        // stands for the whole.
        const double own = double(rasters[0].Bits().size()) * 1000 / (1024.0 * 1024.0);
        state.counters["peak_mb"] = bench::PeakMb() - before;
        state.counters["rasters_mb"] = own;
    }
}

// Benchmarks run in the order they are registered, and each floor has to come before the benchmark
// that reads it. A filter that picks only the second of a pair leaves its floor unmeasured in that
// run. With several iterations the last one's time is the one kept.
BENCHMARK(BM_Floor_RenderEveryPage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapturePages256)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_SendFittedRasters)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPages1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakOfThousandRasters600Dpi)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_CairoScaleAndThreshold)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitPicture)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
