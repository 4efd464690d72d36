// The sheet layout window offscreen: one refresh of a composition of 10,000 sources and 512
// sheets beside filling the same three recycled lists with the same keys and empty rows
// (wanted: at most 2×), and "Разместить все" of 21,000 labels through the window, behind its
// progress window, beside the composition's own automatic layout (wanted: at most 1.2×), with
// the interface loop's longest stall while the window lays out (wanted: at most 16 ms); and
// switching the automatic turn of 10,000 placed labels through the window beside the same
// switch called directly (wanted: at most 1.2 ×, the loop's longest stall at most 16 ms);
// and a refresh of the window over a source of a 100,000-row table with 5,000 of its rows
// placed, until the window has settled, beside grouping the placements and filling the
// three lists directly (wanted: at most 1.2 ×, the loop's longest stall at most 16 ms).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "OffscreenWindows.h"
#include "SheetBenchLabel.h"
#include "app/sheets/ISheetWindowOwner.h"
#include "app/sheets/SheetGridView.h"
#include "app/sheets/SheetWindow.h"
#include "core/base/Errors.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "data/TableData.h"
#include "render/build/SceneBuilder.h"
#include "sheets/Composition.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetTree.h"
#include "sheetviews/SheetSources.h"
#include "sheetviews/SheetSummary.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UScroll.h"

namespace daduz {
namespace {

using bench::Ms;

class Owner final : public ISheetWindowOwner {
  public:
    std::optional<std::string> CommandCaption(const std::string&) override { return std::nullopt; }
    void ToggleSharedSheets() override {}
};

// The main window's part the window asks things of: nothing beyond the builder, the label
// builder of the thumbnails and a profile folder.
class Host final : public ISheetWindowHost {
  public:
    Host(UiBuilder& builder, std::string profile) : builder_(builder), profile_(std::move(profile)) {}
    UiBuilder& SheetBuilder() override { return builder_; }
    bool SharedSheets() const override { return false; }
    std::vector<WorkspaceSource> SheetTabs() const override { return {}; }
    JsonValue SheetTabDocument(const WorkspaceSource&) const override {
        throw InvalidDataError("Исходная вкладка закрыта или заменена.");
    }
    DocumentSession::OffThreadBuilder SheetLabelBuilder() const override {
        return [](const JsonValue& document, TextShaper& shaper) {
            return SceneBuilder().Build(document, &shaper);
        };
    }
    std::string SheetProfileFolder() const override { return profile_; }
    Task<void> ChangeSheetFormat(QtWindow&, Composition&) override { co_return; }
    Task<void> ImportComposition(QtWindow&, Composition&) override { co_return; }
    Task<void> ExportSheets(QtWindow&, Composition&, bool) override { co_return; }
    Task<void> PrintSheets(QtWindow&, Composition&, bool) override { co_return; }
    Task<void> SheetClipboard(Composition&, std::string) override { co_return; }
    void RemoveSheetSources(Composition& composition, const std::vector<std::string>& ids) override {
        composition.RemoveSources(ids, std::nullopt);
    }
    QWidget* OpenSheetMenu(QtWindow&, QWidget*, const std::string&, std::vector<SheetMenuRow>,
                           std::function<bool()>, bool) override {
        return nullptr;
    }
    Task<void> ReadSheetTables(const Composition&) override { co_return; }
    QWidget* SheetParameterRows(Composition&, const std::string&, std::function<void()>& refresh) override {
        refresh = [] {};
        return new QWidget;
    }

  private:
    UiBuilder& builder_;
    std::string profile_;
};

Task<void> Present(SheetWindow& window, UiWindow& over) {
    Task<bool> shown = AdditionalWindows::OpenAdditionalDialog<bool>(window, over);
    co_await std::move(shown);
}

Task<void> Run(Task<void> work, bool* done) {
    try {
        co_await std::move(work);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-SheetWindow: %s\n", e.what());
    }
    *done = true;
}

// The window shown over the world's owner, with nothing of it still drawing.
struct Shown {
    Owner owner;
    Host host;
    std::unique_ptr<SheetWindow> window;
    Shown(bench::OffscreenWorld& world, Composition& c)
        : host(world.builder, world.folder.filePath("profile").toStdString()) {
        window = std::make_unique<SheetWindow>(owner, host, c);
        Start(Present(*window, world.owner));
        bench::PumpUntil([&] { return window->isVisible(); });
        Settle();
    }
    void Settle() {
        bench::PumpUntil([&] {
            return window->ThumbnailsPending() == 0 && !window->Summarising() &&
                   !(window->Grid() && window->Grid()->Rendering());
        });
        bench::Pump();
    }
    ~Shown() {
        window->Close();
        bench::Pump();
        Settle();
        window.reset();
        bench::Pump();
    }
};

// 10,000 sources of the label and 512 sheets; the first sheet holds five labels. Made as
// one tree: adding the sources one edit at a time checks the growing tree each time.
Composition Crowded() {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    Composition seed = PraloComposition::New();
    const std::string first = seed.AddSource(bench::SheetLabel(), "Этикетка 1", std::nullopt, "native",
                                             std::nullopt, std::nullopt);
    seed.MarkedSources() = {first};
    seed.SelectedSource() = first;
    seed.Selection({0, 1, 2, 3, 4});
    seed.PlaceSelected(true);
    JsonValue tree = seed.Tree();
    JsonValue& imported = SheetTree::Imported(tree);
    const JsonValue source = imported.Items()[0];
    for (int i = 1; i < 10'000; ++i) {
        JsonValue copy = source;
        copy.Set("id", JsonValue::String(SheetTree::NewId()));
        copy.Set("name", JsonValue::String("Этикетка " + std::to_string(i + 1)));
        imported.Push(std::move(copy));
    }
    JsonValue::Array& sheets = SheetTree::Sheets(tree);
    const JsonValue blank = SheetTree::Blank(sheets[0]);
    while (sheets.size() < 512) {
        sheets.push_back(blank);
    }
    Composition c = PraloComposition::FromTree(std::move(tree));
    c.Activate(0);
    return c;
}

// The same three lists as the window's, in scroll views of the window's panel sizes.
struct EmptyLists {
    QWidget host;
    std::vector<RecycledRowsPanel*> lists;
    explicit EmptyLists(UiBuilder& builder) {
        auto* layout = new QHBoxLayout(&host);
        const struct {
            const char* id;
            double pitch;
            int width;
        } shapes[] = {{"bench.sources", 68, 272}, {"bench.pages", 86, 252}, {"bench.placed", 68, 212}};
        for (const auto& s : shapes) {
            auto* list = new RecycledRowsPanel(builder, false, 4, s.pitch);
            auto* scroll = new UScroll(builder, s.id);
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidget(list);
            scroll->setFixedSize(s.width, 520);
            layout->addWidget(scroll);
            lists.push_back(list);
        }
        host.resize(800, 560);
        host.show();
        bench::Pump();
    }
};

void BM_RefreshBesideEmptyRecycledRows(benchmark::State& state) {
    bench::OffscreenWorld world;
    Composition c = Crowded();
    std::vector<std::vector<std::string>> keys(3);
    for (const JsonValue& s : c.Sources()) {
        keys[0].push_back("sheets.sources.items." + ValueRules::S(s, "id"));
    }
    for (const std::string& page : c.PageIds()) {
        keys[1].push_back("sheets.pages.items." + page);
    }
    for (const SheetSummary::Row& row : SheetSummary::Rows(c.SharedTree())) {
        keys[2].push_back("sheets.placed.items." + row.ID);
    }
    EmptyLists floorLists(world.builder);
    Shown shown(world, c);
    shown.window->resize(1200, 760);
    shown.Settle();
    double ours = 0, floor = 0;
    for (auto _ : state) {
        ours += Ms([&] { shown.window->Refresh(); });
        floor += Ms([&] {
            for (size_t i = 0; i < 3; ++i) {
                floorLists.lists[i]->Set(keys[i], [](int32_t) { return new QWidget; },
                                         [](const std::vector<std::string>&) {});
            }
        });
        shown.Settle();
    }
    state.counters["ours_ms"] = ours / double(state.iterations());
    state.counters["floor_ms"] = floor / double(state.iterations());
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
    state.counters["goal_ratio"] = 2;
}
BENCHMARK(BM_RefreshBesideEmptyRecycledRows)->Unit(benchmark::kMillisecond)->Iterations(10);

// One source asking for 21,000 labels on sheets of 10 × 10 cells of its own size: 210 sheets.
// The label keeps its first element only: every placement carries its document, and 21,000
// copies of the whole fixture pass the composition's 64 MiB.
Composition Ordered() {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    Composition c = PraloComposition::New();
    const JsonValue templ = bench::SheetTemplate(10, 10, 58, 40, 10);
    c.ChangeGeometry(&templ, std::nullopt, true);
    JsonValue label = bench::SheetLabel();
    JsonValue::Array& elements = label.Find("elements")->Items();
    elements.resize(1);
    const std::string id = c.AddSource(label, "Этикетка", std::nullopt, "native", std::nullopt,
                                       std::nullopt);
    c.SelectedSource() = id;
    c.MarkedSources() = {id};
    c.Quantities()[id] = 21'000;
    return c;
}

// The stand-in loop probe: runs the work while the loop turns; the longest stretch between
// two returns of the loop is the stall a user would feel.
double Probe(Task<void> work) {
    bool done = false;
    Start(Run(std::move(work), &done));
    QElapsedTimer gap;
    gap.start();
    double longest = 0;
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    }
    return longest;
}

int64_t Placed(const Composition& c) {
    int64_t placed = 0;
    for (const JsonValue& sheet : SheetTree::Sheets(c.Tree())) {
        placed += static_cast<int64_t>(SheetTree::Placements(sheet).Size());
    }
    return placed;
}

// The counters of a window flow beside the same work called directly, per iteration.
void Report(benchmark::State& state, double ours, double floor, double stall, double worst) {
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
    state.counters["goal_ratio"] = 1.2;
    state.counters["longest_stall_ms"] = stall / n;
    state.counters["worst_stall_ms"] = worst;
    state.counters["goal_stall_ms"] = 16;
}

void BM_AutomaticThroughTheWindowBesideTheComposition(benchmark::State& state) {
    bench::OffscreenWorld world;
    Composition alone = Ordered();
    Composition shownOver = Ordered();
    Shown shown(world, shownOver);
    shown.window->resize(1200, 760);
    shown.Settle();
    double ours = 0, floor = 0, stall = 0, worst = 0, floorStall = 0, renders = 0;
    int64_t placed = 0;
    for (auto _ : state) {
        double floorLongest = 0;
        floor += Ms([&] {
            std::stop_source stop;
            floorLongest =
                Probe(alone.Automatic(false, stop.get_token(), [](int32_t, int32_t) {}, false));
        });
        floorStall += floorLongest;
        placed = Placed(alone);
        alone.Undo(false);

        double longest = 0;
        const int64_t drawn = shown.window->ThumbnailRenders();
        ours += Ms([&] { longest = Probe(shown.window->Automatic(false)); });
        renders += double(shown.window->ThumbnailRenders() - drawn);
        stall += longest;
        worst = std::max(worst, longest);
        placed = std::min(placed, Placed(shownOver));
        shown.Settle();
        shownOver.Undo(false);
        shown.Settle();
    }
    Report(state, ours, floor, stall, worst);
    const double n = double(state.iterations());
    // The composition's own longest stall: what the window cannot go below.
    state.counters["floor_stall_ms"] = floorStall / n;
    state.counters["placed"] = double(placed);
    // Thumbnails the run began to draw: the new sheets' rows its closing refresh shows.
    state.counters["thumbnails_drawn"] = renders / n;
}
BENCHMARK(BM_AutomaticThroughTheWindowBesideTheComposition)->Unit(benchmark::kMillisecond)->Iterations(3);

// One sheet of 100 × 100 cells, every cell holding the label shrunk to fit, all selected.
Composition TenThousandPlaced() {
    Composition c = bench::Filled(100, 100, 5.8, 4, 10);
    c.Selection(bench::AllCells(10'000));
    return c;
}

void BM_SwitchAutomaticTurnThroughTheWindow(benchmark::State& state) {
    bench::OffscreenWorld world;
    Composition direct = TenThousandPlaced();
    Composition shownOver = TenThousandPlaced();
    Shown shown(world, shownOver);
    shown.window->resize(1200, 760);
    shown.Settle();
    double ours = 0, floor = 0, stall = 0, worst = 0;
    bool automatic = true;
    for (auto _ : state) {
        automatic = !automatic;
        floor += Ms([&] { direct.Rotate(0, automatic, false); });
        double longest = 0;
        ours += Ms([&] { longest = Probe(shown.window->SetAutomatic(automatic)); });
        stall += longest;
        worst = std::max(worst, longest);
        shown.Settle();
    }
    if (shownOver.UndoCount() != direct.UndoCount()) {
        state.SkipWithError("the switches differ");
    }
    Report(state, ours, floor, stall, worst);
}
BENCHMARK(BM_SwitchAutomaticTurnThroughTheWindow)->Unit(benchmark::kMillisecond)->Iterations(4);

// A label whose Code 128 shows the table's "Код", on 50 sheets of 10 × 10 cells, its first
// 5,000 rows of 100,000 placed (more would leave the tree too large for an undo step).
Composition TableBound(std::shared_ptr<const TableData>& table) {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    std::vector<TableData::Row> rows;
    TableData::Numbers numbers;
    for (int i = 0; i < 100'000; ++i) {
        rows.push_back({"ROW" + std::to_string(100'000 + i)});
        numbers.push_back(i + 2);
    }
    table = std::make_shared<const TableData>(TableData::Make({"Код"}, rows, numbers, {}));
    JsonValue label = bench::SheetLabel();
    JsonValue::Array& elements = label.Find("elements")->Items();
    std::erase_if(elements, [](const JsonValue& e) { return ValueRules::S(e, "kind") != "code128"; });
    elements.at(0).Set("barcodeValue", JsonValue::String("{Код}"));
    label.Set("variables", JsonReader::Parse(
                               R"([{"id":"2e7896a3-9d59-512d-b2c6-64d37036b782","name":"Код",)"
                               R"("kind":"column","column":"Код","sample":"ROW1000"}])"));
    Composition c = PraloComposition::New();
    const JsonValue templ = bench::SheetTemplate(10, 10, 58, 40, 10);
    c.ChangeGeometry(&templ, std::nullopt, true);
    const std::string id =
        c.AddSource(label, "Таблица", std::nullopt, "native", std::nullopt, std::nullopt);
    c.Rows() = [table](const JsonValue& source) {
        return SheetSourceTable::SharedRows(source, [table](const JsonValue&) { return table; });
    };
    while (c.PageIds().size() < 50) {
        c.AddPage();
    }
    c.Activate(0);
    c.SelectedSource() = id;
    c.MarkedSources() = {id};
    c.Quantities()[id] = 1;
    WorkQueue queue;
    RunToEnd(queue, c.Automatic(true, {}, nullptr, true));
    return c;
}

void BM_RefreshOverAHundredThousandRows(benchmark::State& state) {
    bench::OffscreenWorld world;
    std::shared_ptr<const TableData> table;
    Composition c = TableBound(table);
    EmptyLists floorLists(world.builder);
    Shown shown(world, c);
    shown.window->resize(1200, 760);
    shown.Settle();
    double ours = 0, floor = 0, stall = 0, worst = 0, refresh = 0;
    size_t groups = 0;
    // A change of the tree to step back and forth over, as undo and redo do.
    c.Edit([](JsonValue& tree, std::vector<std::string>&) {
        SheetTree::Sheets(tree).at(0).Set("printsCutBorder", JsonValue::Bool(true));
    });
    shown.Settle();
    bool redo = false;
    for (auto _ : state) {
        double longest = 0;
        QElapsedTimer whole;
        whole.start();
        // The step and the refresh it raises: one item of the loop.
        const double step = Ms([&] { c.Undo(redo); });
        refresh += step;
        longest = step;
        QElapsedTimer gap;
        gap.start();
        // The refresh's work ends with the placed groups shown; the loop is watched on
        // until the pictures have come too.
        bool grouped = false;
        bench::PumpUntil([&] {
            longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
            if (!grouped && !shown.window->Summarising()) {
                grouped = true;
                ours += double(whole.nsecsElapsed()) / 1e6;
            }
            return grouped && shown.window->ThumbnailsPending() == 0 &&
                   !(shown.window->Grid() && shown.window->Grid()->Rendering());
        });
        redo = !redo;
        stall += longest;
        worst = std::max(worst, longest);
        floor += Ms([&] {
            std::vector<std::vector<std::string>> keys(3);
            for (const JsonValue* s : c.CurrentSources()) {
                keys[0].push_back("sheets.sources.items." + ValueRules::S(*s, "id"));
            }
            for (const std::string& page : c.PageIds()) {
                keys[1].push_back("sheets.pages.items." + page);
            }
            const std::vector<SheetSummary::Row> rows = SheetSummary::Rows(c.SharedTree());
            groups = rows.size();
            for (const SheetSummary::Row& row : rows) {
                keys[2].push_back("sheets.placed.items." + row.ID);
            }
            for (size_t i = 0; i < 3; ++i) {
                floorLists.lists[i]->Set(keys[i], [](int32_t) { return new QWidget; },
                                         [](const std::vector<std::string>&) {});
            }
        });
        shown.Settle();
    }
    Report(state, ours, floor, stall, worst);
    state.counters["refresh_ms"] = refresh / double(state.iterations());
    state.counters["table_rows"] = double(table->Rows().size());
    state.counters["placed"] = double(Placed(c));
    state.counters["groups"] = double(groups);
    state.counters["tree_mib"] = double(JsonWriter::Compact(c.Tree()).size()) / (1 << 20);
    state.counters["undo"] = double(c.UndoCount() + c.RedoCount());
}
BENCHMARK(BM_RefreshOverAHundredThousandRows)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) { return daduz::bench::OffscreenMain(argc, argv); }
