// What a field drop adds to the work it stands on: a barcode column whose 2,000 cells all
// fail, dropped on a code, against 2,000 bare encodings of the same cells. The floor is
// measured first; the drop reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "barcode/BarcodeRules.h"
#include "core/base/Errors.h"
#include "data/FieldDrop.h"
#include "data/TableData.h"

using namespace daduz;
using daduz::bench::Floors;
using daduz::bench::Ratio;

namespace {

constexpr int kCells = 2000;

JsonValue Ean() {
    JsonValue e = JsonValue::MakeObject();
    e.Set("id", JsonValue::String("b"));
    e.Set("kind", JsonValue::String("ean13"));
    e.Set("name", JsonValue::String("EAN"));
    e.Set("xMM", JsonValue::Number(2));
    e.Set("yMM", JsonValue::Number(2));
    e.Set("widthMM", JsonValue::Number(40));
    e.Set("heightMM", JsonValue::Number(20));
    // The number encodes as it stands: 4×1 + 6×3 = 22 and the check digit 8 brings the sum to 30.
    // A failure in either benchmark therefore comes from the cell put in its place, not from the
    // element.
    e.Set("barcodeValue", JsonValue::String("4600000000008"));
    return e;
}

// Built once, on the first call, and kept for the whole process, so request.table can hold its
// address. The cells run from B-0 to B-1999 and their row numbers from 2 to 2001.
const TableData& Failing() {
    static const TableData table = [] {
        std::vector<TableData::Row> rows;
        TableData::Numbers numbers;
        for (int i = 0; i < kCells; ++i) {
            rows.push_back({"B-" + std::to_string(i)});
            numbers.push_back(i + 2);
        }
        return TableData::Make({"Артикул"}, std::move(rows), std::move(numbers));
    }();
    return table;
}

// Gives the share of one iteration: multiplied by the total time it yields the mean. After 50
// iterations it is 0.02, so 3 seconds in all become 0.06 per pass; zero iterations give 0 instead
// of a division by zero.
double Seconds(benchmark::State& state) {
    return state.iterations() ? 1.0 / double(state.iterations()) : 0;
}

void BM_Floor_BareEncodes(benchmark::State& state) {
    const JsonValue element = Ean();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const auto& row : Failing().Rows()) {
            JsonValue trial = element;
            trial.Set("barcodeValue", JsonValue::String(std::string(row[0])));
            // A refused cell arrives as an exception. It is swallowed here so the pass goes on to
            // the next row, and the cost of throwing stays in the floor.
            try {
                benchmark::DoNotOptimize(BarcodeRules::Encode(trial));
            } catch (const std::exception&) {
            }
        }
    }
    Floors()["failing-column"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * Seconds(state);
}
// Registered before the drop because benchmarks run in registration order and the drop compares
// itself with the figure stored under "failing-column".
BENCHMARK(BM_Floor_BareEncodes)->Unit(benchmark::kMillisecond);

void BM_FailingColumnDrop(benchmark::State& state) {
    JsonValue label = JsonValue::MakeObject();
    label.Set("id", JsonValue::String("bench"));
    JsonValue elements = JsonValue::MakeArray();
    elements.Push(Ean());
    label.Set("elements", std::move(elements));
    FieldDrop::Request request;
    request.name = "Артикул";
    request.value = "B-0";
    request.target.element = "b";
    request.table = &Failing();
    // The same encoder as in the floor, its exceptions passing through to the drop, so the ratio
    // shows what is done around the encodings.
    request.barcodes.encode = [](const JsonValue& element) { BarcodeRules::Encode(element); };
    request.barcodes.title = [](std::string_view kind) { return std::string(kind); };
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Apply gets a tree it may change, so each round starts from a fresh copy of the label.
        JsonValue tree = label;
        const FieldDrop::Outcome outcome = FieldDrop::Apply(tree, request);
        // A change would mean the column was accepted, and the time would no longer be that of a
        // failing one.
        if (outcome.changed) {
            state.SkipWithError("a failing column was taken");
            break;
        }
        benchmark::DoNotOptimize(outcome);
    }
    Ratio(state, "failing-column",
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * Seconds(state));
}
BENCHMARK(BM_FailingColumnDrop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
