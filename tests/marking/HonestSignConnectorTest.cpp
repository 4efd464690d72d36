/*
 * Checks the connector to Честный знак from its settings form to the cached sign-in token, against
 * test servers and replaced signing tools. A sign-in validates the settings, finds the
 * certificate, asks for a challenge, signs it and trades the signature for a token; a full check
 * then also pings the order station. Certificates are read from a listing file that tests rewrite,
 * while Control shapes the answers of the services and ToolControl those of the signing tool.
 * Refusals are compared word for word, because these texts are what the user sees.
 */
#include "marking/HonestSignConnector.h"

#include <gtest/gtest.h>

#include "core/base/TextForms.h"
#include "marking/MarkingTestSupport.h"

namespace daduz {
namespace {

using Clock = std::chrono::system_clock;

// The listing lies on disk and is shared by the tests, so the fixture puts the original back on
// both sides of each test. TearDown also runs after a fatal assertion, so a test may replace the
// listing without cleaning up.
class HonestSignConnectorTest : public testing::HonestTest {
  protected:
    void SetUp() override {
        HonestTest::SetUp();
        Listing(Original());
    }
    void TearDown() override {
        Listing(Original());
        HonestTest::TearDown();
    }
    static std::string Original() {
        // Read once per process and kept. The first call has to come before anything replaces the
        // file, which SetUp ensures: its argument Original() is evaluated before Listing() writes.
        static const std::string listing = ReadText(Server().Tools() + "/listing.txt");
        return listing;
    }
    static void Listing(const std::string& text) {
        // The text goes to a second file that is then renamed over the listing, so a tool reading
        // at that moment gets the old or the new text whole, not a half-written one. Both names
        // are in one folder, which keeps the rename within one file system.
        WriteText(Server().Tools() + "/listing.part", text);
        std::filesystem::rename(Server().Tools() + "/listing.part", Server().Tools() + "/listing.txt");
    }
    // One certificate entry with just the fields these tests vary. Its labels are not padded with
    // spaces as in the original listing, so the reader has to accept both forms.
    static std::string Block(const std::string& thumbprint, const std::string& notAfter, const std::string& key) {
        return "\n=====\nSubject : CN=Подпись " + thumbprint.substr(0, 4) + "\nSHA1 Thumbprint : " + thumbprint +
               "\nNot valid after : " + notAfter + " UTC\nPrivateKey Link : " + key + "\n";
    }

    HonestSignConnector connector_;
};

TEST_F(HonestSignConnectorTest, TheConnectionsFormAndFacts) {
    EXPECT_EQ(connector_.Key(), "honest-sign");
    EXPECT_EQ(connector_.Title(), "Честный знак");
    EXPECT_EQ(connector_.Abilities(), "Вход по подписи, станция заказов");
    EXPECT_FALSE(connector_.HasShipments());
    EXPECT_TRUE(connector_.DaduzSizes().empty());
    EXPECT_EQ(connector_.KeyHelp(), "Требуются КриптоПро CSP и электронная подпись. OMS ID и ID соединения — в "
                                    "«Управление заказами → Устройства». Вход действует 10 часов.");
    const auto form = connector_.Fields();
    ASSERT_EQ(form.size(), 4u);
    EXPECT_EQ(form[0].Key, "stand");
    EXPECT_EQ(form[0].Title, "Сервер");
    ASSERT_TRUE(form[0].Options);
    EXPECT_EQ(*form[0].Options, (std::vector<IntegrationOption>{{"sandbox", "Тестовый стенд"}, {"work", "Рабочий"}}));
    EXPECT_EQ(form[1].Key, "omsId");
    EXPECT_EQ(form[1].Hint, "Управление заказами → Устройства, справа вверху.");
    EXPECT_EQ(form[2].Title, "ID соединения");
    EXPECT_EQ(form[2].Hint, "Управление заказами → Устройства → столбец «Идентификатор соединения».");
    EXPECT_EQ(form[3].Title, "Сертификат подписи (отпечаток)");
    EXPECT_EQ(form[3].Hint, "Заполняется автоматически, если подпись одна.");
    // The form asks for identifiers and a choice of server only. The private key stays with
    // КриптоПро, so no field has to be treated as a secret.
    for (const IntegrationField& f : form) {
        EXPECT_FALSE(f.Secret) << f.Key;
    }
    // The call is not awaited, so the refusal must come from the call itself and not from a result
    // that nobody looks at.
    EXPECT_EQ(testing::Problem([&] { (void)connector_.Products(Keys(), {}); }), "Честный знак не выдаёт список товаров.");
}

TEST_F(HonestSignConnectorTest, SettingsAreValidatedInOrder) {
    const std::string id = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
    const std::string print(40, 'A');
    const std::string oms = "OMS ID должен выглядеть так: 8-4-4-4-12 знаков через дефис. Скопируйте его из «Устройств».";
    const std::string connection =
        "ID соединения должен выглядеть так: 8-4-4-4-12 знаков через дефис. Скопируйте его из «Устройств».";
    const std::string thumbprint = "Отпечаток сертификата — 40 знаков 0–9 и a–f.";
    // Empty fields are looked for first and named together in one message, with a lone space
    // counting as empty; the server choice may stay empty. Only then are the forms checked, in the
    // order of the fields, and the first wrong one is reported: with "1", "2" and "3" the user
    // hears only of the OMS ID. The expected "ok" stands for no refusal.
    struct Case {
        IntegrationKeys Keys;
        std::string Problem;
    } cases[] = {
        {IntegrationKeys({{"stand", ""}}), "Заполните: OMS ID, ID соединения, Сертификат подписи (отпечаток)."},
        {IntegrationKeys({{"omsId", " "}, {"connection", id}, {"certificate", print}}), "Заполните: OMS ID."},
        {IntegrationKeys({{"omsId", "1"}, {"connection", "2"}, {"certificate", "3"}}), oms},
        {IntegrationKeys({{"omsId", id + "0"}, {"connection", id}, {"certificate", print}}), oms},
        {IntegrationKeys({{"omsId", "0a1b2c3d_4e5f-6a7b-8c9d-0e1f2a3b4c5d"}, {"connection", id}, {"certificate", print}}),
         oms},
        {IntegrationKeys({{"omsId", id}, {"connection", id + "&x=1"}, {"certificate", print}}), connection},
        {IntegrationKeys({{"omsId", id}, {"connection", id}, {"certificate", print + "0"}}), thumbprint},
        {IntegrationKeys({{"omsId", id}, {"connection", id}, {"certificate", std::string(40, 'g')}}), thumbprint},
        {IntegrationKeys({{"omsId", " " + TextForms::UpperInvariant(id) + "\n"}, {"connection", id}, {"certificate", print}}),
         "ok"},
    };
    // The near misses matter most: one character too many, an underscore in place of a hyphen, 40
    // characters with a letter past f. The connection ID becomes part of a request path, so a tail
    // such as "&x=1" has to be refused. Surrounding blanks and upper case are accepted, as the
    // last row shows.
    for (const Case& c : cases) {
        EXPECT_EQ(testing::Problem([&] { connector_.Validate(c.Keys); }), c.Problem);
    }
}

TEST_F(HonestSignConnectorTest, TheStandPicksBothBases) {
    const IntegrationHosts hosts = IntegrationHosts::Current();
    // Only the exact word "work" leads to the working servers. An empty, unknown or differently
    // spelled value goes to the test ones, so a damaged setting cannot place real orders.
    for (const char* stand : {"", "sandbox", "Work", "work2"}) {
        const IntegrationKeys keys = With(Keys(), "stand", stand);
        EXPECT_EQ(HonestSignConnector::TrueApi(keys), hosts.TrueApiTest + "/api/v3/true-api")
            << "«" << stand << "»";
        EXPECT_EQ(HonestSignConnector::Suz(keys), hosts.OrderStationTest) << "«" << stand << "»";
    }
    EXPECT_EQ(HonestSignConnector::TrueApi(With(Keys(), "stand", " work ")), hosts.TrueApi + "/api/v3/true-api")
        << "a value is trimmed before it is compared";
    EXPECT_EQ(HonestSignConnector::Suz(Keys()), hosts.OrderStation);
    // A copy with a single address emptied. The connector must name the missing setting instead of
    // building a request without a host.
    IntegrationHosts none = hosts;
    none.OrderStationTest.clear();
    IntegrationHosts::Use(none);
    EXPECT_EQ(testing::Problem([&] { HonestSignConnector::Suz(Keys("sandbox")); }),
              "Адрес сервиса Честный знак не задан в настройках.");
}

TEST_F(HonestSignConnectorTest, ACheckSignsInAndAsksTheOrderStation) {
    const IntegrationAccount account = testing::Await(connector_.Check(Keys(), {}));
    EXPECT_EQ(account.Shop, "ООО Ромашка");
    ASSERT_TRUE(account.Lines);
    ASSERT_EQ(account.Lines->size(), 2u);
    EXPECT_TRUE(account.Lines->at(0).starts_with("Подпись действует до ")) << account.Lines->at(0);
    // The date depends on the certificate or token at hand, so only the length is compared, with a
    // sample date of the same form. Digits and dots take one byte each, so the byte lengths match
    // for any date.
    EXPECT_EQ(account.Lines->at(0).size(), std::string("Подпись действует до 01.01.2030.").size());
    EXPECT_EQ(account.Lines->at(1), "Вход по подписи выполняется автоматически");
    EXPECT_FALSE(account.Test);
    EXPECT_EQ(account.Inn, "7707083893");
    ASSERT_TRUE(account.ExpiresAt);
    EXPECT_GT(account.ExpiresAt->Moment.Year, 2000);
    // The order is part of the contract: the challenge comes first, the signed answer goes to the
    // path with the connection ID, and the order station is asked only after the sign-in. A
    // different order would mean a ping without a token.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"trueApi /api/v3/true-api/auth/key",
                                                    "trueApi /api/v3/true-api/auth/simpleSignIn/" + Server().Connection(),
                                                    "orderStation /api/v3/ping"}));
    Server().ClearLogs();
    // An empty server choice counts as the test stand, both in the account's flag and in the
    // addresses called.
    EXPECT_TRUE(testing::Await(connector_.Check(Keys(""), {})).Test);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"trueApiTest /api/v3/true-api/auth/key",
                                                    "trueApiTest /api/v3/true-api/auth/simpleSignIn/" +
                                                        Server().Connection(),
                                                    "orderStationTest /api/v3/ping"}));
}

TEST_F(HonestSignConnectorTest, TheChecksRefusals) {
    // Forty valid characters, so this passes validation and fails only when the certificate is
    // looked up.
    const std::string other(40, 'e');
    // The searched text must match the spacing of the original listing exactly. If that layout
    // changes, nothing is replaced, the certificate keeps its key and the row below reports "ok"
    // instead of the refusal.
    const std::string keyless = TextForms::ReplaceAll(Original(), "PrivateKey Link     : Yes", "PrivateKey Link : No");
    struct Case {
        const char* What;
        std::string Listing;
        std::string Control;
        IntegrationKeys Keys;
        std::string Problem;
    } cases[] = {
        {"an upper-case thumbprint finds its certificate", Original(), "{}",
         With(Keys(), "certificate", TextForms::UpperInvariant(Server().Thumbprint())), "ok"},
        {"no certificate with that thumbprint", Original(), "{}", With(Keys(), "certificate", other),
         "Сертификат с таким отпечатком не найден в КриптоПро. Вставьте носитель подписи и проверьте отпечаток."},
        {"a certificate without its key", keyless, "{}", Keys(),
         "У сертификата «ООО Ромашка» не найден закрытый ключ. Вставьте носитель подписи."},
        {"a ping OMS ID in another case", Original(), R"({"pingOmsId": ")" + TextForms::UpperInvariant(Server().Oms()) + "\"}",
         Keys(), "ok"},
        {"a ping of another OMS ID", Original(), R"({"pingOmsId": "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d"})", Keys(),
         "Станция заказов ответила, но с другим OMS ID. Проверьте номер."},
        // Not the seller's cabinet's key: the connection's own settings are to be checked.
        {"an OMS ID the station does not know", Original(), "{}",
         With(Keys(), "omsId", "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d"),
         "Честный знак отказал в запросе. Ответ сервиса: «unknown omsId 0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d». "
         "Проверьте OMS ID, ID соединения и сертификат подписи и повторите."},
    };
    for (const Case& c : cases) {
        // Both the listing and the control are set for every row, so nothing a previous row
        // changed carries over. An empty control object leaves the answers of the services as they
        // are.
        Listing(c.Listing);
        Server().Control(c.Control);
        EXPECT_EQ(testing::Problem([&] { connector_.CheckNow(c.Keys, {}); }), c.Problem) << c.What;
    }
}

// The general refusal tells the user to check the key in the seller's cabinet, which does not help
// with an order. Refusal() swaps just that advice for the given one and keeps the quoted answer of
// the service, which then stands before the new advice. Messages that do not start with this
// general refusal under the given service name come back unchanged.
TEST_F(HonestSignConnectorTest, OnlyTheUnplacedRefusalLosesTheKeyAdvice) {
    const std::string advice = "Проверьте заказ в СУЗ и повторите.";
    const std::string generic = "СУЗ отказал в запросе. Проверьте ключ и его права в кабинете продавца и попробуйте ещё раз.";
    struct {
        std::string Message;
        std::string Text;
    } cases[] = {
        {generic, "СУЗ отказал в запросе. " + advice},
        {generic + " Ответ сервиса: «bad gtin».", "СУЗ отказал в запросе. Ответ сервиса: «bad gtin». " + advice},
        // The key's own refusals, the station's own failures and another service's text stay.
        {"СУЗ: ключ не подходит или устарел. Проверьте его в кабинете продавца.",
         "СУЗ: ключ не подходит или устарел. Проверьте его в кабинете продавца."},
        {"Сервер СУЗ временно не работает. Повторите через несколько минут.",
         "Сервер СУЗ временно не работает. Повторите через несколько минут."},
        {"Соединение с СУЗ прервано. Повторите попытку", "Соединение с СУЗ прервано. Повторите попытку"},
        {"СУЗ: неверный ответ сервера", "СУЗ: неверный ответ сервера"},
        {"Ozon" + generic.substr(std::string("СУЗ").size()), "Ozon" + generic.substr(std::string("СУЗ").size())},
    };
    // The last row exchanges the name at the front of the general text. The cut uses the byte size
    // of «СУЗ», two bytes per letter in UTF-8, so exactly the name is removed.
    for (const auto& c : cases) {
        EXPECT_EQ(HonestSignConnector::Refusal(c.Message, "СУЗ", advice), c.Text) << c.Message;
    }
}

TEST_F(HonestSignConnectorTest, SignInAnswersAndChallenges) {
    const std::string bad = "Честный знак прислал неверные данные для подписи.";
    // The size limit on the challenge does not count characters: 4,096 of «я» pass and 4,096 emoji
    // do not, while 2,048 emoji do. In UTF-16 units both accepted texts come to 4,096, as an emoji
    // there takes two. In the sign-in answers error_message goes before description, and its mere
    // presence decides: when it is null, the description is not shown either. An empty token is
    // refused like a missing one.
    struct Case {
        std::string Control;
        std::string Problem;
    } cases[] = {
        {R"({"challenge": {"data": {"repeat": "я", "count": 4096}}})", "ok"},
        {R"({"challenge": {"data": {"repeat": "я", "count": 4097}}})", bad},
        {R"({"challenge": {"data": ""}})", bad},
        {R"({"challenge": {"data": {"repeat": "😀", "count": 2048}}})", "ok"},
        {R"({"challenge": {"data": {"repeat": "😀", "count": 4096}}})", bad},
        {R"({"challenge": {"uuid": "not-an-id"}})", bad},
        {R"({"challenge": {"uuid": "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d&x"}})", bad},
        {R"({"signIn": {"description": "Сертификат отозван"}})", "Честный знак не выдал пропуск: Сертификат отозван"},
        {R"({"signIn": {"error_message": "Нет прав", "description": "другое"}})", "Честный знак не выдал пропуск: Нет прав"},
        {R"({"signIn": {"error_message": null, "description": "другое"}})", "Честный знак не выдал пропуск."},
        {R"({"signIn": {"token": ""}})", "Честный знак не выдал пропуск."},
    };
    // Each control replaces the one before. A wrong challenge must be refused before it is signed,
    // as the signature would otherwise cover data that the service should not have sent.
    for (const Case& c : cases) {
        Server().Control(c.Control);
        EXPECT_EQ(testing::Problem([&] { connector_.SignInNow(Keys(), {}); }), c.Problem) << c.Control;
    }
    // A signature that fails passes its own text, and the cache keeps what it had.
    Server().Control("{}");
    // A successful sign-in also fills the token cache, which the last lines of this test rely on.
    const std::string token = connector_.SignInNow(Keys(), {});
    Server().ToolControl(R"({"csptest": "fail"})");
    EXPECT_EQ(testing::Problem([&] { connector_.SignInNow(Keys(), {}); }),
              "Не удалось подписать через КриптоПро. Проверьте, что носитель с подписью вставлен, и попробуйте ещё раз.");
    Server().ClearLogs();
    // The signing tool is still set to fail, so a new sign-in could not succeed here. The same
    // token and an empty request log show that it came from the cache and that the failed attempt
    // did not clear it.
    EXPECT_EQ(connector_.TokenNow(Keys(), {}), token);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(HonestSignConnectorTest, ATokenServesItsStationForTenHoursLessFiveMinutes) {
    Clock::time_point now = Clock::now();
    // The lambda captures now by reference, so moving the local variable moves the connector's
    // clock without setting it again.
    HonestSignConnector::SetClockForTesting([&] { return now; });
    const std::string token = testing::Await(connector_.Token(Keys(), {}));
    // The same identity typed in another case shares the token.
    const IntegrationKeys lower = With(With(Keys(), "omsId", TextForms::LowerInvariant(Server().Oms())),
                                       "certificate", TextForms::UpperInvariant(Server().Thumbprint()));
    // The limit is ten hours less five minutes, that is 9:55. At 9:54 the kept token is still
    // given out; one minute later, exactly at the limit, it is replaced. The margin keeps a token
    // from running out in the middle of a piece of work.
    now += std::chrono::hours(9) + std::chrono::minutes(54);
    EXPECT_EQ(connector_.TokenNow(lower, {}), token);
    const auto once = Requests();
    // Every sign-in starts with one request for a challenge, so counting these requests counts the
    // sign-ins.
    EXPECT_EQ(std::count(once.begin(), once.end(), "trueApi /api/v3/true-api/auth/key"), 1);
    now += std::chrono::minutes(1);
    const std::string fresh = connector_.TokenNow(lower, {});
    EXPECT_NE(fresh, token);
    const auto requests = Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "trueApi /api/v3/true-api/auth/key"), 2);
    // Another stand is another identity.
    EXPECT_NE(connector_.TokenNow(Keys("sandbox"), {}), fresh);
    // Wrong settings are refused here too, with the text of the validation, even though tokens for
    // other settings are in the cache.
    EXPECT_EQ(testing::Problem([&] { connector_.TokenNow(With(Keys(), "omsId", "x"), {}); }),
              "OMS ID должен выглядеть так: 8-4-4-4-12 знаков через дефис. Скопируйте его из «Устройств».");
}

TEST_F(HonestSignConnectorTest, OneUsableSignatureIsSuggested) {
    const std::string a(40, 'a');
    const std::string b(40, 'b');
    // Day and month are equal, so the dates read the same in either order and the rows depend on
    // the year alone.
    const std::string later = "01/01/2099 00:00:00";
    const std::string past = "01/01/2001 00:00:00";
    // A certificate is usable when its date can be read and has not passed and its private key is
    // present, written as "Yes" or «Есть». Exactly one usable certificate is suggested. With two
    // the choice is left to the user, since a guess could sign with the wrong one, and a date that
    // cannot be read rules the certificate out.
    struct Case {
        const char* What;
        std::string Listing;
        std::map<std::string, std::string> Suggested;
    } cases[] = {
        {"one", Block(a, later, "Yes"), {{"certificate", a}}},
        {"two usable", Block(a, later, "Yes") + Block(b, later, "Есть"), {}},
        {"none", "", {}},
        {"an expired one does not count", Block(a, past, "Yes") + Block(b, later, "Yes"), {{"certificate", b}}},
        {"nor one without its key", Block(a, later, "Yes") + Block(b, later, "No"), {{"certificate", a}}},
        {"nor one whose date does not read", Block(a, "2099-01-01", "Yes"), {}},
    };
    for (const Case& c : cases) {
        Listing(c.Listing);
        // An empty map means that there is nothing to suggest. It is an ordinary result and not an
        // error, so the form can still be filled in by hand.
        EXPECT_EQ(testing::Await(connector_.Suggestions({})), c.Suggested) << c.What;
    }
}

}  // namespace
}  // namespace daduz
