// What the field dialogs add to the work they stand on: the counter dialog opened to its
// first paint against a dialog of the same frame and width with as many plain field rows,
// storing a counter's new next number ("Готово") against a bare compare-and-swap of the
// same entry with the document edit, and inserting a field into a label of 200 elements
// against the same change made by hand. Each pair measures its floor first; the second
// reports the ratio. Offscreen.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <string>

#include "BenchMeasures.h"
#include "app/data/FieldDialogs.h"
#include "codes/FieldCounterStore.h"
#include "core/base/Executor.h"
#include "core/base/Task.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"
#include "ui/qt/windows/WindowKit.h"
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

// ---- The counter dialog to its first paint ----------------------------------------------

// An appearance system, a builder and the dialog host over a shown window of their own.
struct Screen {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
                           folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtDialogs host{builder};
    QtWindow owner;
    Screen() {
        styles.SetTheme("Light");
        context.SetDialogHost(&host);
        context.Window(owner, "owner");
        owner.resize(800, 600);
        owner.show();
    }
};

Screen& Shown() {
    static Screen screen;
    return screen;
}

// The visible dialog of that title, once the loop has shown it.
QtDialogWindow* WaitShown(const std::string& title) {
    for (int spins = 0; spins < 100000; ++spins) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible() && d->windowTitle().toStdString() == title)
                return d;
        QCoreApplication::processEvents();
    }
    return nullptr;
}

// Closed with no answer and the loop run until the task that showed it has ended.
void CloseAndSettle(QtDialogWindow* window, const bool& over) {
    if (window)
        window->Close(std::optional<JsonValue>());
    while (!over)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The counter dialog's rows (name, start, step, digits, next number, the preview and the
// hint) as plain labelled fields in a dialog of the same frame and width, with the footer.
void BM_Floor_PlainDialogFirstPaint(benchmark::State& state) {
    Screen& w = Shown();
    // The quickest of the runs: a machine busy with other work only adds to either side.
    double best = 1e300;
    for (auto _ : state) {
        bool over = false;
        best = std::min(best, bench::Ms([&] {
            std::unique_ptr<DialogWindow> made =
                Dialogs::Create(w.context, "bench-plain", "Простое окно", false, 480, 240);
            auto* window = dynamic_cast<QtDialogWindow*>(made.get());
            auto* rows = new QVBoxLayout(window);
            for (int at = 0; at < 7; ++at) {
                const std::string key = "bench-plain.f" + std::to_string(at);
                rows->addWidget(WindowKit::Row(w.builder, key, "Строка " + std::to_string(at),
                                               w.builder.Field(key, "Строка", std::to_string(at)), "", true, 140));
            }
            auto* footer = new QHBoxLayout;
            footer->addWidget(w.builder.Button("bench-plain.cancel", "Отмена", [] {}));
            footer->addWidget(w.builder.Button("bench-plain.done", "Готово", [] {}));
            rows->addLayout(footer);
            window->setFixedSize(480, rows->sizeHint().height());
            Start([](std::unique_ptr<DialogWindow> owned, UiWindow& owner, bool& end) -> Task<void> {
                co_await AdditionalWindows::OpenAdditionalDialog<std::optional<JsonValue>>(*owned, owner);
                end = true;
            }(std::move(made), w.owner, over));
            QtDialogWindow* opened = WaitShown("Простое окно");
            benchmark::DoNotOptimize(opened->grab());
            CloseAndSettle(opened, over);
        }));
    }
    Floors()["counter-paint"] = best / 1000.0;
}
BENCHMARK(BM_Floor_PlainDialogFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CounterDialogFirstPaint(benchmark::State& state) {
    Screen& w = Shown();
    const FieldCounterStore store(Folder() / "paint.json");
    FieldDialogHost host{w.builder, w.owner};
    host.counters = [&] { return store; };
    host.products = [] { return std::vector<HonestProduct>(); };
    const JsonValue counter = FieldRecords::New("counter", "Номер");
    // The quickest of the runs: a machine busy with other work only adds to either side.
    double best = 1e300;
    for (auto _ : state) {
        bool over = false;
        best = std::min(best, bench::Ms([&] {
            Start([](FieldDialogHost& h, JsonValue field, bool& end) -> Task<void> {
                co_await FieldDialogs::CounterSettings(h, std::move(field), false, {});
                end = true;
            }(host, counter, over));
            QtDialogWindow* opened = WaitShown("Поле «Номер»");
            benchmark::DoNotOptimize(opened->grab());
            CloseAndSettle(opened, over);
        }));
    }
    Ratio(state, "counter-paint", best / 1000.0);
}
BENCHMARK(BM_CounterDialogFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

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

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    UiApplication app(argc, argv);
    Executor::Scope queue(QtExecutor::Interface());
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
