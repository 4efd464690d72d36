/*
 * Follows a guide layout from its form to the document. Fields are shown as text in the user's
 * unit, Read parses them back into a record in millimetres or names the problem, Build turns the
 * record into guides, and Apply merges those into the document. Record and TextsOf give each test
 * a complete starting state in which it changes a few values. Of and ExpectNear reduce the guides
 * to positions, compared in list order.
 */
#include "authoring/GuideLayout.h"

#include <gtest/gtest.h>

#include "authoring/GuideRules.h"
#include "core/base/Errors.h"
#include "core/json/JsonReader.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kLimitMessageText =
    "В документе уже 1 000 направляющих. Удалите ненужную направляющую, чтобы добавить новую.";
const std::string kCountMessageText = "Количество: целое число от 1 до 1000.";
const std::string kSizeMessageText = "Размер: от 0 до 1000 мм.";

using Texts = std::map<std::string, std::string, std::less<>>;

struct Positions {
    std::vector<double> vertical, horizontal;
};

Positions Of(const JsonValue& guides) {
    Positions p;
    for (const JsonValue& g : guides.Items()) {
        (g.Find("orientation")->AsString() == "vertical" ? p.vertical : p.horizontal)
            .push_back(*g.Find("positionMM")->ToDouble());
    }
    return p;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const char* name) {
    // The loop indexes both vectors with one counter, so unequal sizes must stop here. ASSERT
    // leaves only this helper; the calling test goes on to its next check.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-3) << name << " #" << i;
    }
}

JsonValue Record(std::string_view changes) {
    // Starts from the initial record and overwrites the members given, so "{}" means the defaults.
    // The change is shallow: a member that is itself an object is replaced as a whole.
    JsonValue r = GuideLayout::Initial();
    const JsonValue c = JsonReader::Parse(changes);
    for (const JsonMember& m : c.Members()) {
        r.Set(*m.first, m.second);
    }
    return r;
}

Texts TextsOf(const JsonValue& record, std::string_view unit) {
    Texts t;
    for (std::string_view key : GuideLayout::Fields()) {
        t[std::string(key)] = GuideLayout::FieldText(record, key, unit);
    }
    return t;
}

TEST(GuideLayout, BuildsTheGuidesOfALayout) {
    struct Case {
        const char* name;
        double w, h;
        const char* changes;
        std::vector<double> vertical, horizontal;
    };
    // The end of the first of three columns. Margins of 5 leave 90 of the 100 mm, two gaps of 2
    // leave 86, so a column is 86 / 3 = 28.67 wide and ends at 33.67. The third ends at 95, on the
    // right margin, and that line is not repeated.
    const double a = 5 + 86.0 / 3;
    // Rows of fixed height stack from the top: two of 10 give 0, 10 and 20. Margins of 70 on a 58
    // mm label are held at its edges, 58 from the left and 0 from the right. A count of 2.9 acts
    // as 2 and a gap of -4 as none, which gives 58 / 2 = 29.
    const Case cases[] = {
        {"initial record on 58 x 40", 58, 40, "{}", {5, 53}, {5, 35}},
        {"three even columns, gap 2, on 100 mm", 100, 40, R"({"columns": 3, "gapX": 2})",
         {5, 95, a, a + 2, a + 2 + 86.0 / 3, a + 4 + 86.0 / 3}, {5, 35}},
        {"columns and rows without margins", 58, 40,
         R"({"marginsEnabled": false, "columns": 2, "rowsEnabled": true, "rows": 2, "rowHeightMM": 10})",
         {0, 29, 58}, {0, 10, 20}},
        {"nothing enabled", 58, 40, R"({"marginsEnabled": false, "columnsEnabled": false})", {}, {}},
        {"margins wider than the label stay on it", 58, 40,
         R"({"left": 70, "right": 70, "columnsEnabled": false})", {58, 0}, {5, 35}},
        {"negative gap and a fraction of a count", 58, 40,
         R"({"marginsEnabled": false, "columns": 2.9, "gapX": -4})", {0, 29, 58}, {}},
    };
    for (const Case& c : cases) {
        const JsonValue guides = GuideLayout::Build(c.w, c.h, Record(c.changes));
        const Positions p = Of(guides);
        ExpectNear(p.vertical, c.vertical, c.name);
        ExpectNear(p.horizontal, c.horizontal, c.name);
    }
}

TEST(GuideLayout, ReadingTheFieldsRefusesWrongNumbersAndLayoutsThatDoNotFit) {
    struct Case {
        const char* name;
        const char* changes;
        const char* field;
        const char* text;
        const char* unit;
        GuideLayout::Problem problem;
        double labelWidth = 58;
    };
    // Limits hold in millimetres whatever the unit, so 101 cm is refused as 1010 mm. When a layout
    // does not fit, the problem names the size field although the count was edited. The last row
    // shows that margins count: 3 × 12.5 = 37.5 mm is below the height of 40 but above the 30 left
    // between margins of 5.
    const Case cases[] = {
        {"count 2.5", "{}", "columns", "2,5", "mm", {"columns", kCountMessageText}},
        {"count 0", "{}", "rows", "0", "mm", {"rows", kCountMessageText}},
        {"count 1001", "{}", "columns", "1001", "mm", {"columns", kCountMessageText}},
        {"gap -1", "{}", "gapX", "-1", "mm", {"gapX", kSizeMessageText}},
        {"not a number", "{}", "top", "пять", "mm", {"top", kSizeMessageText}},
        {"NaN", "{}", "left", "nan", "mm", {"left", kSizeMessageText}},
        {"101 cm", "{}", "bottom", "101", "cm", {"bottom", kSizeMessageText}},
        {"four columns of 30 on 100 mm", R"({"marginsEnabled": false, "columnWidthMM": 30})", "columns",
         "4", "mm", {"columnWidthMM", "Столбцы не помещаются: 4 × 30 мм шире этикетки"}, 100},
        {"three columns of 25 with margins", R"({"columnWidthMM": 25})", "columns", "3", "mm",
         {"columnWidthMM", "Столбцы не помещаются: 3 × 25 мм шире этикетки"}},
        {"rows in centimetres", R"({"rowsEnabled": true, "rows": 3, "rowHeightMM": 12.5})", "rows", "3", "cm",
         {"rowHeightMM", "Строки не помещаются: 3 × 1,25 см выше этикетки"}},
    };
    for (const Case& c : cases) {
        // Made anew for each case because Read writes into the record it is given.
        JsonValue record = Record(c.changes);
        Texts texts = TextsOf(record, c.unit);
        texts[c.field] = c.text;
        const auto problem = GuideLayout::Read(texts, record, c.unit, c.labelWidth, 40);
        // Ends the test when there is no problem, because the next line dereferences it.
        ASSERT_TRUE(problem.has_value()) << c.name;
        EXPECT_EQ(*problem, c.problem) << c.name;
    }
}

TEST(GuideLayout, FieldsReadBackInMillimetres) {
    JsonValue record = GuideLayout::Initial();
    Texts texts = TextsOf(record, "cm");
    EXPECT_EQ(texts["left"], "0,5");
    // The texts use a decimal comma and the chosen unit, while the record stays in millimetres:
    // 0,2 cm is stored as 2. The untouched left margin, shown as 0,5, must come back as 5 without
    // drift.
    texts["gapX"] = "0,2";
    texts["columns"] = "2";
    EXPECT_FALSE(GuideLayout::Read(texts, record, "cm", 58, 40).has_value());
    EXPECT_DOUBLE_EQ(*record.Find("gapX")->ToDouble(), 2);
    EXPECT_DOUBLE_EQ(*record.Find("left")->ToDouble(), 5);
    // Without a document the outline falls back to 58 × 40 mm.
    EXPECT_EQ(GuideLayout::Outline(nullptr), std::make_pair(58.0, 40.0));
}

TEST(GuideLayout, ApplyingAddsOnlyNewGuidesReplacesOnRequestAndKeepsTheLimit) {
    JsonValue doc = JsonReader::Parse(
        R"({"daduz": {"widthMM": 58, "heightMM": 40}, "guidesVisible": false,
            "guides": [{"id": "old", "orientation": "vertical", "positionMM": 5.00001}]})");
    const JsonValue record = GuideLayout::Initial();
    // The record yields four margin lines: 5 and 53 vertical, 5 and 35 horizontal. The existing
    // guide at 5.00001 is close enough to count as the first, so three are added and it keeps its
    // id and place. Applying also turns the hidden guides visible.
    GuideLayout::Apply(doc, GuideLayout::Build(58, 40, record), record);
    EXPECT_EQ(GuideRules::Count(doc), 4u);  // the old 5 mm guide stands for the margin
    EXPECT_EQ(doc.Find("guides")->Items()[0].Find("id")->AsString(), "old");
    EXPECT_TRUE(GuideRules::Visible(doc));
    GuideLayout::Apply(doc, GuideLayout::Build(58, 40, record), record);
    EXPECT_EQ(GuideRules::Count(doc), 4u);  // twice adds nothing

    // With "replace" set the four earlier guides go, and two columns on 58 mm leave 0, 29 and 58.
    // The record's colour is carried over to the document.
    JsonValue replace = Record(R"({"replace": true, "marginsEnabled": false, "columns": 2})");
    replace.Set("guideColor", JsonReader::Parse(R"({"r": 1, "g": 1, "b": 0, "a": 1})"));
    GuideLayout::Apply(doc, GuideLayout::Build(58, 40, replace), replace);
    ExpectNear(Of(*doc.Find("guides")).vertical, {0, 29, 58}, "replaced");
    EXPECT_EQ(*doc.Find("guideColor"), *replace.Find("guideColor"));

    // 999 guides and a layout of four more: refused, all 999 kept.
    JsonValue many = JsonReader::Parse(R"({"guides": []})");
    for (int i = 0; i < 999; ++i) {
        // Positions start at 100, so none coincides with a line of the layout and all four would
        // be new: 999 + 4 = 1003, over the limit of 1000.
        many.Find("guides")->Push(GuideRules::NewGuide("horizontal", 100 + i));
    }
    // A full copy taken before the attempt. The refusal must be all or nothing: one more guide
    // would still fit, but the document may not be left partly changed.
    const JsonValue before = many;
    try {
        GuideLayout::Apply(many, GuideLayout::Build(58, 40, record), record);
        ADD_FAILURE() << "no limit";
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(e.what(), kLimitMessageText);
    }
    EXPECT_EQ(many, before);
}

}  // namespace
}  // namespace daduz
