/*
 * Passes drawn shapes to CanvasCreation::Create and checks the element that appears in the open
 * label: its frame, its rotation and its colours. In the first test each creation must add a
 * single undo step, become the primary selection and stand last in the element list. The second
 * test hands over working colours and checks which kinds take them.
 */
#include "authoring/CanvasCreation.h"

#include <gtest/gtest.h>

#include "authoring/WorkingColors.h"
#include "core/document/AuthoringValues.h"
#include "core/json/JsonReader.h"
#include "editor/EditorTestSupport.h"

namespace daduz {
namespace {

using namespace daduz::test;

class CanvasCreationTest : public StageFixture {};

TEST_F(CanvasCreationTest, DrawnBoxesBecomeFramesAndAReversedLineTurns) {
    Open(Label(100, 50));
    struct Case {
        CanvasCreation::Drawn drawn;
        double x, y, w, h, rotation;
    };
    // A new element's own size is what a box drawn too small falls back to, so the expected values
    // are read from the editor.
    const JsonValue fresh = editor->NewElement("text");
    const double tw = Num(fresh, "widthMM"), th = Num(fresh, "heightMM");
    // The reversed line spans 30 by 20, so its length is √(900 + 400) = 36.06. It becomes a flat
    // frame around the same centre (25, 20): x is 25 - 18.03 = 6.97, y is 20, and the rise of
    // 33.69° is stored as 360 - 33.69 = 326.31.
    for (const Case& c : {
             Case{{"line", 10, 10, 30, 20, true}, 6.97, 20, 36.06, 0, 326.31},
             Case{{"line", 10, 10, 30, 20, false}, 10, 10, 30, 20, 0},
             Case{{"line", 10, 10, 0, 30, false}, 10, 10, Num(editor->NewElement("line"), "widthMM"), 30, 0},
             Case{{"text", 12, 8, 4, 20, false}, 12, 8, tw, th, 0},  // too narrow: the new text's size
             Case{{"rectangle", 12, 8, 20, 20, false}, 12, 8, 20, 20, 0},
         }) {
        const size_t before = editor->CurrentDocument().UndoCount();
        const std::string id = CanvasCreation::Create(*editor, c.drawn);
        EXPECT_EQ(editor->CurrentDocument().UndoCount(), before + 1);
        EXPECT_EQ(editor->Primary(), id);
        const JsonValue& e = *ById(id);
        EXPECT_EQ(Id(Elements(Tree()).Items().back()), id);  // on top of the others
        EXPECT_DOUBLE_EQ(Num(e, "xMM"), c.x) << c.drawn.Kind;
        EXPECT_DOUBLE_EQ(Num(e, "yMM"), c.y);
        EXPECT_DOUBLE_EQ(Num(e, "widthMM"), c.w);
        EXPECT_DOUBLE_EQ(Num(e, "heightMM"), c.h);
        // An element without a numeric rotation counts as unturned.
        const JsonValue* r = e.Find("rotation");
        EXPECT_DOUBLE_EQ(r && r->IsNumber() ? *r->ToDouble() : 0, c.rotation);
    }
}

TEST_F(CanvasCreationTest, DrawnShapesTakeTheWorkingColours) {
    Open(Label(100, 50));
    WorkingColors working;
    const JsonValue blue = JsonReader::Parse(R"({"r": 0.18, "g": 0.48, "b": 0.95, "a": 1})");
    working.Set("fill", blue);
    const JsonValue& rect = *ById(CanvasCreation::Create(*editor, {"rectangle", 5, 5, 20, 10}, &working));
    EXPECT_EQ(*rect.Find("fill"), blue);
    // Only the fill was set above, so the stroke is compared with whatever the working colours
    // give for it.
    EXPECT_EQ(*rect.Find("stroke"), working.Working("stroke"));
    // Null: the fill shows because its colour is visible.
    EXPECT_TRUE(AuthoringValues::Flag(rect, "fillEnabled", false));
    const JsonValue& text = *ById(CanvasCreation::Create(*editor, {"text", 5, 20, 20, 10}, &working));
    // A text must not take the shapes' fill; having no fill at all passes too.
    EXPECT_TRUE(text.Find("fill") == nullptr || *text.Find("fill") != blue);
}

}  // namespace
}  // namespace daduz
