#include "integrations/registry/IntegrationsView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "integrations/base/IntegrationsTestSupport.h"

namespace daduz {
namespace {

using testing::StandInConnector;

class IntegrationsViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied into a string because setenv below may invalidate the pointer from getenv. An
        // empty optional records that TZ was not set at all, which differs from being set to empty
        // text.
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "Europe/Moscow", 1);
        ::tzset();
    }
    void TearDown() override {
        // Puts back exactly what SetUp found, removing the variable if there was none. The tzset
        // call that follows makes the C library drop the Moscow zone, which later tests in the
        // process would otherwise inherit.
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // Dereferences the parse result directly, so the text has to be a valid moment.
    static DateTimeOffset At(const char* text) { return *DateTimeOffset::Parse(text); }

  private:
    std::optional<std::string> saved_;
};

// Builds the status of a connected service. Without an expiry moment the state text carries no
// date.
IntegrationStatus Expiring(std::optional<DateTimeOffset> at, bool test = false) {
    IntegrationStatus status;
    status.Shop = "Лавка";
    status.ExpiresAt = at;
    status.Test = test;
    return status;
}

TEST_F(IntegrationsViewTest, StateFollowsProblemStatusTestAndExpiry) {
    // This is 12:00 in Moscow, and the expiry cases sit around it. 2025-05-24T22:00Z is already
    // 01:00 on the 25th there, hence 25.05.2025 in the text. The week ends at
    // 2025-06-01T09:00:00Z: one second earlier still warns, while 12:00+03:00 is that very moment
    // and reads as plainly connected.
    const DateTimeOffset now = At("2025-05-25T09:00:00Z");
    struct Case {
        const char* name;
        // An empty optional means the service is not connected.
        std::optional<IntegrationStatus> status;
        // The noun that opens the text. The verb has to agree with its gender: "Ключ закончился"
        // but "Подпись закончилась", "Ключ не подошёл" but "Подпись не подошла".
        std::string_view kind;
        std::optional<std::string> problem;
        IntegrationsView::ServiceState expected;
    };
    // The rows fix the order of precedence. A problem wins even over a missing status or test
    // mode, then comes a missing status, then test mode, and the expiry is looked at last. A
    // problem that KeyRefused recognises gives the refused wording, and another one gives
    // "Проверка не прошла". The years 9999 and 1 guard the ends of the calendar: 9999-12-31T23:00Z
    // plus three hours would leave the four-digit years, so the date stays at 31.12.9999.
    const Case cases[] = {
        {"refused signature", Expiring(std::nullopt), "подпись",
         "Ключ Честный знак не найден в хранилище. Подключите сервис заново.",
         {"Подпись не подошла", "ErrorIcon"}},
        {"refused key", std::nullopt, "ключ", "Ozon: КЛЮЧ НЕ ПОДХОДИТ.",
         {"Ключ не подошёл", "ErrorIcon"}},
        {"no rights", Expiring(std::nullopt), "ключ", "Нет прав на метод",
         {"Ключ не подошёл", "ErrorIcon"}},
        {"other problem", Expiring(std::nullopt, true), "ключ", "Нет связи с Ozon.",
         {"Проверка не прошла", "ErrorIcon"}},
        {"not connected", std::nullopt, "ключ", std::nullopt,
         {"Не подключено", "Grey"}},
        {"test whatever the expiry", Expiring(At("2020-01-01T00:00:00Z"), true),
         "ключ", std::nullopt, {"Тестовый режим", "WarnIcon"}},
        {"no expiry", Expiring(std::nullopt), "ключ", std::nullopt,
         {"Подключено", "OkIcon"}},
        {"key expired", Expiring(At("2025-05-24T22:00:00Z")), "ключ",
         std::nullopt, {"Ключ закончился 25.05.2025", "ErrorIcon"}},
        {"signature expired", Expiring(At("2025-05-25T08:59:59Z")),
         "подпись", std::nullopt, {"Подпись закончилась 25.05.2025", "ErrorIcon"}},
        {"expiring within the week", Expiring(At("2025-06-01T08:59:59Z")),
         "ключ", std::nullopt, {"Ключ заканчивается 01.06.2025", "WarnIcon"}},
        {"exactly seven days away", Expiring(At("2025-06-01T12:00:00+03:00")),
         "ключ", std::nullopt, {"Подключено до 01.06.2025", "OkIcon"}},
        {"the date in local time", Expiring(At("2099-01-01T22:30:00Z")), "ключ",
         std::nullopt, {"Подключено до 02.01.2099", "OkIcon"}},
        {"year 9999", Expiring(At("9999-12-31T23:00:00Z")), "ключ",
         std::nullopt, {"Подключено до 31.12.9999", "OkIcon"}},
        {"year 1", Expiring(At("0001-01-01T00:00:00Z")), "ключ", std::nullopt,
         {"Ключ закончился 01.01.0001", "ErrorIcon"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntegrationsView::State(c.status, c.kind, c.problem, now), c.expected) << c.name;
    }
}

TEST_F(IntegrationsViewTest, KeyRefusedAndCapital) {
    // The known phrases are found anywhere in a message and in any letter case, Cyrillic included.
    // "ключ не подошёл" is a near miss: it is the wording State displays, not one it recognises.
    const std::pair<const char*, bool> refused[] = {
        {"ключ не подходит", true},   {"Ключ не подходит к кабинету", true},
        {"У ключа НЕТ ПРАВ", true},   {"Ключ Ozon не найден в хранилище.", true},
        {"ключ не подошёл", false},   {"", false},
        {"Нет связи с сервисом", false},
    };
    for (const auto& [message, expected] : refused) {
        EXPECT_EQ(IntegrationsView::KeyRefused(message), expected) << message;
    }
    // A Cyrillic letter takes two bytes in UTF-8, so the first character has to be raised, not the
    // first byte. Empty text and a leading digit come back unchanged.
    const std::pair<const char*, const char*> capitals[] = {
        {"ключ", "Ключ"}, {"подпись", "Подпись"}, {"", ""}, {"ёж", "Ёж"}, {"x", "X"}, {"1a", "1a"},
    };
    for (const auto& [text, expected] : capitals) {
        EXPECT_EQ(IntegrationsView::Capital(text), expected) << text;
    }
}

TEST_F(IntegrationsViewTest, KnownShopOnlyForTheStoredKeysOfAConnectedService) {
    const StandInConnector ozon("ozon", "Ozon");
    const IntegrationKeys typed({{"clientId", " 12 "}, {"apiKey", "k"}});
    // Matches typed although it is not identical: " 12 " is trimmed to "12", and the empty stand
    // counts the same as a missing one.
    const IntegrationKeys stored({{"clientId", "12"}, {"apiKey", "k"}, {"stand", ""}});
    const IntegrationKeys other({{"clientId", "13"}, {"apiKey", "k"}});
    std::map<std::string, IntegrationStatus> statuses;
    statuses["ozon"].Shop = "Лавка";

    EXPECT_EQ(IntegrationsView::WithKnownShop(ozon, typed, stored, statuses).KnownShop(), "Лавка");
    EXPECT_EQ(IntegrationsView::WithKnownShop(ozon, typed, other, statuses).KnownShop(), "");
    // No stored keys at all, so there is nothing the typed ones could match.
    EXPECT_EQ(IntegrationsView::WithKnownShop(ozon, typed, std::nullopt, statuses).KnownShop(), "");
    // The keys match here, but without a status the service is not connected and no shop is known.
    EXPECT_EQ(IntegrationsView::WithKnownShop(ozon, typed, stored, {}).KnownShop(), "");
    // The known shop travels beside the values and not as a field, and the typed text keeps its
    // blanks.
    EXPECT_EQ(IntegrationsView::WithKnownShop(ozon, typed, stored, statuses).Values(), typed.Values());
}

TEST_F(IntegrationsViewTest, SameKeysComparesEveryFieldTrimmed) {
    const StandInConnector ozon("ozon", "Ozon");
    struct Case {
        IntegrationKeys a, b;
        bool same;
    };
    // The comparison walks the fields the connector lists. A missing field equals a blank one,
    // letter case counts (k is not K), and a key that is not among the fields, such as unlisted,
    // is ignored.
    const Case cases[] = {
        {IntegrationKeys({{"clientId", "1"}, {"apiKey", "k"}}), IntegrationKeys({{"clientId", " 1"}, {"apiKey", "k "}}), true},
        {IntegrationKeys({{"clientId", "1"}}), IntegrationKeys({{"clientId", "1"}, {"apiKey", "  "}}), true},
        {IntegrationKeys({{"clientId", "1"}, {"stand", "prod"}}), IntegrationKeys({{"clientId", "1"}, {"stand", "test"}}), false},
        {IntegrationKeys({{"clientId", "1"}, {"apiKey", "k"}}), IntegrationKeys({{"clientId", "1"}, {"apiKey", "K"}}), false},
        {IntegrationKeys({{"clientId", "1"}, {"unlisted", "x"}}), IntegrationKeys({{"clientId", "1"}}), true},
    };
    // These rows have no name, so the index tells which one failed.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(IntegrationsView::SameKeys(ozon, cases[i].a, cases[i].b), cases[i].same) << i;
    }
}

TEST_F(IntegrationsViewTest, SavePlanAndTheDuplicateRule) {
    const StandInConnector market("yandex-market", "Я.Маркет");
    // An account that offers no choice of shop.
    IntegrationAccount plain{"Магазин", nullptr, std::nullopt, false, "", std::nullopt};
    IntegrationAccount shops = plain;
    // The same account with a choice: the id picked from these options is stored under the key
    // campaign.
    shops.Choice = IntegrationChoice{
        "campaign", "Магазин", MakeIntegrationOptions({{"11", "Первый"}, {"22", "Второй"}})};
    const IntegrationKeys typed({{"clientId", "1"}, {"apiKey", "k"}, {"stand", "prod"}});

    // Without a choice the verified keys are saved; with one, the chosen option joins them.
    EXPECT_EQ(IntegrationsView::KeysToSave(typed, plain, "22").Values(), typed.Values());
    // Options exist but none is picked, so no campaign key is added.
    EXPECT_EQ(IntegrationsView::KeysToSave(typed, shops, "").Values(), typed.Values());
    // The typed keys already hold campaign 11. Picking 22 has to replace it and leave the other
    // fields alone.
    const IntegrationKeys toSave = IntegrationsView::KeysToSave(
        IntegrationKeys({{"clientId", "1"}, {"apiKey", "k"}, {"campaign", "11"}}), shops, "22");
    EXPECT_EQ(toSave["campaign"], "22");
    EXPECT_EQ(toSave["clientId"], "1");
    // The picked option's title, "Второй", is not taken over as the known shop.
    EXPECT_EQ(IntegrationsView::KeysToSave(typed, shops, "22").KnownShop(), "");

    struct Case {
        const char* name;
        IntegrationKeys other;
        // Decides whether the row is judged with a choice of shop or without one.
        const IntegrationAccount* account;
        bool duplicate;
    };
    // A different stand does not make a new key: the client and its API key decide, compared
    // without surrounding blanks. Where the account offers a choice, the shop counts as well. A
    // stored campaign 11 against the 22 being saved is a further cabinet, 22 against 22 is a
    // duplicate, and a blank stored campaign is treated as a duplicate too.
    const Case cases[] = {
        {"same keys", IntegrationKeys({{"clientId", " 1"}, {"apiKey", "k"}}), &plain, true},
        {"another option field still the same key", IntegrationKeys({{"clientId", "1"}, {"apiKey", "k"}, {"stand", "test"}}), &plain, true},
        {"another client", IntegrationKeys({{"clientId", "2"}, {"apiKey", "k"}}), &plain, false},
        {"another shop chosen: a further cabinet", IntegrationKeys({{"clientId", "1"}, {"apiKey", "k"}, {"campaign", "11"}}), &shops, false},
        {"the same shop chosen", IntegrationKeys({{"clientId", "1"}, {"apiKey", "k"}, {"campaign", "22"}}), &shops, true},
        {"no shop stored beside", IntegrationKeys({{"clientId", "1"}, {"apiKey", "k"}, {"campaign", " "}}), &shops, true},
    };
    // Holds the typed keys plus campaign 22. The rows with the plain account receive it as well,
    // although their account has no choice.
    const IntegrationKeys saving = IntegrationsView::KeysToSave(typed, shops, "22");
    for (const Case& c : cases) {
        EXPECT_EQ(IntegrationsView::AlreadyConnected(market, c.other, typed, *c.account, saving), c.duplicate)
            << c.name;
    }
    // Without a shop name the text falls back to the service title, so the quotes are never left
    // empty.
    EXPECT_EQ(IntegrationsView::DuplicateText("", "Я.Маркет"), "Ключ уже подключён: «Я.Маркет»");
    EXPECT_EQ(IntegrationsView::DuplicateText("Лавка", "Я.Маркет"), "Ключ уже подключён: «Лавка»");
}

TEST_F(IntegrationsViewTest, TextsFromOutsideArePlainAndCut) {
    const std::string hostile = "\u202Eакват\u202C<b>Лавка</b>\nвторая строка";
    const std::string plain = IntegrationsView::Plain(hostile);
    // The two direction controls and the line feed each turn into one U+FFFD, so the text cannot
    // reorder or break the row it is shown in. The tags stay as ordinary characters.
    EXPECT_EQ(plain, "\uFFFDакват\uFFFD<b>Лавка</b>\uFFFDвторая строка");
    // The functions below clean the outside text themselves, so a caller passes it raw. Empty text
    // leaves no dangling separator or line feed.
    EXPECT_EQ(IntegrationsView::RowTitle("Ozon", hostile), "Ozon · " + plain);
    EXPECT_EQ(IntegrationsView::RowTitle("Ozon", ""), "Ozon");
    EXPECT_EQ(IntegrationsView::StateTip("Подключено", hostile), "Подключено\n" + plain);
    EXPECT_EQ(IntegrationsView::StateTip("Подключено", ""), "Подключено");
    EXPECT_EQ(IntegrationsView::DuplicateText(hostile, "Ozon"), "Ключ уже подключён: «" + plain + "»");

    std::string huge;
    // Each round adds eight ASCII characters and one direction mark, 9000 characters in all.
    for (int i = 0; i < 1000; ++i) {
        huge += "<i>x</i>\u200F";
    }
    const std::string cut = IntegrationsView::Plain(huge);
    // The limit is in characters and the size in bytes. U+FFFD takes three bytes in UTF-8, hence
    // the factor of three, and the closing ellipsis takes three more.
    EXPECT_LE(cut.size(), IntegrationsView::kTextLimit * 3 + 3);
    EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");

    // A service message keeps its line feeds, each line made plain; a flood of lines is cut.
    EXPECT_EQ(IntegrationsView::PlainLines("Первая\r\nвто\u202Eрая"), "Первая\nвто\uFFFDрая");
    std::string many;
    for (int i = 0; i < 100; ++i) {
        many += "строка\n";
    }
    const std::string lines = IntegrationsView::PlainLines(many);
    // A hundred line feeds go in and eight are kept, so one message cannot stretch a tooltip
    // without end.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 8);
}

TEST_F(IntegrationsViewTest, RowsDialogAndAccountTexts) {
    EXPECT_EQ(IntegrationsView::RowIcon("Честный знак"), "source-honest");
    // A cabinet's title begins with its service's title, and that is enough to keep the service's
    // icon.
    EXPECT_EQ(IntegrationsView::RowIcon("Честный знак · ООО Ромашка"), "source-honest");
    EXPECT_EQ(IntegrationsView::RowIcon("Ozon"), "source-market");
    EXPECT_EQ(IntegrationsView::SetupCaption(false), "Подключить");
    EXPECT_EQ(IntegrationsView::SetupCaption(true), "Настроить");
    // For a new shop the title passed in is not used.
    EXPECT_EQ(IntegrationsView::DialogTitle(true, "Ozon"), "Подключить магазин");
    EXPECT_EQ(IntegrationsView::DialogTitle(false, "Ozon · Лавка"), "Подключение — Ozon · Лавка");
    EXPECT_EQ(IntegrationsView::KeyNotStored("Ozon"),
              "Ключ Ozon не найден в хранилище. Подключите сервис заново.");
    // Ties two functions together: State reports a missing key as refused only because KeyRefused
    // recognises this wording. Changing the text in one place alone would turn it into a general
    // failure.
    EXPECT_TRUE(IntegrationsView::KeyRefused(IntegrationsView::KeyNotStored("Ozon")));

    // The shop name ends in a direction control and the middle note is empty, so both have to be
    // dealt with on the way to the screen.
    IntegrationAccount account{"Лавка\u202E", std::make_shared<const std::vector<std::string>>(
                                                 std::vector<std::string>{"Права: чтение", "", "Тест"}),
                               At("2026-03-01T10:00:00+03:00"), false, "", std::nullopt};
    // The shop opens the list with its control character replaced by U+FFFD, and the empty note is
    // dropped instead of leaving a blank line.
    const std::vector<std::string> notes{"Ключ действителен. Кабинет: Лавка\uFFFD", "Права: чтение", "Тест"};
    EXPECT_EQ(IntegrationsView::AccountNotes(account), notes);
    EXPECT_EQ(IntegrationsView::ValidUntil(account), "Действует до 01.03.2026.");
    account.ExpiresAt.reset();
    EXPECT_EQ(IntegrationsView::ValidUntil(account), "");

    const IntegrationOptions options = MakeIntegrationOptions({{"11", "Первый"}, {"22", "Второй"}});
    // The id is trimmed before the lookup. An unknown or empty id falls back to the first option,
    // and without a list the answer is empty.
    EXPECT_EQ(IntegrationsView::ChosenOption(options, " 22 "), "22");
    EXPECT_EQ(IntegrationsView::ChosenOption(options, "33"), "11");
    EXPECT_EQ(IntegrationsView::ChosenOption(options, ""), "11");
    EXPECT_EQ(IntegrationsView::ChosenOption(nullptr, "11"), "");
    EXPECT_EQ(IntegrationsView::OptionTitle(options, "22"), "Второй");
    // Falls back to the first option just as ChosenOption does, so the title shown and the id
    // saved stay in step.
    EXPECT_EQ(IntegrationsView::OptionTitle(options, "nope"), "Первый");
}

}  // namespace
}  // namespace daduz
