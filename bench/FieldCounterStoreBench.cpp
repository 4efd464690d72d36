// What one counter number costs a print: the shown number (read + recovery check) and the
// reservation (read, compare, atomic rewrite with fsync), on a store of 1 and of 10,000
// counters. Each compare-and-swap pays two fsyncs and a rename: the disk sets the pace.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "codes/FieldCounterStore.h"

using namespace daduz;

namespace {

std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "daduz-bench-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

std::string CounterId(int i) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", i);
    return text;
}

FieldCounterStore Prepared(int counters) {
    const FieldCounterStore store(Folder() / ("counters-" + std::to_string(counters) + ".json"));
    std::vector<std::pair<std::string, int64_t>> values;
    for (int i = 0; i < counters; ++i) {
        values.emplace_back(CounterId(i), 1);
    }
    store.Set(values);
    return store;
}

JsonValue Counter() {
    JsonValue field = JsonValue::MakeObject();
    field.Set("id", JsonValue::String(CounterId(0)));
    field.Set("start", JsonValue::Integer(1));
    return field;
}

void BM_Shown(benchmark::State& state) {
    const FieldCounterStore store = Prepared(static_cast<int>(state.range(0)));
    const JsonValue field = Counter();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.Shown(field));
    }
}
BENCHMARK(BM_Shown)->Arg(1)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_Reserve(benchmark::State& state) {
    const FieldCounterStore store = Prepared(static_cast<int>(state.range(0)));
    const JsonValue field = Counter();
    int64_t next = 1;
    for (auto _ : state) {
        if (!store.Exchange({{field, next, next + 10}}, true, std::nullopt, std::nullopt)) {
            state.SkipWithError("counter moved");
            break;
        }
        next += 10;
    }
}
BENCHMARK(BM_Reserve)->Arg(1)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
