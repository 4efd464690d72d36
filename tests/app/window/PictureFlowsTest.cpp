/*
 * Drives picture import, PDF page choice, drag and drop and the background colour popup through a
 * whole editor window, and judges each by the document it leaves behind. The fixture opens a
 * sample label and replaces the open panel with one that answers at once from `chosen`, so a test
 * names a path, starts a command and pumps the event loop until the command has a result and the
 * window's runner is idle. Insertions are read from the end of the element list. Refusals and
 * cancellations are shown by a state digest that stays the same. The drop tests send hand-made
 * drag events to the same window.
 */
#include "app/window/PictureFlows.h"
#include "app/authoring/PdfPageWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/authoring/ColorPopup.h"
#include "app/canvas/PaperCanvas.h"
#include "app/commands/AppCommands.h"
#include "app/commands/MainCommands.h"
#include "app/window/ObjectFlows.h"
#include "app/window/ShellObjects.h"
#include "app/window/ShellPictures.h"
#include "core/base/Base64.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "editor/StageEditor.h"
#include "render/pdf/PdfPageGate.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UScroll.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_qt::Pump;
using testing_qt::PumpUntil;

const std::string kPdf = std::string(DADUZ_TEST_DATA) + "/pdf/";

// Points the data and home folders at a temporary directory before the first test runs, so the
// tests leave the user's own files alone. The directory lives as long as this object, which gtest
// owns once it is registered.
class DataRoot final : public ::testing::Environment {
  public:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", dir_.path().toUtf8().constData(), 1);
        ::setenv("HOME", dir_.path().toUtf8().constData(), 1);
    }

  private:
    QTemporaryDir dir_;
};
// The constant exists for the side effect of its initialiser: the environment is registered during
// static initialisation, before gtest starts running tests.
const bool kDataRoot = [] {
    ::testing::AddGlobalTestEnvironment(new DataRoot);
    return true;
}();

// Starts a command's task from plain test code and hands its code back through `out`. Callers
// preset -1 and pump until the value is 0 or more, so `out` has to stay alive until the task ends.
// The task is taken by value and so lives in the coroutine's own frame.
Task<void> Store(Task<int> task, int* out) { *out = co_await std::move(task); }
// The same bridge for a task without a result: `ended` stays false for as long as the flow is
// waiting for something.
Task<void> Ended(Task<void> task, bool* ended) {
    co_await std::move(task);
    *ended = true;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, not an
// error.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the file's content. The stream is a temporary, so it is flushed and closed by the end
// of the statement and the next reader sees the full bytes.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Holds one window per test, with its profile in a temporary folder, and the helpers that start a
// flow and wait for it.
class PictureFlowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The order matters: definitions and the documents host come first, then the extension
        // hooks, and the window last, so whatever the window asks for while it is built or shown
        // is already in place.
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        DocumentsHost::ResetForTesting();
        DocumentsHost::Configure([](const DiagnosticRecord&) {},
                                 [](const JsonValue& doc) { CompleteValues::Validate(doc); });
        ShellObjects::Install(PraloShell::Extend());
        ShellPictures::Install(PraloShell::Extend());
        // The real canvas, as the documents part gives the window.
        PraloShell::Extend().MakeCanvas = [](PraloShell& s) -> QWidget* {
            return new PaperCanvas(&s.author(), nullptr, &s.Builder());
        };
        shell = std::make_unique<PraloShell>(dir.path().toStdString() + "/profile");
        shell->resize(1280, 800);
        shell->Show();
        Pump();
        // The sample label is parsed and put in as a new document, and Notify tells the editor's
        // listeners about it. The tests count on its 60 × 40 mm size and on the background element
        // it already has.
        const std::string bytes = Slurp(std::string(DADUZ_TEST_DATA) + "/labels/shapes.qx");
        shell->author().CurrentDocument().New(StrictJson::ParseDocument(bytes), false);
        shell->author().Notify();
        // Showing the window may also bring up the home window, which is closed here so that the
        // label's window is the one under test.
        if (shell->Home())
            shell->Home()->close();
        Pump();
        // Stands in for the system's file panel: it counts the call and returns `chosen` without
        // waiting. An empty optional plays the part of a cancelled panel.
        prompts().OpenPanel = [this]() -> Task<std::optional<std::string>> {
            ++panels;
            co_return chosen;
        };
    }
    // The window goes before the host is reset, so nothing in its destructor meets a host that has
    // lost its configuration.
    void TearDown() override {
        shell.reset();
        DocumentsHost::ResetForTesting();
    }
    // Gives the prompts belonging to this window by reference, so a test can replace one of them,
    // such as ChoosePage, after SetUp.
    PictureFlows::Prompts& prompts() { return PictureFlows::PromptsOf(ShellPictures::Owner(*shell)); }
    // The background tool's popup, open with "2e7af2" typed; `ended` turns true when the
    // tool's flow ends.
    ColorPopup* BackgroundPopup(bool* ended) {
        // The popup is looked up straight after Start, without pumping: the flow is expected to
        // run as far as the open popup before it first waits. If none is open the result is null,
        // which the callers check.
        Start(Ended(PictureFlows::EditDaduzFill(ShellPictures::Owner(*shell)), ended));
        ColorPopup* popup = ColorPopup::Open();
        if (popup) {
            popup->Code()->SetText("2e7af2");
            Pump();
        }
        return popup;
    }
    // Taken before and after an action, equal digests show that the document was left as it was.
    std::string Digest() const { return shell->author().CurrentDocument().StateDigest(); }
    size_t Count() const {
        return shell->author().DocumentBase().View()->Find("elements")->Items().size();
    }
    // A newly inserted element is expected at the end of the list. The list must not be empty,
    // since the last item is taken unchecked.
    JsonValue Last() const {
        return shell->author().DocumentBase().View()->Find("elements")->Items().back();
    }
    std::string File(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    // The image tool with `path` chosen in the open panel; its failure is shown in the
    // status line.
    void Import(std::optional<std::string> path) {
        chosen = std::move(path);
        const int before = panels;
        int result = -1;
        Start(Store(shell->Commands().Invoke("tool.image", shell.get(), "button"), &result));
        // Three things have to hold: the command has returned its code, the panel was really
        // asked, and the runner has finished its work. Looking at the document on the code alone
        // could be too early.
        PumpUntil([&] { return result >= 0 && panels > before && !shell->Own().Runner().Busy(); },
                  20000);
    }
    // The menu's "Импорт изображения"; its result code.
    int ImportFromMenu(std::optional<std::string> path) {
        // Unlike the tool button's helper, this one does not check that the panel was asked, but
        // it returns the command's code. A result of -1 means the command did not end within 20
        // seconds.
        chosen = std::move(path);
        int result = -1;
        Start(Store(shell->Commands().Invoke("image-import", shell.get(), "menu"), &result));
        PumpUntil([&] { return result >= 0 && !shell->Own().Runner().Busy(); }, 20000);
        return result;
    }
    // Writes a plain red picture and returns its path. The name depends on the format alone, so a
    // second call with the same format overwrites the first file; callers that need the bytes read
    // them right away.
    std::string Picture(int width, int height, const char* format = "PNG") {
        const std::string path = File(std::string("picture.") + format);
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(QString::fromStdString(path), format));
        return path;
    }

    static QString Runtime() {
        // QTemporaryDir does not create missing parents, so the runtime folder is made first. Qt
        // replaces the XXXXXX with a unique ending.
        fs::create_directories(Paths::At("runtime"));
        return QString::fromStdString(Paths::At("runtime") + "/test-XXXXXX");
    }
    // Initialised when gtest builds the fixture for a test, which is after the environment has set
    // the data folder. It is declared ahead of `shell`, so the folder also outlives the window
    // that uses it.
    QTemporaryDir dir{Runtime()};
    std::unique_ptr<PraloShell> shell;
    // The answer the next open panel gives; empty means cancelled.
    std::optional<std::string> chosen;
    int panels = 0;
};

TEST_F(PictureFlowsTest, APngFromTheOpenPanelIsFittedAndCentred) {
    const size_t before = Count();
    EXPECT_EQ(ImportFromMenu(Picture(1000, 500)), 0);
    ASSERT_EQ(Count(), before + 1);
    const JsonValue image = Last();
    EXPECT_EQ(ValueRules::S(image, "kind"), "image");
    EXPECT_EQ(ValueRules::S(image, "imageMime"), "image/png");
    // 72 % of the 60 × 40 label, centred.
    EXPECT_NEAR(ValueRules::N(image, "widthMM"), 43.2, 1e-9);
    // The picture is 2:1, so a width of 60 × 0.72 = 43.2 mm gives a height of 21.6 mm. What is
    // left over is split evenly: (60 − 43.2) / 2 = 8.4 mm at the side and (40 − 21.6) / 2 = 9.2 mm
    // at the top.
    EXPECT_NEAR(ValueRules::N(image, "heightMM"), 21.6, 1e-9);
    EXPECT_NEAR(ValueRules::N(image, "xMM"), 8.4, 1e-9);
    EXPECT_NEAR(ValueRules::N(image, "yMM"), 9.2, 1e-9);
    EXPECT_EQ(shell->ErrorText(), "");
    const std::string digest = Digest();
    Import(std::nullopt);  // cancelled panel
    EXPECT_EQ(Digest(), digest);
}

TEST_F(PictureFlowsTest, PdfPagesComeFromTheBytesReadFirst) {
    const size_t before = Count();
    // Copied under an upper-case extension, which the import has to accept and keep in the
    // element's name.
    fs::copy_file(kPdf + "a4.pdf", File("One.PDF"));
    Import(File("One.PDF"));
    ASSERT_EQ(Count(), before + 1);
    // The number after the dot is the page, counted from 1. No page choice is answered here, so
    // the import of this file has to finish without one.
    EXPECT_EQ(ValueRules::S(Last(), "name"), "One.PDF · 1");
    EXPECT_EQ(ValueRules::S(Last(), "imageMime"), "image/png");
    EXPECT_FALSE(PictureFlows::PdfWorkRunning(ShellPictures::Owner(*shell)));
    // A fast page shows no wait line.
    EXPECT_TRUE(!PictureFlows::WaitLine(ShellPictures::Owner(*shell)) || PictureFlows::WaitLine(ShellPictures::Owner(*shell))->isHidden());

    // Records the page count given to each call of the chooser. Comparing it with a list of one 2
    // checks both that the count was right and that the chooser was asked exactly once.
    std::vector<int> counts;
    std::optional<int> answer = 2;
    std::function<void()> whileChoosing;
    prompts().ChoosePage = [&](std::string, int count,
                               std::stop_token) -> Task<std::optional<int>> {
        counts.push_back(count);
        // Runs in the middle of the flow, after the page count is known and before the page is
        // answered. That is the moment at which the file on disk is swapped further down.
        if (whileChoosing)
            whileChoosing();
        co_return answer;
    };
    fs::copy_file(kPdf + "two-pages.pdf", File("two.pdf"));
    Import(File("two.pdf"));
    EXPECT_EQ(ValueRules::S(Last(), "name"), "two.pdf · 2");
    EXPECT_EQ(counts, std::vector<int>{2});

    // This is the state with both pages inserted. The cancelled choice and the two refused imports
    // below are all held against it.
    const std::string digest = Digest();
    answer = std::nullopt;  // the chooser cancelled
    Import(File("two.pdf"));
    EXPECT_EQ(Digest(), digest);
    EXPECT_FALSE(PictureFlows::PdfWorkRunning(ShellPictures::Owner(*shell)));

    // Replaced on disk while the page is chosen: refused, nothing inserted.
    answer = 1;
    for (const char* other : {"rotations.pdf", "a4.pdf"}) {
        // Keeps the path and replaces the bytes, which is what another program saving over the
        // file would do.
        whileChoosing = [&] { Write(File("two.pdf"), Slurp(kPdf + other)); };
        // The round before has left the replacement at this path, so the two-page file is put back
        // first. Otherwise the chooser would start from the wrong document.
        Write(File("two.pdf"), Slurp(kPdf + "two-pages.pdf"));
        Import(File("two.pdf"));
        EXPECT_EQ(shell->ErrorText(), "PDF изменился во время выбора страницы") << other;
        EXPECT_EQ(Digest(), digest) << other;
    }
}

// PDF work that waits (here: another reader holds the process's PDF slot) shows the wait line
// in place of the status text after 0.35 s, and the status text is back once it ends.
TEST_F(PictureFlowsTest, SlowPdfWorkShowsTheWaitLineUntilItEnds) {
    fs::copy_file(kPdf + "a4.pdf", File("slow.pdf"));
    bool held = false;
    // Takes the process-wide slot as a competing reader. The grant callback has to run inside
    // Enter when the slot is free, since `held` is checked on the next line without pumping.
    PdfPageGate::Process().Enter({}, [&] { held = true; }, [] {});
    ASSERT_TRUE(held);
    chosen = File("slow.pdf");
    int result = -1;
    // Started by hand and not through Import, because that helper waits for the end of a flow that
    // cannot end while the slot is held here.
    Start(Store(shell->Commands().Invoke("tool.image", shell.get(), "button"), &result));
    QWidget* status = shell->Parts().Status;
    // The line may not have been created yet, so the pointer is checked before its visibility.
    // Five seconds leave plenty of room above the 0.35 s delay.
    ASSERT_TRUE(PumpUntil([&] {
        return PictureFlows::WaitLine(ShellPictures::Owner(*shell)) && PictureFlows::WaitLine(ShellPictures::Owner(*shell))->isVisible();
    }, 5000));
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(shell->Own().Runner().Busy());
    // Gives the slot to the waiting import. From here on the flow can finish by itself.
    PdfPageGate::Process().Leave();
    PumpUntil([&] { return result >= 0 && !shell->Own().Runner().Busy(); }, 20000);
    EXPECT_EQ(ValueRules::S(Last(), "name"), "slow.pdf · 1");
    // The line is used without a null check: after the work it is hidden, not destroyed.
    EXPECT_FALSE(PictureFlows::WaitLine(ShellPictures::Owner(*shell))->isVisible());
    EXPECT_TRUE(status->isVisible());
}

// The window's own page choice over a PDF of two sound pages.
TEST_F(PictureFlowsTest, ThePageChooserTakesTheClickedPage) {
    fs::copy_file(kPdf + "two-pages.pdf", File("two.pdf"));
    chosen = File("two.pdf");
    int result = -1;
    Start(Store(shell->Commands().Invoke("tool.image", shell.get(), "button"), &result));
    // The chooser is a top-level window of its own and is recognised by its title, which carries
    // the file's name. It appears some time after the command starts, hence the search inside the
    // wait.
    QWidget* chooser = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == "Выберите страницу — two.pdf")
                chooser = w;
        return chooser != nullptr;
    }, 10000));
    // Finds a button by its interface id, or gives null. The ids of the rows end in the page
    // number counted from 1.
    const auto button = [chooser](const std::string& id) -> UButton* {
        for (UButton* b : chooser->findChildren<UButton*>())
            if (b->Bound().Descriptor().Id() == id)
                return b;
        return nullptr;
    };
    UButton* second = button("pdf-page.page.2");
    UButton* import = button("pdf-page.import");
    ASSERT_TRUE(second && import);
    // Each row gets its page drawn small from the bytes read: the A4 page upright with its
    // blue corner, the blank 300 × 200 pt page lying, white paper.
    std::vector<QLabel*> pictures;
    for (const char* id : {"pdf-page.picture.1", "pdf-page.picture.2"})
        pictures.push_back(chooser->findChild<QLabel*>(id));
    ASSERT_TRUE(pictures[0] && pictures[1]);
    // The small pictures arrive after the chooser is shown. Until then the labels hold a null
    // pixmap, and reading sizes or pixels from it would prove nothing.
    ASSERT_TRUE(PumpUntil([&] {
        return !pictures[0]->pixmap(Qt::ReturnByValue).isNull() &&
               !pictures[1]->pixmap(Qt::ReturnByValue).isNull();
    }, 10000));
    const QImage a4 = pictures[0]->pixmap(Qt::ReturnByValue).toImage();
    const QImage blank = pictures[1]->pixmap(Qt::ReturnByValue).toImage();
    // The longer side is fixed and the other follows the page. A 300 × 200 pt page 64 high means a
    // longer side of 96, as 96 × 200 / 300 = 64; A4 at 96 high is then 96 × 210 / 297 ≈ 67.9 wide,
    // so one pixel of rounding is allowed.
    EXPECT_EQ(a4.height(), PdfPageWindow::kPictureLongest);
    EXPECT_NEAR(a4.width(), 68, 1);
    // The blue corner has to be at the top left, so a page drawn turned or mirrored fails even
    // when its size is right. The second pixel lies well inside the page, on bare paper.
    EXPECT_EQ(QColor(a4.pixel(2, 2)), QColor(Qt::blue));
    EXPECT_EQ(QColor(a4.pixel(40, 60)), QColor(Qt::white));
    EXPECT_EQ(blank.width(), PdfPageWindow::kPictureLongest);
    EXPECT_EQ(blank.height(), 64);
    EXPECT_EQ(QColor(blank.pixel(2, 2)), QColor(Qt::white));
    EXPECT_TRUE(second->isEnabled());  // a sound page is not marked
    // The click on the row selects the page, and the import button then confirms it.
    second->click();
    import->click();
    PumpUntil([&] { return result >= 0 && !shell->Own().Runner().Busy(); }, 20000);
    EXPECT_EQ(ValueRules::S(Last(), "name"), "two.pdf · 2");
    EXPECT_EQ(shell->ErrorText(), "");
}

TEST_F(PictureFlowsTest, BadFilesAreRefusedWithAMessageAndChangeNothing) {
    // The bytes of one sound picture are the raw material for the damaged ones below.
    const std::string png = Slurp(Picture(40, 20));
    Write(File("cut.png"), png.substr(0, png.size() / 2));
    // A PNG header claiming 2^31 − 1 pixels each way.
    std::string huge = png.substr(0, 33);
    // In a PNG the 8-byte signature and the header chunk take up 33 bytes, and the width and
    // height are two big-endian 4-byte numbers from offset 16. Just those 8 bytes are replaced.
    huge.replace(16, 8, std::string("\x7f\xff\xff\xff\x7f\xff\xff\xff", 8));
    Write(File("huge.png"), huge);
    Write(File("gif.png"), "GIF89a\x01\x00\x01\x00\x00\x00\x00;");
    Write(File("empty.pdf"), "");
    // The header line is 9 bytes long, so the file comes to 9 + 16'777'216 − 9 + 1 = 16'777'217
    // bytes, one more than 16 MiB.
    Write(File("large.pdf"), "%PDF-1.4\n" + std::string(16'777'216 - 9 + 1, ' '));
    // Opening a named pipe for reading normally blocks until a writer appears, and none ever does
    // here. The import has to come back with a message instead of hanging.
    ASSERT_EQ(::mkfifo(File("fifo.png").c_str(), 0600), 0);
    // The two links point at each other, so resolving either one never reaches a file. The first
    // may be created before its target exists.
    fs::create_symlink(File("loop-b.png"), File("loop-a.png"));
    fs::create_symlink(File("loop-a.png"), File("loop-b.png"));
    // A null message means that any non-empty text will do. The document with 257 pages is one
    // past the limit that its message names.
    struct Case {
        std::string path;
        const char* message;  // the whole message when given
    } cases[] = {
        {File("cut.png"), nullptr},
        {File("huge.png"), nullptr},
        {File("gif.png"), nullptr},
        {File("empty.pdf"), nullptr},
        {File("large.pdf"), "Файл слишком большой"},
        {File("fifo.png"), nullptr},
        {File("loop-a.png"), nullptr},
        {kPdf + "truncated.pdf", nullptr},
        {kPdf + "pages-257.pdf", "PDF должен содержать от 1 до 256 страниц."},
        {kPdf + "encrypted-open.pdf", "Зашифрованный PDF не поддерживается."},
        {"", nullptr},  // a chosen item without a local path
    };
    // Taken once for the whole table: no case may change the label, so the same value serves for
    // all of them.
    const std::string digest = Digest();
    for (const Case& c : cases) {
        // Cleared before each import, so the text checked afterwards comes from this case and not
        // from the one before.
        shell->SetErrorText("");
        Import(c.path);
        EXPECT_NE(shell->ErrorText(), "") << c.path;
        if (c.message) {
            EXPECT_EQ(shell->ErrorText(), c.message) << c.path;
        }
        EXPECT_EQ(Digest(), digest) << c.path;
        EXPECT_FALSE(PictureFlows::PdfWorkRunning(ShellPictures::Owner(*shell))) << c.path;
    }
}

TEST_F(PictureFlowsTest, TheTypeFollowsTheBytesNotTheName) {
    // JPEG bytes under a .png name, and below that PNG bytes under a .jpg name. The stored type
    // has to match the content in both directions.
    Write(File("photo.png"), Slurp(Picture(30, 30, "JPEG")));
    Import(File("photo.png"));
    EXPECT_EQ(ValueRules::S(Last(), "imageMime"), "image/jpeg");
    Write(File("shot.jpg"), Slurp(Picture(30, 30, "PNG")));
    Import(File("shot.jpg"));
    EXPECT_EQ(ValueRules::S(Last(), "imageMime"), "image/png");
}

// Drops on the window as the system hands them over: a file: URL list at a point.
class PictureDropTest : public PictureFlowsTest {
  protected:
    // Sends the enter event and then, if it was accepted, the drop at the same point, as a refused
    // drag gets no drop. The result is whether the window accepted the drop; whether a picture was
    // inserted is for the caller to check. `data` is a local and stays alive until the pumping is
    // over.
    bool Drop(const QString& uri, QPoint at) {
        QMimeData data;
        data.setData("text/uri-list", uri.toUtf8() + "\r\n");
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(shell.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(shell.get(), &drop);
        PumpUntil([&] { return !shell->Own().Runner().Busy(); }, 20000);
        return drop.isAccepted();
    }
    // A point inside the visible canvas, in window coordinates, and where it lies on the label.
    QPoint CanvasPoint(double fx, double fy, CanvasView::Point* mm = nullptr) {
        // The fractions are taken of the scroll area's viewport, since the canvas can be larger
        // than what is visible. The point goes from the viewport to the canvas, where it is also
        // turned into millimetres, and from there to the window, whose coordinates the drag events
        // use.
        auto* canvas = dynamic_cast<PaperCanvas*>(shell->CanvasControl());
        const QWidget* viewport = shell->Parts().WorkspaceScroll->viewport();
        const QPoint local = canvas->mapFrom(viewport, QPoint(qRound(viewport->width() * fx),
                                                              qRound(viewport->height() * fy)));
        if (mm)
            *mm = canvas->View().ToMM(local.x(), local.y());
        return canvas->mapTo(shell.get(), local);
    }
};

TEST_F(PictureDropTest, APictureDroppedOnTheCanvasLandsAtThePointer) {
    const std::string png = Picture(200, 100);
    const size_t before = Count();
    CanvasView::Point at;
    const QPoint point = CanvasPoint(0.4, 0.45, &at);
    ASSERT_TRUE(Drop(QUrl::fromLocalFile(QString::fromStdString(png)).toString(), point));
    ASSERT_EQ(Count(), before + 1);
    const JsonValue image = Last();
    // Centred on the drop point, whole millimetres.
    const double x = ValueRules::N(image, "xMM") + ValueRules::N(image, "widthMM") / 2;
    // The element stores its corner and its size, so half the size is added to get the centre. The
    // tolerance of about a millimetre leaves room for placing on whole millimetres.
    const double y = ValueRules::N(image, "yMM") + ValueRules::N(image, "heightMM") / 2;
    EXPECT_NEAR(x, at.X, 1.01);
    EXPECT_NEAR(y, at.Y, 1.01);
}

// A drag from a file manager beside the window enters over the panels: it is taken in, may not
// drop there, and drops on the canvas once it moves there.
TEST_F(PictureDropTest, APictureDraggedInOverThePanelsDropsOnTheCanvas) {
    const std::string png = Picture(200, 100);
    const size_t before = Count();
    QMimeData data;
    data.setData("text/uri-list", QUrl::fromLocalFile(QString::fromStdString(png)).toString().toUtf8() + "\r\n");
    // Twenty pixels to the left of the workspace and ten below its top edge, which is inside the
    // window but off the canvas.
    const QPoint panels = shell->Parts().WorkspaceScroll->mapTo(shell.get(), QPoint(-20, 10));
    QDragEnterEvent enter(panels, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shell.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    // Accepting the enter event keeps the drag alive, while the move event says whether this spot
    // takes a drop. Both answers are needed: with the enter refused, no later move would reach the
    // canvas.
    QDragMoveEvent still(panels, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shell.get(), &still);
    EXPECT_FALSE(still.isAccepted());
    const QPoint point = CanvasPoint(0.5, 0.5);
    QDragMoveEvent over(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shell.get(), &over);
    EXPECT_TRUE(over.isAccepted());
    // Sent by hand because the Drop helper enters and drops at one and the same point, and this
    // drag has to travel between the two.
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shell.get(), &drop);
    PumpUntil([&] { return !shell->Own().Runner().Busy(); }, 20000);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(Count(), before + 1);
}

TEST_F(PictureDropTest, DropsOutsideTheCanvasOrOfOtherThingsAreRefused) {
    const std::string png = Picture(200, 100);
    // The pipe and the folder both carry a picture's extension, so a check of the name alone would
    // let them in.
    ASSERT_EQ(::mkfifo(File("pipe.png").c_str(), 0600), 0);
    fs::create_directory(File("folder.png"));
    const std::string digest = Digest();
    // The same spot over the panels as in the drag test, this time with a drop attempted there.
    const QPoint outside = shell->Parts().WorkspaceScroll->mapTo(shell.get(), QPoint(-20, 10));
    EXPECT_FALSE(Drop(QUrl::fromLocalFile(QString::fromStdString(png)).toString(), outside));
    EXPECT_EQ(Digest(), digest);
    for (const std::string& path : {File("pipe.png"), File("folder.png")}) {
        EXPECT_FALSE(Drop(QUrl::fromLocalFile(QString::fromStdString(path)).toString(),
                          CanvasPoint(0.5, 0.5)))
            << path;
    }
    // A web address is not a local file, so it is refused even over the canvas.
    EXPECT_FALSE(Drop("http://127.0.0.1/picture.png", CanvasPoint(0.5, 0.5)));
    EXPECT_EQ(Digest(), digest);
}

TEST_F(PictureFlowsTest, QuittingStopsAPdfInsertionWithoutAMessage) {
    bool reached = false;
    // A chooser that never answers: nothing completes the source, so the wait can end only through
    // the stop token. It holds the flow in the middle of PDF work for as long as the test needs.
    prompts().ChoosePage = [&](std::string, int, std::stop_token stop) -> Task<std::optional<int>> {
        reached = true;
        CompletionSource<std::optional<int>> never;
        auto waiting = never.Wait(stop);
        co_return co_await std::move(waiting);
    };
    fs::copy_file(kPdf + "two-pages.pdf", File("two.pdf"));
    chosen = File("two.pdf");
    int result = -1;
    Start(Store(shell->Commands().Invoke("image-import", shell.get(), "menu"), &result));
    // The stop has to hit a flow that is already waiting for the page, so the test goes on only
    // once the chooser has been reached.
    PumpUntil([&] { return reached; }, 20000);
    ASSERT_TRUE(PictureFlows::PdfWorkRunning(ShellPictures::Owner(*shell)));
    const std::string digest = Digest();
    bool stopped = false;
    // The window and the flag are parameters and not captures. The lambda object is a temporary
    // that is gone after this statement, while the coroutine may still be running, and captures
    // would be gone with it.
    Start([](PraloShell& s, bool& done) -> Task<void> {
        Task<void> stopping = PictureFlows::StopPdfForQuit(ShellPictures::Owner(s));
        co_await std::move(stopping);
        done = true;
    }(*shell, stopped));
    // Waits for both sides: the stop has returned, and the interrupted command has ended with a
    // code as well.
    PumpUntil([&] { return stopped && result >= 0; }, 5000);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(shell->Own().Runner().Busy());
    EXPECT_FALSE(PictureFlows::PdfWorkRunning(ShellPictures::Owner(*shell)));
    // Quitting is the user's own choice, so unlike a failed import it leaves no text in the status
    // line.
    EXPECT_EQ(shell->ErrorText(), "");
    EXPECT_EQ(Digest(), digest);
}

TEST_F(PictureFlowsTest, TheBackgroundColourIsOneStepAndACancelLeavesNoTrace) {
    StageEditor& editor = shell->author();
    const std::string digest = Digest();
    // A full copy of the label, not a pointer into it, since the edits below change the document
    // and the end of the test compares against this state.
    const JsonValue before = *editor.DocumentBase().View();
    const size_t undo = editor.CurrentDocument().UndoCount();
    // Opens the popup, answers it with the apply button or a cancel, and waits for the flow to
    // end. A failed ASSERT leaves just this lambda, not the test.
    const auto answer = [&](bool done) {
        bool ended = false;
        ColorPopup* popup = BackgroundPopup(&ended);
        ASSERT_NE(popup, nullptr);
        done ? popup->ApplyButton()->click() : popup->Cancel();
        PumpUntil([&] { return ended; }, 3000);
        ASSERT_TRUE(ended);
    };
    // The cancel comes first, so the undo count checked at the end also shows that it added no
    // step of its own.
    answer(false);
    EXPECT_EQ(Digest(), digest);
    answer(true);
    // The label's own background element takes the colour; no second one is added.
    EXPECT_EQ(Count(), before.Find("elements")->Items().size());
    const JsonValue* background = nullptr;
    for (const JsonValue& e : editor.DocumentBase().View()->Find("elements")->Items())
        if (!background && ValueRules::S(e, "kind") == "daduzFill")
            background = &e;
    ASSERT_NE(background, nullptr);
    // The typed code ends in f2, which is 242, so blue is 242 / 255 ≈ 0.949.
    EXPECT_NEAR(ValueRules::N(*background->Find("fill"), "b"), 242.0 / 255, 1e-6);
    // The applied colour also becomes the working fill.
    EXPECT_EQ(shell->Working().Working("fill"), *background->Find("fill"));
    EXPECT_EQ(editor.CurrentDocument().UndoCount(), undo + 1);
    editor.CurrentDocument().Undo();  // one step takes it back
    EXPECT_TRUE(JsonValue::DeepEquals(*editor.DocumentBase().View(), before));
}

TEST_F(PictureFlowsTest, WhileTheBackgroundPopupIsOpenTheWindowRunsAndAClosedLabelGetsNothing) {
    StageEditor& editor = shell->author();
    // Kept by value, to be compared after the popup has been confirmed on a closed label.
    const JsonValue workingFill = shell->Working().Working("fill");
    bool ended = false;
    ColorPopup* popup = BackgroundPopup(&ended);
    ASSERT_NE(popup, nullptr);
    EXPECT_NE(editor.VisibleScene(), editor.CurrentDocument().CurrentScene()) << "the live preview";
    // The window's own posted work runs meanwhile; a second click opens no second popup
    // and leaves the first one's preview in place.
    bool posted = false;
    // A zero timer fires on the next pass of the event loop. It can run only if the open popup
    // does not block the loop.
    QTimer::singleShot(0, [&] { posted = true; });
    bool second = false;
    // The second flow has to end by itself while the first still waits. The popup found afterwards
    // must be the very same object, and the preview must still differ from the stored scene.
    Start(Ended(PictureFlows::EditDaduzFill(ShellPictures::Owner(*shell)), &second));
    PumpUntil([&] { return posted && second; }, 3000);
    EXPECT_TRUE(posted);
    EXPECT_TRUE(second);
    EXPECT_FALSE(ended);
    EXPECT_EQ(ColorPopup::Open(), popup);
    EXPECT_NE(editor.VisibleScene(), editor.CurrentDocument().CurrentScene());

    // The label closed under the popup: "Готово" changes nothing and nothing faults.
    editor.CurrentDocument().Close();
    editor.Notify();
    // The flow resumes here with its document gone. It has to end and close the popup without
    // touching the label, the status text or the working colour.
    popup->ApplyButton()->click();
    PumpUntil([&] { return ended; }, 3000);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(shell->DocumentOpen());
    EXPECT_EQ(ColorPopup::Open(), nullptr);
    EXPECT_EQ(shell->ErrorText(), "");
    EXPECT_EQ(shell->Working().Working("fill"), workingFill) << "no working colour from a dropped edit";
}

}  // namespace
}  // namespace daduz
