/*
 * Drives EditableDocument with a scene type that only counts its instances, so one test can check
 * the tree, the history and the release of scenes together. Make gives each document three
 * callbacks, which build a scene, check a barcode and tell the time. They read fixture members, so
 * a test steers a document by changing failBuild, refusedValue or now between calls. Time stands
 * still unless a test adds to now. Trees are compared by digest or by the x of an element, and
 * saves go to real files under docs_.
 */
#include "editor/EditableDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json/JsonWriter.h"
#include "editor/EditorTestSupport.h"

namespace daduz {
namespace {

using namespace daduz::test;

// A scene that counts how many of its kind are alive, so every release can be checked.
struct Counters {
    // Only ever goes up, once per scene made from a tree. A move does not count, so a difference
    // of 1 means exactly one build.
    int built = 0;
    // Falls when the last holder in a chain of moves is destroyed. With one open document it must
    // read 1 after every operation, failed ones included.
    int alive = 0;
};
// The counter pointer doubles as the mark of ownership: whichever object holds it owes the one
// decrement, however often the scene was moved on its way into the document.
class FakeScene {
  public:
    explicit FakeScene(std::shared_ptr<Counters> c) : c_(std::move(c)) {
        ++c_->built;
        ++c_->alive;
    }
    // Moving a shared_ptr leaves the source empty, so the moved-from scene skips its decrement in
    // the destructor. Copying the pointer here would take alive down twice for one scene.
    FakeScene(FakeScene&& o) noexcept : c_(std::move(o.c_)) {}
    // Assigning over a live scene would replace its pointer without counting it out, so a holder
    // has to destroy the old scene and construct the new one.
    FakeScene& operator=(FakeScene&&) = delete;
    ~FakeScene() {
        if (c_) {
            --c_->alive;
        }
    }

  private:
    std::shared_ptr<Counters> c_;
};

using Document = EditableDocument<FakeScene>;

// googletest builds a fresh fixture for each test, so counts and clock start over there. Cases
// looped inside one test share them.
class EditableDocumentTest : public EditorFixture {
  protected:
    std::shared_ptr<Counters> counters = std::make_shared<Counters>();
    // Milliseconds, as the merge window measures them. The starting value does not matter, since
    // only the differences between edits are compared.
    int64_t now = 1'000'000;
    bool failBuild = false;
    // Filled before the refusal is decided, so a refused value is listed too and the size counts
    // calls, not successes.
    std::vector<std::string> validated;
    std::string refusedValue = "refused";

    // All three callbacks capture this, so the fixture must outlive the document. A document held
    // in a local of the test body is gone before the fixture is torn down.
    std::unique_ptr<Document> Make() {
        auto doc = std::make_unique<Document>(
            [this](const JsonValue&) {
                if (failBuild) {
                    throw PraloError("SCENE", "");
                }
                return FakeScene(counters);
            },
            [this](const JsonValue& element) {
                // The result of Find is dereferenced unchecked: an element handed to this callback
                // must have a barcodeValue that is a string.
                const std::string& value = element.Find("barcodeValue")->AsString();
                validated.push_back(value);
                if (value == refusedValue) {
                    throw PraloError("BARCODE_CONTENT", "barcodeValue");
                }
            },
            [this] { return now; });
        return doc;
    }

    // Adds to the x the tree has now, so repeated moves add up. From x = 1, two moves by 1 give 3.
    static void Move(JsonValue& tree, size_t index, double dx) {
        JsonValue& e = Elements(tree)[index];
        e.Set("xMM", JsonValue::Number(Num(e, "xMM") + dx));
    }
    // Dereferences View, so it may be called only while a document is open.
    static double X(const Document& doc, size_t index) {
        return Num(Elements(*doc.View())[index], "xMM");
    }
};

// Tests count on the order and the numbers: index 0 is a plain rectangle at x = 1, index 1 is the
// barcode at x = 5.
JsonValue TwoBoxes() {
    return Label(58, 40, {Element("rectangle", 1, 1, 10, 10), Element("code128", 5, 20, 40, 10)});
}

// Merging needs both the same key as the step before and a gap of at most 1,500 ms. The gap runs
// from the previous edit, not from the start of the run.
TEST_F(EditableDocumentTest, EditsWithTheSameKeyMergeWithinTheWindow) {
    struct Case {
        const char* name;
        // Per step: milliseconds since the previous step, then 'n' (nudge with the key),
        // 'o' (nudge with another key), '-' (no key) or 'u' (undo).
        std::vector<std::pair<int64_t, char>> steps;
        // Steps left on the undo side at the end. In the case with an undo, the first two nudges
        // merge and are taken back together, the third opens a new step and the fourth joins it,
        // which leaves 1.
        size_t undoSteps;
    };
    const Case cases[] = {
        {"three within 500 ms", {{0, 'n'}, {250, 'n'}, {250, 'n'}}, 1},
        {"1,500 ms apart still merge", {{0, 'n'}, {1500, 'n'}}, 1},
        {"1,501 ms apart", {{0, 'n'}, {1501, 'n'}}, 2},
        {"after an undo", {{0, 'n'}, {100, 'n'}, {100, 'u'}, {100, 'n'}, {100, 'n'}}, 1},
        {"another key between", {{0, 'n'}, {100, 'o'}, {100, 'n'}}, 3},
        {"no key", {{0, '-'}, {10, '-'}, {10, '-'}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Make();
        doc->New(TwoBoxes(), false);
        for (const auto& [delay, action] : c.steps) {
            // The clock runs on from case to case. That is harmless, because each case has a new
            // document with no earlier step to merge into.
            now += delay;
            if (action == 'u') {
                doc->Undo();
                continue;
            }
            // Undo has already left the loop body, so only '-' reaches nullopt. Edits without a
            // key stay apart even 10 ms after each other.
            const std::optional<std::string> key = action == 'n'   ? std::optional("nudge:a")
                                                   : action == 'o' ? std::optional("nudge:b")
                                                                   : std::nullopt;
            // Each nudge really changes x; an edit that left the tree equal would be dropped and
            // spoil the count.
            doc->Edit([](JsonValue& t) { Move(t, 0, 0.5); }, key);
        }
        EXPECT_EQ(doc->UndoCount(), c.undoSteps);
    }
}

TEST_F(EditableDocumentTest, UndoOfAMergedRunReturnsToTheStateBeforeIt) {
    auto doc = Make();
    doc->New(TwoBoxes(), false);
    // A digest of the whole tree shows that the undo restores everything, not just the x that was
    // moved.
    const std::string before = ValueRules::Digest(*doc->View());
    for (int i = 0; i < 4; ++i) {
        now += 200;
        doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, "nudge:x");
    }
    // The four moves give 1 + 4 × 1 = 5. They lie 200 ms apart under one key, so a single undo has
    // to take back all four.
    EXPECT_DOUBLE_EQ(X(*doc, 0), 5);
    doc->Undo();
    EXPECT_EQ(ValueRules::Digest(*doc->View()), before);
    EXPECT_EQ(doc->UndoCount(), 0u);
    EXPECT_EQ(doc->RedoCount(), 1u);
    doc->Redo();
    EXPECT_DOUBLE_EQ(X(*doc, 0), 5);
}

// The undo beforehand leaves one step to redo. An ordinary edit would discard it, so its survival
// proves that the unchanged edit never reached the history.
TEST_F(EditableDocumentTest, AnEditThatChangesNothingIsDropped) {
    auto doc = Make();
    doc->New(TwoBoxes(), false);
    doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
    doc->Undo();
    // Taken after the undo, so that any difference further down can come only from the edit that
    // changes nothing.
    const int64_t version = doc->Version();
    const int built = counters->built;
    // 1.0 and 1 are the same number.
    doc->Edit([](JsonValue& t) { Elements(t)[0].Set("xMM", JsonValue::NumberText("1.0")); },
              std::nullopt);
    EXPECT_EQ(doc->Version(), version);
    EXPECT_EQ(doc->UndoCount(), 0u);
    EXPECT_EQ(doc->RedoCount(), 1u);
    EXPECT_EQ(counters->built, built + 1);  // the scene was built and released
    EXPECT_EQ(counters->alive, 1);
    // The document was opened with false as the second argument and stands at its opening tree
    // again, so it counts as unchanged.
    EXPECT_FALSE(doc->Dirty());
}

TEST_F(EditableDocumentTest, BarcodesAreCheckedOnlyWhenWhatTheyEncodeChanged) {
    auto doc = Make();
    doc->New(TwoBoxes(), false);
    // Moves the barcode element itself. Its position is not part of what the bars encode, so the
    // check must not run.
    doc->Edit([](JsonValue& t) { Move(t, 1, 3); }, std::nullopt);
    EXPECT_TRUE(validated.empty());
    doc->Edit([](JsonValue& t) { Elements(t)[1].Set("barcodeValue", JsonValue::String("42")); },
              std::nullopt);
    EXPECT_EQ(validated, std::vector<std::string>{"42"});
    // Absent on one side only counts as a change; null and absent are the same.
    doc->Edit([](JsonValue& t) { Elements(t)[1].Remove("barcodeSpacing"); }, std::nullopt);
    EXPECT_EQ(validated.size(), 2u);
    doc->Edit(
        [](JsonValue& t) {
            Elements(t)[1].Set("barcodeSpacing", JsonValue::Null());
            // The move guarantees that the tree differs. The edit therefore goes through, and the
            // unchanged count can only mean that null in place of an absent member was not taken
            // as a change.
            Move(t, 1, 1);
        },
        std::nullopt);
    EXPECT_EQ(validated.size(), 2u);
    // A new barcode is not checked here.
    doc->Edit([](JsonValue& t) { Elements(t).Push(Element("ean13", 0, 0, 30, 20)); }, std::nullopt);
    EXPECT_EQ(validated.size(), 2u);

    // Emptied: checked, unless what it held was fields (their last one taken off).
    refusedValue = "";
    EXPECT_THROW(doc->Edit([](JsonValue& t) { Elements(t)[1].Set("barcodeValue", JsonValue::String("")); },
                           std::nullopt),
                 PraloError);
    doc->Edit([](JsonValue& t) { Elements(t)[1].Set("barcodeValue", JsonValue::String("{КМ}")); }, std::nullopt);
    // Read after the edit that sets the braces, which may have been checked itself. The comparison
    // then covers the last edit alone.
    const size_t checked = validated.size();
    doc->Edit([](JsonValue& t) { Elements(t)[1].Set("barcodeValue", JsonValue::String("")); }, std::nullopt);
    EXPECT_EQ(validated.size(), checked);
    EXPECT_EQ(Elements(*doc->View())[1].Find("barcodeValue")->AsString(), "");
}

// An edit can fail in the caller's function, in the barcode check or while the scene is built.
// Each case stops at a different one, and none may leave a trace in tree, history or version.
TEST_F(EditableDocumentTest, AFailedEditLeavesEverythingAsItWas) {
    struct Case {
        const char* name;
        std::function<void(JsonValue&)> edit;
        // Switches the scene callback to throwing for the tested edit only.
        bool failBuild;
        std::string error;
    };
    const Case cases[] = {
        {"edit function throws", [](JsonValue&) { throw PraloError("EDIT", "x"); }, false,
         "EDIT: x"},
        {"barcode refused",
         [](JsonValue& t) { Elements(t)[1].Set("barcodeValue", JsonValue::String("refused")); },
         false, "BARCODE_CONTENT: barcodeValue"},
        {"scene cannot be built", [](JsonValue& t) { Move(t, 0, 1); }, true, "SCENE: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Make();
        doc->New(TwoBoxes(), false);
        // Uses the key of the failing edit, and the clock does not move in between. The failure
        // therefore hits an edit that would have merged, and must leave the open step as it is.
        doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, "k");
        const std::string digest = doc->StateDigest();
        const int64_t version = doc->Version();
        // Set only now, because New and the first edit need a scene that can be built. It is
        // cleared again before the next case opens its document.
        failBuild = c.failBuild;
        EXPECT_EQ(ErrorOf([&] { doc->Edit(c.edit, "k"); }), c.error);
        failBuild = false;
        EXPECT_EQ(doc->StateDigest(), digest);
        EXPECT_EQ(doc->Version(), version);
        // The document of the previous case is gone by now, so exactly 1 means that the current
        // scene is still held and nothing from the failed edit is left.
        EXPECT_EQ(counters->alive, 1);
    }
}

// With nothing open, Edit and Save raise an error, while Undo quietly does nothing and the readers
// return empty results.
TEST_F(EditableDocumentTest, WithoutADocumentEditsAreRefused) {
    auto doc = Make();
    EXPECT_EQ(ErrorOf([&] { doc->Edit([](JsonValue&) {}, std::nullopt); }), "NO_DOCUMENT: ");
    EXPECT_EQ(ErrorOf([&] { doc->Save(Paths::Selection::Make(docs_ + "/a.qx", true)); }),
              "NO_DOCUMENT: ");
    doc->Undo();  // nothing to undo: no error
    EXPECT_FALSE(doc->Current());
    EXPECT_EQ(doc->CurrentScene(), nullptr);
}

// Dirty compares with the saved tree and is not a flag set by each operation. Saved at x = 2, the
// undo to 1 makes it dirty and the redo back to 2 makes it clean.
TEST_F(EditableDocumentTest, UndoAndRedoFollowTheSavedTree) {
    auto doc = Make();
    doc->New(TwoBoxes(), true);
    const auto file = Paths::Selection::Make(docs_ + "/label.qx", true);
    doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
    doc->Save(file);
    EXPECT_FALSE(doc->Dirty());
    doc->Undo();
    EXPECT_TRUE(doc->Dirty());
    doc->Redo();
    EXPECT_FALSE(doc->Dirty());
    // The hash is that of the bytes on disk, which a later save compares to notice a foreign
    // change.
    EXPECT_EQ(doc->FileHash(), ValueRules::Hash(ReadFile(file.Path)));
}

// The save adds a time and a preview picture of its own; the user's steps stay what they are.
TEST_F(EditableDocumentTest, ASaveIsNoUndoStepAndKeepsTheRedoSteps) {
    auto doc = Make();
    doc->New(TwoBoxes(), true);
    const auto file = Paths::Selection::Make(docs_ + "/label.qx", true);
    doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
    doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
    // A copy of the current tree. Adding the picture to it leaves the open document alone until
    // Save takes the draft.
    JsonValue draft = *doc->Current();
    draft.Set("previewPNGBase64", JsonValue::String("UE5H"));
    doc->Save(file, &draft);
    EXPECT_EQ(doc->UndoCount(), 2u);
    doc->Undo();
    EXPECT_DOUBLE_EQ(X(*doc, 0), 2);  // the second move, not the picture, is taken back
    EXPECT_TRUE(doc->Dirty());
    // Saves at x = 2 with one step still to redo. Being saved must not discard that step.
    doc->Save(file);
    EXPECT_EQ(doc->RedoCount(), 1u);
    doc->Redo();
    EXPECT_DOUBLE_EQ(X(*doc, 0), 3);
    // The saved tree has x = 2 and the redo went to 3, so the document differs from its file
    // again.
    EXPECT_TRUE(doc->Dirty());
    doc->Undo();
    doc->Undo();
    EXPECT_DOUBLE_EQ(X(*doc, 0), 1);
    EXPECT_EQ(doc->UndoCount(), 0u);
}

// The first save of an untitled label names it after its file; an undo then takes back the
// last edit and keeps the name, as a redo does.
TEST_F(EditableDocumentTest, TheTitleASaveGaveSurvivesUndoAndRedo) {
    auto doc = Make();
    JsonValue label = TwoBoxes();
    label.Set("title", JsonValue::String("Без названия"));
    doc->New(label, true);
    doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
    doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
    // Leaves one step on either side of the save: x is 2, with 1 to undo to and 3 to redo to. The
    // new title must reach the trees in both directions.
    doc->Undo();
    JsonValue draft = *doc->Current();
    draft.Set("title", JsonValue::String("Сыр"));
    doc->Save(Paths::Selection::Make(docs_ + "/Сыр.qx", true), &draft);
    // The return type is deduced as a value, so the text outlives the temporary tree that Current
    // hands back.
    const auto title = [&] { return doc->Current()->Find("title")->AsString(); };
    EXPECT_EQ(title(), "Сыр");
    doc->Undo();
    EXPECT_DOUBLE_EQ(X(*doc, 0), 1);
    EXPECT_EQ(title(), "Сыр");
    doc->Redo();
    doc->Redo();
    EXPECT_DOUBLE_EQ(X(*doc, 0), 3);
    EXPECT_EQ(title(), "Сыр");
    // A title the user typed and then took back is theirs: it goes back with the undo.
    doc->Edit([](JsonValue& t) { t.Set("title", JsonValue::String("Молоко")); }, std::nullopt);
    doc->Undo();
    EXPECT_EQ(title(), "Сыр");
}

TEST_F(EditableDocumentTest, SavingUnderAnotherNameGivesANewId) {
    auto doc = Make();
    JsonValue label = TwoBoxes();
    const std::string first = label.Find("id")->AsString();
    doc->New(label, true);
    doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
    // The document has no file yet, so this is no save under another name.
    doc->Save(Paths::Selection::Make(docs_ + "/a.qx", true));
    EXPECT_EQ(doc->DocumentID(), first);  // first save keeps the id

    std::vector<std::string> told;
    // The document already belongs to a.qx, so another path makes it a separate document with its
    // own id. The callback receives that id, and must be called exactly once.
    doc->Save(Paths::Selection::Make(docs_ + "/b.qx", true), nullptr, std::nullopt,
              [&](const std::string& id) { told.push_back(id); });
    const std::string second = *doc->DocumentID();
    EXPECT_NE(second, first);
    EXPECT_TRUE(Guid::ParseHyphenated(second));
    EXPECT_EQ(told, std::vector<std::string>{second});
    EXPECT_EQ(J(ReadFile(docs_ + "/b.qx")).Find("id")->AsString(), second);
    // The earlier file is not rewritten and keeps the old id, so the two files can be told apart.
    EXPECT_EQ(J(ReadFile(docs_ + "/a.qx")).Find("id")->AsString(), first);
    // The step taken back was made under the first id. The document still has to keep the second,
    // or its id would no longer match the one in b.qx.
    doc->Undo();
    EXPECT_EQ(doc->DocumentID(), second);
}

TEST_F(EditableDocumentTest, ASaveOverAFileChangedElsewhereFails) {
    auto doc = Make();
    const std::string path = Put("label.qx", TwoBoxes());
    doc->Load(Paths::Selection::Make(path, true));
    doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
    // One more line break leaves the JSON meaning the same but changes the bytes, so the conflict
    // is found by the file's content and not by comparing trees.
    WriteFile(path, ReadFile(path) + "\n");
    const std::string digest = doc->StateDigest();
    EXPECT_THROW(doc->Save(Paths::Selection::Make(path, true)), InvalidDataError);
    EXPECT_TRUE(doc->Dirty());
    // The refused save must not touch tree or history, so the user can still decide what to do
    // with the edit.
    EXPECT_EQ(doc->StateDigest(), digest);
    EXPECT_EQ(counters->alive, 1);
    // Taking the file on disk as the baseline lets the save through.
    doc->AcceptFileOnDisk();
    doc->Save(Paths::Selection::Make(path, true));
    EXPECT_FALSE(doc->Dirty());
}

// The write of a save runs off the window's thread; what happens to the document meanwhile
// decides what the finished save makes of it.
TEST_F(EditableDocumentTest, AWriteAwayFromTheDocumentKeepsWhatHappenedMeanwhile) {
    const std::string other = docs_ + "/other.qx";
    const struct {
        const char* name;
        bool savedBefore;  // then saved under another name: a new id
        // Runs between PrepareSave and the write. Its change must not reach the file, but must
        // survive in the document.
        std::function<void(Document&)> meanwhile;
        bool dirtyAfter;
        double xAfter;
    } cases[] = {
        {"nothing", false, [](Document&) {}, false, 1},
        {"an edit", false, [](Document& d) { d.Edit([](JsonValue& t) { Move(t, 0, 5); }, std::nullopt); },
         true, 6},
        {"an edit, new id", true,
         [](Document& d) { d.Edit([](JsonValue& t) { Move(t, 0, 5); }, std::nullopt); }, true, 6},
        {"an undo", false, [](Document& d) { d.Undo(); }, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to the same path, so the file of the previous case has to go before a
        // new document is saved there.
        std::filesystem::remove(other);
        auto doc = Make();
        JsonValue label = TwoBoxes();
        // Starting at 0 gives each outcome its own number: 0 after an undo, 1 as saved, and 1 + 5
        // = 6 after another edit.
        Elements(label)[0].Set("xMM", JsonValue::Number(0));
        doc->New(label, true);
        if (c.savedBefore)
            doc->Save(Paths::Selection::Make(docs_ + "/first.qx", true));
        doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
        const auto file = Paths::Selection::Make(other, true);
        Document::PreparedSave save = doc->PrepareSave(file, nullptr, std::nullopt);
        c.meanwhile(*doc);
        Document::Published published = Document::WritePrepared(save);
        // Copied first, because the next line moves the prepared save away.
        const std::optional<std::string> newId = save.NewId;
        doc->FinishSave(std::move(save), std::move(published));

        const JsonValue written = J(ReadFile(other));
        EXPECT_DOUBLE_EQ(Num(Elements(written)[0], "xMM"), 1);  // what was taken, whatever came after
        EXPECT_EQ(newId.has_value(), c.savedBefore);
        // The document must carry the id that was written, even if it was edited while the write
        // was under way.
        EXPECT_EQ(doc->DocumentID(), written.Find("id")->AsString());
        EXPECT_EQ(doc->Dirty(), c.dirtyAfter);
        EXPECT_DOUBLE_EQ(X(*doc, 0), c.xAfter);
        EXPECT_EQ(doc->File()->Path, file.Path);
        EXPECT_EQ(counters->alive, 1);
        // The written file is the baseline: the next save passes the conflict check.
        EXPECT_NO_THROW(doc->Save(file));
        EXPECT_FALSE(doc->Dirty());
        // The second save writes the document as it is now, so the change made meanwhile reaches
        // the file this time.
        EXPECT_DOUBLE_EQ(Num(Elements(J(ReadFile(other)))[0], "xMM"), c.xAfter);
    }

    // Closed while its file was written: the file stands, the closed document stays closed.
    auto doc = Make();
    doc->New(TwoBoxes(), true);
    Document::PreparedSave save =
        doc->PrepareSave(Paths::Selection::Make(docs_ + "/closed.qx", true), nullptr, std::nullopt);
    // Closing comes before the write. WritePrepared still has all it needs, and FinishSave must
    // not bring tree or file back.
    doc->Close();
    Document::Published published = Document::WritePrepared(save);
    doc->FinishSave(std::move(save), std::move(published));
    EXPECT_TRUE(std::filesystem::exists(docs_ + "/closed.qx"));
    EXPECT_FALSE(doc->View());
    EXPECT_FALSE(doc->File());
}

TEST_F(EditableDocumentTest, LoadReadsValidatesAndBinds) {
    auto doc = Make();
    const std::string path = Put("label.qx", TwoBoxes());
    const auto file = Paths::Selection::Make(path, false);
    // Read only parses and returns the tree. It neither opens it nor builds a scene, as the zero
    // count below shows.
    const JsonValue read = doc->Read(file);
    EXPECT_FALSE(doc->Current());
    EXPECT_EQ(counters->alive, 0);
    doc->Load(file);
    EXPECT_EQ(*doc->Current(), read);
    EXPECT_EQ(doc->FileHash(), ValueRules::Hash(ReadFile(path)));
    // Goes up when a document is opened. The refused load further down must leave it at 1, since
    // the old document stays open.
    EXPECT_EQ(doc->Generation(), 1);
    EXPECT_FALSE(doc->Dirty());

    // A file the document rules refuse opens nothing.
    JsonValue bad = TwoBoxes();
    Elements(bad)[0].Set("widthMM", JsonValue::Number(-1));
    const std::string badPath = Put("bad.qx", bad);
    EXPECT_EQ(ErrorOf([&] { doc->Load(Paths::Selection::Make(badPath, false)); }),
              "INVALID_DOCUMENT: widthMM");
    EXPECT_EQ(doc->File()->Path, file.Path);
    EXPECT_EQ(doc->Generation(), 1);
}

TEST_F(EditableDocumentTest, StateReadersAndTheDigest) {
    auto doc = Make();
    JsonValue label = TwoBoxes();
    label.Set("id", JsonValue::Null());
    doc->New(label, false);
    EXPECT_FALSE(doc->DocumentID());
    EXPECT_EQ(doc->DocumentTitle(), "Без названия");
    doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
    doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
    doc->Undo();
    // Here x is 2 with one step to undo and one to redo. After the undo and the new edit x is 2
    // again, but nothing is left to redo, so equal trees with different histories must give
    // different digests.
    const std::string one = doc->StateDigest();
    // Same tree and flags, one undo step and no redo step instead of the reverse.
    doc->Undo();
    doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
    EXPECT_EQ(doc->UndoCount(), 1u);
    EXPECT_EQ(doc->RedoCount(), 0u);
    EXPECT_NE(doc->StateDigest(), one);
    // A copy from Current is the caller's own.
    JsonValue mine = *doc->Current();
    Move(mine, 0, 100);
    EXPECT_DOUBLE_EQ(X(*doc, 0), 2);
}

TEST_F(EditableDocumentTest, ScenesAreReleasedExactlyOnce) {
    auto doc = Make();
    doc->New(TwoBoxes(), false);
    doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
    doc->Undo();
    doc->Redo();
    // Rebuilds the scene without an edit, which makes it one more way to leak the old one.
    doc->RefreshScene();
    EXPECT_EQ(counters->alive, 1);
    failBuild = true;
    // Undo needs a scene for the older tree. If that cannot be built, the step stays available and
    // the present scene stays in place.
    EXPECT_EQ(ErrorOf([&] { doc->Undo(); }), "SCENE: ");
    failBuild = false;
    EXPECT_EQ(doc->UndoCount(), 1u);
    EXPECT_EQ(counters->alive, 1);
    doc->Close();
    EXPECT_EQ(counters->alive, 0);
    EXPECT_EQ(doc->UndoCount(), 0u);
    // New brought it to 1 and Close to 2, so closing counts as a change of document as well.
    EXPECT_EQ(doc->Generation(), 2);
}

TEST_F(EditableDocumentTest, ASnapshotOverTheCapClearsTheHistoryAndTellsSo) {
    auto doc = Make();
    std::vector<int32_t> told;
    // The event passes the number of undo steps left, which is 0 when a single tree is too large
    // to keep.
    doc->HistoryShortened.Subscribe([&](int32_t count) { told.push_back(count); });
    JsonValue label = TwoBoxes();
    // 2 bytes a character: 33,554,433 characters are one picture over the cap.
    label.Set("previewPNGBase64", JsonValue::String(std::string(33'554'433, 'A')));
    doc->New(label, false);
    doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
    EXPECT_EQ(doc->UndoCount(), 0u);
    EXPECT_EQ(doc->UndoHistory().Shortenings(), 1);
    EXPECT_EQ(told, std::vector<int32_t>{0});
    // Without the picture the next edit is an ordinary step again.
    doc->Edit([](JsonValue& t) { t.Set("previewPNGBase64", JsonValue::Null()); }, std::nullopt);
    doc->Edit([](JsonValue& t) { Move(t, 0, 1); }, std::nullopt);
    EXPECT_EQ(doc->UndoCount(), 1u);
    EXPECT_EQ(told.size(), 2u);  // the second edit still pushed the huge tree
}

TEST_F(EditableDocumentTest, PicturesAndHistoryBytes) {
    JsonValue label = TwoBoxes();
    label.Set("backgroundImageBase64", JsonValue::String("QUJD"));
    label.Set("previewPNGBase64", JsonValue::String(""));
    JsonValue image = Element("image", 0, 0, 5, 5);
    image.Set("imageBase64", JsonValue::String("REVG"));
    Elements(label).Push(image);
    // Lists the label's own picture before those of the elements, and returns shared pointers
    // instead of copied text.
    const auto pictures = Document::Pictures(label);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(*pictures[0], "QUJD");
    EXPECT_EQ(*pictures[1], "REVG");
    // The copy shares the very string objects.
    const JsonValue copy = label;
    // Compares addresses, not text. Trees kept for undo can share a large picture only while
    // copying a tree keeps the same string object.
    EXPECT_EQ(Document::Pictures(copy)[1].get(), pictures[1].get());

    // Measured as written: escaped characters, and an element's other picture members.
    JsonValue odd = Element("image", 1, 1, 5, 5);
    // These characters can take more room once written as JSON than they do in memory, so an
    // estimate from the string length would miss the expected size.
    odd.Set("imageBase64", JsonValue::String("Щ<&>\"\\"));
    odd.Set("previewPNGBase64", JsonValue::String("QUJD"));
    Elements(label).Push(odd);
    JsonValue nulled = label;
    // Index 3 is the element just added, after the two boxes and the first image.
    Elements(nulled)[3].Set("previewPNGBase64", JsonValue::Null());
    nulled.Set("backgroundImageBase64", JsonValue::Null());
    nulled.Set("previewPNGBase64", JsonValue::Null());
    // Every element's picture member becomes null, an empty one too.
    for (JsonValue& e : Elements(nulled).Items()) {
        e.Set("imageBase64", JsonValue::Null());
    }
    // The expected size is four bytes for each byte of the compact text, with the picture members
    // written as null and so left out of the measure.
    EXPECT_EQ(Document::HistoryBytes(label),
              4 * static_cast<int64_t>(JsonWriter::Compact(nulled).size()));
}

}  // namespace
}  // namespace daduz
