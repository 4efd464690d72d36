// Validation of large label documents: ten thousand elements, and sixteen pictures at the
// pixel limit checked by the picture gate. Beside each, one compact write of the same
// document (what the size check would cost if it wrote the text) and the length count
// that replaces it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/base/Base64.h"
#include "core/base/FileBytes.h"
#include "core/document/CompleteValues.h"
#include "core/document/DocumentValues.h"
#include "core/document/Program.h"
#include "core/json/JsonLength.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"

using namespace daduz;

namespace {

JsonValue Label(const char* file) {
    return StrictJson::ParseDocument(
        FileBytes::ReadAll(std::string(DADUZ_TEST_DATA) + "/" + file, 1 << 26));
}

// Pads the number to twelve digits: 7 gives 00000000-0000-4000-8000-000000000007. That is 36
// characters and the terminator, which fit the buffer of 40.
std::string Id(size_t n) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zu", n);
    return id;
}

// The sample label's elements repeated up to ten thousand.
const JsonValue& TenThousand() {
    static const JsonValue doc = [] {
        JsonValue d = Label("sample-label.qx");
        JsonValue& elements = *d.Find("elements");
        // A copy, not a reference, because the next line empties the array it comes from.
        const JsonValue::Array originals = elements.Items();
        elements.Items().clear();
        for (size_t n = 0; n < DocumentValues::kMaxElements; ++n) {
            // The originals are taken in turn: with three of them, element 4 is a copy of original
            // 1. The sample must hold at least one element for the remainder to be defined. The
            // new id keeps the copies distinct.
            JsonValue copy = originals[n % originals.size()];
            copy.Set("id", JsonValue::String(Id(n)));
            elements.Push(std::move(copy));
        }
        d.Remove("dataColumnBindings");
        return d;
    }();
    return doc;
}

// Sixteen image elements, each a 4096 × 1024 photo-like JPEG (4 megapixels, the limit),
// made by ImageMagick once.
const JsonValue* SixteenPictures() {
    static const std::unique_ptr<JsonValue> doc = []() -> std::unique_ptr<JsonValue> {
        FILE* pipe =
            popen("/usr/bin/convert -size 4096x1024 plasma:fractal -quality 92 jpeg:- 2>/dev/null", "r");
        if (!pipe) {
            return nullptr;
        }
        std::string bytes;
        char buffer[1 << 16];
        // Reads until fread returns 0, so that convert can write its whole output and exit before
        // pclose waits for it.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            bytes.append(buffer, n);
        }
        // popen starts a shell, so it succeeds even where convert is missing. The failure shows up
        // here, as a nonzero exit status or as no output.
        if (pclose(pipe) != 0 || bytes.empty()) {
            return nullptr;
        }
        const std::string base64 =
            Base64::Encode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        auto d = std::make_unique<JsonValue>(Label("labels/image.qx"));
        JsonValue& elements = *d->Find("elements");
        // Copied before the array is cleared, since a reference into it would dangle.
        const JsonValue templ = elements[1];
        elements.Items().clear();
        const JsonValue shared = JsonValue::String(base64);  // one string, shared by all
        for (size_t n = 0; n < 16; ++n) {
            JsonValue copy = templ;
            copy.Set("id", JsonValue::String(Id(n)));
            copy.Set("imageBase64", shared);
            elements.Push(std::move(copy));
        }
        return d;
    }();
    return doc.get();
}

// The static's initialiser runs once per process, so any benchmark can call this first, in
// whatever selection is run, and the definitions are loaded a single time.
void Setup() {
    static const bool once = [] {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        return true;
    }();
    (void)once;
}

// Setup and the building of the document come before the loop and the counters after it, so the
// time is that of Validate alone.
void BM_Validate10000Elements(benchmark::State& state) {
    Setup();
    const JsonValue& doc = TenThousand();
    for (auto _ : state) {
        CompleteValues::Validate(doc);
    }
    state.counters["elements"] = static_cast<double>(doc.Find("elements")->Size());
    state.counters["compactMiB"] = static_cast<double>(JsonLength::Compact(doc)) / (1 << 20);
}
BENCHMARK(BM_Validate10000Elements)->Unit(benchmark::kMillisecond);

// Needs no Setup, as it writes the document without validating it. DoNotOptimize keeps the
// compiler from dropping a result that nothing reads.
void BM_CompactWrite10000Elements(benchmark::State& state) {
    const JsonValue& doc = TenThousand();
    for (auto _ : state) {
        benchmark::DoNotOptimize(JsonWriter::Compact(doc));
    }
}
BENCHMARK(BM_CompactWrite10000Elements)->Unit(benchmark::kMillisecond);

// Walks the same document as the write above, so the two times can be compared directly.
void BM_CompactLength10000Elements(benchmark::State& state) {
    const JsonValue& doc = TenThousand();
    for (auto _ : state) {
        benchmark::DoNotOptimize(JsonLength::Compact(doc));
    }
}
BENCHMARK(BM_CompactLength10000Elements)->Unit(benchmark::kMillisecond);

// The picture document, or none (and the benchmark skipped) without ImageMagick.
const JsonValue* PicturesOrSkip(benchmark::State& state) {
    Setup();
    const JsonValue* doc = SixteenPictures();
    if (!doc) {
        state.SkipWithError("ImageMagick's convert is not available");
    }
    return doc;
}

void BM_Validate16Pictures(benchmark::State& state) {
    const JsonValue* doc = PicturesOrSkip(state);
    if (!doc) {
        return;
    }
    for (auto _ : state) {
        CompleteValues::Validate(*doc);
    }
    state.counters["compactMiB"] = static_cast<double>(JsonLength::Compact(*doc)) / (1 << 20);
}
BENCHMARK(BM_Validate16Pictures)->Unit(benchmark::kMillisecond);

// The callback does nothing, so the time holds just the work that DocumentValues does itself on
// the picture document.
void BM_DocumentRules16Pictures(benchmark::State& state) {
    const JsonValue* doc = PicturesOrSkip(state);
    if (!doc) {
        return;
    }
    for (auto _ : state) {
        DocumentValues::Validate(*doc, [](const JsonValue&) {});
    }
}
BENCHMARK(BM_DocumentRules16Pictures)->Unit(benchmark::kMillisecond);

// The elements share one string in memory, but the text repeats it in full for each of the
// sixteen, so this time grows with the whole output.
void BM_CompactWrite16Pictures(benchmark::State& state) {
    const JsonValue* doc = PicturesOrSkip(state);
    if (!doc) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(JsonWriter::Compact(*doc));
    }
}
BENCHMARK(BM_CompactWrite16Pictures)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
