// The marketplace connectors against their stand-in on loopback HTTPS, each beside its
// floor measured in the same run: the very requests the load sent (read back from the
// stand-in's log) sent again through IntegrationHttp::Json alone.
//
// - Ozon: 200 pages of 1,000 products with 30 characteristics each, the names cached;
//   "ratio" is the load's time over the floor's, "peak_over_answers" the load's peak
//   resident growth over the sum of the answers' texts. The same over 20 pages for the
//   plain load that holds every product's JSON tree until the names come.
// - Yandex Market: 100 offer pages with card characteristics for half the offers.
// - Wildberries: 1,000 card pages on a clock that counts its pauses instead of sleeping
//   ("pauses" must be 999, each of the working token's 650 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "BenchMeasures.h"
#include "app/net/MarketServer.h"
#include "core/base/HeapMemory.h"
#include "core/json/JsonReader.h"
#include "core/storage/Paths.h"
#include "integrations/base/IntegrationHosts.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/markets/OzonConnector.h"
#include "integrations/markets/OzonHoldingTrees.h"
#include "integrations/markets/WildberriesConnector.h"
#include "integrations/markets/YandexMarketConnector.h"

namespace {

namespace fs = std::filesystem;
using namespace daduz;
using bench::Floors;
using bench::Ratio;

const IntegrationKeys kOzon({{"clientId", "123"}, {"apiKey", "test-key"}});
const IntegrationKeys kMarket({{"apiKey", "ym-token"}});

// Pauses counted and the time moved on by them; nothing sleeps.
class CountingClock final : public MarketClock {
  public:
    Time Now() override { return now_; }
    void Pause(std::chrono::milliseconds span, std::stop_token) override {
        pauses.push_back(span);
        now_ += span;
    }
    std::vector<std::chrono::milliseconds> pauses;

  private:
    Time now_ = std::chrono::system_clock::now();
};

const std::string& Home() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/daduz-bench-markets-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    return folder;
}

test::MarketServer& Server() {
    static test::MarketServer* server = [] {
        auto* s = new test::MarketServer();
        IntegrationHosts::Use(
            IntegrationHosts::Read(DADUZ_TEST_DATA "/../../resources/integration-hosts.json"));
        IntegrationNetwork network;
        network.caFile = s->CaPem();
        network.connectTo = s->ConnectTo();
        IntegrationHttp::UseNetwork(network);
        return s;
    }();
    return *server;
}

double CleanPeakBase() {
    HeapMemory::Trim();
    return bench::ResetPeak();
}

struct Sent {
    std::vector<JsonValue> requests;
    double answerBytes = 0;
};

// The requests logged since the log was cleared, and their answers' bytes.
Sent Logged() {
    Sent sent;
    for (const std::string& line : Server().Log()) {
        JsonValue entry = JsonReader::Parse(line);
        sent.answerBytes += double(entry.Find("answer_length")->ToInt64().value_or(0));
        sent.requests.push_back(std::move(entry));
    }
    return sent;
}

// The same requests through IntegrationHttp::Json alone, with the service's headers.
void Replay(const Sent& sent, const IntegrationHeaderAction& headers, const std::string& service) {
    for (const JsonValue& entry : sent.requests) {
        const std::string query = entry.Find("query")->AsString();
        const std::string address = "https://" + entry.Find("host")->AsString() +
                                    entry.Find("path")->AsString() +
                                    (query.empty() ? "" : "?" + query);
        std::optional<JsonValue> body;
        if (const JsonValue* text = entry.Find("body"); text && !text->AsString().empty()) {
            body = JsonReader::Parse(text->AsString());
        }
        benchmark::DoNotOptimize(IntegrationHttp::JsonWithin(entry.Find("method")->AsString(),
                                                             address, service, headers, body, {}));
    }
}

// What the last load returned, kept past its timing as a caller keeps it, and let go
// before the next one starts.
std::vector<IntegrationProduct>& Kept() {
    static std::vector<IntegrationProduct> products;
    return products;
}

size_t Keep(std::vector<IntegrationProduct> products) {
    Kept() = std::move(products);
    return Kept().size();
}

struct Load {
    std::string control;
    std::function<size_t()> run;  // the connector's load into Kept(); how many
    IntegrationHeaderAction headers;
    std::string service;
};

// Runs the load once to learn its requests (and fill the caches), the floor over them,
// then the load, `rounds` times each.
void Measure(benchmark::State& state, const Load& load, const std::string& name) {
    Server().Control(load.control);
    Server().ClearLog();
    load.run();
    const Sent sent = Logged();
    Server().ClearLog();
    load.run();
    const Sent again = Logged();
    double floor = 0;
    double ours = 0;
    double over = 0;
    size_t count = 0;
    for (auto _ : state) {
        floor += bench::Ms([&] { Replay(again, load.headers, load.service); });
        Kept().clear();
        Kept().shrink_to_fit();
        const double base = CleanPeakBase();
        const double ms = bench::Ms([&] { count = load.run(); });
        over = std::max(over, bench::PeakMb() - base);
        ours += ms;
        state.SetIterationTime(ms / 1000);
    }
    Kept() = {};
    Floors()[name] = floor / double(state.iterations());
    Ratio(state, name, ours / double(state.iterations()));
    state.counters["floor_ms"] = Floors()[name];
    state.counters["requests"] = double(again.requests.size());
    state.counters["first_requests"] = double(sent.requests.size());
    state.counters["answers_MiB"] = again.answerBytes / 1048576.0;
    state.counters["peak_over_answers"] = over * 1048576.0 / again.answerBytes;
    state.counters["returned"] = double(count);
}

std::string OzonSynthetic(int count) {
    return R"({"switches":{"synthetic":{"ozonProducts":{"count":)" + std::to_string(count) +
           R"(,"attributes":30,"types":10}}}})";
}

void BM_OzonProducts(benchmark::State& state) {
    static OzonConnector ozon;
    const int pages = static_cast<int>(state.range(0));
    Measure(state,
            {OzonSynthetic(pages * 1000), [] { return Keep(ozon.ProductsNow(kOzon, {})); },
             OzonConnector::Headers(kOzon), "Ozon"},
            "ozon" + std::to_string(pages));
}

void BM_OzonHoldingTrees(benchmark::State& state) {
    static OzonConnector ozon;
    const int pages = static_cast<int>(state.range(0));
    Measure(
        state,
        {OzonSynthetic(pages * 1000), [] { return Keep(testing::LoadHoldingTrees(ozon, kOzon)); },
         OzonConnector::Headers(kOzon), "Ozon"},
        "ozon-trees" + std::to_string(pages));
}

void BM_YandexMarketProducts(benchmark::State& state) {
    static YandexMarketConnector market;
    Measure(
        state,
        {R"({"catalogue":{"yandex-market":{"apiKey":"ym-token","campaigns":[{"id":1,"business":{"id":5}}]}},)"
         R"("switches":{"synthetic":{"ymOffers":{"count":10000}},"pageSizes":{"offers":100,"cards":200}}})",
         [] { return Keep(market.ProductsNow(kMarket, {})); },
         YandexMarketConnector::Headers(kMarket), "Я.Маркет"},
        "yandex-market");
}

void BM_WildberriesProducts(benchmark::State& state) {
    static CountingClock clock;
    static WildberriesConnector wb(clock);
    const JsonValue catalogue = JsonReader::Parse([] {
        std::ifstream in(test::MarketServer::Catalogue());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    const IntegrationKeys keys(
        {{"token", catalogue.Find("wildberries")->Find("workToken")->AsString()}});
    Measure(state,
            {R"({"switches":{"synthetic":{"wbCards":{"count":100000}}}})",
             [keys] {
                 clock.pauses.clear();
                 return Keep(wb.ProductsNow(keys, {}));
             },
             WildberriesConnector::Headers(keys), "Wildberries"},
            "wildberries");
    state.counters["pauses"] = double(clock.pauses.size());
    state.counters["pauses_of_650ms"] = double(
        std::count(clock.pauses.begin(), clock.pauses.end(), std::chrono::milliseconds(650)));
}

BENCHMARK(BM_OzonProducts)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OzonProducts)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OzonHoldingTrees)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_YandexMarketProducts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WildberriesProducts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    // The caches go to a data root of this run.
    ::setenv("HOME", Home().c_str(), 1);
    ::setenv("XDG_DATA_HOME", Home().c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete &Server();
    fs::remove_all(Home());
    return 0;
}
