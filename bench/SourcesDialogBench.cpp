// Reloading a label's code file of 1,000,000 lines (500,000 codes, each twice) from its source: the label-side reload
// (the file read on the pool under the 64 MiB cap, the store's reload on the pool) beside
// the store's own reload from the path alone, measured in the same run, with the longest
// the calling loop went unanswered meanwhile (a tick posted every millisecond); a click
// of the sources dialog that keeps its shape beside the decisions of a full fill over 512
// data sets and 200 code files; and the dialog itself offscreen over the same: opened to
// its first paint beside a list frame of as many plain option rows shown in a window of
// the same size, and a click that keeps the shape (a code file) beside one that refills
// (an earlier table).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "CodeStoreFixture.h"
#include "OffscreenWindows.h"
#include "app/data/SourcesDialog.h"
#include "codes/HonestFiles.h"
#include "core/base/Executor.h"
#include "core/base/Task.h"
#include "datapanel/CodeFileRefresh.h"
#include "datapanel/SourcesChoice.h"
#include "core/culture/DateTimeOffset.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/ChoiceMark.h"
#include "ui/qt/controls/HoverRow.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

using bench::Best;

// The store takes at most 500,000 codes: past them the file repeats its lines.
constexpr int kDistinct = 500'000;

// A code with a short crypto tail, so that a million lines stay within the 64 MiB a code
// file may have.
std::string ShortCode(int product, int n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "S%012d", n);
    return "01" + bench::Gtin(product) + "21" + serial + "\x1D" "93dGVz";
}

int Lines() {
    const char* n = std::getenv("DADUZ_BENCH_LINES");
    return n ? std::max(1000, std::atoi(n)) : 1'000'000;
}

void BM_RefreshCodeFile(benchmark::State& state) {
    QTemporaryDir folder;
    ::setenv("HOME", folder.path().toUtf8().constData(), 1);
    ::setenv("XDG_DATA_HOME", (folder.path() + "/share").toUtf8().constData(), 1);
    Paths::ResetRootForTesting();
    CodeVault::ResetForTesting();
    const HonestCodeStore store(Paths::At("runtime/profile/honest-codes.json"));
    store.SelectOrganisation(bench::kInn);
    const std::string source = folder.path().toStdString() + "/codes.txt";
    const int lines = Lines();
    {
        std::ofstream out(source, std::ios::binary);
        for (int i = 0; i < lines; ++i)
            out << ShortCode(i % 10, i % kDistinct) << "\n";
    }
    std::vector<std::string> first;
    for (int i = 0; i < lines; ++i)
        first.push_back(ShortCode(i % 10, i % kDistinct));
    store.Import("codes.txt", first, HonestFiles::Source("codes.txt", bench::kInn, source));
    first.clear();
    HonestFile file;
    for (const HonestFile& f : store.AllFiles())
        file = f;
    const std::vector<CodeFileRefresh::Target> targets = CodeFileRefresh::Targets({file});

    double floor = 0, subject = 0;
    int64_t longestGap = 0, floorGap = 0;
    for (auto _ : state) {
        floor = Best(2, [&] { HonestFiles::RefreshFrom(file.Id, source, store); });
        // The same loop ticking beside the store's reload on a thread of its own: what the
        // machine alone costs the loop.
        {
            std::atomic<bool> over{false};
            std::thread work([&] {
                HonestFiles::RefreshFrom(file.Id, source, store);
                over = true;
            });
            auto last = std::chrono::steady_clock::now();
            while (!over) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const auto now = std::chrono::steady_clock::now();
                floorGap = std::max<int64_t>(
                    floorGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
                last = now;
            }
            work.join();
        }
        subject = Best(2, [&] {
            WorkQueue queue;
            Executor::Scope scope(queue);
            bool done = false;
            auto last = std::chrono::steady_clock::now();
            std::function<void()> tick;
            tick = [&] {
                const auto now = std::chrono::steady_clock::now();
                longestGap = std::max<int64_t>(
                    longestGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
                last = now;
                if (!done) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    queue.Post(tick);
                }
            };
            queue.Post(tick);
            Start([](std::vector<CodeFileRefresh::Target> files, const HonestCodeStore& s,
                     bool& end) -> Task<void> {
                try {
                    Task<std::string> run = CodeFileRefresh::Run(std::move(files), s, {});
                    co_await std::move(run);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "reload failed: %s\n", e.what());
                }
                end = true;
            }(targets, store, done), queue);
            queue.RunUntil([&] { return done; });
            queue.RunPending();
        });
    }
    state.counters["lines"] = lines;
    state.counters["floor_s"] = floor;
    state.counters["reload_s"] = subject;
    state.counters["ratio"] = subject / floor;
    state.counters["loop_gap_ms"] = static_cast<double>(longestGap);
    state.counters["floor_loop_gap_ms"] = static_cast<double>(floorGap);
    Paths::ResetRootForTesting();
}
BENCHMARK(BM_RefreshCodeFile)->Iterations(1)->Unit(benchmark::kSecond);

// The decisions a click makes (toggle, main, shape) beside those a full fill makes (the
// shops, the code-file texts and the tables of every row).
void BM_ClickBesideFill(benchmark::State& state) {
    std::vector<SourcesChoice::Entry> library;
    for (int i = 0; i < 512; ++i)
        library.push_back({"table-" + std::to_string(i), i % 64 == 0});
    SourcesChoice::State choice{"table-1", {"table-1", "table-3"}};
    double click = 0, fill = 0;
    for (auto _ : state) {
        click = Best(5, [&] {
            for (int n = 0; n < 1000; ++n) {
                SourcesChoice::ClickCodeFile(choice, "file-7");
                benchmark::DoNotOptimize(SourcesChoice::Shape(choice, library, true));
            }
        });
        fill = Best(5, [&] {
            for (int n = 0; n < 1000; ++n) {
                SourcesChoice::FixMain(choice, library);
                benchmark::DoNotOptimize(SourcesChoice::Shape(choice, library, true));
                benchmark::DoNotOptimize(SourcesChoice::TablesOf(choice, library));
                for (int f = 0; f < 200; ++f)
                    benchmark::DoNotOptimize(SourcesChoice::CodeFileSubtitle(
                        PrintMoment::Of(2026, 3, 5), f, 1234, 10000));
            }
        });
    }
    state.counters["ratio"] = click / fill;
}
BENCHMARK(BM_ClickBesideFill)->Iterations(1);

using bench::Pump;
using bench::PumpUntil;

constexpr int kTables = 512;
constexpr int kCodeFiles = 200;

double Ms(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// Sees the first paint of one window.
struct FirstPaint : QObject {
    QWidget* target = nullptr;
    bool painted = false;
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && target && object == target)
            painted = true;
        return false;
    }
};

SourcesDialog::Inputs Inputs() {
    SourcesDialog::Inputs in;
    in.library = [] {
        std::vector<JsonValue> records;
        for (int i = 0; i < kTables; ++i) {
            JsonValue record = JsonValue::MakeObject();
            record.Set("id", JsonValue::String("table-" + std::to_string(i)));
            record.Set("name", JsonValue::String("Таблица " + std::to_string(i)));
            records.push_back(std::move(record));
        }
        return records;
    };
    in.isShop = [](const std::string&) { return false; };
    in.card = [](const JsonValue& record) {
        const JsonValue* name = record.Find("name");
        return SourceCards::Card{SourceCards::Plain(name ? name->AsString() : ""), {}};
    };
    in.serviceOf = [](const std::string&) { return std::string(); };
    in.marketTitle = [](const std::string& key) { return key; };
    in.readable = [](const JsonValue&) { return true; };
    for (int f = 0; f < kCodeFiles; ++f) {
        HonestFile file;
        file.Id = "file-" + std::to_string(f);
        file.Name = "codes-" + std::to_string(f) + ".txt";
        file.Loaded = *DateTimeOffset::Parse("2026-03-05T10:00:00+03:00");
        in.codeFiles.push_back(file);
        in.counts[file.Id] = {{bench::Gtin(f % 10), 1234, 10000}};
    }
    in.removeSource = [](std::string, UiWindow*) -> Task<bool> { co_return false; };
    return in;
}

QtDialogWindow* Shown(const std::string& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible() && d->windowTitle().toStdString() == title)
            return d;
    return nullptr;
}

HoverRow* Option(QWidget* root, const std::string& id) {
    return root->findChild<HoverRow*>(QString::fromStdString("data-sources.opt." + id));
}

void Click(HoverRow* row) {
    const QPoint at(row->width() / 2, row->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, row->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(row, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(row, &release);
}

// The floor: a list frame of the same number of plain option rows (a round mark, a title
// and a subtitle) in a shown window of the dialog's size, to its first paint.
double FloorMs(bench::OffscreenWorld& world, QSize size, FirstPaint& watch) {
    QElapsedTimer timer;
    timer.start();
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    for (int i = 0; i < kTables + kCodeFiles; ++i) {
        auto* row = new HoverRow(world.builder, [] {}, false, false);
        auto* line = new QHBoxLayout;
        line->addWidget(new ChoiceMark(world.builder, true, false));
        auto* text = new QVBoxLayout;
        text->addWidget(world.builder.Daduz("floor." + std::to_string(i) + ".title", "Таблица " + std::to_string(i)));
        text->addWidget(world.builder.Daduz("floor." + std::to_string(i) + ".sub", "загружен 05.03 · 1 товар", "secondary"));
        line->addLayout(text, 1);
        row->SetContentLayout(line, QMargins(10, 6, 10, 6));
        rows->addWidget(row);
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    auto* outer = new QVBoxLayout(window.get());
    outer->addWidget(DesignKit::ListFrame(world.styles, scroll));
    watch.target = window.get();
    watch.painted = false;
    window->show();
    PumpUntil([&] { return watch.painted; });
    const double ms = Ms(timer);
    window.reset();
    Pump();
    return ms;
}

void BM_DialogOpenClickAndRefill(benchmark::State& state) {
    bench::OffscreenWorld world;
    FirstPaint watch;
    qApp->installEventFilter(&watch);
    double open = 0, floor = 0, click = 0, refill = 0;
    int n = 0;
    for (auto _ : state) {
        SourcesChoice::State start{"table-1", {"table-1"}};
        start.Files = {"file-0"};
        QElapsedTimer timer;
        timer.start();
        bool closed = false;
        Start([](bench::OffscreenWorld& w, SourcesChoice::State s, bool& done) -> Task<void> {
            co_await SourcesDialog::Open(w.builder, w.owner, std::move(s), Inputs());
            done = true;
        }(world, start, closed));
        QtDialogWindow* dialog = nullptr;
        PumpUntil([&] {
            dialog = dialog ? dialog : Shown("Источники данных");
            if (dialog && !watch.target) {
                watch.target = dialog;
                watch.painted = false;
            }
            return dialog && watch.painted;
        });
        open += Ms(timer);
        watch.target = nullptr;
        if (!dialog)
            break;
        floor += FloorMs(world, dialog->size(), watch);

        // A code file chosen: the marks repaint, nothing is rebuilt.
        const int repaints = dialog->property("repaints").toInt();
        timer.restart();
        Click(Option(dialog, "file-" + std::to_string(1 + n % 100)));
        PumpUntil([&] { return dialog->property("repaints").toInt() > repaints; });
        click += Ms(timer);
        // An earlier table chosen: the tables group changes, the dialog fills again.
        const int fills = dialog->property("fills").toInt();
        timer.restart();
        Click(Option(dialog, "table-" + std::to_string(2 + n)));
        PumpUntil([&] { return dialog->property("fills").toInt() > fills; });
        refill += Ms(timer);
        dialog->Close();
        PumpUntil([&] { return closed; });
        ++n;
    }
    qApp->removeEventFilter(&watch);
    if (n == 0)
        return;
    state.counters["open_ms"] = open / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["open_ratio"] = open / floor;
    state.counters["click_ms"] = click / n;
    state.counters["refill_ms"] = refill / n;
    state.counters["click_ratio"] = click / refill;
}
BENCHMARK(BM_DialogOpenClickAndRefill)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) { return daduz::bench::OffscreenMain(argc, argv); }
