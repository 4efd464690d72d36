/*
 * Checks EditorEngine as the layer between user actions and a document: selection, gestures and
 * paint shown as previews, edits within limits, undo and switching documents. The fixture's Open
 * returns the ids of the elements in document order, and At, Tree and Digest read the document
 * itself, while VisibleElements and VisibleScene include a running preview. BeginGesture hands out
 * a number that each preview and EndGesture must present; once it is stale, those calls change
 * nothing. The fixture's changes counts Changed events, so tests set it to zero just before the
 * action they measure.
 */
#include "editor/EditorEngine.h"

#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"

namespace daduz {
namespace {

using namespace daduz::test;

class EditorEngineTest : public StageFixture {};

// Takes the element by value and returns the altered copy, so calls can be nested inside the list
// given to Label.
JsonValue Grouped(JsonValue e, const std::string& group) {
    e.Set("groupID", JsonValue::String(group));
    return e;
}
JsonValue With(JsonValue e, const char* key, bool value) {
    e.Set(key, JsonValue::Bool(value));
    return e;
}

TEST_F(EditorEngineTest, ConstructionNamesTheMissingArgument) {
    DocumentSession session(Shaper());
    auto getText = [](std::string_view) { return std::string(); };
    auto frame = [](JsonValue&) {};
    auto budget = []() -> std::unique_ptr<IRasterBudget> { return nullptr; };
    // Returns the text of the exception, or an empty string if none came. A constructor that
    // accepts a missing argument therefore fails the comparison instead of passing unnoticed.
    const auto message = [](const std::function<void()>& make) {
        try {
            make();
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    using Engine = EditorEngine<Scene>;
    // Each call leaves out one argument and gives valid ones for the rest, so the name in the
    // message can only come from the check of that argument.
    EXPECT_EQ(message([&] { Engine(nullptr, getText, frame, budget); }), "document");
    EXPECT_EQ(message([&] { Engine(&session, nullptr, frame, budget); }), "getText");
    EXPECT_EQ(message([&] { Engine(&session, getText, nullptr, budget); }), "metricsToFrame");
    EXPECT_EQ(message([&] { Engine(&session, getText, frame, nullptr); }), "createRasterBudget");
}

TEST_F(EditorEngineTest, BlankIsAnEmptyLabelOfTheSize) {
    const JsonValue blank = StageEditor::Blank(58, 40);
    EXPECT_EQ(blank.Find("title")->AsString(), "Без названия");
    EXPECT_EQ(Elements(blank).Size(), 0u);
    EXPECT_EQ(blank.Find("daduz")->Find("name")->AsString(), "58 × 40 мм");
    // A new label has not been modified since it was created, so both times must be the same text.
    EXPECT_EQ(blank.Find("createdAt")->AsString(), blank.Find("modifiedAt")->AsString());
    EXPECT_TRUE(Guid::ParseHyphenated(blank.Find("id")->AsString()));
    // The name is meant for reading and uses a decimal comma; whole sizes have no decimals.
    EXPECT_EQ(StageEditor::Blank(58.5, 40).Find("daduz")->Find("name")->AsString(), "58,5 × 40 мм");
    // Has no expectation around it: the check raises an error for an invalid tree, which would
    // fail the test.
    CompleteValues::Validate(blank);
    // A size that has no number form is refused as the document rules would.
    EXPECT_EQ(ErrorOf([] { StageEditor::Blank(std::nan(""), 40); }), "INVALID_DOCUMENT: widthMM");

    editor->New(30, 20);
    EXPECT_TRUE(editor->CurrentDocument().Dirty());
    EXPECT_EQ(Tree().Find("daduz")->Find("widthMM")->NumberText(), "30");
    // A size the rules refuse opens nothing.
    EXPECT_EQ(ErrorOf([&] { editor->New(0, 20); }), "INVALID_DOCUMENT: widthMM");
    EXPECT_EQ(Tree().Find("daduz")->Find("widthMM")->NumberText(), "30");
}

TEST_F(EditorEngineTest, ClickSelectionFollowsGroups) {
    const std::string g = Guid::New().Hyphenated();
    // The first three boxes form one group, the third of them hidden; the fourth stands alone.
    const auto ids =
        Open(Label(58, 40,
                   {Grouped(Box(1, 1, 5, 5), g), Grouped(Box(10, 1, 5, 5), g),
                    With(Grouped(Box(20, 1, 5, 5), g), "hidden", true), Box(30, 1, 5, 5)}));
    // A plain click takes the whole group except its hidden member, and the element clicked
    // becomes the primary one, not the first of the group.
    editor->Choose(ids[1], false, false);
    EXPECT_EQ(editor->SelectedIds(), (IdSet{ids[0], ids[1]}));
    EXPECT_EQ(editor->Primary(), ids[1]);
    editor->Choose(ids[0], false, true);  // already selected: stays
    EXPECT_EQ(editor->SelectedIds().size(), 2u);
    editor->Choose(ids[3], false, false);
    // With the last argument true the group is not followed: ids[0] is selected alone. The call
    // above kept both members only because ids[0] was already selected.
    editor->Choose(ids[0], false, true);
    EXPECT_EQ(editor->SelectedIds(), IdSet{ids[0]});
    // With the second argument true the click adds to the selection, or takes away what is already
    // in it. The next two calls use it to empty the selection again.
    editor->Choose(ids[3], true, false);
    EXPECT_EQ(editor->SelectedIds(), (IdSet{ids[0], ids[3]}));
    editor->Choose(ids[0], true, false);
    editor->Choose(ids[3], true, false);
    EXPECT_TRUE(editor->SelectedIds().empty());
    EXPECT_FALSE(editor->Primary());
    editor->Choose("no-such-element", false, false);
    editor->Choose(std::nullopt, true, false);
    // Seven Choose calls name an element of the label. The unknown id and the call without an id
    // raise no event.
    EXPECT_EQ(changes, 7);  // every click that reaches an element replaces the selection

    // Takes the visible elements only, and the last of them in document order becomes the primary
    // one.
    editor->SelectAll();
    EXPECT_EQ(editor->SelectedIds(), (IdSet{ids[0], ids[1], ids[3]}));
    EXPECT_EQ(editor->Primary(), ids[3]);
}

TEST_F(EditorEngineTest, SelectSetDropsUnknownIdsAndFallsBackToTheLastSelected) {
    const auto ids = Open(Label(58, 40, {Box(1, 1, 5, 5), Box(10, 1, 5, 5), Box(20, 1, 5, 5)}));
    const int64_t version = editor->SelectionVersion();
    // The list holds an unknown id and a duplicate, and the wanted primary is unknown as well.
    // What remains is a set of two, applied in one go, so the selection version rises by 1 and not
    // once per id.
    editor->SelectSet({ids[2], "gone", ids[0], ids[0]}, "gone");
    EXPECT_EQ(editor->SelectedIds(), (IdSet{ids[0], ids[2]}));
    // ids[2] was named first in the call, so the choice follows the document and not the order of
    // the arguments.
    EXPECT_EQ(editor->Primary(), ids[2]);  // last in document order
    EXPECT_EQ(editor->SelectionVersion(), version + 1);
    ASSERT_EQ(editor->Selection().size(), 2u);
    EXPECT_EQ(Id(editor->Selection()[0]), ids[0]);
}

TEST_F(EditorEngineTest, GesturesPreviewOnACopyAndCommitOnce) {
    const auto ids = Open(Label(58, 40, {Box(1, 1, 10, 10), Box(20, 1, 10, 10)}));
    editor->SelectSet({ids[0]}, ids[0]);
    const std::string before = Digest();

    // Preview, then end: one step with the moved element.
    int64_t n = editor->BeginGesture();
    EXPECT_TRUE(editor->PreviewMove(n, 1.234, 0));
    // Measured from where the gesture began: 1 + 2.005 = 3.005, rounded to 3.01. Added to the
    // first preview it would have come to about 4.24.
    EXPECT_TRUE(editor->PreviewMove(n, 2.005, -0.5));  // from the base, not cumulative
    EXPECT_EQ(Digest(), before);
    EXPECT_DOUBLE_EQ(Num(editor->VisibleElements()[0], "xMM"), 3.01);
    // The preview has a scene of its own, so the document's scene stays valid and can be shown
    // again at once when the gesture ends.
    EXPECT_NE(editor->VisibleScene(), editor->CurrentDocument().CurrentScene());
    editor->EndGesture(n);
    EXPECT_DOUBLE_EQ(Num(At(0), "xMM"), 3.01);
    EXPECT_DOUBLE_EQ(Num(At(0), "yMM"), 0.5);
    // Two previews and one end make a single undo step.
    EXPECT_EQ(editor->CurrentDocument().UndoCount(), 1u);
    EXPECT_EQ(editor->VisibleScene(), editor->CurrentDocument().CurrentScene());
    // The number was used up by the first end. A late second call must neither commit again nor
    // raise an error.
    editor->EndGesture(n);  // stale now
    EXPECT_EQ(editor->CurrentDocument().UndoCount(), 1u);

    // Cancel leaves nothing.
    const std::string moved = Digest();
    n = editor->BeginGesture();
    EXPECT_TRUE(editor->PreviewMove(n, 5, 5));
    editor->CancelGesture(true);
    // After a cancel the old number is refused, so a pointer event that arrives late cannot bring
    // the preview back.
    EXPECT_FALSE(editor->PreviewMove(n, 5, 5));
    editor->EndGesture(n);
    EXPECT_EQ(Digest(), moved);
    EXPECT_FALSE(editor->GesturePreview());

    // A selection change makes the number stale.
    n = editor->BeginGesture();
    // The gesture was begun for ids[0]. Letting it go on would apply the move to a selection it
    // was not started with.
    editor->SelectSet({ids[1]}, ids[1]);
    EXPECT_FALSE(editor->PreviewMove(n, 1, 1));
    editor->EndGesture(n);
    EXPECT_EQ(Digest(), moved);

    // An end without a preview commits nothing but tells the listeners.
    n = editor->BeginGesture();
    // Reset after BeginGesture, so that only the event from EndGesture is counted.
    changes = 0;
    editor->EndGesture(n);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(editor->CurrentDocument().UndoCount(), 1u);
}

TEST_F(EditorEngineTest, GesturesNeedAnEditableSelection) {
    const auto ids = Open(Label(
        58, 40, {With(Box(1, 1, 5, 5), "locked", true), With(Box(10, 1, 5, 5), "hidden", true)}));
    // Locked and hidden elements cannot be moved, so a selection asked for with only these gives
    // the same error as an empty one.
    editor->SelectSet(ids, std::nullopt);
    EXPECT_EQ(ErrorOf([&] { editor->BeginGesture(); }), "NO_SELECTION: ");
    editor->SelectSet({}, std::nullopt);
    EXPECT_EQ(ErrorOf([&] { editor->BeginGesture(); }), "NO_SELECTION: ");
}

// Snapping applies to the resulting angle, not to the amount turned: 44 + 3 = 47 goes to 45.
// Halves go away from zero, so 7.5 gives 15 and -7.5 gives -15. The result is not wrapped at a
// full turn: 350 + 20 = 370 goes to 375.
TEST_F(EditorEngineTest, RotationSnapsToFifteenDegrees) {
    struct Case {
        double start;
        double by;
        bool snap;
        double rotation;
    };
    const Case cases[] = {
        {44, 3, true, 45},    {0, 7.5, true, 15},   {0, 7.4, true, 0},
        {0, -7.5, true, -15}, {350, 20, true, 375}, {10, 3, false, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + c.by);
        JsonValue box = Box(1, 1, 10, 10);
        box.Set("rotation", JsonValue::Number(c.start));
        // Opens a new label for each case, so the start angle is the one in the table and not the
        // result of the case before.
        const auto ids = Open(Label(58, 40, {box}));
        editor->Select(ids[0]);
        const int64_t n = editor->BeginGesture();
        ASSERT_TRUE(editor->PreviewRotation(n, c.snap, c.by));
        editor->EndGesture(n);
        EXPECT_DOUBLE_EQ(Num(At(0), "rotation"), c.rotation);
    }
}

TEST_F(EditorEngineTest, GroupScaleStopsAtHalfAMillimetre) {
    const auto ids = Open(Label(58, 40, {Box(10, 10, 10, 10), Box(20, 10, 10, 10)}));
    editor->SelectSet(ids, std::nullopt);
    const int64_t n = editor->BeginGesture();
    // The frame goes from 20 × 10 at x = 10 to 40 × 5 at x = 5, a factor of 2 across and 0.5 down.
    // The second box starts 10 into the frame, so it lands at 5 + 10 × 2 = 25 with a height of 10
    // × 0.5 = 5.
    ASSERT_TRUE(editor->PreviewGroupScale(n, {10, 10, 20, 10}, {5, 10, 40, 5}));
    const auto shown = editor->VisibleElements();
    EXPECT_DOUBLE_EQ(Num(shown[0], "xMM"), 5);
    EXPECT_DOUBLE_EQ(Num(shown[0], "widthMM"), 20);
    EXPECT_DOUBLE_EQ(Num(shown[1], "xMM"), 25);
    EXPECT_DOUBLE_EQ(Num(shown[1], "heightMM"), 5);
    // Under half a millimetre: accepted, and the preview stays as it was.
    EXPECT_TRUE(editor->PreviewGroupScale(n, {10, 10, 10, 10}, {10, 10, 0.4, 10}));
    EXPECT_DOUBLE_EQ(Num(editor->VisibleElements()[0], "widthMM"), 20);
    // A size with no number form fails the preview, which then shows nothing.
    std::vector<std::string> failed;
    editor->Failed.Subscribe([&](std::exception_ptr) { failed.push_back("failed"); });
    EXPECT_FALSE(editor->PreviewGroupScale(n, {10, 10, 20, 10}, {10, 10, std::nan(""), 10}));
    EXPECT_EQ(failed.size(), 1u);
    EXPECT_FALSE(editor->GesturePreview());
    // The failed preview was dropped, so there is nothing to commit and the document keeps its
    // width of 10.
    editor->EndGesture(n);
    EXPECT_DOUBLE_EQ(Num(At(0), "widthMM"), 10);
}

TEST_F(EditorEngineTest, AFailedPreviewRaisesChangedThenFailed) {
    const auto ids = Open(Label(58, 40, {Box(10, 10, 10, 10)}));
    editor->Select(ids[0]);
    std::vector<std::string> events;
    editor->Changed.Subscribe([&] { events.push_back("changed"); });
    editor->Failed.Subscribe([&](std::exception_ptr) { events.push_back("failed"); });
    const int64_t n = editor->BeginGesture();
    ASSERT_TRUE(editor->PreviewMove(n, 1, 1));
    // The successful preview raised an event too; it is cleared so that the list shows the failure
    // alone.
    events.clear();
    // Twice the document's limit: the scene builder refuses the copy.
    EXPECT_FALSE(editor->PreviewMove(n, 20'000, 0));
    // Changed comes first, so what is drawn has already gone back to the document by the time the
    // error is reported.
    EXPECT_EQ(events, (std::vector<std::string>{"changed", "failed"}));
    EXPECT_FALSE(editor->GesturePreview());
    // Told by the limit: the file is not at fault.
    EXPECT_EQ(shell.Errors(),
              std::vector<std::string>{"Положение и размер объекта: не больше 10 000 мм."});
    // The gesture stays open: the next preview starts again from the base.
    EXPECT_TRUE(editor->PreviewMove(n, 2, 0));
    // Measured from x = 10 again, so neither the first preview nor the refused one is left in the
    // result.
    EXPECT_DOUBLE_EQ(Num(editor->VisibleElements()[0], "xMM"), 12);
}

// The file is not at fault when an edit passes the label's limits: the refusal says which
// limit, and nothing changes. A file that breaks one when opened keeps its own message.
TEST_F(EditorEngineTest, AnEditPastTheLabelsLimitsSaysWhichAndChangesNothing) {
    // x lies exactly on the limit, and opening succeeds: 10,000 is still allowed and only more is
    // refused.
    const auto ids = Open(Label(58, 40, {Box(10'000, 10, 10, 10)}));
    editor->Select(ids[0]);
    const std::string before = Digest();
    const auto set = [&](const char* key, double value) {
        // The returned function runs later, so it copies key and value. The inner one may hold
        // references because Edit calls it before returning.
        return [this, key, value] {
            editor->Edit([&](JsonValue& tree) {
                Elements(tree).Items()[0].Set(key, JsonValue::Number(value));
            });
        };
    };
    const std::string place = "Положение и размер объекта: не больше 10 000 мм.";
    const struct {
        const char* name;
        std::function<void()> edit;
        std::string message;
    } cases[] = {
        {"nudge past 10 000 mm", [&] { editor->Nudge(1, 0); }, place},
        {"y", set("yMM", -10'000.5), place},
        {"height", set("heightMM", 10'001), place},
        {"font size", set("fontSizePt", 1001), "Размер шрифта: не больше 1000 пт."},
        {"line spacing", set("lineSpacing", -1001), "Межстрочный интервал: не больше 1000."},
        {"line width", set("lineWidthMM", 1001), "Толщина линии: не больше 1000 мм."},
    };
    // All cases run on the same open label without reopening it, so each one also relies on the
    // failure before it having left the tree untouched.
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf(c.edit), "other: " + c.message) << c.name;
        EXPECT_EQ(Digest(), before) << c.name;
        EXPECT_EQ(editor->CurrentDocument().UndoCount(), 0u) << c.name;
    }
    // Within the limit the edit is made.
    editor->Nudge(-1, 0);
    EXPECT_DOUBLE_EQ(Num(At(0), "xMM"), 9'999);

    EXPECT_EQ(ErrorOf([&] {
                  // The same excess in a label being opened is reported as an invalid document,
                  // because there the label itself is what breaks the limit.
                  editor->CurrentDocument().New(Label(58, 40, {Box(10'001, 10, 10, 10)}), false);
              }),
              "INVALID_DOCUMENT: limit");
}

TEST_F(EditorEngineTest, AFailedEditRaisesNothingAndKeepsTheSelection) {
    const auto ids = Open(Label(58, 40, {Box(10, 10, 10, 10)}));
    editor->Select(ids[0]);
    // Selecting the element raised an event of its own, so the counter starts again before the
    // failing edit.
    changes = 0;
    EXPECT_EQ(ErrorOf([&] { editor->Edit([](JsonValue&) { throw PraloError("X", "y"); }); }),
              "X: y");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(editor->SelectedIds(), IdSet{ids[0]});
}

TEST_F(EditorEngineTest, AfterEditRunsInsideTheSameStep) {
    const auto ids = Open(Label(58, 40, {Box(10, 10, 10, 10)}));
    // The second argument is the tree as it was before the edit. Writing a value from it into the
    // title makes it visible in the result that the callback ran, and with which tree.
    HeadlessPraloShell fitting([](JsonValue& tree, const JsonValue& before) {
        // Mark the tree with what the element's x was before the edit.
        tree.Set("title", JsonValue::String(JsonWriter::Compact(*Elements(before)[0].Find("xMM"))));
    });
    fitting.Attach(*editor);
    editor->Select(ids[0]);
    editor->Rotate(false, 90);
    EXPECT_EQ(Tree().Find("title")->AsString(), "10");
    EXPECT_EQ(fitting.FitCalls(), 1);
    // The title was changed by the callback after the rotation, yet there is one step: both are
    // undone together.
    EXPECT_EQ(editor->CurrentDocument().UndoCount(), 1u);
    // Nudges go straight to the document: no fitting.
    editor->Nudge(1, 0);
    EXPECT_EQ(fitting.FitCalls(), 1);
    editor->History(false);
    // The first undo takes back the nudge. The second takes back the rotation along with the title
    // set by the callback.
    editor->History(false);
    EXPECT_EQ(Tree().Find("title")->AsString(), "Без названия");
}

TEST_F(EditorEngineTest, APaintPreviewGoesStaleWithTheSelection) {
    const auto ids = Open(Label(58, 40, {Box(10, 10, 10, 10), Box(30, 10, 10, 10)}));
    editor->Select(ids[0]);
    // The returned text matches the editor's context at this moment. A later change of selection
    // gives up the preview painted for it.
    const std::string context = editor->BeginPaintPreview();
    EXPECT_EQ(context, editor->Context());
    editor->PreviewPaint(
        [](JsonValue& tree) { Elements(tree)[0].Set("fill", J(R"({"r":1,"g":0,"b":0,"a":1})")); });
    const Scene* painted = editor->VisibleScene();
    EXPECT_NE(painted, editor->CurrentDocument().CurrentScene());
    // The painted copy belonged to ids[0]. With another element selected the document's own scene
    // must be shown again, without waiting for EndPaintPreview.
    editor->Select(ids[1]);
    EXPECT_EQ(editor->VisibleScene(), editor->CurrentDocument().CurrentScene());
    // Ends a preview that is already gone; this must pass without an error.
    editor->EndPaintPreview(false);
}

TEST_F(EditorEngineTest, ActivateSwitchesDocumentsAndEmptiesTheSelection) {
    const auto ids = Open(Label(58, 40, {Box(10, 10, 10, 10)}));
    editor->Select(ids[0]);
    const std::string before = editor->Context();
    DocumentSession other(Shaper());
    other.New(Label(30, 20), false);
    changes = 0;
    // What the change event refreshes reads the document switched to, not the one left.
    std::vector<const EditableDocumentBase*> seen;
    // Notes which document the editor reports at the time of the event. Addresses are compared
    // through the base type on both sides.
    const int64_t watching = editor->Changed.Subscribe(
        [&] { seen.push_back(&static_cast<const EditableDocumentBase&>(editor->CurrentDocument())); });
    editor->Activate(other);
    // Stops the recording before the next switch, so seen holds only the event from the first
    // Activate.
    editor->Changed.Unsubscribe(watching);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(seen, std::vector<const EditableDocumentBase*>{&other});
    EXPECT_TRUE(editor->SelectedIds().empty());
    EXPECT_NE(editor->Context(), before);
    EXPECT_EQ(&editor->CurrentDocument(), &other);
    EXPECT_TRUE(editor->Elements().empty());
    // The other session is a local and is destroyed before the fixture's editor, so the editor is
    // switched back first. Its own document still has its one element, as switching does not close
    // it.
    editor->Activate(editor->OwnSession());
    EXPECT_EQ(editor->Elements().size(), 1u);
}

TEST_F(EditorEngineTest, HistoryUndoesAndRedoesWithAnEvent) {
    const auto ids = Open(Label(58, 40, {Box(10, 10, 10, 10)}));
    editor->Select(ids[0]);
    editor->Rotate(false, 45);
    changes = 0;
    editor->History(false);
    EXPECT_DOUBLE_EQ(Num(At(0), "rotation"), 0);
    editor->History(true);
    EXPECT_DOUBLE_EQ(Num(At(0), "rotation"), 45);
    // Redo without a step changes nothing in the tree but still raises the event, which makes
    // three events for three calls.
    editor->History(true);  // nothing left to redo: still an event
    EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace daduz
