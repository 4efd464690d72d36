// Large lists: a 100,000 × 8 table and a 10,000-row list of mixed heights scrolled a
// viewport per step for 500 steps, each beside Qt's own item view over the same texts (the
// floor), median and 95th percentile per step; the live row widgets at 1,000 and 1,000,000
// rows; and the chip scan of 100,000 "{" beside one find pass. Runs offscreen, then once
// more under Xvfb when xvfb-run is installed.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/base/Executor.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/InlineChips.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/DataTableViewport.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {
namespace {

// Each scroll benchmark runs a single iteration of 500 steps, which gives 500 samples for the
// median and the percentile.
constexpr int kSteps = 500;

// Holds only what the benchmarks share. Each benchmark makes its own window, so the widgets of one
// do not weigh on the next. The order of the members follows their use: styles needs the timers
// and the folder, and builder needs context and styles.
struct World {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    World() { styles.SetTheme("Light"); }
};

World& Shared() {
    // Never deleted, so its destructors do not run after the application object has gone.
    static World* world = new World;
    return *world;
}

void Settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

double Ms(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

struct Stats {
    double median = 0;
    double p95 = 0;
};
// The samples are taken by value because they are sorted here, and there must be at least one.
// With 500 samples the median is the element at index 250 and the 95th percentile the one at index
// 475. With one sample both are index 0.
Stats Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)]};
}

// Both tables take their texts from here, so they lay out the same strings. The numbers shown
// start at one: row 0, column 0 reads "Строка 1, 1".
QString Cell(int row, int column) {
    return QStringLiteral("Строка %1, %2").arg(row + 1).arg(column + 1);
}

class BareTable final : public QAbstractTableModel {
  public:
    // The row and column counts match the 100,000 rows and eight widths that BM_TableScroll gets
    // through MakeTable; change them together.
    int rowCount(const QModelIndex& = {}) const override { return 100'000; }
    int columnCount(const QModelIndex& = {}) const override { return 8; }
    QVariant data(const QModelIndex& index, int role) const override {
        // For the other roles an invalid QVariant makes the view use its defaults, so only the
        // text costs anything.
        if (role != Qt::DisplayRole)
            return {};
        return Cell(index.row(), index.column());
    }
};

// The table is added to a layout on window, which makes window its owner; the returned pointer is
// valid only as long as the window is. The eight columns of 120 take 960 of the 1000 pixels that
// both callers give the window.
DataTableViewport* MakeTable(World& w, QWidget& window, int64_t rows) {
    auto* fill = new QVBoxLayout(&window);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* table = new DataTableViewport(w.builder, "bench.table." + std::to_string(rows), true, 0,
                                        70, 32);
    fill->addWidget(table);
    table->Set(
        rows, std::vector<double>(8, 120),
        [](const std::vector<DataTableColumn>& cols) {
            auto* head = new QWidget;
            for (const DataTableColumn& c : cols)
                DataRowLayout::AddCell(head, "Столбец", c, 32);
            return head;
        },
        [](int32_t j, const std::vector<DataTableColumn>& cols) {
            // Builds a fresh widget with one cell per column handed in. The text comes from
            // c.Index rather than from the position in cols, so a cell shows the right column even
            // if cols is only a part of them.
            auto* row = new QWidget;
            for (const DataTableColumn& c : cols)
                DataRowLayout::AddCell(row, Cell(j, c.Index).toStdString(), c, 32);
            return row;
        },
        [](const auto&, const auto&) {});
    return table;
}

void BM_TableScroll(benchmark::State& state) {
    World& w = Shared();
    QtWindow window;
    w.context.Window(window, "bench-table");
    window.resize(1000, 640);
    DataTableViewport* table = MakeTable(w, window, 100'000);
    window.show();
    Settle();
    QTableView view;
    BareTable model;
    view.setModel(&model);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed rows of 32 pixels match the row height given to the table, so both show about the same
    // number of rows per screen.
    view.verticalHeader()->setDefaultSectionSize(32);
    view.resize(1000, 640);
    view.show();
    Settle();
    std::vector<double> ours, floor;
    int maxLive = 0;
    for (auto _ : state) {
        for (int step = 0; step < kSteps; ++step) {
            ours.push_back(Ms([&] {
                // Moves on by one visible height. 500 steps of at most 640 pixels make 320,000,
                // while 100,000 rows of 32 pixels are 3,200,000 high, so the end is not reached
                // and each step brings in new rows.
                table->ScrollTo(0, table->OffsetY() + table->Scroll()->viewport()->height());
                // repaint() paints before it returns, unlike update(), so the cost of the step
                // falls inside the measured time.
                window.repaint();
            }));
            // Counted between the two timed parts, so it adds to neither. The largest value over
            // all steps shows whether row widgets pile up while scrolling.
            maxLive = std::max(maxLive, table->LiveRows());
            floor.push_back(Ms([&] {
                QScrollBar* bar = view.verticalScrollBar();
                bar->setValue(bar->value() + bar->pageStep());
                view.viewport()->repaint();
            }));
        }
    }
    // The steps of the two views alternate in one loop, so both sets of samples come from the same
    // conditions. The ratio compares medians, which a few slow steps hardly move.
    const Stats o = Of(ours), f = Of(floor);
    state.counters["median_ms"] = o.median;
    state.counters["p95_ms"] = o.p95;
    state.counters["floor_median_ms"] = f.median;
    state.counters["ratio_to_floor_median"] = o.median / f.median;
    state.counters["live_rows_max"] = maxLive;
}
// The framework's own time covers all 500 steps of both views together, so the counters are the
// figures to read.
BENCHMARK(BM_TableScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RowsScroll(benchmark::State& state) {
    World& w = Shared();
    QtWindow window;
    w.context.Window(window, "bench-rows");
    window.resize(500, 640);
    auto* fill = new QVBoxLayout(&window);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new UScroll(w.builder, "bench.rows");
    scroll->setWidgetResizable(true);
    auto* panel = new RecycledRowsPanel(w.builder, false, 4, 36);
    scroll->setWidget(panel);
    fill->addWidget(scroll);
    QStringList texts;
    std::vector<std::string> keys;
    // The same strings serve as the keys of the panel and, through texts, as the contents of both
    // lists.
    for (int i = 0; i < 10'000; ++i) {
        keys.push_back("bench.rows." + std::to_string(i));
        texts << QString::fromStdString(keys.back());
    }
    panel->Set(keys,
               [&](int32_t j) {
                   // The factory can be called during scrolling, and it reads texts by reference,
                   // so texts has to stay alive and unchanged until the last step. Rows 0, 3, 6
                   // and so on get two labels, the others one.
                   auto* row = new QWidget;
                   auto* lines = new QVBoxLayout(row);
                   lines->setContentsMargins(4, 2, 4, 2);
                   // Mixed heights: every third row has a second line.
                   for (int l = 0; l < (j % 3 == 0 ? 2 : 1); ++l)
                       lines->addWidget(new QLabel(texts[j]));
                   return row;
               },
               [](const auto&) {});
    window.show();
    Settle();
    QStringListModel model(texts);
    QListView list;
    list.setModel(&model);
    // Lets the view assume one size for all items instead of asking for each, which keeps the
    // floor cheap.
    list.setUniformItemSizes(true);
    list.resize(500, 640);
    list.show();
    Settle();
    std::vector<double> ours, floor;
    int maxLive = 0;
    for (auto _ : state) {
        for (int step = 0; step < kSteps; ++step) {
            ours.push_back(Ms([&] {
                QScrollBar* bar = scroll->verticalScrollBar();
                bar->setValue(bar->value() + bar->pageStep());
                // Processing events is part of the step on both sides, so the floor is charged for
                // it as well.
                QCoreApplication::processEvents();  // the queued update
                window.repaint();
            }));
            maxLive = std::max(maxLive, panel->LiveRows());
            floor.push_back(Ms([&] {
                QScrollBar* bar = list.verticalScrollBar();
                bar->setValue(bar->value() + bar->pageStep());
                QCoreApplication::processEvents();
                list.viewport()->repaint();
            }));
        }
    }
    const Stats o = Of(ours), f = Of(floor);
    state.counters["median_ms"] = o.median;
    state.counters["p95_ms"] = o.p95;
    state.counters["floor_median_ms"] = f.median;
    state.counters["ratio_to_floor_median"] = o.median / f.median;
    state.counters["live_rows_max"] = maxLive;
}
BENCHMARK(BM_RowsScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LiveRowsAtTwoSizes(benchmark::State& state) {
    World& w = Shared();
    int live[2] = {0, 0};
    for (auto _ : state) {
        int at = 0;
        for (int64_t rows : {int64_t{1000}, int64_t{1'000'000}}) {
            // The window lives for one pass of the inner loop, so the first table is gone before
            // the second is built and cannot affect its count.
            QtWindow window;
            w.context.Window(window, "bench-live-" + std::to_string(rows));
            window.resize(1000, 640);
            DataTableViewport* table = MakeTable(w, window, rows);
            window.show();
            Settle();
            // Jumps to the middle, where there are rows both above and below the view. A million
            // rows of 32 pixels come to about 32,000,000 pixels, more than the 16,777,215 a
            // QWidget can be high.
            table->ScrollTo(0, table->Layout().ExtentHeight() / 2);
            Settle();
            // Read after Settle, so that rows created or dropped by queued events are in the
            // count. Index 0 belongs to 1,000 rows and index 1 to 1,000,000.
            live[at++] = table->LiveRows();
        }
    }
    state.counters["live_rows_1000"] = live[0];
    state.counters["live_rows_1000000"] = live[1];
}
BENCHMARK(BM_LiveRowsAtTwoSizes)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ChipScan(benchmark::State& state) {
    // Every one of the 100,000 braces could open a chip, and the only closing brace is at the very
    // end. A scan that ran to the end from each of them would take about 5,000,000,000 steps, so
    // quadratic behaviour would show at once in the ratio.
    const std::u16string text = std::u16string(100'000, u'{') + u"}";
    const InlineChips::Names names{[](std::u16string_view n) { return n == u"x"; }, 1};
    double ours = 0, floor = 0;
    for (auto _ : state) {
        ours += Ms([&] { benchmark::DoNotOptimize(InlineChips::Ranges(text, names)); });
        floor += Ms([&] {
            size_t found = 0;
            // One pass that stops at each brace and finds 100,000 of them, the least work that
            // visits every candidate.
            for (size_t at = text.find(u'{'); at != std::u16string::npos; at = text.find(u'{', at + 1))
                ++found;
            benchmark::DoNotOptimize(found);
        });
    }
    state.counters["ratio_to_floor"] = ours / floor;
}
BENCHMARK(BM_ChipScan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    // The variable is set only in the command built below. It tells the second run that it is the
    // child, which keeps that run on xcb and stops it from starting another.
    const bool child = std::getenv("DADUZ_BENCH_UNDER_XVFB") != nullptr;
    if (!child)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    {
        // The inner block ends the executor scope and then the application before the second run
        // starts. The platform variable is set above it because Qt reads it during this
        // construction.
        daduz::UiApplication app(argc, argv);
        daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
        std::printf("== %s\n", child ? "under Xvfb" : "offscreen");
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    // The shell returns 0 only if it finds xvfb-run. Without it the second run is skipped and the
    // program still ends with 0.
    if (!child && std::system("command -v xvfb-run >/dev/null 2>&1") == 0) {
        // Buffered output is written out first, so that the offscreen results come before the
        // child's when both go to one file or pipe.
        std::fflush(stdout);
        // The same program once more on a real X server.
        char self[4096] = {};
        // readlink does not add a terminating zero. Reading at most one byte less than the
        // zero-filled buffer leaves one in place.
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        // The path goes between single quotes in a shell command, and a quote inside it would end
        // the quoting early, so such a path ends the program with 1, as does a failed readlink.
        if (n <= 0 || std::string(self).find('\'') != std::string::npos)
            return 1;
        const std::string command =
            "DADUZ_BENCH_UNDER_XVFB=1 QT_QPA_PLATFORM=xcb xvfb-run -a '" + std::string(self) + "'";
        // The status from system() is reduced to 0 or 1, so a failure of the child makes the whole
        // run fail.
        return std::system(command.c_str()) == 0 ? 0 : 1;
    }
    return 0;
}
