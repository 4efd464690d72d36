/*
 * Checks how settings records and collections are turned into JSON text and back through the typed
 * entries of HostJson, comparing exact output strings. ExpectRoundTrip drives the main path: value
 * to text, text to value, and the same trip by way of a JsonValue tree. The remaining tests cover
 * the edges of that path: defaults for absent members, skipped and duplicate members, refused
 * input, null, non-finite numbers, escaping and option sets. Expected texts are literal, so a
 * change in member order, number format or escaping fails here even when the value would still
 * read back.
 */
#include "settings/HostJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

using namespace daduz;

namespace {

// Only captions varies between callers. Among the other flags grid alone is false, so a grid value
// swapped with a neighbouring flag would show in the expected text.
SettingsRow Settings(bool captions) {
    return SettingsRow(1, "Light", "system", "mm", 300, true, true, false, true, true, captions);
}

// The page asks for 2 copies and the margin is 0.5, both different from what an absent member
// reads as (1 and 0), so losing either in a round trip would be seen. Scale and Purpose do equal
// their defaults.
SoftwarePrintPlan Plan() {
    return SoftwarePrintPlan(
        Shared<PrintPagePlanArray>({PrintPagePlan(58, 40, std::string("ab"), 2)}), "100%", 0.5,
        "daduz");
}

// The text written for the value, and that text read back and written again.
template <class T>
void ExpectRoundTrip(const HostJsonEntry<T>& entry, const T& value, std::string_view expected) {
    // The text made here is the input for both reading paths below, so they are tested on what the
    // writer really produces.
    const std::string text = entry.ToText(value);
    EXPECT_EQ(text, expected);
    const auto back = entry.Read(text);
    // ASSERT leaves this helper, though not the calling test, when nothing was read; without it
    // the next line would dereference an empty optional.
    ASSERT_TRUE(back.has_value());
    // Values are compared through their text because records holding collections compare those by
    // identity, and a freshly read record owns new ones.
    EXPECT_EQ(entry.ToText(*back), expected);
    // Writing directly and writing by way of a tree must agree character for character, so callers
    // may use either.
    EXPECT_EQ(JsonWriter::Compact(entry.ToTree(value)), expected);
    // Here the text goes through the general parser first and the record is built from the
    // resulting tree, which must give the same value as Read.
    EXPECT_EQ(entry.ToText(*entry.FromTree(JsonReader::Parse(text))), expected);
}

// One case or more per record type. The strings also fix the member order, which is the order
// written rather than an alphabetical one.
TEST(HostJson, EveryRecordRoundTripsWithItsExactText) {
    ExpectRoundTrip(HostJson::SettingsRow(), Settings(false),
                    R"({"version":1,"theme":"Light","language":"system","units":"mm",)"
                    R"("qualityDPI":300,"outputWarnings":true,"rulers":true,"grid":false,)"
                    R"("smart":true,"sharedSheets":true})");
    // With captions on, an eleventh member follows the ten; when it is off, as above, the member
    // is left out and not written as false.
    ExpectRoundTrip(HostJson::SettingsRow(), Settings(true),
                    R"({"version":1,"theme":"Light","language":"system","units":"mm",)"
                    R"("qualityDPI":300,"outputWarnings":true,"rulers":true,"grid":false,)"
                    R"("smart":true,"sharedSheets":true,"captions":true})");
    // The widths keep insertion order, "sheets" before "placed", and a whole double is written
    // without a fraction: 240, not 240.0.
    ExpectRoundTrip(HostJson::PanelLayoutRow(),
                    PanelLayoutRow(1, ListString{"placed", "imported", "preview", "sheets"},
                                   StringArray{"preview"},
                                   DictionaryStringDouble{{"sheets", 312.5}, {"placed", 240}}),
                    R"({"version":1,"order":["placed","imported","preview","sheets"],)"
                    R"("hidden":["preview"],"widths":{"sheets":312.5,"placed":240}})");
    ExpectRoundTrip(HostJson::TemplateSignatureRow(),
                    TemplateSignatureRow(
                        std::nullopt, DictionaryStringString{{"b", "x"}, {"a", "Ж"}},
                        DictionaryStringBoolean{{"c", true}}, std::string(R"({"kind":"rect"})")),
                    R"({"name":null,"fields":{"b":"x","a":"\u0416"},"choices":{"c":true},)"
                    R"("shape":"{\u0022kind\u0022:\u0022rect\u0022}"})");
    // The plan is nested as an object with its own member names, which start with a capital while
    // those of the surrounding record do not.
    ExpectRoundTrip(HostJson::For<RecordingRow>(), RecordingRow("pdf", Plan(), 1, "ok"),
                    R"({"backend":"pdf","plan":{"Pages":[{"WidthMM":58,"HeightMM":40,)"
                    R"("SceneDigest":"ab","Copies":2}],"Scale":"100%","MarginMM":0.5,)"
                    R"("Purpose":"daduz"},"submittedJobs":1,"meaning":"ok"})");
    ExpectRoundTrip(HostJson::For<ImportScopeRow>(),
                    ImportScopeRow(std::nullopt, "csv", "", StringArray{"A", "B"}),
                    R"({"path":null,"kind":"csv","sheet":"","columns":["A","B"]})");
    ExpectRoundTrip(HostJson::For<SheetChoiceRow>(), SheetChoiceRow("a.xlsx", "/t/a.xlsx"),
                    R"({"file":"a.xlsx","path":"/t/a.xlsx"})");
    ExpectRoundTrip(HostJson::For<ColumnChoiceRow>(), ColumnChoiceRow("t", "f", "c"),
                    R"({"tableID":"t","fieldID":"f","column":"c"})");
    // The keys of the map become member names directly. A mapping without a column still writes
    // "column":null, so the member is present in both entries.
    ExpectRoundTrip(HostJson::For<DataMappings>(),
                    DataMappings{{"f", DataMappingRow("column", std::string("A"), true)},
                                 {"g", DataMappingRow("none", std::nullopt, false)}},
                    R"({"f":{"decision":"column","column":"A","manual":true},)"
                    R"("g":{"decision":"none","column":null,"manual":false}})");
    // PageMm is written as an empty object although the record computes a pair of sizes for it;
    // reading ignores it, as a later test shows.
    ExpectRoundTrip(HostJson::PrintSheetOptions(),
                    PrintSheetOptions(4, 2, 1, false, true, 210, 297, true, 215.9, 279.4, false),
                    R"({"PerSheet":4,"Order":2,"Border":1,"Rotate":false,"Mirror":true,)"
                    R"("MediaWidthMm":210,"MediaHeightMm":297,"Fit":true,"PaperWidthMm":215.9,)"
                    R"("PaperHeightMm":279.4,"DownOnly":false,"PageMm":{}})");
    // A plan without pages writes null, which differs from an empty list. The other members show
    // the values the constructor fills in.
    ExpectRoundTrip(HostJson::For<SoftwarePrintPlan>(), SoftwarePrintPlan(std::nullopt),
                    R"({"Pages":null,"Scale":"100%","MarginMM":0,"Purpose":"daduz"})");
    ExpectRoundTrip(HostJson::AutoPrintResult(),
                    AutoPrintResult(4, std::string("Принтер недоступен"), 3, true,
                                    std::string("k1"), std::nullopt, 3, true),
                    R"({"Code":4,"Message":"\u041F\u0440\u0438\u043D\u0442\u0435\u0440 )"
                    R"(\u043D\u0435\u0434\u043E\u0441\u0442\u0443\u043F\u0435\u043D",)"
                    R"("Labels":3,"Interrupted":true,"Input":"k1","RequestedInput":null,)"
                    R"("Through":3,"Uncertain":true})");
    ExpectRoundTrip(HostJson::Recents(),
                    Recents{Recent("0b7e6a2c-5d1f-4c3a-8e9b-1f2a3b4c5d6e", "/home/u/a.qx"),
                            Recent("1c8f7b3d-6e2a-4d4b-9fac-2a3b4c5d6e7f", "/home/u/b.qx")},
                    R"([{"Id":"0b7e6a2c-5d1f-4c3a-8e9b-1f2a3b4c5d6e","Path":"/home/u/a.qx"},)"
                    R"({"Id":"1c8f7b3d-6e2a-4d4b-9fac-2a3b4c5d6e7f","Path":"/home/u/b.qx"}])");
    ExpectRoundTrip(
        HostJson::For<ColorLists>(),
        ColorLists{ColorList("Мои", SwatchArray{Swatch("red", DoubleArray{1, 0, 0, 1})})},
        R"([{"Name":"\u041C\u043E\u0438","Colors":[{"Name":"red","Rgba":[1,0,0,1]}]}])");
    ExpectRoundTrip(HostJson::For<FontChoice>(), FontChoice("Inter", 12.5, 400, false),
                    R"({"Family":"Inter","Size":12.5,"Weight":400,"Italic":false})");
    // The values are raw JSON nodes. A number in them keeps its source spelling, so 1.50 is not
    // shortened to 1.5, and a null value stays a member.
    ExpectRoundTrip(HostJson::NodeMap(),
                    NodeMap{{"a", JsonValue()},
                            {"b", JsonReader::Parse(R"([1.50,"x"])")},
                            {"c", JsonReader::Parse(R"({"d":true})")}},
                    R"({"a":null,"b":[1.50,"x"],"c":{"d":true}})");
    // Page numbers keep their given order, 3 before 1, and a file with no pages keeps its key with
    // an empty list.
    ExpectRoundTrip(HostJson::PageMap(), PageMap{{"f.pdf", {3, 1, 2}}, {"g.pdf", {}}},
                    R"({"f.pdf":[3,1,2],"g.pdf":[]})");
    // Doubles are written with just the digits needed: 0.1 stays 0.1 and the milliseconds of the
    // larger number survive.
    ExpectRoundTrip(HostJson::DictionaryStringDouble(),
                    DictionaryStringDouble{{"/a.qx", 1718000000.123}, {"/b.qx", 0.1}},
                    R"({"/a.qx":1718000000.123,"/b.qx":0.1})");
}

// An empty object is valid input for the records read here. Each absent member falls back to a
// fixed value, so text that lacks some members can still be read.
TEST(HostJson, MissingMembersTakeTheirDefaults) {
    const auto page = HostJson::For<PrintPagePlan>().Read("{}");
    // Copies falls back to 1, unlike the width, which falls back to 0.
    EXPECT_EQ(page->Copies(), 1);
    EXPECT_EQ(page->SceneDigest(), std::nullopt);
    EXPECT_EQ(page->WidthMM(), 0);

    const auto plan = HostJson::For<SoftwarePrintPlan>().Read(R"({"Pages":[]})");
    // An empty list and an absent one are kept apart: [] gives an array of size 0, while {} below
    // gives no array at all.
    EXPECT_EQ(plan->Pages().value()->size(), 0u);
    EXPECT_EQ(plan->Scale(), "100%");
    EXPECT_EQ(plan->MarginMM(), 0);
    EXPECT_EQ(plan->Purpose(), "daduz");
    EXPECT_EQ(HostJson::For<SoftwarePrintPlan>().Read("{}")->Pages(), std::nullopt);

    const auto result = HostJson::AutoPrintResult().Read(R"({"Code":2,"Message":"нет"})");
    // Reading two members must equal building the record from two arguments, so the defaults of
    // the constructor and those of the reader have to stay in step.
    EXPECT_EQ(*result, AutoPrintResult(2, std::string("нет")));
    EXPECT_EQ(result->Labels(), 0);
    EXPECT_FALSE(result->Interrupted());
    EXPECT_EQ(result->Input(), std::nullopt);
    EXPECT_EQ(result->RequestedInput(), std::nullopt);
    EXPECT_EQ(result->Through(), 0);
    EXPECT_FALSE(result->Uncertain());

    // Names are case-sensitive: "Version" is an unknown member, skipped.
    const auto settings = HostJson::SettingsRow().Read(R"({"Version":1,"theme":"Dark"})");
    // The 1 given under the capitalised name must not arrive here, so version stays at 0.
    EXPECT_EQ(settings->version(), 0);
    EXPECT_EQ(settings->qualityDPI(), 0);
    EXPECT_EQ(settings->theme(), "Dark");
    // A missing text or list is empty, never null.
    EXPECT_EQ(settings->units(), "");
    const auto layout = HostJson::PanelLayoutRow().Read("{}");
    EXPECT_TRUE(layout->order()->empty());
    EXPECT_TRUE(layout->widths()->empty());
    // A missing nested record reads as the record of {}.
    EXPECT_EQ(HostJson::For<RecordingRow>().Read("{}")->plan().Scale(), "100%");
}

// Covers input that is accepted although it holds more than the record needs.
TEST(HostJson, ReadingSkipsUnknownAndDerivedMembersAndKeepsTheLastDuplicate) {
    const PrintSheetOptions options(2, 0, 0, false, false, 100, 150, false, 210, 297, true);
    const std::string plain = HostJson::PrintSheetOptions().ToText(options);
    // Cuts the trailing PageMm member together with the closing brace, then puts the brace back.
    // This relies on PageMm being written last and as an empty object.
    const std::string withoutPage =
        plain.substr(0, plain.size() - std::string(",\"PageMm\":{}}").size()) + "}";
    // Three forms of the same options: without PageMm, with an object in it, and with a plain
    // number plus an unknown member holding nested values. Skipping must therefore step over a
    // whole value of whatever kind, and PageMm is not checked for its type.
    for (const std::string& text :
         {withoutPage, withoutPage.substr(0, withoutPage.size() - 1) + R"(,"PageMm":{"Item1":1}})",
          withoutPage.substr(0, withoutPage.size() - 1) + R"(,"PageMm":5,"Extra":[1,{"a":2}]})"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HostJson::PrintSheetOptions().Read(text), options);
    }
    // PageMm is derived from Fit: without it the media size applies, 100 × 150, and with it the
    // paper size, 210 × 297.
    EXPECT_EQ(options.PageMm(), std::pair(100.0, 150.0));
    EXPECT_EQ(PrintSheetOptions(2, 0, 0, false, false, 100, 150, true, 210, 297, true).PageMm(),
              std::pair(210.0, 297.0));

    // The second of two equal members wins, for a record member as well as for a map key below.
    EXPECT_EQ(HostJson::SettingsRow().Read(R"({"qualityDPI":203,"qualityDPI":600})")->qualityDPI(),
              600);
    // The later "a" replaces the value but adds no entry: the result is a = 2, b = 3, with size 2.
    const auto map = HostJson::DictionaryStringDouble().Read(R"({"a":1,"b":3,"a":2})");
    ASSERT_EQ(map->size(), 2u);
    EXPECT_EQ(*map->Find("a"), 2);
    EXPECT_EQ(map->begin()->first, "a");  // keeps its first place
    // The ordinary list reader skips the unknown member "Pinned"; the strict one refuses the same
    // member in the next test.
    EXPECT_EQ(HostJson::Recents().Read(R"([{"Id":"i","Path":"/p","Pinned":true}])")->at(0),
              Recent("i", "/p"));
    // Numbers as JSON allows them; an underflow reads as zero.
    EXPECT_EQ(HostJson::For<FontChoice>().Read(R"({"Size":1.25E1,"Weight":-0})")->Size(), 12.5);
    EXPECT_EQ(HostJson::For<FontChoice>().Read(R"({"Size":1e-400})")->Size(), 0);
    // The lowest 32-bit integer is still accepted. One above the highest, 2147483648, is among the
    // refused texts below.
    EXPECT_EQ(HostJson::SettingsRow().Read(R"({"qualityDPI":-2147483648})")->qualityDPI(),
              std::numeric_limits<int32_t>::min());
}

// Wrong input must end in JsonFormatError rather than in a default or a converted value. Only an
// absent member gets a default: a null where the record holds a plain number, flag, text or list
// is refused.
TEST(HostJson, RefusesWhatIsNotItsShape) {
    // The entries have different value types, so each is wrapped in a function of one common type
    // that drops the result. The keys are the names the cases use.
    const std::map<std::string, std::function<void(std::string_view)>> readers{
        {"settings", [](std::string_view t) { HostJson::SettingsRow().Read(t); }},
        {"layout", [](std::string_view t) { HostJson::PanelLayoutRow().Read(t); }},
        {"recents", [](std::string_view t) { HostJson::Recents().Read(t); }},
        {"strict", [](std::string_view t) { HostJson::StrictRecents().Read(t); }},
        {"result", [](std::string_view t) { HostJson::AutoPrintResult().Read(t); }},
        {"nodes", [](std::string_view t) { HostJson::NodeMap().Read(t); }},
        {"pages", [](std::string_view t) { HostJson::PageMap().Read(t); }},
        {"signature", [](std::string_view t) { HostJson::TemplateSignatureRow().Read(t); }},
    };
    // The outer object counts as a level: 1 + 63 arrays make 64, the deepest the ordinary set
    // accepts.
    const std::string deep64 = "{\"a\":" + std::string(63, '[') + std::string(63, ']') + "}";
    // One array more makes 65 levels, which is refused although the text is well formed.
    const std::string deep65 = "{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}";
    const std::string recents8 = "[{\"Id\":\"i\",\"Path\":\"p\"}]";
    // Nine arrays and no object, so both the depth and the shape are wrong for a list of recents;
    // which of the two is reported is checked further down.
    const std::string recents9 = "[[[[[[[[[]]]]]]]]]";
    // The reader must be a key of the map above. Integers are refused by spelling as well as by
    // value: 300.0 and 3e2 are whole numbers but are written with a fraction or an exponent.
    struct Case {
        const char* reader;
        std::string text;
    } cases[] = {
        {"settings", R"({"qualityDPI":"300"})"},  // quoted number
        {"settings", R"({"qualityDPI":300.5})"},  // fraction
        {"settings", R"({"qualityDPI":300.0})"},
        {"settings", R"({"qualityDPI":3e2})"},
        {"settings", R"({"qualityDPI":null})"},
        {"settings", R"({"qualityDPI":2147483648})"},
        {"settings", R"({"rulers":1})"},
        {"settings", R"({"rulers":null})"},
        {"settings", R"({"theme":null})"},  // a text the record never holds as null
        {"settings", R"({"theme":5})"},
        {"settings", R"({"version":1,})"},        // trailing comma
        {"settings", R"({/* c */"version":1})"},  // comment
        {"settings", R"({"version":1} {})"},      // two values
        {"settings", R"({"version":1)"},
        {"settings", "[]"},
        {"settings", R"("text")"},
        {"settings", ""},
        {"layout", R"({"order":null})"},
        {"layout", R"({"order":["placed",null]})"},
        {"layout", R"({"order":"placed"})"},
        {"layout", R"({"widths":{"placed":null}})"},
        {"layout", R"({"widths":{"placed":"240"}})"},
        {"layout", R"({"widths":{"placed":1e400}})"},
        {"recents", R"([{"Id":"i","Path":null}])"},
        {"recents", R"([null])"},
        {"recents", R"({"Id":"i","Path":"p"})"},
        {"strict", R"([{"Id":"i","Path":"p","Pinned":true}])"},
        {"strict", recents9},
        {"result", R"({"Code":1.0})"},
        {"result", R"({"Code":0,"Interrupted":"false"})"},
        {"nodes", deep65},
        {"pages", R"({"f.pdf":null})"},
        {"pages", R"({"f.pdf":[1,2.5]})"},
        {"signature", R"({"fields":{"a":null}})"},
        {"signature", R"({"choices":{"c":"true"}})"},
        {"signature", R"({"fields":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reader) + " " + c.text);
        // A misspelt reader name would make at() throw std::out_of_range, which is not the
        // expected type, so the case would fail instead of passing by accident.
        EXPECT_THROW(readers.at(c.reader)(c.text), JsonFormatError);
    }
    // The limits themselves pass.
    EXPECT_NO_THROW(readers.at("nodes")(deep64));
    EXPECT_NO_THROW(readers.at("strict")(recents8));
    // Under the strict set depth is checked first: nine levels fail in the parser, before
    // any member is matched; eight reach the shape check.
    auto message = [&](const std::string& text) {
        // Returns the error text, or "ok" when reading succeeds, so that the assertions can look
        // for the word that marks a depth error.
        try {
            HostJson::StrictRecents().Read(text);
        } catch (const JsonFormatError& e) {
            return std::string(e.what());
        }
        return std::string("ok");
    };
    EXPECT_NE(message(recents9).find("вложенность"), std::string::npos);
    EXPECT_EQ(message("[[[[[[[[]]]]]]]]").find("вложенность"), std::string::npos);
    // The object plus 7 arrays makes 8 levels, which the strict set accepts; with 8 arrays it is 9
    // and refused. A node map takes values of whatever shape, so depth alone decides here.
    EXPECT_NO_THROW(HostJson::For<NodeMap>(HostJsonOptions::Strict())
                        .Read("{\"a\":" + std::string(7, '[') + std::string(7, ']') + "}"));
    EXPECT_THROW(HostJson::For<NodeMap>(HostJsonOptions::Strict())
                     .Read("{\"a\":" + std::string(8, '[') + std::string(8, ']') + "}"),
                 JsonFormatError);
}

// A top-level null is valid input and gives an empty optional instead of an error, so callers must
// check before they dereference. The writer mirrors this for an empty optional, and blanks around
// the word do not matter.
TEST(HostJson, NullAtTheTopIsNoValue) {
    EXPECT_EQ(HostJson::AutoPrintResult().Read("null"), std::nullopt);
    EXPECT_EQ(HostJson::Recents().Read(" null "), std::nullopt);
    EXPECT_EQ(HostJson::AutoPrintResult().ToText(std::optional<AutoPrintResult>()), "null");
    // Inside a node map null is a value like the others: the key is found and its node is null.
    EXPECT_EQ(HostJson::NodeMap().Read(R"({"v":null})")->Find("v")->IsNull(), true);
}

// JSON has no spelling for NaN or infinity. All ways of writing tried here throw
// std::invalid_argument, not the JsonFormatError used for bad input.
TEST(HostJson, NonFiniteNumbersAreNotWritten) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        const PrintPagePlan page(bad, 40, std::nullopt);
        EXPECT_THROW(HostJson::For<PrintPagePlan>().ToText(page), std::invalid_argument);
        EXPECT_THROW(HostJson::For<PrintPagePlan>().ToTree(page), std::invalid_argument);
        // The same refusal applies to a double held as a map value, not just to a record member.
        EXPECT_THROW(HostJson::DictionaryStringDouble().ToText({{"a", bad}}),
                     std::invalid_argument);
    }
}

// The sample mixes Cyrillic, quotes, HTML-sensitive signs, a backslash, control characters and an
// emoji outside the basic plane.
TEST(HostJson, EscapesTextAsTheFilesDoAndReadsItBack) {
    const std::string path = "/home/u/Этикетки/\"a\" & 'b' + <c> `d`\\\t\n\x01\x7F😀.qx";
    const Recents recents{Recent("i", path)};
    const std::string text = HostJson::Recents().ToText(recents);
    EXPECT_EQ(text,
              R"([{"Id":"i","Path":"/home/u/\u042D\u0442\u0438\u043A\u0435\u0442\u043A\u0438/)"
              R"(\u0022a\u0022 \u0026 \u0027b\u0027 \u002B \u003Cc\u003E \u0060d\u0060\\\t\n)"
              R"(\u0001\u007F\uD83D\uDE00.qx"}])");
    // The strict set changes what is accepted, not how escapes are decoded, so it gives back the
    // original path.
    EXPECT_EQ(HostJson::StrictRecents().Read(text)->at(0).Path(), path);
}

// An entry can be made for an option set of the caller's choosing, and the set governs both
// writing and reading.
TEST(HostJson, OtherOptionSetsWriteIndentedAndRefuseUnknownMembers) {
    const HostJsonOptions profile{32, true, true};
    const auto entry = HostJson::For<FontChoice>(profile);
    // Indented output uses two spaces per level, a line feed between members and no line feed at
    // the end.
    EXPECT_EQ(entry.ToText(FontChoice("Inter", 13, 600, true)),
              "{\n  \"Family\": \"Inter\",\n  \"Size\": 13,\n  \"Weight\": 600,\n"
              "  \"Italic\": true\n}");
    // The same text with an unknown "Style" is refused under this set and accepted by the ordinary
    // entry below, so the difference comes from the options alone.
    EXPECT_THROW(entry.Read(R"({"Family":"Inter","Style":"x"})"), JsonFormatError);
    EXPECT_EQ(HostJson::For<FontChoice>().Read(R"({"Family":"Inter","Style":"x"})")->Family(),
              "Inter");
    EXPECT_EQ(HostJson::StrictRecents().Options(), HostJsonOptions::Strict());
}

// Member names are held by pointer, and trees made from the same record type point to the same
// name objects instead of each allocating its own.
TEST(HostJson, TreesShareTheMemberNamesMadeOnce) {
    const JsonValue a = HostJson::SettingsRow().ToTree(Settings(false));
    const JsonValue b = HostJson::SettingsRow().ToTree(Settings(true));
    ASSERT_EQ(a.Size(), 10u);
    ASSERT_EQ(b.Size(), 11u);
    // Compares addresses, not characters. The loop runs over the ten members of the shorter tree;
    // captions comes last in the longer one, so equal positions hold equal names.
    for (size_t i = 0; i < a.Size(); ++i) {
        EXPECT_EQ(a.Members()[i].first.get(), b.Members()[i].first.get());
    }
}

}  // namespace
