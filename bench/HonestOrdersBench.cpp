// Code orders and the signing tools, each beside its floor measured in the same run:
//
// - Update accepting one batch of 150,000 codes from the order station's stand-in (loopback
//   HTTPS) into a store of 350,000, beside HonestCodeStore::Import of the same lines into a
//   store of the same 350,000.
// - SaveOrder on a journal of 9,000 orders, beside one Paths::Atomic of the same bytes.
// - CryptoProSigner::Run of the stand-in certmgr, beside a bare posix_spawn and wait of it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "app/net/HonestServer.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "codes/HonestOrders.h"
#include "core/base/Guid.h"
#include "core/storage/Paths.h"
#include "integrations/base/IntegrationHosts.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "marking/CryptoProSigner.h"
#include "marking/HonestOrderStation.h"
#include "marking/HonestSignConnector.h"

namespace {

namespace fs = std::filesystem;
using namespace daduz;
using bench::Floors;
using bench::Ratio;
using Order = HonestOrders::Order;

const std::string kGtin = "04600000000008";
// A second product, its check digit valid like the first. The filled store holds codes of this one
// and the orders ask for kGtin, so FreeCodes(kGtin) picks out the ordered batch without the
// 350,000 already there.
const std::string kOtherGtin = "04600000000015";
const std::string kInn = "7707083893";
constexpr int kStore = 350'000;
constexpr int kBatch = 150'000;
constexpr int kJournal = 9'000;

// A private data root, the stand-in with its tools as the hosts every connector reads.
test::HonestServer& Server() {
    // Made on the first call and never deleted, so references to it hold until the process ends.
    // Each benchmark calls Server() before it touches a path, a store or a connector, because the
    // data root and the hosts are set up in here.
    static test::HonestServer* server = [] {
        char pattern[] = "/tmp/daduz-bench-orders-XXXXXX";
        static const std::string root = ::mkdtemp(pattern);
        // Registered after root is constructed, so at exit the handler runs before that string is
        // destroyed and can still read it.
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        });
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        // Has to follow the two setenv calls, so that paths asked for from here on are worked out
        // from the private folder.
        Paths::ResetRootForTesting();
        auto* s = new test::HonestServer();
        IntegrationHosts hosts = IntegrationHosts::Read(s->HostsFile());
        hosts.SigningTools = {s->Tools()};
        IntegrationHosts::Use(hosts);
        IntegrationNetwork network;
        network.caFile = hosts.Trust;
        IntegrationHttp::UseNetwork(network);
        IntegrationStatus status;
        status.Shop = "ООО Ромашка";
        status.Inn = kInn;
        IntegrationStatusStore::Default().Write("honest-sign", status);
        return s;
    }();
    return *server;
}

IntegrationKeys Keys() {
    return IntegrationKeys({{"stand", "work"},
                            {"omsId", Server().Oms()},
                            {"connection", Server().Connection()},
                            {"certificate", Server().Thumbprint()}});
}

// 350,000 free codes of another product, as a store file of its own to copy from.
const std::string& FilledStore() {
    // The import of 350,000 lines is paid for once; later calls return the path, and Refill copies
    // the file instead of importing again.
    static const std::string path = [] {
        const std::string file = Paths::At("runtime/bench-filled.json");
        const HonestCodeStore store(file);
        store.SelectOrganisation(kInn);
        std::vector<std::string> lines;
        lines.reserve(kStore);
        for (int i = 0; i < kStore; ++i) {
            // Room for "S", twelve digits and the closing zero, 14 bytes in all: i = 7 gives
            // S000000000007. The index makes each serial different, so no line repeats another.
            char serial[16];
            std::snprintf(serial, sizeof serial, "S%012d", i);
            // The literals are split after \x1D on purpose: a hex escape takes in every hex digit
            // that follows, so "\x1D91" would be read as one oversized character. The separator
            // closes the serial and the 91 field, which have no fixed length.
            lines.push_back("01" + kOtherGtin + "21" + serial + "\x1D" + "91EE11\x1D" + "92" +
                            std::string(44, 'x'));
        }
        store.Import("filled.txt", lines,
                     HonestFiles::Source("filled.txt", kInn, "/nowhere/filled.txt"));
        return file;
    }();
    return path;
}

// `target` holding the filled store and nothing else of an earlier round.
void Refill(const std::string& target) {
    // The error code keeps remove from throwing; a missing .previous file, as on the first round,
    // is no error.
    std::error_code ignored;
    fs::remove(target + ".previous", ignored);
    fs::create_directories(fs::path(target).parent_path());
    fs::copy_file(FilledStore(), target, fs::copy_options::overwrite_existing);
    // The file was replaced behind the store's back, so a snapshot kept in memory would describe
    // the codes of the round before.
    HonestCodeStore::InvalidateSnapshot();
}

void BM_UpdateOneBatch(benchmark::State& state) {
    Server();
    Server().Control(R"({"statusWalk": ["ACTIVE"]})");
    HonestSignConnector connector;
    const HonestCodeStore store;
    const HonestCodeStore floorStore(Paths::At("runtime/bench-floor.json"));
    double ours = 0;
    double floor = 0;
    int32_t received = 0;
    for (auto _ : state) {
        // Both stores go back to the same 350,000 codes before each round, outside the timed
        // parts. Otherwise the second round would start from 500,000 and meet the floor's lines
        // again.
        Refill(store.Path());
        Refill(floorStore.Path());
        const Order order = HonestOrderStation::CreateNow(connector, Keys(), "honest-sign",
                                                          HonestOrders::Groups().front(), kGtin,
                                                          kBatch, "PRODUCTION", {});
        Order updated;
        // Creating the order stays outside the clock; the figure covers UpdateNow alone.
        const double ms = bench::Ms(
            [&] { updated = HonestOrderStation::UpdateNow(connector, Keys(), order, store, {}); });
        received = updated.Received;
        // Taken from the store just updated, so the floor imports the very codes the update
        // received. This is why the floor comes second in each round, and reading them is timed on
        // neither side.
        const std::vector<std::string> lines = store.FreeCodes(kGtin, false);
        const std::string name = HonestOrders::FileName(order);
        floor +=
            bench::Ms([&] { floorStore.Import(name, lines, HonestFiles::Source(name, kInn, "")); });
        ours += ms;
        // The library expects seconds while bench::Ms gives milliseconds: 1500 is reported as 1.5.
        state.SetIterationTime(ms / 1000);
    }
    // The floor has to be stored before Ratio is called with the same key.
    Floors()["update"] = floor / double(state.iterations());
    Ratio(state, "update", ours / double(state.iterations()));
    state.counters["floor_ms"] = Floors()["update"];
    state.counters["received"] = received;
}
// The count is fixed because the untimed refills and the order cost far more than the library can
// see; left to choose, it would go by the manual time and might run many more rounds.
BENCHMARK(BM_UpdateOneBatch)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// 9,000 finished orders of about the journal's usual size.
std::vector<Order> Journal() {
    std::vector<Order> orders;
    orders.reserve(kJournal);
    for (int i = 0; i < kJournal; ++i) {
        Order o;
        // The 32 hex digits are cut 8-4-4-4-12 into the dashed form. Short(o.Id) below needs the
        // finished id, so the id is set first.
        const std::string hex = Guid::New().Hex();
        o.Id = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
               hex.substr(16, 4) + "-" + hex.substr(20, 12);
        o.Connection = "honest-sign";
        // Each order is 60,000 later than the one before, so no two share a time.
        o.At = 1'741'000'000'000 + int64_t(i) * 60'000;
        o.Gtin = kGtin;
        o.Quantity = 500;
        o.Group = "lp";
        o.State = "EXHAUSTED";
        o.Received = 500;
        o.File = "Заказ " + HonestOrders::Short(o.Id) + " от 05.03.2025";
        o.Inn = kInn;
        o.Stand = "work";
        o.Participant = kInn;
        o.Station = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
        o.Release = "PRODUCTION";
        orders.push_back(std::move(o));
    }
    return orders;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The journal of Journal() as SaveOrder finds it.
const std::vector<Order>& Written() {
    // Written once for the process and read back, so callers get the orders as the journal gives
    // them, not as Journal() built them. Whichever journal benchmark runs first pays for it,
    // before its loop.
    static const std::vector<Order> orders = [] {
        HonestOrders::Write(Journal());
        return HonestOrders::Read().first;
    }();
    return orders;
}

void BM_JournalAtomicFloor(benchmark::State& state) {
    Server();
    // Comes before Contents: this call is what puts the journal on disk, and without it there
    // might be no file to read.
    const size_t count = Written().size();
    const std::string bytes = Contents(HonestOrders::JournalPath());
    const std::string path = Paths::At("runtime/bench-journal.json");
    double floor = 0;
    for (auto _ : state) {
        const double ms = bench::Ms([&] { Paths::Atomic(path, bytes, HonestOrders::kMaxBytes); });
        floor += ms;
        state.SetIterationTime(ms / 1000);
    }
    Floors()["journal"] = floor / double(state.iterations());
    state.counters["orders"] = double(count);
    state.counters["bytes_per_order"] = double(bytes.size()) / double(count);
}
BENCHMARK(BM_JournalAtomicFloor)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SaveOrder(benchmark::State& state) {
    Server();
    Order next = Written().front();
    double ours = 0;
    for (auto _ : state) {
        // Received goes from 500 to 500 % 500 + 1 = 1, then 2, and reaches 20 in the last of the
        // 20 rounds. Each save thus carries a changed order, and the value stays within 1 to 500.
        next.Received =
            next.Received % 500 + 1;  // the same order again: the journal keeps its size
        const double ms = bench::Ms([&] { HonestOrders::SaveOrder(next, next.Id); });
        ours += ms;
        state.SetIterationTime(ms / 1000);
    }
    Ratio(state, "journal", ours / double(state.iterations()));
    state.counters["floor_ms"] = Floors()["journal"];
}
BENCHMARK(BM_SaveOrder)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SpawnFloor(benchmark::State& state) {
    const std::string tool = Server().Tools() + "/certmgr";
    // argv points into these strings, so args must not grow or change once the pointers are taken,
    // and must outlive the spawns.
    std::vector<std::string> args{tool, "-list", "-store", "uMy"};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    // The argument list ends at a null pointer; without it the call would read past the vector.
    argv.push_back(nullptr);
    double floor = 0;
    for (auto _ : state) {
        const double ms = bench::Ms([&] {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // Descriptor 1 is the child's standard output, dropped here so the tool does not write
            // into the benchmark's report.
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            pid_t pid = 0;
            // Zero means the child started and pid is valid. Waiting inside the clock makes the
            // figure cover the tool's whole run and leaves no zombie behind for the next round.
            if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
                int status = 0;
                ::waitpid(pid, &status, 0);
            }
            posix_spawn_file_actions_destroy(&actions);
        });
        floor += ms;
        state.SetIterationTime(ms / 1000);
    }
    Floors()["run"] = floor / double(state.iterations());
}
BENCHMARK(BM_SpawnFloor)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RunCertmgr(benchmark::State& state) {
    Server();
    double ours = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const double ms = bench::Ms([&] {
            // The same arguments as in the floor, but here the output is collected; its size is
            // kept for the output_bytes counter.
            bytes = CryptoProSigner::Run("certmgr", {"-list", "-store", "uMy"}, {},
                                         std::chrono::seconds(30))
                        .Text.size();
        });
        ours += ms;
        state.SetIterationTime(ms / 1000);
    }
    Ratio(state, "run", ours / double(state.iterations()));
    state.counters["floor_ms"] = Floors()["run"];
    state.counters["output_bytes"] = double(bytes);
}
BENCHMARK(BM_RunCertmgr)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
