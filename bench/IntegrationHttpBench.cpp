// The services' HTTPS client and the label bundle beside the tools that do the same work,
// in the same run, on the loopback HTTPS server: a 32 MiB JSON answer through Json beside
// curl of the same route plus our own JSON reader (and the peak memory over the body), for
// the two shapes large answers have: stickers (pictures as base64 text) and product cards,
// 100 small requests beside one curl that keeps its connection (the connections counted
// in the server's log), and WriteZip of 1,000 PNG parts from disk beside `zip -q -9` of the
// same files (peak memory at 100 and at 1,000 parts). Each of ours reports "ratio": its
// time over the floor measured just before it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "BenchMeasures.h"
#include "app/net/MakerServer.h"
#include "core/base/HeapMemory.h"
#include "core/json/JsonReader.h"
#include "integrations/base/IntegrationDaduzBundle.h"
#include "integrations/base/IntegrationDaduzParts.h"
#include "integrations/base/IntegrationHttp.h"

namespace {

namespace fs = std::filesystem;
using namespace daduz;
using bench::Floors;
using bench::Quote;
using bench::Ratio;
using bench::Sh;

constexpr size_t kJsonBytes = 33'000'000;
constexpr int kSmallRequests = 100;

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/daduz-bench-integrations-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    return folder;
}

// The peak from here on, with the memory earlier runs freed given back first, so that a
// run cannot reuse what the one before it left resident.
double CleanPeakBase() {
    HeapMemory::Trim();
    return bench::ResetPeak();
}

// Stickers as a marketplace sends them: each a picture in base64 beside its order's codes.
std::string StickersJson() {
    std::mt19937_64 random(3);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string json = "{\"stickers\":[";
    for (int i = 0; json.size() < kJsonBytes - 60'000; ++i) {
        std::string file(40'000, 'A');
        for (char& c : file) {
            c = alphabet[random() % 64];
        }
        json += (i ? "," : "");
        json += "{\"orderId\":" + std::to_string(5000000 + i) + ",\"partA\":\"" + std::to_string(1000 + i) +
                "\",\"partB\":\"" + std::to_string(2000 + i) + "\",\"barcode\":\"*" + std::to_string(i) +
                "+\",\"file\":\"" + file + "\"}";
    }
    json += "]}";
    json.append(kJsonBytes - json.size(), ' ');
    return json;
}

// A products answer of about 32 MiB, shaped as a marketplace lists its cards: names,
// descriptions and picture links beside numbers, flags and short codes.
std::string ProductsJson() {
    const std::string description =
        "Чай чёрный байховый листовой, собран вручную на плантациях высокогорья. Настой яркий, "
        "с медовым ароматом и долгим послевкусием. Заваривать 3–5 минут водой 95 °C.";
    std::string json = "{\"result\":{\"items\":[";
    for (int i = 0; json.size() < kJsonBytes - 2000; ++i) {
        const std::string n = std::to_string(i);
        json += (i ? "," : "");
        json += "{\"id\":" + std::to_string(700000000 + i) + ",\"offer_id\":\"ART-" + n +
                "\",\"name\":\"Чай чёрный листовой «Лесной» 100 г, пачка, артикул " + n +
                "\",\"barcodes\":[\"46" + std::to_string(10000000000LL + i) + "\"],\"description\":\"" +
                description + "\",\"images\":[\"https://cdn1.ozone.ru/s3/multimedia-1-a/" + n +
                "1.jpg\",\"https://cdn1.ozone.ru/s3/multimedia-1-b/" + n + "2.jpg\"],\"price\":\"" +
                std::to_string(100 + i % 900) + ".00\",\"currency_code\":\"RUB\",\"visible\":true,"
                "\"attributes\":[{\"id\":85,\"values\":[{\"value\":\"Лесной\"}]},{\"id\":4383,"
                "\"values\":[{\"value\":\"100\"}]}]}";
    }
    json += "]}}";
    json.append(kJsonBytes - json.size(), ' ');
    return json;
}

test::MakerServer& Server() {
    static test::MakerServer* server = [] {
        auto* s = new test::MakerServer();
        s->Put("products.json", ProductsJson());
        s->Put("stickers.json", StickersJson());
        s->Routes(R"({"routes":[{"path":"/v3/product/list","file":"products.json"},
                                {"path":"/api/v3/orders/stickers","file":"stickers.json"},
                                {"path":"/v1/roles","json":{"roles":["read"]}}]})");
        IntegrationNetwork network;
        network.caFile = s->CaPem();
        IntegrationHttp::UseNetwork(network);
        return s;
    }();
    return *server;
}

// Distinct client ports in the server's log since it was cleared: the connections used.
size_t Connections() {
    std::set<long long> peers;
    for (const std::string& line : Server().Log()) {
        const JsonValue entry = JsonReader::Parse(line);
        if (const JsonValue* peer = entry.Find("peer")) {
            peers.insert(*peer->ToInt64());
        }
    }
    return peers.size();
}

const char* kJsonRoutes[] = {"/api/v3/orders/stickers", "/v3/product/list"};

void BM_CurlJsonFloor(benchmark::State& state) {
    const std::string route = kJsonRoutes[state.range(0)];
    const std::string file = Folder() + "/answer.json";
    const std::string command = "curl -s -o " + Quote(file) + " --cacert " + Quote(Server().CaPem()) + " " +
                                Server().Url(route);
    double total = 0;
    double over = 0;
    for (auto _ : state) {
        const double base = CleanPeakBase();
        const double ms = bench::Ms([&] {
            Sh(command);
            std::string bytes(fs::file_size(file), '\0');
            std::ifstream(file, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
            benchmark::DoNotOptimize(JsonReader::Parse(bytes));
        });
        over = std::max(over, bench::PeakMb() - base);
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    Floors()[route] = total / state.iterations();
    state.counters["peak_over_body"] = over * 1048576.0 / double(kJsonBytes);
    state.SetBytesProcessed(state.iterations() * int64_t(kJsonBytes));
}

void BM_IntegrationJson(benchmark::State& state) {
    const std::string route = kJsonRoutes[state.range(0)];
    const std::string url = Server().Url(route);
    double total = 0;
    double over = 0;
    for (auto _ : state) {
        const double base = CleanPeakBase();
        const double ms = bench::Ms([&] {
            benchmark::DoNotOptimize(IntegrationHttp::JsonWithin("GET", url, "Ozon", {}, std::nullopt, {}));
        });
        over = std::max(over, bench::PeakMb() - base);
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    Ratio(state, route, total / state.iterations());
    state.counters["peak_over_body"] = over * 1048576.0 / double(kJsonBytes);
    state.SetBytesProcessed(state.iterations() * int64_t(kJsonBytes));
}

void BM_CurlKeepAliveFloor(benchmark::State& state) {
    std::string command = "curl -s --cacert " + Quote(Server().CaPem());
    for (int i = 0; i < kSmallRequests; ++i) {
        command += " -o /dev/null " + Server().Url("/v1/roles");
    }
    double total = 0;
    for (auto _ : state) {
        Server().ClearLog();
        const double ms = bench::Ms([&] { Sh(command); });
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    Floors()["small"] = total / state.iterations();
    state.counters["connections"] = double(Connections());
}

void BM_IntegrationSmallRequests(benchmark::State& state) {
    const std::string url = Server().Url("/v1/roles");
    double total = 0;
    for (auto _ : state) {
        Server().ClearLog();
        const double ms = bench::Ms([&] {
            for (int i = 0; i < kSmallRequests; ++i) {
                benchmark::DoNotOptimize(IntegrationHttp::SendWithin("GET", url, "Ozon", {}, std::nullopt, {}));
            }
        });
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    Ratio(state, "small", total / state.iterations());
    state.counters["connections"] = double(Connections());
}

// 1,000 label pictures of about 30 KiB: deflate-coded pixels barely shrink again.
const std::vector<std::string>& Pictures() {
    static const std::vector<std::string> paths = [] {
        const std::string folder = Folder() + "/parts";
        fs::create_directories(folder);
        std::mt19937_64 random(7);
        std::vector<std::string> made;
        for (int i = 1; i <= 1000; ++i) {
            std::string bytes = "\x89PNG\r\n\x1a\n";
            while (bytes.size() < 30'000) {
                const uint64_t v = random();
                bytes.append(reinterpret_cast<const char*>(&v), 8);
                bytes.append(std::string(v % 24, '\0'));  // a little that deflate can take
            }
            const std::string path = folder + "/" + std::to_string(100000 + i).substr(1) + ".png";
            std::ofstream(path, std::ios::binary) << bytes;
            made.push_back(path);
        }
        return made;
    }();
    return paths;
}

void BM_ZipFloor(benchmark::State& state) {
    const std::string out = Folder() + "/floor.zip";
    std::string command = "cd " + Quote(Folder() + "/parts") + " && zip -q -9 " + Quote(out);
    for (const std::string& path : Pictures()) {
        command += " " + fs::path(path).filename().string();
    }
    double total = 0;
    for (auto _ : state) {
        fs::remove(out);
        const double ms = bench::Ms([&] { Sh(command); });
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    Floors()["zip"] = total / state.iterations();
    state.counters["archive_MiB"] = double(fs::file_size(out)) / 1048576.0;
}

void BM_WriteZip(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const DiskDaduzParts parts(std::vector<std::string>(Pictures().begin(), Pictures().begin() + count));
    const std::string out = Folder() + "/ours.zip";
    double total = 0;
    double over = 0;
    for (auto _ : state) {
        const int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const double base = CleanPeakBase();
        const double ms = bench::Ms([&] {
            FileBundleOutput output(fd);
            IntegrationDaduzBundle::WriteZip(output, parts, "png", {}, false, 0);
        });
        over = std::max(over, bench::PeakMb() - base);
        ::close(fd);
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    if (count == Pictures().size()) {
        Ratio(state, "zip", total / state.iterations());
    }
    state.counters["peak_over_MiB"] = over;
    state.counters["archive_MiB"] = double(fs::file_size(out)) / 1048576.0;
}

// 0: stickers, 1: product cards; each floor just before its own.
BENCHMARK(BM_CurlJsonFloor)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IntegrationJson)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurlJsonFloor)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IntegrationJson)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurlKeepAliveFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IntegrationSmallRequests)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ZipFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteZip)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete &Server();
    fs::remove_all(Folder());
    return 0;
}
