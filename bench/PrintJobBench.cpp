// Labels as raw printer jobs, stage by stage on one core: the scene of a new variant (the
// counter changed) by a builder of its own and by the run's builder with its caches, the
// BGRA raster, the 1-bit raster, TSPL and ZPL, each beside its floor in the same run (raw
// cairo drawing the same outlines for the raster, a bare threshold loop over the same pixels
// for the 1-bit raster), and the whole chain variant → TSPL bytes, from scratch and through
// the caches of a run.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/base/FileBytes.h"
#include "core/culture/PrintClock.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "print/jobs/DaduzPrinterJob.h"
#include "print/jobs/PrintRasterCache.h"
#include "render/build/SceneBuilder.h"
#include "render/draw/DibRaster.h"
#include "render/text/TextShaper.h"

namespace {

using namespace daduz;

JsonValue Read(const char* relative) {
    static const bool loaded = [] {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        // One print moment for the whole run, so a variant differs only by its counter.
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
        return true;
    }();
    (void)loaded;
    return JsonReader::Parse(
        FileBytes::ReadAll(std::filesystem::path(DADUZ_TEST_DATA) / relative, 64u << 20));
}

const JsonValue& Sample() {
    static const JsonValue doc = Read("sample-label.qx");
    return doc;
}

// Ten texts and three barcodes (Code 128, GS1 DataMatrix, EAN-13) on 100 × 150 mm.
const JsonValue& Shipping() {
    static const JsonValue doc = [] {
        JsonValue d = Sample();
        JsonValue& label = *d.Find("daduz");
        label.Set("widthMM", JsonValue::Number(100));
        label.Set("heightMM", JsonValue::Number(150));
        const JsonValue& items = *Sample().Find("elements");
        JsonValue elements = JsonValue::MakeArray();
        const char* texts[] = {"Получатель: ООО «Ромашка»",
                               "г. Москва, ул. Ленина, д. 1",
                               "Отправитель: ИП Иванов",
                               "Вес брутто 12,5 кг",
                               "Мест: 3 из 5",
                               "Хрупкое! Не кантовать",
                               "Заказ № 2026-03-14-0042",
                               "Дата отгрузки {Дата}",
                               "Партия {Номер}",
                               "Хранить при +2…+6 °C"};
        for (int i = 0; i < 10; ++i) {
            JsonValue t = items[1];
            char id[40];
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
            t.Set("id", JsonValue::String(id));
            t.Set("text", JsonValue::String(texts[i]));
            t.Set("xMM", JsonValue::Number(4));
            t.Set("yMM", JsonValue::Number(4 + i * 8.5));
            t.Set("widthMM", JsonValue::Number(92));
            t.Set("heightMM", JsonValue::Number(8));
            elements.Push(std::move(t));
        }
        JsonValue code = items[4];
        code.Set("xMM", JsonValue::Number(4));
        code.Set("yMM", JsonValue::Number(92));
        code.Set("widthMM", JsonValue::Number(60));
        code.Set("heightMM", JsonValue::Number(25));
        elements.Push(code);
        JsonValue matrix = items[3];
        matrix.Set("xMM", JsonValue::Number(70));
        matrix.Set("yMM", JsonValue::Number(92));
        matrix.Set("widthMM", JsonValue::Number(26));
        matrix.Set("heightMM", JsonValue::Number(26));
        elements.Push(matrix);
        JsonValue ean = items[4];
        ean.Set("id", JsonValue::String("00000000-0000-4000-8000-0000000000ea"));
        ean.Set("kind", JsonValue::String("ean13"));
        ean.Set("barcodeValue", JsonValue::String("4601234567893"));
        ean.Set("xMM", JsonValue::Number(4));
        ean.Set("yMM", JsonValue::Number(122));
        ean.Set("widthMM", JsonValue::Number(40));
        ean.Set("heightMM", JsonValue::Number(24));
        elements.Push(ean);
        d.Set("elements", std::move(elements));
        return d;
    }();
    return doc;
}

struct Label {
    const JsonValue& (*document)();
    double widthMm, heightMm;
    int dpi;
};
const Label kSample{Sample, 58, 40, 203};
const Label kShipping{Shipping, 100, 150, 300};

DaduzPrinterProfile ProfileOf(const Label& label, PrinterLanguage language) {
    DaduzPrinterProfile p;
    p.Id = "bench";
    p.Language = language;
    p.Dpi = label.dpi;
    p.DaduzWidthMm = label.widthMm;
    p.DaduzHeightMm = label.heightMm;
    p.Media = MediaSensing::Gap;
    p.GapMm = 2;
    return p;
}

// The counter numbers a run hands out, one a label.
struct Run {
    int64_t next = 1;
    SceneBuilder builder{[this](const JsonValue&) { return next; }};
};

// A builder of its own for each label: nothing of the earlier labels is kept but what the
// text engine keeps (faces, outlines, laid-out texts).
void BuildVariant(benchmark::State& state, const Label* label) {
    TextShaper shaper;
    Run run;
    run.builder.Build(label->document(), &shaper);
    for (auto _ : state) {
        ++run.next;
        const SceneBuilder fresh([&](const JsonValue&) { return run.next; });
        benchmark::DoNotOptimize(fresh.Build(label->document(), &shaper).Paths().data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The run's builder: unchanged shapes and barcodes and the validated document are kept.
void BuildVariantCached(benchmark::State& state, const Label* label) {
    TextShaper shaper;
    Run run;
    run.builder.Build(label->document(), &shaper);
    for (auto _ : state) {
        ++run.next;
        benchmark::DoNotOptimize(run.builder.Build(label->document(), &shaper).Paths().data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BgraRaster(benchmark::State& state, const Label* label) {
    TextShaper shaper;
    const Scene scene = Run().builder.Build(label->document(), &shaper);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DibRaster::Bgra(scene, false, label->dpi, label->dpi).Bytes);
    }
    state.SetItemsProcessed(state.iterations());
}

// The floor of the raster: the scene's outlines parsed in advance, filled and stroked with
// cairo directly on a white page, without the label's clip.
void RawCairo(benchmark::State& state, const Label* label) {
    TextShaper shaper;
    const Scene scene = Run().builder.Build(label->document(), &shaper);
    std::vector<std::pair<VectorPath, const ScenePath*>> parsed;
    for (const ScenePath& p : scene.Paths()) {
        parsed.emplace_back(p.Parse(), &p);
    }
    const double dpi = label->dpi;
    const int w = int(std::ceil(scene.WidthPt() * dpi / 72));
    const int h = int(std::ceil(scene.HeightPt() * dpi / 72));
    for (auto _ : state) {
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        cairo_surface_t* s =
            cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, dpi / 72, dpi / 72);
        for (const auto& [path, sp] : parsed) {
            const auto& pts = path.Points();
            size_t i = 0;
            PointF cur{};
            for (PathVerb v : path.Verbs()) {
                switch (v) {
                    case PathVerb::Move:
                        cur = pts[i++];
                        cairo_move_to(cr, cur.X, cur.Y);
                        break;
                    case PathVerb::Line:
                        cur = pts[i++];
                        cairo_line_to(cr, cur.X, cur.Y);
                        break;
                    case PathVerb::Quad: {
                        const PointF q = pts[i], e = pts[i + 1];
                        i += 2;
                        cairo_curve_to(cr, cur.X + 2.0 / 3 * (q.X - cur.X),
                                       cur.Y + 2.0 / 3 * (q.Y - cur.Y), e.X + 2.0 / 3 * (q.X - e.X),
                                       e.Y + 2.0 / 3 * (q.Y - e.Y), e.X, e.Y);
                        cur = e;
                        break;
                    }
                    case PathVerb::Cubic:
                        cairo_curve_to(cr, pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y,
                                       pts[i + 2].X, pts[i + 2].Y);
                        cur = pts[i + 2];
                        i += 3;
                        break;
                    case PathVerb::Close:
                        cairo_close_path(cr);
                        break;
                }
            }
            const uint32_t c = sp->Argb();
            cairo_set_source_rgba(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0,
                                  (c & 255) / 255.0, (c >> 24) / 255.0);
            if (sp->StrokeWidth > 0) {
                cairo_set_line_width(cr, sp->StrokeWidth);
                cairo_stroke(cr);
            } else {
                cairo_set_fill_rule(
                    cr, sp->EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
                cairo_fill(cr);
            }
        }
        cairo_destroy(cr);
        cairo_surface_flush(s);
        cairo_surface_destroy(s);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}

struct Pixels {
    DibRaster::Record dib;
    TintSet tints;
};

Pixels PixelsOf(const Label& label) {
    TextShaper shaper;
    const Scene scene = Run().builder.Build(label.document(), &shaper);
    return {DibRaster::Bgra(scene, false, label.dpi, label.dpi), DaduzPrinterJob::Tints(scene)};
}

void FromBgra(benchmark::State& state, const Label* label) {
    const Pixels px = PixelsOf(*label);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MonoRaster::FromBgra(*px.dib.Bytes, px.dib.Width, px.dib.Height,
                                                      px.dib.Stride, 128, &px.tints)
                                     .Bits()
                                     .data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The floor of the 1-bit raster: the same pixels through a bare luminance threshold.
void ThresholdLoop(benchmark::State& state, const Label* label) {
    const Pixels px = PixelsOf(*label);
    const int w = px.dib.Width, h = px.dib.Height;
    const uint8_t* src = px.dib.Bytes->data();
    for (auto _ : state) {
        std::vector<uint8_t> bits(size_t((w + 7) / 8) * h);
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = src + size_t(y) * px.dib.Stride;
            uint8_t* out = bits.data() + size_t(y) * ((w + 7) / 8);
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = row + 4 * x;
                if ((299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000 < 128) {
                    out[x >> 3] |= uint8_t(0x80 >> (x & 7));
                }
            }
        }
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetItemsProcessed(state.iterations());
}

MonoRaster MonoOf(const Label& label) {
    TextShaper shaper;
    const Scene scene = Run().builder.Build(label.document(), &shaper);
    return DaduzPrinterJob::Raster(scene, ProfileOf(label, PrinterLanguage::Tspl));
}

void Tspl(benchmark::State& state, const Label* label) {
    const MonoRaster raster = MonoOf(*label);
    const DaduzPrinterProfile profile = ProfileOf(*label, PrinterLanguage::Tspl);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DaduzPrinterJob::Tspl(profile, raster, 1, true).data());
    }
    state.SetItemsProcessed(state.iterations());
}

void Zpl(benchmark::State& state, const Label* label) {
    const MonoRaster raster = MonoOf(*label);
    const DaduzPrinterProfile profile = ProfileOf(*label, PrinterLanguage::Zpl);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DaduzPrinterJob::ZplRaster(profile, raster, 1).data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The whole chain for a run: each label its own counter number, built by a builder of its
// own, drawn, screened and encoded from scratch. Items per second are labels per second.
void VariantToTspl(benchmark::State& state, const Label* label) {
    TextShaper shaper;
    Run run;
    const DaduzPrinterProfile profile = ProfileOf(*label, PrinterLanguage::Tspl);
    run.builder.Build(label->document(), &shaper);
    for (auto _ : state) {
        ++run.next;
        const SceneBuilder fresh([&](const JsonValue&) { return run.next; });
        const Scene scene = fresh.Build(label->document(), &shaper);
        benchmark::DoNotOptimize(
            DaduzPrinterJob::Tspl(profile, DaduzPrinterJob::Raster(scene, profile), 1, true)
                .data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The same chain through the caches of a run: the run's builder, and the raster cache, which
// draws and thresholds again only the pixels the changed paths touch. The bytes are those
// of the chain above.
void VariantToTsplCached(benchmark::State& state, const Label* label) {
    TextShaper shaper;
    Run run;
    const DaduzPrinterProfile profile = ProfileOf(*label, PrinterLanguage::Tspl);
    PrintRasterCache cache;
    cache.Raster(run.builder.Build(label->document(), &shaper), profile);
    for (auto _ : state) {
        ++run.next;
        const Scene scene = run.builder.Build(label->document(), &shaper);
        benchmark::DoNotOptimize(
            DaduzPrinterJob::Tspl(profile, cache.Raster(scene, profile), 1, true).data());
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

#define STAGE(name)                                                                  \
    BENCHMARK_CAPTURE(name, sample_203dpi, &kSample)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(name, shipping_300dpi, &kShipping)->Unit(benchmark::kMicrosecond)

STAGE(BuildVariant);
STAGE(BuildVariantCached);
STAGE(BgraRaster);
STAGE(RawCairo);
STAGE(FromBgra);
STAGE(ThresholdLoop);
STAGE(Tspl);
STAGE(Zpl);
STAGE(VariantToTspl);
STAGE(VariantToTsplCached);

BENCHMARK_MAIN();
