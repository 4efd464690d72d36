/*
 * Checks how QrTemplates writes a contact form as a vCard and edits an existing card without
 * losing the rest of it. Parse returns the template key and a Values map that holds, beside the
 * form fields, the card's text and the line each field came from. Given that map, Build rewrites
 * the changed lines and keeps the others; given bare form values, it writes a new card. Edited
 * chains the two with changes in between.
 */
#include <gtest/gtest.h>

#include "barcode/QrTemplates.h"

namespace daduz {
namespace {

using Values = QrTemplates::Values;

std::string Crlf(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) {
        out += (out.empty() ? "" : "\r\n") + std::string(l);
    }
    return out;
}

// Reads a card as the form would and writes it back after the given edits.
std::string Edited(const std::string& card, const Values& edits) {
    // The whole map goes back into Build, bookkeeping entries included; the edits alone would
    // produce a new card.
    auto [key, values] = QrTemplates::Parse(card);
    EXPECT_EQ(key, "contact");
    for (const auto& [k, v] : edits) {
        values[k] = v;
    }
    return QrTemplates::Build("contact", values);
}

// The tests below count lines from 0: N is 2, FN 3, TEL 5 and TITLE 6. The group prefix, the
// second ORG component and the X- line are details that edits must preserve.
const std::string kCard = Crlf({"BEGIN:VCARD", "VERSION:3.0", "N:Иванова;Анна;;;",
                                "FN:Анна Иванова", "ORG:ООО Ромашка;Склад",
                                "item1.TEL;TYPE=WORK,VOICE:+7 495 000-00-00", "TITLE:Кладовщик",
                                "X-CUSTOM;X-PARAM=1:keep me", "END:VCARD"});

// With neither a name nor an organisation, N is written with five empty components and FN is left
// out. The phone loses its spaces and hyphens, and the version defaults to 3.0.
TEST(QrContactCard, ANewCardWithOnlyAPhone) {
    EXPECT_EQ(QrTemplates::Build("contact", {{"phone", "+7 999 123-45-67"}}),
              Crlf({"BEGIN:VCARD", "VERSION:3.0", "N:;;;;", "TEL;TYPE=CELL:+79991234567",
                    "END:VCARD"}));
}

TEST(QrContactCard, ANewCardWithEveryField) {
    const Values values = {{"last", "Иванова"},      {"first", "Анна"},
                           {"org", "ООО \"Ромашка\""}, {"title", "Кладовщик, старший"},
                           {"phone", "+7 999 1"},     {"phone1", "tel:+7 999 2;ext=3"},
                           {"email", "a@b.ru"},       {"url", "romashka.ru"},
                           {"address", "Москва; склад 2\nворота 3"},
                           {"version", " 4.0 "}};
    EXPECT_EQ(QrTemplates::Build("contact", values),
              Crlf({"BEGIN:VCARD", "VERSION:4.0", "N:Иванова;Анна;;;", "FN:Анна Иванова",
                    "ORG:ООО \"Ромашка\"", "TITLE:Кладовщик\\, старший",
                    "TEL;TYPE=CELL:+79991", "TEL;VALUE=uri;TYPE=CELL:tel:+79992;ext=3",
                    "EMAIL:a@b.ru", "URL:https://romashka.ru",
                    "ADR;TYPE=WORK:;;Москва\\; склад 2\\nворота 3;;;;", "END:VCARD"}));
}

// org holds the first ORG component, while orgParts keeps the raw value with the others. An
// .original entry repeats the value as read and is empty for a field the card lacks.
// newFormattedTag is absent because a matching FN was found.
TEST(QrContactCard, ReadingNotesWhereEachFieldCameFrom) {
    const auto values = QrTemplates::ParseCard(kCard);
    EXPECT_EQ(values.at("card"), kCard);
    EXPECT_EQ(values.at("last"), "Иванова");
    EXPECT_EQ(values.at("first"), "Анна");
    EXPECT_EQ(values.at("structured.line"), "2");
    EXPECT_EQ(values.at("formatted.line"), "3");
    EXPECT_EQ(values.at("org"), "ООО Ромашка");
    EXPECT_EQ(values.at("orgParts"), "ООО Ромашка;Склад");
    EXPECT_EQ(values.at("phone"), "+7 495 000-00-00");
    EXPECT_EQ(values.at("phone.tag"), "item1.TEL;TYPE=WORK,VOICE");
    EXPECT_EQ(values.at("phone.line"), "5");
    EXPECT_EQ(values.at("phone.original"), "+7 495 000-00-00");
    EXPECT_EQ(values.at("title.line"), "6");
    EXPECT_EQ(values.at("parsedName"), "Анна Иванова");
    EXPECT_EQ(values.at("email.original"), "");
    EXPECT_EQ(values.count("newFormattedTag"), 0u);
    EXPECT_EQ(QrTemplates::PhoneFields(values).front().Title, "Телефон · рабочий");
}

TEST(QrContactCard, AnUneditedCardIsWrittenAsRead) {
    EXPECT_EQ(Edited(kCard, {}), kCard);
    // Folded lines are unfolded and empty lines dropped; nothing else changes.
    const std::string folded = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ив\r\n анова;Анна\r\n\r\nFN:Анна "
                               "Иванова\r\nNOTE:a\n\tb\r\nEND:VCARD\r\n\r\n";
    // A continuation is recognised after CRLF or a bare LF, with a space or a tab. N keeps its two
    // components and is not padded to five.
    EXPECT_EQ(Edited(folded, {}), Crlf({"BEGIN:VCARD", "VERSION:3.0", "N:Иванова;Анна",
                                        "FN:Анна Иванова", "NOTE:ab", "END:VCARD"}));
}

// Even an unedited card changes here. FN is built from N, first name first, or from ORG when N is
// missing, and goes in before END.
TEST(QrContactCard, ACardWithoutFormattedNameGainsOne) {
    const std::string card = Crlf({"BEGIN:VCARD", "N:Петров;Олег", "END:VCARD"});
    EXPECT_EQ(Edited(card, {}),
              Crlf({"BEGIN:VCARD", "N:Петров;Олег", "FN:Олег Петров", "END:VCARD"}));
    const std::string orgOnly = Crlf({"BEGIN:VCARD", "ORG:Ромашка", "END:VCARD"});
    EXPECT_EQ(Edited(orgOnly, {}), Crlf({"BEGIN:VCARD", "ORG:Ромашка", "FN:Ромашка", "END:VCARD"}));
}

TEST(QrContactCard, ChangingOnePhoneRewritesOnlyThatLine) {
    const std::string card = Crlf({"BEGIN:VCARD", "FN:A", "item1.TEL;TYPE=\"work,voice\";PREF=1:1",
                                   "TEL;TYPE=CELL;TYPE=HOME:2", "END:VCARD"});
    auto [key, values] = QrTemplates::Parse(card);
    const auto fields = QrTemplates::PhoneFields(values);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].Title, "Телефон · рабочий");
    EXPECT_EQ(fields[1].Key, "phone1");
    EXPECT_EQ(fields[1].Title, "Телефон · мобильный, домашний");
    // On an existing line the phone is written as typed, brackets and spaces included, unlike the
    // plain number of a new card.
    values["phone1"] = "+7 (999) 3";
    EXPECT_EQ(QrTemplates::Build("contact", values),
              Crlf({"BEGIN:VCARD", "FN:A", "item1.TEL;TYPE=\"work,voice\";PREF=1:1",
                    "TEL;TYPE=CELL;TYPE=HOME:+7 (999) 3", "END:VCARD"}));
}

TEST(QrContactCard, ClearingAFieldRemovesItsLine) {
    EXPECT_EQ(Edited(kCard, {{"title", ""}}),
              Crlf({"BEGIN:VCARD", "VERSION:3.0", "N:Иванова;Анна;;;", "FN:Анна Иванова",
                    "ORG:ООО Ромашка;Склад", "item1.TEL;TYPE=WORK,VOICE:+7 495 000-00-00",
                    "X-CUSTOM;X-PARAM=1:keep me", "END:VCARD"}));
    const std::string noTitle = Crlf({"BEGIN:VCARD", "FN:A", "END:VCARD"});
    EXPECT_EQ(Edited(noTitle, {{"title", " "}}), noTitle);
}

TEST(QrContactCard, EditsKeepOtherComponentsAndParameters) {
    // FN is rebuilt from the edited name and escaped like N. ORG changes in its first component
    // only, and the email, which had no line, gets a new one before END.
    EXPECT_EQ(Edited(kCard, {{"first", "Анна; Мария"}, {"org", "ИП"}, {"email", "x@y.ru"}}),
              Crlf({"BEGIN:VCARD", "VERSION:3.0", "N:Иванова;Анна\\; Мария;;;",
                    "FN:Анна\\; Мария Иванова", "ORG:ИП;Склад",
                    "item1.TEL;TYPE=WORK,VOICE:+7 495 000-00-00", "TITLE:Кладовщик",
                    "X-CUSTOM;X-PARAM=1:keep me", "EMAIL:x@y.ru", "END:VCARD"}));
}

TEST(QrContactCard, FormattedNameWithoutStructuredName) {
    const std::string card = Crlf({"BEGIN:VCARD", "FN:Анна", "ORG:Ромашка", "END:VCARD"});
    const auto values = QrTemplates::ParseCard(card);
    EXPECT_EQ(values.at("first"), "Анна");
    EXPECT_EQ(Edited(card, {}), card);
    // The organisation shown as the name is not taken for a person's name.
    const auto org = QrTemplates::ParseCard(Crlf({"BEGIN:VCARD", "FN:Ромашка", "ORG:Ромашка",
                                                  "END:VCARD"}));
    EXPECT_EQ(org.count("first"), 0u);
    EXPECT_EQ(org.at("parsedName"), "Ромашка");
}

// FN is paired with N by group. b.FN belongs to another group, so it stays untouched and the edit
// adds an FN under the tag derived from N. Groups compare without regard to case: A.N accepts
// a.FN.
TEST(QrContactCard, NameInAGroupWithALanguage) {
    const std::string card = Crlf({"BEGIN:VCARD", "VERSION:4.0", "a.N;LANGUAGE=ru:Иванова;Анна",
                                   "b.FN:Anna Ivanova", "END:VCARD"});
    const auto values = QrTemplates::ParseCard(card);
    EXPECT_EQ(values.at("newFormattedTag"), "a.FN;LANGUAGE=ru");
    EXPECT_EQ(values.count("formatted.line"), 0u);
    EXPECT_EQ(Edited(card, {{"first", "Мария"}}),
              Crlf({"BEGIN:VCARD", "VERSION:4.0", "a.N;LANGUAGE=ru:Иванова;Мария",
                    "b.FN:Anna Ivanova", "a.FN;LANGUAGE=ru:Мария Иванова", "END:VCARD"}));
    // A formatted name of the same group without a language is taken.
    const auto same = QrTemplates::ParseCard(Crlf({"BEGIN:VCARD", "A.N;LANGUAGE=ru:И;А",
                                                   "a.FN:А И", "b.FN:x", "END:VCARD"}));
    EXPECT_EQ(same.at("formatted.line"), "2");
}

TEST(QrContactCard, UriValuedPhones) {
    EXPECT_EQ(QrTemplates::Build("contact", {{"org", "R"}, {"phone", "tel: +7 999 ;ext=5"}}),
              Crlf({"BEGIN:VCARD", "VERSION:3.0", "N:;;;;", "FN:R", "ORG:R",
                    "TEL;VALUE=uri;TYPE=CELL:tel:+7999;ext=5", "END:VCARD"}));
    const std::string card =
        Crlf({"BEGIN:VCARD", "FN:R", "TEL;VALUE=uri:tel:+1", "END:VCARD"});
    EXPECT_EQ(QrTemplates::ParseCard(card).at("phone"), "tel:+1");
    EXPECT_EQ(Edited(card, {{"phone", "sip:r@example.ru"}}),
              Crlf({"BEGIN:VCARD", "FN:R", "TEL;VALUE=uri:sip:r@example.ru", "END:VCARD"}));
}

TEST(QrContactCard, ACardWithoutItsEndKeepsEveryLineItRead) {
    // New lines go before the last line; the lines read after that point keep their
    // identity, so a later edit does not land on the inserted line.
    const std::string card = Crlf({"BEGIN:VCARD", "FN:R", "TEL:1"});
    EXPECT_EQ(Edited(card, {{"title", "Boss"}, {"phone", "2"}}),
              Crlf({"BEGIN:VCARD", "FN:R", "TITLE:Boss", "TEL:2"}));
}

TEST(QrContactCard, TextRules) {
    EXPECT_EQ(QrTemplates::CardEscape("a\\b;c,d\r\ne\nf"), "a\\\\b\\;c\\,d\\ne\\nf");
    EXPECT_EQ(QrTemplates::CardUnescape("a\\nb\\Nc\\;d\\"), "a\nb\nc;d\\");
    // Parts stay escaped, so unescape them after splitting; done before, the escaped semicolon
    // would become a separator.
    EXPECT_EQ(QrTemplates::CardParts("a\\;b;;c"), (std::vector<std::string>{"a\\;b", "", "c"}));
    EXPECT_EQ(QrTemplates::CardParts(""), (std::vector<std::string>{""}));
    // The first colon outside quotes ends the tag; later ones belong to the value.
    EXPECT_EQ(QrTemplates::CardLine("X;P=\"a:b\":v:w"),
              (std::pair<std::string, std::string>{"X;P=\"a:b\"", "v:w"}));
    EXPECT_EQ(QrTemplates::CardLine(":v"), (std::pair<std::string, std::string>{"", ""}));
    EXPECT_EQ(QrTemplates::CardLine("novalue"), (std::pair<std::string, std::string>{"", ""}));
    EXPECT_EQ(QrTemplates::CardTagParts("a;b=\"x;y\";c"),
              (std::vector<std::string>{"a", "b=\"x;y\"", "c"}));
    EXPECT_EQ(QrTemplates::Parameter("TEL;type=cell;LANGUAGE=\"ru\"", "language"), "ru");
    EXPECT_EQ(QrTemplates::NameContext("g1.N;language=ru"),
              (std::pair<std::string, std::string>{"G1.", "RU"}));
    EXPECT_EQ(QrTemplates::PhoneType("TEL;PREF=1"), "");
    // A bare CELL counts as a type, empty entries are skipped and the repeated cell is shown once.
    EXPECT_EQ(QrTemplates::PhoneType("TEL;CELL;type=pager,,FAX;X=1;cell"),
              "мобильный, пейджер, факс");
    EXPECT_EQ(QrTemplates::PhoneType("TEL;TYPE=x-car"), "x-car");
    EXPECT_TRUE(QrTemplates::PhoneUri("TEL;VALUE=URI"));
    // Whitespace is removed up to the first semicolon; the space inside the parameter stays.
    EXPECT_EQ(QrTemplates::TelephoneUri("+7 999\t1;a=b c"), "tel:+79991;a=b c");
}

}  // namespace
}  // namespace daduz
