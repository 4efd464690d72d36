// The data notes: the checks over a table of 100,000 rows × 8 with three bound elements
// beside a bare pass that trims every cell of the used columns once; the popover of four
// groups of 200 lines to its first paint beside as many plain two-cell rows; saving a list
// of 100,000 lines beside Paths::Atomic of the same bytes; and the canvas's text problems
// asked again for an unchanged label beside comparing its key, and worked out anew beside
// TextFit::Problems of the same document. Offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchMeasures.h"
#include "core/base/Executor.h"
#include "ui/qt/base/QtExecutor.h"
#include "app/data/DataNotesView.h"
#include "authoring/CanvasTextProblems.h"
#include "core/base/TextForms.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "data/TableData.h"
#include "datapanel/DataNotes.h"
#include "render/text/TextFit.h"
#include "render/text/TextShaper.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {
namespace {

using bench::Ms;

const JsonValue& Label() {
    static const JsonValue label = StrictJson::ParseDocument(R"({"id":"L","elements":[
        {"id":"t","kind":"text","text":"Товар: {Наименование}"},
        {"id":"b","kind":"code128","barcodeValue":"{Штрихкод}"},
        {"id":"d","kind":"dataMatrix","barcodeValue":"{Код}"}],
      "variables":[{"id":"1","name":"Наименование","kind":"column","column":"Наименование"},
                   {"id":"2","name":"Штрихкод","kind":"column","column":"Штрихкод"},
                   {"id":"3","name":"Код","kind":"column","column":"Код"}]})");
    return label;
}

const TableData& Table() {
    static const TableData table = [] {
        std::vector<TableData::Row> rows;
        TableData::Numbers numbers;
        rows.reserve(100'000);
        for (int32_t row = 0; row < 100'000; ++row) {
            const std::string n = std::to_string(row);
            // Every tenth name empty, every barcode shared by two rows.
            rows.push_back({row % 10 == 0 ? "" : " Товар " + n, std::to_string(4600000000000 + row / 2),
                            "(01)04607001234562(21)S" + std::string(12 - std::min<size_t>(12, n.size()), '0') + n +
                                "(93)dGVz",
                            n, n, n, n, n});
            numbers.push_back(row + 2);
        }
        return TableData::Make({"Наименование", "Штрихкод", "Код", "a", "b", "c", "d", "e"}, std::move(rows),
                               std::move(numbers));
    }();
    return table;
}

void BM_SourceNoteGroupsBesideTrimmingTheUsedCells(benchmark::State& state) {
    const TableData& table = Table();
    double ours = 0, floor = 0;
    for (auto _ : state) {
        ours += Ms([&] { benchmark::DoNotOptimize(DataNotes::SourceNoteGroups(Label(), table, false)); });
        floor += Ms([&] {
            size_t total = 0;
            for (const auto& row : table.Rows())
                for (size_t column = 0; column < 3; ++column)
                    total += TextForms::TrimWhiteSpace(row[column]).size();
            benchmark::DoNotOptimize(total);
        });
    }
    state.counters["ours_ms"] = ours / double(state.iterations());
    state.counters["floor_ms"] = floor / double(state.iterations());
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
}
BENCHMARK(BM_SourceNoteGroupsBesideTrimmingTheUsedCells)->Unit(benchmark::kMillisecond)->Iterations(5);

DataNoteGroups FourGroups(size_t lines) {
    DataNoteGroups groups;
    for (const char* kind : {"mismatch", "empty", "duplicate", "nofree"}) {
        DataNoteGroup group{kind, false, std::string("Группа ") + kind, "Пояснение.", {}, {}};
        for (size_t at = 0; at < lines; ++at)
            group.Rows.push_back({"Строка " + std::to_string(at + 2) + " — штрихкод 4607001234562, как в строке 3",
                                  static_cast<int32_t>(at)});
        groups.push_back(std::move(group));
    }
    return groups;
}

// An appearance system and a builder over a shown window of their own.
struct Screen {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
                           folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtWindow owner;
    Screen() {
        styles.SetTheme("Light");
        context.Window(owner, "owner");
        owner.resize(800, 600);
        owner.show();
    }
};

void BM_PopoverFirstPaintBesidePlainRows(benchmark::State& state) {
    Screen w;
    QWidget anchor(&w.owner);
    anchor.setGeometry(10, 10, 40, 18);
    anchor.show();
    DataNotesView view(w.builder, w.owner);
    view.showRow = [](int32_t) {};
    const DataNoteGroups groups = FourGroups(200);
    double ours = 0, floor = 0;
    for (auto _ : state) {
        ours += Ms([&] {
            view.Show(anchor, "Цены", groups, 800);
            // Every group's lines drawn, as they are once opened.
            for (QWidget* child : view.Open()->findChildren<QWidget*>())
                child->setVisible(true);
            benchmark::DoNotOptimize(view.Open()->grab());
        });
        view.Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        floor += Ms([&] {
            QWidget plain;
            auto* rows = new QVBoxLayout(&plain);
            for (size_t at = 0; at < 4 * 200; ++at) {
                auto* row = new QWidget;
                auto* cells = new QHBoxLayout(row);
                cells->addWidget(new TokenText(w.styles, "Text", "Строка " + std::to_string(at), 12));
                cells->addWidget(new TokenText(w.styles, "TextMuted", "штрихкод 4607001234562, как в строке 3", 12));
                rows->addWidget(row);
            }
            plain.resize(520, 360);
            benchmark::DoNotOptimize(plain.grab());
        });
    }
    state.counters["ours_ms"] = ours / double(state.iterations());
    state.counters["floor_ms"] = floor / double(state.iterations());
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
}
BENCHMARK(BM_PopoverFirstPaintBesidePlainRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveBesideAtomicWrite(benchmark::State& state) {
    QTemporaryDir folder;
    const DataNoteGroups groups = {FourGroups(25'000)};
    const std::string path = folder.path().toStdString() + "/notes.txt";
    const std::string bytes = DataNotes::SaveText("Цены", groups);
    double ours = 0, floor = 0;
    for (auto _ : state) {
        ours += Ms([&] { DataNotes::WriteList(path, "Цены", groups); });
        floor += Ms([&] { Paths::Atomic(path, bytes, DataNotes::kSaveLimit); });
    }
    state.counters["ours_ms"] = ours / double(state.iterations());
    state.counters["floor_ms"] = floor / double(state.iterations());
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
}
BENCHMARK(BM_SaveBesideAtomicWrite)->Unit(benchmark::kMillisecond)->Iterations(10);

// Forty texts; `variant` changes their words (not their length), as a new row or an edit
// changes what the label shows.
std::shared_ptr<const JsonValue> TextLabel(const std::string& variant = "") {
    std::string elements;
    for (int at = 0; at < 40; ++at)
        elements += std::string(at ? "," : "") + R"({"id":"t)" + std::to_string(at) +
                    R"(","kind":"text","text":"Текст номер )" + std::to_string(at) + variant +
                    R"( довольно длинный","xMM":1,"yMM":)" + std::to_string(at) +
                    R"(,"widthMM":20,"heightMM":4,"fontSizePt":10,"frameAuto":false,"wraps":false})";
    return std::make_shared<const JsonValue>(StrictJson::ParseDocument(
        R"({"id":"L","daduz":{"widthMM":58,"heightMM":40},"elements":[)" + elements + "]}"));
}

// A paint asks for every text of the label in turn. Beside the bare comparison of the key,
// a second floor adds what the ask cannot leave out, finding the asked text's answer: the
// key compared, then the id looked up in the standard library's hash map of the answers.
void BM_TextProblemsKeptBesideTheKey(benchmark::State& state) {
    TextShaper shaper;
    const std::shared_ptr<const JsonValue> tree = TextLabel();
    CanvasTextProblems problems;
    const std::string key = "L|12|L|3|4|v|0|True";
    const std::string same = key;
    problems.For(key, *tree, "t0", shaper);
    std::vector<std::string> ids;
    std::unordered_map<std::string, std::string> answers;
    for (const auto& [id, problem] : CanvasTextProblems::Find(*tree, shaper))
        answers.emplace(id, problem);
    for (int at = 0; at < 40; ++at)
        ids.push_back("t" + std::to_string(at));
    const DocumentFields::CounterSupplier none;
    double ours = 0, floor = 0, lookup = 0;
    constexpr int kAsks = 100'000;
    for (auto _ : state) {
        ours += Ms([&] {
            for (int at = 0; at < kAsks; ++at)
                benchmark::DoNotOptimize(problems.For(same, *tree, ids[at % 40], shaper, none));
        });
        floor += Ms([&] {
            for (int at = 0; at < kAsks; ++at) {
                benchmark::DoNotOptimize(ids[at % 40]);
                benchmark::DoNotOptimize(key == same);
            }
        });
        lookup += Ms([&] {
            for (int at = 0; at < kAsks; ++at) {
                benchmark::DoNotOptimize(key == same);
                benchmark::DoNotOptimize(answers.find(ids[at % 40]));
            }
        });
    }
    state.counters["ours_ms"] = ours / double(state.iterations());
    state.counters["floor_ms"] = floor / double(state.iterations());
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
    state.counters["lookup_floor_ms"] = lookup / double(state.iterations());
    state.counters["ratio_to_lookup"] = lookup > 0 ? ours / lookup : 0;
}
BENCHMARK(BM_TextProblemsKeptBesideTheKey)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TextProblemsAnewBesideTextFitProblems(benchmark::State& state) {
    TextShaper shaper;
    // The shaper's first use loads the system fonts once for the program: paid before
    // either side is measured.
    benchmark::DoNotOptimize(TextFit::Problems(*TextLabel(), shaper));
    double ours = 0, floor = 0;
    int64_t round = 0;
    for (auto _ : state) {
        // Texts neither side laid out before, so each shapes them anew.
        const std::shared_ptr<const JsonValue> mine = TextLabel(" " + std::to_string(10 + round) + "а");
        const std::shared_ptr<const JsonValue> bare = TextLabel(" " + std::to_string(10 + round) + "б");
        ++round;
        ours += Ms([&] { benchmark::DoNotOptimize(CanvasTextProblems::Find(*mine, shaper)); });
        floor += Ms([&] { benchmark::DoNotOptimize(TextFit::Problems(*bare, shaper)); });
    }
    state.counters["ours_ms"] = ours / double(state.iterations());
    state.counters["floor_ms"] = floor / double(state.iterations());
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
}
BENCHMARK(BM_TextProblemsAnewBesideTextFitProblems)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
