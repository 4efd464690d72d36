// A shop's shipment list and its shipments' labels against the marketplaces' stand-in on
// 127.0.0.1: the registered connectors with the services' real host names, certificates
// checked against the stand-in's own authority.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/queue/ShipFetches.h"
#include "app/queue/ShipLoad.h"
#include "core/base/Errors.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "integrations/base/IntegrationSecrets.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "integrations/markets/MarketsTestSupport.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;
using Pages = ShipFetches::Pages;

// One key for the stored token, the shop's status, its saved list, its error and its fetched
// labels.
const std::string kShop = "wildberries";
const std::string kStickers = "/api/v3/orders/stickers";
// A 1 × 1 grey PNG, base64.
const std::string kDot =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNgAAAAAgABSK+kcQAAAABJRU5ErkJggg==";

// A route answering stickers with `count` one-dot stickers; `extra` adds route members.
std::string Stickers(size_t count, const std::string& extra = "") {
    std::string list;
    // The comma goes before each sticker but the first, so a count of 2 gives {…},{…} and 0 gives
    // an empty array.
    for (size_t i = 0; i < count; ++i) {
        list += std::string(i ? "," : "") + R"({"orderId":11,"file":")" + kDot + R"("})";
    }
    // The extra members follow the finished "json" value, so the argument has to bring its own
    // leading comma, as in ,"times":1.
    return R"({"service":"wildberriesMarketplace","path":")" + kStickers +
           R"(","json":{"stickers":[)" + list + "]}" + extra + "}";
}

// One flow's end: its pages or the message it failed with.
struct Outcome {
    // Set last, after the pages or the failure are in place, so whoever sees it true can read the
    // rest.
    bool Done = false;
    Pages Result;
    std::string Failure;
    std::exception_ptr Raised;
};

// Turns a throwing task into a record, so that Done is set on success and failure alike and the
// loop waiting for it ends. The record is written through a plain pointer, so it must stay at its
// address until the task is over.
Task<void> Keep(Task<Pages> task, Outcome* out) {
    try {
        out->Result = co_await std::move(task);
    } catch (const std::exception& e) {
        out->Failure = e.what();
        // The message alone loses the exception's type, which PictureFailure needs to tell what
        // kind of failure it was.
        out->Raised = std::current_exception();
    }
    out->Done = true;
}

std::string Title(const Pages& pages, size_t i) {
    // at() throws when there are fewer pages than the test expects, so the tests check the size
    // first.
    return IntegrationHttp::Text(pages.at(i)->Find("title"));
}

class ShipmentsMarketTest : public testing::MarketTest {
  public:
    static void SetUpTestSuite() {
        MarketTest::SetUpTestSuite();
        // Once for the whole suite, since the definitions do not change from test to test.
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    }

  protected:
    void SetUp() override {
        MarketTest::SetUp();
        const JsonValue catalogue = JsonReader::Parse(ReadText(test::MarketServer::Catalogue()));
        const std::string token =
            IntegrationHttp::Text(catalogue.Find("wildberries")->Find("workToken"));
        IntegrationSecrets::SaveNow(kShop, IntegrationKeys({{"token", token}}));
        IntegrationStatus status;
        status.Shop = "Лавка";
        IntegrationStatusStore::Default().Write(kShop, status);
    }

    // Each call gives a new Screen over the same lists, state and fetches, so what one load
    // changes is seen by the next and by the test. The two callbacks only record that they were
    // called.
    ShipLoad::Screen Screen() {
        return {lists_, state_, fetches_, [this] { ++refreshes_; },
                [this](const std::string& key) { released_.push_back(key); }};
    }
    // Returns when the load has ended, well or badly. A failed load does not throw here but leaves
    // its message in state_.
    void Load(std::chrono::milliseconds limit = ShipLoad::kLimit) {
        Await(ShipLoad::Load(Screen(), kShop, limit));
    }
    // Each list of ids asked for at once, run until all have ended.
    std::vector<Outcome> Ask(const std::vector<std::vector<std::string>>& asks) {
        WorkQueue queue;
        Executor::Scope scope(queue);
        // Sized before the first task starts: each task keeps a pointer to its element, and a
        // vector that grew would move them.
        std::vector<Outcome> out(asks.size());
        for (size_t i = 0; i < asks.size(); ++i) {
            // All the tasks are started before the queue is run to the end, so two asks for the
            // same shipment overlap and can share one fetch.
            Start(Keep(fetches_.ShipmentPages(kShop, asks[i]), &out[i]), queue);
        }
        queue.RunUntil([&] {
            for (const Outcome& o : out) {
                if (!o.Done) {
                    return false;
                }
            }
            return true;
        });
        return out;
    }

    ShipLists lists_;
    ShipLoadState state_;
    ShipFetches fetches_;
    // Counts how often the load asked for the screen to be redrawn.
    int refreshes_ = 0;
    // The keys of the previews a reload let go of, in the order it released them.
    std::vector<std::string> released_;
};

TEST_F(ShipmentsMarketTest, AShopsListIsLoadedAndCached) {
    Load();
    EXPECT_FALSE(state_.Loading());
    EXPECT_EQ(state_.Error(kShop), nullptr);
    EXPECT_EQ(refreshes_, 2) << "once when the load begins, once when it ends";
    const std::optional<ShipList> list = lists_.ShipCached(kShop);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Shipments.size(), 2u);
    EXPECT_EQ(list->Shipments[0].Id, "11");
    // The cache file, read by jq.
    const std::string path = ShipLists::ShipCachePath(kShop);
    // Read by another program, so the file's format is checked apart from the code that wrote it.
    // The filter joins the version and the ids: version 1 with shipments 11 and 12 prints "1
    // 11,12" and jq's newline.
    EXPECT_EQ(Output("jq -r '[.version, (.shipments | map(.id) | join(\",\"))] | join(\" \")' '" +
                     path + "'"),
              "1 11,12\n");
    // A new object has nothing in memory, so its list can only come from the file.
    ShipLists fresh;
    const std::optional<ShipList> again = fresh.ShipCached(kShop);
    ASSERT_TRUE(again) << "read back after a restart";
    EXPECT_EQ(again->Shipments.size(), 2u);
}

TEST_F(ShipmentsMarketTest, AFailedLoadBecomesTheShopsErrorAndKeepsTheList) {
    // A good load first, so that there is a saved list for the failures to leave alone.
    Load();
    // Ends with a comma inside an open object: each case adds its own members and the closing
    // brace.
    const std::string orders = R"({"service":"wildberriesMarketplace","path":"/api/v3/orders",)";
    const struct {
        std::string name;
        std::string control;
        // Empty where the exact words do not matter. Then the test checks only that it is not the
        // time-out's text, so an error page is not reported as a silent server.
        std::string error;
    } cases[] = {
        {"stalled past the limit", R"({"routes":[)" + orders + R"("delay":3,"json":{}}]})",
         std::string("Площадка не отвечает. Повторите попытку позже")},
        {"an HTML error page",
         R"({"routes":[)" + orders + R"("status":502,"text":"<html>Bad gateway</html>"}]})", ""},
    };
    for (const auto& c : cases) {
        Server().Control(c.control);
        // The route's delay of 3 outlasts the 500 ms limit, so the stalled case ends by the limit
        // and not by the late answer.
        Load(500ms);
        ASSERT_NE(state_.Error(kShop), nullptr) << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(*state_.Error(kShop), c.error) << c.name;
        } else {
            EXPECT_NE(*state_.Error(kShop), std::string("Площадка не отвечает. Повторите попытку позже")) << c.name;
        }
        EXPECT_FALSE(state_.Loading()) << c.name;
        const std::optional<ShipList> list = lists_.ShipCached(kShop);
        ASSERT_TRUE(list) << c.name;
        EXPECT_EQ(list->Shipments.size(), 2u) << c.name << ": the saved list stays";
    }
    Server().Control("{}");
    Load();
    EXPECT_EQ(state_.Error(kShop), nullptr) << "a good load clears the error";
}

TEST_F(ShipmentsMarketTest, AServerWhoseCertificateIsNotVouchedForIsRefused) {
    IntegrationNetwork network;
    network.connectTo = Server().ConnectTo();  // the system's anchors only
    IntegrationHttp::UseNetwork(network);
    Load();
    ASSERT_NE(state_.Error(kShop), nullptr);
    EXPECT_FALSE(lists_.ShipCached(kShop)) << "nothing kept, no file written";
    EXPECT_FALSE(std::filesystem::exists(ShipLists::ShipCachePath(kShop)));
    EXPECT_NE(Ask({{"11"}})[0].Failure, "");
    // The stand-in logs each refused handshake, the load's and the fetch's; no request
    // reached it.
    const std::vector<JsonValue> log = RequestsOnceThere(2);
    EXPECT_GE(log.size(), 2u);
    for (const JsonValue& entry : log) {
        EXPECT_EQ(IntegrationHttp::Text(entry.Find("event")), "tls-failed");
        // The client's own TLS alert as the server saw it: the refusal was for the unknown
        // authority and not for some other fault of the connection.
        EXPECT_NE(IntegrationHttp::Text(entry.Find("error")).find("unknown ca"), std::string::npos);
    }
}

TEST_F(ShipmentsMarketTest, WithoutAStoredKeyTheShopIsToldToConnectAgain) {
    IntegrationSecrets::DeleteNow(kShop);
    Load();
    ASSERT_NE(state_.Error(kShop), nullptr);
    EXPECT_EQ(*state_.Error(kShop),
              "Ключ Wildberries не найден. Подключите магазин заново в «Интеграциях».");
    // The stand-in may still be logging a refused handshake of the case before: only a
    // request that reached it counts.
    for (const JsonValue& entry : Requests())
        EXPECT_EQ(IntegrationHttp::Text(entry.Find("event")), "tls-failed") << JsonWriter::Compact(entry);
    EXPECT_EQ(Ask({{"11"}})[0].Failure,
              "Ключ Wildberries не найден. Подключите магазин заново в «Интеграциях».");
}

TEST_F(ShipmentsMarketTest, OneLoadAtATime) {
    // The delay keeps the first load under way while the second is started.
    Server().Control(
        R"({"routes":[{"service":"wildberriesMarketplace","path":"/api/v3/orders","delay":1,"json":{"orders":[],"next":0}}]})");
    WorkQueue queue;
    Executor::Scope scope(queue);
    bool first = false;
    bool second = false;
    // Takes the task and the flag as parameters, because a coroutine keeps copies of its
    // parameters in its frame but not a lambda's captures.
    const auto run = [](Task<void> task, bool* done) -> Task<void> {
        co_await std::move(task);
        *done = true;
    };
    Start(run(ShipLoad::Load(Screen(), kShop), &first), queue);
    // The flag is up before the queue has run at all. That is what lets the second load see the
    // first and end without a request.
    EXPECT_TRUE(state_.Loading());
    Start(run(ShipLoad::Load(Screen(), kShop), &second), queue);
    queue.RunUntil([&] { return first && second; });
    EXPECT_EQ(Requests("/api/v3/orders").size(), 1u) << "the second load did nothing";
    EXPECT_FALSE(state_.Loading());
}

TEST_F(ShipmentsMarketTest, AShipmentsLabelsAreFetchedOnceForPreviewAndPrint) {
    // Shipment 11 is in both asks and 12 in one, so three wanted labels should cost two requests.
    const std::vector<Outcome> both = Ask({{"11"}, {"11", "12"}});
    ASSERT_EQ(both[0].Failure, "");
    ASSERT_EQ(both[1].Failure, "");
    ASSERT_EQ(both[0].Result.size(), 1u);
    ASSERT_EQ(both[1].Result.size(), 2u);
    // The pages are pointers, so equality means one shared object and not two pages with like
    // contents.
    EXPECT_EQ(both[0].Result[0], both[1].Result[0]) << "the same page, not a second fetch";
    EXPECT_EQ(Title(both[1].Result, 0), "Wildberries · Лавка · 11 · 1");
    EXPECT_EQ(Title(both[1].Result, 1), "Wildberries · Лавка · 12 · 1");
    const std::vector<std::string> bodies = Bodies(kStickers);
    // One request for each shipment, even where one ask named two.
    EXPECT_EQ(bodies, (std::vector<std::string>{R"({"orders":[11]})", R"({"orders":[12]})"}));
    const std::vector<JsonValue> asked = Requests(kStickers);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(IntegrationHttp::Text(asked[0].Find("query")), "type=png&width=58&height=40")
        << "the connector's first label size";
    EXPECT_TRUE(SpoolFolders().empty()) << "the label files' spools are released";

    // Still two requests, although both earlier flows had ended. After the reload below the same
    // ask makes a third.
    Ask({{"12"}});
    EXPECT_EQ(Requests(kStickers).size(), 2u) << "a finished fetch is reused";
    Load();
    EXPECT_EQ(fetches_.Fetched(kShop), std::vector<std::string>{}) << "a reload forgets them";
    Ask({{"12"}});
    EXPECT_EQ(Requests(kStickers).size(), 3u);
}

TEST_F(ShipmentsMarketTest, AFailedFetchIsForgottenAndTriedAgain) {
    Server().Control(R"({"routes":[{"service":"wildberriesMarketplace","path":")" + kStickers +
                     R"(","status":500,"text":"oops","times":1}]})");
    const std::vector<Outcome> first = Ask({{"11"}, {"11"}});
    EXPECT_NE(first[0].Failure, "");
    EXPECT_EQ(first[1].Failure, first[0].Failure) << "both waited for the one fetch";
    EXPECT_EQ(Requests(kStickers).size(), 1u);
    EXPECT_TRUE(fetches_.Fetched(kShop).empty());
    // Works only because the failure was not kept: a remembered one would come back without a
    // second request.
    const std::vector<Outcome> again = Ask({{"11"}});
    EXPECT_EQ(again[0].Failure, "");
    EXPECT_EQ(again[0].Result.size(), 1u);
    EXPECT_EQ(Requests(kStickers).size(), 2u);
}

TEST_F(ShipmentsMarketTest, NoMoreThanAThousandPages) {
    const std::string tooMany("Слишком много этикеток в файле.");
    // One shipment's file of 1,001 pages; two of 600 and 500, each within the limit alone.
    Server().Control(R"({"routes":[)" + Stickers(1001) + "]}");
    EXPECT_EQ(Ask({{"11"}})[0].Failure, tooMany);
    EXPECT_TRUE(fetches_.Fetched(kShop).empty());
    Server().Control(R"({"routes":[)" + Stickers(1000) + "]}");
    EXPECT_EQ(Ask({{"11"}})[0].Result.size(), 1000u);
    // The first request gets 600 stickers and the next 500, so neither file is over the limit but
    // the 1100 pages together are. The ids are new, since 11 is still held from the ask before and
    // would not be requested.
    Server().Control(R"({"routes":[)" + Stickers(600, R"(,"times":1)") + "," + Stickers(500) +
                     "]}");
    const std::vector<Outcome> two = Ask({{"12", "13"}});
    EXPECT_EQ(two[0].Failure, tooMany);
    EXPECT_TRUE(SpoolFolders().empty());
}

TEST_F(ShipmentsMarketTest, AFetchThatFailsSaysWhyAndLeavesNoSpool) {
    const std::string route =
        R"({"service":"wildberriesMarketplace","path":")" + kStickers + R"(",)";
    const struct {
        std::string name;
        std::string control;
        // Empty where any text will do; the test still requires that there is one.
        std::string preview;  // the shop's error when the preview asked
    } cases[] = {
        {"stalled past the limit", R"({"routes":[)" + route + R"("delay":3,"json":{}}]})",
         "Этикетка 11: площадка не ответила."},
        {"a picture that is no PNG",
         R"({"routes":[)" + route + R"("json":{"stickers":[{"orderId":11,"file":"AAAA"}]}}]})",
         "Этикетка 11: " + std::string("Не удалось прочитать этикетку площадки.")},
        {"an HTML error page",
         R"({"routes":[)" + route + R"("status":503,"text":"<html>down</html>"}]})", ""},
    };
    // Holds for the cases below, so the stalled one ends after half a second and not after the
    // route's delay of 3.
    fetches_.SetLimitForTesting(500ms);
    for (const auto& c : cases) {
        Server().Control(c.control);
        const Outcome out = Ask({{"11"}})[0];
        ASSERT_TRUE(out.Raised) << c.name;
        // The picture's error is made from the exception itself, with the shipment's id put before
        // the reason, as in "Этикетка 11: …".
        const std::optional<std::string> preview = ShipLoadState::PictureFailure("11", out.Raised);
        ASSERT_TRUE(preview) << c.name << ": a failure of the marketplace kinds";
        if (!c.preview.empty()) {
            EXPECT_EQ(*preview, c.preview) << c.name;
        }
        EXPECT_TRUE(SpoolFolders().empty()) << c.name;
        EXPECT_TRUE(fetches_.Fetched(kShop).empty()) << c.name;
    }
}

TEST_F(ShipmentsMarketTest, AReloadLetsGoOfTheShopsPreviews) {
    ASSERT_EQ(Ask({{"11"}, {"12"}})[1].Failure, "");
    for (const std::string id : {"11", "12"}) {
        // Brings each preview to the state of one asked for and shown, so the reload has something
        // to let go of. The key is the shop and the id joined by "#".
        state_.Request(ShipLoadState::PictureKey(kShop, id));
        state_.Picture(ShipLoadState::PictureKey(kShop, id), true);
    }
    Load();
    EXPECT_EQ(released_, (std::vector<std::string>{"wildberries#11", "wildberries#12"}));
    // True means the picture has to be asked for: the reload forgot the earlier request along with
    // the picture.
    EXPECT_TRUE(state_.Request("wildberries#11")) << "the preview is asked for again";
}

}  // namespace
}  // namespace daduz
