// The inspector and the layer list over a 100 × 150 mm label of 200 elements (120 texts, 40
// barcodes, 30 rectangles, 10 ovals): a full refresh after selecting one element and after
// selecting all 200, and the layer list rebuilt from scratch, beside the engine's own
// selection change (the floor) in the same run. The ratio counters compare with that floor.
// Over a label of 3,000 rectangles: a click on one row's eye beside the engine's flag change,
// and a new stacking order beside the engine's edit.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "app/authoring/InspectorPanel.h"
#include "app/authoring/LayerList.h"
#include "authoring/ClipboardCommands.h"
#include "core/base/Executor.h"
#include "core/base/Guid.h"
#include "core/document/Program.h"
#include "core/json/ValueRules.h"
#include "editor/StageEditor.h"
#include "render/text/TextShaper.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {
namespace {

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

JsonValue Label(int count = 200) {
    std::vector<JsonValue> elements;
    for (int i = 0; i < count; ++i) {
        const double x = (i % 10) * 9.5;
        const double y = (i / 10) * 7.0;
        const char* kind = count != 200 ? "rectangle" : i < 120 ? "text" : i < 160 ? (i < 150 ? "ean13" : "qr") : i < 190 ? "rectangle" : "oval";
        JsonValue e = Element(kind, x, y, 9, 6);
        if (std::string(kind) == "ean13") {
            e.Set("barcodeValue", JsonValue::String("4600000000008"));
        } else if (std::string(kind) == "qr") {
            e.Set("barcodeValue", JsonValue::String("https://example.ru/" + std::to_string(i)));
        } else if (std::string(kind) == "text") {
            e.Set("text", JsonValue::String("Товар " + std::to_string(i)));
        }
        elements.push_back(std::move(e));
    }
    JsonValue doc = ValueRules::Policy("document");
    JsonValue label = ValueRules::Policy("daduz");
    label.Set("widthMM", JsonValue::Number(100));
    label.Set("heightMM", JsonValue::Number(150));
    doc.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    doc.Set("daduz", std::move(label));
    doc.Set("elements", JsonValue::MakeArray(std::move(elements)));
    return doc;
}

struct World {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtWindow window;
    TextShaper shaper;
    std::unique_ptr<StageEditor> editor;
    std::unique_ptr<InspectorPanel> panel;
    std::unique_ptr<LayerList> layers;
    std::vector<std::string> ids;

    explicit World(int count = 200) {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        styles.SetTheme("Light");
        context.Window(window, "editor");
        editor = std::make_unique<StageEditor>(shaper);
        JsonValue label = Label(count);
        for (const JsonValue& e : label.Find("elements")->Items()) {
            ids.push_back(e.Find("id")->AsString());
        }
        editor->CurrentDocument().New(label, false);
        InspectorServices services;
        services.Units = [] { return std::string("mm"); };
        panel = std::make_unique<InspectorPanel>(builder, *editor, services, &window);
        LayerList::Services layerServices;
        layerServices.Workspace = [] { return std::string("w"); };
        layerServices.Run = [](const std::function<void()>& a) { a(); };
        layers = std::make_unique<LayerList>(builder, *editor, layerServices, &window);
        window.resize(360, 900);
    }
};

World& Shared() {
    static World* world = new World();
    return *world;
}

// Shown, as the editor's panel is: rows added to a shown list lay it out when shown.
World& Large() {
    static World* world = [] {
        auto* w = new World(3000);
        w->window.show();
        QCoreApplication::processEvents();
        return w;
    }();
    return *world;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The floor and the refreshes in one loop, so each ratio is taken under the same load.
void Measure(benchmark::State& state, bool all) {
    World& w = Shared();
    double floor = 0, refresh = 0;
    int i = 0;
    for (auto _ : state) {
        const std::string& id = w.ids[size_t(i++ % 200)];
        auto t0 = std::chrono::steady_clock::now();
        if (all) {
            w.editor->SelectAll();
        } else {
            w.editor->Select(id);
        }
        auto t1 = std::chrono::steady_clock::now();
        w.panel->Refresh();
        w.layers->Refresh();
        auto t2 = std::chrono::steady_clock::now();
        w.editor->Select(std::nullopt);
        floor += Ms(t1 - t0);
        refresh += Ms(t2 - t1);
    }
    const double n = double(state.iterations());
    state.counters["engine_select_ms"] = floor / n;
    state.counters["refresh_ms"] = refresh / n;
    state.counters["refresh_per_engine_select"] = floor > 0 ? refresh / floor : 0;
}

void BM_RefreshAfterSelectingOne(benchmark::State& state) { Measure(state, false); }
void BM_RefreshAfterSelectingAll200(benchmark::State& state) { Measure(state, true); }

void BM_LayerRebuild200(benchmark::State& state) {
    World& w = Shared();
    double floor = 0, rebuild = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        w.editor->Select(w.ids[0]);
        auto t1 = std::chrono::steady_clock::now();
        // A new stacking order builds the whole list again (a rename would redraw one row).
        w.editor->Edit([&](JsonValue& tree) {
            auto& items = tree.Find("elements")->Items();
            std::swap(items[0], items[1]);
        });
        auto t2 = std::chrono::steady_clock::now();
        w.layers->Refresh();
        auto t3 = std::chrono::steady_clock::now();
        floor += Ms(t1 - t0);
        rebuild += Ms(t3 - t2);
    }
    const double n = double(state.iterations());
    state.counters["engine_select_ms"] = floor / n;
    state.counters["rebuild_ms"] = rebuild / n;
    state.counters["rebuild_per_engine_select"] = floor > 0 ? rebuild / floor : 0;
}

void BM_MoveRebuildsNoRow(benchmark::State& state) {
    World& w = Shared();
    w.editor->Select(w.ids[0]);
    w.layers->Refresh();
    const int before = w.layers->Rebuilds();
    for (auto _ : state) {
        w.editor->Nudge(0.1, 0);
        w.layers->Refresh();
    }
    state.counters["rows_rebuilt"] = double(w.layers->Rebuilds() - before);
}

// One engine step over the label of 3,000 rectangles (the floor), then the list's refresh
// and the events it leaves, with `undo` after each (not timed).
void Large3000(benchmark::State& state, const char* floorName, const std::function<void(size_t)>& step,
               const std::function<void(size_t)>& undo) {
    World& w = Large();
    w.layers->Refresh();
    double floor = 0, refresh = 0;
    size_t i = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        step(i);
        auto t1 = std::chrono::steady_clock::now();
        w.layers->Refresh();
        QCoreApplication::processEvents();
        auto t2 = std::chrono::steady_clock::now();
        undo(i++);
        w.layers->Refresh();
        floor += Ms(t1 - t0);
        refresh += Ms(t2 - t1);
    }
    const double n = double(state.iterations());
    state.counters[std::string("engine_") + floorName + "_ms"] = floor / n;
    state.counters["refresh_ms"] = refresh / n;
    state.counters[std::string("refresh_per_engine_") + floorName] = floor > 0 ? refresh / floor : 0;
}

// A click on one row's eye: only that row's look follows.
void BM_LayerEye3000(benchmark::State& state) {
    World& w = Large();
    const auto hide = [&w](bool hidden) {
        return [&w, hidden](size_t i) { w.editor->Flag("hidden", hidden, w.ids[i % w.ids.size()]); };
    };
    Large3000(state, "flag", hide(true), hide(false));
}

// A new stacking order builds every row again.
void BM_LayerOrder3000(benchmark::State& state) {
    World& w = Large();
    const auto swap = [&w](size_t) {
        w.editor->Edit([](JsonValue& tree) {
            auto& items = tree.Find("elements")->Items();
            std::swap(items[0], items[1]);
        });
    };
    Large3000(state, "edit", swap, [](size_t) {});
}

// A paste of 100 copied objects: one edit adds them and selects them.
void BM_Paste100Of3000(benchmark::State& state) {
    World& w = Large();
    PasteSeries series;
    w.editor->SelectSet(std::vector<std::string>(w.ids.begin(), w.ids.begin() + 100), w.ids[99]);
    const auto copied = ClipboardCommands::Copy(*w.editor, series, false);
    Large3000(
        state, "paste",
        [&](size_t) { ClipboardCommands::Paste(*w.editor, series, copied->Payload, w.editor->Context()); },
        [&](size_t) { w.editor->DocumentBase().Undo(); });
}

// A nudge of one of the 3,000 objects: the routine edit.
void BM_NudgeOne3000(benchmark::State& state) {
    World& w = Large();
    w.editor->Select(w.ids[w.ids.size() / 2]);
    Large3000(
        state, "nudge", [&](size_t) { w.editor->Nudge(0.1, 0); },
        [&](size_t) { w.editor->DocumentBase().Undo(); });
}

// A nudge of every one of the 3,000 objects.
void BM_NudgeAll3000(benchmark::State& state) {
    World& w = Large();
    w.editor->SelectSet(w.ids, w.ids.back());
    Large3000(
        state, "nudge", [&](size_t) { w.editor->Nudge(0.1, 0); },
        [&](size_t) { w.editor->DocumentBase().Undo(); });
}

// The same to a place not taken before on each step, as the program's moves are: nothing
// drawn at that place is kept, where the nudge and undo above meet their own drawings again.
void BM_NudgeAllOnward3000(benchmark::State& state) {
    World& w = Large();
    w.editor->SelectSet(w.ids, w.ids.back());
    Large3000(
        state, "nudge", [&](size_t i) { w.editor->Nudge(0.1 * double(i % 50 + 1), 0); },
        [&](size_t) { w.editor->DocumentBase().Undo(); });
}

// One object moved to another place in the order, 120 times in turn: the slowest refresh of the
// list among them (the blocks of rows split by the moves are made again whole at times).
void BM_Moves3000(benchmark::State& state) {
    World& w = Large();
    w.layers->Refresh();
    std::mt19937 random(3000);
    double longest = 0, total = 0;
    int count = 0;
    for (auto _ : state) {
        w.editor->Edit([&](JsonValue& tree) {
            auto& items = tree.Find("elements")->Items();
            const size_t from = random() % items.size(), to = random() % items.size();
            JsonValue moved = std::move(items[from]);
            items.erase(items.begin() + long(from));
            items.insert(items.begin() + long(to), std::move(moved));
        });
        const auto t0 = std::chrono::steady_clock::now();
        w.layers->Refresh();
        QCoreApplication::processEvents();
        const double ms = Ms(std::chrono::steady_clock::now() - t0);
        longest = std::max(longest, ms);
        total += ms;
        ++count;
    }
    state.counters["refresh_ms"] = total / count;
    state.counters["longest_refresh_ms"] = longest;
}

BENCHMARK(BM_RefreshAfterSelectingOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshAfterSelectingAll200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerRebuild200)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_MoveRebuildsNoRow)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_LayerEye3000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LayerOrder3000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Paste100Of3000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NudgeOne3000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_NudgeAll3000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NudgeAllOnward3000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Moves3000)->Unit(benchmark::kMillisecond)->Iterations(120);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
