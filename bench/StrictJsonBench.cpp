// Strict label reading (parse, duplicate walk, digest) beside nlohmann::json parsing
// the same bytes. Documents are grown from the sample label: many elements for the
// 1 MiB case, large base64 pictures for the 60 MiB case.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/base/FileBytes.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"

using namespace daduz;

namespace {

// Appends copies of the sample's own elements until the estimated size reaches the target. With 4
// MiB pictures, about fifteen copies make 60 MiB; with pictureBytes 0 the copies keep the content
// they had.
std::string Grow(size_t targetBytes, size_t pictureBytes) {
    JsonValue doc =
        StrictJson::ParseDocument(FileBytes::ReadAll(DADUZ_TEST_DATA "/sample-label.qx", 1 << 26));
    JsonValue& elements = *doc.Find("elements");
    // A copy, because the loop pushes into the array it draws from. It must not be empty, as its
    // size is the divisor below.
    const JsonValue::Array originals = elements.Items();
    std::string picture;
    for (size_t i = 0; i < pictureBytes; ++i) {
        // 7919 is odd, so each run of 64 positions uses all 64 characters once: indexes 0, 47, 30
        // give "Ave".
        picture.push_back("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 7919) % 64]);
    }
    size_t size = JsonWriter::Indented(doc).size();
    for (size_t n = 0; size < targetBytes; ++n) {
        JsonValue copy = originals[n % originals.size()];
        // Starting at 100000000000 keeps the last group at twelve digits and every added id
        // different.
        copy.Set("id", JsonValue::String("00000000-0000-4000-8000-" + std::to_string(100000000000 + n)));
        if (pictureBytes) {
            copy.Set("imageBase64", JsonValue::String(picture));
        }
        // Adds up an estimate, since writing out the whole document after each copy would take
        // quadratic time. The result is near the target, not exact.
        size += JsonWriter::Indented(copy).size() + 8;
        elements.Push(std::move(copy));
    }
    return JsonWriter::Indented(doc);
}

const std::string& Doc1MiB() {
    static const std::string text = Grow(1 << 20, 0);
    return text;
}
const std::string& Doc60MiB() {
    static const std::string text = Grow(60u << 20, 4u << 20);
    return text;
}

// Its time less that of StrictParseOnly on the same text is roughly the cost of the digest.
void StrictParseAndDigest(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        JsonValue doc = StrictJson::ParseDocument(text);
        benchmark::DoNotOptimize(ValueRules::Digest(doc));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void StrictParseOnly(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(StrictJson::ParseDocument(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// ordered_json keeps keys in document order, where the default json type sorts them.
void NlohmannParse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Each document is grown on first use, before the timed loop begins, and then shared by the three
// benchmarks of its size.
BENCHMARK_CAPTURE(StrictParseAndDigest, doc_1MiB, Doc1MiB())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StrictParseOnly, doc_1MiB, Doc1MiB())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NlohmannParse, doc_1MiB, Doc1MiB())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StrictParseAndDigest, doc_60MiB, Doc60MiB())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StrictParseOnly, doc_60MiB, Doc60MiB())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NlohmannParse, doc_60MiB, Doc60MiB())->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
