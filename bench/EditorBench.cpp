// The editor's cost per edit and the memory of its undo history. Beside each edit, a deep
// copy of the same tree (the least any edit does) timed in the same run; beside the
// history of 128 edits of a picture label, the heap of one plain copy of that label whose
// strings are its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/base/Base64.h"
#include "core/base/Guid.h"
#include "core/base/HeapMemory.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "editor/DocumentSession.h"
#include "render/raster/Bitmap.h"
#include "render/raster/ImageEncoder.h"
#include "render/text/TextShaper.h"

using namespace daduz;

namespace {

TextShaper& Shaper() {
    static TextShaper* shaper = [] {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        return new TextShaper();
    }();
    return *shaper;
}

JsonValue Element(const char* kind, double x, double y, double w, double h) {
    JsonValue e = ValueRules::Policy("element");
    e.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    e.Set("kind", JsonValue::String(kind));
    e.Set("name", JsonValue::String(kind));
    e.Set("xMM", JsonValue::Number(x));
    e.Set("yMM", JsonValue::Number(y));
    e.Set("widthMM", JsonValue::Number(w));
    e.Set("heightMM", JsonValue::Number(h));
    return e;
}

JsonValue Label(std::vector<JsonValue> elements) {
    JsonValue doc = ValueRules::Policy("document");
    JsonValue label = ValueRules::Policy("daduz");
    label.Set("widthMM", JsonValue::Number(100));
    label.Set("heightMM", JsonValue::Number(100));
    doc.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    doc.Set("daduz", std::move(label));
    doc.Set("elements", JsonValue::MakeArray(std::move(elements)));
    return doc;
}

// 800 rectangles and 200 texts.
JsonValue Thousand() {
    Shaper();
    std::vector<JsonValue> elements;
    for (int i = 0; i < 1000; ++i) {
        const double x = (i % 40) * 2.4;
        const double y = (i / 40) * 3.9;
        if (i % 5 == 0) {
            JsonValue t = Element("text", x, y, 2.3, 3.5);
            t.Set("text", JsonValue::String("№" + std::to_string(i)));
            t.Set("fontSizePt", JsonValue::Integer(4));
            elements.push_back(std::move(t));
        } else {
            elements.push_back(Element("rectangle", x, y, 2, 3));
        }
    }
    return Label(std::move(elements));
}

std::vector<uint8_t> NoisePng(int32_t side, uint32_t seed) {
    Bitmap bitmap(side, side, true);
    std::mt19937 random(seed);
    uint8_t* p = bitmap.Pixels();
    for (int64_t i = 0; i < bitmap.ByteCount(); i += 4) {
        const uint32_t r = random();
        p[i] = uint8_t(r);
        p[i + 1] = uint8_t(r >> 8);
        p[i + 2] = uint8_t(r >> 16);
        p[i + 3] = 255;
    }
    return ImageEncoder::Png(bitmap.View(), true);
}

// Sixteen distinct noise pictures of the side (256 × 256 is about 3 MB of PNG, which noise
// does not let shrink) and a few shapes.
JsonValue PictureLabel(int32_t side) {
    Shaper();
    std::vector<JsonValue> elements;
    for (int i = 0; i < 16; ++i) {
        JsonValue e = Element("image", (i % 4) * 25, (i / 4) * 25, 24, 24);
        e.Set("imageBase64", JsonValue::String(Base64::Encode(NoisePng(side, 1000 + i))));
        e.Set("imageMime", JsonValue::String("image/png"));
        elements.push_back(std::move(e));
    }
    for (int i = 0; i < 4; ++i) {
        elements.push_back(Element("rectangle", i * 10, 90, 5, 5));
    }
    return Label(std::move(elements));
}

double Seconds(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The last element one step to the right, as a nudge or a drag ends.
void MoveLast(DocumentSession& session, int step) {
    session.Edit(
        [step](JsonValue& tree) {
            JsonValue& elements = *tree.Find("elements");
            JsonValue& e = elements[elements.Size() - 1];
            e.Set("xMM", JsonValue::Number(1 + step % 50 * 0.01));
        },
        std::nullopt);
}

void BM_EditUndoRedo_1000Elements(benchmark::State& state) {
    DocumentSession session(Shaper());
    session.New(Thousand(), false);
    int step = 0;
    double copy = 0;
    double edit = 0;
    for (auto _ : state) {
        copy += Seconds([&] {
            JsonValue c = *session.View();
            benchmark::DoNotOptimize(c);
        });
        edit += Seconds([&] {
            MoveLast(session, ++step);
            session.Undo();
            session.Redo();
        });
    }
    state.counters["deep_copy_ms"] = copy / state.iterations() * 1e3;
    state.counters["edit_undo_redo_ms"] = edit / state.iterations() * 1e3;
    state.counters["ratio_to_copy"] = edit / copy;
}
BENCHMARK(BM_EditUndoRedo_1000Elements)->Unit(benchmark::kMillisecond)->Iterations(20);

// One edit of a shape on a label with sixteen large pictures beside the same edit with
// sixteen tiny ones: the edit must not cost in proportion to the pictures' bytes.
void BM_EditBesidePictures(benchmark::State& state) {
    // Shapers of their own: one engine's picture cache holds sixteen pictures.
    TextShaper other;
    DocumentSession tiny(other);
    tiny.New(PictureLabel(4), false);
    DocumentSession large(Shaper());
    large.New(PictureLabel(256), false);
    int step = 0;
    double small = 0;
    double big = 0;
    double copy = 0;
    for (auto _ : state) {
        ++step;
        small += Seconds([&] { MoveLast(tiny, step); });
        big += Seconds([&] { MoveLast(large, step); });
        copy += Seconds([&] {
            JsonValue c = *large.View();
            benchmark::DoNotOptimize(c);
        });
    }
    state.counters["edit_tiny_pictures_ms"] = small / state.iterations() * 1e3;
    state.counters["edit_large_pictures_ms"] = big / state.iterations() * 1e3;
    state.counters["ratio_large_to_tiny"] = big / small;
    state.counters["ratio_large_to_copy"] = big / copy;
}
BENCHMARK(BM_EditBesidePictures)->Unit(benchmark::kMillisecond)->Iterations(50);

size_t Heap() {
    HeapMemory::Trim();
    return HeapMemory::InUse();
}

// The heap that 128 undo steps of a picture label take, beside one copy of the label whose
// strings are its own (read back from its text).
void BM_HistoryMemory_128Edits16Pictures(benchmark::State& state) {
    const JsonValue label = PictureLabel(256);
    for (auto _ : state) {
        const size_t base = Heap();
        double history = 0;
        {
            DocumentSession session(Shaper());
            session.New(label, false);
            for (int i = 0; i < 128; ++i) {
                MoveLast(session, i + 1);
            }
            history = double(Heap() - base);
            state.counters["undo_steps"] = double(session.UndoCount());
            state.counters["accounted_MiB"] = double(session.UndoHistory().Total()) / 1048576;
        }
        const size_t before = Heap();
        const JsonValue own = JsonReader::Parse(JsonWriter::Compact(label));
        const double copy = double(Heap() - before);
        benchmark::DoNotOptimize(own);
        state.counters["history_heap_MiB"] = history / 1048576;
        state.counters["plain_copy_heap_MiB"] = copy / 1048576;
        state.counters["ratio_history_to_copy"] = history / copy;
    }
}
BENCHMARK(BM_HistoryMemory_128Edits16Pictures)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
