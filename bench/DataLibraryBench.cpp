// The data library beside floors measured in the same run: storing a 100,000-row × 8-column
// table beside writing its bytes atomically plus their SHA-256; describing a stored table on a
// cache hit beside a bare streaming SHA-256 of its file, on a miss beside a Read; downloading
// a 20 MiB CSV over loopback TLS beside curl fetching the same address; one poll of 20
// watched 5 MB files beside hashing them bare.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/net/MakerServer.h"
#include "core/base/Executor.h"
#include "core/base/Sha256.h"
#include "core/storage/Paths.h"
#include "data/DataJson.h"
#include "data/DataLibrary.h"
#include "data/DataWindowState.h"
#include "data/GoogleSheets.h"
#include "data/TableRefresh.h"
#include "data/WatchedFiles.h"

using namespace daduz;

namespace {

namespace fs = std::filesystem;

// The lambda runs once, on the first call. mkdtemp writes the final name into the array, which is
// why it is a local array and not a literal, and the environment is set before the root is reset.
std::string Root() {
    static const std::string root = [] {
        char pattern[] = "/tmp/daduz-bench-data-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        ::setenv("HOME", pattern, 1);
        ::setenv("XDG_DATA_HOME", pattern, 1);
        Paths::ResetRootForTesting();
        return std::string(pattern);
    }();
    return root;
}

// Call Root() first: before that the path would not lie in the temporary folder.
std::string Profile() {
    return Paths::Root() + "/runtime/profile";
}

// Built once and shared. Row 0 is A-100000 with price 0,50 and barcode 4607001000000, under number
// 2; names repeat after 977 rows, prices after 5000.
const TableData& Big() {
    static const TableData table = [] {
        std::vector<TableData::Row> rows;
        std::vector<int32_t> numbers;
        rows.reserve(100'000);
        for (int r = 0; r < 100'000; ++r) {
            rows.push_back({"A-" + std::to_string(100000 + r), "Чай чёрный " + std::to_string(r % 977),
                            std::to_string(r % 5000) + ",50", std::to_string(4607001000000LL + r),
                            "M", "Красный", std::to_string(r % 100), "01.02.2024"});
            numbers.push_back(r + 2);
        }
        return TableData::Make({"Артикул", "Наименование", "Цена", "Штрихкод", "Размер", "Цвет",
                                "Количество", "Дата"},
                               std::move(rows), std::move(numbers));
    }();
    return table;
}

void PutFloor(benchmark::State& state) {
    Root();
    // Turned into text before the loop, so the floor holds only the write and the hash.
    const std::string bytes = DataJson::Write(Big());
    fs::create_directories(Profile() + "/floor");
    for (auto _ : state) {
        Paths::Atomic(Profile() + "/floor/table.json", bytes, bytes.size());
        benchmark::DoNotOptimize(Sha256::Hex(bytes));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Put(benchmark::State& state) {
    Root();
    DataLibrary library(Profile());
    // Each Put gets the record returned by the one before; only the first call has none.
    std::optional<JsonValue> record;
    // Needed just for the throughput figure, which then counts the same bytes as the floor's.
    const size_t size = DataJson::Write(Big()).size();
    for (auto _ : state)
        record = library.Put(Big(), "/bench/t.csv", "Большая", record);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Takes the first record the library already has, such as one left by Put, and stores the big
// table only when there is none. The benchmarks using it therefore work alone under a filter too.
JsonValue Stored(DataLibrary& library) {
    for (const JsonValue& record : library.Records())
        return record;
    return library.Put(Big(), "/bench/t.csv", "Большая", std::nullopt);
}

void HashFloor(benchmark::State& state) {
    Root();
    DataLibrary library(Profile());
    const JsonValue record = Stored(library);
    const std::string path = library.Folder() + "/" + record.Find("file")->AsString();
    std::string piece(1 << 16, '\0');
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        Sha256 hash;
        // The last read fails when it meets the end but may still have brought bytes, so gcount()
        // is tested as well. A file of 150,000 bytes is hashed as 65,536, 65,536 and 18,928; then
        // a count of 0 ends the loop.
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount())
            hash.Update(std::string_view(piece.data(), static_cast<size_t>(in.gcount())));
        benchmark::DoNotOptimize(hash.HexDigest());
    }
}

void DescribeHit(benchmark::State& state) {
    Root();
    DataLibrary library(Profile());
    const JsonValue record = Stored(library);
    // Fills the cache before timing, so that even the first measured call is a hit.
    library.Describe(record);
    for (auto _ : state)
        benchmark::DoNotOptimize(library.Describe(record));
}

void ReadFloor(benchmark::State& state) {
    Root();
    DataLibrary library(Profile());
    const JsonValue record = Stored(library);
    for (auto _ : state)
        benchmark::DoNotOptimize(library.Read(record));
}

void DescribeMiss(benchmark::State& state) {
    Root();
    DataLibrary library(Profile());
    const JsonValue record = Stored(library);
    for (auto _ : state) {
        // Emptied in every iteration, or only the first would be a miss; the reset is part of the
        // time.
        library.ResetCache();
        benchmark::DoNotOptimize(library.Describe(record));
    }
}

// Started on the first call and shared by both download benchmarks. The size is 20 * 1024 * 1024 =
// 20971520 bytes.
test::MakerServer& Server() {
    static test::MakerServer server(test::MakerServer::Kind::Tls,
                                    R"({"default":{"fill":"ab,c\n","size":20971520}})", {},
                                    {"docs.google.com", "*.googleusercontent.com"});
    return server;
}

// The edit address of the sheet whose export address curl fetches directly.
constexpr const char* kLink = "https://docs.google.com/spreadsheets/d/1AbCdEfGhIj_kLmNoP/edit";

void CurlFloor(benchmark::State& state) {
    // The empty host and port before the local address match any target, so curl connects to the
    // local server while still checking the certificate for the name in the address. The first
    // call of Server() here also starts it outside the timing.
    const std::string command =
        "curl -s -o /dev/null --cacert '" + Server().CaPem() + "' --connect-to ::127.0.0.1:" +
        std::to_string(Server().Port()) +
        " 'https://docs.google.com/spreadsheets/d/1AbCdEfGhIj_kLmNoP/export?format=csv'";
    // The time includes starting a shell and the curl process.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl failed");
}

void Download(benchmark::State& state) {
    GoogleSheetsNetwork network;
    network.caFile = Server().CaPem();
    // Sends the library to the same local server by the same kind of rule as curl's.
    network.connectTo = {"::127.0.0.1:" + std::to_string(Server().Port())};
    for (auto _ : state)
        benchmark::DoNotOptimize(GoogleSheets::DownloadWithin(kLink, {}, network));
}

struct Watch {
    std::unique_ptr<DataWindowState> state;
    std::vector<std::string> paths;
};

Watch& Watched() {
    // Runs once, so the files are written and connected a single time for the floor and the poll.
    static Watch watch = [] {
        Root();
        Watch w;
        w.state = std::make_unique<DataWindowState>(Profile());
        const std::string folder = Paths::Root() + "/watched";
        fs::create_directories(folder);
        // A tiny table stands in when connecting, so the setup does not have to parse the large
        // files.
        const TableData small = TableData::Make({"a"}, {{"1"}}, {2});
        for (int i = 0; i < 20; ++i) {
            const std::string path = folder + "/t" + std::to_string(i) + ".csv";
            std::string text = "a;b\n";
            // Every round adds 100,000 letters, a separator, the length so far and a line end; 50
            // rounds pass 5,000,000 bytes.
            while (text.size() < 5'000'000)
                text += std::string(100'000, 'x') + ";" + std::to_string(text.size()) + "\n";
            // The temporary stream closes at the end of the statement, so the file is complete
            // before it is connected.
            std::ofstream(path, std::ios::binary) << text;
            TableRefresh::StoreConnectedTable(*w.state, small, path, "t" + std::to_string(i), {0},
                                              true, false);
            w.paths.push_back(path);
        }
        return w;
    }();
    return watch;
}

void HashFilesFloor(benchmark::State& state) {
    Watch& watch = Watched();
    std::string piece(1 << 16, '\0');
    for (auto _ : state) {
        // One iteration covers all 20 files, as one poll does.
        for (const std::string& path : watch.paths) {
            std::ifstream in(path, std::ios::binary);
            Sha256 hash;
            while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount())
                hash.Update(std::string_view(piece.data(), static_cast<size_t>(in.gcount())));
            benchmark::DoNotOptimize(hash.HexDigest());
        }
    }
}

void Poll(benchmark::State& state) {
    Watch& watch = Watched();
    // Kept for the whole benchmark; RunToEnd drives each poll to its end on this thread's queue.
    WorkQueue queue;
    // The first poll reads every file as a table; the measured ones look at settled files.
    RunToEnd(queue, WatchedFiles::PollWatched(*watch.state));
    for (auto _ : state)
        RunToEnd(queue, WatchedFiles::PollWatched(*watch.state));
}

}  // namespace

// The part before the slash pairs a benchmark with its floor and lets a filter pick both. They run
// in the order registered, so Put has normally left a record for the describe group.
BENCHMARK(PutFloor)->Name("put_100k/atomic_write_and_sha256_floor")->Unit(benchmark::kMillisecond);
BENCHMARK(Put)->Name("put_100k/put")->Unit(benchmark::kMillisecond);
BENCHMARK(HashFloor)->Name("describe/streaming_sha256_floor")->Unit(benchmark::kMillisecond);
BENCHMARK(DescribeHit)->Name("describe/cache_hit")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFloor)->Name("describe_miss/read_floor")->Unit(benchmark::kMillisecond);
BENCHMARK(DescribeMiss)->Name("describe_miss/describe")->Unit(benchmark::kMillisecond);
BENCHMARK(CurlFloor)->Name("download_20mib/curl_floor")->Unit(benchmark::kMillisecond);
BENCHMARK(Download)->Name("download_20mib/download")->Unit(benchmark::kMillisecond);
BENCHMARK(HashFilesFloor)->Name("poll_20x5mb/hash_floor")->Unit(benchmark::kMillisecond);
BENCHMARK(Poll)->Name("poll_20x5mb/poll")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // Uses the error code form, so a folder that cannot be removed does not throw. If no benchmark
    // ran, Root() makes the folder here just to have it removed.
    fs::remove_all(Root(), ec);
    return 0;
}
