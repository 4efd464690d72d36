#include "integrations/base/IntegrationConnector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "integrations/base/CabinetConnector.h"
#include "integrations/base/IntegrationsTestSupport.h"

namespace daduz {
namespace {

using testing::CheckOnlyConnector;
using testing::StandInConnector;

// Runs one task to its end on a queue of its own and returns the result. An exception thrown by
// the task comes out of this call, which lets ProblemOf wrap it.
template <class T>
T Await(Task<T> task) {
    WorkQueue queue;
    return RunToEnd(queue, std::move(task));
}

// Only IntegrationProblem is turned into text; any other exception passes through and fails the
// test.
std::string ProblemOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const IntegrationProblem& e) {
        return e.what();
    }
    return "no problem";
}

TEST(IntegrationConnectorTest, MissingNamesTheEmptyRequiredFieldsInFormOrder) {
    const StandInConnector ozon("ozon", "Ozon");
    struct Case {
        std::map<std::string, std::string> values;
        std::string missing;
    };
    // A value of blanks only counts as empty, and so does a no-break space. Names are listed in
    // the order of the form: Client-Id stands before the API key even when both are missing.
    const Case cases[] = {
        {{}, "Заполните: Client-Id, API-ключ."},
        {{{"clientId", "  \t"}, {"apiKey", "\u00a0"}}, "Заполните: Client-Id, API-ключ."},
        {{{"clientId", "1"}}, "Заполните: API-ключ."},
        {{{"apiKey", "k"}, {"stand", ""}}, "Заполните: Client-Id."},
        {{{"clientId", "1"}, {"apiKey", "k"}}, ""},  // the choice is never missing
        {{{"ClientId", "1"}, {"apiKey", "k"}}, "Заполните: Client-Id."},  // keys keep their case
    };
    for (const Case& c : cases) {
        const IntegrationKeys keys(c.values);
        EXPECT_EQ(ozon.Missing(keys), c.missing);
        // RequireKeys must throw exactly the text that Missing returns, and do nothing when that
        // text is empty.
        EXPECT_EQ(ProblemOf([&] { ozon.RequireKeys(keys); }), c.missing.empty() ? "no problem" : c.missing);
    }
}

TEST(IntegrationConnectorTest, KeysAreTrimmedOnReadingAndNeverPrinted) {
    const IntegrationKeys keys({{"apiKey", "  SECRET-1234 \n"}}, "Магазин");
    // Trimming happens in operator[], which gives an empty text for an unknown key; Values still
    // holds the text as it was entered.
    EXPECT_EQ(keys["apiKey"], "SECRET-1234");
    EXPECT_EQ(keys["absent"], "");
    EXPECT_EQ(keys.Values().at("apiKey"), "  SECRET-1234 \n");
    EXPECT_EQ(keys.WithKnownShop("Другой").KnownShop(), "Другой");
    std::ostringstream printed;
    // Covers the three ways keys could reach a log: the stream operator, the printer GoogleTest
    // uses for failed checks, and Text. Each must give the same placeholder.
    printed << keys << ::testing::PrintToString(keys) << keys.Text();
    EXPECT_EQ(printed.str(), "(ключи скрыты)(ключи скрыты)(ключи скрыты)");
}

TEST(IntegrationConnectorTest, OperationsNotOfferedFailAtOnceWithTheServiceTitle) {
    CheckOnlyConnector honest("honest-sign", "Честный знак");
    const IntegrationKeys keys;
    // None of the calls is awaited: the refusal has to be thrown by the call itself, not later
    // when the task runs. The cast drops the returned task.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { (void)honest.Products(keys, {}); }, "Честный знак не выдаёт список товаров."},
        {[&] { (void)honest.Shipments(keys, {}); }, "Честный знак не выдаёт отправления."},
        {[&] { (void)honest.Labels(keys, {"1"}, "small", {}); }, "Честный знак не выдаёт этикетки."},
        {[&] { (void)honest.Items("boxes", keys, {}); }, "Честный знак не выдаёт такие этикетки."},
        {[&] { (void)honest.ItemLabels("boxes", keys, {"1"}, {}); }, "Честный знак не выдаёт такие этикетки."},
    };
    for (const auto& [call, text] : cases) {
        EXPECT_EQ(ProblemOf(call), text);
    }
    // Suggestions are not refused like the operations above; a service without them gives an empty
    // list.
    EXPECT_TRUE(Await(honest.Suggestions({})).empty());
    EXPECT_TRUE(honest.ExtraKinds().empty());
    EXPECT_EQ(honest.KeyDetails(), "");
    EXPECT_FALSE(honest.HasShipments());
}

TEST(IntegrationConnectorTest, ACabinetForwardsToItsServiceUnderItsOwnKeyAndTitle) {
    auto ozon = std::make_shared<StandInConnector>("ozon", "Ozon");
    IntegrationProduct product{"Ozon", "A-1", "Чай", "", "", "4600000000008", nullptr};
    product.Properties = std::make_shared<const std::map<std::string, std::string>>(
        std::map<std::string, std::string>{{"Вес", "100 г"}});
    // Both products copy the same pointer, so they share one map of properties; only their
    // barcodes differ.
    ozon->products = {product, product};
    ozon->products[1].Barcode = "4600000000015";
    // Both cabinets wrap the same connector and differ in key and name. The name is joined to the
    // service title with a dot, and an empty name adds no separator.
    CabinetConnector named(ozon, "ozon~1740000000000", "Лавка");
    CabinetConnector unnamed(ozon, "ozon~5", "");
    EXPECT_EQ(named.Key(), "ozon~1740000000000");
    EXPECT_EQ(named.Title(), "Ozon · Лавка");
    EXPECT_EQ(unnamed.Title(), "Ozon");
    ASSERT_EQ(named.Fields().size(), 3u);
    EXPECT_EQ(named.Fields()[1].Title, "API-ключ");
    EXPECT_EQ(named.KeyHelp(), ozon->KeyHelp());

    const IntegrationKeys keys({{"clientId", "1"}, {"apiKey", "k"}});
    const std::vector<IntegrationProduct> products = Await(named.Products(keys, {}));
    ASSERT_EQ(products.size(), 2u);
    for (const IntegrationProduct& p : products) {
        // Service is rewritten to the cabinet's title, while the other fields checked here come
        // through as the service gave them.
        EXPECT_EQ(p.Service, "Ozon · Лавка");
        EXPECT_EQ(p.All().at("Вес"), "100 г");
        EXPECT_EQ(p.Properties, ozon->products[0].Properties) << "one map, shared";
    }
    EXPECT_EQ(products[1].Barcode, "4600000000015");
    // A refusal of the service comes through unchanged, and at once.
    EXPECT_EQ(ProblemOf([&] { (void)Await(named.Products(IntegrationKeys(), {})); }),
              "Заполните: Client-Id, API-ключ.");
    EXPECT_EQ(Await(named.Check(keys, {})).Shop, "Магазин");

    // The connector is shared between cabinets, so a note stored in it would show up in all of
    // them.
    named.SetLastNote("remark");
    EXPECT_EQ(ozon->LastNote(), "") << "a cabinet keeps its own note";
    // A product without a property map must still give an empty one.
    EXPECT_TRUE(IntegrationProduct{}.All().empty());
}

class ShipmentDateTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // TZ belongs to the whole process, and tzset makes the C library read it again, so dates
    // parsed after this call use the new zone.
    void Zone(const char* zone) {
        if (!saved_ && std::getenv("TZ")) {
            saved_ = std::getenv("TZ");
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // An input that is not accepted gives no date, which the tables spell as "none".
    static std::string Text(std::string_view input) {
        const auto date = IntegrationShipment::Date(input);
        return date ? date->Text() : "none";
    }

  private:
    std::optional<std::string> saved_;
};

TEST_F(ShipmentDateTest, IsoTextsKeepTheirOffsetAndDaysTakeTheZoneOfThatDate) {
    Zone("Europe/Moscow");
    // Text with an offset keeps it, whatever the local zone. A bare day becomes local midnight,
    // here +03:00. The fraction is printed with seven digits, so .5 becomes .5000000. Day and
    // month need two digits each, and the day must exist in its month.
    const std::pair<const char*, const char*> cases[] = {
        {"2025-03-05T10:15:00+03:00", "2025-03-05T10:15:00.0000000+03:00"},
        {"2025-03-05 10:15:00.5-05:30", "2025-03-05T10:15:00.5000000-05:30"},
        {"2025-03-05T10:15:00.1234567Z", "2025-03-05T10:15:00.1234567+00:00"},
        {"2025-03-05T10:15:00", "2025-03-05T10:15:00.0000000+00:00"},  // no offset: UTC
        {"05.03.2025", "2025-03-05T00:00:00.0000000+03:00"},
        {"05-03-2025", "2025-03-05T00:00:00.0000000+03:00"},
        {"5.3.2025", "none"},
        {"31.02.2025", "none"},
        {"03/05/2025", "none"},  // the invariant short date is no service's form
        {"05.03.2025 10:00", "none"},
        {"abc", "none"},
        {"", "none"},
    };
    for (const auto& [input, output] : cases) {
        EXPECT_EQ(Text(input), output) << input;
    }
    // The offset is looked up for the parsed date, not for today: in New York 5 March is still
    // winter time, -05:00, and 5 July is summer time, -04:00.
    Zone("America/New_York");
    EXPECT_EQ(Text("05.03.2025"), "2025-03-05T00:00:00.0000000-05:00");
    EXPECT_EQ(Text("05.07.2025"), "2025-07-05T00:00:00.0000000-04:00") << "summer time on that date";
}

TEST(IntegrationRecordsTest, ShopForTakesTheChosenOptionsTitle) {
    IntegrationAccount account{"Кабинет", nullptr, std::nullopt, false, "", std::nullopt};
    // The choice names the key whose value picks an option. The value is trimmed, so " 1 " finds
    // the first one; an unknown "3" or a missing key falls back to the account's own shop name.
    account.Choice = IntegrationChoice{"campaign", "Магазин",
                                       MakeIntegrationOptions({{"1", "Первый"}, {"2", "Второй"}})};
    const std::pair<std::map<std::string, std::string>, const char*> cases[] = {
        {{{"campaign", "2"}}, "Второй"},
        {{{"campaign", " 1 "}}, "Первый"},
        {{{"campaign", "3"}}, "Кабинет"},
        {{}, "Кабинет"},
    };
    for (const auto& [values, shop] : cases) {
        EXPECT_EQ(account.ShopFor(IntegrationKeys(values)), shop);
    }
    // Without a choice the same key has no effect.
    account.Choice.reset();
    EXPECT_EQ(account.ShopFor(IntegrationKeys({{"campaign", "2"}})), "Кабинет");
}

TEST(IntegrationRecordsTest, ListMembersCompareByIdentity) {
    const IntegrationOptions options = MakeIntegrationOptions({{"1", "A"}});
    const IntegrationField a{"k", "K", false, "", options};
    EXPECT_EQ(a, (IntegrationField{"k", "K", false, "", options}));
    // The options have equal content but were made by a separate call. Lists are compared by
    // pointer, so the fields differ.
    EXPECT_NE(a, (IntegrationField{"k", "K", false, "", MakeIntegrationOptions({{"1", "A"}})}));
    EXPECT_EQ(a.Text(), "IntegrationField { Key = k, Title = K, Secret = False, Hint = , Options = [1: A] }");
}

}  // namespace
}  // namespace daduz
