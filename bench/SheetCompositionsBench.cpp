// Sheet compositions near their limits, each beside a floor measured in the same run:
// - one edit of a composition of 100,000 placements (about 60 MiB of JSON) beside the strict
//   parse of the same bytes and one validation of the tree (wanted: at most 3 ×);
// - the automatic layout of 21,000 copies beside the same placements made by Placement in a
//   loop and applied in one edit (wanted: at most 1.3 ×), with the longest stretch the layout
//   holds the thread between two of its pauses (wanted: at most 50 ms);
// - switching the automatic turn of 10,000 placed labels on and off on the pool beside the
//   same switch called directly (wanted: at most 1.2 ×), with the longest item it runs on
//   the calling thread's loop (wanted: at most 16 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>

#include "BenchMeasures.h"
#include "core/base/FileBytes.h"
#include "core/base/Task.h"
#include "core/document/Program.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "editor/ElementOperations.h"
#include "sheets/CompositionSchema.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetLayout.h"

using namespace daduz;

namespace {

void Setup() {
    static const bool once = [] {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        return true;
    }();
    (void)once;
}

std::string Id(int64_t n) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012lld", static_cast<long long>(n));
    return id;
}

JsonValue Grid(int columns, int rows, double cellW, double cellH) {
    JsonValue t = SheetLayout::Default();
    t.Set("columns", JsonValue::Integer(columns));
    t.Set("rows", JsonValue::Integer(rows));
    t.Set("cellWidthMM", JsonValue::Number(cellW));
    t.Set("cellHeightMM", JsonValue::Number(cellH));
    t.Set("pageWidthMM", JsonValue::Number(columns * cellW));
    t.Set("pageHeightMM", JsonValue::Number(rows * cellH));
    for (const char* margin : {"marginLeftMM", "marginRightMM", "marginTopMM", "marginBottomMM"}) {
        t.Set(margin, JsonValue::Integer(0));
    }
    return t;
}

// A blank 58 × 40 label without the members the rules let it leave out.
JsonValue SmallLabel() {
    JsonValue label = ElementOperations::Blank(58, 40);
    label.Set("id", JsonValue::String(Id(1)));
    label.Set("title", JsonValue::String("L"));
    const JsonValue::Object members = label.Members();
    for (const auto& [key, value] : members) {
        JsonValue without = label;
        without.Remove(*key);
        try {
            PraloComposition::Validate(without);
            label = std::move(without);
        } catch (const std::exception&) {
        }
    }
    return label;
}

// Ten sheets of 100 × 100 cells holding 100,000 placements of a small label whose previews
// bring the file to about 60 MiB.
const std::string& LargeFile() {
    static const std::string bytes = [] {
        Setup();
        const JsonValue label = SmallLabel();
        // About 629 bytes a placement with its key: previews make up what the label lacks.
        const size_t own = JsonWriter::Compact(label).size() + 200;
        const JsonValue preview =
            JsonValue::String(std::string((629 - std::min<size_t>(own, 629)) / 4 * 4, 'A'));
        JsonValue tree = JsonValue::MakeObject();
        tree.Set("format", JsonValue::String("zid.eruvezadude.sheet"));
        tree.Set("version", JsonValue::Integer(2));
        JsonValue sheets = JsonValue::MakeArray();
        const JsonValue templ = Grid(100, 100, 2, 2);
        for (int s = 0; s < 10; ++s) {
            JsonValue sheet = SheetLayout::Empty(&templ);
            JsonValue::Object& placed = sheet.Find("placements")->Members();
            for (int c = 0; c < 10'000; ++c) {
                JsonValue p = JsonValue::MakeObject();
                p.Set("id", JsonValue::String(Id(s * 10'000 + c + 100)));
                p.Set("sourceDocumentID", JsonValue::String(Id(2)));
                p.Set("sourceName", JsonValue::String("Сыр 58 × 40"));
                p.Set("colorHex", JsonValue::String("#008EFF"));
                p.Set("document", label);
                p.Set("previewPNGBase64", preview);
                placed.emplace_back(std::make_shared<const std::string>(std::to_string(c)),
                                    std::move(p));
            }
            sheets.Push(std::move(sheet));
        }
        tree.Set("sheets", std::move(sheets));
        tree.Set("imported", JsonValue::MakeArray());
        return PraloComposition::Encode(tree);
    }();
    return bytes;
}

void BM_EditNearTheLimits(benchmark::State& state) {
    const std::string& bytes = LargeFile();
    Composition composition = PraloComposition::FromTree(PraloComposition::Decode(bytes));
    double edits = 0, floor = 0;
    bool cut = false;
    for (auto _ : state) {
        cut = !cut;
        edits += bench::Ms([&] {
            composition.Edit([&](JsonValue& tree, std::vector<std::string>&) {
                tree.Find("sheets")->Items()[0].Set("printsCutBorder", JsonValue::Bool(cut));
            });
        });
        floor += bench::Ms([&] {
            const JsonValue tree = StrictJson::ParseComposition(bytes);
            CompositionSchema::Validate(tree, &PraloComposition::Validate);
        });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["placements"] = 100'000;
    state.counters["json_mib"] = static_cast<double>(bytes.size()) / (1 << 20);
    state.counters["edit_ms"] = edits / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = floor > 0 ? edits / floor : 0;
}
BENCHMARK(BM_EditNearTheLimits)->Unit(benchmark::kMillisecond)->Iterations(3);

// One source, a 58 × 40 label with a Code 128, on sheets of 10 × 21 cells of its size.
Composition OneSource() {
    Setup();
    static const JsonValue label = [] {
        JsonValue small = SmallLabel();
        const JsonValue file = StrictJson::ParseDocument(
            FileBytes::ReadAll(DADUZ_TEST_DATA "/sheets/label-58x40.qx", 1 << 20));
        small.Set("elements", *file.Find("elements"));
        return small;
    }();
    Composition c = PraloComposition::New();
    const JsonValue templ = Grid(10, 21, 58, 40);
    c.ChangeGeometry(&templ, std::nullopt, false);
    const std::string id =
        c.AddSource(label, "Сыр 58 × 40", std::nullopt, "native", std::nullopt, std::nullopt);
    c.Quantities()[id] = 21'000;
    return c;
}

void BM_Automatic21000Copies(benchmark::State& state) {
    double layout = 0, floor = 0, longest = 0;
    for (auto _ : state) {
        Composition c = OneSource();
        WorkQueue queue;
        auto last = std::chrono::steady_clock::now();
        int pauses = 0;
        layout += bench::Ms([&] {
            RunToEnd(queue,
                     c.Automatic(
                         false, {},
                         [&](int32_t placed, int32_t total) {
                             const auto now = std::chrono::steady_clock::now();
                             // The first report follows the preparation, the last the applying
                             // edit: only the stretches between two pauses count.
                             if (pauses++ > 0 && placed < total) {
                                 longest = std::max(
                                     longest,
                                     std::chrono::duration<double, std::milli>(now - last).count());
                             }
                             last = now;
                         },
                         false));
        });
        // The floor: the same placements, made one by one and applied in one edit.
        Composition d = OneSource();
        floor += bench::Ms([&] {
            const JsonValue& source = *d.CurrentSources()[0];
            const JsonValue blank = d.CurrentSheet();
            std::vector<JsonValue> sheets(100, blank);
            for (JsonValue& sheet : sheets) {
                JsonValue::Object& placed = sheet.Find("placements")->Members();
                for (int cell = 0; cell < 210; ++cell) {
                    placed.emplace_back(std::make_shared<const std::string>(std::to_string(cell)),
                                        Composition::Placement(source, sheet, cell, false));
                }
            }
            d.Edit([&](JsonValue& tree, std::vector<std::string>& ids) {
                tree.Find("sheets")->Items() = std::move(sheets);
                while (ids.size() < 100) {
                    ids.push_back(Id(int64_t(ids.size())));
                }
            });
        });
        if (c.PageIds().size() != 100 || d.PageIds().size() != 100) {
            state.SkipWithError("the layouts differ");
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["copies"] = 21'000;
    state.counters["layout_ms"] = layout / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = floor > 0 ? layout / floor : 0;
    state.counters["longest_stretch_ms"] = longest;
}
BENCHMARK(BM_Automatic21000Copies)->Unit(benchmark::kMillisecond)->Iterations(3);

// One sheet of 100 × 100 cells of the label's size, every cell holding it, all selected.
Composition TenThousandPlaced() {
    Setup();
    Composition c = PraloComposition::New();
    const JsonValue templ = Grid(100, 100, 58, 40);
    c.ChangeGeometry(&templ, std::nullopt, false);
    const std::string id =
        c.AddSource(SmallLabel(), "Сыр 58 × 40", std::nullopt, "native", std::nullopt, std::nullopt);
    c.SelectedSource() = id;
    std::vector<int32_t> all(10'000);
    std::iota(all.begin(), all.end(), 0);
    c.Selection(all);
    c.PlaceSelected(false);
    c.Selection(all);
    return c;
}

void BM_SwitchAutomaticTurnOfTenThousandOnThePool(benchmark::State& state) {
    Composition ours = TenThousandPlaced();
    Composition direct = TenThousandPlaced();
    double pooled = 0, floor = 0, longest = 0;
    bool automatic = false;
    for (auto _ : state) {
        automatic = !automatic;
        floor += bench::Ms([&] { direct.Rotate(0, !automatic, false); });
        WorkQueue queue;
        Executor::Scope scope(queue);
        bool done = false;
        std::exception_ptr failure;
        struct Runner {
            static Task<void> Go(Task<void> work, bool& done, std::exception_ptr& failure) {
                try {
                    co_await std::move(work);
                } catch (...) {
                    failure = std::current_exception();
                }
                done = true;
            }
        };
        pooled += bench::Ms([&] {
            // The first stretch runs inside Start; every later one is an item of the queue.
            longest = std::max(longest, bench::Ms([&] {
                Start(Runner::Go(ours.RotateInBackground(0, !automatic, false, {}), done, failure),
                      queue);
            }));
            while (!done) {
                const auto start = std::chrono::steady_clock::now();
                if (queue.RunPending() == 0) {
                    std::this_thread::yield();
                    continue;
                }
                longest = std::max(longest, std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
            }
        });
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    if (ours.UndoCount() != direct.UndoCount()) {
        state.SkipWithError("the switches differ");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["placements"] = 10'000;
    state.counters["pooled_ms"] = pooled / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = floor > 0 ? pooled / floor : 0;
    state.counters["goal_ratio"] = 1.2;
    state.counters["longest_item_ms"] = longest;
    state.counters["goal_ms"] = 16;
}
BENCHMARK(BM_SwitchAutomaticTurnOfTenThousandOnThePool)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
