// The inspector's data card of a code128 bound to a column of a table of 100,000 rows
// (two columns): a refresh with nothing changed beside a bare comparison of its key string
// (goal ≤ 2×), and the rebuild after a step of the preview row beside building the same
// card's widgets from a worked-out card plus one encoding of the same value (goal ≤ 1.5×);
// and the "Добавить поле" menu of a DataMatrix over a table of 1,000 columns with 20
// marking-code rows, up to the open menu, beside a pick menu of the same items with no
// groups (goal ≤ 1.5×). Offscreen.
#include <benchmark/benchmark.h>

#include <QMenu>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <set>

#include "BenchMeasures.h"
#include "OffscreenWindows.h"
#include "app/data/DataCardsView.h"
#include "app/data/DataPanel.h"
#include "app/data/DataPanelHooks.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "barcode/BarcodeRules.h"
#include "core/base/FileBytes.h"
#include "core/json/StrictJson.h"
#include "data/TableData.h"
#include "data/TableRefresh.h"
#include "editor/EditableDocument.h"

namespace daduz {
namespace {

using bench::Ms;
using bench::Pump;
using bench::PumpUntil;

// Has to match an element of the label loaded below: it serves as the selection and as the element
// of the floor's plan.
constexpr const char* kCode128 = "15bfcb4f-1b7e-5d48-8fcb-f9754159d3da";
constexpr int kRows = 100'000;

// The document template wants a scene type; an empty one keeps drawing work out of the
// measurements.
struct NoScene {};

// One screen for both worlds: a second would move HOME under the first.
bench::OffscreenWorld& Screen() {
    // Never deleted on purpose of lifetime: no widget destructor can run after the application
    // object is gone.
    static bench::OffscreenWorld* screen = new bench::OffscreenWorld;
    return *screen;
}

struct CardWorld {
    bench::OffscreenWorld& world = Screen();
    EditableDocument<NoScene> doc{[](const JsonValue&) { return NoScene{}; }, [](const JsonValue&) {},
                                  [] { return int64_t{0}; }};
    std::unique_ptr<ProgramDataWindows> data;
    QWidget column;
    QWidget textBody;
    QWidget body;

    CardWorld() {
        doc.New(StrictJson::ParseComposition(
                    FileBytes::ReadAll(std::string(DADUZ_TEST_DATA) + "/labels/variables.qx", 1 << 24)),
                false);
        DataPanel::Label label;
        // Both callbacks ask the document at call time through the captured this, so the world
        // must not move; World() keeps it at one heap address.
        label.tree = [this]() -> const JsonValue* { return doc.View(); };
        label.document = [this]() -> EditableDocumentBase* { return &doc; };
        const std::string profile = Paths::Root() + "/runtime/profile";
        std::filesystem::create_directories(profile);
        data = std::make_unique<ProgramDataWindows>(world.builder, world.owner, profile, DataPanelHooks{},
                                                    std::move(label));
        std::vector<TableData::Row> rows;
        TableData::Numbers numbers;
        // Each row gets its number at the same index. The first is A-1 at 100 with number 2, the
        // last A-100000 at 100099 with number 100001.
        for (int i = 0; i < kRows; ++i) {
            rows.push_back({"A-" + std::to_string(i + 1), std::to_string(100 + i)});
            numbers.push_back(i + 2);
        }
        const std::string csv = world.folder.filePath("prices.csv").toStdString();
        // Gives the connected path a real file, but one with a single row: the 100,000 rows come
        // from the table passed to the call below.
        std::ofstream(csv, std::ios::binary) << "Артикул;Цена\nA-1;100\n";
        TableRefresh::StoreConnectedTable(data->State(), TableData::Make({"Артикул", "Цена"}, rows, numbers), csv,
                                          "Цены", {0, 1}, false, true);
        auto* layout = new QVBoxLayout(&column);
        layout->addWidget(data->Panel().BuildDataPanel(nullptr));
        for (QWidget* section : {&textBody, &body}) {
            (new QVBoxLayout(section))->addWidget(new QWidget);
            layout->addWidget(section);
        }
        // Set before the cards are built, since the choice of card depends on the selected
        // element.
        data->Cards().selected = [] { return std::optional<std::string>(kCode128); };
        data->Cards().BuildDataCards(&textBody, &body);
        column.resize(320, 1000);
        column.show();
        data->Panel().RebuildNow();
        // Waits until no read is running and a result is held, so that the refresh below works
        // with the table and not without it.
        PumpUntil([&] { return !data->Panel().Reading() && data->Panel().State().LastRead(); });
        data->Cards().RefreshDataCards();
        Pump();
    }
};

CardWorld& World() {
    static CardWorld* world = new CardWorld;
    return *world;
}

void BM_DataCardsUnchangedKey(benchmark::State& state) {
    CardWorld& w = World();
    DataCardsView& cards = w.data->Cards();
    // The build count is taken before the loop; if it has moved afterwards, some refresh did a
    // rebuild and the ratio would mean nothing.
    const int builds = cards.Builds();
    // Overwritten by each iteration, so the counters show the last of the three.
    double refresh = 0;
    for (auto _ : state)
        refresh = Ms([&] {
            // A single refresh is very short, so 100 are timed together and the counter divides by
            // 100.
            for (int i = 0; i < 100; ++i)
                cards.RefreshDataCards();
        });
    if (cards.Builds() != builds || cards.Key().empty())
        state.SkipWithError("no card, or a refresh with nothing changed built it");
    // The floor: the same key compared with an equal copy, as often.
    const std::string key = cards.Key();
    // A copy with its own storage, so the comparison has to go through the characters of two
    // strings.
    const std::string same = key;
    const double floor = Ms([&] {
        for (int i = 0; i < 100; ++i) {
            bool equal = key == same;
            benchmark::DoNotOptimize(equal);
        }
    });
    state.counters["refresh_ms"] = refresh / 100;
    state.counters["compare_ms"] = floor / 100;
    // Both totals cover 100 calls, so they are divided as they are: 0.02 ms over 0.01 ms gives 2.
    // A floor too short for the clock gives 0 instead of a division by zero.
    state.counters["ratio"] = floor > 0 ? refresh / floor : 0;
}
BENCHMARK(BM_DataCardsUnchangedKey)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DataCardsRowStep(benchmark::State& state) {
    CardWorld& w = World();
    DataCardsView& cards = w.data->Cards();
    DataPanelState& panel = w.data->Panel().State();
    int32_t row = 0;
    double rebuild = 0, floor = 0;
    for (auto _ : state) {
        // Moves on before measuring, so 20 iterations show rows 1 to 20, each different from the
        // one before; after the last row it would wrap to 0.
        row = (row + 1) % kRows;
        panel.SetCurrentRow(w.doc.View(), row);
        // The pump is inside the timed part, so layout and painting queued by the refresh are
        // counted, as they are in the floor.
        rebuild = Ms([&] {
            cards.RefreshDataCards();
            Pump();
        });
        // The floor: the card's widgets from its plan, and one encoding of its value.
        DataCardPlan::Inputs in;
        in.Document = w.doc.View();
        in.ElementId = kCode128;
        in.HasSource = true;
        in.SourceName = "Цены";
        // A plain pointer into the panel's last read, null when there is none; the read has to
        // stay in place while the plan is built.
        in.Table = panel.LastRead() ? &*panel.LastRead()->Table : nullptr;
        in.Row = row;
        // Worked out before the floor's clock starts: the floor stands for widgets and encoding
        // only.
        const std::optional<DataCardPlan::Card> card = DataCardPlan::Build(in);
        // A copy, so that setting the value below leaves the document as it was.
        JsonValue element = *DataCardPlan::Element(*w.doc.View(), kCode128);
        element.Set("barcodeValue", JsonValue::String(card && card->Value ? *card->Value : "A-1"));
        floor = Ms([&] {
            auto* holder = new QWidget(&w.body);
            auto* column = new QVBoxLayout(holder);
            column->addWidget(cards.Binder(*card, kCode128));
            column->addWidget(DataCardsView::CardBox(w.world.builder.Styles(), cards.Content(*card)));
            holder->show();
            BarcodeRules::Encode(element);
            Pump();
            // Takes the binder and the card box with it, so the body does not fill up over the
            // iterations; this too is in the floor's time.
            delete holder;
        });
    }
    // The figures of the last row step, not a mean over the 20.
    state.counters["rebuild_ms"] = rebuild;
    state.counters["floor_ms"] = floor;
    state.counters["ratio"] = floor > 0 ? rebuild / floor : 0;
}
BENCHMARK(BM_DataCardsRowStep)->Unit(benchmark::kMillisecond)->Iterations(20);

constexpr const char* kMatrix = "d9b6e7db-afa7-57cb-bea9-f66310c838bb";
constexpr int kColumns = 1'000;
constexpr int kCodeRows = 20;

// The label with 20 marking-code fields of distinct GTINs over a table of 1,000 columns.
struct MenuWorld {
    bench::OffscreenWorld& world = Screen();
    EditableDocument<NoScene> doc{[](const JsonValue&) { return NoScene{}; }, [](const JsonValue&) {},
                                  [] { return int64_t{0}; }};
    std::unique_ptr<ProgramDataWindows> data;

    MenuWorld() {
        JsonValue tree = StrictJson::ParseComposition(
            FileBytes::ReadAll(std::string(DADUZ_TEST_DATA) + "/labels/variables.qx", 1 << 24));
        // Refers into the tree, so it may be used only until the tree is moved into the document.
        JsonValue& variables = *tree.Find("variables");
        // Starts at 1 and so adds 19 fields; together with the one the label already has they make
        // the 20 that the benchmark checks for.
        for (int i = 1; i < kCodeRows; ++i) {
            JsonValue field = JsonValue::MakeObject();
            field.Set("id", JsonValue::String("code-" + std::to_string(i)));
            field.Set("name", JsonValue::String("Код " + std::to_string(i)));
            field.Set("kind", JsonValue::String("honestSign"));
            std::string gtin = std::to_string(4600000000000 + i * 10);
            // Pads to 14 digits: for i = 1 the number is 4600000000010, 13 digits long, and
            // becomes 04600000000010.
            field.Set("gtin", JsonValue::String(std::string(14 - gtin.size(), '0') + gtin));
            variables.Push(std::move(field));
        }
        doc.New(std::move(tree), false);
        DataPanel::Label label;
        label.tree = [this]() -> const JsonValue* { return doc.View(); };
        label.document = [this]() -> EditableDocumentBase* { return &doc; };
        // A profile folder of its own, since this world shares the screen and root with CardWorld
        // and their stored tables must not mix.
        const std::string profile = Paths::Root() + "/runtime/profile-menu";
        std::filesystem::create_directories(profile);
        data = std::make_unique<ProgramDataWindows>(world.builder, world.owner, profile, DataPanelHooks{},
                                                    std::move(label));
        std::vector<std::string> columns;
        for (int i = 0; i < kColumns; ++i)
            columns.push_back("Колонка " + std::to_string(i + 1));
        std::vector<TableData::Row> rows;
        // Three rows are enough, as the width of the table makes the menu long; the cells run from
        // v0-0 to v2-999.
        for (int r = 0; r < 3; ++r) {
            TableData::Row row;
            for (int i = 0; i < kColumns; ++i)
                row.push_back("v" + std::to_string(r) + "-" + std::to_string(i));
            rows.push_back(std::move(row));
        }
        const std::string csv = world.folder.filePath("wide.csv").toStdString();
        std::ofstream(csv, std::ios::binary) << "Колонка 1\nv\n";
        // Holds every column index from 0 to 999, so that all the columns are offered and not just
        // a few.
        std::set<int32_t> shown;
        for (int i = 0; i < kColumns; ++i)
            shown.insert(i);
        TableRefresh::StoreConnectedTable(data->State(), TableData::Make(columns, rows, {2, 3, 4}), csv, "Широкая",
                                          shown, false, true);
        data->Panel().RebuildNow();
        PumpUntil([&] { return !data->Panel().Reading() && data->Panel().State().LastRead(); });
    }
};

MenuWorld& Menus() {
    static MenuWorld* world = new MenuWorld;
    return *world;
}

// Both parameters are taken by value and so live in the coroutine's frame. The shared flag stays
// valid even if the caller has stopped waiting for it.
Task<void> Flagged(Task<void> task, std::shared_ptr<bool> ended) {
    co_await std::move(task);
    *ended = true;
}

// Does the same for a task with a result, which is thrown away; only the end matters here.
Task<void> Dropped(Task<std::optional<std::string>> task, std::shared_ptr<bool> ended) {
    co_await std::move(task);
    *ended = true;
}

// Milliseconds from starting `open` on a new anchor to its menu on screen; the menu is then
// closed and the flow let end, outside the time.
template <class Open>
double ToOpenMenu(QWidget& owner, Open&& open) {
    // A new anchor for each call, so that the menu found through it belongs to this opening and
    // not to an earlier one.
    auto* anchor = new QWidget(&owner);
    anchor->setGeometry(10, 10, 200, 22);
    anchor->show();
    auto ended = std::make_shared<bool>(false);
    QMenu* menu = nullptr;
    const double ms = Ms([&] {
        open(*anchor, ended);
        // The assignment within the condition is intended: it keeps the menu found for closing it
        // afterwards.
        PumpUntil([&] { return (menu = DataWindowChrome::OpenMenu(*anchor)) && menu->isVisible(); }, 10'000);
    });
    if (menu)
        menu->close();
    // The flow was given the anchor, so it is let finish before the anchor is deleted.
    PumpUntil([&] { return *ended; }, 10'000);
    delete anchor;
    // A negative time stands for a menu that never appeared; the benchmark stops on it.
    return menu ? ms : -1;
}

void BM_DataCardsBindMenu(benchmark::State& state) {
    MenuWorld& w = Menus();
    // Worked out once outside the timing, to build the floor's list and to check the size of the
    // menu.
    const std::vector<FieldPicks::Group> groups = w.data->Panel().PickGroups(kMatrix, "barcodeValue");
    size_t items = 0, codes = 0;
    // Flattens the groups into one list, keeping keys and texts, so the floor has as many entries
    // but no group titles.
    PickEntry::Choices plain;
    for (const FieldPicks::Group& group : groups)
        for (const FieldPicks::Item& item : group.items) {
            plain.emplace_back(item.key, "    " + item.text);
            ++items;
            // The comparison counts as 1 or 0, so this adds up the items of that one group.
            codes += group.title == "Честный знак";
        }
    // At least 1000 + 20 = 1020 items are expected; a shorter menu would give a flattering time,
    // so the run is given up.
    if (items < kColumns + kCodeRows || codes != kCodeRows) {
        state.SkipWithError("the menu lacks the table's columns or the code rows");
        return;
    }
    auto* owner = &w.world.owner;
    double menuMs = 0, floorMs = 0;
    for (auto _ : state) {
        const double bind = ToOpenMenu(*owner, [&](QWidget& anchor, std::shared_ptr<bool> ended) {
            Start(Flagged(w.data->Cards().BindMenu(&anchor, kMatrix, "barcodeValue"), ended));
        });
        // The floor: the same items as one plain pick menu.
        const double pick = ToOpenMenu(*owner, [&](QWidget& anchor, std::shared_ptr<bool> ended) {
            Start(Dropped(DataWindowChrome::Pick(w.world.owner, anchor, w.world.builder, "bench.plain", plain,
                                                 std::nullopt),
                          ended));
        });
        if (bind < 0 || pick < 0) {
            state.SkipWithError("a menu did not open");
            return;
        }
        // Summed here and divided by the iterations at the end, so these counters are means.
        menuMs += bind;
        floorMs += pick;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["items"] = static_cast<double>(items);
    state.counters["menu_ms"] = menuMs / n;
    state.counters["pick_ms"] = floorMs / n;
    state.counters["ratio"] = floorMs > 0 ? menuMs / floorMs : 0;
}
BENCHMARK(BM_DataCardsBindMenu)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) { return daduz::bench::OffscreenMain(argc, argv); }
