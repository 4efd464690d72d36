/*
 * Draws marking codes into a page picture and checks that MarketPageCodes::Read returns them as a
 * map from key to full code text. The helper Page turns codes into symbols, the symbols into one
 * PNG and the PNG into the Base64 field of a single element. Where valid pictures are drawn, both
 * values of parseOnly must give the same outcome. Conflicting codes and pages without a usable
 * picture must end in an exception, not in a partial map.
 */
#include "codes/MarketPageCodes.h"

#include <gtest/gtest.h>

#include "codes/CodePdfFixtures.h"
#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/json/JsonReader.h"

namespace daduz {
namespace {

using testing::FixtureFolder;

// A marketplace label page: one picture element holding the given symbols side by side.
JsonValue Page(FixtureFolder& folder, const std::vector<std::string>& gs1,
               const std::vector<std::string>& plain = {}) {
    std::vector<std::vector<std::vector<bool>>> symbols;
    for (const std::string& code : gs1) {
        symbols.push_back(testing::ZintModules(folder, testing::ZintGs1(code), "--gs1 --square"));
    }
    for (const std::string& text : plain) {
        symbols.push_back(testing::ZintModules(folder, text, "--square"));
    }
    const std::string png = testing::DrawRow(symbols, 4, (folder / "page.png").string());
    const std::vector<uint8_t> bytes = testing::Bytes(testing::Slurp(png));
    // The element gets no kind or size, so the reader has to find the picture by imageBase64
    // alone.
    JsonValue element = JsonValue::MakeObject();
    element.Set("imageBase64", JsonValue::String(Base64::Encode(bytes)));
    JsonValue page = JsonValue::MakeObject();
    JsonValue elements = JsonValue::MakeArray();
    elements.Push(std::move(element));
    page.Set("elements", std::move(elements));
    return page;
}

// The expected key is the 14 characters after the first prefix, a slash and the 13 after the
// second. Whatever follows position 30 is not part of it.
std::string KeyOf(const std::string& code) {
    return code.substr(2, 14) + "/" + code.substr(18, 13);
}

TEST(MarketPageCodesTest, PageCodesByKeyOnceEach) {
    FixtureFolder folder;
    const std::string a = testing::Code(1);
    const std::string b = testing::Code(2);
    // Code a is drawn twice but may appear once, and the plain text must be passed over without an
    // error.
    const JsonValue page = Page(folder, {a, b, a}, {"NOT A CODE"});
    for (bool parseOnly : {true, false}) {
        const auto codes = MarketPageCodes::Read(page, parseOnly);
        EXPECT_EQ(codes, (std::map<std::string, std::string>{{KeyOf(a), a}, {KeyOf(b), b}}))
            << parseOnly;
    }
}

TEST(MarketPageCodesTest, TwoTextsUnderOneKeyAreRefused) {
    FixtureFolder folder;
    const std::string a = testing::Code(1);
    std::string changed = a;
    // Swapping the last character for a different digit keeps the length, and the choice between
    // '1' and '2' guarantees a real change.
    changed.back() = changed.back() == '1' ? '2' : '1';  // the same key, another tail
    const JsonValue page = Page(folder, {a, changed});
    for (bool parseOnly : {true, false}) {
        try {
            MarketPageCodes::Read(page, parseOnly);
            ADD_FAILURE() << parseOnly;
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Данные изменились. Повторите действие");
        }
    }
}

TEST(MarketPageCodesTest, APageWithoutItsPictureIsRefused) {
    // The path to the picture breaks one step later each time: no elements, an empty list, an
    // element without the field. All three must give the same message.
    const struct {
        const char* Json;
    } cases[] = {{"{}"}, {R"({"elements":[]})"}, {R"({"elements":[{"kind":"image"}]})"}};
    for (const auto& c : cases) {
        try {
            MarketPageCodes::Read(JsonReader::Parse(c.Json), true);
            ADD_FAILURE() << c.Json;
        } catch (const PraloError& e) {
            EXPECT_STREQ(e.what(), "MISSING_STRING: imageBase64") << c.Json;
        }
    }
    // The field is present here, so the missing-string refusal does not apply and the content
    // itself is refused with InvalidDataError.
    JsonValue page = JsonReader::Parse(R"({"elements":[{"imageBase64":"bm90IGEgcGljdHVyZQ=="}]})");
    EXPECT_THROW(MarketPageCodes::Read(page, true), InvalidDataError);
}

}  // namespace
}  // namespace daduz
