/*
 * Runs the home window and its paper preview as real Qt widgets over real label files in a
 * temporary folder. Home sets up that world, and Owner plays the main window, counting scene
 * builds and recording the paths it is asked to open. A test writes the list file first, then
 * opens the window, which takes its rows from that list, and pumps the event loop until no build
 * is pending. Only then are pictures, previews and the files on disk compared, because the
 * pictures come from pool threads. Dialogs are found among the application's top-level widgets, so
 * a dialog left over from one test could be taken for another's.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/home/HomePaperPreview.h"
#include "app/home/HomePreparation.h"
#include "app/home/HomeWindow.h"
#include "core/base/Errors.h"
#include "core/document/Program.h"
#include "core/storage/DocumentsHost.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/PrivateDataRoot.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kUnavailableText = "Документ недоступен или формат не поддерживается";
const std::string kUnreadableText =
    "Список недавних документов недоступен.\nПерезапустите программу.";

namespace fs = std::filesystem;
using testing_qt::Pump;
using testing_qt::PumpUntil;

// The folder comes from the build as a macro. Tests copy samples out of it and change the copies,
// never the samples.
const std::string kData = DADUZ_TEST_DATA;
// 2026-05-05 12:00 UTC.
constexpr int64_t kNow = 1'777'982'400'000;

// Reads the bytes as they are, so two calls can prove that a file was not rewritten. A path that
// cannot be opened gives an empty string, the same as an empty file.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the text is
// on disk before the next line of a test runs. The parent folder must exist.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The main window's side as the home window sees it: a profile folder, the real scene
// builder (counting its builds) and a record of what it was asked to open.
struct Owner final : IHomeWindowOwner {
    std::string profile;
    std::vector<std::string> opened;
    // Shared with the builds still running on the pool when a test ends.
    std::shared_ptr<std::atomic<int>> built = std::make_shared<std::atomic<int>>(0);
    // Runs after the path is recorded. An exception thrown from it becomes the failure of the
    // OpenPath task.
    std::function<void(const std::string&)> failOpen;
    Units units;
    HomeSceneCache::Builder real = HomePreparation::Make();

    std::string ProfileFolder() override { return profile; }
    Units RecentUnits() override { return units; }
    // The builder captures copies of the counter pointer and of the real builder, not this, so a
    // build may still run after the Owner is gone. The count goes up before the real work, so a
    // build that throws is counted too.
    HomeSceneCache::Builder Preparation() override {
        return [built = built, real = real](const JsonValue& document) {
            ++*built;
            return real(document);
        };
    }
    int Builds() const { return *built; }
    Task<void> NewDaduzManual() override { co_return; }
    Task<void> ChooseFormat() override { co_return; }
    Task<void> OpenDocument() override { co_return; }
    Task<bool> OpenPath(std::string path) override {
        // Recorded before failOpen can throw, so a failed open still shows in the record.
        opened.push_back(path);
        if (failOpen)
            failOpen(path);
        co_return true;
    }
    // With this answer the new and templates tiles stay disabled and the open tile works, which
    // the first test checks.
    bool CanHomeAction(const std::string& id) override { return id == "home.actions.open"; }
};

// The order of the members matters: styles needs the folder and the timers, the builder needs the
// context and styles, the dialogs need the builder, and the paths need root. Destruction runs the
// other way, so the temporary folder goes last, after everything that may still use its files.
struct Home {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{testing_qt::QtEnvironment::Ui(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtDialogs dialogs{builder};
    Owner owner;
    std::string root = folder.path().toStdString();
    std::string profile = root + "/profile";
    std::string a = root + "/Сыр.qx";
    std::string b = root + "/Коробка.qx";
    // Never created on disk, so a row with this path shows how a missing file is treated.
    std::string missing = root + "/Нет.qx";

    Home() {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        // The documents host is state of the whole process, reached through static calls, so it is
        // reset before it is configured here and again in the destructor. Otherwise one test would
        // inherit another's settings.
        DocumentsHost::ResetForTesting();
        DocumentsHost::Configure([](const DiagnosticRecord&) {}, [](const JsonValue&) {});
        // A fixed starting theme, which the theme switch test relies on when it expects "Light"
        // first.
        styles.SetTheme("Light");
        // The context cannot get its dialog host when it is constructed: the dialogs need the
        // builder, and the builder needs the context. The circle is closed here.
        context.SetDialogHost(&dialogs);
        owner.profile = profile;
        fs::create_directories(profile);
        fs::copy_file(kData + "/sample-label.qx", a);
        fs::copy_file(kData + "/labels/barcodes-matrix.qx", b);
    }
    // Closes dialogs that a test left open while the builder and styles they were made with still
    // exist, and pumps once so that the closing is worked off before the members go.
    // topLevelWidgets returns its own list, so closing a dialog does not disturb the loop.
    ~Home() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<QtDialogWindow*>(w); dialog && dialog->isVisible())
                dialog->Close();
        Pump();
        DocumentsHost::ResetForTesting();
    }
    std::string List() const { return profile + "/recent-documents.json"; }
    std::string Dates() const { return profile + "/recent-open-dates.json"; }

    // The list file with these paths under fixed ids 00000000-…-00000000000N.
    void Listed(const std::vector<std::string>& paths) {
        // The JSON is put together by hand and the paths are not escaped, so they must hold no
        // quotes or backslashes. No paths give "[]", and two give two objects with a comma between
        // them.
        std::string json = "[";
        for (size_t i = 0; i < paths.size(); ++i)
            json += std::string(i ? "," : "") + "{\"Id\":\"" + Id(i) + "\",\"Path\":\"" + paths[i] +
                    "\"}";
        Write(List(), json + "]");
    }
    // Index 0 gives the id ending in 1, index 2 the id ending in 3. Only the last digit varies, so
    // indexes up to 8 keep the last group at twelve digits.
    static std::string Id(size_t i) {
        return "00000000-0000-4000-8000-00000000000" + std::to_string(i + 1);
    }

    // The constructor has already run by the time the clock is replaced, so RefreshMetadata must
    // follow to word the dates by kNow. Without it "Сегодня" and "Вчера" would depend on the day
    // the test runs.
    std::unique_ptr<HomeWindow> Open() {
        auto window = std::make_unique<HomeWindow>(owner, builder);
        window->Now = [] { return kNow; };
        // Three hours either way from noon stay on the same calendar day, so an entry opened an
        // hour before kNow counts as today and one opened 24 hours before as yesterday.
        window->OffsetMinutes = [] { return 180; };
        window->RefreshMetadata();
        window->show();
        PumpUntil([&] { return window->isVisible(); }, 3000);
        return window;
    }
    // True once no build is pending, false after 20 seconds. It is needed again after each change
    // of selection or reload, since those can start new work.
    static bool Settled(HomeWindow& window) {
        return PumpUntil([&] { return window.Pending() == 0; }, 20000);
    }
};

// Waits up to three seconds and returns null if no dialog shows. With several visible it returns
// the last one in Qt's list, so it suits tests that expect one.
QtDialogWindow* ShownDialog() {
    QtDialogWindow* found = nullptr;
    PumpUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = dynamic_cast<QtDialogWindow*>(w); dialog && dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        },
        3000);
    return found;
}

// Finds hidden and disabled buttons as well, so a test can check that a tile exists and yet is
// disabled. It does not wait.
UButton* ById(QWidget& window, const std::string& id) {
    for (UButton* button : window.findChildren<UButton*>())
        if (button->Descriptor().Id() == id)
            return button;
    return nullptr;
}

// Looks for the caption as the user sees it and skips hidden buttons. It does not wait, so the
// dialog must already be shown.
UButton* ButtonIn(QWidget& window, const std::string& caption) {
    for (UButton* button : window.findChildren<UButton*>())
        if (button->Daduz() == caption && button->isVisible())
            return button;
    return nullptr;
}

// Looks only at the middle half of each side, so marks along the edges do not count: a 40 by 40
// image is read from 10 to 29. The mask leaves out alpha. A null image has no pixels to visit and
// gives false, so a picture that never came fails the check too.
bool NotAllWhite(const QImage& image) {
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                return true;
    return false;
}

TEST(HomeWindow, RowsGetPicturesSizesAndDatesAndAMissingFileSaysSo) {
    Home h;
    // The rows get the ids 1, 2 and 3 in this order. The dates file holds seconds while kNow is in
    // milliseconds, hence the divisions by 1000 below.
    h.Listed({h.a, h.missing, h.b});
    // The first was opened on the day, the third the day before.
    Write(h.Dates(), "{\"" + h.a + "\":" + std::to_string((kNow - 3'600'000) / 1000) + ",\"" + h.b +
                         "\":" + std::to_string((kNow - 86'400'000) / 1000) + "}");
    const std::string listBefore = Slurp(h.List());
    {
        // Construction reads and builds nothing itself: the pictures come from the pool.
        HomeWindow bare(h.owner, h.builder);
        // Nothing has been pumped yet, so no picture can have arrived. The missing file is already
        // known, though, and its text needs no build. The window is destroyed at the closing brace
        // with work still pending, which must do no harm.
        EXPECT_GT(bare.Pending(), 0);
        EXPECT_TRUE(bare.RowPicture(Home::Id(0)).isNull());
        EXPECT_EQ(bare.DetailText(Home::Id(1)), "Файл не найден");
    }
    // Lets events left behind by the destroyed window run out before the next one opens.
    Pump();
    auto window = h.Open();
    EXPECT_EQ(window->Title(), "Начало работы");
    EXPECT_EQ(window->MinWidth(), 900);
    EXPECT_EQ(window->MinHeight(), 560);
    // Rows are there before their pictures.
    ASSERT_NE(window->RowButton(Home::Id(0)), nullptr);
    ASSERT_NE(window->RowButton(Home::Id(2)), nullptr);
    EXPECT_EQ(window->DetailText(Home::Id(1)), "Файл не найден");
    ASSERT_TRUE(Home::Settled(*window));

    EXPECT_TRUE(NotAllWhite(window->RowPicture(Home::Id(0))));
    EXPECT_TRUE(NotAllWhite(window->RowPicture(Home::Id(2))));
    EXPECT_TRUE(window->RowPicture(Home::Id(1)).isNull());
    EXPECT_EQ(window->DetailText(Home::Id(0)), "58 × 40 мм · Сегодня");
    // Only the date part is compared here; the size in front of it is left to the first row's
    // check.
    EXPECT_NE(window->DetailText(Home::Id(2)).find("· Вчера"), std::string::npos)
        << window->DetailText(Home::Id(2));
    EXPECT_EQ(window->DetailText(Home::Id(1)), "Файл не найден");
    // The first entry is selected and previewed; its buttons work.
    ASSERT_TRUE(window->Selected());
    EXPECT_EQ(window->Selected()->Id, Home::Id(0));
    EXPECT_TRUE(window->PreviewShown());
    EXPECT_TRUE(window->OpenButton()->isEnabled());
    // The preview names the document by its file name without the extension.
    EXPECT_EQ(window->PreviewDetailText(), "Сыр · 58 × 40 мм");
    EXPECT_EQ(window->ErrorText(), "");
    // The tiles the owner cannot run yet are disabled.
    ASSERT_NE(ById(*window, "home.actions.new"), nullptr);
    EXPECT_FALSE(ById(*window, "home.actions.new")->isEnabled());
    EXPECT_FALSE(ById(*window, "home.actions.templates")->isEnabled());
    EXPECT_TRUE(ById(*window, "home.actions.open")->isEnabled());
    // Reading wrote nothing.
    EXPECT_EQ(Slurp(h.List()), listBefore);

    // Centimetres, after a change of units.
    h.owner.units = {"см", 10};
    // Ten millimetres to the unit turn 58 × 40 into 5,8 × 4, with a decimal comma and no trailing
    // zero. The text is read straight after the call, so the call itself must take the new units
    // from the owner.
    window->RefreshMetadata();
    EXPECT_EQ(window->DetailText(Home::Id(0)), "5,8 × 4 см · Сегодня");
}

TEST(HomeWindow, ARebuiltListTakesUnchangedScenesFromTheCache) {
    Home h;
    h.Listed({h.a, h.b});
    auto window = h.Open();
    ASSERT_TRUE(Home::Settled(*window));
    const int built = h.owner.Builds();
    EXPECT_EQ(built, 2);  // the first label's row and preview share one build
    // The files have not changed, so every scene must be found again and the count of builds must
    // stay at 2.
    window->Reload();
    ASSERT_TRUE(Home::Settled(*window));
    EXPECT_EQ(h.owner.Builds(), built);
    EXPECT_EQ(window->Cached(), 2u);
    // Changed bytes build again.
    fs::copy_file(kData + "/labels/text.qx", h.b, fs::copy_options::overwrite_existing);
    window->Reload();
    ASSERT_TRUE(Home::Settled(*window));
    EXPECT_EQ(h.owner.Builds(), built + 1);
}

TEST(HomeWindow, ArrowsMoveTheSelectionReturnOpensAndEscapeCloses) {
    Home h;
    h.Listed({h.a, h.missing, h.b});
    auto window = h.Open();
    ASSERT_TRUE(Home::Settled(*window));
    QTest::keyClick(window.get(), Qt::Key_Up);
    EXPECT_EQ(window->Selected()->Id, Home::Id(0));  // the first stays
    QTest::keyClick(window.get(), Qt::Key_Down);
    // A missing file can be selected with the keys; it only has no preview and cannot be opened.
    EXPECT_EQ(window->Selected()->Id, Home::Id(1));
    ASSERT_TRUE(Home::Settled(*window));
    EXPECT_FALSE(window->PreviewShown());
    EXPECT_EQ(window->PreviewDetailText(), kUnavailableText);
    EXPECT_FALSE(window->OpenButton()->isEnabled());
    // The proof comes later: the record must then hold exactly one path, so an open started here
    // would show up as an extra entry.
    QTest::keyClick(window.get(), Qt::Key_Return);  // nothing to open
    QTest::keyClick(window.get(), Qt::Key_Down);
    // The first Down goes from the missing row to the last one, and this one has nowhere to go.
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(window->Selected()->Id, Home::Id(2));  // the last stays
    ASSERT_TRUE(Home::Settled(*window));
    ASSERT_TRUE(window->OpenButton()->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return !h.owner.opened.empty(); }, 3000));
    EXPECT_EQ(h.owner.opened, std::vector<std::string>{h.b});

    // While a system panel runs, the keys do nothing.
    CompletionSource<void> panel;
    // The panel's task waits on a source that lives in this test and is captured by reference, so
    // it must be completed before the test ends. Until then the context counts one native panel.
    Start(h.context.NativeDialog<void>([&]() -> Task<void> { co_await panel.Wait(); }));
    EXPECT_EQ(h.context.NativePanelCount(), 1);
    // Without the panel, Up would select the missing row and Escape would close the window.
    QTest::keyClick(window.get(), Qt::Key_Up);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(window->Selected()->Id, Home::Id(2));
    EXPECT_TRUE(window->isVisible());
    panel.SetResult();
    // The count falls only when the task has resumed and finished. An Escape sent earlier could
    // still be swallowed.
    ASSERT_TRUE(PumpUntil([&] { return h.context.NativePanelCount() == 0; }, 3000));

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([&] { return !window->isVisible(); }, 3000));
}

TEST(HomeWindow, RemovingTheSelectedRowSelectsTheNextExistingFileAndWritesTheList) {
    Home h;
    h.Listed({h.a, h.missing, h.b});
    auto window = h.Open();
    ASSERT_TRUE(Home::Settled(*window));
    UButton* remove = ById(*window, "home.recents." + Home::Id(0) + ".remove");
    ASSERT_NE(remove, nullptr);
    remove->click();
    // Two entries are left, the missing one among them: it is passed over for the selection but
    // not dropped from the list.
    ASSERT_TRUE(PumpUntil([&] { return window->History().Entries().size() == 2; }, 3000));
    EXPECT_EQ(window->Selected()->Id, Home::Id(2));  // the missing one is passed over
    // ReadClosed takes the list from the profile folder, so equal entries mean that the removal
    // has reached the disk in the same order.
    EXPECT_EQ(RecentHistory::ReadClosed(h.profile), window->History().Entries());
}

TEST(HomeWindow, AConfirmationAnsweredAfterAReloadClearsNothing) {
    Home h;
    h.Listed({h.a, h.b});
    auto window = h.Open();
    ASSERT_TRUE(Home::Settled(*window));
    window->ClearButton()->click();
    QtDialogWindow* dialog = ShownDialog();
    ASSERT_NE(dialog, nullptr);
    // The path is in the list already, so the number of entries stays at 2, but the question on
    // screen now belongs to a list that has been replaced.
    window->Remember(h.a);  // the list is rebuilt meanwhile
    UButton* confirm = ButtonIn(*dialog, "Очистить");
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->isVisible(); }, 3000));
    // Gives a wrongly accepted answer time to clear the list before the entries are counted.
    Pump();
    EXPECT_EQ(window->History().Entries().size(), 2u);

    // Answered without a rebuild, it clears the list and both files.
    window->ClearButton()->click();
    dialog = ShownDialog();
    ASSERT_NE(dialog, nullptr);
    ButtonIn(*dialog, "Очистить")->click();
    ASSERT_TRUE(PumpUntil([&] { return window->History().Entries().empty(); }, 3000));
    // Clearing leaves an empty JSON array in the list file; it does not delete the file.
    EXPECT_EQ(Slurp(h.List()), "[]");
    EXPECT_FALSE(window->Selected());
    EXPECT_EQ(window->PreviewDetailText(), "Выберите документ в списке");
}

TEST(HomeWindow, ADamagedListIsSaidAndNeverRewritten) {
    struct Case {
        const char* name;
        std::function<void(Home&)> make;
    };
    // Apart from "null", each case holds a list that would parse, so the refusal must come from
    // the rule it tests. The large one is an empty array of 65,538 bytes, two more than 64 KiB,
    // and the link leads to a sound empty list.
    const std::vector<Case> cases = {
        {"null", [](Home& h) { Write(h.List(), "null"); }},
        {"over 64 KiB", [](Home& h) { Write(h.List(), "[" + std::string(65'536, ' ') + "]"); }},
        {"duplicate date keys",
         [](Home& h) {
             // The list itself is in order here: a dates file that names one path twice is enough
             // to refuse both.
             h.Listed({h.a});
             Write(h.Dates(), "{\"" + h.a + "\":1,\"" + h.a + "\":2}");
         }},
        {"a link",
         [](Home& h) {
             Write(h.root + "/real.json", "[]");
             fs::create_symlink(h.root + "/real.json", h.List());
         }},
    };
    for (const Case& c : cases) {
        Home h;
        c.make(h);
        const std::string before = fs::is_symlink(h.List()) ? "" : Slurp(h.List());
        auto window = h.Open();
        EXPECT_EQ(window->ErrorText(), kUnreadableText) << c.name;
        EXPECT_FALSE(window->ClearButton()->isEnabled()) << c.name;
        // Remembering a document would normally change the list, so this is the moment when a
        // refused file could be overwritten.
        window->Remember(h.b);
        ASSERT_TRUE(Home::Settled(*window));
        // While the link stands nothing is compared. If a plain file with text had taken its
        // place, the comparison with the empty "before" would fail.
        if (!fs::is_symlink(h.List())) {
            EXPECT_EQ(Slurp(h.List()), before) << c.name;
        }
    }
}

TEST(HomeWindow, AFifoInPlaceOfAListedLabelIsMissingAndNothingBlocks) {
    Home h;
    const std::string fifo = h.root + "/pipe.qx";
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here.
    // The kind of file must therefore be found out before it is opened, or the build would hang
    // and Settled would run out of time.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    h.Listed({fifo, h.a});
    auto window = h.Open();
    ASSERT_TRUE(Home::Settled(*window));
    EXPECT_EQ(window->DetailText(Home::Id(0)), "Файл не найден");
    // The first entry stays selected although it is missing; the readable label below it is not
    // chosen in its place.
    EXPECT_FALSE(window->PreviewShown());
    EXPECT_FALSE(window->OpenButton()->isEnabled());
}

TEST(HomeWindow, ALabelThatCannotBeReadShowsItsErrorInsteadOfAPreview) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const std::vector<Case> cases = {
        {"not JSON", [](const std::string& path) { Write(path, "not json"); }},
        {"a 30,000-pixel picture",
         [](const std::string& path) {
             fs::copy_file(kData + "/labels/refused/image-too-wide.qx", path);
         }},
        {"over 64 MiB",
         [](const std::string& path) {
             // The spaces go in before the last closing brace, so the text stays valid JSON and
             // only its size, more than 67,108,864 bytes, can be the reason for the refusal.
             std::string text = Slurp(kData + "/sample-label.qx");
             text.insert(text.rfind('}'), std::string((64u << 20) + 1, ' '));
             Write(path, text);
         }},
    };
    for (const Case& c : cases) {
        Home h;
        const std::string bad = h.root + "/bad.qx";
        c.make(bad);
        h.Listed({bad});
        auto window = h.Open();
        ASSERT_TRUE(Home::Settled(*window)) << c.name;
        EXPECT_FALSE(window->PreviewShown()) << c.name;
        EXPECT_FALSE(window->ErrorText().empty()) << c.name;
        EXPECT_EQ(window->PreviewDetailText(), kUnavailableText) << c.name;
        // Seven bytes, not characters: the dash takes three in UTF-8, the middle dot two and the
        // spaces one each. The dash stands where the size would be, and the date after it is not
        // compared.
        EXPECT_EQ(window->DetailText(Home::Id(0)).substr(0, 7), "— · ") << c.name;
        EXPECT_TRUE(window->RowPicture(Home::Id(0)).isNull()) << c.name;
        // A failed build must leave nothing in the cache.
        EXPECT_EQ(window->Cached(), 0u) << c.name;
    }
}

// The caller owns the result. Each address in the list ends with a carriage return and a line
// feed, and the Cyrillic paths go in as plain UTF-8.
QMimeData* Uris(const std::string& list) {
    auto* data = new QMimeData;
    data->setData("text/uri-list", QByteArray::fromStdString(list));
    return data;
}

// Drops are sent as Qt delivers them to a window that has not seen another drag: each
// case gets a window of its own.
bool Dragged(HomeWindow& window, QMimeData& data) {
    // Copy and move are both offered, and the data counts as welcome only if the window accepts
    // and settles on copy. sendEvent returns after the handler has run, so the answer can be read
    // from the event at once.
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    return enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
}
void Dropped(HomeWindow& window, QMimeData& data) {
    // The drop is sent whatever the drag was answered, so the window has to refuse unwelcome data
    // here as well. The pump lets the task that opens the file run.
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    Pump();
}

TEST(HomeWindow, OnlyOneDroppedLabelFileIsWelcomeAndItOpens) {
    struct Case {
        const char* name;
        std::function<std::string(Home&)> uris;
        bool welcome;
    };
    // Each refused case breaks one condition. The picture exists, so its kind is the reason; the
    // web address ends like a label; and the path on another host is that of a real label here.
    const std::vector<Case> cases = {
        {"one label", [](Home& h) { return "file://" + h.b + "\r\n"; }, true},
        {"two files", [](Home& h) { return "file://" + h.a + "\r\nfile://" + h.b + "\r\n"; },
         false},
        {"a picture", [](Home& h) { return "file://" + h.root + "/photo.png\r\n"; }, false},
        {"http", [](Home&) { return std::string("http://example.org/x.qx\r\n"); }, false},
        {"another host", [](Home& h) { return "file://host" + h.b + "\r\n"; }, false},
        {"a folder", [](Home& h) { return "file://" + h.root + "\r\n"; }, false},
    };
    for (const Case& c : cases) {
        Home h;
        Write(h.root + "/photo.png", "png");
        auto window = h.Open();
        // The events keep only a pointer to this data, so it must live until both have been sent.
        std::unique_ptr<QMimeData> data(Uris(c.uris(h)));
        EXPECT_EQ(Dragged(*window, *data), c.welcome) << c.name;
        Dropped(*window, *data);
        EXPECT_EQ(h.owner.opened,
                  c.welcome ? std::vector<std::string>{h.b} : std::vector<std::string>{})
            << c.name;
    }
}

TEST(HomeWindow, AFailedOpenOfADroppedFileShowsOneFailureDialog) {
    Home h;
    auto window = h.Open();
    h.owner.failOpen = [](const std::string&) { throw IoError("Файл не найден."); };
    std::unique_ptr<QMimeData> data(Uris("file://" + h.a + "\r\n"));
    ASSERT_TRUE(Dragged(*window, *data));
    Dropped(*window, *data);
    ASSERT_TRUE(PumpUntil([&] { return h.owner.opened.size() == 1; }, 3000));
    QtDialogWindow* dialog = ShownDialog();
    ASSERT_NE(dialog, nullptr);
    // Counts the dialogs because ShownDialog would hide a second one: a failure reported twice
    // must not pass.
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<QtDialogWindow*>(w) && w->isVisible())
            ++shown;
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(window->isVisible());
}

TEST(HomeWindow, TheRecentMenuReadsTheWindowOrTheListFile) {
    Home h;
    h.Listed({h.a, h.b});
    // With no window the entries are read from the profile folder. Each is an id with the file
    // name without its extension.
    const auto closed = HomeWindow::MenuEntries(nullptr, h.profile);
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0], std::make_pair(Home::Id(0), std::string("Сыр")));
    Start(HomeWindow::OpenMenuEntry(nullptr, h.owner, h.profile, Home::Id(1)));
    ASSERT_TRUE(PumpUntil([&] { return h.owner.opened.size() == 1; }, 3000));
    EXPECT_EQ(h.owner.opened[0], h.b);
    // An id that is not in the list opens nothing. There is no event to wait for, so the queue is
    // pumped and the count compared.
    Start(HomeWindow::OpenMenuEntry(nullptr, h.owner, h.profile, "nope"));
    Pump();
    EXPECT_EQ(h.owner.opened.size(), 1u);

    auto window = h.Open();
    // Moves the second document to the front without adding an entry. Ids travel with their
    // documents, so the first id still opens the first label below, though it is now second in the
    // menu.
    window->Remember(h.b);
    const auto open = HomeWindow::MenuEntries(window.get(), h.profile);
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].second, "Коробка");
    Start(HomeWindow::OpenMenuEntry(window.get(), h.owner, h.profile, Home::Id(0)));
    ASSERT_TRUE(PumpUntil([&] { return h.owner.opened.size() == 2; }, 3000));
    EXPECT_EQ(h.owner.opened[1], h.a);
}

TEST(HomePaperPreview, ThePaperFitsAndThePictureSitsInside) {
    struct Case {
        QSizeF control;
        QSize picture;
        std::optional<QRectF> paper;
        std::optional<QRectF> inner;
    };
    // The picture is scaled to fit and centred. In the first case the scale is the smaller of
    // 300/50 and 200/50, so 4: the paper is 200 by 200 and starts at x = (300 - 200) / 2 = 50. An
    // inset of 8 on each side leaves 184 for the picture. In the tiny case a quarter of 20 is 5,
    // less than 8, so 5 is used and 10 is left.
    const std::vector<Case> cases = {
        {{300, 200}, {50, 50}, QRectF(50, 0, 200, 200), QRectF(58, 8, 184, 184)},
        {{200, 300}, {100, 50}, QRectF(0, 100, 200, 100), QRectF(8, 108, 184, 84)},
        {{300, 200}, {0, 50}, std::nullopt, std::nullopt},
        {{300, 200}, {50, 0}, std::nullopt, std::nullopt},
        {{0, 200}, {50, 50}, std::nullopt, std::nullopt},
        // A tiny paper keeps a quarter of its side as the inset.
        {{20, 20}, {10, 10}, QRectF(0, 0, 20, 20), QRectF(5, 5, 10, 10)},
    };
    for (const Case& c : cases) {
        const auto placed = HomePaperPreview::Place(c.control, c.picture);
        // Fatal, because the lines below read the expected rectangles, which are there only when a
        // placement is expected.
        ASSERT_EQ(placed.has_value(), c.paper.has_value());
        if (placed) {
            EXPECT_EQ(placed->Paper, *c.paper);
            EXPECT_EQ(placed->Picture, *c.inner);
        }
    }
    EXPECT_EQ(HomePaperPreview::ShadowColor("Dark"), QColor(0, 0, 0, 41));
    EXPECT_EQ(HomePaperPreview::ShadowColor("Gray"), QColor(0x1F, 0x4F, 0x72, 26));
}

TEST(HomePaperPreview, AThemeSwitchRepaintsTheShadowAndAnEmptyPictureDrawsNothing) {
    Home h;
    QImage square(40, 40, QImage::Format_RGB32);
    square.fill(Qt::black);
    HomePaperPreview preview(square, h.styles);
    // At this size the square picture gets paper from x = 50 to 250 with an inset of 8. So x = 150
    // falls on the picture and x = 52 on the white edge of the paper.
    preview.resize(300, 200);
    preview.show();
    Pump();
    EXPECT_EQ(preview.SeenTheme(), "Light");
    // Only the styles are told. The preview has to notice the change by itself, without a call
    // from the test.
    h.styles.SetTheme("Dark");
    Pump();
    EXPECT_EQ(preview.SeenTheme(), "Dark");
    const QImage shot = preview.grab().toImage();
    EXPECT_EQ(shot.pixel(150, 100) & 0xFFFFFF, 0u);        // the picture
    EXPECT_EQ(shot.pixel(52, 100) & 0xFFFFFF, 0xFFFFFFu);  // the paper's inset

    HomePaperPreview empty(QImage(), h.styles);
    empty.resize(300, 200);
    empty.show();
    Pump();
    (void)empty.grab();  // paints without dividing by a zero height
}

}  // namespace
}  // namespace daduz
