// Finding a label in the reprint history: a full marking code searched over 100,000 printed
// labels (each with its title, cached layout text, date, product and code), as the reprint
// window filters its list on each keystroke. Beside it in the same run, the floor: a bare
// substring scan of the same code over the labels' code texts. Goal: under 100 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "CodeStoreFixture.h"
#include "output/ReprintSearch.h"

using namespace daduz;

namespace {

constexpr int kLabels = 100'000;

const std::vector<ReprintSearch::LocalLabel>& Labels() {
    static const std::vector<ReprintSearch::LocalLabel> labels = [] {
        std::vector<ReprintSearch::LocalLabel> all;
        all.reserve(kLabels);
        for (int i = 0; i < kLabels; ++i) {
            ReprintSearch::LocalLabel label;
            label.Title = "Сыр «Российский» 200 г";
            label.LayoutText = "Сыр «Российский» 200 г · партия " + std::to_string(i / 100);
            label.Date = "28.12.2026";
            label.Products = {"Сыр полутвёрдый"};
            label.Codes = {bench::Code(i % 10, i)};
            all.push_back(std::move(label));
        }
        return all;
    }();
    return labels;
}

// The last label's code: every label is looked at before it is found.
std::string Wanted() { return bench::Code((kLabels - 1) % 10, kLabels - 1); }

void BM_FullCodeSearch(benchmark::State& state) {
    const auto& labels = Labels();
    const std::string code = Wanted();
    size_t found = 0;
    double floorMs = 1e9, searchMs = 1e9;
    for (auto _ : state) {
        floorMs = std::min(floorMs, bench::Seconds([&] {
            size_t hits = 0;
            for (const auto& label : labels)
                for (const auto& c : label.Codes) hits += c.find(code) != std::string::npos;
            benchmark::DoNotOptimize(hits);
        }) * 1000);
        searchMs = std::min(searchMs, bench::Seconds([&] {
            const ReprintSearch::Query query = ReprintSearch::Query::Of(code);
            found = 0;
            for (const auto& label : labels) found += ReprintSearch::Match(query, label);
        }) * 1000);
    }
    if (found != 1) state.SkipWithError("the code was not found once");
    state.counters["labels"] = kLabels;
    state.counters["searchMs"] = searchMs;
    state.counters["floorMs"] = floorMs;
    state.counters["ratio"] = searchMs / floorMs;
    state.counters["goalMs"] = 100;
}
BENCHMARK(BM_FullCodeSearch)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
