// Enabling every row of the native menu: the availability of all rows of the command table
// for the main window with a label open, beside a plain lookup of the same ids in a hash of
// the table (the floor), in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "authoring/CommandAvailability.h"
#include "ui/model/commands/CommandList.h"

namespace daduz {
namespace {

const std::vector<AppCommand>& Rows() {
    static const std::vector<AppCommand> rows = CommandList::Define();
    return rows;
}

CommandState Main() {
    CommandState s;
    s.Window.Main = true;
    s.Window.Id = "editor";
    s.DocumentOpen = true;
    s.ObjectContext = true;
    s.Selected = 2;
    s.HasEligible = true;
    s.HasUnion = true;
    s.Participants = 2;
    s.EditorCan = [](std::string_view) -> std::optional<bool> { return true; };
    return s;
}

void BM_MenuRefresh(benchmark::State& state) {
    const CommandState s = Main();
    for (auto _ : state) {
        int allowed = 0;
        for (const AppCommand& row : Rows())
            allowed += CommandAvailability::Can(row, s, false);
        benchmark::DoNotOptimize(allowed);
    }
    state.counters["rows"] = double(Rows().size());
}
BENCHMARK(BM_MenuRefresh);

void BM_LookupFloor(benchmark::State& state) {
    std::unordered_map<std::string, const AppCommand*> table;
    for (const AppCommand& row : Rows())
        table.emplace(row.Id, &row);
    for (auto _ : state) {
        int found = 0;
        for (const AppCommand& row : Rows())
            found += table.find(row.Id)->second->Object;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LookupFloor);

}  // namespace
}  // namespace daduz

BENCHMARK_MAIN();
