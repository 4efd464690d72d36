/*
 * Checks how the built-in symbol catalogue is parsed, read and matched with its pictures. The
 * parsing tests build their JSON in memory, damage one entry of an otherwise valid text and
 * compare the exact message of the exception, where an empty string stands for success. The
 * remaining tests need the Resources/Symbols folder below DADUZ_BUILD_DIR to be laid out already.
 * The test that damages a picture works on a temporary copy, so the shared folder stays intact for
 * the others.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SymbolFixture.h"
#include "templates/SymbolCatalog.h"

namespace daduz::testing {
namespace {

// A catalogue text of `count` symbols; `edit` may change the entry of index i.
std::string Catalogue(size_t count,
                      const std::function<std::string(size_t, std::string)>& edit = {}) {
    std::string out = "[";
    for (size_t i = 0; i < count; ++i) {
        std::string entry = "{\"Id\":\"s" + std::to_string(i) +
                            "\",\"Category\":\"currency\",\"Title\":\"Знак " + std::to_string(i) +
                            "\",\"Pdf\":\"s.svg\",\"Sign\":null}";
        // The default edit is an empty std::function, and calling one throws
        // std::bad_function_call, so it is tested first.
        if (edit)
            entry = edit(i, entry);
        // The comma goes before each entry but the first, which keeps the array valid JSON; a
        // count of 0 gives "[]".
        out += (i ? "," : "") + entry;
    }
    return out + "]";
}

TEST(SymbolCatalogTest, RefusesAnythingButFiftyDistinctSymbolsOfTheFiveCategories) {
    const std::string damaged = "Повреждён встроенный каталог символов.";
    // Each row departs from a valid text in one respect. Turning "s7" into "s3" collides with
    // entry 3, while "S1" beside "s1" passes because ids are compared with case. Renaming "Pdf" to
    // "id" leaves the entry with both "Id" and "id", which count as one name given twice.
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"fifty", Catalogue(50), ""},
        {"49", Catalogue(49), damaged},
        {"51", Catalogue(51), damaged},
        {"two equal ids",
         Catalogue(50, [](size_t i, std::string e) { return i == 7 ? Replace(e, "\"s7\"", "\"s3\"") : e; }),
         damaged},
        {"ids differing in case count as two",
         Catalogue(50, [](size_t i, std::string e) { return i == 0 ? Replace(e, "\"s0\"", "\"S1\"") : e; }),
         ""},
        {"a category differing in case",
         Catalogue(50, [](size_t i, std::string e) { return i == 4 ? Replace(e, "currency", "Currency") : e; }),
         damaged},
        {"an unknown category",
         Catalogue(50, [](size_t i, std::string e) { return i == 4 ? Replace(e, "currency", "food") : e; }),
         damaged},
        {"no id",
         Catalogue(50, [](size_t i, std::string e) { return i == 9 ? Replace(e, "\"Id\":\"s9\",", "") : e; }),
         damaged},
        {"a title that is not text",
         Catalogue(50, [](size_t i, std::string e) { return i == 2 ? Replace(e, "\"Знак 2\"", "2") : e; }),
         damaged},
        {"one name spelt twice",
         Catalogue(50, [](size_t i, std::string e) { return i == 5 ? Replace(e, "\"Pdf\"", "\"id\"") : e; }),
         damaged},
        {"null", "null", "Нет каталога символов."},
        {"an object", "{}", damaged},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageOf([&] { SymbolCatalog::Parse(c.text); }), c.expected) << c.what;
}

TEST(SymbolCatalogTest, NamesAreMatchedIgnoringCaseAndUnknownOnesIgnored) {
    // Three names are respelt in all fifty entries, while the ids and values stay the same, so the
    // result can be compared with an unedited catalogue.
    const auto lower = SymbolCatalog::Parse(Catalogue(50, [](size_t i, std::string e) {
        e = Replace(Replace(Replace(e, "\"Id\"", "\"id\""), "\"Title\"", "\"title\""), "\"Sign\"",
                    "\"SIGN\"");
        // Swapping null for a sign plus a further member gives entry 0 both a real Sign and a name
        // the parser doesn't know.
        return i == 0 ? Replace(e, "null", "\"₽\",\"Extra\":5") : e;
    }));
    const auto plain = SymbolCatalog::Parse(Catalogue(50));
    ASSERT_EQ(lower.size(), 50u);
    // Entry 1 is compared whole because its values were left alone; entry 0 differs from the plain
    // one by its Sign.
    EXPECT_EQ(lower[1], plain[1]);
    EXPECT_EQ(lower[0].Id, "s0");
    EXPECT_EQ(lower[0].Title, std::optional<std::string>("Знак 0"));
    EXPECT_EQ(lower[0].Sign, std::optional<std::string>("₽"));
    EXPECT_EQ(plain[0].Sign, std::nullopt);
    // File order is kept.
    EXPECT_EQ(plain[49].Id, "s49");
}

// The catalogue the build lays out beside the program: fifty symbols with a picture each,
// "eac" among them, every picture a PNG the picture rules take.
TEST(SymbolCatalogTest, ShippedCatalogueAndPicturesPassTheStartUpCheck) {
    const std::string folder = std::string(DADUZ_BUILD_DIR) + "/Resources/Symbols";
    EXPECT_NO_THROW(SymbolCatalog::CheckResources(folder));
    const auto symbols = SymbolCatalog::Read(folder);
    std::map<std::string, int> perCategory;
    bool eac = false;
    for (const BuiltinSymbol& symbol : symbols) {
        ++perCategory[symbol.Category];
        eac = eac || symbol.Id == "eac";
        EXPECT_TRUE(symbol.Title && !symbol.Title->empty()) << symbol.Id;
        EXPECT_TRUE(symbol.Pdf && symbol.Pdf->ends_with(".svg")) << symbol.Id;
    }
    EXPECT_TRUE(eac);
    // Parsing refuses categories outside the five, so five distinct keys mean that each category
    // has at least one symbol.
    EXPECT_EQ(perCategory.size(), 5u);
}

TEST(SymbolCatalogTest, ASymbolsIdNeverLeavesThePicturesFolder) {
    const std::string folder = std::string(DADUZ_BUILD_DIR) + "/Resources/Symbols";
    // The ids cover climbing out directly, climbing out through a subfolder, an empty name and the
    // bare parent folder. They are refused with the same message as a damaged catalogue.
    for (const char* id : {"../catalog", "Prepared/../../x", "", ".."})
        EXPECT_EQ(MessageOf([&] { SymbolCatalog::Image(BuiltinSymbol{id, "currency", {}, {}, {}}, folder); }),
                  "Повреждён встроенный каталог символов.")
            << id;
}

TEST(SymbolCatalogTest, DamagedShippedPictureStopsTheStartUpCheck) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/daduz-catalog-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string shipped = std::string(DADUZ_BUILD_DIR) + "/Resources/Symbols";
    fs::copy(shipped, folder, fs::copy_options::recursive);
    WriteText(folder + "/Prepared/eac.png", "not a picture at all");
    // An empty message would also give npos, so this fails both when nothing is thrown and when
    // the message doesn't name the picture.
    EXPECT_NE(MessageOf([&] { SymbolCatalog::CheckResources(folder); }).find("eac.png"),
              std::string::npos);
    fs::remove(folder + "/Prepared/eac.png");
    // With the file gone, any non-empty message will do; its wording is not fixed here.
    EXPECT_NE(MessageOf([&] { SymbolCatalog::CheckResources(folder); }), "");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace daduz::testing
