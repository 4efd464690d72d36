/*
 * Drives the marking-codes window as a user would: each test opens it, acts through LoadPath, a
 * click or a second store object, and reads back widgets found by object name. Loading and store
 * reads run as tasks on the event loop, so a test pumps until an effect shows before checking it.
 * StoreReads() tells how often the window has gone to the store, and the fixture gathers the
 * window's notes. Open() has to come first, because window_ is null until then.
 */
#include "app/marking/HonestCodesWindow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "codes/HonestFiles.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "integrations/base/IntegrationsTestSupport.h"
#include "marking/HonestCodesView.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/model/icons/VectorIcons.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

const std::string kSample = DADUZ_TEST_DATA "/codes/sample-codes.txt";

// The failure a task ended with ("ok" when none).
std::string Outcome(Task<void> task) {
    // Shared with the task, which may still be running when the wait below gives up after 30
    // seconds. An empty text means it has not ended.
    auto result = std::make_shared<std::string>();
    // The lambda captures nothing and takes both values as parameters, because a coroutine keeps
    // its parameters in its own frame, while captures would die with the lambda when Outcome
    // returns.
    auto body = [](Task<void> t, std::shared_ptr<std::string> out) -> Task<void> {
        try {
            co_await std::move(t);
            *out = "ok";
        } catch (const std::exception& error) {
            *out = error.what();
        }
    };
    Start(body(std::move(task), result));
    PumpUntil([&] { return !result->empty(); }, 30000);
    return *result;
}

class HonestCodesWindowTest : public testing::IntegrationsHome {
  protected:
    void SetUp() override {
        IntegrationsHome::SetUp();
        HonestCodeStore::InvalidateSnapshot();
        w_ = std::make_unique<Windows>();
    }
    void TearDown() override {
        // The window goes before the builder and owner it was made with, and before the fixture
        // its note callback points to.
        window_.reset();
        w_.reset();
        IntegrationsHome::TearDown();
    }
    QtDialogWindow* Open() {
        window_ = std::make_unique<HonestCodesWindow>(w_->builder, HonestCodeStore(), nullptr,
                                                      [this](const std::string& note) { notes_.push_back(note); });
        Start(window_->Open(w_->owner));
        return Windows::WaitShown("Коды маркировки");
    }
    std::string Summary(QWidget* window) {
        // A missing, hidden or blank label all give "", so only a non-empty summary proves that
        // something was loaded.
        auto* label = ById<UDaduz>(window, "honest-codes.summary");
        return label && label->isVisibleTo(window) ? label->Text() : "";
    }

    std::unique_ptr<Windows> w_;
    std::unique_ptr<HonestCodesWindow> window_;
    std::vector<std::string> notes_;
};

TEST_F(HonestCodesWindowTest, AnEmptyStoreShowsTheEmptyStateAndALoadedFileItsCounts) {
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_GE(window->minimumWidth(), 1000);
    // Everything lies inside the window, 20 from its right edge: "Повторная печать", the
    // list's frame and "Готово".
    Pump();
    // The button's right edge is mapped into window coordinates: in a window 1000 wide it may lie
    // at 980 at most.
    for (const char* id : {"honest-codes.journal", "honest-codes.done"}) {
        auto* button = ById<QWidget>(window, id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_LE(button->mapTo(window, QPoint(button->width(), 0)).x(), window->width() - 20)
            << id << " in a window " << window->width() << " wide";
    }
    // Every icon a button asks for is drawn ("Загрузить файл" asked for one the set lacks).
    for (UButton* button : window->findChildren<UButton*>())
        if (button->Icon())
            for (const char* theme : {"dark", "light"})
                EXPECT_FALSE(VectorIcons::Get(theme, *button->Icon()).IsEmpty())
                    << button->objectName().toStdString() << ": " << *button->Icon();
    for (QWidget* frame : window->findChildren<TokenBox*>())
        EXPECT_LE(frame->mapTo(window, QPoint(frame->width(), 0)).x(), window->width())
            << frame->objectName().toStdString();
    // The summary is also "" before anything is read, so the next check means something only once
    // the window has been to the store.
    ASSERT_TRUE(PumpUntil([&] { return ById<QWidget>(window, "honest-codes.summary") != nullptr && window_->StoreReads() >= 2; }, 5000));
    EXPECT_EQ(Summary(window), "");
    EXPECT_FALSE(ById<QWidget>(window, "honest-codes.remove")->isEnabled());

    EXPECT_EQ(Outcome(window_->LoadPath(kSample)), "ok");
    // The end of the load does not promise a redrawn summary, so the label gets its own wait.
    ASSERT_TRUE(PumpUntil([&] { return !Summary(window).empty(); }, 5000));
    EXPECT_TRUE(Summary(window).starts_with("Товаров: 1 · свободных кодов: ")) << Summary(window);
    ASSERT_NE(ById<UDaduz>(window, "honest-codes.row.0.gtin"), nullptr);
    EXPECT_EQ(ById<UDaduz>(window, "honest-codes.row.0.gtin")->Text(), "04600000000008");
    EXPECT_EQ(notes_.size(), 1u);
}

TEST_F(HonestCodesWindowTest, FilesThatAreNoPlainFilesOrTooLargeAreRefusedBeforeAnyRead) {
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);
    const fs::path folder = Root() / "files";
    fs::create_directories(folder);

    // One byte over 64 MiB is refused before reading (the boundary itself is the rule's test).
    const fs::path largest = folder / "largest.txt";
    { std::ofstream(largest) << ""; }
    // Resizing sets the length without writing 64 MiB of data. It needs an existing, closed file,
    // hence the block around the stream above.
    fs::resize_file(largest, HonestCodesView::kMaxFileBytes + 1);
    EXPECT_EQ(Outcome(window_->LoadPath(largest.string())), "Файл кодов больше 64 МБ");

    const fs::path fifo = folder / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer comes, and this one has none, so
    // the file's type must be known before it is opened.
    EXPECT_NE(Outcome(window_->LoadPath(fifo.string())), "ok") << "a pipe is never opened";
    EXPECT_NE(Outcome(window_->LoadPath(folder.string())), "ok");
    const fs::path link = folder / "link.txt";
    fs::create_symlink(kSample, link);
    const std::string linked = Outcome(window_->LoadPath(link.string()));
    // Following the link or refusing it both pass; the outcome is only printed if more than one
    // file ended up in the store.
    EXPECT_TRUE(HonestCodeStore().AllFiles().size() <= 1u) << linked;
    EXPECT_EQ(Outcome(window_->LoadPath("")), "LOCAL_FILE_REQUIRED: ");
}

TEST_F(HonestCodesWindowTest, AStoreChangedElsewhereShowsWithoutBeingAsked) {
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);
    // The opening reads must be over before the baseline is taken, or a late one would look like a
    // read by the watch.
    ASSERT_TRUE(PumpUntil([&] { return window_->StoreReads() >= 2; }, 5000));
    // With nothing changed the watch reads nothing.
    const int64_t reads = window_->StoreReads();
    // The condition is never true, so this just runs the event loop for 1.2 seconds and gives the
    // watch time to act.
    PumpUntil([] { return false; }, 1200);
    EXPECT_EQ(window_->StoreReads(), reads);

    // Another writer imports a file: the window follows within the watch's period.
    const HonestCodeStore store;
    const auto lines = HonestCodeStore::ReadCodeFile(kSample);
    // Goes straight to the store and not through LoadPath, so the window can learn of it only by
    // watching.
    store.Import("sample-codes.txt", lines, HonestFiles::Source("sample-codes.txt", "", kSample), {}, {});
    ASSERT_TRUE(PumpUntil([&] { return !Summary(window).empty(); }, 5000));
    EXPECT_GT(window_->StoreReads(), reads);
}

}  // namespace
}  // namespace daduz

namespace daduz {
namespace {

// "Загрузить файл" opens the file panel on the code files' filter, with every file offered
// beside it; closing the panel loads nothing.
TEST_F(HonestCodesWindowTest, TheFilePanelOffersCodeFilesAndAllFiles) {
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return window_->StoreReads() >= 1; }, 5000));
    auto* load = ById<UButton>(window, "honest-codes.load");
    ASSERT_NE(load, nullptr);
    load->click();
    QWidget* panel = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        // The panel is a top-level window of its own, so it is searched for across the
        // application.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "native.open" && w->isVisible())
                panel = w;
        return panel != nullptr;
    }, 5000));
    EXPECT_EQ(panel->windowTitle().toStdString(), "Файл кодов «Честного знака»");
    // This object name comes from Qt's own widget-based file dialog; a platform's native panel has
    // no such child to find.
    auto* types = panel->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    std::vector<std::string> filters;
    for (int i = 0; i < types->count(); ++i)
        filters.push_back(types->itemText(i).toStdString());
    // Comparing the whole list fixes the order too: the code files' filter stands first, where
    // QFileDialog starts by default.
    EXPECT_EQ(filters, (std::vector<std::string>{"Коды: текст, CSV или PDF (*.txt *.csv *.tsv *.pdf)",
                                                 "Все файлы (*)"}));
    panel->close();
    Pump();
    EXPECT_TRUE(notes_.empty());
}

}  // namespace
}  // namespace daduz
