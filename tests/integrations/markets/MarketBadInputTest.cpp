// What the three connectors make of hostile answers: members of the wrong kind, answers
// past the size cap, silence, links that are not https or go round in circles. Each ends
// with its service's text or the HTTP layer's, and nothing of a label spool stays.
#include <gtest/gtest.h>

#include "integrations/markets/MarketJson.h"
#include "integrations/markets/MarketsTestSupport.h"
#include "integrations/markets/OzonConnector.h"
#include "integrations/markets/WildberriesConnector.h"
#include "integrations/markets/YandexMarketConnector.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;
using testing::MarketTest;

// The long-name case sends a catalogue of its own that spells out this same clientId and apiKey,
// so the two places have to change together.
const IntegrationKeys kOzon({{"clientId", "123"}, {"apiKey", "test-key"}});
const IntegrationKeys kMarket({{"apiKey", "ym-token"}});

IntegrationKeys WildberriesKeys() {
    const JsonValue catalogue =
        JsonReader::Parse(testing::IntegrationsHome::ReadText(test::MarketServer::Catalogue()));
    return IntegrationKeys(
        {{"token", IntegrationHttp::Text(catalogue.Find("wildberries")->Find("workToken"))}});
}

// Builds a control with a single route. `answer` is spliced in as raw JSON members, without braces
// and without escaping: "text":"<html>" for ozon and /v1/roles gives
// {"routes":[{"service":"ozon","path":"/v1/roles","text":"<html>"}]}. Several members, such as a
// delay and a body, are joined by commas inside `answer`.
std::string Route(const std::string& service, const std::string& path, const std::string& answer) {
    return R"({"routes":[{"service":")" + service + R"(","path":")" + path + "\"," + answer + "}]}";
}

// GoogleTest builds a new fixture for each TEST_F, so connectors and clock start afresh per test.
// The rows of one table share them, though, and whatever a connector keeps between calls carries
// over from row to row.
class MarketBadInputTest : public MarketTest {
  protected:
    void SetUp() override {
        MarketTest::SetUp();
        // Replaces the fixed instant the manual clock starts from with the real time. After this
        // it moves on only by the pauses the connectors ask for.
        clock_.Set(std::chrono::system_clock::now());
    }
    // What the operation gives: "ok N" with the count of what it returned, or the message.
    std::string Outcome(const std::string& operation) {
        std::string outcome;
        // Problem catches IntegrationProblem alone; an exception of another type leaves Outcome
        // and fails the test, so a row cannot pass on a stray parser or standard library error.
        const std::string problem = Problem([&] {
            size_t count = 0;
            if (operation == "ozon products") {
                count = Await(ozon_.Products(kOzon, {})).size();
            } else if (operation == "ozon shipments") {
                count = Await(ozon_.Shipments(kOzon, {})).size();
            } else if (operation == "ozon check") {
                count = Await(ozon_.Check(kOzon, {})).Lines->size();
            } else if (operation == "ozon labels") {
                const IntegrationDaduzFile file =
                    Await(ozon_.Labels(kOzon, {"0001-1"}, "big_daduz", {}));
                // The parts are counted while the file is still held. Dispose then lets it go,
                // because the caller expects no spool folder once Outcome has returned.
                count = file.Parts().Count();
                file.Dispose();
            } else if (operation == "ozon boxes") {
                count = Await(ozon_.Items("boxes", kOzon, {})).size();
            } else if (operation == "wb products") {
                count = Await(wb_.Products(wbKeys_, {})).size();
            } else if (operation == "wb labels") {
                const IntegrationDaduzFile file =
                    Await(wb_.Labels(wbKeys_, {"11", "12"}, "58x40", {}));
                count = file.Parts().Count();
                file.Dispose();
            } else if (operation == "ym shipments") {
                count = Await(ym_.Shipments(kMarket, {})).size();
            } else if (operation == "ym products") {
                count = Await(ym_.Products(kMarket, {})).size();
            } else if (operation == "ym check") {
                count = Await(ym_.Check(kMarket, {})).Choice->Options->size();
            } else {
                // ADD_FAILURE does not leave the lambda, so a misspelt operation goes on to give
                // "ok 0". The test still fails, even where the row expects that very text.
                ADD_FAILURE() << "no operation " << operation;
            }
            // Reached only when nothing was thrown. Problem's bare "ok" therefore means that
            // `outcome` is filled, and any other text is the message to compare.
            outcome = "ok " + std::to_string(count);
        });
        return problem == "ok" ? outcome : problem;
    }

    // The connectors are given clock_, a member of the base class, which is built before them and
    // destroyed after them.
    OzonConnector ozon_{clock_};
    WildberriesConnector wb_{clock_};
    YandexMarketConnector ym_{clock_};
    const IntegrationKeys wbKeys_ = WildberriesKeys();
};

TEST_F(MarketBadInputTest, HostileAnswersEndWithTheirTexts) {
    // The size is 32 × 1024 × 1024 + 1. A run of "{" is no valid JSON either, so getting the "too
    // large" text rather than the "wrong answer" one shows that the size ended the reading, not
    // the parser.
    const std::string tooLarge = R"("fill":"{","size":33554433)";
    // Outcomes are compared whole, so a changed wording breaks its row. The counts show what is
    // dropped: of [1,"x",true,null] the null goes and the other three become products without
    // details, hence "ok 3". A posting whose number is an object still counts as a shipment, "ok
    // 1". The services differ on a list of the wrong kind: Ozon's "result" or "postings" as text
    // is refused, while Wildberries' "cards" as an object and Market's "campaigns" as text give
    // "ok 0".
    const struct {
        std::string operation;
        std::string control;
        std::string outcome;
    } cases[] = {
        // An answer of the wrong shape is no empty list.
        {"ozon products",
         Route("ozon", "/v4/product/info/attributes",
               R"("json":{"result":{"0":{"offer_id":"A"}},"last_id":[]})"),
         "Ozon: неверный ответ сервера"},
        {"ozon products", Route("ozon", "/v4/product/info/attributes", R"("json":[])"),
         "Ozon: неверный ответ сервера"},
        {"ozon products",
         Route("ozon", "/v4/product/info/attributes", R"("json":{"result":"x","last_id":""})"),
         "Ozon: неверный ответ сервера"},
        {"ozon shipments", Route("ozon", "/v4/posting/fbs/unfulfilled/list", R"("json":[1])"),
         "Ozon: неверный ответ сервера"},
        {"ozon shipments",
         Route("ozon", "/v4/posting/fbs/unfulfilled/list", R"("json":{"postings":"x"})"),
         "Ozon: неверный ответ сервера"},
        // Members of the wrong kind inside the list read as missing.
        {"ozon products",
         Route("ozon", "/v4/product/info/attributes",
               R"("json":{"result":[1,"x",true,null],"last_id":""})"),
         "ok 3"},
        {"ozon shipments",
         Route("ozon", "/v4/posting/fbs/unfulfilled/list",
               R"("json":{"postings":[{"products":{"name":"x"},"posting_number":{"a":1}}]})"),
         "ok 1"},
        {"ozon check", Route("ozon", "/v1/roles", R"("json":{"roles":"Admin","expires_at":12})"),
         "ok 1"},
        {"ozon boxes",
         Route("ozon", "/v1/cargoes/get",
               R"("json":{"supply":[{"supply_id":123,"cargoes":"111"}]})"),
         "ok 3"},
        {"wb products",
         Route("wildberriesContent", "/content/v2/get/cards/list",
               R"("json":{"cards":{"a":1},"cursor":5})"),
         "ok 0"},
        {"ym shipments",
         Route("yandexMarket", "/v2/campaigns", R"("json":{"campaigns":"2001","paging":[]})"),
         "ok 0"},
        {"ym check",
         Route(
             "yandexMarket", "/v2/campaigns",
             R"("json":{"campaigns":[{"id":{"x":1},"business":{"id":1}},{"id":5,"business":7}]})"),
         "Яндекс Маркет не нашёл магазинов, доступных с этим токеном. Проверьте токен и доступ к "
         "магазину в кабинете продавца."},
        {"ym products",
         Route(
             "yandexMarket", "/v2/businesses/702/offer-mappings",
             R"("json":{"result":{"offerMappings":[{"offer":[1]},{"offer":{"barcodes":{"a":"1"},"params":"x"}}]}})"),
         "ok 5"},
        // Answers that are no JSON, JSON null, past the cap (declared, or chunked without a
        // length).
        {"ozon check", Route("ozon", "/v1/roles", R"("text":"<html>")"),
         "Ozon: неверный ответ сервера"},
        {"ozon check", Route("ozon", "/v1/seller/info", R"("json":null)"),
         "Ozon прислал пустой ответ."},
        {"ozon products", Route("ozon", "/v4/product/info/attributes", tooLarge),
         "Ozon прислал слишком большой ответ."},
        {"wb labels",
         Route("wildberriesMarketplace", "/api/v3/orders/stickers",
               tooLarge + R"(,"chunked":true)"),
         "Wildberries прислал слишком большой ответ."},
        {"ym products", Route("yandexMarket", "/v2/campaigns", R"("fill":"a","size":41943040)"),
         "Я.Маркет прислал слишком большой ответ."},
        // Label links.
        {"ozon labels",
         Route("ozon", "/v2/posting/fbs/package-daduz/get", R"("json":{"file_url":"not a link"})"),
         "Ozon прислал неверную ссылку на файл."},
        {"ozon labels",
         Route("ozon", "/v2/posting/fbs/package-daduz/get",
               R"("json":{"file_url":"https://127.0.0.1:{port}/files/none.pdf"})"),
         "Ozon отказал в запросе. Проверьте ключ и его права в кабинете продавца и попробуйте ещё "
         "раз. Ответ сервиса: «no such file»."},
    };
    // Each row installs its own control before the call. The checks are EXPECT, so one failing row
    // does not hide those after it, and the start of the control in the message tells apart rows
    // that share an operation.
    for (const auto& c : cases) {
        Server().Control(c.control);
        EXPECT_EQ(Outcome(c.operation), c.outcome)
            << c.operation << " " << c.control.substr(0, 160);
        EXPECT_TRUE(SpoolFolders().empty()) << c.operation;
    }
}

TEST_F(MarketBadInputTest, SilenceEndsWithTheClientsTimeOut) {
    // The client's own request time-out, shortened so the case takes seconds rather than a
    // minute; the text names it.
    IntegrationNetwork network = IntegrationHttp::Network();
    network.requestTimeout = 1s;
    IntegrationHttp::UseNetwork(network);
    // The delay of 3 outlasts the one-second limit. The delayed body is well-formed JSON, so the
    // expected text comes from the waiting and not from the content.
    const struct {
        std::string operation;
        std::string control;
        std::string outcome;
    } cases[] = {
        {"ozon check", Route("ozon", "/v1/roles", R"("delay":3,"json":{})"),
         "Сервер Ozon не ответил за 1 секунд. Проверьте подключение к интернету и повторите."},
        {"wb labels",
         Route("wildberriesMarketplace", "/api/v3/orders/stickers", R"("delay":3,"json":{})"),
         "Сервер Wildberries не ответил за 1 секунд. Проверьте подключение к интернету и "
         "повторите."},
    };
    for (const auto& c : cases) {
        Server().Control(c.control);
        EXPECT_EQ(Outcome(c.operation), c.outcome);
        EXPECT_TRUE(SpoolFolders().empty());
    }
}

TEST_F(MarketBadInputTest, LongNamesWithMarkupStayAsTheyCame) {
    // Holds markup, a right-to-left override with its closing mark, and 10000 letters. It has no
    // quote, backslash or control character, which lets it be spliced into the JSON below
    // unescaped.
    const std::string name = "<b>Чай</b> \u202eреверс\u202c " + std::string(10000, 'x');
    // The same text serves as the product's name and as the value of attribute 1, so one answer
    // shows both treatments.
    Server().Control(
        R"({"catalogue":{"ozon":{"clientId":"123","apiKey":"test-key","products":[{"offer_id":"A","barcodes":["1"],"name":")" +
        name + R"(","attributes":[{"id":1,"values":[{"value":")" + name + R"("}]}]}]}}})");
    const std::vector<IntegrationProduct> products = Await(ozon_.Products(kOzon, {}));
    // ASSERT rather than EXPECT, since the lines below index products[0].
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].Title, name) << "a name is not cut";
    // The attribute comes with an id and no name, and is found under a name made from that id.
    // Comparing with Cut's own result ties the check to its default limit, whatever that is,
    // instead of a number repeated here.
    EXPECT_EQ(products[0].All().at("Характеристика 1"), MarketJson::Cut(name)) << "a value is";
}

}  // namespace
}  // namespace daduz
