// The built-in appearance values are asked for every part, state and property of an
// element on every repaint, without a cache. One look-up that runs the whole decision
// (a Dark field's text colour: past the tokens, the three row groups and the frozen
// values to the generic rules, a toolkit brush and the token remap), warm and with the
// caches evicted (timed by hand around the look-up alone), beside a plain hash-map look-up of the
// same key text; and the cost of building every built-in value of every family, part, state and
// property in the three themes once, as a start-up table would.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/model/appearance/UiContracts.h"
#include "ui/model/appearance/UiDefaults.h"
#include "ui/model/appearance/UiReferenceTables.h"

using namespace daduz;

namespace {

const UiDescriptor& Field() {
    static const UiDescriptor d("settings.name", "settings", "Имя", "field", std::string(),
                                std::nullopt, std::nullopt, UiContracts::For("field"));
    return d;
}

const char* kKey = "Dark|settings.name|text|normal|color";

const std::unordered_map<std::string, PaintValue>& Map() {
    static const std::unordered_map<std::string, PaintValue> map = [] {
        std::unordered_map<std::string, PaintValue> m;
        m.emplace(kKey, UiDefaults::Value(Field(), "Dark", "text", "normal", "color"));
        for (int i = 0; i < 4096; ++i) {
            m.emplace("Dark|settings.item" + std::to_string(i) + "|text|normal|color",
                      PaintValue::Num(i));
        }
        return m;
    }();
    return map;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Writes over more memory than the caches hold.
void Evict() {
    static std::vector<char> junk(64 << 20);
    static char round = 0;
    ++round;
    for (size_t i = 0; i < junk.size(); i += 64) {
        junk[i] = round;
    }
    benchmark::ClobberMemory();
}

void BM_ValueWarm(benchmark::State& state) {
    UiReferenceTables::Process();
    for (auto _ : state) {
        benchmark::DoNotOptimize(UiDefaults::Value(Field(), "Dark", "text", "normal", "color"));
    }
}
BENCHMARK(BM_ValueWarm);

void BM_HashMapWarm(benchmark::State& state) {
    const auto& map = Map();
    for (auto _ : state) {
        // The key is built per look-up, as the decision builds its reference key.
        std::string key = std::string("Dark") + "|" + Field().Id() + "|text|normal|color";
        benchmark::DoNotOptimize(map.find(key)->second);
    }
}
BENCHMARK(BM_HashMapWarm);

void BM_ValueCold(benchmark::State& state) {
    UiReferenceTables::Process();
    for (auto _ : state) {
        Evict();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(UiDefaults::Value(Field(), "Dark", "text", "normal", "color"));
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
    }
}
BENCHMARK(BM_ValueCold)->UseManualTime()->Iterations(2000);

void BM_HashMapCold(benchmark::State& state) {
    const auto& map = Map();
    for (auto _ : state) {
        Evict();
        const auto start = std::chrono::steady_clock::now();
        std::string key = std::string("Dark") + "|" + Field().Id() + "|text|normal|color";
        benchmark::DoNotOptimize(map.find(key)->second);
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
    }
}
BENCHMARK(BM_HashMapCold)->UseManualTime()->Iterations(2000);

// Every family's parts with their properties and states, in the three themes.
void BM_WholeTable(benchmark::State& state) {
    UiReferenceTables::Process();
    std::vector<UiDescriptor> elements;
    for (auto family : UiContracts::Families()) {
        const std::string f(family);
        elements.emplace_back("reference." + f, "reference", f, f, std::string(), std::nullopt,
                              std::nullopt, UiContracts::For(family, true, false, true));
    }
    size_t values = 0;
    for (auto _ : state) {
        values = 0;
        for (const char* theme : {"Light", "Dark", "Gray"}) {
            for (const auto& d : elements) {
                for (const auto& part : *d.Parts()) {
                    for (const auto& [property, states] : *part.Properties()) {
                        for (const auto& s : *states) {
                            benchmark::DoNotOptimize(
                                UiDefaults::Value(d, theme, part.Id(), s, property));
                            ++values;
                        }
                    }
                }
            }
        }
    }
    state.counters["values"] = static_cast<double>(values);
}
BENCHMARK(BM_WholeTable)->Unit(benchmark::kMicrosecond);

// Reading the two reference resources, as the process's set-up does once.
void BM_ReadResources(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            UiReferenceTables::Read(std::string(DADUZ_BUILD_DIR) + "/Resources"));
    }
}
BENCHMARK(BM_ReadResources)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
