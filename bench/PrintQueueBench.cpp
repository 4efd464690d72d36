// The print screen over a 10,000-row table with a counter: its first build (the entries,
// the preview's snapshot of the switched-on labels up to the one shown, the lines in view), the rebuild after
// one entry's switch changed and after one quantity changed, median and 95th percentile,
// against the landed table viewport showing the same rows (its first fill, and a fill again
// as the floor of a rebuild). Then the interface loop while the printer's link check hangs
// for 2 s on the worker pool: the longest gap between 1 ms timer ticks, against the same
// loop with nothing checked.
#include <benchmark/benchmark.h>

#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchMeasures.h"
#include "OffscreenWindows.h"
#include "app/queue/PrintMode.h"
#include "core/json/StrictJson.h"
#include "output/FakeOutputData.h"
#include "output/PrintRun.h"
#include "ui/qt/controls/DataTableViewport.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {
namespace {

using bench::Ms;
using bench::Pump;
using bench::PumpUntil;

constexpr int kRows = 10'000;
constexpr int kSteps = 40;

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

TableData Products(int count = kRows) {
    std::vector<TableData::Row> rows;
    TableData::Numbers sourceRows;
    for (int i = 0; i < count; ++i) {
        rows.push_back({"A-" + std::to_string(i + 1), "Товар " + std::to_string(i), std::to_string(1 + i % 5)});
        sourceRows.push_back(i + 2);
    }
    return TableData::Make({"Артикул", "Название", "Кол-во"}, std::move(rows), std::move(sourceRows));
}

JsonValue Label() {
    return StrictJson::ParseDocument(
        R"({"id":"L","title":"Чай","daduz":{"widthMM":58,"heightMM":40},)"
        R"("elements":[{"id":"t","kind":"text","text":"{Артикул} {Счётчик}"}],)"
        R"("variables":[{"id":"1","name":"Артикул","kind":"column","column":"Артикул"},)"
        R"({"id":"2","name":"Счётчик","kind":"counter","start":1,"step":1,"digits":4}]})");
}

template <class T = QWidget>
T* ById(QWidget* root, const std::string& id) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const WidgetBinding* b = WidgetBinding::Of(w);
        if (b && b->Descriptor().Id() == id)
            if (auto* typed = dynamic_cast<T*>(w))
                return typed;
    }
    return nullptr;
}

struct Queue {
    bench::OffscreenWorld world;
    testing::FakeOutputData data;
    std::vector<std::pair<std::string, std::shared_ptr<const JsonValue>>> tabs{
        {"tab", std::make_shared<const JsonValue>(Label())}};
    std::function<std::optional<std::string>(const PrintTarget&)> unreachable;
    std::unique_ptr<PrintMode> mode;

    explicit Queue(int rows = kRows) {
        data.library = {testing::FakeOutputData::Record("src", "Товары.csv", "s1")};
        data.sources["L"] = testing::FakeOutputData::Choice("src");
        data.table = Products(rows);
        PrintModeHost host;
        host.Builder = &world.builder;
        host.Main = &world.owner;
        host.Data = [this] { return &data; };
        host.LabelOpen = [] { return true; };
        host.Tabs = [this] { return tabs; };
        host.CurrentTab = [] { return std::string("tab"); };
        // The preview's picture itself is left out: one label drawn, the same for any size
        // of queue; what grows with the rows is the snapshot it is taken from.
        host.Render = [](const JsonValue&, int64_t) -> std::optional<std::vector<uint8_t>> {
            return std::nullopt;
        };
        host.Prepare = [](const std::vector<const JsonValue*>& documents) {
            return PrintRun::PrepareLabels(documents);
        };
        host.Targets = [] {
            PrintTarget target;
            target.Printer.Queue = "Label";
            target.Printer.DisplayName = "Label";
            target.Printer.DeviceUri = "socket://192.0.2.1:9100";
            target.Direct = true;
            return std::vector<PrintTarget>{target};
        };
        host.Unreachable = [this](const PrintTarget& target) {
            return unreachable ? unreachable(target) : std::nullopt;
        };
        mode = std::make_unique<PrintMode>(std::move(host));
        mode->State().source = "src";
    }
};

void BM_PrintQueueBuild(benchmark::State& state) {
    double first = 0, floorFirst = 0;
    std::vector<double> rebuilds, quantities, floors;
    int32_t labels = 0;
    for (auto _ : state) {
        Queue q;
        // Until every row is listed: a table this large has its rows made on the pool.
        first = Ms([&] {
            q.mode->Toggle();
            PumpUntil([&] { return !q.mode->SourcesLoading() && q.mode->Entries().size() == size_t(kRows); });
        });
        Pump();
        QWidget* screen = q.mode->Screen();
        for (int step = 0; step < kSteps; ++step) {
            const std::string id = q.mode->Entries()[static_cast<size_t>(step % 8)].Id();
            rebuilds.push_back(Ms([&] {
                q.mode->State().switches[id] = step % 2 == 1;
                q.mode->BuildQueue();
                screen->repaint();
            }));
        }
        // One quantity typed with every row switched on: the entry's copies change, so the
        // preview's snapshot of all the labels is prepared again.
        q.mode->State().switches.clear();
        q.mode->BuildQueue();
        for (int step = 0; step < kSteps; ++step) {
            const QueueDaduz& entry = q.mode->Entries()[static_cast<size_t>(step % 8)];
            std::shared_ptr<PrintChoices> choices = entry.Choices;
            const int32_t row = entry.Row;
            quantities.push_back(Ms([&] {
                choices->RowCopies[row] = 1 + step % 3;
                q.mode->BuildQueue();
                screen->repaint();
            }));
        }
        if (const std::shared_ptr<const QueueSnapshot> snapshot = q.mode->Pages().Cached())
            labels = snapshot->Pages ? snapshot->Pages->Count() : 0;
        q.mode->Toggle();
        Pump();

        // The floor: the viewport alone over the same rows.
        const TableData table = Products();
        QtWindow bare;
        q.world.context.Window(bare, "bench-bare");
        bare.resize(1000, 700);
        bare.show();
        auto* fill = new QVBoxLayout(&bare);
        DataTableViewport* plain = nullptr;
        auto set = [&] {
            plain->Set(
                kRows, {160, 240, 120},
                [](const std::vector<DataTableColumn>& cols) {
                    auto* head = new QWidget;
                    for (const DataTableColumn& c : cols)
                        DataRowLayout::AddCell(head, "c", c, 54);
                    return head;
                },
                [&table](int32_t r, const std::vector<DataTableColumn>& cols) {
                    auto* row = new QWidget;
                    for (const DataTableColumn& c : cols)
                        DataRowLayout::AddCell(row, table.Rows()[static_cast<size_t>(r)][c.Index], c, 54);
                    return row;
                },
                [](const auto&, const auto&) {});
        };
        floorFirst = Ms([&] {
            plain = new DataTableViewport(q.world.builder, "bench.bare", true, 0, 70, 54);
            fill->addWidget(plain);
            set();
            Pump();
        });
        for (int step = 0; step < kSteps; ++step)
            floors.push_back(Ms([&] {
                set();
                bare.repaint();
            }));
        bare.Close();
        Pump();
    }
    state.counters["first_build_ms"] = first;
    state.counters["floor_first_ms"] = floorFirst;
    state.counters["ratio_first_to_floor"] = first / floorFirst;
    state.counters["rebuild_p95_ms"] = Percentile(rebuilds, 0.95);
    state.counters["rebuild_median_ms"] = Percentile(rebuilds, 0.5);
    state.counters["floor_rebuild_p95_ms"] = Percentile(floors, 0.95);
    state.counters["ratio_rebuild_p95_to_floor"] = Percentile(rebuilds, 0.95) / Percentile(floors, 0.95);
    state.counters["quantity_rebuild_p95_ms"] = Percentile(quantities, 0.95);
    state.counters["ratio_quantity_p95_to_floor"] = Percentile(quantities, 0.95) / Percentile(floors, 0.95);
    state.counters["preview_snapshot_labels"] = labels;
}
BENCHMARK(BM_PrintQueueBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

// The longest gap between ticks of a 1 ms timer until `done`.
double LongestGapUntil(const std::function<bool()>& done) {
    double longest = 0;
    auto last = std::chrono::steady_clock::now();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    tick.start(1);
    PumpUntil(done);
    bench::PumpFor(30);  // the tick behind the last piece of work
    return longest;
}

// The longest gap between ticks of a 1 ms timer over `ms`.
double LongestGap(int ms) {
    return LongestGapUntil([started = std::chrono::steady_clock::now(), ms] {
        return std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(ms);
    });
}

// The text of a screen's plain label by its id; empty when it is not shown.
std::string Shown(QWidget* root, const std::string& id) {
    auto* label = root ? ById<UDaduz>(root, id) : nullptr;
    return label ? label->Text() : std::string();
}

// The interface loop's longest gaps over print mode's steps, each from a timer as a user's
// press would come and each until the screen shows its result.
struct StepGaps {
    double enter = 0;     // toggle until every row is listed
    double enterMs = 0;   // the same, its time in all
    double change = 0;    // one switch turned off
    double allOff = 0;    // "Выделить все" pressed: every row off
    double allOn = 0;     // and again: every row on
    double next = 0;            // the preview's next label, six times
    double oneAfterAll = 0;     // one switch turned among every row's switch set
    double columnAfterAll = 0;  // back to the column then, every row's switch set
    double hand = 0;      // the quantity mode to "Вручную": every row's copies frozen
    double quantity = 0;  // one row's quantity typed into its stepper
    double column = 0;    // back to "Из столбца таблицы": every row's copies from the column
    double handAgain = 0; // and "Вручную" again, over copies frozen before
    double sameApply = 0; // "Одинаковое количество" and "Применить": every row's copies set
    double reread = 0;    // the table's file changed: its read waited for, then its rows
};

StepGaps Steps(Queue& q, int rows) {
    StepGaps gaps;
    const std::string summaryId = std::string(PrintMode::kPrefix) + "summary";
    auto listed = [&] {
        return q.mode->On() && !q.mode->SourcesLoading() && q.mode->Entries().size() == size_t(rows);
    };
    std::chrono::steady_clock::time_point toggled;
    QTimer::singleShot(5, [&] {
        toggled = std::chrono::steady_clock::now();
        q.mode->Toggle();
    });
    gaps.enter = LongestGapUntil([&] {
        if (!listed())
            return false;
        gaps.enterMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - toggled).count();
        return true;
    });
    Pump();
    QWidget* screen = q.mode->Screen();
    const std::string id = q.mode->Entries()[3].Id();
    QTimer::singleShot(5, [&] {
        q.mode->State().switches[id] = false;
        q.mode->BuildQueue();
    });
    const std::string marked = "Отмечено: " + std::to_string(rows - 1) + " из";
    gaps.change = LongestGapUntil([&] { return Shown(screen, summaryId).starts_with(marked); });
    auto stepperOf = [&](const std::string& key) {
        return ById<UField>(screen, std::string(PrintMode::kPrefix) + "q." + WindowKit::Short(key));
    };
    QTimer::singleShot(5, [&] {
        q.mode->State().mode = "hand";
        q.mode->BuildQueue();
    });
    gaps.hand = LongestGapUntil([&] {
        return listed() && q.mode->Entries()[5].Choices && q.mode->Entries()[5].Choices->CopiesMode == "row" &&
               stepperOf(q.mode->Entries()[5].Key);
    });
    // Typed into the row's stepper and committed as a Return does.
    const std::string typed = q.mode->Entries()[5].Key;
    QTimer::singleShot(5, [&] {
        UField* field = stepperOf(typed);
        if (!field || !field->LineEditor())
            return;
        field->SetText("4");
        emit field->LineEditor()->editingFinished();
    });
    gaps.quantity = LongestGapUntil([&] {
        return q.mode->Entries().size() > 5 && q.mode->Entries()[5].Key == typed && q.mode->Entries()[5].Pieces == 4;
    });
    // A seller trying the modes in turn: each works every row's copies out again.
    auto modeShown = [&](const char* mode, const char* copies) {
        QTimer::singleShot(5, [&q, mode] {
            q.mode->State().mode = mode;
            q.mode->State().column = "Кол-во";
            q.mode->BuildQueue();
        });
        return LongestGapUntil([&] {
            return listed() && q.mode->Entries()[5].Choices && q.mode->Entries()[5].Choices->CopiesMode == copies &&
                   (std::string(copies) != "row") == !stepperOf(q.mode->Entries()[5].Key);
        });
    };
    gaps.column = modeShown("col", "column");
    gaps.handAgain = modeShown("hand", "row");
    // One quantity for every row: the mode shown, then its "Применить" pressed.
    QTimer::singleShot(5, [&] {
        q.mode->State().mode = "same";
        q.mode->State().same = 3;
        q.mode->BuildQueue();
    });
    const std::string applyId = std::string(PrintMode::kPrefix) + "same.apply";
    (void)LongestGapUntil([&] { return listed() && ById<UButton>(screen, applyId) != nullptr; });
    QTimer::singleShot(5, [&] {
        if (auto* apply = ById<UButton>(screen, applyId))
            apply->click();
    });
    gaps.sameApply = LongestGapUntil([&] {
        return listed() && q.mode->Entries()[5].Pieces == 3 && q.mode->Entries()[size_t(rows) - 1].Pieces == 3 &&
               Shown(screen, summaryId).find("всего " + std::to_string(3 * (rows - 1)) + " шт.") != std::string::npos;
    });
    // The table's file changed: its read is not at hand and is waited for, the screen quiet
    // meanwhile; then its rows are made again.
    const TableData changed = Products(rows);
    QTimer::singleShot(5, [&] {
        q.data.library = {testing::FakeOutputData::Record("src", "Товары.csv", "s2")};
        q.data.table = changed;
        q.data.StartReading();
        q.mode->BuildQueue();
        QTimer::singleShot(30, [&q] { q.data.Release(); });
    });
    gaps.reread = LongestGapUntil([&] {
        return listed() && q.mode->Entries()[5].Table && *q.mode->Entries()[5].Table == changed &&
               stepperOf(q.mode->Entries()[5].Key);
    });
    // The preview's next label, over the rows' switches with one off: onto the next row
    // once the current row's copies are walked.
    const std::string positionId = std::string(PrintMode::kPrefix) + "position";
    const std::string nextId = std::string(PrintMode::kPrefix) + "next";
    for (int press = 0; press < 6; ++press) {
        const std::string was = Shown(screen, positionId);
        QTimer::singleShot(5, [&] {
            if (auto* next = ById<UButton>(screen, nextId))
                next->click();
        });
        gaps.next = std::max(gaps.next, LongestGapUntil([&] {
                                 const std::string now = Shown(screen, positionId);
                                 return !now.empty() && now != was;
                             }));
    }
    // "Выделить все" twice: every row off (one was off already), then every row on.
    const std::string allId = std::string(PrintMode::kPrefix) + "all";
    auto pressAll = [&](const std::string& shows) {
        QTimer::singleShot(5, [&] {
            if (auto* all = ById<UButton>(screen, allId))
                all->click();
        });
        return LongestGapUntil([&] { return Shown(screen, summaryId).starts_with(shows); });
    };
    gaps.allOn = pressAll("Отмечено: " + std::to_string(rows) + " из");
    gaps.allOff = pressAll("Отмечено: 0 из");
    // One row on again among a hundred thousand switched off.
    QTimer::singleShot(5, [&] {
        q.mode->State().switches[id] = true;
        q.mode->BuildQueue();
    });
    gaps.oneAfterAll = LongestGapUntil([&] { return Shown(screen, summaryId).starts_with("Отмечено: 1 из"); });
    gaps.allOn = std::max(gaps.allOn, pressAll("Отмечено: " + std::to_string(rows) + " из"));
    // Back to the column with every row's switch set.
    gaps.columnAfterAll = modeShown("col", "column");
    q.mode->Toggle();
    Pump();
    return gaps;
}

// Print mode over a 100,000-row table: the longest gap of each step (goal 16 ms each),
// against the same loop with nothing to do and against the same steps over 100 rows (what
// the screen's own rebuild costs, whatever the rows). The opening's work, toggle to
// listed, against the same work called directly on one thread: the rows, their keys and
// their tally made by the model's own calls, plus opening the screen over 100 rows.
void BM_PrintQueueHundredThousandRows(benchmark::State& state) {
    constexpr int kMany = 100'000;
    constexpr int kFew = 100;
    StepGaps many, few;
    double floor = 0, directMs = 0;
    for (auto _ : state) {
        {
            // The program's main window has drawn its texts and controls before print mode
            // opens: the process's first ones (the font database, the first button's
            // caption) are paid once here, not in the first figures.
            Queue warm(10);
            (void)Steps(warm, 10);
        }
        {
            Queue small(kFew);
            few = Steps(small, kFew);
            const TableData table = Products(kMany);
            QueueTab tab;
            tab.id = "tab";
            tab.doc = small.tabs.front().second;
            tab.source = std::make_shared<const JsonValue>(small.data.library.front());
            tab.table = table;
            QueueState queue;
            queue.source = "src";
            queue.mode = "col";
            queue.column = "Кол-во";
            directMs = few.enterMs + Ms([&] {
                auto choices = PrintTable::NewTableChoices(*tab.doc, *tab.source, table);
                QueueCopies copies;
                std::vector<QueueDaduz> entries = QueueModel::RowEntries(queue, tab, choices, {}, &copies);
                std::vector<std::string> lines, products;
                for (const QueueDaduz& entry : entries) {
                    const std::string id = WindowKit::Short(entry.Key);
                    lines.push_back(std::string(PrintMode::kPrefix) + "line." + id);
                    products.push_back(std::string(PrintMode::kPrefix) + "product." + id);
                }
                auto lineKeys = RecycledRowsLayout::MakeKeys(std::move(lines));
                auto productKeys = RecycledRowsLayout::MakeKeys(std::move(products));
                QueueTally tally = QueueTally::Of(queue, entries);
                tally.Index(entries);
                benchmark::DoNotOptimize(lineKeys);
                benchmark::DoNotOptimize(productKeys);
            });
        }
        Queue q(kMany);
        floor = LongestGap(300);
        many = Steps(q, kMany);
    }
    state.counters["enter_gap_max_ms"] = many.enter;
    state.counters["switch_gap_max_ms"] = many.change;
    state.counters["all_off_gap_max_ms"] = many.allOff;
    state.counters["all_on_gap_max_ms"] = many.allOn;
    state.counters["next_gap_max_ms"] = many.next;
    state.counters["next_gap_100_rows_ms"] = few.next;
    state.counters["one_after_all_gap_max_ms"] = many.oneAfterAll;
    state.counters["column_after_all_gap_max_ms"] = many.columnAfterAll;
    state.counters["hand_mode_gap_max_ms"] = many.hand;
    state.counters["quantity_gap_max_ms"] = many.quantity;
    state.counters["column_mode_gap_max_ms"] = many.column;
    state.counters["hand_again_gap_max_ms"] = many.handAgain;
    state.counters["same_apply_gap_max_ms"] = many.sameApply;
    state.counters["reread_gap_max_ms"] = many.reread;
    state.counters["enter_gap_100_rows_ms"] = few.enter;
    state.counters["switch_gap_100_rows_ms"] = few.change;
    state.counters["all_off_gap_100_rows_ms"] = few.allOff;
    state.counters["all_on_gap_100_rows_ms"] = few.allOn;
    state.counters["hand_mode_gap_100_rows_ms"] = few.hand;
    state.counters["quantity_gap_100_rows_ms"] = few.quantity;
    state.counters["column_mode_gap_100_rows_ms"] = few.column;
    state.counters["hand_again_gap_100_rows_ms"] = few.handAgain;
    state.counters["same_apply_gap_100_rows_ms"] = few.sameApply;
    state.counters["reread_gap_100_rows_ms"] = few.reread;
    state.counters["floor_gap_max_ms"] = floor;
    state.counters["goal_ms"] = 16;
    state.counters["enter_work_ms"] = many.enterMs;
    state.counters["direct_work_ms"] = directMs;
    state.counters["ratio_work_to_direct"] = many.enterMs / directMs;
}
BENCHMARK(BM_PrintQueueHundredThousandRows)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PrintQueueHungLink(benchmark::State& state) {
    double hung = 0, floor = 0;
    for (auto _ : state) {
        Queue q;
        q.unreachable = [](const PrintTarget&) -> std::optional<std::string> {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            return std::string("нет ответа");
        };
        q.mode->Toggle();
        PumpUntil([&] { return !q.mode->SourcesLoading(); });
        floor = LongestGap(300);
        q.mode->ChoosePrinter("Label");
        hung = LongestGap(1500);
        q.mode->Toggle();
        Pump();
        bench::PumpFor(700);  // the check ends before the screen's world goes
    }
    state.counters["loop_gap_max_ms"] = hung;
    state.counters["floor_gap_max_ms"] = floor;
    state.counters["ratio_gap_to_floor"] = hung / floor;
}
BENCHMARK(BM_PrintQueueHungLink)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    return daduz::bench::OffscreenMain(argc, argv);
}
