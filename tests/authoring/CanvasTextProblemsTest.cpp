#include "authoring/CanvasTextProblems.h"

#include <gtest/gtest.h>

#include <memory>

#include "editor/EditorTestSupport.h"

namespace daduz {
namespace {

using namespace daduz::test;

JsonValue Text(const std::string& id, const std::string& text, double x, double w, double h) {
    JsonValue e = Element("text", x, 5, w, h);
    e.Set("id", JsonValue::String(id));
    e.Set("text", JsonValue::String(text));
    e.Set("fontSizePt", JsonValue::Number(12));
    e.Set("wraps", JsonValue::Bool(false));
    return e;
}

// The label with a price column whose sample is far longer than its token.
JsonValue Priced(std::vector<JsonValue> elements) {
    JsonValue doc = Label(60, 40, std::move(elements));
    doc.Set("variables",
            JsonValue::MakeArray({ColumnField("0d3c7a52-1111-4a55-9a6e-5b0c3f1e2a01", "Цена",
                                              "1 234 567 890 рублей за штуку")}));
    return doc;
}

TEST(CanvasTextProblemsTest, EachTextTellsWhyItWillNotPrintWhole) {
    JsonValue shrinking = Text("shrinks", "Слишком длинный текст для этой рамки", 2, 8, 3);
    shrinking.Set("shrinkToFit", JsonValue::Bool(true));
    JsonValue grows = Text("grows", "Длинная строка без переноса", 2, 5, 5);
    grows.Set("frameAuto", JsonValue::Bool(true));
    const JsonValue doc = Priced({
        Text("fits", "Да", 2, 20, 8),
        Text("cut", "Слишком длинный текст для этой рамки", 2, 10, 8),
        shrinking,
        // Fits its frame, but the frame hangs over the label's right edge.
        Text("edge", "Подпись у края", 50, 40, 8),
        // The token is short; the value it prints is not.
        Text("field", "{Цена}", 2, 25, 8),
        // An automatic frame grows to its text, here past the label's edge.
        grows,
    });
    const auto problems = CanvasTextProblems::Find(doc, Shaper());
    const std::map<std::string, std::string, std::less<>> expected{
        {"cut", "Текст не помещается в рамку — сократите текст или увеличьте рамку"},
        {"shrinks",
         "Текст не помещается в рамку даже при 5 пт — сократите текст или увеличьте рамку"},
        {"edge", "Текст выходит за край этикетки — часть не напечатается"},
        {"field", "Текст не помещается в рамку — сократите текст или увеличьте рамку"},
        {"grows", "Текст выходит за край этикетки — часть не напечатается"},
    };
    EXPECT_EQ(problems, expected);
}

TEST(CanvasTextProblemsTest, AnEditedLabelIsAskedAgainAndAnUnchangedOneIsNot) {
    CanvasTextProblems problems;
    auto tree = std::make_shared<const JsonValue>(
        Priced({Text("t", "Слишком длинный текст для этой рамки", 2, 10, 8)}));
    EXPECT_TRUE(problems.For(tree, "t", Shaper()).has_value());
    EXPECT_EQ(problems.For(tree, "other", Shaper()), std::nullopt);
    // The edit that shortened the text is another tree: the marker goes.
    auto edited = std::make_shared<const JsonValue>(Priced({Text("t", "Да", 2, 10, 8)}));
    EXPECT_EQ(problems.For(edited, "t", Shaper()), std::nullopt);
    EXPECT_EQ(problems.For(nullptr, "t", Shaper()), std::nullopt);
}

TEST(CanvasTextProblemsTest, TheLabelIsFittedAgainOnlyWhenItsKeyChanges) {
    const JsonValue longText = Priced({Text("t", "Слишком длинный текст для этой рамки", 2, 10, 8)});
    const JsonValue shortText = Priced({Text("t", "Да", 2, 10, 8)});
    struct Ask {
        const char* key;
        const JsonValue* document;
        bool cut;
        int64_t fitted;  // times fitted so far, this ask included
    };
    // Answers follow the key, not the document passed: an unchanged key is answered from
    // what was kept even when handed another tree.
    const std::vector<Ask> asks{
        {"L|1|0|False", &longText, true, 1},
        {"L|1|0|False", &longText, true, 1},
        {"L|1|0|False", &shortText, true, 1},
        {"L|2|0|False", &shortText, false, 2},
        {"L|2|L|1|2|v|0|True", &longText, true, 3},
        {"L|2|L|1|2|v|0|True", &longText, true, 3},
        {"L|2|0|False", &shortText, false, 4},
    };
    CanvasTextProblems problems;
    int step = 0;
    for (const Ask& ask : asks) {
        EXPECT_EQ(problems.For(ask.key, *ask.document, "t", Shaper()).has_value(), ask.cut) << step;
        EXPECT_EQ(problems.For(ask.key, *ask.document, "absent", Shaper()), std::nullopt) << step;
        EXPECT_EQ(problems.Recomputed(), ask.fitted) << step;
        ++step;
    }
}

TEST(CanvasTextProblemsTest, EveryTextOfALargeLabelIsAnsweredAsFoundAndNoOtherIs) {
    // Many ids in the kept table: each answer is the one found, ids next to them are none.
    std::vector<JsonValue> texts;
    for (int at = 0; at < 37; ++at)
        texts.push_back(Text("t" + std::to_string(at), at % 3 ? "Да" : "Слишком длинный текст для этой рамки", 2,
                             10, 8));
    const JsonValue doc = Priced(std::move(texts));
    const auto found = CanvasTextProblems::Find(doc, Shaper());
    ASSERT_EQ(found.size(), 13u);
    CanvasTextProblems problems;
    for (int at = 0; at < 37; ++at) {
        const std::string id = "t" + std::to_string(at);
        const auto expected = found.find(id);
        const std::optional<std::string_view> answer = problems.For("L|1", doc, id, Shaper());
        if (expected == found.end())
            EXPECT_EQ(answer, std::nullopt) << id;
        else
            EXPECT_EQ(answer, std::optional<std::string_view>(expected->second)) << id;
        EXPECT_EQ(problems.For("L|1", doc, id + "x", Shaper()), std::nullopt) << id;
        EXPECT_EQ(problems.For("L|1", doc, "", Shaper()), std::nullopt) << id;
    }
    EXPECT_EQ(problems.Recomputed(), 1);
}

}  // namespace
}  // namespace daduz
