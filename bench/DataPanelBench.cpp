// The data panel rebuilt over a main table of 1,024 and of 16,384 columns (two rows), the
// open label using three of them and two columns the table lacks: the rebuild to a settled
// layout beside building the same number of plain two-cell rows in the same scroll viewer,
// and the peak memory each holds above the process without those rows. Then a label over a
// table of 100,000 rows × 8 joined with two extra tables of 100,000 rows: a refresh that
// changes nothing beside building the state key alone; the rebuild after a step of the
// preview row beside plain two-cell rows of those columns; and a cache miss, read and
// joined on the pool for the panel, the inspector's data card and an output awaiting the rows,
// beside TableJoin::JoinTables alone (and beside the three reads and the join on one thread),
// with the longest the interface loop went unanswered meanwhile.
// Offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "app/data/DataCardsView.h"
#include "app/data/DataPanel.h"
#include "app/data/DataPanelHooks.h"
#include "app/data/TableCells.h"
#include "core/base/Executor.h"
#include "core/json/StrictJson.h"
#include "core/culture/PrintClock.h"
#include "data/DataLibrary.h"
#include "data/FieldDrop.h"
#include "data/DataWindowState.h"
#include "data/TableJoin.h"
#include "datapanel/JoinedTables.h"
#include "datapanel/DataPanelKey.h"
#include "datapanel/DataPanelState.h"
#include "app/data/FieldRow.h"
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

// The owner window of a bench panel with its scroll viewer, sized as the left column.
UScroll* OwnerScroll(World& w, QtWindow& owner, const std::string& name) {
    w.context.Window(owner, "bench-owner-" + name);
    owner.resize(320, 800);
    auto* scroll = new UScroll(w.builder, "bench.scroll." + name);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    (new QVBoxLayout(&owner))->addWidget(scroll);
    return scroll;
}

// The panel's title band and blocks in the viewer, shown and settled.
void ShowPanel(DataPanel& panel, UScroll* scroll, QtWindow& owner) {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->addWidget(panel.Title());
    column->addWidget(panel.Root());
    column->addWidget(panel.Variables());
    scroll->setWidget(holder);
    owner.show();
    Settle();
}

void BM_DataPanelRebuild(benchmark::State& state) {
    World& w = Shared();
    const int columns = static_cast<int>(state.range(0));
    const std::string profile =
        Paths::Root() + "/runtime/profile-" + std::to_string(columns);
    std::filesystem::create_directories(profile);
    QtWindow owner;
    UScroll* scroll = OwnerScroll(w, owner, std::to_string(columns));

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
    ShowPanel(panel, scroll, owner);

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
    // The table is read on the pool: the rebuilds measured are of its rows.
    while (panel.Reading() || !panel.State().LastRead())
        Settle();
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

// The variables block of a label of 64 variables (16 of each kind the block lists): the
// panel rebuilt to a settled layout beside 64 plain two-cell rows in the same viewer.
void BM_VariablesBlock64(benchmark::State& state) {
    World& w = Shared();
    const std::string profile = Paths::Root() + "/runtime/profile-variables";
    std::filesystem::create_directories(profile);
    QtWindow owner;
    UScroll* scroll = OwnerScroll(w, owner, "variables");
    JsonValue label = StrictJson::ParseComposition(
        R"({"id":"L-vars","daduz":{"widthMM":58,"heightMM":40},"elements":[],"variables":[]})");
    const char* kinds[] = {"printDate", "printTime", "bestBefore", "counter"};
    for (int i = 0; i < 64; ++i)
        label.Find("variables")->Push(FieldDrop::NewField(kinds[i % 4], "Поле " + std::to_string(i)));
    DataPanel::Label open;
    open.tree = [&label]() -> const JsonValue* { return &label; };
    ProgramDataWindows data(w.builder, owner, profile, DataPanelHooks{}, open);
    DataPanel& panel = data.Panel();
    ShowPanel(panel, scroll, owner);
    panel.RebuildNow();
    Settle();

    double rebuild = 0, floor = 0;
    for (auto _ : state) {
        rebuild = Ms([&] {
            panel.RebuildNow();
            Settle();
        });
        QWidget* panelHolder = scroll->takeWidget();
        auto* bare = new QWidget;
        auto* bareColumn = new QVBoxLayout(bare);
        scroll->setWidget(bare);
        Settle();
        QWidget* body = nullptr;
        auto makeBody = [&] {
            delete body;
            body = new QWidget(bare);
            auto* rows = new QVBoxLayout(body);
            rows->setSpacing(4);
            std::vector<QWidget*> made;
            for (int i = 0; i < 64; ++i) {
                auto* row = new QWidget;
                row->setMinimumHeight(30);
                auto* line = new QHBoxLayout(row);
                line->addWidget(new PlainCell("Поле " + std::to_string(i), 0, 0), 1);
                line->addWidget(new PlainCell("28.12.2026", 0, 0), 1);
                made.push_back(row);
            }
            RowGroups::Add(*rows, made, 4);
            bareColumn->addWidget(body);
            Settle();
        };
        makeBody();
        floor = Ms(makeBody);
        delete scroll->takeWidget();
        scroll->setWidget(panelHolder);
        Settle();
    }
    state.counters["rebuild_ms"] = rebuild;
    state.counters["floor_ms"] = floor;
    state.counters["ratio_rebuild_to_floor"] = rebuild / floor;
    owner.close();
    Settle();
}
BENCHMARK(BM_VariablesBlock64)->Iterations(5)->Unit(benchmark::kMillisecond);

// A label over "Товары" (100,000 rows × 8), joined by article with "Склад" and "Цвета"
// (100,000 rows each), its fields taking three columns.
struct Joined {
    std::string profile;
    TableData main, stock, colour;
    std::string mainId, stockId, colourId;
    JsonValue label = StrictJson::ParseComposition(
        R"({"id":"L-join","daduz":{"widthMM":58,"heightMM":40},
          "elements":[{"id":"t","kind":"text","text":"{a} {p} {s}"}],
          "variables":[{"id":"1","name":"a","kind":"column","column":"Артикул"},
                       {"id":"2","name":"p","kind":"column","column":"Цена"},
                       {"id":"3","name":"s","kind":"column","column":"Остаток"}]})");

    static TableData Make(std::vector<std::string> columns, int width) {
        std::vector<TableData::Row> rows;
        std::vector<int32_t> numbers;
        rows.reserve(100'000);
        for (int r = 0; r < 100'000; ++r) {
            TableData::Row row{"A-" + std::to_string(r)};
            for (int c = 1; c < width; ++c)
                row.push_back(std::to_string(r * 7 + c));
            rows.push_back(std::move(row));
            numbers.push_back(r + 2);
        }
        return TableData::Make(std::move(columns), std::move(rows), std::move(numbers));
    }
    explicit Joined(World& w)
        : profile(Paths::Root() + "/runtime/profile-join"),
          main(Make({"Артикул", "Цена", "Вес", "Цвет товара", "Размер", "Страна", "Код", "Остаток на складе"}, 8)),
          stock(Make({"Артикул", "Остаток"}, 2)),
          colour(Make({"Артикул", "Оттенок"}, 2)) {
        std::filesystem::create_directories(profile);
        (void)w;
    }
};

// The longest the interface loop went without running a 1 ms timer, from Start to Stop.
struct LoopProbe {
    QTimer timer;
    std::chrono::steady_clock::time_point last;
    double gap = 0;
    LoopProbe() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            gap = std::max(gap, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
    }
    void Start() {
        gap = 0;
        last = std::chrono::steady_clock::now();
        timer.start(1);
    }
    double Stop() {
        timer.stop();
        return gap;
    }
};

// A shown panel over `label` with the inspector's data card of its text "t", which takes the
// same table.
struct PanelWithCard {
    QtWindow owner;
    QVBoxLayout* holder = new QVBoxLayout(&owner);
    DataPanel::Label open;
    std::unique_ptr<ProgramDataWindows> data;
    QWidget textBody, barcodeBody;
    PanelWithCard(World& w, const std::string& name, const std::string& profile, const JsonValue& label) {
        w.context.Window(owner, name);
        owner.resize(320, 900);
        const std::string id = label.Find("id")->AsString();
        open.tree = [&label]() -> const JsonValue* { return &label; };
        open.documentKey = [id] { return DataPanelKey::Document(id, 1, 1); };
        data = std::make_unique<ProgramDataWindows>(w.builder, owner, profile, DataPanelHooks{}, open);
        holder->addWidget(data->Panel().Title());
        holder->addWidget(data->Panel().BuildDataPanel(nullptr));
        for (QWidget* body : {&textBody, &barcodeBody}) {
            (new QVBoxLayout(body))->addWidget(new QWidget);
            holder->addWidget(body);
        }
        data->Cards().selected = [] { return std::optional<std::string>("t"); };
        data->Cards().BuildDataCards(&textBody, &barcodeBody);
        owner.show();
    }
};

void BM_DataPanelJoinedTable(benchmark::State& state) {
    World& w = Shared();
    Joined j(w);
    PanelWithCard shown(w, "bench-joined", j.profile, j.label);
    QtWindow& owner = shown.owner;
    QVBoxLayout* holder = shown.holder;
    ProgramDataWindows& data = *shown.data;
    DataPanel& panel = data.Panel();
    const std::string csv = w.folder.path().toStdString() + "/joined.csv";
    std::ofstream(csv, std::ios::binary) << "a\n1\n";
    const std::set<int32_t> eight{0, 1, 2, 3, 4, 5, 6, 7}, two{0, 1};
    j.mainId = TableRefresh::StoreConnectedTable(data.State(), j.main, csv, "Товары", eight, false, false);
    j.stockId = TableRefresh::StoreConnectedTable(data.State(), j.stock, csv, "Склад", two, false, false);
    j.colourId = TableRefresh::StoreConnectedTable(data.State(), j.colour, csv, "Цвета", two, false, false);
    data.Sources().SetDaduzSources("L-join", j.mainId, {j.stockId, j.colourId}, {});
    auto settled = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        do
            Settle();
        while ((panel.Reading() || !panel.State().LastRead()) &&
               std::chrono::steady_clock::now() < until);
        Settle();
    };
    panel.RebuildNow();
    settled();

    double unchanged = 0, keyAlone = 0, step = 0, plain = 0, miss = 0, join = 0, readsJoin = 0,
           gap = 0;
    int fieldRows = 0;
    for (auto _ : state) {
        // A refresh that changes nothing, beside the state key alone.
        constexpr int kRounds = 200;
        unchanged = Ms([&] {
                        for (int i = 0; i < kRounds; ++i)
                            panel.Refresh();
                    }) /
                    kRounds;
        DataPanelState& s = panel.State();
        keyAlone = Ms([&] {
                       for (int i = 0; i < kRounds; ++i) {
                           const std::vector<JsonValue> library = s.Library();
                           const std::optional<JsonValue> source = s.ChosenSource(&j.label, library);
                           benchmark::DoNotOptimize(s.BuildKey(&j.label, library, source,
                                                               s.CodeRows(&j.label), 0,
                                                               DataPanelKey::Document("L-join", 1, 1),
                                                               PrintClock::Now()));
                       }
                   }) /
                   kRounds;

        // The rebuild after a step of the preview row, beside plain rows of those columns.
        step = Ms([&] {
            panel.StepRow(1);
            Settle();
        });
        fieldRows = static_cast<int>(panel.Root()->findChildren<FieldRow*>().size());
        {
            auto* bare = new QWidget;
            auto* rows = new QVBoxLayout(bare);
            plain = Ms([&] {
                std::vector<QWidget*> made;
                for (int i = 0; i < fieldRows; ++i) {
                    auto* row = new QWidget;
                    row->setMinimumHeight(30);
                    auto* line = new QHBoxLayout(row);
                    line->addWidget(new PlainCell("Колонка " + std::to_string(i), 0, 0), 1);
                    line->addWidget(new PlainCell("значение", 0, 0), 1);
                    made.push_back(row);
                }
                RowGroups::Add(*rows, made, 4);
                holder->addWidget(bare);
                Settle();
            });
            delete bare;
        }

        // A cache miss: read and joined on the pool while the loop goes on answering.
        LoopProbe probe;
        // The panel, its card and an output that needs the rows (awaiting them) at once.
        bool awaited = false;
        auto output = [](Task<JoinedTables::Shared> reading, bool& done) -> Task<void> {
            benchmark::DoNotOptimize(co_await std::move(reading));
            done = true;
        };
        miss = Ms([&] {
            panel.ClearReadCache();
            probe.Start();
            panel.RebuildNow();
            data.Cards().ClearKey();
            data.Cards().RefreshDataCards();
            Start(output(panel.AwaitRead(*panel.State().ChosenSource(&j.label, panel.State().Library()),
                                         &j.label),
                         awaited));
            settled();
            while (!awaited)
                Settle();
            gap = probe.Stop();
        });
        // The join alone, and the three reads with it, on one thread.
        const std::vector<std::string> visible = j.main.Columns();
        const std::vector<JoinSource> extras{{j.stock, "Склад", j.stockId, j.stock.Columns()},
                                             {j.colour, "Цвета", j.colourId, j.colour.Columns()}};
        join = Ms([&] { benchmark::DoNotOptimize(TableJoin::JoinTables(j.main, visible, extras)); });
        readsJoin = Ms([&] {
            DataLibrary library(j.profile);
            const TableData m = library.Read(*library.Find(j.mainId));
            const std::vector<JoinSource> read{
                {library.Read(*library.Find(j.stockId)), "Склад", j.stockId, j.stock.Columns()},
                {library.Read(*library.Find(j.colourId)), "Цвета", j.colourId, j.colour.Columns()}};
            benchmark::DoNotOptimize(TableJoin::JoinTables(m, m.Columns(), read));
        });
    }
    state.counters["refresh_unchanged_ms"] = unchanged;
    state.counters["state_key_ms"] = keyAlone;
    state.counters["ratio_refresh_to_key"] = unchanged / keyAlone;
    state.counters["field_rows"] = fieldRows;
    state.counters["row_step_rebuild_ms"] = step;
    state.counters["plain_rows_ms"] = plain;
    state.counters["ratio_step_to_plain"] = step / plain;
    state.counters["cache_miss_ms"] = miss;
    state.counters["join_alone_ms"] = join;
    state.counters["reads_and_join_ms"] = readsJoin;
    state.counters["ratio_miss_to_join"] = miss / join;
    state.counters["ratio_miss_to_reads_and_join"] = miss / readsJoin;
    state.counters["longest_loop_gap_ms"] = gap;
    owner.close();
    Settle();
}
BENCHMARK(BM_DataPanelJoinedTable)->Iterations(1)->Unit(benchmark::kMillisecond);


// A watched CSV of 100,000 rows × 4, the label's main source, rewritten and read again as
// the watch reads it: re-read, stored as the data set, read for the panel and shown, with
// the inspector's data card over it. The longest the interface loop went unanswered from
// the re-read's start until the panel shows the new rows (goal 16 ms), and the whole beside
// the same work called directly on one thread: the file read, the data set stored, read
// back and joined.
void WriteRows(const std::string& path, const std::string& first) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        out << "Артикул;Наименование;Цена;Штрихкод\n";
        for (int row = 1; row <= 100'000; ++row)
            out << (row == 1 ? first : "A-" + std::to_string(row)) << ";Товар " << row << ";" << row
                << ";46070012345" << (row % 10) << (row % 7) << "\n";
    }
    std::filesystem::rename(part, path);
}

void BM_DataPanelTableReread(benchmark::State& state) {
    World& w = Shared();
    const std::string profile = Paths::Root() + "/runtime/profile-reread";
    std::filesystem::create_directories(profile);
    const JsonValue label = StrictJson::ParseComposition(
        R"({"id":"L-reread","daduz":{"widthMM":58,"heightMM":40},
          "elements":[{"id":"t","kind":"text","text":"{a} {n} {p}"}],
          "variables":[{"id":"1","name":"a","kind":"column","column":"Артикул"},
                       {"id":"2","name":"n","kind":"column","column":"Наименование"},
                       {"id":"3","name":"p","kind":"column","column":"Цена"}]})");
    PanelWithCard shown(w, "bench-reread", profile, label);
    QtWindow& owner = shown.owner;
    ProgramDataWindows& data = *shown.data;
    DataPanel& panel = data.Panel();

    const std::string csv = w.folder.path().toStdString() + "/reread.csv";
    WriteRows(csv, "A-1");
    const TableData first = TableRefresh::ReadAgain(csv, TableData::Make({}, {}, {}), "Товары");
    const std::string id =
        TableRefresh::StoreConnectedTable(data.State(), first, csv, "Товары", {0, 1, 2, 3}, true, false);
    data.Sources().SetDaduzSources("L-reread", id, {}, {});
    // Shows the first row of the table whose first article is `article`.
    auto shows = [&](const std::string& article) {
        const JoinedTables::Shared& read = panel.State().LastRead();
        return !panel.Reading() && read && read->Table && !read->Table->Rows().empty() &&
               read->Table->Rows().front().front() == article;
    };
    auto settle = [&](const std::string& article) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        do
            Settle();
        while (!shows(article) && std::chrono::steady_clock::now() < until);
        Settle();
    };
    panel.RebuildNow();
    settle("A-1");

    double whole = 0, direct = 0, gap = 0, longest = 0;
    int round = 0;
    for (auto _ : state) {
        const std::string article = "B-" + std::to_string(++round);
        WriteRows(csv, article);
        LoopProbe probe;
        bool refreshed = false;
        auto refresh = [](DataWindowState& s, std::string which, bool& done) -> Task<void> {
            co_await TableRefresh::RefreshTableFile(s, std::move(which));
            done = true;
        };
        whole += Ms([&] {
            probe.Start();
            Start(refresh(data.State(), id, refreshed));
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            do
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            while (!(refreshed && shows(article)) && std::chrono::steady_clock::now() < until);
            gap = probe.Stop();
        });
        // The same work on one thread, in a library of its own.
        const std::string aside = Paths::Root() + "/runtime/profile-reread-direct";
        std::filesystem::remove_all(aside);
        std::filesystem::create_directories(aside);
        DataLibrary library(aside);
        longest = std::max(longest, gap);
        direct += Ms([&] {
            const TableData table = TableRefresh::ReadAgain(csv, TableData::Make({}, {}, {}), "Товары");
            const JsonValue record = library.Put(table, csv, "Товары", std::nullopt);
            JoinedTables::Request request;
            request.Key = "direct";
            request.Record = record;
            benchmark::DoNotOptimize(JoinedTables::ReadJoined(aside, request));
        });
        if (!shows(article))
            state.SkipWithError("the panel did not show the table read again");
    }
    state.counters["reread_shown_ms"] = whole / round;
    state.counters["direct_ms"] = direct / round;
    state.counters["ratio_reread_to_direct"] = whole / direct;
    state.counters["longest_loop_gap_ms"] = longest;
    owner.close();
    Settle();
}
BENCHMARK(BM_DataPanelTableReread)->Iterations(3)->Unit(benchmark::kMillisecond);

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
