// What the field dialogs add to the work they stand on: storing a counter's new next
// number ("Готово") against a bare compare-and-swap of the same entry with the document
// edit, and inserting a field into a label of 200 elements against the same change made
// by hand. Each pair measures its floor first; the second reports the ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "BenchMeasures.h"
#include "codes/FieldCounterStore.h"
#include "core/document/FieldRecords.h"
#include "core/json/ValueRules.h"
#include "datapanel/FieldChecks.h"
#include "datapanel/FieldInsertion.h"

using namespace daduz;
using daduz::bench::Floors;
using daduz::bench::Ratio;

namespace {

std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "daduz-bench-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

JsonValue Label(int elements) {
    JsonValue doc = JsonValue::MakeObject();
    doc.Set("id", JsonValue::String("bench"));
    JsonValue list = JsonValue::MakeArray();
    for (int i = 0; i < elements; ++i) {
        JsonValue e = JsonValue::MakeObject();
        e.Set("id", JsonValue::String("e" + std::to_string(i)));
        e.Set("kind", JsonValue::String("text"));
        e.Set("text", JsonValue::String("Строка " + std::to_string(i)));
        list.Push(std::move(e));
    }
    doc.Set("elements", std::move(list));
    JsonValue vars = JsonValue::MakeArray();
    vars.Push(FieldRecords::New("counter", "Номер"));
    doc.Set("variables", std::move(vars));
    return doc;
}

double Seconds(benchmark::State& state) {
    return state.iterations() ? 1.0 / double(state.iterations()) : 0;
}

// ---- "Готово" of a counter with a new next number --------------------------------------

void BM_Floor_ExchangeAndEdit(benchmark::State& state) {
    const FieldCounterStore store(Folder() / "floor.json");
    const JsonValue counter = FieldRecords::New("counter", "Номер");
    const JsonValue label = Label(20);
    store.Set({{ValueRules::S(counter, "id"), 1}});
    int64_t next = 1;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        store.Exchange({{counter, next, next + 1}}, true, std::nullopt, std::nullopt);
        ++next;
        JsonValue tree = label;
        tree.Find("variables")->Items()[0] = counter;
        benchmark::DoNotOptimize(tree);
    }
    Floors()["counter-done"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * Seconds(state);
}
BENCHMARK(BM_Floor_ExchangeAndEdit)->Unit(benchmark::kMicrosecond);

void BM_CounterDone(benchmark::State& state) {
    const FieldCounterStore store(Folder() / "done.json");
    const JsonValue counter = FieldRecords::New("counter", "Номер");
    JsonValue label = Label(20);
    label.Find("variables")->Items()[0] = counter;
    store.Set({{ValueRules::S(counter, "id"), 1}});
    int64_t next = 1;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const FieldChecks::Candidate c =
            FieldChecks::Counter(counter, {}, "Номер", "1", "1", "4", std::to_string(next + 1));
        if (FieldChecks::StoreNext(store, *c.Field, c.Next, next)) {
            state.SkipWithError("counter moved");
            break;
        }
        ++next;
        JsonValue tree = label;
        FieldInsertion::Apply(tree, ValueRules::S(counter, "id"), *c.Field);
        benchmark::DoNotOptimize(tree);
    }
    Ratio(state, "counter-done",
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * Seconds(state));
}
BENCHMARK(BM_CounterDone)->Unit(benchmark::kMicrosecond);

// ---- An insertion into a label of 200 elements -----------------------------------------

void BM_Floor_Edit200(benchmark::State& state) {
    const JsonValue label = Label(200);
    const JsonValue added = FieldRecords::New("printDate", "Дата");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        JsonValue tree = label;
        JsonValue& e = tree.Find("elements")->Items()[150];
        e.Set("text", JsonValue::String(ValueRules::S(e, "text") + " {Дата}"));
        tree.Find("variables")->Push(added);
        benchmark::DoNotOptimize(tree);
    }
    Floors()["insert-200"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * Seconds(state);
}
BENCHMARK(BM_Floor_Edit200)->Unit(benchmark::kMicrosecond);

void BM_Insert200(benchmark::State& state) {
    const JsonValue label = Label(200);
    const JsonValue added = FieldRecords::New("printDate", "Дата");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        JsonValue tree = label;
        FieldInsertion::Insert(tree, "e150", "Дата", added, std::nullopt);
        benchmark::DoNotOptimize(tree);
    }
    Ratio(state, "insert-200",
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * Seconds(state));
}
BENCHMARK(BM_Insert200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
