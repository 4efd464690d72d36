/*
 * Drives the insertion of a symbol picture into an open label through the shell, and checks what
 * reaches the document. A session object remembers the document and its generation when it is
 * built, and each test passes that pair to the insert, which goes ahead only while the pair still
 * names the open label. The insert is a coroutine, so the fixture starts it and pumps the event
 * loop until it reports back. Element count, state digest and step count are taken before a run
 * and compared after it, so a refused insert can be shown to leave no trace.
 */
#include "app/window/SymbolInsertion.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QTest>
#include <QImage>

#include <string>
#include <vector>

#include "app/authoring/InspectorPanel.h"
#include "app/window/ShellOnShapes.h"
#include "core/base/Errors.h"
#include "core/json/ValueRules.h"
#include "editor/StageEditor.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kClosedText = "Исходная этикетка закрыта или заменена.";

using testing_qt::Pump;
using testing_qt::PumpUntil;

// Encodes a plain picture in memory. The QBuffer writes straight into `bytes`, so the array holds
// the whole PNG once save returns. The pixel size matters to callers because the placed size is
// worked out from the aspect ratio.
std::vector<uint8_t> Png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return {bytes.begin(), bytes.end()};
}

class SymbolInsertionTest : public testing_shell::ShellOnShapes {
  protected:
    // The insert run to its end (`meanwhile` runs while it waits); its failure's message, ""
    // when it succeeded.
    std::string Insert(std::vector<uint8_t> bytes, const std::string& type, bool minimumSize,
                       const SymbolInsertionSession& session,
                       const std::function<void()>& meanwhile = nullptr) {
        // The coroutine reports through pointers to these two locals, which is why the method
        // pumps for completion before it reads them.
        bool done = false;
        std::string failure;
        // The lambda captures nothing and takes its state as parameters: parameters are kept in
        // the coroutine frame, while captures would die with the lambda object. Catching here
        // turns an exception into text the tests can compare.
        auto run = [](Task<void> insert, bool* finished, std::string* message) -> Task<void> {
            try {
                co_await std::move(insert);
            } catch (const std::exception& error) {
                *message = error.what();
            }
            *finished = true;
        };
        Start(run(shell->InsertSymbol(std::move(bytes), type, "Знак", minimumSize,
                                      session.Document(), session.Generation()),
                  &done, &failure));
        // Runs after the start, so it can answer a dialog the insert is already waiting on.
        if (meanwhile)
            meanwhile();
        PumpUntil([&] { return done; }, 10000);
        // An insert that never finished would also leave an empty message; this check tells it
        // apart from success.
        EXPECT_TRUE(done);
        return failure;
    }
    size_t Count() const {
        return shell->author().DocumentBase().View()->Find("elements")->Items().size();
    }
    JsonValue Last() const {
        return shell->author().DocumentBase().View()->Find("elements")->Items().back();
    }
    std::string Digest() const { return shell->author().CurrentDocument().StateDigest(); }
};

TEST_F(SymbolInsertionTest, ASymbolGoesOnTheLabelItWasChosenForAsOneSelectedPicture) {
    const SymbolInsertionSession session(*shell);
    ASSERT_TRUE(session.IsCurrent());
    // Editing the label keeps the tie.
    shell->author().Edit([](JsonValue& tree) { tree.Set("title", JsonValue::String("Другая")); });
    ASSERT_TRUE(session.IsCurrent());
    const size_t before = Count();
    const size_t steps = Steps();
    ASSERT_EQ(Insert(Png(1000, 500), "image/png", false, session), "");
    ASSERT_EQ(Count(), before + 1);
    const JsonValue image = Last();
    EXPECT_EQ(ValueRules::S(image, "kind"), "image");
    EXPECT_EQ(ValueRules::S(image, "name"), "Знак");
    EXPECT_EQ(ValueRules::S(image, "imageMime"), "image/png");
    EXPECT_TRUE(image.Find("keepAspect") && image.Find("keepAspect")->AsBool());
    // 72 % of the label, centred.
    EXPECT_NEAR(ValueRules::N(image, "widthMM"), 43.2, 1e-9);
    // The label is 60 × 40, so the box is 43.2 × 28.8. A 2:1 picture fills the width and becomes
    // 21.6 high, which gives x = (60 − 43.2) / 2 = 8.4 and y = (40 − 21.6) / 2 = 9.2.
    EXPECT_NEAR(ValueRules::N(image, "xMM"), 8.4, 1e-9);
    EXPECT_NEAR(ValueRules::N(image, "yMM"), 9.2, 1e-9);
    // Placing the picture and its properties counts as a single step.
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(shell->author().Primary(), std::optional<std::string>(ValueRules::S(image, "id")));
    session.FocusEditor();
    // Qt gives keyboard focus only inside an active window, and a test run may not get one, so an
    // inactive window is accepted too.
    EXPECT_TRUE(shell->CanvasControl()->hasFocus() || !shell->isActiveWindow());
}

TEST_F(SymbolInsertionTest, TheMinimumSizeFlagGrowsAThinSymbolToFiveMillimetres) {
    // The picture is 20:1, so a width of 43.2 gives a height of 2.16. With the flag the height
    // rises to 5 and the width follows to 100, wider than the label itself: the minimum wins over
    // the fit.
    const struct {
        bool minimumSize;
        double width, height;
    } cases[] = {
        {false, 43.2, 2.16},  // 400 × 20 fitted into 72 % of 60 × 40
        {true, 100, 5},       // the shorter side grown to 5 mm, the aspect kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimumSize);
        // A new session per case, since the earlier insert has already changed the label; Last()
        // then reads the picture just added.
        const SymbolInsertionSession session(*shell);
        ASSERT_EQ(Insert(Png(400, 20), "image/png", c.minimumSize, session), "");
        EXPECT_NEAR(ValueRules::N(Last(), "widthMM"), c.width, 1e-9);
        EXPECT_NEAR(ValueRules::N(Last(), "heightMM"), c.height, 1e-9);
    }
}

TEST_F(SymbolInsertionTest, AStaleTieOrBadPictureChangesNothing) {
    const SymbolInsertionSession stale(*shell);
    Load();  // another label into the same document
    EXPECT_FALSE(stale.IsCurrent());
    const SymbolInsertionSession session(*shell);
    const std::string digest = Digest();
    const size_t steps = Steps();
    // The picture itself is valid, so the outdated tie is the only ground for refusal.
    EXPECT_EQ(Insert(Png(100, 100), "image/png", true, stale), kClosedText);

    const std::vector<uint8_t> png = Png(100, 100);
    // Content that is no picture, a PNG declared as JPEG, and no bytes at all end in the same
    // message. The session is current here, so the picture is what gets refused.
    const struct {
        std::vector<uint8_t> bytes;
        std::string type;
        std::string message;
    } bad[] = {
        {{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '!'}, "image/png",
         "IMAGE_FORMAT: "},
        {png, "image/jpeg", "IMAGE_FORMAT: "},  // the bytes say PNG
        {{}, "image/png", "IMAGE_FORMAT: "},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.type + " " + std::to_string(b.bytes.size()));
        EXPECT_EQ(Insert(b.bytes, b.type, false, session), b.message);
    }
    // Compared once after the four refused inserts, so a change left by any of them would show.
    EXPECT_EQ(Digest(), digest);
    EXPECT_EQ(Steps(), steps);

    // A closed document ends the tie for good.
    shell->author().CurrentDocument().Close();
    EXPECT_FALSE(session.IsCurrent());
    session.FocusEditor();
    // The same valid PNG again: the closed document alone must stop it, with the same text as a
    // replaced label.
    EXPECT_EQ(Insert(png, "image/png", false, session), kClosedText);
}

// Another tab's document is another label, even at the same generation; going back to the
// tab makes the tie current again.
TEST_F(SymbolInsertionTest, AnotherTabsDocumentIsNotTheTiedLabel) {
    StageEditor& editor = shell->author();
    const SymbolInsertionSession session(*shell);
    DocumentSession other(editor.Shaper());
    other.New(*editor.DocumentBase().Current(), false);
    // Brings both generations level, so that a check of the generation number alone would wrongly
    // accept the other document.
    while (other.Generation() < editor.DocumentBase().Generation())
        other.New(*editor.DocumentBase().Current(), false);
    ASSERT_EQ(other.Generation(), session.Generation());
    editor.Activate(other);
    EXPECT_FALSE(session.IsCurrent());
    EXPECT_EQ(Insert(Png(10, 10), "image/png", false, session), kClosedText);
    // Besides restoring the tie, this takes the editor off `other` before that local goes out of
    // scope.
    editor.Activate(editor.OwnSession());
    EXPECT_TRUE(session.IsCurrent());
}

// Typed inspector values are settled first: kept typing stops the insert, and a label
// replaced while the question was open is not the one the symbol was chosen for.
TEST_F(SymbolInsertionTest, TypedInspectorValuesAreSettledFirst) {
    InspectorPanel* inspector = shell->Inspector();
    ASSERT_NE(inspector, nullptr);
    // Returns null until the dialog is visible, so it serves both as the condition to poll and as
    // the way to reach the dialog.
    const auto question = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<QtDialogWindow*>(w);
                d && d->isVisible() && d->windowTitle() == "Введённые свойства")
                return d;
        return static_cast<QtDialogWindow*>(nullptr);
    };
    // Selects the first element so that the inspector shows its width, then types without
    // committing. The assertion makes sure a draft really is pending, otherwise no question would
    // be asked.
    const auto type = [&] {
        shell->author().Select(ValueRules::S(shell->author().DocumentBase().View()->Find("elements")->Items()[0], "id"));
        Pump();
        QLineEdit* line = inspector->FieldOf("object.widthMM")->Edit->LineEditor();
        line->selectAll();
        QTest::keyClicks(line, "31");
        ASSERT_TRUE(inspector->DraftPending());
    };
    const size_t before = Count();
    type();
    const SymbolInsertionSession session(*shell);
    // Cancelling is the user's own choice and not an error: the message stays empty although
    // nothing is inserted.
    EXPECT_EQ(Insert(Png(10, 10), "image/png", false, session,
                     [&] {
                         ASSERT_TRUE(PumpUntil([&] { return question() != nullptr; }, 10000));
                         question()->Close(std::string("cancel"));
                     }),
              "");
    EXPECT_EQ(Count(), before);
    EXPECT_TRUE(inspector->DraftPending());

    // The draft kept by the cancel is still pending, so the question comes up again without new
    // typing. Load replaces the label while the insert waits, so the tie has to be checked again
    // after the answer; that later check has a message of its own.
    EXPECT_EQ(Insert(Png(10, 10), "image/png", false, session,
                     [&] {
                         ASSERT_TRUE(PumpUntil([&] { return question() != nullptr; }, 10000));
                         Load();
                         question()->Close(std::string("discard"));
                     }),
              "Этикетка изменилась.");
    EXPECT_EQ(Count(), before);
}

}  // namespace
}  // namespace daduz
