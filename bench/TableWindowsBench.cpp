// The connect dialog over a 100,000 × 8 CSV: opening it to its first paint (the file's read
// measured apart and taken off) beside the data-table viewport alone showing the same rows,
// and scrolling its preview by a page 200 times, each frame beside the bare viewport's.
// One watched-file tick over 20 unchanged watched files: the longest the interface loop
// waits while it runs, beside the longest wait of the idle loop over the same time.
// Offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "app/data/DataWindowsHost.h"
#include "app/data/TableCells.h"
#include "app/data/TableConnectWindow.h"
#include "core/base/Executor.h"
#include "core/storage/Paths.h"
#include "data/TableConnect.h"
#include "data/TableReader.h"
#include "data/TableRefresh.h"
#include "data/WatchedFiles.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/DataTableViewport.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

// Shared by both scroll loops, so the dialog and the bare viewport each give 200 frame times per
// iteration and their percentiles rest on equally many samples.
constexpr int kSteps = 200;

using bench::Ms;
using Clock = std::chrono::steady_clock;

// Handling one event can post another, such as a layout request that leads to a paint, so one pass
// may not be enough. Twenty passes let such chains run out, but nothing here waits for a timer
// that is not yet due.
void Settle() {
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

// Takes its own copy, so sorting leaves the caller's samples in order. It picks one real sample
// without interpolating: 200 samples at 0.95 give index 190, the 191st smallest. The min keeps p =
// 1 inside the vector, and v must hold at least one sample.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Members are built in the order they are declared, and later ones take references to earlier
// ones: styles need folder and timers, builder needs context and styles, dialogs need builder.
// Keep that order when adding a member.
struct World {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtDialogs dialogs{builder};
    std::string csv;
    World() {
        styles.SetTheme("Light");
        context.SetDialogHost(&dialogs);
        const std::string home = folder.path().toStdString() + "/home";
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
        // Comes after both variables point into the temporary folder, so that a root worked out
        // from them from here on does not land in the user's own home.
        Paths::ResetRootForTesting();
        csv = folder.path().toStdString() + "/big.csv";
        // Binary mode keeps each line end a single byte on every platform. The first data line
        // reads r0c0;r0c1 and so on up to r0c7, where c == 7 writes the line end in place of a
        // semicolon. The stream closes when the constructor ends, before anyone reads the file.
        std::ofstream out(csv, std::ios::binary);
        out << "c1;c2;c3;c4;c5;c6;c7;c8\n";
        for (int r = 0; r < 100'000; ++r)
            for (int c = 0; c < 8; ++c)
                out << "r" << r << "c" << c << (c == 7 ? "\n" : ";");
    }
};

// Built on the first call, which must come after main has made the application because World
// creates Qt objects. Writing the large CSV thus happens once and outside every timed block.
World& Shared() {
    static World* world = new World;
    return *world;
}

// Serves both as the test for the dialog having appeared and as the way to reach it. It returns
// the first visible match, so the callers keep at most one dialog open at a time.
QtDialogWindow* Shown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

void BM_ConnectDialog(benchmark::State& state) {
    World& w = Shared();
    QtWindow owner;
    w.context.Window(owner, "bench-owner");
    owner.resize(1200, 800);
    owner.show();
    Settle();
    DataWindowState data(Paths::Root() + "/runtime/profile");
    const std::string path = w.csv;
    // The callback ignores its argument and finishes with the CSV's path without awaiting
    // anything, so no time spent choosing a file enters the measurement.
    DataWindowsHost host{w.builder, owner, data,
                         [path](std::string) -> Task<std::optional<std::string>> {
                             co_return path;
                         }};
    double open = 0, read = 0, floorOpen = 0;
    std::vector<double> frames, floorFrames;
    for (auto _ : state) {
        // This untimed read supplies the rows for the bare viewport later, and it also means the
        // timed read below is not the first one of the file.
        const TableData table = TableConnect::ReadFile(path, "").table;
        read = Ms([&] { (void)TableConnect::ReadFile(path, ""); });
        const double total = Ms([&] {
            // The host is passed as a parameter instead of being captured. A coroutine keeps its
            // parameters in its own frame, while captures stay in the lambda object, which is gone
            // once this timed block ends although the flow runs on until the dialog closes.
            auto flow = [](DataWindowsHost& h) -> Task<void> {
                (void)co_await TableConnectWindow::ConnectTable(h, false, std::nullopt,
                                                               std::nullopt, std::nullopt);
            };
            Start(flow(host));
            // The dialog shows up only as the interface loop runs the flow, so events are handled
            // until it is visible. The grab then forces a full rendering, which brings the first
            // paint inside the timing.
            while (!Shown())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            (void)Shown()->grab();
        });
        // A total of 300 ms with a read of 120 ms would give 180 ms for opening alone.
        open = total - read;
        QtDialogWindow* dialog = Shown();
        DataTableViewport* view = nullptr;
        for (QWidget* child : dialog->findChildren<QWidget*>())
            if (!view)
                view = dynamic_cast<DataTableViewport*>(child);
        for (int step = 0; step < kSteps; ++step)
            frames.push_back(Ms([&] {
                // Each step starts from the current offset, so the pages follow one another. The
                // repaint after it paints at once, whereas update would only queue the paint and
                // leave it out of the timed block.
                view->ScrollTo(0, view->OffsetY() + view->Scroll()->viewport()->height());
                dialog->repaint();
            }));
        // Closing and settling before the floor is timed keeps the dialog's remaining work out of
        // the floor's figures, and Shown will not find this dialog in a later iteration.
        dialog->Close();
        Settle();

        // The floor: the viewport alone over the same rows and widths.
        QtWindow bare;
        w.context.Window(bare, "bench-bare");
        bare.resize(static_cast<int>(TableCells::WidthOver(owner)),
                    static_cast<int>(TableCells::HeightOver(owner)));
        // Declared outside the timed block because the scroll loop uses it afterwards. Adding it
        // to the layout makes the bare window its parent, which deletes it.
        DataTableViewport* plain = nullptr;
        floorOpen = Ms([&] {
            auto* fill = new QVBoxLayout(&bare);
            plain = new DataTableViewport(w.builder, "bench.bare", true, 0, 70, 32);
            fill->addWidget(plain);
            // The row function holds table by reference. That works because table is declared
            // before bare in the same iteration and so outlives the viewport.
            plain->Set(
                static_cast<int64_t>(table.Rows().size()), TableConnect::Widths(table),
                [](const std::vector<DataTableColumn>& cols) {
                    auto* head = new QWidget;
                    for (const DataTableColumn& c : cols)
                        DataRowLayout::AddCell(head, "c", c, 32);
                    return head;
                },
                [&table](int32_t r, const std::vector<DataTableColumn>& cols) {
                    // Cell text is looked up by the column's own Index, not by its position in
                    // cols, so each cell matches its column whichever columns are passed in.
                    auto* row = new QWidget;
                    for (const DataTableColumn& c : cols)
                        DataRowLayout::AddCell(row, table.Rows()[static_cast<size_t>(r)][static_cast<size_t>(c.Index)], c, 32);
                    return row;
                },
                nullptr);
            bare.show();
            Settle();
            (void)bare.grab();
        });
        for (int step = 0; step < kSteps; ++step)
            floorFrames.push_back(Ms([&] {
                plain->ScrollTo(0, plain->OffsetY() + plain->Scroll()->viewport()->height());
                bare.repaint();
            }));
        bare.close();
        Settle();
    }
    state.counters["open_ms"] = open;
    state.counters["read_ms"] = read;
    state.counters["floor_open_ms"] = floorOpen;
    state.counters["ratio_open_to_floor"] = open / floorOpen;
    state.counters["frame_p95_ms"] = Percentile(frames, 0.95);
    state.counters["floor_frame_p95_ms"] = Percentile(floorFrames, 0.95);
    state.counters["ratio_frame_p95_to_floor"] =
        Percentile(frames, 0.95) / Percentile(floorFrames, 0.95);
}
BENCHMARK(BM_ConnectDialog)->Iterations(1)->Unit(benchmark::kMillisecond);

// The longest gap between the ticks of a 1 ms interface timer while `running` holds.
template <class Running>
double LongestGap(Running running) {
    double longest = 0;
    auto last = Clock::now();
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    probe.start();
    // Set again after the timer starts, so that the setup above does not count towards the first
    // gap.
    last = Clock::now();
    while (running())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return longest;
}

void BM_WatchTick(benchmark::State& state) {
    // Called for its effects: it must run before Paths::Root() is used below, so that the watched
    // files go under the temporary home.
    World& w = Shared();
    (void)w;
    const std::string folder = Paths::Root() + "/watch-bench";
    std::filesystem::create_directories(folder);
    DataWindowState data(Paths::Root() + "/runtime/profile-watch");
    for (int i = 0; i < 20; ++i) {
        const std::string csv = folder + "/t" + std::to_string(i) + ".csv";
        std::ofstream out(csv, std::ios::binary);
        out << "a;b;c\n";
        for (int r = 0; r < 2000; ++r)
            out << r << ";x" << r << ";y\n";
        // Closed explicitly so that buffered lines reach the file before it is read back on the
        // next line.
        out.close();
        const TableData table = TableReader::CSV(TableReader::ReadCsvFile(csv), std::nullopt, "", true);
        TableRefresh::StoreConnectedTable(data, table, csv, "t" + std::to_string(i), {0, 1, 2},
                                          true, false);
    }
    // The first poll learns the files; the measured ones find them unchanged.
    bool done = false;
    // Both arguments are references, so data and done must live until the poll has finished;
    // waiting on done ensures that.
    auto poll = [](DataWindowState& s, bool& end) -> Task<void> {
        co_await WatchedFiles::PollWatched(s);
        end = true;
    };
    Start(poll(data, done));
    // Used here only to run the loop until the first poll is over; the gap it returns is dropped.
    LongestGap([&] { return !done; });
    std::vector<double> ticks, floors;
    double tickMs = 0;
    for (auto _ : state) {
        for (int round = 0; round < 10; ++round) {
            // Cleared before the poll starts, since clearing it afterwards could wipe out the
            // signal of a poll that had already finished.
            done = false;
            const auto start = Clock::now();
            Start(poll(data, done));
            ticks.push_back(LongestGap([&] { return !done; }));
            tickMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // The idle loop is watched for as long as the tick took, because a longer watch has
            // more chances to catch a long gap. It lasts at least 20 ms: a tick of 8 ms gets 20,
            // one of 35 ms gets 35.
            const auto until = Clock::now() + std::chrono::duration<double, std::milli>(
                                                  std::max(tickMs, 20.0));
            floors.push_back(LongestGap([&] { return Clock::now() < until; }));
        }
    }
    state.counters["tick_ms"] = tickMs;
    // The worst of the ten rounds is reported, not a percentile, since a single stall is what
    // counts here. tick_ms, by contrast, is the length of the last round.
    state.counters["loop_gap_max_ms"] = *std::max_element(ticks.begin(), ticks.end());
    state.counters["floor_gap_max_ms"] = *std::max_element(floors.begin(), floors.end());
    state.counters["ratio_gap_to_floor"] = *std::max_element(ticks.begin(), ticks.end()) /
                                           *std::max_element(floors.begin(), floors.end());
}
BENCHMARK(BM_WatchTick)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt chooses its platform when the application is constructed, so the variable has to be set
    // before this line. The final 1 in that call replaces any value already in the environment.
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
