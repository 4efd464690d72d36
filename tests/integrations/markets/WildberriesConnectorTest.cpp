/*
 * Runs the Wildberries connector against a local market server that logs requests and can be told,
 * through Control, to answer differently. The tests follow the connector from reading a token,
 * through the account check, to card lists, assembly orders and stickers. Most compare both the
 * result and the logged requests, so the log is cleared before a new scenario whose requests are
 * counted. Pauses are recorded by the fixture's clock, and sticker files have to be disposed
 * before the spool is expected to be empty.
 */
#include "integrations/markets/WildberriesConnector.h"

#include <gtest/gtest.h>

#include "core/base/Base64.h"
#include "integrations/markets/MarketsTestSupport.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;
using testing::MarketTest;

// Encodes text as base64url without padding, the form a token's parts take. The 7 bytes of {"a":1}
// give 12 base64 characters, of which the two closing "=" are dropped, leaving 10.
std::string Part(const std::string& json) {
    const std::string b64 =
        Base64::Encode({reinterpret_cast<const uint8_t*>(json.data()), json.size()});
    std::string url;
    for (const char c : b64) {
        if (c != '=') {
            url.push_back(c == '+' ? '-' : c == '/' ? '_' : c);
        }
    }
    return url;
}

// A token of the three dot-separated parts with this payload.
std::string TokenWith(const std::string& payload) {
    // The first and third parts are the same for each token made here, so only the payload can
    // change what is read from it.
    return Part(R"({"alg":"ES256"})") + "." + Part(payload) + ".c2ln";
}

// Reads the token from the test server's catalogue file, so the tests hold no second copy that
// could drift from it. The name passed is the key inside the "wildberries" object.
std::string CatalogueToken(const char* which) {
    const JsonValue catalogue =
        JsonReader::Parse(testing::IntegrationsHome::ReadText(test::MarketServer::Catalogue()));
    return IntegrationHttp::Text(catalogue.Find("wildberries")->Find(which));
}

// Holds one connector and two sets of keys, one for a test token and one for a working token. The
// clock is inherited, so it exists before the connector that is built on it.
class WildberriesTest : public MarketTest {
  protected:
    void SetUp() override {
        MarketTest::SetUp();
        clock_.Set(std::chrono::system_clock::now());  // the stand-in checks the orders' dateFrom
    }
    WildberriesConnector wb_{clock_};
    const IntegrationKeys test_{{"token", CatalogueToken("testToken")}};
    // The spaces are deliberate padding: calls made with these keys succeed only if blanks around
    // a token do no harm.
    const IntegrationKeys work_{{"token", " " + CatalogueToken("workToken") + " "}};

    // Gives "service path" for each logged request in log order, so comparing the whole vector
    // checks the order of the calls and also that there was no extra one.
    static std::vector<std::string> Services() {
        std::vector<std::string> out;
        for (const JsonValue& entry : Requests()) {
            out.push_back(IntegrationHttp::Text(entry.Find("service")) + " " +
                          IntegrationHttp::Text(entry.Find("path")));
        }
        return out;
    }
};

TEST_F(WildberriesTest, WhatATokenSaysOfItself) {
    // Only a JSON true marks a test token; the text "true" and the number 1 do not. The expiry
    // must be a plain whole number of seconds within range: 1893456000 is the start of 2030, while
    // 1.5e9, a quoted number and 99999999999999, some three million years ahead, give none. A
    // payload that isn't an object, broken JSON, bad base64 or two parts instead of three yield no
    // facts and no exception.
    const struct {
        std::string token;
        bool test;
        std::optional<std::string> expires;
    } cases[] = {
        {TokenWith(R"({"t":true,"exp":1893456000})"), true, "2030-01-01T00:00:00.0000000+00:00"},
        {TokenWith(R"({"t":"true","exp":1893456000})"), false, "2030-01-01T00:00:00.0000000+00:00"},
        {TokenWith(R"({"t":1})"), false, std::nullopt},
        {TokenWith(R"({"exp":1.5e9})"), false, std::nullopt},
        {TokenWith(R"({"exp":"1893456000"})"), false, std::nullopt},
        {TokenWith(R"({"exp":99999999999999})"), false, std::nullopt},
        {TokenWith(R"([true])"), false, std::nullopt},
        {TokenWith(R"({"t":true)"), false, std::nullopt},
        {Part(R"({"a":1})") + ".@@@@." + Part("x"), false, std::nullopt},
        {Part(R"({"t":true})") + "." + Part(R"({"t":true})"), false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const WildberriesConnector::TokenFacts facts = WildberriesConnector::Facts(c.token);
        EXPECT_EQ(facts.Test, c.test) << c.token;
        // Both sides become optional text, so a missing expiry is compared as nullopt rather than
        // dereferenced.
        EXPECT_EQ(
            facts.ExpiresAt ? std::optional<std::string>(facts.ExpiresAt->Text()) : std::nullopt,
            c.expires)
            << c.token;
    }
}

TEST_F(WildberriesTest, ATestTokenGoesToTheSandboxesAndNeverAsksForTheSeller) {
    // The shop name is a fixed text here, because with a test token the seller's name is not
    // requested.
    const IntegrationAccount test = Await(wb_.Check(test_, {}));
    EXPECT_EQ(test.Shop, "Тестовый магазин Wildberries");
    EXPECT_EQ(*test.Lines,
              (std::vector<std::string>{"Тестовый токен Wildberries",
                                        "Связь с разделами «Контент» и «Маркетплейс» есть."}));
    EXPECT_TRUE(test.Test);
    ASSERT_TRUE(test.ExpiresAt);
    EXPECT_EQ(test.ExpiresAt->Text(), "2030-01-01T00:00:00.0000000+00:00");
    // Both sections are pinged, content first, and no request goes to the common service.
    EXPECT_EQ(Services(), (std::vector<std::string>{"wildberriesContentSandbox /ping",
                                                    "wildberriesMarketplaceSandbox /ping"}));
    EXPECT_EQ(IntegrationHttp::Text(Requests()[0].Find("host")),
              "content-api-sandbox.wildberries.ru");
    EXPECT_EQ(IntegrationHttp::Text(Requests()[0].Find("headers")->Find("authorization")),
              CatalogueToken("testToken"))
        << "the token as it is, without a prefix";

    // The log keeps growing until cleared, so without this the next comparison would also see the
    // two sandbox pings.
    Server().ClearLog();
    const IntegrationAccount work = Await(wb_.Check(work_, {}));
    EXPECT_EQ(work.Shop, "ИП Петров");
    EXPECT_EQ(work.Lines->front(), "Рабочий токен.");
    EXPECT_FALSE(work.Test);
    // The seller request takes the place of the content ping, so a working token also costs two
    // requests.
    EXPECT_EQ(Services(), (std::vector<std::string>{"wildberriesCommon /api/v1/seller-info",
                                                    "wildberriesMarketplace /ping"}));

    Server().ClearLog();
    // With the shop already known there is no reason to ask for the seller, and the content ping
    // comes back in its place.
    EXPECT_EQ(Await(wb_.Check(work_.WithKnownShop("Моя лавка"), {})).Shop, "Моя лавка");
    EXPECT_EQ(Services(), (std::vector<std::string>{"wildberriesContent /ping",
                                                    "wildberriesMarketplace /ping"}));

    // "t" as the text "true" is a working token; an unnamed seller gets the service's name.
    const std::string textTrue = TokenWith(R"({"t":"true"})");
    // The made-up token is entered in the server's catalogue before it is used; it isn't one of
    // the catalogue's own two tokens.
    Server().Control(R"({"catalogue":{"wildberries":{"tokens":[")" + textTrue + R"("]}}})");
    Server().ClearLog();
    EXPECT_EQ(Await(wb_.Check(IntegrationKeys({{"token", textTrue}}), {})).Shop,
              "Магазин Wildberries");
    EXPECT_EQ(Services().front(), "wildberriesCommon /api/v1/seller-info");
    // A token of blanks alone counts as not filled in.
    EXPECT_EQ(Problem([&] {
                  Await(wb_.Check(IntegrationKeys({{"token", "  "}}), {}));
              }),
              "Заполните: Токен.");
}

// In HTTP a line break ends a header, so the text after it would be read as a header of its own.
// The connector must therefore refuse the token before the first request, not clean it up and go
// on.
TEST_F(WildberriesTest, ATokenWithALineBreakAddsNoHeaderOfItsOwn) {
    const IntegrationKeys pasted(
        {{"token", CatalogueToken("workToken") + "\r\nX-Forwarded-For: 1.2.3.4"}});
    try {
        Await(wb_.Check(pasted, {}));
        // This records a failure without throwing, so the catch below handles only what the
        // connector itself raised.
        ADD_FAILURE() << "a token with a line break was sent";
    } catch (const IntegrationProblem& problem) {
        EXPECT_STREQ(problem.what(), "Wildberries: ключ содержит перевод строки или другой служебный символ. "
                                     "Скопируйте ключ из кабинета продавца ещё раз.");
    }
    EXPECT_TRUE(Requests().empty()) << "nothing is sent";
}

TEST_F(WildberriesTest, CardsGiveOneProductPerSizeAndBarcode) {
    const std::vector<IntegrationProduct> products = Await(wb_.Products(work_, {}));
    ASSERT_EQ(products.size(), 4u);
    EXPECT_EQ(products[0].Barcode, "2000000000015");
    EXPECT_EQ(products[1].Barcode, "2000000000022");
    EXPECT_EQ(products[2].Barcode, "") << "a size without skus gives one product without a barcode";
    EXPECT_EQ(products[2].Size, "L");
    // This compares the shared pointers, not the contents: an equal copy of the map would not
    // pass.
    EXPECT_EQ(products[0].Properties, products[2].Properties) << "one map for the card";
    EXPECT_EQ(products[0].Color, "белый, синий")
        << "the exact name wins over one that only begins with it";
    const std::map<std::string, std::string> shirt = {{"Бренд", "Ситец"},
                                                      {"Плотность", "180"},
                                                      {"Состав", "хлопок"},
                                                      {"Цвет", "белый, синий"},
                                                      {"Цвет основной", "серый"}};
    // The whole map is compared, so a characteristic that is missing, added or joined differently
    // fails the test.
    EXPECT_EQ(products[0].All(), shirt);
    EXPECT_EQ(products[3].Size, "") << "size 0 is no size";
    EXPECT_EQ(products[3].Color, "") << "a colour given as one text is not taken";
    EXPECT_EQ(products[3].All().at("Цвет"), "чёрный");
    EXPECT_EQ(products[3].All().count("Бренд"), 0u);
    // One request is enough for this short list, and the first cursor carries only the limit, with
    // no position to continue from.
    EXPECT_EQ(
        Bodies("/content/v2/get/cards/list"),
        std::vector<std::string>{
            R"({"settings":{"sort":{"ascending":true},"cursor":{"limit":100},"filter":{"withPhoto":-1}}})"});
    EXPECT_TRUE(clock_.pauses.empty());

    // Both names match "Цвет" when case is ignored, so the earlier one supplies the colour. Its
    // three items are joined with ", ": the empty one keeps its place and the number 7 becomes
    // text, giving "a, , 7".
    const JsonValue card = JsonReader::Parse(
        R"({"vendorCode":"A","characteristics":[{"name":"цвет","value":["a","",7]},{"name":"Цвет","value":["b"]}],"sizes":[{"skus":["1"]}]})");
    std::vector<IntegrationProduct> one;
    WildberriesConnector::AddCard(one, card);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Color, "a, , 7") << "the first exact match, its items as they come";
    // AddCard appends to the vector it is given. Sizes that are an object, or a card that is an
    // array, add nothing and raise nothing, so the one product from before remains.
    WildberriesConnector::AddCard(one, JsonReader::Parse(R"({"vendorCode":"B","sizes":{}})"));
    WildberriesConnector::AddCard(one, JsonReader::Parse(R"([1,2])"));
    EXPECT_EQ(one.size(), 1u) << "a card without sizes gives nothing";
}

TEST_F(WildberriesTest, CardPagesAndTheirPauses) {
    const std::string list =
        R"({"service":"wildberriesContent","path":"/content/v2/get/cards/list","json":)";
    // 250 cards come as 100, 100 and 50. 200 cards also need three requests, since the second page
    // is full and only the empty third one shows the end. A total of 99 ends the list whatever
    // number of cards came with it, and a page without cards ends it even with a total of 100 or
    // no cursor.
    const struct {
        std::string control;
        // The keys decide the pause: 650 ms between pages with the working token, 1100 ms with the
        // test token.
        const IntegrationKeys* keys;
        size_t products;
        size_t pages;
        std::chrono::milliseconds pause;
    } cases[] = {
        {R"({"switches":{"synthetic":{"wbCards":{"count":250}}}})", &work_, 250, 3, 650ms},
        {R"({"switches":{"synthetic":{"wbCards":{"count":200}}}})", &test_, 200, 3, 1100ms},
        {R"({"routes":[)" + list +
             R"({"cards":[{"sizes":[{"skus":["1"]}]}],"cursor":{"total":99}}}]})",
         &work_, 1, 1, 0ms},
        {R"({"routes":[)" + list + R"({"cards":[],"cursor":{"total":100}}}]})", &work_, 0, 1, 0ms},
        {R"({"routes":[)" + list + R"({"cards":[]}}]})", &work_, 0, 1, 0ms},
    };
    for (const auto& c : cases) {
        Server().Control(c.control);
        Server().ClearLog();
        // The clock is shared by the cases, so pauses left from the previous one would be counted
        // again.
        clock_.pauses.clear();
        EXPECT_EQ(Await(wb_.Products(*c.keys, {})).size(), c.products) << c.control;
        const std::vector<JsonValue> pages = Requests("/content/v2/get/cards/list");
        EXPECT_EQ(pages.size(), c.pages) << c.control;
        // Three pages mean two pauses. With a single page the expected vector is empty, so the 0
        // ms in those cases is never compared.
        EXPECT_EQ(clock_.pauses, std::vector<std::chrono::milliseconds>(c.pages - 1, c.pause))
            << "a pause before each further page";
        if (c.pages > 1) {
            const JsonValue* cursor = pages[1].Find("json")->Find("settings")->Find("cursor");
            EXPECT_EQ(IntegrationHttp::Text(cursor->Find("nmID")), "1000099")
                << "the last card's number as it came";
            // The raw body is searched as well, because parsed JSON would not show that the number
            // is sent unquoted and the time keeps its six decimals.
            EXPECT_NE(
                IntegrationHttp::Text(pages[1].Find("body"))
                    .find(
                        R"("cursor":{"limit":100,"updatedAt":"2026-01-01T00:00:00.000099Z","nmID":1000099})"),
                std::string::npos);
        }
    }
    // A page holding more cards than it asked for (100) is no answer to it: page after page
    // of such filled the memory.
    std::string cards;
    // Builds 101 cards, one more than the limit of 100, with a comma before each card but the
    // first.
    for (int i = 0; i < 101; ++i)
        cards += std::string(i ? "," : "") + R"({"sizes":[{"skus":[")" + std::to_string(i) + R"("]}]})";
    Server().Control(R"({"routes":[)" + list + R"({"cards":[)" + cards + R"(],"cursor":{"total":101}}}]})");
    Server().ClearLog();
    EXPECT_EQ(Problem([&] { Await(wb_.Products(work_, {})); }),
              "Wildberries вернул неполный список товаров. Обновите список.");
    // The refusal comes at the first oversized page; no second one is requested.
    EXPECT_EQ(Requests("/content/v2/get/cards/list").size(), 1u);
}

// A card page whose count is not the number the service gives, a cursor sent before, or a
// thousandth page that still asks for the next: what came is only part of the cards.
TEST_F(WildberriesTest, ACardListThatCannotBeHadWholeIsRefused) {
    const auto page = [](const std::string& cursor) {
        return R"({"cards":[{"sizes":[{"skus":["1"]}]}],"cursor":)" + cursor + "}";
    };
    // A total of 100 says that more cards follow, so each page built here makes the connector ask
    // again with this number in the cursor.
    const auto at = [&](int nmId) {
        return page(R"({"updatedAt":"2026-01-01T00:00:00Z","nmID":)" + std::to_string(nmId) + R"(,"total":100})");
    };
    const auto products = [&] { Await(wb_.Products(work_, {})); };
    const std::string incomplete = "Wildberries вернул неполный список товаров. Обновите список.";
    const std::string path = "/content/v2/get/cards/list";
    // The last value is the number of requests expected before the refusal. A total that is text,
    // null or too large, or a cursor that is no object, is refused at once. The page with number 5
    // served again is caught on the second request. In 5, 6, 5 the repeat is not of the page just
    // before, so comparing with the previous cursor alone would miss it. A thousand different
    // cursors run into the page limit.
    const StuckPage cases[] = {
        {path, {page(R"({"total":"100"})")}, products, incomplete, 1},
        {path, {page(R"({"total":3000000000})")}, products, incomplete, 1},
        {path, {page(R"({"total":1e308})")}, products, incomplete, 1},
        {path, {page(R"({"total":null})")}, products, incomplete, 1},
        {path, {page("7")}, products, incomplete, 1},
        {path, {at(5)}, products, incomplete, 2},
        {path, {at(5), at(6), at(5)}, products, incomplete, 3},
        {path, Pages(1000, at), products, incomplete, 1000},
    };
    for (const StuckPage& c : cases) ExpectStuckPageRefused("wildberriesContent", c);
}

TEST_F(WildberriesTest, AssemblyOrdersBeingAssembledOrDelivered) {
    // The server holds three orders, 11, 12 and 13. The statuses come from a second request, and
    // an order's status decides whether it is returned and under which state.
    const std::vector<IntegrationShipment> orders = Await(wb_.Shipments(work_, {}));
    ASSERT_EQ(orders.size(), 2u) << "the new order is left out";
    EXPECT_EQ(orders[0].Id, "11");
    EXPECT_EQ(orders[0].Title, "Артикул SHIRT-1");
    EXPECT_EQ(orders[0].State, "На сборке");
    EXPECT_EQ(orders[0].Articles, "SHIRT-1");
    EXPECT_EQ(orders[1].State, "В доставке");
    EXPECT_FALSE(orders[1].ShipBy);
    const std::vector<JsonValue> pages = Requests("/api/v3/orders");
    ASSERT_EQ(pages.size(), 2u) << "the page after the last one comes back empty";
    // The period starts 720 hours, or 30 days, before the clock's time, in whole Unix seconds. The
    // clock stands still between the call and this line, so the two values can be compared
    // exactly.
    const std::string from = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>((clock_.Now() - 720h).time_since_epoch())
            .count());
    EXPECT_EQ(IntegrationHttp::Text(pages[0].Find("query")), "limit=1000&next=0&dateFrom=" + from);
    // One status request covers the ids of the whole list, sent as numbers.
    EXPECT_EQ(Bodies("/api/v3/orders/status"), std::vector<std::string>{R"({"orders":[11,12,13]})"})
        << "the ids as they came";

    // With one order to a page the three orders take three requests, and the empty page after them
    // makes four.
    Server().Control(R"({"switches":{"wbOrderPage":1}})");
    Server().ClearLog();
    EXPECT_EQ(Await(wb_.Shipments(work_, {})).size(), 2u);
    EXPECT_EQ(Requests("/api/v3/orders").size(), 4u);
}

TEST_F(WildberriesTest, AnIncompleteListReturnsNothing) {
    const std::string orders =
        R"({"service":"wildberriesMarketplace","path":"/api/v3/orders","json":)";
    const std::string status =
        R"({"service":"wildberriesMarketplace","path":"/api/v3/orders/status","json":)";
    // The count covers requests for the order list only, not for statuses. A repeated "next" is
    // noticed on the second page, an endless list stops at 1000. Orders that are missing, not an
    // array, not objects or without an id are refused on the first page, as is a "next" that is
    // negative, text, fractional or too large: 9223372036854775808 is one more than a signed
    // 64-bit number holds. In the two status cases the list itself came whole in two pages, but an
    // order without a status, or with a blank one, still refuses the result.
    const struct {
        std::string control;
        size_t pages;
    } cases[] = {
        {R"({"switches":{"wbRepeatNext":true,"wbOrderPage":1}})", 2},
        {R"({"switches":{"wbEndless":true}})", 1000},
        {R"({"routes":[)" + orders + R"({"next":0}}]})", 1},
        {R"({"routes":[)" + orders + R"({"orders":{"id":1},"next":0}}]})", 1},
        {R"({"routes":[)" + orders + R"({"orders":[7],"next":0}}]})", 1},
        {R"({"routes":[)" + orders + R"({"orders":[{"article":"A"}],"next":0}}]})", 1},
        {R"({"routes":[)" + orders + R"({"orders":[{"id":1}],"next":-1}}]})", 1},
        {R"({"routes":[)" + orders + R"({"orders":[{"id":1}],"next":"0"}}]})", 1},
        {R"({"routes":[)" + orders + R"({"orders":[{"id":1}],"next":1.5}}]})", 1},
        {R"({"routes":[)" + orders + R"({"orders":[{"id":1}],"next":1e308}}]})", 1},
        {R"({"routes":[)" + orders + R"({"orders":[{"id":1}],"next":9223372036854775808}}]})", 1},
        {R"({"routes":[)" + status + R"({"orders":[{"id":11,"supplierStatus":"confirm"}]}}]})", 2},
        {R"({"routes":[)" + status +
             R"({"orders":[{"id":11,"supplierStatus":"confirm"},{"id":12,"supplierStatus":" "},{"id":13,"supplierStatus":"new"}]}}]})",
         2},
    };
    for (const auto& c : cases) {
        Server().Control(c.control);
        Server().ClearLog();
        EXPECT_EQ(Problem([&] { Await(wb_.Shipments(work_, {})); }),
                  "Wildberries вернул неполный список отправлений. Обновите список.")
            << c.control;
        EXPECT_EQ(Requests("/api/v3/orders").size(), c.pages) << c.control;
    }
}

// What could be read back from a label file: the archive's entry names as printed, on one line,
// and one code per picture. The names stay empty when the file is not a ZIP.
struct Read {
    std::string names;
    std::vector<std::string> codes;
};

// The ZIP's entry names by Python's zipfile, and what ZXingReader finds in each picture.
Read ReadBack(const IntegrationDaduzFile& file) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wb-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Read read;
    if (file.Extension() == "zip") {
        testing::IntegrationsHome::WriteText(folder / "all.zip", *file.Bytes());
        read.names = testing::IntegrationsHome::Output(
            "/usr/bin/python3 -c 'import sys,zipfile; print(\" "
            "\".join(zipfile.ZipFile(sys.argv[1]).namelist()))' " +
            (folder / "all.zip").string());
    }
    // The pictures are taken from the file's parts, not unpacked from the archive, so this works
    // the same for a single PNG.
    for (size_t i = 0; i < file.Parts().Count(); ++i) {
        const std::filesystem::path png = folder / (std::to_string(i) + ".png");
        testing::IntegrationsHome::WriteText(png, *file.Parts().At(i));
        const std::string out = testing::IntegrationsHome::Output("ZXingReader " + png.string());
        // The searched label is 13 characters long with its opening quote, so the code starts at
        // +13 and runs to the next quote. If the label isn't found, the reader's whole output is
        // kept, and the failed comparison then shows what it said.
        const size_t at = out.find("Text:       \"");
        read.codes.push_back(
            at == std::string::npos ? out : out.substr(at + 13, out.find('"', at + 13) - at - 13));
    }
    std::filesystem::remove_all(folder);
    return read;
}

TEST_F(WildberriesTest, StickersOfTheChosenSize) {
    const JsonValue catalogue = JsonReader::Parse(ReadText(test::MarketServer::Catalogue()));
    std::vector<std::string> codes;
    for (const JsonValue& code : catalogue.Find("codes")->Find("wildberries")->Items()) {
        codes.push_back(code.AsString());  // with the GS before 93, as a scanner gives it
    }
    // Several stickers come as a ZIP of PNGs, numbered from 001 in the order of the parts.
    const IntegrationDaduzFile three = Await(wb_.Labels(work_, {"11", "12", "13"}, "58x40", {}));
    EXPECT_EQ(three.Extension(), "zip");
    EXPECT_EQ(three.PartExtension(), "png");
    ASSERT_TRUE(three.PartSizeMm());
    EXPECT_EQ(*three.PartSizeMm(), IntegrationDaduzFile::SizeMm(58, 40));
    const Read read = ReadBack(three);
    EXPECT_EQ(read.names, "daduz-001.png daduz-002.png daduz-003.png\n");
    EXPECT_EQ(read.codes, codes) << "each sticker carries its marking code";
    EXPECT_EQ(IntegrationHttp::Text(Requests("/api/v3/orders/stickers")[0].Find("query")),
              "type=png&width=58&height=40");
    EXPECT_EQ(Bodies("/api/v3/orders/stickers"),
              std::vector<std::string>{R"({"orders":[11,12,13]})"});
    // Dispose comes after the reading, and it is needed: the check at the end of the test expects
    // no spool folder to remain.
    three.Dispose();

    // A single sticker comes as a plain PNG, not a ZIP. A size the connector doesn't know falls
    // back to 58x40, both in the request and in the size the file reports.
    const struct {
        std::string size;
        std::string query;
        IntegrationDaduzFile::SizeMm mm;
    } sizes[] = {{"40x30", "type=png&width=40&height=30", {40, 30}},
                 {"unknown", "type=png&width=58&height=40", {58, 40}}};
    for (const auto& c : sizes) {
        Server().ClearLog();
        const IntegrationDaduzFile one = Await(wb_.Labels(work_, {"12"}, c.size, {}));
        EXPECT_EQ(one.Extension(), "png");
        EXPECT_EQ(*one.PartSizeMm(), c.mm);
        EXPECT_EQ(IntegrationHttp::Text(Requests("/api/v3/orders/stickers")[0].Find("query")),
                  c.query);
        one.Dispose();
    }

    // Ids go in requests of 100.
    std::vector<std::string> many = {"11"};
    // Makes 150 ids in total, 11 and then 500 to 648, which split into requests of 100 and 50.
    for (int i = 0; i < 149; ++i)
        many.push_back(std::to_string(500 + i));
    Server().ClearLog();
    const IntegrationDaduzFile chunked = Await(wb_.Labels(work_, many, "58x40", {}));
    // Only order 11 gets a sticker. The ids that got none don't fail the call as long as at least
    // one sticker came.
    EXPECT_EQ(chunked.Parts().Count(), 1u);
    const std::vector<JsonValue> requests = Requests("/api/v3/orders/stickers");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Find("json")->Find("orders")->Size(), 100u);
    EXPECT_EQ(requests[1].Find("json")->Find("orders")->Size(), 50u);
    chunked.Dispose();
    EXPECT_TRUE(SpoolFolders().empty());
}

TEST_F(WildberriesTest, RefusedStickersLeaveNoSpool) {
    const std::string stickers =
        R"({"service":"wildberriesMarketplace","path":"/api/v3/orders/stickers","json":)";
    const std::string none =
        "Wildberries не прислал этикетки для выбранных заданий. Проверьте задания в кабинете "
        "продавца и запросите "
        "этикетки снова.";
    const std::string damaged =
        "Wildberries прислал повреждённую этикетку. Запросите этикетку ещё раз.";
    // No sticker at all, no ids, or a list that isn't an array gives the "none" message, while an
    // entry whose file is empty, not text or not base64 gives the "damaged" one. In the third case
    // a readable sticker comes before the broken one, so what was already accepted must be dropped
    // too. The id "x1" is refused although "11" beside it is fine. The last answer is 33554433
    // bytes, one more than 32 MiB.
    const struct {
        std::vector<std::string> ids;
        std::string control;
        std::string outcome;
    } cases[] = {
        {{"999"}, "{}", none},
        {{}, "{}", none},
        {{"11"},
         R"({"routes":[)" + stickers +
             R"({"stickers":[{"file":"iVBORw0KGgo="},{"file":"not base64!"}]}}]})",
         damaged},
        {{"11"}, R"({"routes":[)" + stickers + R"({"stickers":[{"file":""}]}}]})", damaged},
        {{"11"}, R"({"routes":[)" + stickers + R"({"stickers":[{"file":7}]}}]})", damaged},
        {{"11"}, R"({"routes":[)" + stickers + R"({"stickers":{"file":"iVBORw0KGgo="}}}]})", none},
        {{"11", "x1"}, "{}", "Неверный номер задания Wildberries."},
        {{"11"},
         R"({"routes":[{"service":"wildberriesMarketplace","path":"/api/v3/orders/stickers","fill":"a","size":33554433}]})",
         "Wildberries прислал слишком большой ответ."},
    };
    for (const auto& c : cases) {
        Server().Control(c.control);
        // Dispose matters only if Labels unexpectedly succeeds: the file is then released, and the
        // case fails on its missing message.
        EXPECT_EQ(Problem([&] { Await(wb_.Labels(work_, c.ids, "58x40", {})).Dispose(); }),
                  c.outcome)
            << c.control;
        // Checked after each case, so a folder left behind is reported with the answer that caused
        // it.
        EXPECT_TRUE(SpoolFolders().empty()) << c.control;
    }
}

}  // namespace
}  // namespace daduz
