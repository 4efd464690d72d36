// Dashed strokes: the stroker on straight dashed lines of 1,000 to 50,000 dashes, a line
// walked back and forth five times (dashes over dashes, what a 41-byte fuzz input made),
// and a dotted frame with round caps, beside one Clipper union over all the rings at once,
// the way the stroker used to unite them, as the floor.
#include <benchmark/benchmark.h>

#include <clipper.hpp>
#include <cmath>
#include <string>
#include <vector>

#include "render/geometry/PathStroker.h"
#include "render/geometry/VectorPath.h"

using namespace daduz;

namespace {

StrokeStyle Dashed(StrokeCap cap = StrokeCap::Butt) {
    StrokeStyle s;
    s.Width = 2;
    s.Cap = cap;
    s.Dashes = {3, 1};
    return s;
}

// The boxes of `dashes` dashes along a line, united in one Clipper call.
void OneUnion(benchmark::State& state) {
    const int64_t dashes = state.range(0);
    ClipperLib::Paths rings;
    for (int64_t i = 0; i < dashes; ++i) {
        const ClipperLib::cInt x = i * 4 * 4096, w = 3 * 4096, h = 4096;
        rings.push_back({{x, -h}, {x + w, -h}, {x + w, h}, {x, h}});
    }
    for (auto _ : state) {
        ClipperLib::Clipper c;
        c.AddPaths(rings, ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(out);
    }
    state.counters["per_dash"] = benchmark::Counter(
        static_cast<double>(dashes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void StraightDashes(benchmark::State& state) {
    const int64_t dashes = state.range(0);
    const auto path = VectorPath::FromSvg("M0 0H" + std::to_string(dashes * 4 - 1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PathStroker::Stroke(*path, Dashed()));
    }
    state.counters["per_dash"] = benchmark::Counter(
        static_cast<double>(dashes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BackAndForth(benchmark::State& state) {
    const auto path = VectorPath::FromSvg("M0 0H9999H0H9999H0H9999H0H9999H0H9999H0");
    for (auto _ : state) {
        benchmark::DoNotOptimize(PathStroker::Stroke(*path, Dashed(), 0.05f));
    }
}

void DottedFrameRoundCaps(benchmark::State& state) {
    const auto path = VectorPath::FromSvg("M0 0H3000V2000H0Z");  // 10,000 dots
    StrokeStyle s = Dashed(StrokeCap::Round);
    s.Dashes = {1, 2};
    for (auto _ : state) {
        benchmark::DoNotOptimize(PathStroker::Stroke(*path, s));
    }
}

BENCHMARK(OneUnion)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(StraightDashes)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BackAndForth)->Unit(benchmark::kMillisecond);
BENCHMARK(DottedFrameRoundCaps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
