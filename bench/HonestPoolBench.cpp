// The pool's upload bookkeeping on a full store: Uploaded deleting 100,000 uploaded codes
// from a store of 500,000, beside the floor of reading and writing that whole store once.
//
// Against the stand-in workspace service on loopback, each beside its floor in this run:
// - the first binding of a 500,000-code store with 100,000 free codes (667 "add" chunks, the
//   400,000 printed ones announced first) beside the same 667 requests through the client
//   and one whole-store write per accepted chunk ("write_ms": what one write costs here);
// - Prepare of 10,000 codes beside the same "take" and "fetch" requests and one write;
// - a pass with nothing to do, on a bound store of 500,000 printed codes, beside one
//   change-feed request ("writes": store writes seen).
// One whole-store write of 500,000 codes takes seconds here, so the binding runs for tens of
// minutes: run it alone with --benchmark_filter=Binding.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "app/net/WorkspaceServer.h"
#include "codes/CodeVault.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "core/base/FileBytes.h"
#include "core/base/Guid.h"
#include "core/base/Sha256.h"
#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "marking/HonestPool.h"

namespace {

using daduz::HonestCodeStore;

// The store's size and the share handed to Uploaded. BM_Uploaded deletes 100,000 of the 500,000,
// so its "left" counter should read 400,000.
constexpr int kCodes = 500'000;
constexpr int kUploaded = 100'000;

// What Uploaded is called with: the station the store was bound under, and the entries to delete,
// read from that same store.
struct Fixture {
    std::string Station;
    std::vector<HonestCodeStore::PoolEntry> Items;
};

// A private data root holding a bound store of 500,000 free codes, all waiting to go up.
const Fixture& Setup() {
    // Built on the first call only, and each benchmark calls Setup before its timing loop, so the
    // import is not measured. Later calls do not set the environment again: these three benchmarks
    // have to run before those in namespace pool, whose Enter points HOME and XDG_DATA_HOME at
    // other folders.
    static const Fixture fixture = [] {
        char pattern[] = "/tmp/daduz-pool-bench-XXXXXX";
        // Static so that the exit handler below can name it without a capture, which atexit does
        // not allow. It is built before the handler is registered, so it is still alive when the
        // handler runs.
        static const std::string root = ::mkdtemp(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        daduz::Paths::ResetRootForTesting();
        HonestCodeStore store;
        store.SelectOrganisation("1234567894");
        std::vector<std::string> lines;
        lines.reserve(kCodes);
        for (int i = 0; i < kCodes; ++i) {
            char serial[16];
            // 13 characters and the closing zero, 14 of the 16 bytes: i = 7 gives B000000000007.
            std::snprintf(serial, sizeof serial, "B%012d", i);
            // The separator stands in a literal of its own because a hex escape takes every hex
            // digit after it: written together, "\x1D93d" would be read as one escape.
            lines.push_back(std::string("0104600000000008") + "21" + serial + "\x1D" + "93dGVz");
        }
        store.Import("codes.txt", lines,
                     daduz::HonestFiles::Source("codes.txt", "1234567894", root + "/codes.txt"));
        Fixture f;
        f.Station = store.PoolStation("bench", false);
        store.BindPool(f.Station,
                       daduz::JsonReader::Parse(R"({"id":"ws","salt":"c2FsdA","epoch":1})"));
        // Read after the binding and while the store still holds every code; the list is then cut
        // to its first 100,000 entries.
        f.Items = store.PoolEntries(false);
        f.Items.resize(kUploaded);
        return f;
    }();
    return fixture;
}

void BM_WholeStoreFloor(benchmark::State& state) {
    Setup();
    const HonestCodeStore store;
    for (auto _ : state) {
        // One lock spans the read and the write. The data goes back as it was read, so the three
        // iterations do equal work and leave the store whole for the benchmarks after this one.
        store.WithLock([&] {
            auto data = store.Read(true);
            store.Write(data, false);
        });
    }
}
BENCHMARK(BM_WholeStoreFloor)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same write with nothing uploaded: what the pool's station check and write cost.
void BM_UploadedNothing(benchmark::State& state) {
    const Fixture& f = Setup();
    const HonestCodeStore store;
    for (auto _ : state) {
        store.Uploaded(f.Station, {});
    }
}
BENCHMARK(BM_UploadedNothing)->Iterations(3)->Unit(benchmark::kMillisecond);

// Once: the codes are gone after it.
void BM_Uploaded(benchmark::State& state) {
    const Fixture& f = Setup();
    const HonestCodeStore store;
    for (auto _ : state) {
        store.Uploaded(f.Station, f.Items);
    }
    state.counters["left"] = static_cast<double>(store.PoolEntries(false).size());
}
BENCHMARK(BM_Uploaded)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace pool {

using daduz::HonestPool;
using daduz::JsonReader;
using daduz::JsonValue;
using daduz::WorkspaceClient;
using daduz::WorkspaceIdentity;
using daduz::bench::Floors;
using daduz::bench::Ratio;

constexpr int kFree = 100'000;
// In Full the printed codes are numbers 0 to 399,999 and the free ones 400,000 to 499,999.
constexpr int kPrinted = 400'000;
constexpr int kTaken = 10'000;
const std::string kGtin = "04600000000008";

// The same number always gives the same text. The scenes rely on this: they import codes by
// number, then make the same texts again to name the ones to move.
std::string Code(int i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "W%012d", i);
    return "01" + kGtin + "21" + serial + "\x1D" + "93dGVz";
}

daduz::test::WorkspaceServer& Server() {
    // The binding and its floor together outlast the stand-in's usual hour.
    static daduz::test::WorkspaceServer* server = [] {
        auto* made = new daduz::test::WorkspaceServer(2, 6 * 3600);
        // The handler names the variable still being initialised. It runs only at exit, when the
        // pointer has long been set.
        std::atexit([] { delete server; });  // stopped and its folder removed
        return made;
    }();
    return *server;
}

class BenchIdentity final : public WorkspaceIdentity {
  public:
    // The identity file is read once and the result kept for the whole process, so it has to stay
    // good across the Server().Reset() of each Restore.
    std::optional<WorkspaceIdentity::Identity> Get() override {
        static const auto identity = Parse(daduz::FileBytes::ReadAll(Server().IdentityFile('a'), 65'536));
        return identity;
    }
};

// A data root of its own for each scene, its store kept as a copy to start again from.
struct Scene {
    std::string Root;
    std::string Copy;
};

// The environment and the state reset here belong to the whole process, so one scene is current at
// a time. Enter a scene before using its store; the variables are set before the resets so that
// nothing is worked out from the old root.
void Enter(const Scene& scene) {
    ::setenv("HOME", scene.Root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scene.Root + "/data").c_str(), 1);
    daduz::Paths::ResetRootForTesting();
    daduz::CodeVault::ResetForTesting();
    HonestCodeStore::InvalidateSnapshot();
}

// Fills a new root through `fill`, with the organisation already selected, and copies the store
// file only afterwards, so the copy holds every import and move. The scenes call this from static
// initialisers, so the costly filling happens once for each.
Scene Make(const char* name, const std::function<void(const HonestCodeStore&)>& fill) {
    Scene scene;
    std::string pattern = std::string("/tmp/daduz-pool-bench-") + name + "-XXXXXX";
    scene.Root = ::mkdtemp(pattern.data());
    // One list and one exit handler serve all scenes. The list is on the heap and not deleted, so
    // the handler can still read it at exit.
    static std::vector<std::string>* roots = [] {
        auto* made = new std::vector<std::string>;
        std::atexit([] {
            for (const std::string& root : *roots) {
                std::error_code ignored;
                std::filesystem::remove_all(root, ignored);
            }
        });
        return made;
    }();
    roots->push_back(scene.Root);
    Enter(scene);
    HonestCodeStore store;
    store.SelectOrganisation("1234567894");
    fill(store);
    scene.Copy = scene.Root + "/store.copy";
    std::filesystem::copy_file(store.Path(), scene.Copy);
    return scene;
}

// The store as it was made.
void Restore(const Scene& scene) {
    // First, because the store's path below has to be the one under this scene's root.
    Enter(scene);
    const HonestCodeStore store;
    std::filesystem::copy_file(scene.Copy, store.Path(), std::filesystem::copy_options::overwrite_existing);
    // Enter dropped the snapshot before the file was replaced. The copy goes round the store's own
    // Write, so it is dropped again here.
    HonestCodeStore::InvalidateSnapshot();
    Server().Reset();
}

// The options hold the identity's address, so it is static and outlives each client made here.
std::shared_ptr<WorkspaceClient> Client(const HonestCodeStore& store) {
    static BenchIdentity identity;
    return std::make_shared<WorkspaceClient>(
        store, WorkspaceClient::Options{daduz::WorkspaceService{Server().Api(), Server().CaPem()},
                                        &identity, {}});
}

// Imports the codes numbered from `from` up to, but not including, from + count, as one file of
// one organisation.
void Load(const HonestCodeStore& store, int from, int count, const char* file) {
    std::vector<std::string> lines;
    lines.reserve(size_t(count));
    for (int i = from; i < from + count; ++i) lines.push_back(Code(i));
    store.Import(file, lines, daduz::HonestFiles::Source(file, "1234567894", std::string("/tmp/") + file));
}

// 400,000 printed codes and 100,000 free ones, never bound.
const Scene& Full() {
    static const Scene scene = Make("full", [](const HonestCodeStore& store) {
        Load(store, 0, kPrinted + kFree, "codes.txt");
        std::vector<std::string> printed;
        for (int i = 0; i < kPrinted; ++i) printed.push_back(Code(i));
        // Printed codes get there in two moves, free to reserved and reserved to printed, each
        // naming the state it leaves.
        store.Move(printed, "free", "reserved", "print-bench");
        store.Move(printed, "reserved", "printed", "print-bench");
    });
    return scene;
}

void WholeStoreWrite(const HonestCodeStore& store) {
    store.WithLock([&] { store.Write(store.Read(true), false); });
}

void BM_FirstBindingFloor(benchmark::State& state) {
    const Scene& scene = Full();
    for (auto _ : state) {
        state.PauseTiming();
        Restore(scene);
        const HonestCodeStore store;
        auto client = Client(store);
        // The session comes first: the workspace and the station dereferenced below are there only
        // once it is made.
        client->Session({});
        const std::string salt = daduz::ValueRules::S(*client->Workspace(), "salt");
        // Bound as the pool binds it, so that the free codes are the ones to give.
        store.BindPool(*client->Station(), *client->Workspace());
        std::vector<HonestCodeStore::PoolEntry> free = store.PoolEntries(false);
        state.ResumeTiming();
        double writes = 0;
        const double ms = daduz::bench::Ms([&] {
            // The list was read once and the store is not told of the uploads, so it does not
            // shrink: each chunk pays for a write of all 500,000 codes.
            for (size_t at = 0; at < free.size(); at += HonestPool::kCodeChunk) {
                JsonValue payload = JsonValue::MakeObject();
                JsonValue codes = JsonValue::MakeArray();
                for (size_t i = at; i < std::min(free.size(), at + HonestPool::kCodeChunk); ++i) {
                    JsonValue code = JsonValue::MakeObject();
                    code.Set("g", JsonValue::String(free[i].Gtin));
                    code.Set("k", JsonValue::String(HonestCodeStore::PoolDigest(salt, free[i].Key)));
                    code.Set("tag", JsonValue::String(HonestCodeStore::PoolDigest(salt, "regular")));
                    code.Set("c", JsonValue::String(free[i].Text));
                    codes.Push(std::move(code));
                }
                // The first code speaks for the whole chunk, which holds because Full loads
                // everything from one file of one organisation.
                payload.Set("org", JsonValue::String(HonestCodeStore::PoolDigest(salt, free[at].Owner)));
                payload.Set("file", JsonValue::String(HonestCodeStore::PoolDigest(salt, free[at].File)));
                payload.Set("codes", std::move(codes));
                payload.Set("type", JsonValue::String("pool.add"));
                payload.Set("id", JsonValue::String(daduz::Guid::New().Hyphenated()));
                JsonValue ops = JsonValue::MakeArray();
                ops.Push(std::move(payload));
                client->Ops("pool", ops, {});
                // Timed inside the outer measure too, so the writes are part of the floor as well
                // as the source of "write_ms".
                writes += daduz::bench::Ms([&] { WholeStoreWrite(store); });
            }
        });
        Floors()["binding"] = ms;
        // Rounded up so that a last, partly filled chunk counts: in chunks of 150, 100,000 codes
        // make 667, not 666.
        state.counters["write_ms"] = writes / double((free.size() + HonestPool::kCodeChunk - 1) / HonestPool::kCodeChunk);
        state.counters["chunks"] = double((free.size() + HonestPool::kCodeChunk - 1) / HonestPool::kCodeChunk);
    }
}
BENCHMARK(BM_FirstBindingFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FirstBinding(benchmark::State& state) {
    const Scene& scene = Full();
    for (auto _ : state) {
        state.PauseTiming();
        // Brings back the unbound store and resets the server, so the floor's binding and uploads
        // do not shorten this one.
        Restore(scene);
        const HonestCodeStore store;
        HonestPool pool(store, Client(store));
        state.ResumeTiming();
        const double ms = daduz::bench::Ms([&] { pool.Synchronize(false, {}); });
        Ratio(state, "binding", ms);
        // 0 when every free code went up.
        state.counters["left"] = double(store.PoolEntries(false).size());
    }
}
BENCHMARK(BM_FirstBinding)->Iterations(1)->Unit(benchmark::kMillisecond);

// A bound store whose 10,000 codes went to the pool: each run takes them back.
const Scene& Given() {
    // The copy holds the codes free and unbound; GivenPool binds the store and gives them away
    // after each Restore. Numbers from 1,000,000 keep these codes apart from the other scenes'
    // codes.
    static const Scene scene = Make("given", [](const HonestCodeStore& store) {
        Load(store, 1'000'000, kTaken, "given.txt");
    });
    return scene;
}

// The pool returned lives until the next call, which replaces it, so do not keep the reference
// across calls. Call Restore first: the synchronisation needs the codes free again to give them.
HonestPool& GivenPool(const HonestCodeStore& store) {
    static std::unique_ptr<HonestPool> pool;
    pool = std::make_unique<HonestPool>(store, Client(store));
    pool->Synchronize(false, {});  // binds and gives the codes to the pool
    return *pool;
}

void BM_PrepareFloor(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Restore(Given());
        const HonestCodeStore store;
        HonestPool& pool = GivenPool(store);
        const std::string salt = daduz::ValueRules::S(*pool.Client().Workspace(), "salt");
        state.ResumeTiming();
        const double ms = daduz::bench::Ms([&] {
            const std::string job = daduz::Guid::New().Hyphenated();
            JsonValue take = JsonReader::Parse(R"({"job":")" + job + R"(","org":")" +
                                               HonestCodeStore::PoolDigest(salt, "1234567894") +
                                               R"(","items":[{"g":")" + kGtin + R"(","tag":")" +
                                               HonestCodeStore::PoolDigest(salt, "regular") +
                                               R"(","n":)" + std::to_string(kTaken) + "}]}");
            pool.Op("take", std::move(take), {});
            // The next request starts after the codes already received, whatever the size of an
            // answer: with 1,000 in each, `from` goes 0, 1,000 and so on to 9,000, ten requests.
            for (int from = 0; from < kTaken;) {
                JsonValue fetch = JsonReader::Parse(R"({"job":")" + job + R"(","from":)" + std::to_string(from) + "}");
                from += int(pool.Op("fetch", std::move(fetch), {}).Find("codes")->Size());
            }
            WholeStoreWrite(store);
        });
        Floors()["prepare"] = ms;
    }
}
BENCHMARK(BM_PrepareFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Prepare(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Restore(Given());
        const HonestCodeStore store;
        HonestPool& pool = GivenPool(store);
        state.ResumeTiming();
        const double ms = daduz::bench::Ms([&] {
            benchmark::DoNotOptimize(pool.Prepare({{kGtin, false, kTaken}}, {}, {}, ""));
        });
        Ratio(state, "prepare", ms);
        // The synchronisation gave every code away, so the free ones counted here are those
        // Prepare brought back: 10,000 when it got all it asked for.
        state.counters["taken"] = double(store.FreeCodes(kGtin, false).size());
    }
}
BENCHMARK(BM_Prepare)->Iterations(1)->Unit(benchmark::kMillisecond);

int64_t Mtime(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Whole nanoseconds, so two writes within one second still differ: 2 s and 5 ns give
    // 2,000,000,005.
    return int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// A bound store of 500,000 printed codes, announced to the pool: nothing left to do.
const Scene& Printed() {
    static const Scene scene = Make("printed", [](const HonestCodeStore& store) {
        Load(store, 2'000'000, kPrinted + kFree, "printed.txt");
        std::vector<std::string> printed;
        for (int i = 2'000'000; i < 2'000'000 + kPrinted + kFree; ++i) printed.push_back(Code(i));
        store.Move(printed, "free", "reserved", "print-bench");
        store.Move(printed, "reserved", "printed", "print-bench");
    });
    return scene;
}

// Both idle benchmarks share one pool, bound and synchronised once. Restoring on each call would
// undo that and give the pass work to do; only Enter is repeated, since another scene may have
// been current in between.
HonestPool& IdlePool() {
    static HonestPool* pool = [] {
        Restore(Printed());
        const HonestCodeStore store;
        auto* made = new HonestPool(store, Client(store));
        made->Synchronize(true, {});
        return made;
    }();
    Enter(Printed());
    return *pool;
}

void BM_IdlePassFloor(benchmark::State& state) {
    HonestPool& pool = IdlePool();
    double total = 0;
    for (auto _ : state) {
        total += daduz::bench::Ms([&] { benchmark::DoNotOptimize(pool.Client().Changes("pool", -1, {})); });
    }
    Floors()["idle"] = total / double(state.iterations());
}
BENCHMARK(BM_IdlePassFloor)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_IdlePass(benchmark::State& state) {
    HonestPool& pool = IdlePool();
    const std::string path = pool.Store().Path();
    // Taken after IdlePool has done its first synchronisation, whose writes must not count.
    const int64_t before = Mtime(path);
    double total = 0;
    for (auto _ : state) {
        total += daduz::bench::Ms([&] { pool.Synchronize(true, {}); });
    }
    Ratio(state, "idle", total / double(state.iterations()));
    // A flag rather than a count: 0 if the file's time is the same after all the passes, 1 if it
    // moved, however many writes there were.
    state.counters["writes"] = Mtime(path) == before ? 0 : 1;
}
BENCHMARK(BM_IdlePass)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace pool

// Benchmarks run in the order they are registered, and each Ratio reads the floor stored under its
// name by the benchmark before it. Keep each pair in that order, and let a filter match both:
// "Binding" takes BM_FirstBindingFloor and BM_FirstBinding.
BENCHMARK_MAIN();
