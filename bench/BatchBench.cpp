// Preparing 9,000 row documents of the sample label (just under the 64 MiB cap) with no-op
// callbacks, beside serialising the template 9,000 times with the compact JSON writer (the
// floor); and the same with the real barcode encoding and document validation, reported.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "barcode/BarcodeRules.h"
#include "core/base/FileBytes.h"
#include "core/base/Guid.h"
#include "core/document/DocumentValues.h"
#include "core/document/Program.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "data/BatchPreparation.h"

using namespace daduz;

namespace {

// Run() drives the preparation of one large batch to its end, and two benchmarks share it with
// different callbacks: one set does nothing, the other encodes, validates and makes ids for real.
// The floor serialises the same template as many times as there are rows. The template is parsed
// once and kept, and the request is built before timing starts, so neither cost is in the figures.
constexpr int kDocuments = 9'000;

const JsonValue& Template() {
    static const JsonValue document = StrictJson::ParseDocument(
        FileBytes::ReadAll(DADUZ_TEST_DATA "/sample-label.qx", StrictJson::kDefaultLimit + 1));
    return document;
}

BatchRequest Request() {
    std::vector<TableData::Row> rows;
    TableData::Numbers numbers;
    for (int r = 0; r < kDocuments; ++r) {
        rows.push_back(
            {"Сыр «Российский» 50 % " + std::to_string(r), "ART-" + std::to_string(58040 + r)});
        numbers.push_back(r + 2);
    }
    BatchRequest request;
    request.Table = TableData::Make({"Наименование", "Код"}, std::move(rows), std::move(numbers));
    request.Template = Template();
    request.Title = "Сыры.csv";
    // Each pair ties an element id in the sample label to a column. The names must match the
    // headings given to the table above.
    request.Bindings = {{"82e2aa5d-8c32-4def-906b-a97b9f7d26a0", "Наименование"},
                        {"e687294f-cdf5-468b-a2df-198a30b44e76", "Код"}};
    request.QuantityMode = "row";
    for (int32_t r = 0; r < kDocuments; ++r)
        request.Rows.push_back(r);
    return request;
}

BatchCallbacks NoOps() {
    BatchCallbacks c;
    c.sameContext = [] { return true; };
    c.encodeBarcode = [](JsonValue&) {};
    c.validateDocument = [](const JsonValue&) {};
    c.barcodeErrors = [](const JsonValue&) { return std::vector<std::string>{}; };
    // A fixed id and a fixed time keep random numbers and the clock out of the no-op figure.
    c.nextId = [] { return std::string("5de36e44-94a8-4bb3-b2be-16234e52109b"); };
    c.modifiedAt = [] { return std::string("2026-03-14T09:30:00Z"); };
    c.progress = [](int32_t, int32_t) {};
    return c;
}

void Run(benchmark::State& state, const BatchCallbacks& callbacks) {
    const BatchRequest request = Request();
    for (auto _ : state) {
        // The queue is new for each iteration, while the request is const and shared by them all.
        WorkQueue queue;
        BatchResult result =
            RunToEnd(queue, BatchPreparation::PrepareAsync(request, {}, callbacks));
        benchmark::DoNotOptimize(result);
    }
}

void BM_PrepareNoOps(benchmark::State& state) {
    Run(state, NoOps());
}
BENCHMARK(BM_PrepareNoOps)->Unit(benchmark::kMillisecond);

void BM_CompactWriterFloor(benchmark::State& state) {
    const JsonValue& document = Template();
    for (auto _ : state) {
        size_t bytes = 0;
        for (int i = 0; i < kDocuments; ++i)
            bytes += JsonWriter::Compact(document).size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_CompactWriterFloor)->Unit(benchmark::kMillisecond);

void BM_PrepareChecked(benchmark::State& state) {
    // The definitions are loaded before the first timed pass, so loading them is not measured.
    Program::LoadCoreDefinitions();
    // Starts from the no-op set and replaces three callbacks, so the extra time over
    // BM_PrepareNoOps comes from encoding, validation and new ids.
    BatchCallbacks callbacks = NoOps();
    callbacks.encodeBarcode = [](JsonValue& element) {
        benchmark::DoNotOptimize(BarcodeRules::Encode(element));
    };
    callbacks.validateDocument = [](const JsonValue& document) {
        DocumentValues::Validate(document, [](const JsonValue&) {});
    };
    callbacks.nextId = [] { return Guid::New().Hyphenated(); };
    Run(state, callbacks);
}
BENCHMARK(BM_PrepareChecked)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
