// Shop goods as label data beside floors measured in the same run: grouping 200,000 cards
// into products and taking the chosen rows beside grouping the same keys in an
// unordered_map (goal ≤ 2×); storing 100,000 chosen products with their choice beside the
// data library storing the same table (goal ≤ 1.3×). A shop of 50,000 goods stored as the
// program stores them: its table and file made on the pool, then put into the library and
// the sources file on the interface thread in one step (goal: that step ≤ 16 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "BenchMeasures.h"
#include "core/base/Executor.h"
#include "core/storage/Paths.h"
#include "data/DaduzSourcesFile.h"
#include "data/DataLibrary.h"
#include "integrations/goods/GoodsStore.h"
#include "integrations/goods/ShopGoods.h"
#include "integrations/markets/MarketClock.h"

using namespace daduz;

namespace {

// A profile of this run's own under $TMPDIR (else /tmp), removed when the program ends.
std::string Profile() {
    static const std::string root = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/daduz-bench-goods-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    static const struct Removal {
        ~Removal() {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    } removal;
    static const std::string profile = [] {
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_DATA_HOME", root.c_str(), 1);
        Paths::ResetRootForTesting();
        const std::string at = Paths::Root() + "/runtime/profile";
        std::filesystem::create_directories(at);
        return at;
    }();
    return profile;
}

// `products` products of two cards each, every fifth with two barcodes.
std::vector<IntegrationProduct> Cards(int products) {
    std::vector<IntegrationProduct> cards;
    cards.reserve(static_cast<size_t>(products) * 2);
    auto properties = std::make_shared<const std::map<std::string, std::string>>(
        std::map<std::string, std::string>{{"Бренд", "Лавка"}, {"Страна", "Россия"}});
    for (int p = 0; p < products; ++p)
        for (int v = 0; v < 2; ++v) {
            IntegrationProduct card;
            card.Service = "Ozon";
            card.Article = "ART-" + std::to_string(100000 + p);
            card.Title = "Чай зелёный " + std::to_string(p % 977);
            card.Size = std::to_string(40 + p % 8);
            card.Barcode = std::to_string(4600000000000LL + p) + (p % 5 == 0 && v ? "9" : "");
            card.Properties = properties;
            cards.push_back(std::move(card));
        }
    return cards;
}

void GroupFloor(benchmark::State& state) {
    const std::vector<IntegrationProduct> cards = Cards(100'000);
    double ms = 0;
    for (auto _ : state) {
        ms += bench::Ms([&] {
            std::unordered_map<std::string, std::vector<size_t>> groups;
            groups.reserve(cards.size());
            for (size_t i = 0; i < cards.size(); ++i)
                groups[cards[i].Article + '\x1F' + cards[i].Size].push_back(i);
            benchmark::DoNotOptimize(groups);
        });
    }
    bench::Floors()["group"] = ms / static_cast<double>(state.iterations());
}

void ProductsAndRows(benchmark::State& state) {
    const std::vector<IntegrationProduct> cards = Cards(100'000);
    double ms = 0;
    for (auto _ : state) {
        ms += bench::Ms([&] {
            const std::vector<ShopProduct> products = ShopGoods::Products(cards);
            int64_t missing = 0;
            benchmark::DoNotOptimize(ShopGoods::ChosenRows(products, cards, ShopChoice{}, missing));
        });
    }
    bench::Ratio(state, "group", ms / static_cast<double>(state.iterations()));
}

// The same with the chosen cards copied out, as the tool and the tests take them.
void ProductsAndCopies(benchmark::State& state) {
    const std::vector<IntegrationProduct> cards = Cards(100'000);
    double ms = 0;
    for (auto _ : state) {
        ms += bench::Ms([&] {
            const std::vector<ShopProduct> products = ShopGoods::Products(cards);
            int64_t missing = 0;
            benchmark::DoNotOptimize(ShopGoods::Chosen(products, cards, ShopChoice{}, missing));
        });
    }
    bench::Ratio(state, "group", ms / static_cast<double>(state.iterations()));
}

ShopChoice Fields() {
    ShopChoice choice;
    choice.Fields = {"Артикул", "Название", "Размер", "Цвет", "Штрихкод", "Бренд", "Страна"};
    return choice;
}

void PutFloor(benchmark::State& state) {
    const std::string profile = Profile();
    DataLibrary library(profile);
    const std::vector<IntegrationProduct> cards = Cards(50'000);  // 100,000 rows
    const ShopChoice choice = Fields();
    std::vector<IntegrationProduct> rows;
    for (size_t i = 0; i < cards.size(); i += 1)
        rows.push_back(cards[i]);
    rows.resize(100'000);
    const TableData table = GoodsStore::Table(rows, choice.Fields);
    std::optional<JsonValue> existing;
    double ms = 0;
    for (auto _ : state) {
        ms += bench::Ms([&] { existing = library.Put(table, "integrations", "Ozon", existing); });
    }
    bench::Floors()["put"] = ms / static_cast<double>(state.iterations());
}

// `products` products of one card each: as many rows.
std::vector<IntegrationProduct> OneCardEach(int products) {
    std::vector<IntegrationProduct> cards = Cards(products / 2);
    for (size_t i = 0; i < cards.size(); ++i)
        cards[i].Size += "-" + std::to_string(i % 2);
    return cards;
}

void StoreGoods(benchmark::State& state) {
    DataLibrary library(Profile());
    DaduzSourcesFile sources;
    const std::vector<IntegrationProduct> cards = OneCardEach(100'000);
    const ShopChoice choice = Fields();
    std::optional<std::string> id;
    double ms = 0;
    for (auto _ : state) {
        ms += bench::Ms([&] {
            id = GoodsStore::Store(library, sources, "ozon", "Ozon", "Ozon", cards, choice, id,
                                   MarketClock::Utc(std::chrono::system_clock::now()));
        });
    }
    bench::Ratio(state, "put", ms / static_cast<double>(state.iterations()));
}

// 50,000 products of one card each: the pool's part and the interface thread's apply, each
// timed alone; the apply is the longest the interface loop waits for the store.
void StoreFiftyThousand(benchmark::State& state) {
    DataLibrary library(Profile());
    DaduzSourcesFile sources;
    const std::vector<IntegrationProduct> cards = OneCardEach(50'000);
    std::optional<std::string> id;
    double pool = 0, apply = 0, longest = 0;
    for (auto _ : state) {
        std::optional<GoodsStore::Staged> staged;
        // On a thread of the pool, as the program stages: the table's blocks are that
        // thread's, not the interface thread's.
        pool += bench::Ms([&] {
            std::promise<GoodsStore::Staged> made;
            std::future<GoodsStore::Staged> done = made.get_future();
            Executor::Pool().Post([&] {
                try {
                    made.set_value(GoodsStore::Stage("ozon", "Ozon", cards, Fields(),
                                                     MarketClock::Utc(std::chrono::system_clock::now()),
                                                     library.Folder(), id.value_or("")));
                } catch (...) {
                    made.set_exception(std::current_exception());
                }
            });
            staged = done.get();
        });
        std::vector<JsonValue> retired;
        const double once =
            bench::Ms([&] { id = GoodsStore::Apply(library, sources, *staged, "Ozon 50k", id, &retired); });
        pool += bench::Ms([&] { DataLibrary::RemoveRetired(library.Folder(), retired); });
        apply += once;
        longest = std::max(longest, once);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["pool_ms"] = pool / n;
    state.counters["interface_apply_ms"] = apply / n;
    state.counters["interface_apply_max_ms"] = longest;
    state.counters["goal_ms"] = 16;
}

}  // namespace

BENCHMARK(GroupFloor)->Name("products_200k_cards/unordered_map_floor")->Unit(benchmark::kMillisecond);
BENCHMARK(ProductsAndRows)->Name("products_200k_cards/products_and_rows")->Unit(benchmark::kMillisecond);
BENCHMARK(ProductsAndCopies)->Name("products_200k_cards/products_and_copies")->Unit(benchmark::kMillisecond);
BENCHMARK(PutFloor)->Name("store_100k/put_floor")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StoreGoods)->Name("store_100k/store_goods")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StoreFiftyThousand)->Name("store_50k_goods/pool_then_interface")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
