// Label documents built into scenes: the 58 × 40 mm sample with cold and warm text caches,
// a 100 × 150 mm shipping label with ten texts and three barcodes, and print-time variants
// of the sample numbered by a counter. Validation alone runs beside them for scale.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/base/FileBytes.h"
#include "core/document/DocumentValues.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "render/build/SceneBuilder.h"
#include "render/text/TextShaper.h"

namespace {

using daduz::JsonValue;

JsonValue Read(const char* relative) {
    // The lambda runs on the first call alone, so the core definitions are loaded before any
    // document is parsed and later reads go straight to the file.
    static const bool loaded = [] {
        daduz::Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        return true;
    }();
    (void)loaded;
    return daduz::JsonReader::Parse(daduz::FileBytes::ReadAll(
        std::filesystem::path(DADUZ_TEST_DATA) / relative, 64u << 20));
}

// Parsed on the first call and then shared by reference. Callers take it before their timing loop,
// so file reading and parsing stay out of the figures.
const JsonValue& Sample() {
    static const JsonValue doc = Read("sample-label.qx");
    return doc;
}

// Ten texts and three barcodes (Code 128, GS1 DataMatrix, EAN-13) on 100 × 150 mm.
const JsonValue& Shipping() {
    static const JsonValue doc = [] {
        // A copy of the sample, so fields not overwritten below keep the sample's values, and the
        // shared document is left as it was.
        JsonValue d = Sample();
        JsonValue& label = *d.Find("daduz");
        label.Set("widthMM", JsonValue::Number(100));
        label.Set("heightMM", JsonValue::Number(150));
        // Points into the shared sample, not into d, so it stays valid when d gets its new list.
        // Items 1, 3 and 4 serve as templates, so the sample needs at least five elements in that
        // order.
        const JsonValue& items = *Sample().Find("elements");
        JsonValue elements = JsonValue::MakeArray();
        const char* texts[] = {"Получатель: ООО «Ромашка»", "г. Москва, ул. Ленина, д. 1",
                               "Отправитель: ИП Иванов", "Вес брутто 12,5 кг", "Мест: 3 из 5",
                               "Хрупкое! Не кантовать", "Заказ № 2026-03-14-0042",
                               "Дата отгрузки {Дата}", "Партия {Номер}", "Хранить при +2…+6 °C"};
        for (int i = 0; i < 10; ++i) {
            JsonValue t = items[1];
            char id[40];
            // The id is 24 fixed characters plus 12 digits, 36 in all, which fits the buffer with
            // its terminator. For i = 7 it ends in 000000000007, so the ten copies of one template
            // stay distinct.
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
            t.Set("id", JsonValue::String(id));
            t.Set("text", JsonValue::String(texts[i]));
            t.Set("xMM", JsonValue::Number(4));
            // Rows are 8.5 mm apart and 8 mm high, leaving half a millimetre between them. The
            // last starts at 80.5 and ends at 88.5, above the symbols at 92.
            t.Set("yMM", JsonValue::Number(4 + i * 8.5));
            t.Set("widthMM", JsonValue::Number(92));
            t.Set("heightMM", JsonValue::Number(8));
            elements.Push(std::move(t));
        }
        JsonValue code = items[4];
        code.Set("xMM", JsonValue::Number(4));
        code.Set("yMM", JsonValue::Number(92));
        code.Set("widthMM", JsonValue::Number(60));
        code.Set("heightMM", JsonValue::Number(25));
        elements.Push(code);
        // Shares the row with the linear code, which ends at 64 mm. This one runs from 70 to 96,
        // the right edge of the texts.
        JsonValue matrix = items[3];
        matrix.Set("xMM", JsonValue::Number(70));
        matrix.Set("yMM", JsonValue::Number(92));
        matrix.Set("widthMM", JsonValue::Number(26));
        matrix.Set("heightMM", JsonValue::Number(26));
        elements.Push(matrix);
        JsonValue ean = items[4];
        // Both linear symbols are copied from item 4 and the first keeps the sample's id, so this
        // one needs its own.
        ean.Set("id", JsonValue::String("00000000-0000-4000-8000-0000000000ea"));
        ean.Set("kind", JsonValue::String("ean13"));
        // The last digit is the EAN check digit: the odd places sum to 24, the even ones to 31,
        // and 24 + 3 × 31 = 117 needs 3 to reach 120.
        ean.Set("barcodeValue", JsonValue::String("4601234567893"));
        ean.Set("xMM", JsonValue::Number(4));
        ean.Set("yMM", JsonValue::Number(122));
        ean.Set("widthMM", JsonValue::Number(40));
        ean.Set("heightMM", JsonValue::Number(24));
        elements.Push(ean);
        d.Set("elements", std::move(elements));
        return d;
    }();
    return doc;
}

void SampleCold(benchmark::State& state) {
    const JsonValue& doc = Sample();
    const daduz::SceneBuilder builder;
    for (auto _ : state) {
        // Constructed and destroyed inside the loop, so the cost of setting up the shaper is part
        // of the cold time.
        daduz::TextShaper shaper;  // fresh faces, layouts and text results
        benchmark::DoNotOptimize(builder.Build(doc, &shaper).Digest());
    }
}
BENCHMARK(SampleCold)->Unit(benchmark::kMillisecond);

void SampleWarm(benchmark::State& state) {
    const JsonValue& doc = Sample();
    const daduz::SceneBuilder builder;
    daduz::TextShaper shaper;
    // This untimed build fills the shaper, so the first measured pass is already warm.
    builder.Build(doc, &shaper);
    for (auto _ : state) {
        benchmark::DoNotOptimize(builder.Build(doc, &shaper).Digest());
    }
}
BENCHMARK(SampleWarm)->Unit(benchmark::kMicrosecond);

void SampleValidationOnly(benchmark::State& state) {
    const JsonValue& doc = Sample();
    for (auto _ : state) {
        // The callback does nothing, and neither a builder nor a shaper takes part, so the time is
        // that of the document checks.
        daduz::DocumentValues::Validate(doc, [](const JsonValue&) {});
    }
}
BENCHMARK(SampleValidationOnly)->Unit(benchmark::kMicrosecond);

void ShippingLabelWarm(benchmark::State& state) {
    const JsonValue& doc = Shipping();
    const daduz::SceneBuilder builder;
    daduz::TextShaper shaper;
    builder.Build(doc, &shaper);
    for (auto _ : state) {
        benchmark::DoNotOptimize(builder.Build(doc, &shaper).Digest());
    }
}
BENCHMARK(ShippingLabelWarm)->Unit(benchmark::kMillisecond);

void ShippingLabelCold(benchmark::State& state) {
    const JsonValue& doc = Shipping();
    const daduz::SceneBuilder builder;
    for (auto _ : state) {
        daduz::TextShaper shaper;
        benchmark::DoNotOptimize(builder.Build(doc, &shaper).Digest());
    }
}
BENCHMARK(ShippingLabelCold)->Unit(benchmark::kMillisecond);

// A thousand labels of a numbered run: every one has its own number, so the texts and
// the symbol that show it are laid out and encoded anew.
void ThousandNumberedVariants(benchmark::State& state) {
    const JsonValue& doc = Sample();
    daduz::TextShaper shaper;
    for (auto _ : state) {
        int64_t next = 1;
        // The callback captures next by reference, so one builder sees the loop's current number
        // at each build. next must therefore be declared before the builder and outlive it.
        const daduz::SceneBuilder builder([&](const JsonValue&) { return next; });
        for (; next <= 1000; ++next) {
            benchmark::DoNotOptimize(builder.Build(doc, &shaper).Digest());
        }
    }
}
// One iteration is a thousand builds, so a reported 250 ms means 0.25 ms a label. The count is
// fixed at three, which makes 3000 builds a run.
BENCHMARK(ThousandNumberedVariants)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
