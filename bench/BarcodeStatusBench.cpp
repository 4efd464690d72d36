// The barcode status under the inspector's barcode controls: its refresh on a label with
// 40 barcodes after a change to a text, and again with nothing changed, beside the cold
// check of the same document with a fresh shaper (the floor) in the same run. Then the
// chooser's samples: all 37 kinds beside drawing one.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "authoring/BarcodeSamples.h"
#include "authoring/BarcodeStatus.h"
#include "core/document/ElementKinds.h"
#include "core/document/Program.h"
#include "editor/BarcodePreflight.h"
#include "editor/StageEditor.h"
#include "render/text/TextShaper.h"

namespace daduz {
namespace {

struct Label {
    std::unique_ptr<TextShaper> shaper;
    std::unique_ptr<StageEditor> editor;
    std::string barcode;  // the selected barcode
    std::string text;     // the text that changes
};

Label& Forty() {
    static Label* label = [] {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        auto* made = new Label;
        made->shaper = std::make_unique<TextShaper>();
        made->editor = std::make_unique<StageEditor>(*made->shaper);
        made->editor->New(200, 150);
        const char* kinds[] = {"ean13", "code128", "qr", "gs1DataMatrix", "code39"};
        for (int i = 0; i < 40; ++i)
            made->editor->AddCentred(kinds[i % 5]);
        made->barcode = *made->editor->Primary();
        // Spread over the label, each in its own cell, as a sheet of codes would be.
        made->editor->Edit([](JsonValue& tree) {
            int i = 0;
            for (JsonValue& e : tree.Find("elements")->Items()) {
                if (!ElementKinds::IsBarcodeKind(e.Find("kind")->AsString()))
                    continue;
                e.Set("xMM", JsonValue::Number(2 + 40.0 * (i % 5)));
                e.Set("yMM", JsonValue::Number(2 + 18.5 * (i / 5)));
                e.Set("widthMM", JsonValue::Number(36));
                e.Set("heightMM", JsonValue::Number(16));
                ++i;
            }
        });
        made->editor->AddCentred("text");
        made->text = *made->editor->Primary();
        return made;
    }();
    return *label;
}

void Retext(Label& label, int64_t n) {
    label.editor->Edit([&](JsonValue& tree) {
        for (JsonValue& e : tree.Find("elements")->Items())
            if (e.Find("id")->AsString() == label.text)
                e.Set("text", JsonValue::String("Партия " + std::to_string(n)));
    });
}

void Refresh(Label& label, TextShaper* shaper) {
    const JsonValue document = *label.editor->DocumentBase().Current();
    const auto issues = BarcodePreflight::Issues(document, 203, shaper);
    benchmark::DoNotOptimize(BarcodeStatus::Of(issues, label.barcode));
}

void BM_ColdPreflightFloor(benchmark::State& state) {
    Label& label = Forty();
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Retext(label, ++n);
        state.ResumeTiming();
        Refresh(label, nullptr);  // a temporary shaper: nothing cached
    }
}
BENCHMARK(BM_ColdPreflightFloor)->Unit(benchmark::kMillisecond);

void BM_StatusAfterTextChange(benchmark::State& state) {
    Label& label = Forty();
    TextShaper& shaper = *label.shaper;
    int64_t n = 1000;
    Refresh(label, &shaper);
    for (auto _ : state) {
        state.PauseTiming();
        Retext(label, ++n);
        state.ResumeTiming();
        Refresh(label, &shaper);
    }
}
BENCHMARK(BM_StatusAfterTextChange)->Unit(benchmark::kMillisecond);

void BM_StatusUnchanged(benchmark::State& state) {
    Label& label = Forty();
    Refresh(label, label.shaper.get());
    for (auto _ : state)
        Refresh(label, label.shaper.get());
}
BENCHMARK(BM_StatusUnchanged)->Unit(benchmark::kMillisecond);

void BM_OneSampleFloor(benchmark::State& state) {
    Forty();
    for (auto _ : state) {
        BarcodeSamples::ClearForTesting();
        benchmark::DoNotOptimize(BarcodeSamples::Make("code128"));
    }
}
BENCHMARK(BM_OneSampleFloor)->Unit(benchmark::kMillisecond);

void BM_AllSamples(benchmark::State& state) {
    Forty();
    const auto kinds = BarcodeSamples::AheadOrder();
    for (auto _ : state) {
        BarcodeSamples::ClearForTesting();
        for (const std::string& kind : kinds)
            benchmark::DoNotOptimize(BarcodeSamples::Make(kind));
    }
    state.counters["kinds"] = double(kinds.size());
}
BENCHMARK(BM_AllSamples)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

BENCHMARK_MAIN();
