// The colour wheel's disc picture at its cap of 1024 × 1024, drawn pixel by pixel, beside
// filling the same buffer with one colour (the floor) in the same run; and a drag step,
// which finds the picture in the cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "ui/model/appearance/ColorWheelModel.h"

namespace daduz {
namespace {

constexpr int kSize = ColorWheelModel::kPictureLimit;

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DiscPicture(benchmark::State& state) {
    std::vector<uint8_t> bytes(static_cast<size_t>(kSize) * kSize * 4);
    double ours = 0, floor = 0;
    double brightness = 1;
    for (auto _ : state) {
        brightness = brightness > 0.5 ? 0.5 : 1;
        ours += Seconds([&] {
            ColorWheelModel::Draw(bytes.data(), kSize, static_cast<size_t>(kSize) * 4, brightness);
            benchmark::DoNotOptimize(bytes.data());
        });
        floor += Seconds([&] {
            const uint32_t pixel = brightness > 0.5 ? 0xFF808080u : 0xFF404040u;
            auto* words = reinterpret_cast<uint32_t*>(bytes.data());
            std::fill(words, words + static_cast<size_t>(kSize) * kSize, pixel);
            benchmark::DoNotOptimize(bytes.data());
        });
    }
    state.counters["ratio_to_floor"] = ours / floor;
}
BENCHMARK(BM_DiscPicture)->Unit(benchmark::kMillisecond);

void BM_DragStep(benchmark::State& state) {
    ColorWheelModel wheel({1, 0, 0, 1});
    wheel.Image(kSize);
    const int before = wheel.Builds();
    double hue = 0;
    for (auto _ : state) {
        hue = hue + 0.001 > 1 ? 0 : hue + 0.001;
        wheel.Set(hue, 0.5, 1);
        benchmark::DoNotOptimize(wheel.Image(kSize).Bytes.data());
    }
    state.counters["pictures_drawn"] = wheel.Builds() - before;
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace daduz

BENCHMARK_MAIN();
