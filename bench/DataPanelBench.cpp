// The data panel rebuilt over a main table of 1,024 and of 16,384 columns (two rows), the
// open label using three of them and two columns the table lacks: the rebuild to a settled
// layout beside building the same number of plain two-cell rows in the same scroll viewer,
// and the peak memory each holds above the process without those rows. Offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "app/data/DataPanel.h"
#include "app/data/DataPanelHooks.h"
#include "app/data/TableCells.h"
#include "core/base/Executor.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "data/TableData.h"
#include "data/TableRefresh.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/RowGroups.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

using bench::CurrentMb;
using bench::Ms;
using bench::PeakMb;
using bench::ResetPeak;

void Settle() {
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

struct World {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtDialogs dialogs{builder};
    World() {
        styles.SetTheme("Light");
        context.SetDialogHost(&dialogs);
        const std::string home = folder.path().toStdString() + "/home";
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
        Paths::ResetRootForTesting();
    }
};

World& Shared() {
    static World* world = new World;
    return *world;
}

std::string Column(int i) { return "Колонка " + std::to_string(i + 1); }

void BM_DataPanelRebuild(benchmark::State& state) {
    World& w = Shared();
    const int columns = static_cast<int>(state.range(0));
    const std::string profile =
        Paths::Root() + "/runtime/profile-" + std::to_string(columns);
    std::filesystem::create_directories(profile);
    QtWindow owner;
    w.context.Window(owner, "bench-owner-" + std::to_string(columns));
    owner.resize(320, 800);
    auto* scroll = new UScroll(w.builder, "bench.scroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    (new QVBoxLayout(&owner))->addWidget(scroll);

    const JsonValue label = StrictJson::ParseComposition(
        R"({"id":"L-bench","daduz":{"widthMM":58,"heightMM":40},
          "elements":[{"id":"t","kind":"text","text":"{a} {b} {gone}"},
                      {"id":"u","kind":"text","text":"{c} {lost}"}],
          "variables":[{"id":"1","name":"a","kind":"column","column":"Колонка 1"},
                       {"id":"2","name":"b","kind":"column","column":"Колонка 500"},
                       {"id":"3","name":"c","kind":"column","column":"Колонка 1000"},
                       {"id":"4","name":"gone","kind":"column","column":"Нет 1"},
                       {"id":"5","name":"lost","kind":"column","column":"Нет 2"}]})");
    DataPanel::Label open;
    open.tree = [&label]() -> const JsonValue* { return &label; };
    ProgramDataWindows data(w.builder, owner, profile, DataPanelHooks{}, open);
    DataPanel& panel = data.Panel();
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->addWidget(panel.Title());
    column->addWidget(panel.Root());
    column->addWidget(panel.Variables());
    scroll->setWidget(holder);
    owner.show();
    Settle();

    std::vector<std::string> names;
    std::vector<std::string> first, second;
    std::set<int32_t> connected;
    for (int i = 0; i < columns; ++i) {
        names.push_back(Column(i));
        first.push_back("r1c" + std::to_string(i));
        second.push_back("r2c" + std::to_string(i));
        connected.insert(i);
    }
    const std::string csv = w.folder.path().toStdString() + "/wide-" + std::to_string(columns) + ".csv";
    std::ofstream(csv, std::ios::binary) << "a\n1\n";
    const TableData table = TableData::Make(names, {first, second}, {1, 2});
    // Peaks are told above the process before the panel first showed the table's fields.
    const double before = CurrentMb();
    TableRefresh::StoreConnectedTable(data.State(), table, csv, "wide", connected, false, true);
    panel.RebuildNow();
    Settle();

    double rebuild = 0, build = 0, floor = 0, peak = 0, floorPeak = 0;
    for (auto _ : state) {
        ResetPeak();
        rebuild = Ms([&] {
            build = Ms([&] { panel.RebuildNow(); });
            Settle();
        });
        peak = PeakMb() - before;

        // The floor: as many rows of a name and a value in a body of the same viewer.
        QWidget* panelHolder = scroll->takeWidget();
        auto* bare = new QWidget;
        auto* bareColumn = new QVBoxLayout(bare);
        scroll->setWidget(bare);
        Settle();
        // Made once untimed: like the panel's, the timed build deletes the rows before it.
        QWidget* body = nullptr;
        auto makeBody = [&] {
            delete body;
            body = new QWidget(bare);
            auto* rows = new QVBoxLayout(body);
            rows->setSpacing(4);
            std::vector<QWidget*> made;
            for (int i = 0; i < columns; ++i) {
                auto* row = new QWidget;
                row->setMinimumHeight(30);
                auto* line = new QHBoxLayout(row);
                line->addWidget(new PlainCell(names[static_cast<size_t>(i)], 0, 0), 1);
                line->addWidget(new PlainCell(first[static_cast<size_t>(i)], 0, 0), 1);
                made.push_back(row);
            }
            // Grouped as the panel groups its rows: in one parent Qt's own walk over the
            // siblings would be most of the floor.
            RowGroups::Add(*rows, made, 4);
            bareColumn->addWidget(body);
            Settle();
        };
        const double bareBase = CurrentMb();
        makeBody();
        ResetPeak();
        floor = Ms(makeBody);
        floorPeak = PeakMb() - bareBase;
        delete scroll->takeWidget();
        scroll->setWidget(panelHolder);
        Settle();
    }
    state.counters["columns"] = columns;
    state.counters["rebuild_ms"] = rebuild;
    state.counters["rows_made_ms"] = build;
    state.counters["floor_ms"] = floor;
    state.counters["ratio_rebuild_to_floor"] = rebuild / floor;
    state.counters["peak_mb"] = peak;
    state.counters["floor_peak_mb"] = floorPeak;
    owner.close();
    Settle();
}
BENCHMARK(BM_DataPanelRebuild)->Arg(1024)->Arg(16384)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
