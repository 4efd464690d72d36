#include <gtest/gtest.h>

#include "integrations/markets/MarketsTestSupport.h"
#include "integrations/markets/OzonConnector.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;
using testing::MarketTest;

const IntegrationKeys kKeys({{"clientId", "123"}, {"apiKey", "test-key"}});

class OzonBoxesTest : public MarketTest {
  protected:
    OzonConnector ozon_{clock_};
};

TEST_F(OzonBoxesTest, OneItemPerSupplyWithItsBoxes) {
    const std::vector<IntegrationShipment> items = Await(ozon_.Items("boxes", kKeys, {}));
    // ASSERT rather than EXPECT, because the loop below indexes the three-element expected array
    // by items.size() and a fourth item would read past its end.
    ASSERT_EQ(items.size(), 3u);
    const struct {
        // The supply id, a colon, then the box ids separated by commas. A supply without boxes
        // keeps the bare colon, as in "124:", which ItemLabels later refuses.
        std::string id;
        std::string title;
        std::string state;
    } expected[] = {
        {"123:111,222", "Заявка 2000012345 · Хоругвино · коробов: 2", "Готова к отгрузке"},
        {"124:", "Заявка 2000012345 · коробов нет — добавьте их в кабинете Ozon",
         "Заполнение данных"},
        {"125:333", "Заявка 2000012346 · Пушкино · коробов: 1", "Заполнение данных"},
    };
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].Id, expected[i].id);
        EXPECT_EQ(items[i].Title, expected[i].title);
        EXPECT_EQ(items[i].State, expected[i].state)
            << "a supply without a state takes its order's";
        EXPECT_FALSE(items[i].ShipBy);
        EXPECT_EQ(items[i].Articles, "");
    }
    // Comparing the whole vector also pins the number of requests: a second list request would
    // fail here even with the right body.
    EXPECT_EQ(Bodies("/v3/supply-order/list"),
              std::vector<std::string>{
                  R"({"filter":{"states":["DATA_FILLING","READY_TO_SUPPLY"]},"limit":100,)"
                  R"("sort_by":"ORDER_CREATION","sort_dir":"DESC","last_id":""})"});
    EXPECT_EQ(Bodies("/v3/supply-order/get"),
              std::vector<std::string>{R"({"order_ids":[9001,9002]})"})
        << "order ids as integers";
    EXPECT_EQ(Bodies("/v1/cargoes/get"),
              std::vector<std::string>{R"({"supply_ids":["123","124","125"]})"})
        << "supply ids as texts";
}

TEST_F(OzonBoxesTest, ListingEdges) {
    // Left open on purpose: a case appends the "json" value and one more brace that closes the
    // route object.
    const std::string list = R"({"service":"ozon","path":"/v3/supply-order/list","json":)";
    const struct {
        std::string routes;
        size_t listRequests;
        // "ok" stands for a call that ended without a problem. The text id "90x1" fails the call,
        // while an object in place of the id array reads as an empty list and still ends as "ok".
        std::string outcome;
    } cases[] = {
        // 99 ids end the listing even with a last id; 100 ask for the next page.
        {list + R"({"order_ids":[)" +
             [] {
                 std::string ids;
                 for (int i = 0; i < 99; ++i)
                     ids += (i ? "," : "") + std::to_string(9001 + i % 2);
                 return ids;
             }() +
             R"(],"last_id":"x"}})",
         1, "ok"},
        {list + R"({"order_ids":[9001],"last_id":""}})", 1, "ok"},
        {list + R"({"order_ids":["90x1"],"last_id":""}})", 1, "Ozon: неверный ответ сервера"},
        {list + R"({"order_ids":{"a":9001},"last_id":7}})", 1, "ok"},
    };
    for (const auto& c : cases) {
        Server().Control(R"({"routes":[)" + c.routes + "]}");
        Server().ClearLog();
        EXPECT_EQ(Problem([&] { Await(ozon_.Items("boxes", kKeys, {})); }), c.outcome)
            << c.routes.substr(0, 120);
        EXPECT_EQ(Requests("/v3/supply-order/list").size(), c.listRequests);
    }
    // Exactly the requested limit of 100 ids, so the page counts as full and its last id alone
    // decides whether another is asked for.
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += (i ? "," : "") + std::to_string(9001 + i % 2);
    const auto page = [&](const std::string& lastId) {
        return R"({"order_ids":[)" + hundred + R"(],"last_id":")" + lastId + R"("})";
    };
    // Fifty full pages, the last without a next one: the whole list, asked for in chunks.
    Server().Control(PagedRoutes("ozon", "/v3/supply-order/list",
                                 Pages(50, [&](int n) { return page(n < 50 ? "p" + std::to_string(n) : ""); })));
    Server().ClearLog();
    // 50 pages of 100 ids make 5,000, half of them 9001 and half 9002. The two orders have three
    // supplies between them, so 2,500 pairs give 7,500 items: repeated order ids are not merged.
    EXPECT_EQ(Await(ozon_.Items("boxes", kKeys, {})).size(), 5000u / 2 * 3) << "each order's supplies";
    EXPECT_EQ(Requests("/v3/supply-order/list").size(), 50u) << "at most 50 pages";
    EXPECT_EQ(Requests("/v3/supply-order/get").size(), 100u) << "5,000 ids in chunks of 50";

    // A last id that does not move, or a fiftieth page that still names a next one: the
    // list is only part of the orders, and each supply of a repeated page would be listed
    // again and again.
    const std::string incomplete = "Ozon вернул неполный список поставок. Обновите список.";
    const auto items = [&] { Await(ozon_.Items("boxes", kKeys, {})); };
    // The pages a, b, a show that a last id is compared with all earlier ones and not just the
    // previous one: the third request brings back "a" and ends the listing. In the last case the
    // ids all differ, so only the limit of 50 pages can stop it.
    const StuckPage refused[] = {
        {"/v3/supply-order/list", {page("more")}, items, incomplete, 2},
        {"/v3/supply-order/list", {page("a"), page("b"), page("a")}, items, incomplete, 3},
        {"/v3/supply-order/list", Pages(50, [&](int n) { return page("p" + std::to_string(n)); }), items, incomplete,
         50},
    };
    for (const StuckPage& c : refused) {
        ExpectStuckPageRefused("ozon", c);
        // The order ids must be complete before the first order is fetched, so a refused listing
        // leaves this path without a request.
        EXPECT_TRUE(Requests("/v3/supply-order/get").empty()) << "no supplies of a part of the list";
    }
}

// The names of a ZIP file's entries, as Python's zipfile reads them.
std::string ZipNames(const std::string& bytes) {
    // The process id keeps test processes that run at the same time from writing to one file.
    const std::string path =
        std::filesystem::temp_directory_path() / ("boxes-" + std::to_string(::getpid()) + ".zip");
    testing::IntegrationsHome::WriteText(path, bytes);
    // The names are joined with spaces and print ends the line, which is why the expected text
    // finishes with a newline.
    const std::string names = testing::IntegrationsHome::Output(
        "/usr/bin/python3 -c 'import sys,zipfile; print(\" "
        "\".join(zipfile.ZipFile(sys.argv[1]).namelist()))' " +
        path);
    std::filesystem::remove(path);
    return names;
}

TEST_F(OzonBoxesTest, BoxLabelsOfTheChosenSupplies) {
    // Two supplies give two PDF parts, so the file as a whole is a ZIP; the single supply further
    // down comes back as a plain PDF.
    IntegrationDaduzFile two =
        Await(ozon_.ItemLabels("boxes", kKeys, {"123:111,222", "125:333"}, {}));
    EXPECT_EQ(two.Extension(), "zip");
    EXPECT_EQ(two.PartExtension(), "pdf");
    ASSERT_EQ(two.Parts().Count(), 2u);
    EXPECT_EQ(ZipNames(*two.Bytes()), "daduz-001.pdf daduz-002.pdf\n");
    EXPECT_EQ(*two.Parts().At(1),
              ReadText(DADUZ_TEST_DATA "/integrations/labels/ozon-boxes-125.pdf"));
    // The ids arrive as text inside "123:111,222" but go out as JSON integers, unlike the supply
    // ids of the boxes request in Items, which stay texts.
    EXPECT_EQ(Bodies("/v1/cargoes-daduz/create"),
              (std::vector<std::string>{
                  R"({"supply_id":123,"cargoes":[{"cargo_id":111},{"cargo_id":222}]})",
                  R"({"supply_id":125,"cargoes":[{"cargo_id":333}]})"}));
    EXPECT_EQ(Bodies("/v1/cargoes-daduz/get")[0], R"({"operation_id":"op-1-123"})");
    ASSERT_TRUE(two.SpoolFolder());
    // The folder outlives the call so that the parts can still be read; Dispose is what removes
    // it.
    two.Dispose();
    EXPECT_TRUE(SpoolFolders().empty());

    const IntegrationDaduzFile one = Await(ozon_.ItemLabels("boxes", kKeys, {"125:333"}, {}));
    EXPECT_EQ(one.Extension(), "pdf");
    one.Dispose();
}

TEST_F(OzonBoxesTest, RefusedBoxLabelsLeaveNoSpool) {
    const std::string create = R"({"service":"ozon","path":"/v1/cargoes-daduz/create","json":)";
    const struct {
        std::vector<std::string> ids;
        std::string control;
        std::string outcome;
        // Requests expected before the call ends. An id without usable boxes is found when its
        // turn comes, not up front: "125:333" followed by "124:" still makes one create and one
        // poll, and the part already fetched must go too.
        size_t creates;
        // A status of FAILED ends polling at once, unless the answer carries a file all the same,
        // which is then taken. Two pending answers mean a third poll, and a job that never
        // finishes is given up after 30.
        size_t polls;
    } cases[] = {
        {{"124:"},
         "{}",
         "В поставке нет коробов: добавьте грузоместа в заявке в кабинете Ozon.",
         0,
         0},
        {{"124"},
         "{}",
         "В поставке нет коробов: добавьте грузоместа в заявке в кабинете Ozon.",
         0,
         0},
        {{"12a:111"},
         "{}",
         "В поставке нет коробов: добавьте грузоместа в заявке в кабинете Ozon.",
         0,
         0},
        {{"123:111:222"},
         "{}",
         "В поставке нет коробов: добавьте грузоместа в заявке в кабинете Ozon.",
         0,
         0},
        {{"123:,,"},
         "{}",
         "В поставке нет коробов: добавьте грузоместа в заявке в кабинете Ozon.",
         0,
         0},
        {{"123:11x"}, "{}", "Ozon: неверный ответ сервера", 0, 0},
        {{"125:333", "124:"},
         "{}",
         "В поставке нет коробов: добавьте грузоместа в заявке в кабинете Ozon.",
         1,
         1},
        {{"123:111"},
         R"({"routes":[)" + create + R"({"operation_id":""}}]})",
         "Ozon не принял задание на этикетки коробов.",
         1,
         0},
        {{"123:111"},
         R"({"switches":{"boxesStatus":"FAILED"}})",
         "Ozon не смог подготовить этикетки коробов.",
         1,
         1},
        {{"123:111"},
         R"({"switches":{"boxesStatus":"FAILED","boxesFileOnFailure":true}})",
         "ok",
         1,
         1},
        {{"123:111"}, R"({"switches":{"boxesPending":2}})", "ok", 1, 3},
        {{"123:111"},
         R"({"switches":{"boxesPending":-1}})",
         "Ozon не подготовил этикетки коробов: превышено время ожидания. Повторите попытку",
         1,
         30},
        {{}, "{}", "Площадка не прислала этикеток.", 0, 0},
    };
    for (const auto& c : cases) {
        Server().Control(c.control);
        Server().ClearLog();
        // The clock is shared by the cases, so pauses left from the one before would be added to
        // this count.
        clock_.pauses.clear();
        // Dispose runs inside the call, so a case that succeeds must leave the spool empty as
        // well.
        EXPECT_EQ(Problem([&] { Await(ozon_.ItemLabels("boxes", kKeys, c.ids, {})).Dispose(); }),
                  c.outcome)
            << c.control;
        EXPECT_EQ(Requests("/v1/cargoes-daduz/create").size(), c.creates) << c.control;
        EXPECT_EQ(Requests("/v1/cargoes-daduz/get").size(), c.polls) << c.control;
        // A poll comes first and a pause follows only while the job is pending. Three polls that
        // end in a file have two pauses between them, a timeout has a pause after each of its 30
        // polls, and a failure has none.
        const size_t pauses = c.polls == 30                      ? 30
                              : c.polls > 0 && c.outcome == "ok" ? c.polls - 1
                                                                 : 0;
        EXPECT_EQ(clock_.pauses.size(), pauses) << c.control;
        EXPECT_TRUE(SpoolFolders().empty()) << "nothing stays of a refused call: " << c.control;
    }
}

}  // namespace
}  // namespace daduz
