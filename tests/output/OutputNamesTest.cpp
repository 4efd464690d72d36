/*
 * Checks how a label's title becomes a file name. Small JSON documents go through FileTitle, which
 * cleans and shortens the title, and ExportName, which adds an extension and an optional barcode
 * suffix. Both fall back to a fixed word when the title leaves nothing usable.
 */
#include "output/OutputNames.h"

#include <gtest/gtest.h>

#include "core/base/Utf8.h"
#include "core/json/JsonReader.h"

namespace daduz {
namespace {

JsonValue Titled(const std::string& title) {
    JsonValue document = JsonValue::MakeObject();
    document.Set("title", JsonValue::String(title));
    return document;
}

// A replaced character gives one underscore, not one per byte: the two bytes C2 85 are a single
// control character. Blanks and dots at the ends are dropped, so "../secret" loses its dots and
// keeps the underscore made from the slash.
TEST(OutputNamesTest, TheFileTitleHoldsNothingAFileNameCannot) {
    const std::string hundred(100, 'x');
    struct Case {
        std::string title;
        std::string file;
    } cases[] = {
        {"  a/b  ", "a_b"},
        {"", "Этикетка"},
        {"   ", "Этикетка"},
        {"...", "Этикетка"},
        {"..", "Этикетка"},
        {" . . ", "Этикетка"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {std::string("nul\0end", 7), "nul_end"},
        {"tab\there\x7f\xC2\x85x", "tab_here__x"},
        // Overrides and isolates would show "ftp.exe" as "exe.ptf".
        {"x\u202Eftp", "x_ftp"},
        {"a\u2066b\u2069c\u202Ad", "a_b_c_d"},
        {"../secret", "_secret"},
        {".hidden.", "hidden"},
        {"Сыр «Российский» 200 г", "Сыр «Российский» 200 г"},
        // The cut comes after the trimming: it may end in a blank or a dot.
        {std::string(119, 'a') + " b" + hundred, std::string(119, 'a') + " "},
        {std::string(119, 'a') + ".b", std::string(119, 'a') + "."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputNames::FileTitle(Titled(c.title)), c.file) << c.title;
}

TEST(OutputNamesTest, LongTitlesAreCutToOneHundredTwentyCharacters) {
    EXPECT_EQ(OutputNames::FileTitle(Titled(std::string(200, 'a'))), std::string(120, 'a'));
    const std::string russian = OutputNames::FileTitle(Titled(std::string(10'000 / 2, 'x') + "ж"));
    EXPECT_EQ(Utf8::Utf16Length(russian), 120u);
    // A character outside the basic plane counts two; the cut never splits it.
    std::string emoji;
    for (int i = 0; i < 70; ++i)
        emoji += "\xF0\x9F\x98\x80";
    // One unit for "a" and two for each emoji: 59 emoji reach 119, and a sixtieth would end at
    // 121, past the limit of 120.
    const std::string cut = OutputNames::FileTitle(Titled("a" + emoji));
    EXPECT_TRUE(Utf8::IsValid(cut));
    EXPECT_EQ(Utf8::Utf16Length(cut), 119u);
}

TEST(OutputNamesTest, TheSuggestedNameCarriesTheFormatsExtension) {
    const JsonValue label = Titled(" Молоко/3,2 % ");
    EXPECT_EQ(OutputNames::ExportName(label, "pdf", false), "Молоко_3,2 %.pdf");
    EXPECT_EQ(OutputNames::ExportName(label, "jpeg", false), "Молоко_3,2 %.jpg");
    EXPECT_EQ(OutputNames::ExportName(label, "png", true), "Молоко_3,2 % — штрихкод.png");
    // A missing title and one that is not a string (the 7 below) both give the fallback word,
    // still followed by the suffix and extension.
    EXPECT_EQ(OutputNames::ExportName(JsonReader::Parse("{}"), "svg", false), "Этикетка.svg");
    EXPECT_EQ(OutputNames::ExportName(JsonReader::Parse(R"({"title":7})"), "pdf", true),
              "Этикетка — штрихкод.pdf");
}

}  // namespace
}  // namespace daduz
