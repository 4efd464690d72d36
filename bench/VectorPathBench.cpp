// Writing and reading SVG path data for the glyph outlines of a typical label text (three
// lines of Cyrillic, as the text layout places them), beside a writer that puts every
// coordinate through std::to_chars on its own, the plain way to get the same text.
#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "core/base/FileBytes.h"
#include "core/base/Utf8.h"
#include "render/budget/OperationBudget.h"
#include "render/geometry/VectorPath.h"
#include "render/text/SystemFonts.h"
#include "render/text/TextEngine.h"

using namespace daduz;

namespace {

std::string Resource(const std::string& name) {
    return FileBytes::ReadAll(std::string(DADUZ_BUILD_DIR) + "/Resources/" + name, 64u << 20);
}

// Lays the text out once and keeps the parsed paths, so font loading and layout happen before the
// loops that use them. The engine gets its resources, files, fonts and budgets through the four
// callbacks.
const std::vector<VectorPath>& GlyphOutlines() {
    static const std::vector<VectorPath> outlines = [] {
        TextEngine engine(
            Resource,
            [](const std::string& path) {
                return FileBytes::ReadAll(std::string(DADUZ_BUILD_DIR) + "/" + path, 1 << 20);
            },
            [] { return std::static_pointer_cast<FontManager>(SystemFonts::Default()); },
            [] { return std::make_unique<OperationBudget>(); });
        OperationBudget budget;
        const auto r = engine.LayoutNow(
            "e", Utf8::ToUtf16("Молоко пастеризованное 3,2%\nМасса нетто 930 г\nГОСТ 31450-2013"),
            100000, budget, nullptr, 0, 0, 150, 60, 10);
        std::vector<VectorPath> out;
        for (const auto& p : r.Paths) {
            // The layout hands over each outline as SVG text with its fill rule. It is parsed back
            // here, and the result is dereferenced without a check, so every outline must be
            // readable by FromSvg.
            out.push_back(*VectorPath::FromSvg(p.Svg, p.EvenOdd));
        }
        return out;
    }();
    return outlines;
}

// What the writer did before it had its own number writer.
std::string PlainToSvg(const VectorPath& path) {
    std::string out;
    size_t pi = 0;
    char buf[32];
    auto number = [&](float v) {
        // Without a format or precision, to_chars gives the shortest text that reads back as the
        // same float. That is at most 15 characters, so the buffer always suffices.
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    };
    auto put = [&](char cmd, int n) {
        out.push_back(cmd);
        for (int i = 0; i < n; ++i, ++pi) {
            // Numbers are parted by a space, but none follows the command letter, which separates
            // well enough by itself.
            if (i > 0) {
                out.push_back(' ');
            }
            number(path.Points()[pi].X);
            out.push_back(' ');
            number(path.Points()[pi].Y);
        }
    };
    for (PathVerb verb : path.Verbs()) {
        switch (verb) {
            case PathVerb::Move:
                put('M', 1);
                break;
            case PathVerb::Line:
                put('L', 1);
                break;
            case PathVerb::Quad:
                put('Q', 2);
                break;
            case PathVerb::Cubic:
                put('C', 3);
                break;
            case PathVerb::Close:
                out.push_back('Z');
                break;
        }
    }
    return out;
}

// One iteration writes the whole set of outlines. The points are summed over all iterations, and
// kIsRate divides them by the elapsed time, which gives a rate to set against
// BM_ToSvgThroughToChars.
void BM_ToSvg(benchmark::State& state) {
    const auto& outlines = GlyphOutlines();
    int64_t points = 0;
    for (auto _ : state) {
        for (const auto& p : outlines) {
            auto text = p.ToSvg();
            benchmark::DoNotOptimize(text);
            points += p.PointCount();
        }
    }
    state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ToSvg);

void BM_ToSvgThroughToChars(benchmark::State& state) {
    const auto& outlines = GlyphOutlines();
    int64_t points = 0;
    for (auto _ : state) {
        for (const auto& p : outlines) {
            auto text = PlainToSvg(p);
            benchmark::DoNotOptimize(text);
            points += p.PointCount();
        }
    }
    state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ToSvgThroughToChars);

// The texts are written before the loop, so only parsing is timed, and on the form that ToSvg
// itself produces.
void BM_FromSvg(benchmark::State& state) {
    std::vector<std::string> texts;
    for (const auto& p : GlyphOutlines()) {
        texts.push_back(p.ToSvg());
    }
    for (auto _ : state) {
        for (const auto& t : texts) {
            auto p = VectorPath::FromSvg(t);
            benchmark::DoNotOptimize(p);
        }
    }
}
BENCHMARK(BM_FromSvg);

}  // namespace

BENCHMARK_MAIN();
