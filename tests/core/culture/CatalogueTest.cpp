/*
 * Pins down how a key, an error code or an exception becomes text for the user, and what is shown
 * when the table lacks an entry. Most cases build a small table in place, so their results do not
 * depend on the shipped one; the last ones read the shipped table. Lookups fall back in steps,
 * from the specific text to the general one and then to the key or a built-in text, and the cases
 * follow those steps down.
 */
#include "core/culture/CatalogueRules.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <fstream>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/culture/LanguageRules.h"
#include "core/culture/R.h"

using namespace daduz;

namespace {

TEST(CatalogueRules, TextFallsBackToKey) {
    const Catalogues cats{{"ru", {{"hello", "Привет"}}}};
    EXPECT_EQ(CatalogueRules::Text(cats, "ru", "hello"), "Привет");
    // Two different misses end alike: here the language exists without the key, on the next line
    // the language itself is missing.
    EXPECT_EQ(CatalogueRules::Text(cats, "ru", "other"), "other");
    EXPECT_EQ(CatalogueRules::Text(cats, "de", "hello"), "hello");
}

TEST(CatalogueRules, ErrorWithAndWithoutDetail) {
    const Catalogue cat{{"error.INVALID_DOCUMENT", "Ошибка в файле"}};
    EXPECT_EQ(CatalogueRules::Error(cat, "INVALID_DOCUMENT", "Общая", ""), "Ошибка в файле");
    EXPECT_EQ(CatalogueRules::Error(cat, "INVALID_DOCUMENT", "Общая", "поле"),
              "Ошибка в файле · поле");
    // The third argument is the general text, used when the table has no entry for the code.
    EXPECT_EQ(CatalogueRules::Error(cat, "OTHER", "Общая", ""), "Общая");
}

TEST(LanguageRules, ChoicesAndCultures) {
    const auto choices = LanguageRules::CreateChoices();
    ASSERT_EQ(choices.size(), 10u);
    EXPECT_EQ(choices.front(), (LanguageChoice{"system", "Как в системе"}));
    EXPECT_EQ(choices[7], (LanguageChoice{"zh-Hans", "简体中文"}));
    EXPECT_TRUE(LanguageRules::IsSupported("ru", choices));
    // Codes are matched exactly, case included; DisplayCulture below likewise sends "RU" to the
    // en-US default.
    EXPECT_FALSE(LanguageRules::IsSupported("RU", choices));
    EXPECT_FALSE(LanguageRules::IsSupported("", choices));
    struct Case {
        const char* code;
        const char* culture;
    } cases[] = {{"ru", "ru-RU"}, {"zh-Hans", "zh-CN"}, {"pt-BR", "pt-BR"}, {"ko", "ko-KR"},
                 {"en", "en-US"}, {"system", "en-US"},  {"", "en-US"},       {"RU", "en-US"}};
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageRules::DisplayCulture(c.code), c.culture) << c.code;
    }
}

TEST(R, ErrorTextsByKind) {
    const Catalogue table{{"error.general", "Общая ошибка"},
                          {"error.file", "Ошибка файла"},
                          {"error.json", "Ошибка JSON"},
                          {"error.INVALID_DOCUMENT", "Ошибка в этикетке"}};
    const InvalidDataError invalid("Неверная компоновка");
    // A detail without Russian letters is left out of the message, so this one reads as if it had
    // none, while the next keeps its detail after the dot.
    const PraloError known("INVALID_DOCUMENT", "daduz");
    const PraloError withRussian("INVALID_DOCUMENT", "Введите число");
    const PraloError unknown("SOMETHING", "");
    const JsonFormatError json("bad", 3);
    const IoError io("Нет места");
    const std::runtime_error other("x");
    EXPECT_EQ(R::Error(table, &invalid), "Неверная компоновка");
    EXPECT_EQ(R::Error(table, &known), "Ошибка в этикетке");
    EXPECT_EQ(R::Error(table, &withRussian), "Ошибка в этикетке · Введите число");
    EXPECT_EQ(R::Error(table, &unknown), "Общая ошибка");
    EXPECT_EQ(R::Error(table, &json), "Ошибка JSON");
    EXPECT_EQ(R::Error(table, &io), "Ошибка файла");
    EXPECT_EQ(R::Error(table, &other), "Общая ошибка");
    EXPECT_EQ(R::Error(table, nullptr), "Общая ошибка");
    // What the user can mend is said, the path never: a full or read-only disk.
    const struct {
        int err;
        const char* text;
    } system[] = {{ENOSPC, "Ошибка файла: на диске нет места"},
                  {EROFS, "Ошибка файла: диск только для чтения"},
                  {EDQUOT, "Ошибка файла: исчерпана квота диска"},
                  {EIO, "Ошибка файла"},
                  {0, "Ошибка файла"}};
    for (const auto& c : system) {
        // The message holds a path on purpose: the text shown must come from the error number
        // alone. EIO and 0 have no advice of their own and give the plain file text.
        const IoError failed("write: /home/u/Этикетки/a.qx (…)", c.err);
        EXPECT_EQ(R::Error(table, &failed), c.text) << c.err;
        EXPECT_EQ(R::Error(table, &failed).find("/home"), std::string::npos) << c.err;
    }
    // A refusal thrown with its cause nested keeps its own text.
    try {
        try {
            throw json;
        } catch (...) {
            // The object thrown here has a type derived from both InvalidDataError and
            // std::nested_exception, so comparing exact types would miss it.
            std::throw_with_nested(InvalidDataError("Не удалось открыть «x.qx»"));
        }
    } catch (const InvalidDataError& nested) {
        EXPECT_EQ(R::Error(table, &nested), "Не удалось открыть «x.qx»");
    }
}

// A table without the general text still gives every failure a text: the catalogue text
// when there is one, else the program's own general text, never RESOURCE_KEY.
TEST(R, ErrorNeverRaisesOnATableWithoutTheGeneralText) {
    const Catalogue table{{"error.INVALID_DOCUMENT", "Ошибка в этикетке"}};
    const PraloError known("INVALID_DOCUMENT", "Введите число");
    const PraloError unknown("SOMETHING", "Нет файла");
    const JsonFormatError json("bad", 3);
    const IoError io("Нет места");
    const std::runtime_error other("x");
    const std::string general = "Не удалось выполнить действие";
    EXPECT_EQ(R::Error(table, &known), "Ошибка в этикетке · Введите число");
    // A missing general text does not cost the detail: it is joined to the built-in text in the
    // same way.
    EXPECT_EQ(R::Error(table, &unknown), general + " · Нет файла");
    EXPECT_EQ(R::Error(table, &json), general);
    EXPECT_EQ(R::Error(table, &io), general);
    EXPECT_EQ(R::Error(table, &other), general);
    EXPECT_EQ(R::Error(table, nullptr), general);
    // The detail counts only with a letter from А to я; Ё alone does not.
    const PraloError yo("INVALID_DOCUMENT", "Ё");
    EXPECT_EQ(R::Error(table, &yo), "Ошибка в этикетке");
    // An empty table answers with the keys, as R.Get does.
    EXPECT_EQ(R::Error(Catalogue{}, &io), "error.file");
    EXPECT_EQ(R::Error(Catalogue{}, &unknown), "error.general · Нет файла");
}

TEST(R, GetRules) {
    EXPECT_EQ(R::Get(Catalogue{}, "any.key"), "any.key");
    const Catalogue table{{"a", "А"}};
    EXPECT_EQ(R::Get(table, "a"), "А");
    // In a table that has entries a missing key is an error, whereas the empty table above answers
    // with the key.
    EXPECT_THROW(R::Get(table, "b"), PraloError);
}

TEST(R, LoadGivesEmptyTableForBadFiles) {
    const std::string dir = ::testing::TempDir();
    auto write = [&](const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before Load opens it.
        std::ofstream(dir + name) << text;
        return dir + name;
    };
    EXPECT_EQ(R::Load(write("ok.json", R"({"error.general":"Общая"})")).size(), 1u);
    EXPECT_TRUE(R::Load(write("bad.json", "{")).empty());
    // One value that is not a string empties the whole table; no entry is kept from such a file.
    EXPECT_TRUE(R::Load(write("num.json", R"({"a":1})")).empty());
    EXPECT_TRUE(R::Load(dir + "missing.json").empty());
}

TEST(R, ShippedTableHasTheGeneralTexts) {
    for (const char* key : {"error.general", "error.file", "error.json"}) {
        EXPECT_NO_THROW(R::Get(key));
        // A key coming back as its own text would mean the table was not loaded, since an empty
        // table answers with keys and does not throw.
        EXPECT_NE(R::Get(key), key);
    }
}

// What a command-line tool prints: never a bare code.
TEST(R, ALineNamesTheCodeWithItsRussianReason) {
    EXPECT_EQ(R::Line(PraloError("DPI_RANGE", "")),
              "DPI_RANGE: Разрешение должно быть больше 0 и не выше 2400 dpi");
    // Here a detail in Latin letters is kept, unlike in R::Error: a command line names the field.
    EXPECT_EQ(R::Line(PraloError("DUPLICATE_KEY", "barcodeValue")),
              "DUPLICATE_KEY: В файле повторяется поле · barcodeValue");
    EXPECT_EQ(R::Line(PraloError("NO_SUCH_CODE_ANYWHERE", "")),
              "NO_SUCH_CODE_ANYWHERE: Не удалось выполнить действие");
    // IoError and InvalidDataError print their own text unchanged, path included; the other kinds
    // below get a Russian sentence with the technical message in brackets.
    EXPECT_EQ(R::Line(IoError("Не удалось открыть файл: /x")), "Не удалось открыть файл: /x");
    EXPECT_EQ(R::Line(InvalidDataError("Неверная компоновка")), "Неверная компоновка");
    EXPECT_EQ(R::Line(JsonFormatError("invalid JSON at byte 46: unexpected character", 46)),
              "Файл повреждён или не является файлом программы (invalid JSON at byte 46: unexpected "
              "character)");
    EXPECT_EQ(R::Line(std::runtime_error("path point is not finite")),
              "Не удалось выполнить действие (path point is not finite)");
}

}  // namespace
