// Joining a 100,000-row main table with a 100,000-row price list keyed by article and a
// 100,000-row barcode list, beside a bare std::unordered_map build and probe of the same
// keys (the floor); and the same main table alone with a barcode column, where only the
// barcode check runs. Before the benchmarks it prints the peak RSS the join adds, measured
// in a fresh process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/TableJoin.h"

using namespace daduz;

namespace {

constexpr int kRows = 100'000;

std::string Article(int r) {
    return "A-" + std::to_string(100000 + r);
}
std::string Barcode(int r) {
    return std::to_string(4607001000000LL + r);
}

struct Tables {
    TableData main;
    TableData withBarcodes;
    TableData prices;
    TableData barcodes;
};

const Tables& Data() {
    static const Tables tables = [] {
        std::vector<TableData::Row> main, withBarcodes, prices, barcodes;
        TableData::Numbers numbers;
        for (int r = 0; r < kRows; ++r) {
            main.push_back({Article(r), "Чай чёрный " + std::to_string(r % 977)});
            withBarcodes.push_back(
                {Article(r), "Чай чёрный " + std::to_string(r % 977), Barcode(r)});
            // The lists come in another order than the main table.
            const int other = (r * 7919) % kRows;
            prices.push_back({Article(other), std::to_string(other % 5000) + ",50"});
            barcodes.push_back({Article(other), Barcode(other)});
            numbers.push_back(r + 2);
        }
        return Tables{
            TableData::Make({"Артикул", "Название"}, std::move(main), numbers),
            TableData::Make({"Артикул", "Название", "Штрихкод"}, std::move(withBarcodes), numbers),
            TableData::Make({"Артикул", "Цена"}, std::move(prices), numbers),
            TableData::Make({"Артикул", "Штрихкод"}, std::move(barcodes), numbers)};
    }();
    return tables;
}

std::vector<JoinSource> Sources() {
    const Tables& t = Data();
    return {JoinSource{t.prices, "Цены", "p", t.prices.Columns()},
            JoinSource{t.barcodes, "Штрихкоды", "b", t.barcodes.Columns()}};
}

void BM_JoinTables(benchmark::State& state) {
    const Tables& t = Data();
    const auto sources = Sources();
    for (auto _ : state) {
        JoinResult result = TableJoin::JoinTables(t.main, t.main.Columns(), sources);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_JoinTables)->Unit(benchmark::kMillisecond);

// The floor: the two lists put in hash maps by article and every main article looked up.
void BM_HashMapFloor(benchmark::State& state) {
    const Tables& t = Data();
    for (auto _ : state) {
        std::unordered_map<std::string, const TableData::Row*> prices, barcodes;
        prices.reserve(kRows);
        barcodes.reserve(kRows);
        for (const auto& row : t.prices.Rows())
            prices.emplace(row[0], &row);
        for (const auto& row : t.barcodes.Rows())
            barcodes.emplace(row[0], &row);
        size_t found = 0;
        for (const auto& row : t.main.Rows())
            found += prices.count(row[0]) + barcodes.count(row[0]);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_HashMapFloor)->Unit(benchmark::kMillisecond);

void BM_BarcodeCheckOnly(benchmark::State& state) {
    const Tables& t = Data();
    for (auto _ : state) {
        JoinResult result = TableJoin::JoinTables(t.withBarcodes, t.withBarcodes.Columns(), {});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_BarcodeCheckOnly)->Unit(benchmark::kMillisecond);

long PeakKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The peak resident size the join adds over its inputs, in a process of its own.
void PrintJoinPeak() {
    const pid_t child = ::fork();
    if (child == 0) {
        const auto sources = Sources();
        const long before = PeakKb();
        JoinResult result = TableJoin::JoinTables(Data().main, Data().main.Columns(), sources);
        benchmark::DoNotOptimize(result);
        std::printf("join peak: +%.1f MiB over the inputs (%.1f MiB)\n",
                    static_cast<double>(PeakKb() - before) / 1024.0,
                    static_cast<double>(before) / 1024.0);
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    PrintJoinPeak();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
