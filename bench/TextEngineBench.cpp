// Shaping and laying out a typical label text (three lines of Cyrillic, about 60
// characters): cold through the whole layout, from the layout cache, and beside it a bare
// hb_shape of the same three runs on the same font.
#include <benchmark/benchmark.h>

#include <hb-ot.h>
#include <hb.h>

#include <memory>
#include <string>

#include "core/base/FileBytes.h"
#include "core/base/Utf8.h"
#include "core/json/Json.h"
#include "render/budget/OperationBudget.h"
#include "render/text/SystemFonts.h"
#include "render/text/TextEngine.h"

using namespace daduz;

namespace {

// The text is 61 UTF-16 units long, with line breaks at 27 and 45, and each letter takes one unit.
// BM_LayoutCold, BM_LayoutCached, BM_ShapeLines and BM_HarfBuzzBare all read this one constant, so
// their times compare like with like.
const std::u16string kText =
    Utf8::ToUtf16("Молоко пастеризованное 3,2%\nМасса нетто 930 г\nГОСТ 31450-2013");

std::string Resource(const std::string& name) {
    return FileBytes::ReadAll(std::string(DADUZ_BUILD_DIR) + "/Resources/" + name, 64u << 20);
}

TextEngine& Engine() {
    // The engine is a function-local static, built on the first call and kept for the whole run,
    // so whatever it caches carries over from one benchmark to the next. The callers fetch it
    // before their timed loop, which keeps construction out of the figures.
    static TextEngine engine(
        Resource,
        [](const std::string& path) {
            // Paths given to this loader start at the build directory itself, while Resource puts
            // "Resources/" in front of the name.
            return FileBytes::ReadAll(std::string(DADUZ_BUILD_DIR) + "/" + path, 1 << 20);
        },
        [] { return std::static_pointer_cast<FontManager>(SystemFonts::Default()); },
        [] { return std::make_unique<OperationBudget>(); });
    return engine;
}

void BM_LayoutCold(benchmark::State& state) {
    TextEngine& engine = Engine();
    for (auto _ : state) {
        // The budget is taken by reference and a layout is charged against it, so each pass gets a
        // new one. A shared budget would add up over the iterations until the layout was refused.
        OperationBudget budget;
        auto r = engine.LayoutNow("e", kText, 100000, budget, nullptr, 0, 0, 150, 60, 10);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LayoutCold);

void BM_LayoutCached(benchmark::State& state) {
    TextEngine& engine = Engine();
    OperationBudget warm;
    // Fills the layout cache before timing starts. The arguments have to stay the same as those of
    // the call in the loop, or the loop would time a full layout instead of a cache hit.
    engine.Layout("e", kText, 100000, &warm, nullptr, 0, 0, 150, 60, 10);
    for (auto _ : state) {
        OperationBudget budget;
        auto r = engine.Layout("e", kText, 100000, &budget, nullptr, 0, 0, 150, 60, 10);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LayoutCached);

void BM_ShapeLines(benchmark::State& state) {
    TextEngine& engine = Engine();
    for (auto _ : state) {
        size_t start = 0;
        while (start <= kText.size()) {
            // On the last line find returns npos and min turns it into the text's size. The runs
            // are [0, 27), [28, 45) and [46, 61); then start becomes 62, which is past 61, and the
            // loop ends. With "<=" in the condition, a text ending in a line break would still
            // give its final empty run.
            const size_t end = std::min(kText.find(u'\n', start), kText.size());
            auto g = engine.Shape(std::u16string_view(kText).substr(start, end - start),
                                  engine.RegularFace(), nullptr, std::nullopt, 10);
            benchmark::DoNotOptimize(g);
            start = end + 1;
        }
    }
}
BENCHMARK(BM_ShapeLines);

void BM_HarfBuzzBare(benchmark::State& state) {
    const std::string bytes = Resource("Inter-Regular.ttf");
    // READONLY mode makes the blob point into bytes without copying, and no destroy callback is
    // given. So bytes must stay alive and unchanged until the blob, face and font have been
    // released at the end of the function.
    hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_ot_font_set_funcs(font);
    const hb_language_t ru = hb_language_from_string("ru", -1);
    for (auto _ : state) {
        size_t start = 0;
        while (start <= kText.size()) {
            const size_t end = std::min(kText.find(u'\n', start), kText.size());
            hb_buffer_t* buffer = hb_buffer_create();
            // The pointer is moved to the start of the line and only that line's length is given,
            // so HarfBuzz sees no context from the neighbouring lines. Offset 0 and length -1 then
            // mean the whole of that piece.
            hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(kText.data()) + start,
                                static_cast<int>(end - start), 0, -1);
            // Guessing reads the buffer's characters, so it has to come after the text is added.
            // It supplies the script; direction and language are then set explicitly, which makes
            // the result independent of the process locale.
            hb_buffer_guess_segment_properties(buffer);
            hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
            hb_buffer_set_language(buffer, ru);
            hb_shape(font, buffer, nullptr, 0);
            benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
            hb_buffer_destroy(buffer);
            start = end + 1;
        }
    }
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}
BENCHMARK(BM_HarfBuzzBare);

// A barcode caption fitted to its band: one text measured at the sizes a bisection tries,
// beside the same widths summed from a fresh shaping at each size.
const float kCaptionSizes[] = {1,     6.5f,  3.75f, 5.12f, 5.81f, 6.16f, 5.98f, 6.07f, 6.11f, 6.13f,
                               6.12f, 6.12f, 6.12f, 6.12f, 6.12f, 6.12f, 6.12f, 6.12f, 6.12f};

void BM_MeasureCaptionSizes(benchmark::State& state) {
    TextEngine& engine = Engine();
    const JsonValue element = JsonValue::MakeObject();
    const std::u16string caption = u"ART-58040-17";
    for (auto _ : state) {
        // The list follows a bisection between 1 and 6.5: the midpoint 3.75, then about 5.12,
        // 5.81, 6.16 and back to 5.98, until it settles at 6.12. One iteration covers all 19
        // sizes, so the reported time is for a whole fitting, not for one measurement.
        for (float size : kCaptionSizes) {
            benchmark::DoNotOptimize(engine.Measure(caption, &element, size));
        }
    }
}
BENCHMARK(BM_MeasureCaptionSizes);

void BM_ShapeCaptionSizes(benchmark::State& state) {
    TextEngine& engine = Engine();
    const std::u16string caption = u"ART-58040-17";
    for (auto _ : state) {
        for (float size : kCaptionSizes) {
            double width = 0;
            // Shapes again at each size and adds up the advances, which is the work that Measure
            // is compared with.
            for (const auto& g :
                 engine.Shape(caption, engine.RegularFace(), nullptr, std::nullopt, size)) {
                width += g.AdvanceX;
            }
            benchmark::DoNotOptimize(width);
        }
    }
}
BENCHMARK(BM_ShapeCaptionSizes);

// One wrapped line of n characters in a frame wide enough for all of them (every grapheme
// is a candidate to test; past about 15,000 glyphs and their outlines one layout's budget
// refuses), beside the same text cut into lines of 64 characters, the floor. "AV" kerns at every
// boundary, so no break in it is safe; "abcdefgh" has a few unsafe ones.
std::u16string Repeat(const std::u16string& unit, int64_t n) {
    std::u16string text;
    // Whole units are appended until the length reaches n, and the excess is cut off: "abcdefgh"
    // with n = 20 grows to 24 and is cut to 20. The unit must not be empty when n is above zero,
    // since the loop ends only by growth.
    while (static_cast<int64_t>(text.size()) < n) {
        text += unit;
    }
    text.resize(static_cast<size_t>(n));
    return text;
}

void WrapOneLine(benchmark::State& state, const std::u16string& unit) {
    TextEngine& engine = Engine();
    const std::u16string text = Repeat(unit, state.range(0));
    const JsonValue element = JsonValue::MakeObject();
    for (auto _ : state) {
        OperationBudget budget;
        benchmark::DoNotOptimize(
            engine.LayoutNow("e", text, 100000, budget, &element, 0, 0, 1e7f, 60, 10));
    }
    // The flags multiply the value by the iteration count, divide by the time and invert the
    // result, which gives seconds per character. If a pass over 1000 characters takes 2 ms, the
    // counter shows 2 µs.
    state.counters["per_char"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void WrapShortLines(benchmark::State& state, const std::u16string& unit) {
    TextEngine& engine = Engine();
    std::u16string text;
    // Each step adds 64 characters and a line break, so 8000 gives exactly 125 lines. The breaks
    // are not counted in per_char. Another size should be a multiple of 64, because a partial line
    // is filled up to 64.
    for (int64_t n = 0; n < state.range(0); n += 64) {
        text += Repeat(unit, 64) + u"\n";
    }
    const JsonValue element = JsonValue::MakeObject();
    for (auto _ : state) {
        OperationBudget budget;
        benchmark::DoNotOptimize(
            engine.LayoutNow("e", text, 100000, budget, &element, 0, 0, 1e7f, 60, 10));
    }
    state.counters["per_char"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(WrapOneLine, abcdefgh, u"abcdefgh")
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(15000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WrapOneLine, AV, u"AV")
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(15000)
    ->Unit(benchmark::kMillisecond);
// The size is one that WrapOneLine also runs, so the per_char counters of the two can be read side
// by side.
BENCHMARK_CAPTURE(WrapShortLines, abcdefgh, u"abcdefgh")->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WrapShortLines, AV, u"AV")->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
