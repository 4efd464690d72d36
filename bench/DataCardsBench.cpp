// The inspector's data card of a code128 bound to a column of a table of 100,000 rows
// (two columns): a refresh with nothing changed beside a bare comparison of its key string
// (goal ≤ 2×), and the rebuild after a step of the preview row beside building the same
// card's widgets from a worked-out card plus one encoding of the same value (goal ≤ 1.5×).
// Offscreen.
#include <benchmark/benchmark.h>

#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

#include "BenchMeasures.h"
#include "OffscreenWindows.h"
#include "app/data/DataCardsView.h"
#include "app/data/DataPanel.h"
#include "app/data/DataPanelHooks.h"
#include "ui/qt/controls/UScroll.h"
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

constexpr const char* kCode128 = "15bfcb4f-1b7e-5d48-8fcb-f9754159d3da";
constexpr int kRows = 100'000;

struct NoScene {};

struct CardWorld {
    bench::OffscreenWorld world;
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
        label.tree = [this]() -> const JsonValue* { return doc.View(); };
        label.document = [this]() -> EditableDocumentBase* { return &doc; };
        const std::string profile = Paths::Root() + "/runtime/profile";
        std::filesystem::create_directories(profile);
        data = std::make_unique<ProgramDataWindows>(world.builder, world.owner, profile, DataPanelHooks{},
                                                    std::move(label));
        std::vector<TableData::Row> rows;
        TableData::Numbers numbers;
        for (int i = 0; i < kRows; ++i) {
            rows.push_back({"A-" + std::to_string(i + 1), std::to_string(100 + i)});
            numbers.push_back(i + 2);
        }
        const std::string csv = world.folder.filePath("prices.csv").toStdString();
        std::ofstream(csv, std::ios::binary) << "Артикул;Цена\nA-1;100\n";
        TableRefresh::StoreConnectedTable(data->State(), TableData::Make({"Артикул", "Цена"}, rows, numbers), csv,
                                          "Цены", {0, 1}, false, true);
        auto* layout = new QVBoxLayout(&column);
        layout->addWidget(data->Panel().BuildDataPanel(nullptr));
        for (QWidget* section : {&textBody, &body}) {
            (new QVBoxLayout(section))->addWidget(new QWidget);
            layout->addWidget(section);
        }
        data->Cards().selected = [] { return std::optional<std::string>(kCode128); };
        data->Cards().BuildDataCards(&textBody, &body);
        column.resize(320, 1000);
        column.show();
        data->Panel().RebuildNow();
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
    const int builds = cards.Builds();
    double refresh = 0;
    for (auto _ : state)
        refresh = Ms([&] {
            for (int i = 0; i < 100; ++i)
                cards.RefreshDataCards();
        });
    if (cards.Builds() != builds || cards.Key().empty())
        state.SkipWithError("no card, or a refresh with nothing changed built it");
    // The floor: the same key compared with an equal copy, as often.
    const std::string key = cards.Key();
    const std::string same = key;
    const double floor = Ms([&] {
        for (int i = 0; i < 100; ++i) {
            bool equal = key == same;
            benchmark::DoNotOptimize(equal);
        }
    });
    state.counters["refresh_ms"] = refresh / 100;
    state.counters["compare_ms"] = floor / 100;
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
        row = (row + 1) % kRows;
        panel.SetCurrentRow(w.doc.View(), row);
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
        in.Table = panel.LastRead() ? &*panel.LastRead()->Table : nullptr;
        in.Row = row;
        const std::optional<DataCardPlan::Card> card = DataCardPlan::Build(in);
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
            delete holder;
        });
    }
    state.counters["rebuild_ms"] = rebuild;
    state.counters["floor_ms"] = floor;
    state.counters["ratio"] = floor > 0 ? rebuild / floor : 0;
}
BENCHMARK(BM_DataCardsRowStep)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) { return daduz::bench::OffscreenMain(argc, argv); }
