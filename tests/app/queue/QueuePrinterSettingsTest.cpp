// The print screen's label printer settings over a private CUPS scheduler: the test label
// reaching a capture queue, the question when changed settings would be left behind, and a
// save over a settings file that cannot be read.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QTest>

#include <ZXing/BarcodeFormat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/queue/PrintMode.h"
#include "core/base/Errors.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "output/FakeOutputData.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/sheets/PrintAdapters.h"
#include "print/transport/CupsRawTransport.h"
#include "print/transport/PrintJournal.h"
#include "ui/qt/PrivateDataRoot.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing::FakeOutputData;
using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

constexpr const char* kQuestion = "Сохранить настройки принтера?";

class QueuePrinterSettingsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        cupsd_ = new test::PrivateCupsd();
        const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/";
        cupsd_->AddQueue("Label", cupsd_->CaptureUri(), ppd + "tspl.ppd");
        cupsd_->AddQueue("Second", cupsd_->CaptureUri(), ppd + "tspl.ppd");
    }
    static void TearDownTestSuite() {
        delete cupsd_;
        cupsd_ = nullptr;
    }
    void SetUp() override {
        w_.owner.resize(1000, 700);
        Pump();
        settings_ = Paths::At(PrinterSettingsStore::kFile);
        journal_ = Paths::At(PrintJournal::kFile);
        fs::remove(settings_);
        fs::remove(journal_);
        transport_ = std::make_shared<CupsRawTransport>();
    }
    std::unique_ptr<PrintMode> Open(const std::string& printer = "Label") {
        PrintModeHost host;
        host.Builder = &w_.builder;
        host.Main = &w_.owner;
        host.Data = [this] { return &data_; };
        host.LabelOpen = [] { return true; };
        host.Tabs = [] {
            return std::vector<std::pair<std::string, std::shared_ptr<const JsonValue>>>{
                {"tab-1", std::make_shared<const JsonValue>(StrictJson::ParseDocument(
                              R"({"id":"a","title":"Сыр","daduz":{"widthMM":58,"heightMM":40}})"))}};
        };
        host.CurrentTab = [] { return std::string("tab-1"); };
        host.RefreshTables = [](UiWindow&, std::function<bool()> still, std::vector<JsonValue>,
                                OutputTables::Accepted*) -> Task<bool> { co_return still(); };
        host.Targets = [] { return PrintAdapters::Targets(); };
        // A check may still run on the pool when the test ends: it counts into a counter of
        // its own, never into the fixture.
        host.Unreachable = [checks = checks_](const PrintTarget& target) {
            std::optional<std::string> problem = PrintAdapters::Unreachable(target);
            ++*checks;
            return problem;
        };
        host.Transport = transport_;
        auto mode = std::make_unique<PrintMode>(std::move(host));
        mode->Toggle();
        screen_ = Windows::WaitShown("Печать");
        EXPECT_NE(screen_, nullptr);
        mode->ChoosePrinter(printer);
        EXPECT_TRUE(PumpUntil([&] { return Field("width") != nullptr; }, 5000));
        return mode;
    }
    UField* Field(const std::string& name) {
        return screen_ ? ById<UField>(screen_, "editor.print.queue.settings." + name) : nullptr;
    }
    UButton* Button(const std::string& name) {
        return screen_ ? ById<UButton>(screen_, "editor.print.queue.settings." + name) : nullptr;
    }
    std::string Status() {
        auto* status = screen_ ? ById<UDaduz>(screen_, "editor.print.queue.settings.status") : nullptr;
        return status ? status->Text() : "(none)";
    }
    // The visible button with this caption in a dialog other than the print screen.
    static UButton* DialogButton(const std::string& caption) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<QtDialogWindow*>(top);
            if (!dialog || !dialog->isVisible() || dialog->Tag() == PrintMode::kWindowId)
                continue;
            for (UButton* b : top->findChildren<UButton*>())
                if (b->isVisible() && b->Daduz() == caption)
                    return b;
        }
        return nullptr;
    }
    static bool Asked(const std::string& text) {
        return PumpUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = dynamic_cast<QtDialogWindow*>(top);
                if (!dialog || !dialog->isVisible() || dialog->Tag() == PrintMode::kWindowId)
                    continue;
                for (QWidget* each : top->findChildren<QWidget*>()) {
                    if (each->isVisible() && Said(each).find(text) != std::string::npos)
                        return true;
                }
            }
            return false;
        }, 5000);
    }
    // The text a label of the kits shows; empty for other widgets.
    static std::string Said(QWidget* widget) {
        if (auto* d = dynamic_cast<UDaduz*>(widget))
            return d->Text();
        if (auto* t = dynamic_cast<TokenText*>(widget))
            return t->Text();
        if (auto* l = dynamic_cast<QLabel*>(widget))
            return l->text().toStdString();
        return widget->accessibleName().toStdString();
    }
    // What the dialogs over the print screen say, for a failure's message.
    static std::string Dialogs() {
        std::string texts;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<QtDialogWindow*>(top);
            if (!dialog || !dialog->isVisible() || dialog->Tag() == PrintMode::kWindowId)
                continue;
            texts += "[" + dialog->Title() + "]";
            for (QWidget* each : top->findChildren<QWidget*>())
                if (each->isVisible() && !Said(each).empty())
                    texts += " " + Said(each);
            for (UButton* b : top->findChildren<UButton*>())
                if (b->isVisible())
                    texts += " <" + b->Daduz() + ">";
        }
        return texts;
    }
    static void Press(const std::string& caption) {
        UButton* button = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (button = DialogButton(caption)) != nullptr; }, 5000))
            << caption << " in " << Dialogs();
        button->click();
        // The dialog goes before the next step looks for the next one.
        ASSERT_TRUE(PumpUntil([&] { return DialogButton(caption) == nullptr; }, 5000)) << caption;
    }
    bool ScreenStays() {
        Pump();
        return Windows::Shown("Печать") != nullptr;
    }

    static test::PrivateCupsd* cupsd_;
    Windows w_;
    FakeOutputData data_;
    std::string settings_;
    std::string journal_;
    std::shared_ptr<CupsRawTransport> transport_;
    QtDialogWindow* screen_ = nullptr;
    std::shared_ptr<std::atomic<int>> checks_ = std::make_shared<std::atomic<int>>(0);
};

test::PrivateCupsd* QueuePrinterSettingsTest::cupsd_ = nullptr;

TEST_F(QueuePrinterSettingsTest, TheTestLabelReachesTheQueueAndTheFlipIsStored) {
    auto mode = Open();
    ASSERT_NE(Button("test"), nullptr);
    EXPECT_EQ(Status(), "Настройки ещё не сохранены");
    Button("test")->click();
    Press("Напечатать");
    Press("Нет, перевёрнуто");
    ASSERT_TRUE(PumpUntil([&] {
        return Status() == "Напечатайте пробную этикетку ещё раз, чтобы проверить поворот.";
    }, 15000)) << Status();

    ASSERT_EQ(transport_->Jobs().size(), 1u);
    const std::optional<std::string> job = cupsd_->Captured(transport_->Jobs()[0].second);
    ASSERT_TRUE(job);
    EXPECT_EQ(test::TsplLabelTexts(*job, ZXing::BarcodeFormat::DataMatrix),
              std::vector<std::string>{"010460000000000821ABC123\x1D" "93Ab1c"});
    std::ifstream journal(journal_);
    std::stringstream lines;
    lines << journal.rdbuf();
    EXPECT_NE(lines.str().find("Label"), std::string::npos) << lines.str();

    // The save before the test stored the model's profile; the answer turned it.
    const PrinterSettings read = PrinterSettingsStore(settings_).Read();
    const DaduzPrinterProfile* stored = read.Find("Label");
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(mode->QueueTarget());
    ASSERT_TRUE(mode->QueueTarget()->Saved);
    EXPECT_EQ(mode->QueueTarget()->Saved->Direction, stored->Direction);
    EXPECT_FALSE(mode->Settings().Changed());
}

// Closing with an invalid field asks; "Сохранить" cannot save it and the screen stays, so
// does "Отмена"; a valid change dropped lets it close.
TEST_F(QueuePrinterSettingsTest, ClosingWithChangedSettingsAsksAndKeepsTheScreenUnlessTheyGo) {
    auto mode = Open();
    Field("width")->SetText("250");
    ASSERT_TRUE(mode->Settings().Invalid());
    EXPECT_FALSE(ById<UButton>(screen_, "editor.print.queue.go")->isEnabled());
    screen_->Close();
    ASSERT_TRUE(Asked(kQuestion));
    Press("Сохранить");
    EXPECT_TRUE(ScreenStays());
    EXPECT_TRUE(mode->On());
    EXPECT_FALSE(fs::exists(settings_));

    screen_->Close();
    ASSERT_TRUE(Asked(kQuestion));
    Press("Отмена");
    EXPECT_TRUE(ScreenStays());

    Field("width")->SetText("50");
    ASSERT_FALSE(mode->Settings().Invalid());
    ASSERT_TRUE(mode->Settings().Unsaved());
    // The queue prints with what is typed until it is saved.
    ASSERT_TRUE(mode->QueueTarget()->Saved);
    EXPECT_EQ(mode->QueueTarget()->Saved->DaduzWidthMm, 50);
    screen_->Close();
    ASSERT_TRUE(Asked(kQuestion));
    Press("Не сохранять");
    EXPECT_TRUE(PumpUntil([&] { return !mode->On(); }, 5000));
    EXPECT_FALSE(fs::exists(settings_));
}

// A quit leaves print mode first: "Отмена" keeps the screen and stops the quit.
TEST_F(QueuePrinterSettingsTest, AQuitNeverClosesTheScreenAgainstTheAnswer) {
    auto mode = Open();
    Field("speed")->SetText("3");
    ASSERT_TRUE(mode->Settings().Unsaved());
    std::optional<bool> left;
    Start([](PrintMode& m, std::optional<bool>& out) -> Task<void> { out = co_await m.Leave(); }(*mode, left));
    ASSERT_TRUE(Asked(kQuestion));
    Press("Отмена");
    ASSERT_TRUE(PumpUntil([&] { return left.has_value(); }, 5000));
    EXPECT_FALSE(*left);
    EXPECT_TRUE(ScreenStays());

    left.reset();
    Start([](PrintMode& m, std::optional<bool>& out) -> Task<void> { out = co_await m.Leave(); }(*mode, left));
    Press("Сохранить");
    ASSERT_TRUE(PumpUntil([&] { return left.has_value(); }, 5000));
    EXPECT_TRUE(*left);
    EXPECT_TRUE(PumpUntil([&] { return !mode->On(); }, 5000));
    const PrinterSettings read = PrinterSettingsStore(settings_).Read();
    const DaduzPrinterProfile* stored = read.Find("Label");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->SpeedIps, 3);
}

TEST_F(QueuePrinterSettingsTest, AnotherPrinterWithChangesAsksAndCancelKeepsBoth) {
    auto mode = Open();
    Field("density")->SetText("12");
    ASSERT_TRUE(mode->Settings().Unsaved());
    mode->ChoosePrinter("Second");
    ASSERT_TRUE(Asked(kQuestion));
    Press("Отмена");
    Pump();
    EXPECT_EQ(mode->QueuePrinter(), "Label");
    ASSERT_TRUE(mode->Settings().Unsaved());
    EXPECT_EQ(mode->Settings().Unsaved()->Density, 12);

    mode->ChoosePrinter("Second");
    Press("Не сохранять");
    EXPECT_TRUE(PumpUntil([&] { return mode->QueuePrinter() == "Second"; }, 5000));
    EXPECT_FALSE(mode->Settings().Unsaved());
}

// A settings file of another version cannot be written over: the failure shows and the
// changes stay unsaved.
TEST_F(QueuePrinterSettingsTest, SavingOverAnUnreadableFileShowsTheFailureAndKeepsTheChanges) {
    auto mode = Open();
    fs::create_directories(fs::path(settings_).parent_path());
    std::ofstream(settings_) << R"({"version":99})";
    Field("height")->SetText("30");
    ASSERT_TRUE(mode->Settings().Unsaved());
    Button("save")->click();
    // The store's own error in its Russian words.
    ASSERT_TRUE(PumpUntil([&] { return Dialogs().find("Файл настроек принтеров повреждён") != std::string::npos; },
                          5000))
        << Dialogs();
    try {
        PrinterSettingsStore(settings_).Read();
        ADD_FAILURE() << "a settings file of version 99 was read";
    } catch (const PraloError& error) {
        EXPECT_EQ(error.Code(), "PRINTER_SETTINGS");
    }
    Press("Понятно");
    EXPECT_TRUE(mode->Settings().Unsaved());
    EXPECT_EQ(Status(), "Не сохранено: только для этой печати");
    std::ifstream in(settings_);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), R"({"version":99})");
}

// A stopped queue: the link says so, the banner shows why, and the body opens by itself
// once; folded again, a later check does not open it again.
// The default check's caption wraps beside its box and a press on it ticks the check: the
// settings file then names the printer as the label printer.
TEST_F(QueuePrinterSettingsTest, APressOnTheDefaultCaptionTicksTheCheck) {
    auto mode = Open();
    ASSERT_NE(screen_, nullptr);
    UButton* check = Button("default");
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->Selected());
    EXPECT_EQ(check->width(), 22);
    TokenText* caption = nullptr;
    for (TokenText* text : screen_->findChildren<TokenText*>())
        if (text->Text() == "Использовать по умолчанию для этикеток")
            caption = text;
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->parentWidget(), check->parentWidget());
    QTest::mouseClick(caption, Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] {
        try {
            return PrinterSettingsStore(settings_).Read().DaduzPrinter == "Label";
        } catch (const std::exception&) {
            return false;
        }
    }, 5000));
    EXPECT_TRUE(PumpUntil([&] {
        UButton* now = Button("default");
        return now && now->Selected();
    }, 5000));
}

TEST_F(QueuePrinterSettingsTest, AStoppedQueueUnfoldsTheSettingsOnce) {
    cupsd_->Tool({"/usr/sbin/cupsdisable", "Second"});
    auto mode = Open("Second");
    auto linkText = [&] {
        auto* link = ById<UDaduz>(screen_, "editor.print.queue.printer.link");
        return link ? link->Text() : std::string("(none)");
    };
    EXPECT_TRUE(PumpUntil([&] { return linkText().find(", не отвечает") != std::string::npos; }, 5000))
        << linkText();
    ASSERT_TRUE(PumpUntil([&] { return mode->Settings().Unfolded(); }, 5000));
    ASSERT_TRUE(PumpUntil([&] {
        auto* banner = ById<UDaduz>(screen_, "editor.print.queue.settings.banner");
        return banner && banner->isVisibleTo(screen_) && !banner->Text().empty();
    }, 5000));
    // Longer than the side's column is wide: on several lines, read to its end.
    {
        Pump();
        auto* banner = ById<UDaduz>(screen_, "editor.print.queue.settings.banner");
        const QFontMetricsF metrics(banner->TextFont());
        ASSERT_GT(metrics.horizontalAdvance(QString::fromStdString(banner->Text())), banner->width());
        EXPECT_GE(banner->height(), 2 * metrics.lineSpacing() - 1) << banner->Text();
    }

    ById<UButton>(screen_, "editor.print.queue.settings.head")->click();
    ASSERT_TRUE(PumpUntil([&] { return !mode->Settings().Unfolded(); }, 3000));
    // A press asks afresh, even while the fold's own check still runs.
    const int before = *checks_;
    Button("check")->click();
    ASSERT_TRUE(PumpUntil([&] { return *checks_ > before; }, 5000));
    Pump();
    EXPECT_FALSE(mode->Settings().Unfolded());
    cupsd_->Tool({"/usr/sbin/cupsenable", "Second"});
}

}  // namespace
}  // namespace daduz
