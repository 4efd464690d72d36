/*
 * Drives the editor's element commands on small labels and compares the label tree they leave
 * behind with worked-out tables. A test builds a label with known frames, opens it to get the
 * element ids in list order, selects some of them, runs a command and reads the tree again.
 * Selection, undo count, document version and digest serve as further witnesses, so that a command
 * which should do nothing can be told from one that rewrote the same values. Table loops open a
 * new label for each row, which keeps rows independent of each other. Refusals are compared as
 * text through ErrorOf, and time moves only when a test adds to the fixture's clock.
 */
#include "editor/ElementOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>

#include "barcode/BarcodeDimensions.h"
#include "barcode/BarcodeRules.h"
#include "editor/EditorTestSupport.h"

namespace daduz {
namespace {

using namespace daduz::test;

// Adds position checks to the stage fixture. Its At returns only a point and hides the At of the
// base, so tests that need the whole element write StageFixture::At.
class ElementOperationsTest : public StageFixture {
  protected:
    // The element's frame as (x, y) for the expected-tree tables.
    MmPoint At(size_t index) const {
        // The qualified name is required: a plain At here would find this function again, which
        // returns a point and not an element.
        const JsonValue& e = StageFixture::At(index);
        return {Num(e, "xMM"), Num(e, "yMM")};
    }
    // Compares by index, so an element with the right frame in the wrong place of the list fails
    // too. Rotation and size are not looked at.
    void ExpectPositions(const std::vector<MmPoint>& expected) {
        // A size mismatch leaves this helper before the loop can index past the shorter list. It
        // does not end the calling test, which goes on with the failure recorded.
        ASSERT_EQ(Elements(Tree()).Size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(At(i).X, expected[i].X, 1e-4);
            EXPECT_NEAR(At(i).Y, expected[i].Y, 1e-4);
        }
    }
};

TEST_F(ElementOperationsTest, RoundingRules) {
    EXPECT_DOUBLE_EQ(ElementOperations::Round2(0.1 + 0.2), 0.3);
    EXPECT_DOUBLE_EQ(ElementOperations::Round2(-1.005), -1.0);  // 100.49999… before rounding
    EXPECT_DOUBLE_EQ(ElementOperations::Round2(2.345), 2.35);
    EXPECT_DOUBLE_EQ(ElementOperations::Round2(-2.125), -2.13);
    // Doubles of this size are 2 apart and have no fraction, so rounding must hand the value back
    // unchanged.
    EXPECT_DOUBLE_EQ(ElementOperations::Round2(1e16 + 2), 1e16 + 2);
    EXPECT_DOUBLE_EQ(ElementOperations::RoundHalfEven(0.5), 0);
    EXPECT_DOUBLE_EQ(ElementOperations::RoundHalfEven(1.5), 2);
    EXPECT_DOUBLE_EQ(ElementOperations::RoundHalfEven(-2.5), -2);
    EXPECT_DOUBLE_EQ(ElementOperations::RoundHalfEven(7.8), 8);
    // 52.5 is 3.5 steps of 15 and goes to 4 steps, 60; the negative angle mirrors it.
    EXPECT_DOUBLE_EQ(ElementOperations::Snap15(52.5), 60);
    EXPECT_DOUBLE_EQ(ElementOperations::Snap15(-52.5), -60);
}

// NewElement builds an element without adding it, and its size depends on the open label, so each
// row opens a label of its own size before asking for the kind.
TEST_F(ElementOperationsTest, NewElementsTakeTheirDefaultsFromTheLabel) {
    struct Case {
        const char* kind;
        double labelW, labelH;
        std::function<void(const JsonValue&)> check;
    };
    // Where the label is smaller than the usual size of a kind, the label's own side is expected:
    // 40 wide for the first code128, 3 high for the text. The sides are limited one by one.
    const Case cases[] = {
        {"code128", 40, 30, [](const JsonValue& e) { EXPECT_DOUBLE_EQ(Num(e, "widthMM"), 40); }},
        {"code128", 100, 30,
         [](const JsonValue& e) {
             // The least width in whole millimetres that holds the encoded symbol at half the
             // recommended module. The frame must reach both this and 55, which the 100 mm label
             // has room for.
             const double need = std::ceil(BarcodeRules::Encode(e).EngineWidth() * 0.5 *
                                           BarcodeRules::RecommendedModule("code128"));
             EXPECT_GE(Num(e, "widthMM"), 55);
             EXPECT_GE(Num(e, "widthMM"), need);
             EXPECT_TRUE(e.Find("showHumanReadable")->AsBool());
             // A null bar width means that no width is stored in the new element.
             EXPECT_TRUE(e.Find("barcodeBarWidthMM")->IsNull());
         }},
        {"text", 58, 3,
         [](const JsonValue& e) {
             EXPECT_DOUBLE_EQ(Num(e, "heightMM"), 3);
             // Compares the number as it is written in the document, so a value spelled 10.0 would
             // fail although it is equal.
             EXPECT_EQ(e.Find("fontSizePt")->NumberText(), "10");
             EXPECT_TRUE(e.Find("frameAuto")->AsBool());
             EXPECT_EQ(e.Find("name")->AsString(), "Текст");
         }},
        {"qr", 58, 15,
         [](const JsonValue& e) {
             EXPECT_FALSE(e.Find("showHumanReadable")->AsBool());
             // The width stays 20 while the 15 mm label cuts the height, so the frame of a new
             // square code need not be square.
             EXPECT_DOUBLE_EQ(Num(e, "widthMM"), 20);
             EXPECT_DOUBLE_EQ(Num(e, "heightMM"), 15);
             EXPECT_EQ(e.Find("name")->AsString(), "QR-код");
         }},
        {"ean13", 58, 60,
         [](const JsonValue& e) {
             // The retail height at 80 % plus 4 mm, rounded up to whole millimetres; the label is
             // 60 high so that its own height does not get in the way.
             EXPECT_GE(Num(e, "heightMM"),
                       std::ceil(BarcodeDimensions::RetailHeight("ean13") * 0.8 + 4));
         }},
        {"line", 58, 40,
         [](const JsonValue& e) {
             // Zero height is the normal frame of a new line, whereas a rectangle set to zero
             // height is refused as empty geometry.
             EXPECT_DOUBLE_EQ(Num(e, "heightMM"), 0);
             EXPECT_DOUBLE_EQ(Num(e, "lineWidthMM"), 0.2);
         }},
        {"daduzFill", 58, 40,
         [](const JsonValue& e) { EXPECT_EQ(e.Find("name")->AsString(), "Фон макета"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " on " + std::to_string(c.labelW));
        Open(Label(c.labelW, c.labelH));
        const JsonValue e = editor->NewElement(c.kind);
        EXPECT_EQ(e.Find("kind")->AsString(), c.kind);
        EXPECT_TRUE(Guid::ParseHyphenated(e.Find("id")->AsString()));
        c.check(e);
    }
    // With the document closed there is no label to take a size from, and both calls refuse. The
    // code has no field to name, which leaves the bare colon and space at the end of the text.
    editor->CurrentDocument().Close();
    EXPECT_EQ(ErrorOf([&] { editor->NewElement("text"); }), "NO_DOCUMENT: ");
    EXPECT_EQ(ErrorOf([&] { editor->AddCentred("text"); }), "NO_DOCUMENT: ");
}

TEST_F(ElementOperationsTest, AddCentredAppendsOneSelectedStep) {
    Open(Label(58, 40, {Box(1, 1, 5, 5)}));
    // Turned on beforehand so that the check below can show that adding an element switches it
    // off.
    editor->RotateMode = true;
    editor->AddCentred("rectangle");
    ASSERT_EQ(Elements(Tree()).Size(), 2u);
    EXPECT_EQ(editor->SelectedIds(), IdSet{Id(StageFixture::At(1))});
    EXPECT_FALSE(editor->RotateMode);
    // The new frame is 20 × 20: (58 − 20) / 2 = 19 and (40 − 20) / 2 = 10. The element already
    // there does not shift it.
    ExpectPositions({{1, 1}, {19, 10}});
    EXPECT_EQ(editor->CurrentDocument().UndoCount(), 1u);
    // A kind the document rules do not know is refused by them.
    const std::string digest = Digest();
    // A kind without a name in the language table stops before anything changes.
    EXPECT_EQ(ErrorOf([&] { editor->AddCentred("triangle"); }), "RESOURCE_KEY: kind.triangle");
    // The failure comes before the tree is touched, so the digest still includes the rectangle
    // added above and nothing more.
    EXPECT_EQ(Digest(), digest);
}

// Covers how a picture's pixel size, the label size, the enlarge flag and an optional drop point
// combine into a frame.
TEST_F(ElementOperationsTest, ImportedPicturesFitTheLabel) {
    struct Case {
        const char* name;
        int32_t w, h;
        double labelW, labelH;
        bool enlarge;
        // The point the picture is centred on; without one it is centred on the label.
        std::optional<MmPoint> drop;
        MmRect frame;
    };
    // 58 × 0.72 = 41.76 wide and half as high, centred at (58 − 41.76) / 2 = 8.12. The enlarged
    // pictures end with a shorter side of 5 and may hang over the label: (1 − 10) / 2 = −4.5. A
    // dropped corner is rounded to whole millimetres with ties to even: 10.3 − 2.5 = 7.8 gives 8,
    // 3 − 2.5 = 0.5 gives 0 and 4 − 2.5 = 1.5 gives 2. Centred corners keep their fraction.
    const Case cases[] = {
        {"72% of the label", 100, 50, 58, 40, false, std::nullopt, {8.12, 9.56, 41.76, 20.88}},
        {"small, not enlarged", 200, 100, 1, 1, false, std::nullopt, {0, 0.25, 1, 0.5}},
        {"small, enlarged", 200, 100, 1, 1, true, std::nullopt, {-4.5, -2, 10, 5}},
        {"dropped", 10, 10, 1, 1, true, MmPoint{10.3, 10.5}, {8, 8, 5, 5}},
        {"dropped on halves", 10, 10, 1, 1, true, MmPoint{3, 4}, {0, 2, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(Label(c.labelW, c.labelH));
        editor->ImportBytes(NoisePng(c.w, c.h, 1), "image/png", "Логотип", c.enlarge, c.drop);
        const JsonValue& e = StageFixture::At(0);
        EXPECT_NEAR(Num(e, "xMM"), c.frame.X, 1e-9);
        EXPECT_NEAR(Num(e, "yMM"), c.frame.Y, 1e-9);
        EXPECT_NEAR(Num(e, "widthMM"), c.frame.Width, 1e-9);
        EXPECT_NEAR(Num(e, "heightMM"), c.frame.Height, 1e-9);
        EXPECT_TRUE(e.Find("keepAspect")->AsBool());
        EXPECT_EQ(e.Find("name")->AsString(), "Логотип");
        EXPECT_EQ(editor->SelectedIds(), IdSet{Id(e)});
    }
}

// A picture checked on a worker is placed on the editor's thread as it was checked: the
// stored text is exactly the checked file, sized from the check; a truncated file is
// refused by the check itself, before anything reaches the label.
TEST_F(ElementOperationsTest, APictureCheckedOnAWorkerIsStoredAsChecked) {
    Open(Label(58, 40));
    const std::vector<uint8_t> png = NoisePng(100, 50, 7);
    std::optional<CheckedPicture> picture;
    std::string refusal;
    // The thread is joined at once, so its writes to the picture and the refusal are complete and
    // visible before the lines below read them.
    std::thread([&] {
        picture = StageEditor::CheckPicture(png, "image/png");
        const std::vector<uint8_t> cut(png.begin(), png.begin() + png.size() / 2);
        // The throw is turned into text inside the thread, because an exception that leaves a
        // thread's function ends the whole program.
        refusal = ErrorOf([&] { StageEditor::CheckPicture(cut, "image/png"); });
    }).join();
    EXPECT_EQ(refusal, "IMAGE_FORMAT: ");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 100);
    EXPECT_EQ(picture->Height(), 50);
    editor->ImportChecked(*picture, "Страница", false, std::nullopt);
    const JsonValue& e = StageFixture::At(0);
    EXPECT_EQ(Base64::Decode(e.Find("imageBase64")->AsString()), png);
    EXPECT_EQ(e.Find("imageMime")->AsString(), "image/png");
    // 72 % of the label's width, half as high.
    EXPECT_NEAR(Num(e, "widthMM"), 41.76, 1e-9);
    EXPECT_NEAR(Num(e, "heightMM"), 20.88, 1e-9);
}

// Nudges of the same selection that follow each other within a second share one undo step; a nudge
// of another selection in between closes that step.
TEST_F(ElementOperationsTest, NudgesMergeIntoOneStepPerSelection) {
    const auto ids = Open(Label(58, 40, {Box(1, 1, 5, 5), Box(10, 1, 5, 5)}));
    editor->Select(ids[0]);
    for (int i = 0; i < 4; ++i) {
        now += 240;  // four nudges within one second
        editor->Nudge(0.1, 0);
    }
    EXPECT_DOUBLE_EQ(Num(StageFixture::At(0), "xMM"), 1.4);
    // A single undo takes back all four nudges, which shows that they were one step.
    editor->History(false);
    ExpectPositions({{1, 1}, {10, 1}});

    // A nudge of other elements between starts a new step.
    editor->Nudge(1, 0);
    now += 100;
    editor->Select(ids[1]);
    editor->Nudge(0, 1);
    now += 100;
    editor->Select(ids[0]);
    editor->Nudge(1, 0);
    // The merged step was undone, so only the three later nudges count. They are 100 apart, well
    // inside the merging time: the change of selection alone separates them, and returning to the
    // first element does not reopen its old step.
    EXPECT_EQ(editor->CurrentDocument().UndoCount(), 3u);
    ExpectPositions({{3, 1}, {10, 2}});
    // Hidden and locked elements do not move.
    editor->Flag("locked", true);
    // Read after locking, because the flag is itself an edit and would otherwise hide whether the
    // nudge changed anything.
    const int64_t version = editor->CurrentDocument().Version();
    editor->Nudge(5, 5);
    EXPECT_EQ(editor->CurrentDocument().Version(), version);
}

TEST_F(ElementOperationsTest, AlignModesAsTables) {
    // Three participants of 10 × 10 (a group of two counts as one) and one alone.
    struct Case {
        int mode;
        std::vector<MmPoint> three;  // boxes at (2, 4), (20, 10), (35, 20)
        std::vector<MmPoint> alone;  // one box at (2, 4) on the 58 × 40 label
    };
    // Several participants align to their common bounds, a lone one to the label. Mode 1 centres
    // on x: the bounds run from 2 to 45, centre 23.5, less half a box is 18.5. Mode 4 does the
    // same on y: 4 to 30, centre 17, gives 12. Modes 6 and 7 move the whole set as a block to the
    // label's centre and keep the distances: for mode 6 the centre goes from 17 to 20, so each y
    // grows by 3. Mode 8 is outside the known modes and moves nothing.
    const Case cases[] = {
        {0, {{2, 4}, {2, 10}, {2, 20}}, {{0, 4}}},
        {1, {{18.5, 4}, {18.5, 10}, {18.5, 20}}, {{24, 4}}},
        {2, {{35, 4}, {35, 10}, {35, 20}}, {{48, 4}}},
        {3, {{2, 20}, {20, 20}, {35, 20}}, {{2, 30}}},
        {4, {{2, 12}, {20, 12}, {35, 12}}, {{2, 15}}},
        {5, {{2, 4}, {20, 4}, {35, 4}}, {{2, 0}}},
        {6, {{2, 7}, {20, 13}, {35, 23}}, {{2, 15}}},
        {7, {{7.5, 4}, {25.5, 10}, {40.5, 20}}, {{24, 4}}},
        {8, {{2, 4}, {20, 10}, {35, 20}}, {{2, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto ids =
            Open(Label(58, 40, {Box(2, 4, 10, 10), Box(20, 10, 10, 10), Box(35, 20, 10, 10)}));
        editor->SelectSet(ids, std::nullopt);
        editor->Align(c.mode);
        ExpectPositions(c.three);
        ids = Open(Label(58, 40, {Box(2, 4, 10, 10)}));
        editor->SelectSet(ids, std::nullopt);
        editor->Align(c.mode);
        ExpectPositions(c.alone);
    }
}

TEST_F(ElementOperationsTest, AGroupAlignsAsOneBlock) {
    const std::string g = Guid::New().Hyphenated();
    JsonValue a = Box(2, 4, 10, 10);
    JsonValue b = Box(20, 10, 10, 10);
    a.Set("groupID", JsonValue::String(g));
    b.Set("groupID", JsonValue::String(g));
    const auto ids = Open(Label(58, 40, {a, b, Box(40, 20, 10, 10)}));
    editor->SelectSet(ids, std::nullopt);
    // The two grouped boxes form one participant with their ids in list order; its bounds run from
    // x 2 to 30, hence the width of 28.
    const auto participants = editor->AlignmentParticipants();
    ASSERT_EQ(participants.size(), 2u);
    EXPECT_EQ(participants[0].Ids, (std::vector<std::string>{ids[0], ids[1]}));
    EXPECT_NEAR(participants[0].Bounds.Width, 28, 1e-4);
    editor->Align(2);  // right edges: the group's right edge goes to 50
    // The group's right edge moves from 30 to 50, so both members shift by 20 and keep their
    // distance. Aligning them one by one would put both at x 40.
    ExpectPositions({{22, 4}, {40, 10}, {40, 20}});
}

// The outermost boxes stay and those between are spread so that the gaps, not the centres, are
// equal. On x the span is 50 and the boxes take 30, so each of the two gaps is 10 and the middle
// box goes to 20.
TEST_F(ElementOperationsTest, DistributeEvensTheGaps) {
    const auto ids =
        Open(Label(58, 40, {Box(0, 1, 10, 10), Box(15, 20, 10, 10), Box(40, 5, 10, 10)}));
    editor->SelectSet(ids, std::nullopt);
    editor->Distribute(true);
    ExpectPositions({{0, 1}, {20, 20}, {40, 5}});
    editor->Distribute(false);  // by y: 1, 5, 20 → gap (30 − 1 − 30) / 2
    // Order follows position and not the list: on y the third box is the middle one. The gap is
    // negative, −0.5, so boxes may overlap: 1 + 10 − 0.5 = 10.5.
    ExpectPositions({{0, 1}, {20, 20}, {40, 10.5}});
    // Fewer than three: nothing.
    const int64_t version = editor->CurrentDocument().Version();
    // Two boxes have a single gap, so there is nothing to even out, and the version must stay as
    // it is.
    editor->SelectSet({ids[0], ids[1]}, std::nullopt);
    editor->Distribute(true);
    EXPECT_EQ(editor->CurrentDocument().Version(), version);
}

TEST_F(ElementOperationsTest, GroupAndUngroup) {
    const auto ids = Open(Label(58, 40, {Box(1, 1, 5, 5), Box(10, 1, 5, 5), Box(20, 1, 5, 5)}));
    editor->SelectSet({ids[0], ids[1]}, std::nullopt);
    // The argument false groups the selection and true, used further down, dissolves the groups.
    editor->Group(false);
    const std::string g = StageFixture::At(0).Find("groupID")->AsString();
    EXPECT_TRUE(Guid::ParseHyphenated(g));
    EXPECT_EQ(StageFixture::At(1).Find("groupID")->AsString(), g);
    EXPECT_TRUE(StageFixture::At(2).Find("groupID")->IsNull());
    // Already exactly that group: nothing.
    const int64_t version = editor->CurrentDocument().Version();
    editor->Group(false);
    // The version is the witness here: grouping again under a fresh id would look the same on the
    // label but still be an edit.
    EXPECT_EQ(editor->CurrentDocument().Version(), version);
    // Clicking a member selects the group; the clicked one alone with direct.
    editor->Choose(ids[1], false, false);
    EXPECT_EQ(editor->SelectedIds(), (IdSet{ids[0], ids[1]}));
    editor->Group(true);
    EXPECT_TRUE(StageFixture::At(0).Find("groupID")->IsNull());
    EXPECT_TRUE(StageFixture::At(1).Find("groupID")->IsNull());
    // One element cannot be a group.
    editor->Select(ids[2]);
    editor->Group(false);
    EXPECT_TRUE(StageFixture::At(2).Find("groupID")->IsNull());
}

// The copies must form a group of their own. If they kept the old group id, choosing one copy
// would select the originals as well.
TEST_F(ElementOperationsTest, DuplicateCopiesGroupsAsNewGroups) {
    const std::string g = Guid::New().Hyphenated();
    JsonValue a = Box(1, 1, 5, 5);
    JsonValue b = Box(10, 1, 5, 5);
    a.Set("name", JsonValue::String("Рамка"));
    a.Set("groupID", JsonValue::String(g));
    b.Set("groupID", JsonValue::String(g));
    // A lock does not keep an element from being copied, though it does stop a deletion.
    b.Set("locked", JsonValue::Bool(true));
    const auto ids = Open(Label(58, 40, {a, b}));
    editor->SelectSet(ids, std::nullopt);
    editor->Duplicate();
    ASSERT_EQ(Elements(Tree()).Size(), 4u);
    const JsonValue& ca = StageFixture::At(2);
    const JsonValue& cb = StageFixture::At(3);
    EXPECT_EQ(ca.Find("name")->AsString(), "Рамка копия");
    // Box sets no name, so the element carries its kind as its name and the suffix is added to
    // that.
    EXPECT_EQ(cb.Find("name")->AsString(), "rectangle копия");
    // Copies are appended after the originals and shifted by 2 on both axes, which keeps the
    // layout inside the group.
    ExpectPositions({{1, 1}, {10, 1}, {3, 3}, {12, 3}});
    const std::string ng = ca.Find("groupID")->AsString();
    EXPECT_NE(ng, g);
    EXPECT_EQ(cb.Find("groupID")->AsString(), ng);
    EXPECT_NE(Id(ca), ids[0]);
    // The selection passes to the copies, with the last one as primary, so a following command
    // acts on them and leaves the originals alone.
    EXPECT_EQ(editor->SelectedIds(), (IdSet{Id(ca), Id(cb)}));
    EXPECT_EQ(editor->Primary(), Id(cb));
    EXPECT_EQ(editor->CurrentDocument().UndoCount(), 1u);
}

TEST_F(ElementOperationsTest, StackAndReorderAsTables) {
    struct Case {
        const char* name;
        std::vector<int> selected;  // 1-based positions in [1..n]
        std::function<void(StageEditor&, const std::vector<std::string>&)> run;
        std::vector<int> order;
    };
    // The start of the list is the back and its end the front. Moved elements keep their order
    // among themselves. Reorder takes the dragged id and the id to insert before, and moves the
    // whole selection: dragging 2 before 1 with 2 and 4 selected gives 2, 4, 1, 3, 5, 6. A target
    // that is not in the list means the end; a target inside the selection, or a dragged id
    // outside it, changes nothing.
    const Case cases[] = {
        {"back", {3, 5}, [](StageEditor& e, auto&) { e.Stack(false); }, {3, 5, 1, 2, 4, 6}},
        {"front", {1, 3}, [](StageEditor& e, auto&) { e.Stack(true); }, {2, 4, 5, 6, 1, 3}},
        {"before 1",
         {2, 4},
         [](StageEditor& e, auto& ids) { e.Reorder(ids[1], ids[0]); },
         {2, 4, 1, 3, 5, 6}},
        {"before none",
         {2, 4},
         [](StageEditor& e, auto& ids) { e.Reorder(ids[1], std::string("gone")); },
         {1, 3, 5, 6, 2, 4}},
        {"before a selected one",
         {2, 4},
         [](StageEditor& e, auto& ids) { e.Reorder(ids[1], ids[3]); },
         {1, 2, 3, 4, 5, 6}},
        {"id not selected",
         {2, 4},
         [](StageEditor& e, auto& ids) { e.Reorder(ids[0], ids[5]); },
         {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<JsonValue> boxes;
        for (int i = 0; i < 6; ++i) {
            boxes.push_back(Box(i * 9, 1, 5, 5));
        }
        const auto ids = Open(Label(58, 40, boxes));
        std::vector<std::string> chosen;
        for (int position : c.selected) {
            // Table positions count from 1, ids from 0.
            chosen.push_back(ids[position - 1]);
        }
        editor->SelectSet(chosen, std::nullopt);
        c.run(*editor, ids);
        std::vector<std::string> expected;
        for (int position : c.order) {
            expected.push_back(ids[position - 1]);
        }
        EXPECT_EQ(Order(), expected);
    }
}

TEST_F(ElementOperationsTest, DeleteTakesItsBindingsAlong) {
    JsonValue label = Label(
        58, 40, {Element("text", 1, 1, 20, 5), Element("text", 1, 10, 20, 5), Box(30, 1, 5, 5)});
    const std::string table = Guid::New().Hyphenated();
    JsonValue bindings = JsonValue::MakeArray();
    for (int i = 0; i < 2; ++i) {
        JsonValue b = JsonValue::MakeObject();
        b.Set("tableID", JsonValue::String(table));
        // Ties each of the two texts to the same table, so that after one is deleted the binding
        // of the other shows that removal goes by element and not by table.
        b.Set("elementID", JsonValue::String(Id(Elements(label)[i])));
        b.Set("columnName", JsonValue::String("Артикул"));
        bindings.Push(b);
    }
    label.Set("dataColumnBindings", bindings);
    const auto ids = Open(label);
    editor->SelectSet({ids[0], ids[2]}, std::nullopt);
    editor->Delete();
    EXPECT_EQ(Order(), std::vector<std::string>{ids[1]});
    const JsonValue& kept = *Tree().Find("dataColumnBindings");
    ASSERT_EQ(kept.Size(), 1u);
    EXPECT_EQ(kept[0].Find("elementID")->AsString(), ids[1]);
    EXPECT_TRUE(editor->SelectedIds().empty());
    // Elements and bindings come back with one undo, so both were removed in the same step.
    editor->History(false);
    EXPECT_EQ(Tree().Find("dataColumnBindings")->Size(), 2u);

    // A locked element in the selection stops the deletion.
    editor->Flag("locked", true, ids[2]);
    editor->SelectSet({ids[0], ids[2]}, std::nullopt);
    editor->Delete();
    // All three remain: the unlocked text is kept as well, so a deletion is carried out in full or
    // not at all.
    EXPECT_EQ(Order().size(), 3u);
}

TEST_F(ElementOperationsTest, FlagsToggleTogether) {
    const auto ids = Open(Label(58, 40, {Box(1, 1, 5, 5), Box(10, 1, 5, 5)}));
    editor->Flag("hidden", true, ids[0]);
    editor->SelectSet(ids, std::nullopt);
    // Without a value the flag is toggled for the selection as a whole. In a mixed state it is
    // first set on all; only when all have it is it cleared, so the two elements never swap
    // states.
    editor->Flag("hidden", std::nullopt);
    EXPECT_TRUE(StageFixture::At(0).Find("hidden")->AsBool());
    EXPECT_TRUE(StageFixture::At(1).Find("hidden")->AsBool());
    editor->Flag("hidden", std::nullopt);
    EXPECT_FALSE(StageFixture::At(0).Find("hidden")->AsBool());
    EXPECT_FALSE(StageFixture::At(1).Find("hidden")->AsBool());
}

TEST_F(ElementOperationsTest, PropertiesRotationAndTextStyles) {
    JsonValue text = Element("text", 1, 1, 20, 5);
    text.Set("bold", JsonValue::Bool(true));
    JsonValue box = Box(30, 1, 5, 5);
    box.Set("rotation", JsonValue::Number(300));
    const auto ids = Open(Label(58, 40, {text, box}));
    editor->SelectSet(ids, std::nullopt);
    editor->Rotate(true, 90);
    EXPECT_DOUBLE_EQ(Num(StageFixture::At(0), "rotation"), 90);
    // The first argument makes the turn relative: 300 + 90 is stored as 390 and not wrapped to 30.
    EXPECT_DOUBLE_EQ(Num(StageFixture::At(1), "rotation"), 390);
    // A key only some kinds list reaches only them; with a kind only that kind.
    editor->Property("fontSizePt", JsonValue::Integer(14));
    EXPECT_EQ(StageFixture::At(0).Find("fontSizePt")->NumberText(), "14");
    EXPECT_EQ(StageFixture::At(1).Find("fontSizePt")->NumberText(), "10");
    editor->Property("name", JsonValue::String("Одно имя"));
    EXPECT_EQ(StageFixture::At(1).Find("name")->AsString(), "Одно имя");
    editor->Property("lineWidthMM", JsonValue::Number(0.5), std::string("rectangle"));
    EXPECT_DOUBLE_EQ(Num(StageFixture::At(1), "lineWidthMM"), 0.5);
    // The text also has this key, and its old value shows that the kind given with the call kept
    // the change away from it.
    EXPECT_DOUBLE_EQ(Num(StageFixture::At(0), "lineWidthMM"), 0.2);
    // Bold is on for every text that has it: the toggle turns it off.
    editor->ToggleText("bold");
    EXPECT_FALSE(StageFixture::At(0).Find("bold")->AsBool());
    editor->ToggleText("bold");
    EXPECT_TRUE(StageFixture::At(0).Find("bold")->AsBool());
    // The rectangle carries the key too, but it neither takes the change nor counts in the
    // decision: its false did not keep the first toggle from turning bold off.
    EXPECT_FALSE(StageFixture::At(1).Find("bold")->AsBool());
}

TEST_F(ElementOperationsTest, UnionOfTheSelection) {
    const auto ids = Open(Label(58, 40, {Box(1, 2, 5, 5), Box(10, 20, 5, 5)}));
    // With nothing selected there is no rectangle at all, rather than an empty one.
    EXPECT_FALSE(editor->Union(false));
    editor->SelectSet(ids, std::nullopt);
    // From x 1 to 15 and y 2 to 25, given as corner and size. The visible union below agrees only
    // because these boxes have no stroke, so their ink ends at the frame; it is compared with a
    // tolerance.
    EXPECT_EQ(*editor->Union(false), (MmRect{1, 2, 14, 23}));
    const MmRect visible = *editor->Union(true);
    EXPECT_NEAR(visible.X, 1, 1e-4);
    EXPECT_NEAR(visible.Height, 23, 1e-4);
}

// Refused edits keep the document as it was, to the byte.
TEST_F(ElementOperationsTest, BadInputIsRefusedAndChangesNothing) {
    const std::string pictures = temp_ + "/pictures";
    fs::create_directories(pictures);
    const std::string big = pictures + "/big.png";
    {
        std::vector<uint8_t> png = NoisePng(16, 16, 2);
        std::string bytes(png.begin(), png.end());
        // Zeros after a valid picture bring the file to 16 × 1024 × 1024 + 1 bytes, so the size is
        // the reason for refusal and not the content.
        bytes.resize(16'777'217, '\0');
        WriteFile(big, bytes);
    }
    const std::string exact = pictures + "/exact.png";
    {
        std::vector<uint8_t> png = NoisePng(16, 16, 2);
        std::string bytes(png.begin(), png.end());
        bytes.resize(16'777'216, '\0');
        WriteFile(exact, bytes);
    }
    const std::string gif = pictures + "/renamed.png";
    // The length is passed because the text contains zero bytes; without it the string would end
    // at the first one.
    WriteFile(gif, std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00", 16));
    const std::string fifo = pictures + "/fifo.png";
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so an import
    // that did not check the file type first would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        bool deleteFirst;  // the first element is deleted before the digest is taken
        std::function<void(StageEditor&, const std::vector<std::string>&)> run;
        std::string error;  // "" when nothing happens at all
    };
    // Not a hyphenated GUID, so the document rules refuse it. The edit callback has already
    // written it into the tree by then, and the digest check shows that this write is not kept.
    const std::string g = "not-a-group-id";
    const Case cases[] = {
        {"edits of a deleted element", true,
         [](StageEditor& e, auto& ids) {
             e.Flag("hidden", true, ids[0]);
             e.SelectSet({ids[0]}, ids[0]);
             e.Property("rotation", JsonValue::Integer(5));
             e.Nudge(1, 1);
             e.Delete();
             e.Reorder(ids[0], std::nullopt);
         },
         ""},
        {"gesture on a deleted element", true,
         [](StageEditor& e, auto& ids) {
             // Selecting an id that the tree no longer holds leaves nothing selected. A gesture
             // reports that as an error, while the edits in the row above return quietly.
             e.SelectSet({ids[0]}, ids[0]);
             e.BeginGesture();
         },
         "NO_SELECTION: "},
        {"a group id no element can have", false,
         [&](StageEditor& e, auto&) {
             e.Edit([&](JsonValue& t) { Elements(t)[1].Set("groupID", JsonValue::String(g)); });
         },
         "INVALID_DOCUMENT: groupID"},
        {"negative width", false,
         [](StageEditor& e, auto& ids) {
             e.Select(ids[1]);
             e.Property("widthMM", JsonValue::Number(-1), std::string("rectangle"));
         },
         "INVALID_DOCUMENT: widthMM"},
        {"zero height", false,
         [](StageEditor& e, auto& ids) {
             e.Select(ids[1]);
             e.Property("heightMM", JsonValue::Integer(0), std::string("rectangle"));
         },
         "INVALID_DOCUMENT: empty geometry"},
        {"nudge past the label limits", false,
         [](StageEditor& e, auto& ids) {
             e.Select(ids[1]);
             e.Nudge(1e308, 0);
         },
         "other: Положение и размер объекта: не больше 10 000 мм."},
        {"nudge by NaN", false,
         [](StageEditor& e, auto& ids) {
             e.Select(ids[1]);
             // NaN compares false with any limit, so a range check such as "greater than the
             // maximum" would let it pass; it is refused by field name, unlike the huge but finite
             // step above.
             e.Nudge(std::nan(""), 0);
         },
         "INVALID_DOCUMENT: xMM"},
        {"picture of 16 MiB + 1 byte", false,
         [&](StageEditor& e, auto&) { e.Import(Paths::Selection::Make(big, false)); },
         "IMAGE_LIMIT: "},
        // Passes the size gate; a picture this large then exceeds the scene's staging budget
        // (four bytes a JSON byte, three a picture byte).
        {"picture of exactly 16 MiB", false,
         [&](StageEditor& e, auto&) { e.Import(Paths::Selection::Make(exact, false)); },
         "OPERATION_STAGING_CAP: "},
        {"GIF renamed .png", false,
         [&](StageEditor& e, auto&) { e.Import(Paths::Selection::Make(gif, false)); },
         "IMAGE_FORMAT: "},
        {"PNG bytes declared JPEG", false,
         [&](StageEditor& e, auto&) {
             // The declared type has to agree with the bytes, even when the picture itself is
             // sound.
             e.ImportBytes(NoisePng(8, 8, 3), "image/jpeg", "x", false, std::nullopt);
         },
         "IMAGE_FORMAT: "},
        {"a FIFO in the picture's place", false,
         [&](StageEditor& e, auto&) { e.Import(Paths::Selection::Make(fifo, false)); },
         "other: Не удалось прочитать файл: " + fifo + " (это не обычный файл)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ids = Open(Label(58, 40, {Box(1, 1, 5, 5), Box(10, 1, 5, 5)}));
        if (c.deleteFirst) {
            editor->Select(ids[0]);
            editor->Delete();
        }
        // Both witnesses are taken after the optional deletion, so that edit does not count as a
        // change made by the case.
        const std::string before = Digest();
        const int64_t version = editor->CurrentDocument().Version();
        const std::string error = ErrorOf([&] { c.run(*editor, ids); });
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Digest(), before);
        // Equal content is not enough: the version must stand still as well, so a refused edit
        // leaves no trace in the count of changes.
        EXPECT_EQ(editor->CurrentDocument().Version(), version);
    }
    EXPECT_EQ(ErrorOf([&] {
                  // Two bytes that match the start of a PNG signature but are shorter than it have
                  // to end in a format refusal, not in a match on the part that is there.
                  StageEditor::PictureType(std::vector<uint8_t>{0x89, 'P'});
              }),
              "IMAGE_FORMAT: ");
}

}  // namespace
}  // namespace daduz
