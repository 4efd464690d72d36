// The printers window offscreen over a private CUPS scheduler: the list, the label printer
// form's checks, saving, the test label with the orientation answer, and the journal tab.
#include "app/printers/PrintersWindow.h"

#include <QFontMetricsF>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ui/qt/windows/CutTexts.h"
#include "ui/qt/windows/WindowsFixture.h"
#include "core/base/FaultHook.h"
#include "core/storage/Paths.h"
#include "ui/model/layout/ListColumns.h"
#include "ui/qt/PrivateDataRoot.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"
#include "print/runs/PrintersView.h"
#include "print/transport/CupsRawTransport.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_qt::Pump;
using testing_qt::PumpUntil;
using testing_windows::ById;

class PrintersWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        cupsd_ = new test::PrivateCupsd();
        const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/";
        cupsd_->AddQueue("Label", cupsd_->CaptureUri(), ppd + "tspl.ppd");
        cupsd_->AddQueue("Office", cupsd_->CaptureUri(), ppd + "office.ppd");
    }
    static void TearDownTestSuite() {
        delete cupsd_;
        cupsd_ = nullptr;
    }
    void SetUp() override {
        FaultHook::Set([](const std::exception_ptr& failure, std::string_view where) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "fault in " << where << ": " << e.what();
            }
        });
        root_ = fs::path(w_.folder.path().toStdString());
        settingsPath_ = (root_ / "printer-settings.json").string();
        transport_ = std::make_shared<CupsRawTransport>();
    }

    std::unique_ptr<PrintersWindow> Open() {
        auto window = std::make_unique<PrintersWindow>(PrintersWindow::Parts{
            w_.builder, PrinterSettingsStore(settingsPath_), PrintJournal((root_ / "journal.jsonl").string()),
            transport_});
        w_.context.Window(*window, "printers");
        window->show();
        EXPECT_TRUE(PumpUntil([&] { return !window->Loading() && window->Printers().size() >= 2; }, 30000));
        return window;
    }

    // The visible button with this caption in a top-level dialog window.
    static UButton* DialogButton(const std::string& caption) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || !dynamic_cast<QtDialogWindow*>(top)) {
                continue;
            }
            for (UButton* b : top->findChildren<UButton*>()) {
                if (b->isVisible() && b->Daduz() == caption) {
                    return b;
                }
            }
        }
        return nullptr;
    }
    // A flow's button takes no click while its last run still ends (the journal and status
    // it reports after the answer): waits for it to be ready again.
    static void Click(UButton* button) {
        ASSERT_TRUE(PumpUntil([&] { return button->isEnabled() && !UiBuilder::Busy(*button); }, 10000))
            << button->objectName().toStdString();
        button->click();
    }
    static void Press(const std::string& caption) {
        UButton* button = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (button = DialogButton(caption)) != nullptr; }, 5000)) << caption;
        button->click();
    }

    static test::PrivateCupsd* cupsd_;
    testing_windows::Windows w_;
    fs::path root_;
    std::string settingsPath_;
    std::shared_ptr<CupsRawTransport> transport_;
};

test::PrivateCupsd* PrintersWindowTest::cupsd_ = nullptr;

TEST_F(PrintersWindowTest, TheFormChecksSavesAndPrintsTheTestLabel) {
    PrinterSettingsStore(settingsPath_).SetDaduzPrinter("Label");
    {
        auto window = Open();
        EXPECT_EQ(window->Title(), "Принтеры");
        const auto titles = window->RowTitles();
        EXPECT_NE(std::find(titles.begin(), titles.end(), "Label  ★"), titles.end());
        EXPECT_NE(std::find(titles.begin(), titles.end(), "Office"), titles.end());
        ASSERT_EQ(window->Selected(), "Label");
        ASSERT_NE(window->Form(), nullptr);
        EXPECT_EQ(window->StatusText()->Text(), "Настройки ещё не сохранены");

        window->ChooseMedia("Gap");
        window->EditField(DaduzSettingsForm::Gap, "0");
        EXPECT_EQ(window->Form()->Message(DaduzSettingsForm::Gap), "Больше 0 и до 25,4 мм");
        EXPECT_FALSE(window->SaveButton()->isEnabled());
        EXPECT_FALSE(window->TestButton()->isEnabled());
        window->ChooseMedia("Continuous");
        EXPECT_TRUE(window->SaveButton()->isEnabled());

        window->SaveButton()->click();
        EXPECT_TRUE(PumpUntil([&] { return !window->isVisible(); }, 5000));
    }
    const PrinterSettings saved = PrinterSettingsStore(settingsPath_).Read();
    ASSERT_NE(saved.Find("Label"), nullptr);
    EXPECT_EQ(saved.Find("Label")->GapMm, 0);
    EXPECT_EQ(saved.Find("Label")->GapOffsetMm, 0);
    EXPECT_EQ(saved.Find("Label")->Media, MediaSensing::Continuous);
    const int32_t direction = saved.Find("Label")->Direction;

    auto window = Open();
    ASSERT_NE(window->Form(), nullptr);
    EXPECT_EQ(window->StatusText()->Text(), "");
    Click(window->TestButton());
    Press("Напечатать");
    Press("Нет, перевёрнуто");
    EXPECT_TRUE(PumpUntil(
        [&] { return window->StatusText()->Text() == "Напечатайте пробную этикетку ещё раз, чтобы проверить поворот."; },
        10000))
        << window->StatusText()->Text();
    ASSERT_EQ(transport_->Jobs().size(), 1u);
    EXPECT_TRUE(cupsd_->Captured(transport_->Jobs()[0].second));
    EXPECT_EQ(PrinterSettingsStore(settingsPath_).Read().Find("Label")->Direction, 1 - direction);

    // The journal tab follows the journal: it counts the test label and lists it without
    // the window being opened again or another printer chosen.
    ASSERT_NE(window->JournalTab(), nullptr);
    EXPECT_EQ(window->JournalTab()->Daduz(), "Журнал печати, 1");
    // Under the settings, which stay the page shown, the new journal page is hidden.
    const QWidget* journal = window->findChild<QWidget*>("printers.journal.scroll");
    ASSERT_NE(journal, nullptr);
    EXPECT_FALSE(journal->isVisible());
    window->ShowJournal(true);
    const auto rows = window->JournalTexts();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "Пробная этикетка");
    EXPECT_EQ(rows[0][3], "Передано принтеру");
    EXPECT_TRUE(window->JournalTab()->Selected());
    window->ShowJournal(false);
    EXPECT_FALSE(window->JournalTab()->Selected());

    // No label came out: the banner says what to check and which button to press then, on
    // as many lines as its width takes, never cut.
    Click(window->TestButton());
    Press("Напечатать");
    Press("Этикетка не вышла");
    UDaduz* banner = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        banner = ById<UDaduz>(window.get(), "printers.banner");
        return banner && banner->isVisible();
    }, 10000));
    EXPECT_EQ(banner->Text(),
              "Этикетка не вышла. Проверьте питание принтера, крышку и рулон. Затем нажмите «Проверить связь».");
    // The window shown again (the answer's question closed over it) keeps the note.
    window->ShowJournal(true);
    window->ShowJournal(false);
    Pump();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->Text(),
              "Этикетка не вышла. Проверьте питание принтера, крышку и рулон. Затем нажмите «Проверить связь».");
    window->resize(window->minimumWidth(), window->height());
    Pump();
    const QFontMetricsF metrics(banner->TextFont());
    ASSERT_GT(metrics.horizontalAdvance(QString::fromStdString(banner->Text())), banner->width());
    EXPECT_GE(banner->height(), 2 * metrics.lineSpacing() - 1) << banner->width();
    window->close();
}

// The list is built of the design kit's rows, one per queue with its state under the name;
// the journal's columns take the widths the user left under "printers-journal".
TEST_F(PrintersWindowTest, RowsAndJournalColumnsComeFromTheKits) {
    ListColumns::ResetForTesting();
    fs::create_directories(fs::path(Paths::At(ListColumns::kFile)).parent_path());
    std::ofstream(Paths::At(ListColumns::kFile)) << R"({"printers-journal":[200,0,120,150]})";
    {
        std::ofstream(root_ / "journal.jsonl")
            << R"({"time":"2024-05-01T10:00:00Z","job":"test-abc","printer":"Label","copies":1,"state":"Submitted"})"
            << "\n";
    }
    auto window = Open();
    const UButton* row = nullptr;
    for (UButton* b : window->findChildren<UButton*>())
        if (b->Descriptor().Id() == PrintersView::RowId("Office"))
            row = b;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Descriptor().Family(), "row");
    EXPECT_EQ(row->height(), 52);
    std::vector<std::string> texts;
    for (const TokenText* t : row->findChildren<TokenText*>())
        texts.push_back(t->Text());
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Office");
    EXPECT_NE(texts[1].find(", листы, "), std::string::npos) << texts[1];

    ASSERT_EQ(window->Selected(), "Label");
    window->ShowJournal(true);
    Pump();
    const UDaduz* time = nullptr;
    for (QWidget* each : window->findChildren<QWidget*>())
        if (auto* d = dynamic_cast<UDaduz*>(each); d && d->Bound().Descriptor().Id() == "printers.journal.row.0.time")
            time = d;
    ASSERT_NE(time, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return time->isVisible(); }, 3000));
    // The remembered 200 stands for the defined 130; the cell keeps its 8 to the next column.
    EXPECT_EQ(time->width(), 200 - 8);
    window->close();
    ListColumns::ResetForTesting();
}

// At the window's own size, on a desktop font wider than the tests' own, every text the user
// reads is shown whole: the list's failure, and the label printer's form with its captions
// and the test label's advice beside the preview.
TEST_F(PrintersWindowTest, AtItsOwnSizeNoTextIsCut) {
    const testing_windows::WiderFont desktop;
    auto window = Open();
    ASSERT_EQ(window->size(), QSize(920, 640));
    ASSERT_EQ(window->Selected(), "Label");
    const auto checked = [&] {
        for (const TokenText* t : window->findChildren<TokenText*>())
            if (t->Text().ends_with("проверка состояния"))
                return false;
        return true;
    };
    ASSERT_TRUE(PumpUntil(checked, 10000));
    Pump();
    // A list row's texts are cut with "…" at its edge, as every list row's are: the rows are
    // left out.
    EXPECT_EQ(testing_windows::CutTexts(*window, [](const QWidget& text) {
                  for (const QWidget* at = text.parentWidget(); at; at = at->parentWidget())
                      if (const auto* row = dynamic_cast<const UButton*>(at); row && row->Descriptor().Family() == "row")
                          return true;
                  return false;
              }),
              std::vector<std::string>{});
    window->close();
}

// A journal that cannot be read (a FIFO, a link) counts no entries and shows the empty
// journal; the window is not held up by it.
TEST_F(PrintersWindowTest, AnUnreadableJournalShowsNoEntries) {
    const fs::path journal = root_ / "journal.jsonl";
    const fs::path real = root_ / "real.jsonl";
    std::ofstream(real) << R"({"time":"2024-05-01T10:00:00Z","job":"test-a","printer":"Label","copies":1})" << "\n";
    for (const char* kind : {"fifo", "link"}) {
        SCOPED_TRACE(kind);
        fs::remove(journal);
        if (std::string(kind) == "fifo")
            ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
        else
            fs::create_symlink(real, journal);
        auto window = Open();
        ASSERT_NE(window->JournalTab(), nullptr);
        EXPECT_EQ(window->JournalTab()->Daduz(), "Журнал печати, 0");
        window->ShowJournal(true);
        EXPECT_TRUE(window->JournalTexts().empty());
        window->ShowJournal(false);
        window->close();
    }
}

// Escape closes the window as its close button does: at once with nothing edited, after
// the unsaved-settings question otherwise, and "Отмена" keeps it open with the edit.
TEST_F(PrintersWindowTest, EscapeClosesThroughTheUnsavedQuestion) {
    {
        auto window = Open();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_TRUE(PumpUntil([&] { return !window->isVisible(); }, 3000));
    }
    auto window = Open();
    ASSERT_NE(window->Form(), nullptr);
    window->ChooseExit(window->Form()->ExitKey() == "bottom" ? "top" : "bottom");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QtDialogWindow* question = testing_windows::Windows::WaitShown("Настройки принтера");
    ASSERT_NE(question, nullptr);
    Press("Отмена");
    EXPECT_TRUE(PumpUntil([] { return testing_windows::Windows::Shown("Настройки принтера") == nullptr; }, 5000));
    Pump();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Form()->Differs());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    Press("Не сохранять");
    EXPECT_TRUE(PumpUntil([&] { return !window->isVisible(); }, 5000));
}

TEST_F(PrintersWindowTest, LeavingAnEditedFormAsksAndCancelKeepsIt) {
    auto window = Open();
    ASSERT_EQ(window->Selected(), "Label");
    window->ChooseExit(window->Form()->ExitKey() == "bottom" ? "top" : "bottom");
    EXPECT_EQ(window->StatusText()->Text(), "Есть несохранённые изменения");
    Start(window->SelectAfterAsking("Office"), Executor::Current());
    ASSERT_TRUE(PumpUntil([] { return testing_windows::Windows::Shown("Настройки принтера") != nullptr; }, 5000));
    Press("Отмена");
    EXPECT_TRUE(PumpUntil([] { return testing_windows::Windows::Shown("Настройки принтера") == nullptr; }, 5000));
    Pump();
    EXPECT_EQ(window->Selected(), "Label");
    ASSERT_NE(window->Form(), nullptr);
    EXPECT_TRUE(window->Form()->Differs());

    // An office printer shows only its caption: no form, no test label, no save.
    Start(window->SelectAfterAsking("Office"), Executor::Current());
    Press("Не сохранять");
    EXPECT_TRUE(PumpUntil([&] { return window->Selected() == "Office"; }, 5000));
    EXPECT_EQ(window->Form(), nullptr);
    EXPECT_FALSE(window->SaveButton()->isEnabled());
    window->close();
}

// Damaged settings: the window works on empty settings and leaves the file as it is until
// the user saves; the save keeps the damaged file beside and writes the new profile.
TEST_F(PrintersWindowTest, ADamagedSettingsFileIsReplacedOnlyBySaving) {
    {
        std::ofstream(settingsPath_) << "{\"version\":";
    }
    auto window = Open();
    ASSERT_NE(window->Form(), nullptr);
    std::ifstream in(settingsPath_);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "{\"version\":");
    window->SaveButton()->click();
    EXPECT_TRUE(PumpUntil([&] { return !window->isVisible(); }, 5000));
    EXPECT_NE(PrinterSettingsStore(settingsPath_).Read().Find(window->Selected().value_or("")), nullptr);
    int kept = 0;
    for (const auto& e : fs::directory_iterator(root_)) {
        kept += e.path().filename().string().starts_with("printer-settings.json.damaged-");
    }
    EXPECT_EQ(kept, 1);
}

}  // namespace
}  // namespace daduz
