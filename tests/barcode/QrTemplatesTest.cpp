/*
 * Checks the conversion between form fields and QR text in both directions. Tables feed a template
 * key with its values to Build and MissingField, and finished text to Parse, and compare the
 * results exactly. A separate test rebuilds parsed calls to show that the two directions agree.
 * The last test draws real symbols, decodes them through ReadBack and parses what was decoded. The
 * tests share no changing state, so their order does not matter.
 */
#include "barcode/QrTemplates.h"

#include <gtest/gtest.h>

#include "barcode/ReadBack.h"
#include "barcode/Zint.h"

namespace daduz {
namespace {

using Values = QrTemplates::Values;

TEST(QrTemplates, TableAndFallback) {
    const auto& all = QrTemplates::All();
    // ASSERT rather than EXPECT, because the loop indexes `keys` up to all.size(): an eighth
    // template would read past the end of the array.
    ASSERT_EQ(all.size(), 7u);
    const char* keys[] = {"link", "wifi", "contact", "phone", "email", "sms", "text"};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].Key, keys[i]);
        EXPECT_EQ(all[i].Action, "");
    }
    // An unknown key is not an error. It yields the free-text template, which agrees with Build
    // treating the key "other" as plain text.
    EXPECT_EQ(QrTemplates::Find("nothing").Title, "Свой текст");
    EXPECT_EQ(QrTemplates::Find("contact").Fields->size(), 8u);
    EXPECT_EQ(QrTemplates::Find("phone").Fields->front().Hint, "например +7 999 123-45-67");
    EXPECT_TRUE(QrTemplates::Find("email").Fields->back().Multiline);
    EXPECT_EQ(QrTemplates::Find("link"), QrTemplates::All().front());
    EXPECT_EQ(QrTemplates::WifiSecurityChoices().back(),
              (std::pair<std::string, std::string>{"nopass", "Без пароля"}));
}

// Fields left out of `values` stand for inputs that were never filled in. Build has to cope with
// that: an empty map gives an empty string for "link" and for "text".
struct BuildCase {
    const char* key;
    Values values;
    std::string text;
};

class QrBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(QrBuild, BuildsTheText) {
    EXPECT_EQ(QrTemplates::Build(GetParam().key, GetParam().values), GetParam().text);
}

// Wi-Fi values get a backslash before a semicolon, colon, backslash or double quote, so Cafe;1
// becomes Cafe\;1. Security defaults to WPA, nopass drops the password, the network name keeps its
// outer spaces, and `hidden` must be exactly lower-case true. A phone number loses spaces,
// brackets and dashes, but the part from the semicolon on stays: +7 999 123;ext=5 gives
// tel:+7999123;ext=5. Email parameters are percent-encoded as UTF-8 bytes, and a missing subject
// leaves body as the first parameter after the question mark.
INSTANTIATE_TEST_SUITE_P(
    Table, QrBuild,
    ::testing::Values(
        BuildCase{"link", {{"url", " example.ru/a "}}, "https://example.ru/a"},
        BuildCase{"link", {{"url", "ftp://example.ru"}}, "ftp://example.ru"},
        BuildCase{"link", {}, ""},
        BuildCase{"wifi", {{"ssid", "Cafe;1"}, {"password", "p:w\\\""}},
                  "WIFI:T:WPA;S:Cafe\\;1;P:p\\:w\\\\\\\";;"},
        BuildCase{"wifi", {{"security", "nopass"}, {"ssid", " x "}, {"password", "secret"}},
                  "WIFI:T:nopass;S: x ;;"},
        BuildCase{"wifi", {{"security", "WEP"}, {"ssid", "a"}, {"hidden", "true"}},
                  "WIFI:T:WEP;S:a;P:;H:true;;"},
        BuildCase{"wifi", {{"ssid", "a"}, {"hidden", "TRUE"}}, "WIFI:T:WPA;S:a;P:;;"},
        BuildCase{"phone", {{"phone", "+7 (999) 123-45-67"}}, "tel:+79991234567"},
        BuildCase{"phone", {{"phone", "tel:+7 999 123;ext=5"}}, "tel:+7999123;ext=5"},
        BuildCase{"phone", {{"phone", "8 800 ;phone-context=ru"}}, "tel:8800;phone-context=ru"},
        BuildCase{"phone", {{"phone", "+7 999"}, {"callUri", "tel:+7 999"}}, "tel:+7 999"},
        BuildCase{"email", {{"to", "a@b.ru"}}, "mailto:a@b.ru"},
        BuildCase{"email", {{"to", "a@b.ru"}, {"subject", "Заказ №5"}, {"body", "a b&c~"}},
                  "mailto:a@b.ru?subject=%D0%97%D0%B0%D0%BA%D0%B0%D0%B7%20%E2%84%965&body=a%20b%26c~"},
        BuildCase{"email", {{"to", "a@b.ru"}, {"body", "x"}}, "mailto:a@b.ru?body=x"},
        BuildCase{"sms", {{"phone", "+7 999 1"}, {"body", "Привет: да"}}, "SMSTO:+79991:Привет: да"},
        BuildCase{"text", {{"text", "  as is  "}}, "  as is  "},
        BuildCase{"other", {{"text", "fallback"}}, "fallback"},
        BuildCase{"text", {}, ""}));

// A default `missing` is the expected answer for a complete form and also for an unknown template
// key.
struct MissingCase {
    const char* key;
    Values values;
    QrTemplates::Missing missing;
};

class QrMissing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(QrMissing, NamesTheFirstMissingField) {
    EXPECT_EQ(QrTemplates::MissingField(GetParam().key, GetParam().values), GetParam().missing);
}

// The leading true separates a reported field from the default Missing that the table writes as
// empty braces.
QrTemplates::Missing M(const char* field, const char* message) { return {true, field, message}; }

// Order matters when several fields are wrong: a contact with neither name nor company is reported
// at "last" before its phones are looked at. A number needs at least one digit, so "+" and "call
// me" are refused. Blank input counts as missing for a link, while free text made of three spaces
// is accepted, because Build keeps such text as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, QrMissing,
    ::testing::Values(
        MissingCase{"link", {{"url", " "}}, M("url", "Укажите адрес сайта.")},
        MissingCase{"link", {{"url", "x"}}, {}},
        MissingCase{"wifi", {}, M("ssid", "Укажите название сети.")},
        MissingCase{"wifi", {{"ssid", "a"}},
                    M("password", "Укажите пароль или выберите «Без пароля».")},
        MissingCase{"wifi", {{"ssid", "a"}, {"security", "nopass"}}, {}},
        MissingCase{"contact", {{"phone", "1"}}, M("last", "Укажите имя или компанию.")},
        MissingCase{"contact", {{"org", "ООО"}, {"phone", "+"}},
                    M("phone", "Укажите номер телефона.")},
        MissingCase{"contact", {{"org", "ООО"}, {"phone", "1"}, {"phone1", "abc"}},
                    M("phone1", "Укажите номер телефона.")},
        // Unchanged since reading, or another URI scheme: not checked.
        MissingCase{"contact", {{"org", "ООО"}, {"phone", "abc"}, {"phone.original", "abc"}}, {}},
        MissingCase{"contact", {{"org", "ООО"}, {"phone", "sip:anna@example.ru"}}, {}},
        MissingCase{"phone", {{"phone", "tel:;ext=1"}}, M("phone", "Укажите номер телефона.")},
        MissingCase{"email", {{"to", "nobody"}}, M("to", "Укажите адрес почты.")},
        MissingCase{"sms", {{"phone", "call me"}}, M("phone", "Укажите номер телефона.")},
        MissingCase{"text", {{"text", "   "}}, {}},
        MissingCase{"text", {}, M("text", "Введите текст.")},
        MissingCase{"unknown", {}, {}}));

struct ParseCase {
    std::string text;
    const char* key;
    Values values;
};

class QrParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(QrParse, ReadsTheTemplateBack) {
    const auto [key, values] = QrTemplates::Parse(GetParam().text);
    EXPECT_EQ(key, GetParam().key);
    EXPECT_EQ(values, GetParam().values);
}

// Prefixes match in any letter case. For Wi-Fi, WPA2 is read as WPA, an empty type as nopass, and
// pieces that are not known fields are skipped; a lone backslash at the end stays in the value.
// SMS text splits at the first colon after the number, so a:b remains whole. In email parameters
// %D0%97+1 becomes З+1, the plus staying a plus. A web address with a space or without a host
// falls back to plain text, as does ftp.
INSTANTIATE_TEST_SUITE_P(
    Table, QrParse,
    ::testing::Values(
        ParseCase{"WIFI:T:WPA2;S:Cafe\\;1;P:p\\:w;H:TRUE;;", "wifi",
                  {{"security", "WPA"}, {"ssid", "Cafe;1"}, {"password", "p:w"}, {"hidden", "true"}}},
        ParseCase{"wifi:T:;S:x;X:y;:z;junk;H:no", "wifi",
                  {{"security", "nopass"}, {"ssid", "x"}, {"hidden", "false"}}},
        ParseCase{"WIFI:T:wep;S:a\\", "wifi", {{"security", "WEP"}, {"ssid", "a\\"}}},
        ParseCase{"TEL:+7 999", "phone", {{"phone", "+7 999"}, {"callUri", "TEL:+7 999"}}},
        ParseCase{"SMSTO:+7999:a:b", "sms", {{"phone", "+7999"}, {"body", "a:b"}}},
        ParseCase{"smsto:+7999", "sms", {{"phone", "+7999"}, {"body", ""}}},
        ParseCase{"MAILTO:a@b.ru?Subject=%D0%97+1&x=1&body=%ZZ&body=end", "email",
                  {{"to", "a@b.ru"}, {"subject", "З+1"}, {"body", "end"}}},
        ParseCase{"mailto:a@b.ru", "email", {{"to", "a@b.ru"}}},
        ParseCase{"https://example.ru/a?b=1", "link", {{"url", "https://example.ru/a?b=1"}}},
        ParseCase{"HTTP://example.ru", "link", {{"url", "HTTP://example.ru"}}},
        ParseCase{"http://example.ru/a b", "text", {{"text", "http://example.ru/a b"}}},
        ParseCase{"ftp://example.ru", "text", {{"text", "ftp://example.ru"}}},
        ParseCase{"http://", "text", {{"text", "http://"}}},
        ParseCase{"", "text", {{"text", ""}}}));

// Parse stores the whole original call under "callUri" next to the phone. Build returns that
// string while the phone is unedited, so brackets, spaces and the upper-case prefix survive
// instead of being normalized.
TEST(QrTemplates, AnUneditedCallComesBackUnchanged) {
    for (const char* text : {"tel:+7 (999) 123", "TEL:8800;ext=1", "tel:"}) {
        const auto [key, values] = QrTemplates::Parse(text);
        EXPECT_EQ(QrTemplates::Build(key, values), text);
    }
}

// Phone keeps a plus only at the front, so "8+1" gives "81". PhoneParts cuts at the first
// semicolon and leaves it in the second part. OtherScheme wants a letter first and excludes tel in
// any case; the colon in "+7 999: доб. 5" therefore does not make a scheme. F trims no-break
// spaces too, and gives an empty string for an absent key.
TEST(QrTemplates, Helpers) {
    EXPECT_EQ(QrTemplates::Phone("+7 (999) 12-3"), "+7999123");
    EXPECT_EQ(QrTemplates::Phone("8+1"), "81");
    EXPECT_EQ(QrTemplates::PhoneParts("TeL:123;a=b;c"),
              (std::pair<std::string, std::string>{"123", ";a=b;c"}));
    EXPECT_TRUE(QrTemplates::OtherScheme("sip:x@y"));
    EXPECT_TRUE(QrTemplates::OtherScheme("a+b.c-d:x"));
    EXPECT_FALSE(QrTemplates::OtherScheme("Tel:123"));
    EXPECT_FALSE(QrTemplates::OtherScheme(":x"));
    EXPECT_FALSE(QrTemplates::OtherScheme("1a:x"));
    EXPECT_FALSE(QrTemplates::OtherScheme("+7 999: доб. 5"));
    EXPECT_EQ(QrTemplates::F({{"a", "\u00a0 x \t"}}, "a"), "x");
    EXPECT_EQ(QrTemplates::F({}, "a"), "");
}

// Every template's text survives the symbol: encoded as QR, read by zxing-cpp and parsed.
TEST(QrTemplates, TextsRoundTripThroughTheSymbol) {
    const std::vector<std::pair<std::string, Values>> cases = {
        {"link", {{"url", "example.ru/товар?id=5"}}},
        {"wifi", {{"ssid", "Кафе;1"}, {"password", "p:w,1"}, {"security", "WPA"}}},
        {"phone", {{"phone", "+7 999 123-45-67"}}},
        {"email", {{"to", "a@b.ru"}, {"subject", "Заказ"}, {"body", "Строка 1\nСтрока 2"}}},
        {"sms", {{"phone", "+79991234567"}, {"body", "Код: 1234"}}},
        {"contact", {{"last", "Иванова"}, {"first", "Анна"}, {"phone", "+7 999 1"}}},
    };
    for (const auto& [key, values] : cases) {
        const std::string text = QrTemplates::Build(key, values);
        // With false the 50 by 50 frame is not compared with the symbol, so long texts cannot fail
        // here merely for their size.
        const auto record = Zint::Encode("qr", text, false, 0.33, 50, 50);
        std::vector<testing::UnitRect> rects;
        for (const auto& r : record.Rects()) {
            rects.push_back({r.X, r.Y, r.W, r.H});
        }
        const auto decoded = testing::ReadBack(rects, record.EngineWidth(), record.EngineHeight(),
                                               ZXing::BarcodeFormat::QRCode);
        // Has to be an ASSERT: the lines below dereference the optional.
        ASSERT_TRUE(decoded) << key;
        EXPECT_EQ(decoded->text, text) << key;
        const auto [parsedKey, parsed] = QrTemplates::Parse(decoded->text);
        EXPECT_EQ(parsedKey, key);
        // Walks the input values, not the parsed ones, so extra keys that Parse adds, such as
        // "callUri", do not count as differences.
        for (const auto& [k, v] : values) {
            if (k == "phone") {  // the builder keeps only the plus and the digits
                EXPECT_EQ(QrTemplates::Phone(parsed.at(k)), QrTemplates::Phone(v)) << key;
                continue;
            }
            if (key == "link") {
                EXPECT_EQ(parsed.at("url"), "https://" + v);
                continue;
            }
            // F on both sides ignores outer blanks and turns an absent key into an empty string,
            // so a lost field shows as a mismatch instead of an exception from at().
            EXPECT_EQ(QrTemplates::F(parsed, k), QrTemplates::F(values, k)) << key << " " << k;
        }
    }
}

}  // namespace
}  // namespace daduz
