/*
 * Checks how automatic text frames are sized, both through the editor and by direct calls. The
 * fixture hangs the fitting step on the editor's after-edit hook, so a test only adds or changes
 * an element and then reads the stored tree back. An element carrying the frameAuto key is
 * automatic, and one without it is fixed; nearly every expectation here turns on that key. The
 * typing test bypasses the editor and asks for a preview frame, while the counter test swaps in a
 * hook that also supplies the counter's value.
 */
#include "authoring/TextFrames.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "codes/FieldCounterStore.h"
#include "editor/EditorTestSupport.h"
#include "render/text/TextFit.h"

namespace daduz {
namespace {

using namespace daduz::test;

class TextFramesTest : public StageFixture {
  protected:
    // The hook gets the tree after the edit and the tree before it, which lets the fit tell a
    // changed font or text from a width set by hand.
    void SetUp() override {
        StageFixture::SetUp();
        editor->AfterEdit = [](JsonValue& tree, const JsonValue& before) {
            TextFrames::Fit(tree, before, Shaper());
        };
    }
    // The frame starts at 10, 10 and measures 30 by 10 mm, which is where the 30 and 10 in the
    // expectations come from. A fixed text has no frameAuto key at all, rather than a false one.
    static JsonValue Text(const std::string& text, bool automatic, const char* align = "left") {
        JsonValue e = Element("text", 10, 10, 30, 10);
        e.Set("text", JsonValue::String(text));
        e.Set("fontSizePt", JsonValue::Number(12));
        e.Set("horizontalAlignment", JsonValue::String(align));
        if (automatic) {
            e.Set("frameAuto", JsonValue::Bool(true));
        }
        return e;
    }
    // The push happens inside Edit, so the hook fits the new element as part of that same edit.
    void Add(const JsonValue& e) {
        editor->Edit([&](JsonValue& tree) { tree.Find("elements")->Push(e); });
    }
    // Items must be walked by reference, since a copy would leave the tree untouched. Fonts and
    // widths both go through here, so the hook sees them as ordinary edits.
    void Change(const std::string& id, const char* key, double value) {
        editor->Edit([&](JsonValue& tree) {
            for (JsonValue& e : tree.Find("elements")->Items()) {
                if (Id(e) == id) {
                    e.Set(key, JsonValue::Number(value));
                }
            }
        });
    }
    // Looks the element up again on each call, because an edit changes the tree and not the local
    // value a test built. The id must exist, as the result is dereferenced unchecked.
    double N(const std::string& id, const char* key) { return Num(*ById(id), key); }
};

TEST_F(TextFramesTest, NewAutomaticTextsFitInTheSameEditAndFixedOnesStay) {
    Open(Label(100, 50));
    const JsonValue a = Text("Ш", true), f = Text("Ш", false);
    Add(a);
    Add(f);
    EXPECT_LT(N(Id(a), "widthMM"), 30);
    EXPECT_LT(N(Id(a), "heightMM"), 10);
    EXPECT_EQ(N(Id(f), "widthMM"), 30);
    // Two adds make two undo steps: the fitting adds none of its own, so one undo takes back the
    // text and its fitted size together.
    EXPECT_EQ(editor->CurrentDocument().UndoCount(), 2u);
    EXPECT_EQ(ValueRules::S(*Tree().Find("featureNames"), "frameAuto"),
              "рамка текста по размеру текста (авто)");
    // Resized by hand (a handle drag changes the size alone): the frame becomes fixed.
    Change(Id(a), "widthMM", 50);
    // The width stays at 50 only because the key is dropped; with it still present, the next fit
    // would shrink the frame again.
    EXPECT_FALSE(ById(Id(a))->Contains("frameAuto"));
    EXPECT_EQ(N(Id(a), "widthMM"), 50);
    // That was the only automatic text, so the feature's name goes too, and the then empty
    // featureNames object is removed with it.
    EXPECT_EQ(Tree().Find("featureNames"), nullptr);
}

TEST_F(TextFramesTest, AGrowingFontKeepsTheSideTheAlignmentHolds) {
    Open(Label(200, 100));
    struct Case {
        const char* align;
        double rotation;
        const char* kept;  // "left", "right", "centre"
    };
    // The last case is left aligned but rotated by 30 degrees, and there the centre is held
    // instead of the left side.
    for (const Case& c : {Case{"left", 0, "left"}, Case{"right", 0, "right"},
                          Case{"center", 0, "centre"}, Case{"left", 30, "centre"}}) {
        JsonValue e = Text("Пример", true, c.align);
        if (c.rotation != 0) {
            e.Set("rotation", JsonValue::Number(c.rotation));
        }
        Add(e);
        const std::string id = Id(e);
        const double l = N(id, "xMM"), w = N(id, "widthMM");
        Change(id, "fontSizePt", 24);
        const double l2 = N(id, "xMM"), w2 = N(id, "widthMM");
        // Going from 12 to 24 pt should about double the width; the factor 1.5 leaves room for
        // rounding and any fixed margin.
        EXPECT_GT(w2, w * 1.5) << c.align;
        const std::string kept = c.kept;
        if (kept == "left") {
            EXPECT_NEAR(l2, l, 0.006) << c.align;
        } else if (kept == "right") {
            // The right edge is x plus width. A frame at 10 that grows from 20 to 40 wide must
            // move to -10 to keep its edge at 30.
            EXPECT_NEAR(l2 + w2, l + w, 0.006) << c.align;
        } else {
            // With the same numbers the centre is 20, so x must move from 10 to 0.
            EXPECT_NEAR(l2 + w2 / 2, l + w / 2, 0.006) << c.align << c.rotation;
        }
    }
}

// While typing in place, an automatic frame follows the typed text filled with the label's
// values, and holds the token form too; a fixed one is left to the document.
TEST_F(TextFramesTest, TheTypedTextSizesTheAutomaticFrameWhileEditing) {
    JsonValue doc = Label(200, 100);
    JsonValue price =
        ColumnField("0d3c7a52-1111-4a55-9a6e-5b0c3f1e2a01", "Цена", "1234567890 руб.");
    doc.Set("variables", JsonValue::MakeArray({price}));
    const JsonValue automatic = Text("x", true), fixed = Text("x", false);
    // Captures doc by reference, so the later change of its variables reaches this lambda. The
    // text is left aligned, hence the position stays at 10, 10 whatever the width.
    const auto width = [&](const JsonValue& e, std::u16string_view typed) {
        const auto preview = TextFrames::FollowTyped(doc, e, typed, Shaper());
        EXPECT_TRUE(preview.has_value());
        EXPECT_EQ(Num(*preview, "xMM"), 10);
        EXPECT_EQ(Num(*preview, "yMM"), 10);
        return preview ? Num(*preview, "widthMM") : 0.0;
    };
    EXPECT_EQ(TextFrames::FollowTyped(doc, fixed, u"Ш", Shaper()), std::nullopt);
    EXPECT_EQ(width(automatic, u""), 30);  // nothing typed: the frame stays
    const double one = width(automatic, u"Ш"), four = width(automatic, u"ШШШШ");
    EXPECT_GT(one, 0);
    EXPECT_GT(four, one * 3);
    // The token is filled with the sample, which is longer than the token itself.
    const double filled = width(automatic, u"1234567890 руб.");
    const double token = width(automatic, u"{Цена}");
    // The frame takes the wider of the filled value and the token as typed; here the sample is
    // wider, so both widths agree.
    EXPECT_NEAR(token, filled, 0.01);
    // A token of no field stays as typed; a short value still leaves room for the token.
    EXPECT_GT(width(automatic, u"{Нет такого}"), width(automatic, u"Нет такого"));
    price.Set("sample", JsonValue::String("1"));
    doc.Set("variables", JsonValue::MakeArray({price}));
    // With the sample cut to "1", the token form is the wider one and sets the width.
    EXPECT_GT(width(automatic, u"{Цена}"), width(automatic, u"1") * 2);
}

TEST_F(TextFramesTest, TheShrinkToggleActsOnFixedTextsOnly) {
    JsonValue one = Text("a", false), two = Text("b", false), automatic = Text("c", true);
    one.Set("shrinkToFit", JsonValue::Bool(true));
    const auto ids = Open(Label(100, 50, {one, two, automatic}));
    editor->SelectSet({ids[2]}, ids[2]);
    EXPECT_EQ(TextFrames::Shrink(*editor), TextFrames::ShrinkState{});
    editor->SelectSet({ids[0], ids[1], ids[2]}, ids[0]);
    // Of the two fixed texts one shrinks and one doesn't, which gives the mixed state in the last
    // flag. The automatic text is selected as well but doesn't count.
    EXPECT_EQ(TextFrames::Shrink(*editor), (TextFrames::ShrinkState{true, false, true}));
    // From a mixed state the switch turns shrinking on for both fixed texts; the second switch,
    // from all on, turns it off for both.
    TextFrames::SwitchShrink(*editor);
    EXPECT_TRUE(ById(ids[1])->Contains("shrinkToFit"));
    EXPECT_FALSE(ById(ids[2])->Contains("shrinkToFit"));
    EXPECT_EQ(TextFrames::Shrink(*editor), (TextFrames::ShrinkState{true, true, false}));
    TextFrames::SwitchShrink(*editor);
    EXPECT_FALSE(ById(ids[0])->Contains("shrinkToFit"));
    EXPECT_FALSE(ById(ids[1])->Contains("shrinkToFit"));
    TextFrames::SetFrameMode(*editor, true);
    EXPECT_EQ(TextFrames::FrameAuto(*editor, ids[0]), true);
    // The third text was automatic from the start, so losing its key shows that the mode reaches
    // the whole selection.
    TextFrames::SetFrameMode(*editor, false);
    EXPECT_FALSE(ById(ids[2])->Contains("frameAuto"));
}

// A counter is measured as the number it prints next: the store's, else its start when the
// store has none or cannot be read.
TEST_F(TextFramesTest, ACounterIsMeasuredAtTheNumberItPrintsNext) {
    const std::string id = "5b1d0c6e-2f4a-4c1b-9e3d-7a8b9c0d1e2f";
    JsonValue counter = JsonValue::MakeObject();
    counter.Set("id", JsonValue::String(id));
    counter.Set("name", JsonValue::String("Счётчик"));
    counter.Set("kind", JsonValue::String("counter"));
    counter.Set("start", JsonValue::Integer(7));
    counter.Set("step", JsonValue::Integer(1));
    counter.Set("digits", JsonValue::Integer(0));
    std::string folder = (std::filesystem::temp_directory_path() / "frames-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the path below must be built after this call.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/field-counters.json";
    const struct {
        const char* store;  // "set", "none", "damaged"
        std::u16string shown;
    } cases[] = {{"set", u"123456789"}, {"none", u"7"}, {"damaged", u"7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store);
        // Each pass starts without a file; otherwise "none" would read the number left by "set".
        std::filesystem::remove(path);
        const FieldCounterStore store(path);
        if (std::string(c.store) == "set") {
            store.Set({{id, 123456789}});
        } else if (std::string(c.store) == "damaged") {
            // The temporary stream closes at the end of this statement, so the broken text is on
            // disk before any edit reads it.
            std::ofstream(path) << "{not json";
        }
        // Replaces the fixture's hook. It refers to this pass's store, so it has to be set anew
        // before the next pass edits anything.
        editor->AfterEdit = [&store](JsonValue& tree, const JsonValue& before) {
            TextFrames::Fit(tree, before, Shaper(),
                            [&store](const JsonValue& v) { return store.Shown(v); });
        };
        JsonValue label = Label(200, 100);
        label.Set("variables", JsonValue::MakeArray({counter}));
        Open(label);
        const JsonValue token = Text("{Счётчик}", true), plain = Text("", true);
        Add(token);
        // The expected size is that of the bare number in the same font. For "7" this is narrower
        // than the token, so a fit after an edit, unlike the typing preview, leaves no room for
        // the token form.
        const auto expected = TextFit::Size(Shaper(), plain, c.shown, TextFrames::kWidthLimitMM);
        EXPECT_NEAR(N(Id(token), "widthMM"), expected.Width, 1e-9);
        EXPECT_NEAR(N(Id(token), "heightMM"), expected.Height, 1e-9);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace daduz
