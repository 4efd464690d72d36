#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "app/queue/PrintMode.h"
#include "core/json/StrictJson.h"
#include "output/FakeOutputData.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/model/layout/ListColumns.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing::FakeOutputData;
using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

JsonValue Label(const std::string& id, const std::string& title) {
    JsonValue label = JsonValue::MakeObject();
    label.Set("id", JsonValue::String(id));
    label.Set("title", JsonValue::String(title));
    return label;
}

// A label whose text shows the article column of its table.
JsonValue ArticleLabel(const std::string& id) {
    return StrictJson::ParseDocument(
        R"({"id":")" + id + R"(","title":"Чай","elements":[{"id":"t","kind":"text","text":"{Артикул}"}],)"
        R"("variables":[{"id":"1","name":"Артикул","kind":"column","column":"Артикул"}]})");
}

TableData Products(const std::vector<std::string>& quantities) {
    std::vector<TableData::Row> rows;
    TableData::Numbers sourceRows;
    for (size_t i = 0; i < quantities.size(); ++i) {
        rows.push_back({"A-" + std::to_string(i + 1), quantities[i]});
        sourceRows.push_back(static_cast<int32_t>(i + 2));
    }
    return TableData::Make({"Артикул", "Кол-во"}, std::move(rows), std::move(sourceRows));
}

class PrintModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        w_.owner.resize(1000, 700);
        Pump();
        tabs_ = {{"tab-1", std::make_shared<const JsonValue>(Label("a", "Сыр"))},
                 {"tab-2", std::make_shared<const JsonValue>(Label("b", "Молоко"))}};
    }
    std::unique_ptr<PrintMode> Make() {
        PrintModeHost host;
        host.Builder = &w_.builder;
        host.Main = &w_.owner;
        host.Data = [this] { return &data_; };
        host.LabelOpen = [this] { return open_; };
        host.Tabs = [this] { return tabs_; };
        host.CurrentTab = [this] { return current_; };
        host.SwitchTab = [this](const std::string& tab) { current_ = tab; };
        host.Status = [this](const std::string& text) { status_ = text; };
        host.Error = [](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
        };
        host.RefreshTables = [this](UiWindow&, std::function<bool()> still, std::vector<JsonValue> documents,
                                    OutputTables::Accepted*) -> Task<bool> {
            checked_ = documents.size();
            co_return tablesGo_ && still();
        };
        if (prepareLabels_) {
            // Each prepared label carries its number in the run as its title, from the
            // counter's next number on.
            host.Prepare = [this](const std::vector<const JsonValue*>& documents) {
                ++prepared_;
                auto labels = std::make_shared<PreparedLabels>();
                for (size_t i = 0; i < documents.size(); ++i) {
                    JsonValue label = *documents[i];
                    label.Set("title", JsonValue::String(std::to_string(nextNumber_ + int(i))));
                    labels->Templates.push_back(std::move(label));
                    labels->TemplateOf.push_back(static_cast<uint32_t>(i));
                }
                labels->Takes.AddEmpty(documents.size());
                return labels;
            };
            host.Render = [this](const JsonValue& label, int64_t step) -> std::optional<std::vector<uint8_t>> {
                rendered_.push_back(label.Find("title")->AsString() + "+" + std::to_string(step));
                return std::nullopt;
            };
        }
        host.Targets = [this] { return targets_; };
        host.PresetPrinter = [this] { return presetPrinter_; };
        host.LastPrinter = [this] { return lastPrinter_; };
        host.Unreachable = [this](const PrintTarget& target) -> std::optional<std::string> {
            const int check = ++checks_;
            // The first check waits for the test, while the printer is still off.
            if (holdFirst_ && check == 1) {
                const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!released_ && std::chrono::steady_clock::now() < give)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return std::string("Принтер выключен");
            }
            if (target.Queue() == "Silent")
                return std::string("Принтер не отвечает");
            return std::nullopt;
        };
        return std::make_unique<PrintMode>(std::move(host));
    }
    static PrintTarget Target(const std::string& queue, const std::string& uri) {
        PrintTarget target;
        target.Printer.Queue = queue;
        target.Printer.DisplayName = queue;
        target.Printer.DeviceUri = uri;
        target.Direct = true;
        return target;
    }
    QtDialogWindow* Screen() { return Windows::WaitShown("Печать"); }
    // One label bound to the table's articles, its rows printed: the screen opened.
    QtDialogWindow* OpenOverRows(PrintMode& mode, TableData table) {
        data_.library = {FakeOutputData::Record("src", "Товары.csv", "s1")};
        data_.sources["a"] = FakeOutputData::Choice("src");
        data_.table = std::move(table);
        tabs_ = {{"tab-1", std::make_shared<const JsonValue>(ArticleLabel("a"))}};
        mode.State().source = "src";
        mode.Toggle();
        return Screen();
    }
    std::string Summary(QWidget* screen) {
        auto* summary = ById<UDaduz>(screen, "editor.print.queue.summary");
        return summary ? summary->Text() : "(none)";
    }
    std::string Caption(QWidget* screen) {
        auto* go = ById<UButton>(screen, "editor.print.queue.go");
        return go ? go->Daduz() : "(none)";
    }
    // Waits for the rebuild a press posts.
    bool SummaryBecomes(QWidget* screen, const std::string& text) {
        return PumpUntil([&] { return Summary(screen) == text; }, 3000);
    }

    Windows w_;
    FakeOutputData data_;
    std::vector<std::pair<std::string, std::shared_ptr<const JsonValue>>> tabs_;
    std::string current_ = "tab-1";
    bool open_ = true;
    bool tablesGo_ = true;
    size_t checked_ = 0;
    std::string status_;
    std::vector<PrintTarget> targets_;
    std::atomic<int> checks_{0};
    bool holdFirst_ = false;
    std::atomic<bool> released_{false};
    bool prepareLabels_ = false;
    std::optional<std::string> presetPrinter_;
    std::optional<std::string> lastPrinter_;
    int prepared_ = 0;
    int nextNumber_ = 1;
    std::vector<std::string> rendered_;
};

TEST_F(PrintModeTest, TheScreenFollowsTheMainWindowAndTogglingOrClosingLeaves) {
    auto mode = Make();
    mode->Toggle();
    QtDialogWindow* screen = Screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(mode->On());
    EXPECT_EQ(mode->Screen(), screen);
    EXPECT_EQ(screen->Tag(), "print-screen");
    // The size rule itself is the pure one's; the offscreen screen is too small to show it.
    EXPECT_EQ(screen->minimumWidth(), 860);
    EXPECT_EQ(screen->minimumHeight(), 520);
    EXPECT_NE(mode->Accepted(), nullptr);
    // The table check ran over both labels and cleared the loading flag.
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading(); }, 3000));
    EXPECT_EQ(checked_, 2u);

    mode->Toggle();
    ASSERT_TRUE(PumpUntil([&] { return Windows::Shown("Печать") == nullptr; }, 3000));
    EXPECT_FALSE(mode->On());
    EXPECT_EQ(mode->Screen(), nullptr);
    EXPECT_EQ(mode->Accepted(), nullptr);

    // The window's own close leaves the same way, its content let go once the close is
    // over, and a new screen opens after it.
    mode->Toggle();
    screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return screen->findChild<QWidget*>("editor.print.queue.labels") != nullptr; }, 3000));
    QPointer<QWidget> content = screen->findChild<QWidget*>("editor.print.queue.labels");
    screen->Close();
    ASSERT_TRUE(PumpUntil([&] { return !mode->On(); }, 3000));
    EXPECT_TRUE(PumpUntil([&] { return content.isNull(); }, 3000));
    mode->Toggle();
    ASSERT_NE(Screen(), nullptr);
    EXPECT_TRUE(mode->On());
}

TEST_F(PrintModeTest, WithoutALabelOrWhenTheTableCheckDeclinesThereIsNoPrintMode) {
    auto mode = Make();
    open_ = false;
    mode->Toggle();
    Pump();
    EXPECT_FALSE(mode->On());
    EXPECT_EQ(Windows::Shown("Печать"), nullptr);

    open_ = true;
    tablesGo_ = false;
    mode->Toggle();
    ASSERT_TRUE(PumpUntil([&] { return !mode->On(); }, 3000));
    EXPECT_EQ(Windows::Shown("Печать"), nullptr);
}

TEST_F(PrintModeTest, TheFooterCountsTheSwitchedOnLabelsAndTheAllSwitchFollows) {
    targets_ = {Target("Label", "usb://Maker/Label")};
    auto mode = Make();
    mode->Toggle();
    QtDialogWindow* screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 2 из 2 · всего 2 шт."));
    EXPECT_EQ(Caption(screen), "Печатать 2 этикетки");
    auto* all = ById<UButton>(screen, "editor.print.queue.all");
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->Selected());

    UButton* first = nullptr;
    // The lines are made once the list is laid out.
    ASSERT_TRUE(PumpUntil([&] {
        return (first = ById<UButton>(screen, "editor.print.queue.on." + WindowKit::Short("tab-1"))) != nullptr;
    }, 3000));
    first->click();
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 1 из 2 · всего 1 шт.")) << Summary(screen);
    EXPECT_EQ(Caption(screen), "Печатать 1 этикетку");
    all = ById<UButton>(screen, "editor.print.queue.all");
    EXPECT_FALSE(all->Selected());
    EXPECT_TRUE(all->Mixed());

    // Not all on: the all-switch turns every label on; then off again.
    all->click();
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 2 из 2 · всего 2 шт."));
    ById<UButton>(screen, "editor.print.queue.all")->click();
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 0 из 2 · всего 0 шт."));
    EXPECT_FALSE(ById<UButton>(screen, "editor.print.queue.go")->isEnabled());
    // Until the queue run comes, a start with a printer says so instead of printing.
    ById<UButton>(screen, "editor.print.queue.all")->click();
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 2 из 2 · всего 2 шт."));
    mode->ChoosePrinter("Label");
    ASSERT_TRUE(PumpUntil([&] { return ById<UButton>(screen, "editor.print.queue.go")->isEnabled(); }, 3000));
    ById<UButton>(screen, "editor.print.queue.go")->click();
    ASSERT_TRUE(PumpUntil([&] { return status_ == "Печать очереди появится в следующей версии"; }, 3000));
}

TEST_F(PrintModeTest, ATableSourceListsItsRowsWithQuantitiesFromTheColumn) {
    auto mode = Make();
    QtDialogWindow* screen = OpenOverRows(*mode, Products({"3", "2,0", "abc"}));
    ASSERT_NE(screen, nullptr);
    // Its "Кол-во" column gives the quantities as the screen opens; "abc" is a warning.
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 3 из 3 · 1 с предупреждением не напечатается · всего 5 шт."))
        << Summary(screen);
    EXPECT_EQ(mode->State().mode, "col");
    EXPECT_EQ(Caption(screen), "Печатать 5 этикеток");
    ASSERT_EQ(mode->Entries().size(), 3u);
    EXPECT_EQ(mode->Entries()[1].Name(), "A-2");
    auto* column = ById<UButton>(screen, "editor.print.queue.column");
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->Daduz(), "«Кол-во»");

    // The same quantity applied to every row.
    mode->State().mode = "same";
    mode->BuildQueue();
    auto* same = ById<UField>(screen, "editor.print.queue.same");
    ASSERT_NE(same, nullptr);
    same->SetText("4");
    ASSERT_NE(same->LineEditor(), nullptr);
    emit same->LineEditor()->editingFinished();
    EXPECT_EQ(mode->State().same, 4);
    auto* apply = ById<UButton>(screen, "editor.print.queue.same.apply");
    ASSERT_NE(apply, nullptr);
    apply->click();

    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 3 из 3 · всего 12 шт.")) << Summary(screen);
    EXPECT_EQ(Caption(screen), "Печатать 12 этикеток");
}

// The tabs' tables are read off the loop: the screen waits quietly with no rows it cannot
// know and no run to start, the quantities follow the column once the table is in, and a
// screen closed meanwhile takes no late result.
TEST_F(PrintModeTest, TheScreenWaitsForItsTablesAndAClosedOneTakesNoneLate) {
    auto mode = Make();
    data_.StartReading();
    QtDialogWindow* screen = OpenOverRows(*mode, Products({"3", "2"}));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return ById<UDaduz>(screen, "print.reading") != nullptr; }, 3000));
    EXPECT_EQ(ById<UDaduz>(screen, "print.reading")->Text(), "Таблица читается…");
    EXPECT_TRUE(mode->SourcesLoading());
    EXPECT_TRUE(mode->Entries().empty());
    EXPECT_EQ(ById<UButton>(screen, "editor.print.queue.go"), nullptr);
    data_.Release();
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 2 из 2 · всего 5 шт.")) << Summary(screen);
    EXPECT_EQ(mode->State().mode, "col");
    EXPECT_FALSE(mode->SourcesLoading());

    mode->Toggle();
    ASSERT_TRUE(PumpUntil([&] { return !mode->On(); }, 3000));
    data_.StartReading();
    mode->Toggle();
    screen = Screen();
    ASSERT_NE(screen, nullptr);
    const int reads = data_.asyncReads;
    ASSERT_TRUE(PumpUntil([&] { return ById<UDaduz>(screen, "print.reading") != nullptr; }, 3000));
    screen->Close();
    ASSERT_TRUE(PumpUntil([&] { return !mode->On(); }, 3000));
    data_.Release();
    Pump();
    EXPECT_EQ(data_.asyncReads, reads) << "a closed screen starts no read of its own";
    EXPECT_TRUE(mode->Entries().empty());  // built into no screen
    EXPECT_FALSE(mode->SourcesLoading());
    // A new screen reads afresh and lists the rows.
    mode->Toggle();
    screen = Screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(SummaryBecomes(screen, "Отмечено: 2 из 2 · всего 5 шт.")) << Summary(screen);
}

TEST_F(PrintModeTest, ThePreviewShowsTheLabelWithTheNumbersOfTheWholeQueue) {
    prepareLabels_ = true;
    auto mode = Make();
    QtDialogWindow* screen = OpenOverRows(*mode, Products({"3", "2"}));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 2 из 2 · всего 5 шт.")) << Summary(screen);
    ASSERT_FALSE(rendered_.empty());
    EXPECT_EQ(rendered_.back(), "1+0");
    const int once = prepared_;
    auto position = [&] {
        auto* text = ById<UDaduz>(screen, "editor.print.queue.position");
        return text ? text->Text() : std::string("(none)");
    };
    // Three steps on: the second row's first label, the run's fourth, from the same
    // snapshot.
    for (const char* expected : {"Этикетка 2 из 5", "Этикетка 3 из 5", "Этикетка 4 из 5"}) {
        auto* next = ById<UButton>(screen, "editor.print.queue.next");
        ASSERT_NE(next, nullptr);
        next->click();
        ASSERT_TRUE(PumpUntil([&] { return position() == expected; }, 3000)) << position();
    }
    EXPECT_EQ(rendered_.back(), "4+0");
    EXPECT_EQ(prepared_, once);
    // A run took the five numbers: its end prepares the preview again, which shows the
    // numbers the next run prints, not those just printed.
    nextNumber_ = 6;
    mode->RunEnded();
    ASSERT_TRUE(PumpUntil([&] { return rendered_.back() == "9+0"; }, 3000)) << rendered_.back();
    EXPECT_EQ(position(), "Этикетка 4 из 5");
    EXPECT_EQ(prepared_, once + 1);

    // Switched off, the first row is prepared alone.
    mode->State().switches[mode->Entries()[0].Id()] = false;
    mode->State().currentRow = 0;
    mode->BuildQueue();
    ASSERT_TRUE(PumpUntil([&] { return position() == "Этикетка 1 из 3 · не печатается"; }, 3000)) << position();
    EXPECT_EQ(rendered_.back(), "6+0");
    EXPECT_EQ(prepared_, once + 2);
    // With nothing to print it is drawn unprepared, its own label.
    mode->State().mode = "hand";
    mode->BuildQueue();
    mode->Entries()[0].Choices->RowCopies[0] = 0;
    mode->BuildQueue();
    ASSERT_TRUE(PumpUntil([&] { return position() == "Не печатается"; }, 3000)) << position();
    EXPECT_EQ(rendered_.back(), "Чай+0");
}

// Drags a grip by `dx` pixels, as a hand does: press, two moves, release.
void Drag(QWidget* grip, int dx) {
    const QPoint at(grip->width() / 2, grip->height() / 2);
    QTest::mousePress(grip, Qt::LeftButton, {}, at);
    QTest::mouseMove(grip, at + QPoint(dx / 2, 0));
    QTest::mouseMove(grip, at + QPoint(dx, 0));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, at + QPoint(dx, 0));
}

TEST_F(PrintModeTest, LabelsAndProductsScrollTogetherAndTheirWidthsAreKept) {
    std::vector<TableData::Row> rows;
    TableData::Numbers sourceRows;
    for (int i = 0; i < 60; ++i) {
        rows.push_back({"A-" + std::to_string(i + 1), "цвет " + std::to_string(i), "1"});
        sourceRows.push_back(i + 2);
    }
    auto mode = Make();
    QtDialogWindow* screen =
        OpenOverRows(*mode, TableData::Make({"Артикул", "Цвет", "Кол-во"}, std::move(rows), std::move(sourceRows)));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 60 из 60 · всего 60 шт.")) << Summary(screen);
    auto* labels = ById<UScroll>(screen, "editor.print.queue.labels.scroll");
    auto* products = ById<UScroll>(screen, "editor.print.queue.rows.scroll");
    ASSERT_NE(labels, nullptr);
    ASSERT_NE(products, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return products->verticalScrollBar()->maximum() > 500; }, 3000));
    products->verticalScrollBar()->setValue(400);
    EXPECT_EQ(labels->verticalScrollBar()->value(), 400);
    labels->verticalScrollBar()->setValue(120);
    EXPECT_EQ(products->verticalScrollBar()->value(), 120);

    // The labels column stops at 520 and keeps its width over a rebuild and a new screen.
    QWidget* grip = ById<QWidget>(screen, "editor.print.queue.labels.resize");
    ASSERT_NE(grip, nullptr);
    Drag(grip, 400);
    auto labelsWidth = [&] {
        QWidget* column = screen->findChild<QWidget*>("editor.print.queue.labels");
        return column ? column->width() : -1;
    };
    ASSERT_TRUE(PumpUntil([&] { return labelsWidth() == 520; }, 3000)) << labelsWidth();
    // A rebuild (a switch changed) keeps the lists where they were scrolled to.
    mode->State().switches[mode->Entries()[0].Id()] = false;
    mode->BuildQueue();
    ASSERT_TRUE(PumpUntil([&] { return labelsWidth() == 520; }, 3000)) << labelsWidth();
    products = ById<UScroll>(screen, "editor.print.queue.rows.scroll");
    ASSERT_NE(products, nullptr);
    EXPECT_EQ(products->verticalScrollBar()->value(), 120);
    EXPECT_EQ(ById<UScroll>(screen, "editor.print.queue.labels.scroll")->verticalScrollBar()->value(), 120);

    // A data column's grip: its head and its cells follow, and the width is remembered for
    // the data set's column.
    const std::string gripId = "editor.print.queue.head.resize." + WindowKit::Short("Артикул");
    QWidget* columnGrip = ById<QWidget>(screen, gripId);
    ASSERT_NE(columnGrip, nullptr);
    EXPECT_EQ(ById<QWidget>(screen, "editor.print.queue.head.resize." + WindowKit::Short("Цвет")), nullptr);
    const double before = ListColumns::OneWidth("print-column|src|Артикул", 150);
    const int dx = before > 800 ? -60 : 60;
    Drag(columnGrip, dx);
    ASSERT_TRUE(PumpUntil([&] { return ListColumns::OneWidth("print-column|src|Артикул", 150) == before + dx; }, 3000))
        << ListColumns::OneWidth("print-column|src|Артикул", 150);
    mode->Toggle();
    ASSERT_TRUE(PumpUntil([&] { return !mode->On(); }, 3000));
    screen = nullptr;
    mode->Toggle();
    screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return labelsWidth() == 520; }, 3000)) << labelsWidth();
}

TEST_F(PrintModeTest, QuantitiesAreTypedPerRowOrPerLabel) {
    // A label without a table: its stepper starts at 1 and takes no less.
    auto mode = Make();
    mode->Toggle();
    QtDialogWindow* screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading(); }, 3000));
    UField* single = nullptr;
    const std::string singleId = "editor.print.queue.single." + WindowKit::Short("tab-2");
    ASSERT_TRUE(PumpUntil([&] { return (single = ById<UField>(screen, singleId)) != nullptr; }, 3000));
    EXPECT_EQ(single->Text(), "1");
    single->SetText("7");
    emit single->LineEditor()->editingFinished();
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 2 из 2 · всего 8 шт.")) << Summary(screen);
    ASSERT_TRUE(PumpUntil([&] { return (single = ById<UField>(screen, singleId)) != nullptr; }, 3000));
    single->SetText("0");
    emit single->LineEditor()->editingFinished();
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 2 из 2 · всего 2 шт.")) << Summary(screen);
    mode->Toggle();
    ASSERT_TRUE(PumpUntil([&] { return !mode->On(); }, 3000));

    // Rows by hand: a row typed to 0 is not printed; "col" shows the column's numbers and
    // a problem as "—" with its text.
    screen = OpenOverRows(*mode, Products({"3", "", "1"}));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading(); }, 3000));
    ASSERT_EQ(mode->Entries().size(), 3u);
    const std::string second = WindowKit::Short(mode->Entries()[1].Id());
    TokenText* dash = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (TokenText* text : screen->findChildren<TokenText*>())
            if (text->Text() == "—" && text->isVisible())
                dash = text;
        return dash != nullptr;
    }, 3000));
    EXPECT_EQ(dash->toolTip().toStdString(), "В столбце «Кол-во» пусто");
    mode->State().mode = "hand";
    mode->BuildQueue();
    UField* row = nullptr;
    const std::string firstId = "editor.print.queue.q." + WindowKit::Short(mode->Entries()[0].Id());
    ASSERT_TRUE(PumpUntil([&] { return (row = ById<UField>(screen, firstId)) != nullptr; }, 3000));
    EXPECT_EQ(row->Text(), "3");
    row->SetText("0");
    emit row->LineEditor()->editingFinished();
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 3 из 3 · 2 с предупреждением не напечатается · всего 1 шт."))
        << Summary(screen);
    EXPECT_EQ(QueueModel::QueueStateOf(mode->State(), mode->Entries()[0]).text, "Количество 0 — не печатается");
}

// A screen brought up to date in place is painted once: its new parts, shown by the loop
// after the rebuild, each ask for a repaint of their own, and those come in with the rest.
TEST_F(PrintModeTest, AScreenRebuiltInPlaceIsPaintedOnce) {
    auto mode = Make();
    QtDialogWindow* screen = OpenOverRows(*mode, Products({"3", "2", "1"}));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 3 из 3 · всего 6 шт.")) << Summary(screen);
    auto* labels = screen->findChild<QWidget*>("editor.print.queue.labels");
    ASSERT_NE(labels, nullptr);
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    Pump();
    labels->installEventFilter(&paints);
    for (const char* quantities : {"hand", "col"}) {
        paints.count = 0;
        mode->State().mode = quantities;
        mode->BuildQueue();
        const std::string first = "editor.print.queue.q." + WindowKit::Short(mode->Entries()[0].Id());
        ASSERT_TRUE(PumpUntil([&] { return (ById<UField>(screen, first) != nullptr) == (quantities[0] == 'h'); }, 3000));
        ASSERT_TRUE(PumpUntil([&] { return paints.count > 0; }, 3000)) << quantities;
        Pump();
        EXPECT_EQ(paints.count, 1) << quantities;
        EXPECT_TRUE(labels->updatesEnabled());
    }
    EXPECT_EQ(screen->findChild<QWidget*>("editor.print.queue.labels"), labels);
    labels->removeEventFilter(&paints);
}

// A quantity typed into a row's stepper: the other lines keep their widgets, the typed
// stepper keeps its own (and the focus), the footer shows the new totals and the row's own
// label line its new state.
TEST_F(PrintModeTest, ATypedQuantityKeepsTheOtherLinesAndShowsTheNewTotals) {
    auto mode = Make();
    QtDialogWindow* screen = OpenOverRows(*mode, Products({"1", "2", "3", "4", "5"}));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 5 из 5 · всего 15 шт.")) << Summary(screen);
    mode->State().mode = "hand";
    mode->BuildQueue();
    struct Line {
        QPointer<UField> stepper;
        QPointer<UDaduz> name;
        QPointer<QWidget> state;  // the label line's state text
    };
    auto lines = [&] {
        std::vector<Line> out;
        for (const QueueDaduz& entry : mode->Entries()) {
            const std::string id = WindowKit::Short(entry.Id());
            Line line{ById<UField>(screen, "editor.print.queue.q." + id),
                      ById<UDaduz>(screen, "editor.print.queue.name." + id), nullptr};
            if (line.name)
                for (TokenText* text : line.name->parentWidget()->findChildren<TokenText*>())
                    if (static_cast<QObject*>(text) != static_cast<QObject*>(line.name.data()))
                        line.state = text;
            out.push_back(line);
        }
        return out;
    };
    auto allMade = [&] {
        const std::vector<Line> now = lines();
        return std::all_of(now.begin(), now.end(), [](const Line& l) { return l.stepper && l.name && l.state; });
    };
    ASSERT_TRUE(PumpUntil(allMade, 3000));
    const std::vector<Line> before = lines();
    struct Case {
        const char* typed;
        const char* summary;
        bool stateChanges;  // the typed row's label line shows another state
    };
    const Case cases[] = {
        {"7", "Отмечено: 5 из 5 · всего 19 шт.", false},
        {"0", "Отмечено: 5 из 5 · 1 с предупреждением не напечатается · всего 12 шт.", true},
    };
    for (const Case& c : cases) {
        UField* typed = before[2].stepper;
        ASSERT_NE(typed, nullptr) << c.typed;
        typed->LineEditor()->setFocus();
        typed->SetText(c.typed);
        emit typed->LineEditor()->editingFinished();
        ASSERT_TRUE(SummaryBecomes(screen, c.summary)) << c.typed << ": " << Summary(screen);
        ASSERT_TRUE(PumpUntil(allMade, 3000)) << c.typed;
        const std::vector<Line> after = lines();
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].stepper.data(), before[i].stepper.data()) << c.typed << " row " << i;
            if (i == 2 && c.stateChanges)
                continue;  // its label line is made again with its new state
            EXPECT_EQ(after[i].name.data(), before[i].name.data()) << c.typed << " row " << i;
            EXPECT_EQ(after[i].state.data(), before[i].state.data()) << c.typed << " row " << i;
        }
        EXPECT_EQ(typed->Text(), c.typed);
        EXPECT_EQ(QApplication::focusWidget(), typed->LineEditor()) << c.typed;
        if (c.stateChanges) {
            EXPECT_EQ(static_cast<TokenText*>(after[2].state.data())->Text(), "Количество 0 — не печатается");
        }
    }
}

TEST_F(PrintModeTest, AJoinConflictStopsPrinting) {
    targets_ = {Target("Label", "usb://Maker/Label")};
    const TableData base = Products({"1", "2"});
    auto mode = Make();
    QtDialogWindow* screen = OpenOverRows(
        *mode, base.WithJoin(base.SharedRowList(),
                             std::make_shared<const TableData::ConflictMap>(
                                 TableData::ConflictMap{{1, "Артикул «A-2» дважды в «Цены»"}}),
                             std::make_shared<const TableData::CellMap>()));
    ASSERT_NE(screen, nullptr);
    mode->ChoosePrinter("Label");
    ASSERT_TRUE(SummaryBecomes(screen, "Печать остановлена. Артикул «A-2» дважды в «Цены»")) << Summary(screen);
    EXPECT_EQ(Caption(screen), "Печатать");
    EXPECT_FALSE(ById<UButton>(screen, "editor.print.queue.go")->isEnabled());
    // Its row switched off, the rest prints.
    mode->State().switches[mode->Entries()[1].Id()] = false;
    mode->BuildQueue();
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 1 из 2 · всего 1 шт.")) << Summary(screen);
    EXPECT_TRUE(ById<UButton>(screen, "editor.print.queue.go")->isEnabled());
}

TEST_F(PrintModeTest, ANarrowScreenPutsTheQuantityUnderThePicker) {
    auto mode = Make();
    mode->Toggle();
    QtDialogWindow* screen = Screen();
    ASSERT_NE(screen, nullptr);
    // The screen is built again once its tables were checked.
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading(); }, 3000));
    auto* quantity = ById<UButton>(screen, "editor.print.queue.mode");
    ASSERT_NE(quantity, nullptr);
    QPointer<QWidget> group = quantity->parentWidget();
    // At its smallest the bar has no room for both side by side.
    screen->resize(860, 520);
    ASSERT_TRUE(PumpUntil([&] { return group && group->property("daduzNarrow").toBool(); }, 3000));
    // Under the picker, not beside it.
    auto* picker = ById<UButton>(screen, "editor.print.queue.source");
    ASSERT_NE(picker, nullptr);
    Pump();
    EXPECT_GT(group->mapTo(screen, QPoint()).y(), picker->mapTo(screen, QPoint()).y());
}

TEST_F(PrintModeTest, StartingWaitsForAPrinterAndTheLinkCheckShowsWhetherItAnswers) {
    targets_ = {Target("Label", "usb://Maker/Label"), Target("Silent", "socket://127.0.0.1:9")};
    auto mode = Make();
    mode->Toggle();
    QtDialogWindow* screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading(); }, 3000));
    auto* go = ById<UButton>(screen, "editor.print.queue.go");
    ASSERT_NE(go, nullptr);
    EXPECT_FALSE(go->isEnabled());  // two labels to print, no printer yet
    EXPECT_EQ(go->toolTip().toStdString(), "Выберите принтер");
    EXPECT_EQ(ById<UButton>(screen, "editor.print.queue.printer")->Daduz(), "Выберите принтер");

    auto linkShows = [&](const std::string& text) {
        return PumpUntil([&] {
            auto* link = ById<UDaduz>(screen, "editor.print.queue.printer.link");
            return link && link->Text() == text;
        }, 3000);
    };
    // The dot beside the printer and the settings' link row follow the answer.
    auto dots = [&] {
        auto* status = screen->findChild<Dot*>("editor.print.queue.printer.dot");
        auto* link = screen->findChild<Dot*>("editor.print.queue.settings.link.dot");
        auto* text = ById<UDaduz>(screen, "editor.print.queue.settings.link.text");
        return (status ? status->Token() + " " + status->toolTip().toStdString() : "-") + " | " +
               (link ? link->Token() : "-") + " | " + (text ? text->Text() : "-");
    };
    mode->ChoosePrinter("Silent");
    EXPECT_TRUE(linkShows("Wi-Fi / сеть, этикетки, не отвечает"))
        << ById<UDaduz>(screen, "editor.print.queue.printer.link")->Text();
    EXPECT_TRUE(PumpUntil([&] {
        return dots() == "ErrorText Принтер не отвечает | ErrorIcon | Сеть, этикетки, не отвечает";
    }, 3000)) << dots();
    EXPECT_TRUE(ById<UButton>(screen, "editor.print.queue.go")->isEnabled());
    mode->ChoosePrinter("Label");
    EXPECT_TRUE(linkShows("USB, этикетки, готов"));
    EXPECT_TRUE(PumpUntil([&] { return dots() == "OkText Принтер готов | OkIcon | USB, этикетки, готов"; }, 3000))
        << dots();
    ASSERT_TRUE(mode->QueueTarget());
    EXPECT_EQ(mode->QueueTarget()->Queue(), "Label");
}

// A printer of a long name shortens its caption inside the side column instead of widening
// the column, and the preview above it, past the window's edge.
TEST_F(PrintModeTest, ALongPrinterNameStaysInsideTheSideColumn) {
    PrintTarget named = Target("Label-TCP", "socket://127.0.0.1:9");
    named.Printer.DisplayName = "Xprinter XP-365B на складе у окна, второй этаж, левая стойка";
    targets_ = {named};
    auto mode = Make();
    mode->Toggle();
    QtDialogWindow* screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading(); }, 3000));
    mode->ChoosePrinter("Label-TCP");
    UButton* dropdown = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        dropdown = ById<UButton>(screen, "editor.print.queue.printer");
        return dropdown && dropdown->isVisible() && dropdown->Daduz().find("Xprinter") != std::string::npos;
    }, 3000));
    Pump();
    const QPoint right = dropdown->mapTo(screen, QPoint(dropdown->width(), 0));
    EXPECT_LE(right.x(), screen->width()) << dropdown->width() << " wide from " << dropdown->mapTo(screen, QPoint()).x();
    EXPECT_LT(dropdown->width(), dropdown->sizeHint().width()) << "the caption is shortened";
}

// A table of many rows has its queue made on the pool behind a quiet spinner; a screen
// closed before the rows came takes none of them, and the next one lists them.
TEST_F(PrintModeTest, ALargeTablesRowsAreMadeOnThePoolAndAClosedScreenTakesNone) {
    std::vector<std::string> quantities(5000, "1");
    quantities[0] = "3";
    auto mode = Make();
    QtDialogWindow* screen = OpenOverRows(*mode, Products(quantities));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(mode->SourcesLoading());
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 5000 из 5000 · всего 5002 шт.")) << Summary(screen);
    EXPECT_FALSE(mode->SourcesLoading());
    EXPECT_EQ(mode->Entries()[0].Pieces, 3);
    // A switch keeps the rows made on the pool.
    const QueueDaduz* rows = mode->Entries().data();
    mode->State().switches[mode->Entries()[1].Id()] = false;
    mode->BuildQueue();
    EXPECT_EQ(mode->Entries().data(), rows);
    EXPECT_EQ(Summary(screen), "Отмечено: 4999 из 5000 · всего 5001 шт.");

    // The same table again: its rows are at hand. Another table: made anew.
    mode->Toggle();
    ASSERT_TRUE(PumpUntil([&] { return !mode->On(); }, 3000));
    mode->Toggle();
    screen = Screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(mode->Entries().data(), rows);
    mode->Toggle();
    ASSERT_TRUE(PumpUntil([&] { return !mode->On(); }, 3000));
    data_.table = Products(std::vector<std::string>(5000, "2"));
    mode->Toggle();
    screen = Screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(mode->Entries().empty());
    screen->Close();
    ASSERT_TRUE(PumpUntil([&] { return !mode->On() && !mode->SourcesLoading(); }, 5000));
    Pump();
    EXPECT_TRUE(mode->Entries().empty());
    mode->Toggle();
    screen = Screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(SummaryBecomes(screen, "Отмечено: 4999 из 5000 · всего 9998 шт.")) << Summary(screen);

    // Closed while a change of the quantity mode makes the rows again: the screen kept aside
    // for them goes with the close, and the rows are not taken.
    QPointer<QWidget> lists = ById<QWidget>(screen, "editor.print.queue.rows.scroll");
    ASSERT_TRUE(lists);
    mode->State().mode = mode->State().mode == "hand" ? "col" : "hand";
    mode->State().column = "Кол-во";
    mode->BuildQueue();
    ASSERT_TRUE(mode->SourcesLoading());
    ASSERT_TRUE(lists);
    screen->Close();
    ASSERT_TRUE(PumpUntil([&] { return !mode->On() && !mode->SourcesLoading(); }, 5000));
    Pump();
    EXPECT_FALSE(lists);
    EXPECT_TRUE(mode->Entries().empty());
}

// The ids of a large table's rows are made in parts at once: the last row, in the last
// part, is made on screen under its own ids when the list is scrolled to the end.
TEST_F(PrintModeTest, TheLastRowsOfALargeTableAreShownUnderTheirIds) {
    auto mode = Make();
    QtDialogWindow* screen = OpenOverRows(*mode, Products(std::vector<std::string>(20'000, "1")));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 20000 из 20000 · всего 20000 шт.")) << Summary(screen);
    auto* labels = ById<UScroll>(screen, "editor.print.queue.labels.scroll");
    ASSERT_NE(labels, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return labels->verticalScrollBar()->maximum() > 10'000; }, 3000));
    labels->verticalScrollBar()->setValue(labels->verticalScrollBar()->maximum());
    const std::string last = WindowKit::Short(mode->Entries().back().Key);
    EXPECT_TRUE(PumpUntil([&] {
        return ById<UButton>(screen, "editor.print.queue.on." + last) != nullptr &&
               ById<UDaduz>(screen, "editor.print.queue.name." + last) != nullptr;
    }, 3000));
}

// A switch and the quantity mode changed while a large table's rows are made on the pool:
// the rows made for the older state are not what stays, and the screen ends with the newest
// state, the switch counted and every row's copies frozen for typing.
TEST_F(PrintModeTest, AChangeWhileTheRowsAreMadeOnThePoolEndsWithTheNewestState) {
    data_.library = {FakeOutputData::Record("src", "Товары.csv", "s1")};
    data_.sources["a"] = FakeOutputData::Choice("src");
    data_.table = Products(std::vector<std::string>(5000, "2"));
    tabs_ = {{"tab-1", std::make_shared<const JsonValue>(ArticleLabel("a"))}};
    auto mode = Make();
    mode->State().source = "src";
    mode->Toggle();
    ASSERT_TRUE(mode->SourcesLoading());
    ASSERT_TRUE(mode->Entries().empty());
    EXPECT_EQ(mode->State().mode, "col");
    // Nothing has come back yet: the loop has not run since the rows went to the pool.
    const std::string second = "tab-1#src#A-2#1";
    mode->State().switches[second] = false;
    mode->State().mode = "hand";
    mode->State().column.clear();
    mode->BuildQueue();
    EXPECT_TRUE(mode->Entries().empty());
    QtDialogWindow* screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading() && !mode->Entries().empty(); }, 5000));
    EXPECT_EQ(Summary(screen), "Отмечено: 4999 из 5000 · всего 9998 шт.");
    ASSERT_EQ(mode->Entries().size(), 5000u);
    EXPECT_EQ(mode->Entries()[1].Id(), second);
    EXPECT_FALSE(QueueModel::QueueOn(mode->State(), mode->Entries()[1]));
    const std::shared_ptr<PrintChoices> choices = mode->Entries()[0].Choices;
    ASSERT_TRUE(choices);
    EXPECT_EQ(choices->CopiesMode, "row");
    EXPECT_EQ(choices->RowCopies.size(), 5000u);
    // A quantity typed into a row's stepper, once its line is laid out: that row alone
    // changes, and the footer with it.
    auto stepper = [&](size_t at) {
        return ById<UField>(screen, "editor.print.queue.q." + WindowKit::Short(mode->Entries()[at].Id()));
    };
    ASSERT_TRUE(PumpUntil([&] { return stepper(2) != nullptr; }, 3000));
    UField* field = stepper(2);
    ASSERT_NE(field->LineEditor(), nullptr);
    field->SetText("7");
    emit field->LineEditor()->editingFinished();
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 4999 из 5000 · всего 10003 шт.")) << Summary(screen);
    EXPECT_EQ(mode->Entries()[2].Pieces, 7);
    EXPECT_EQ(mode->Entries()[3].Pieces, 2);
    // Another switch after the rows came: counted at once.
    mode->State().switches[mode->Entries()[2].Id()] = false;
    mode->BuildQueue();
    EXPECT_EQ(Summary(screen), "Отмечено: 4998 из 5000 · всего 9996 шт.");

    // The table's file changes while a quantity is being typed: the screen waits for the
    // read, then its rows are made again on the pool. The typed quantity is taken as the
    // field is left, not lost with the old rows.
    ASSERT_TRUE(PumpUntil([&] { return stepper(3) != nullptr; }, 3000));
    field = stepper(3);
    field->LineEditor()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field->LineEditor());
    field->SetText("5");
    QPointer<QWidget> labels = ById<QWidget>(screen, "editor.print.queue.labels.scroll");
    ASSERT_TRUE(labels);
    data_.library = {FakeOutputData::Record("src", "Товары.csv", "s2")};
    data_.table = Products(std::vector<std::string>(5000, "3"));
    data_.StartReading();
    mode->BuildQueue();
    EXPECT_TRUE(mode->Entries().empty());
    ASSERT_NE(ById<UDaduz>(screen, "print.reading"), nullptr);
    ASSERT_TRUE(labels);
    EXPECT_FALSE(labels->isVisibleTo(screen));
    Pump(20);
    data_.Release();
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading() && !mode->Entries().empty(); }, 5000));
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 4998 из 5000 · всего 9999 шт.")) << Summary(screen);
    EXPECT_EQ(mode->Entries()[3].Pieces, 5);
    EXPECT_EQ(mode->Entries()[2].Pieces, 7);
    ASSERT_TRUE(labels);
    EXPECT_TRUE(labels->isVisibleTo(screen));

    // Back to the column, which works every row's copies out again: on the pool too. A sort
    // chosen meanwhile is not lost to the rows made before it. The screen waits behind the
    // spinner, hidden, and comes back with its lists where the seller had scrolled them.
    QPointer<UScroll> products = ById<UScroll>(screen, "editor.print.queue.rows.scroll");
    ASSERT_TRUE(products);
    ASSERT_TRUE(PumpUntil([&] { return products->verticalScrollBar()->maximum() > 100'000; }, 3000));
    const int scrolled = products->verticalScrollBar()->maximum() / 2;
    products->verticalScrollBar()->setValue(scrolled);
    mode->State().mode = "col";
    mode->State().column = "Кол-во";
    mode->BuildQueue();
    EXPECT_TRUE(mode->SourcesLoading());
    EXPECT_TRUE(mode->Entries().empty());
    ASSERT_NE(ById<UDaduz>(screen, "print.building"), nullptr);
    ASSERT_TRUE(products);
    EXPECT_FALSE(products->isVisibleTo(screen));
    choices->SortColumn = "Артикул";
    choices->Ascending = false;
    screen = Screen();
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading() && !mode->Entries().empty(); }, 5000));
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 4998 из 5000 · всего 14994 шт.")) << Summary(screen);
    EXPECT_EQ(ById<UDaduz>(screen, "print.building"), nullptr);
    ASSERT_TRUE(products);
    EXPECT_TRUE(products->isVisibleTo(screen));
    EXPECT_EQ(products->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(ById<UScroll>(screen, "editor.print.queue.labels.scroll")->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(choices->CopiesMode, "column");
    EXPECT_TRUE(choices->RowCopies.empty());
    ASSERT_EQ(mode->Entries().size(), 5000u);
    EXPECT_EQ(mode->Entries()[0].Row, 998);  // "A-999" is the last of the texts
    for (const QueueDaduz& entry : mode->Entries())
        ASSERT_EQ(entry.Pieces, 3) << entry.Row;
    // And by hand again: the column's copies frozen into every row, the typed 7 and 5 gone
    // with the column's turn.
    mode->State().mode = "hand";
    mode->BuildQueue();
    EXPECT_TRUE(mode->SourcesLoading());
    screen = Screen();
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading() && !mode->Entries().empty(); }, 5000));
    EXPECT_EQ(choices->CopiesMode, "row");
    EXPECT_EQ(choices->RowCopies.size(), 5000u);
    EXPECT_EQ(choices->RowCopies.at(2), 3);
    EXPECT_EQ(choices->RowCopies.at(3), 3);
}

// One quantity applied to every row of a large table: set on the pool with the rows, not
// lost when the seller changes the mode before they come, and not set again over a quantity
// typed after.
TEST_F(PrintModeTest, OneQuantityForEveryRowOfALargeTableIsSetOnThePoolAndKept) {
    auto mode = Make();
    QtDialogWindow* screen = OpenOverRows(*mode, Products(std::vector<std::string>(5000, "2")));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading() && !mode->Entries().empty(); }, 5000));
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 5000 из 5000 · всего 10000 шт.")) << Summary(screen);

    mode->State().mode = "same";
    mode->BuildQueue();
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading() && !mode->Entries().empty(); }, 5000));
    auto* same = ById<UField>(screen, "editor.print.queue.same");
    ASSERT_NE(same, nullptr);
    same->SetText("4");
    emit same->LineEditor()->editingFinished();
    auto* apply = ById<UButton>(screen, "editor.print.queue.same.apply");
    ASSERT_NE(apply, nullptr);
    apply->click();
    Pump();
    EXPECT_TRUE(mode->SourcesLoading());
    // "Вручную" before the rows come: that build sets them too.
    mode->State().mode = "hand";
    mode->BuildQueue();
    screen = Screen();
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading() && !mode->Entries().empty(); }, 5000));
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 5000 из 5000 · всего 20000 шт.")) << Summary(screen);
    const std::shared_ptr<PrintChoices> choices = mode->Entries()[0].Choices;
    ASSERT_TRUE(choices);
    EXPECT_EQ(choices->CopiesMode, "row");
    ASSERT_EQ(choices->RowCopies.size(), 5000u);
    for (const auto& [row, copies] : choices->RowCopies)
        ASSERT_EQ(copies, 4) << row;

    auto stepper = [&](size_t at) {
        return ById<UField>(screen, "editor.print.queue.q." + WindowKit::Short(mode->Entries()[at].Id()));
    };
    ASSERT_TRUE(PumpUntil([&] { return stepper(2) != nullptr; }, 3000));
    UField* field = stepper(2);
    field->SetText("7");
    emit field->LineEditor()->editingFinished();
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 5000 из 5000 · всего 20003 шт.")) << Summary(screen);
    mode->BuildQueue();
    EXPECT_FALSE(mode->SourcesLoading());
    Pump(20);
    EXPECT_EQ(Summary(screen), "Отмечено: 5000 из 5000 · всего 20003 шт.");
    EXPECT_EQ(mode->Entries()[2].Pieces, 7);
}

// "Выделить все" over a large table's rows: switched on the pool, each press in turn, and
// a switch turned by hand after a press stays as turned.
TEST_F(PrintModeTest, TheAllSwitchOfALargeTableTakesEveryPressInTurn) {
    auto mode = Make();
    QtDialogWindow* screen = OpenOverRows(*mode, Products(std::vector<std::string>(5000, "2")));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 5000 из 5000 · всего 10000 шт.")) << Summary(screen);
    auto press = [&] {
        auto* all = ById<UButton>(screen, "editor.print.queue.all");
        ASSERT_NE(all, nullptr);
        all->click();
    };
    auto settled = [&] { return PumpUntil([&] { return !mode->SourcesLoading(); }, 3000); };
    press();
    // Meanwhile the queue is not ready to start.
    EXPECT_TRUE(mode->SourcesLoading());
    ASSERT_TRUE(settled());
    EXPECT_EQ(Summary(screen), "Отмечено: 0 из 5000 · всего 0 шт.");
    EXPECT_FALSE(QueueModel::QueueOn(mode->State(), mode->Entries()[4999]));
    press();
    ASSERT_TRUE(settled());
    EXPECT_EQ(Summary(screen), "Отмечено: 5000 из 5000 · всего 10000 шт.");
    // Unset is on: every row's switch turned on leaves none behind.
    EXPECT_TRUE(mode->State().switches.empty());

    // Two presses, one loop turn apart, the first perhaps not yet shown: back where it was.
    press();
    Pump(1);
    press();
    ASSERT_TRUE(settled());
    EXPECT_EQ(Summary(screen), "Отмечено: 5000 из 5000 · всего 10000 шт.");
    EXPECT_TRUE(mode->State().switches.empty());

    // A row switched off by hand right after a press: the press first, then the row.
    mode->State().switches[mode->Entries()[3].Id()] = false;
    mode->BuildQueue();
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 4999 из 5000 · всего 9998 шт.")) << Summary(screen);
    press();
    mode->State().switches[mode->Entries()[7].Id()] = false;
    ASSERT_TRUE(settled());
    EXPECT_TRUE(QueueModel::QueueOn(mode->State(), mode->Entries()[3]));
    EXPECT_FALSE(QueueModel::QueueOn(mode->State(), mode->Entries()[7]));
    EXPECT_EQ(mode->State().switches.size(), 1u);
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 4999 из 5000 · всего 9998 шт.")) << Summary(screen);

    // The screen closed while a press is made: the queue's state takes the press, and
    // nothing is shown on the closed screen.
    press();
    mode->Toggle();
    ASSERT_TRUE(PumpUntil([&] { return !mode->On() && !mode->SourcesLoading(); }, 3000));
    Pump(50);
    EXPECT_FALSE(mode->On());
    EXPECT_EQ(mode->Screen(), nullptr);
    EXPECT_TRUE(mode->State().switches.empty());
}

// A rebuild while a printer's check runs waits for that check; a press on «Проверить связь»
// asks the printer again, and the answer of the check it overtook (the printer was still off)
// is never shown.
TEST_F(PrintModeTest, APressOnTheLinkCheckAsksThePrinterAfreshAndTheOvertakenAnswerIsDropped) {
    targets_ = {Target("Label", "usb://Maker/Label")};
    holdFirst_ = true;
    auto mode = Make();
    mode->Toggle();
    QtDialogWindow* screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading(); }, 3000));
    mode->ChoosePrinter("Label");
    ASSERT_TRUE(PumpUntil([&] { return checks_ == 1; }, 3000));
    mode->BuildQueue();
    Pump();
    EXPECT_EQ(checks_, 1);  // joined the check under way
    UButton* press = ById<UButton>(screen, "editor.print.queue.settings.check");
    ASSERT_NE(press, nullptr);
    press->click();
    Pump();
    released_ = true;
    auto link = [&] {
        auto* text = ById<UDaduz>(screen, "editor.print.queue.printer.link");
        return text ? text->Text() : std::string("(none)");
    };
    ASSERT_TRUE(PumpUntil([&] { return checks_ == 2 && link() == "USB, этикетки, готов"; }, 5000))
        << checks_ << " " << link();
    Pump();
    EXPECT_EQ(checks_, 2);
    EXPECT_EQ(link(), "USB, этикетки, готов");
}

// The queue's first printer: the print window's last job's (kept across starts), else the
// last print's of this run, else none; a printer that is no longer offered is passed over.
TEST_F(PrintModeTest, TheFirstPrinterIsThePrintWindowsLastThenThisRunsLast) {
    struct Case {
        std::optional<std::string> preset;
        std::optional<std::string> last;
        const char* chosen;
    };
    const Case cases[] = {
        {"Second", "Label", "Second"},
        {"Gone", "Label", "Label"},
        {std::nullopt, "Second", "Second"},
        {"Gone", "Gone", ""},
    };
    targets_ = {Target("Label", "usb://Maker/Label"), Target("Second", "usb://Maker/Second")};
    for (const Case& c : cases) {
        presetPrinter_ = c.preset;
        lastPrinter_ = c.last;
        auto mode = Make();
        mode->Toggle();
        ASSERT_NE(Screen(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading(); }, 3000));
        const std::optional<PrintTarget> target = mode->QueueTarget();
        EXPECT_EQ(target ? target->Queue() : std::string(), c.chosen) << c.preset.value_or("-");
        mode->Toggle();
        Pump();
    }
}

// The footer's stepwise check says what it does; a sent line's state and its reprint button
// both show whole in the labels column.
TEST_F(PrintModeTest, TheStepwiseCheckHasItsHintAndASentStateShowsWhole) {
    auto mode = Make();
    mode->QueueReprint = [](QueueDaduz) -> Task<void> { co_return; };
    mode->State().entryStates["tab-1"] = "sent";
    mode->Toggle();
    QtDialogWindow* screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !mode->SourcesLoading(); }, 3000));
    Pump();
    auto* stepwise = ById<UButton>(screen, "editor.print.queue.stepwise");
    ASSERT_NE(stepwise, nullptr);
    EXPECT_EQ(stepwise->toolTip().toStdString(), "Пауза после каждого артикула");
    TokenText* state = nullptr;
    for (TokenText* text : screen->findChildren<TokenText*>())
        if (text->isVisible() && text->Text() == "Отправлено")
            state = text;
    ASSERT_NE(state, nullptr);
    EXPECT_GE(state->width(), state->sizeHint().width());
    UButton* again = nullptr;
    for (UButton* button : screen->findChildren<UButton*>())
        if (button->isVisible() && button->Daduz() == "Повторить печать")
            again = button;
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->width(), 28);
}

TEST_F(PrintModeTest, LeavingBeforeAQuitClosesTheScreen) {
    auto mode = Make();
    bool left = false;
    Start([](PrintMode& m, bool& out) -> Task<void> { out = co_await m.Leave(); }(*mode, left));
    EXPECT_TRUE(PumpUntil([&] { return left; }, 3000));  // nothing open: nothing to leave
    mode->Toggle();
    ASSERT_NE(Screen(), nullptr);
    left = false;
    Start([](PrintMode& m, bool& out) -> Task<void> { out = co_await m.Leave(); }(*mode, left));
    ASSERT_TRUE(PumpUntil([&] { return left; }, 3000));
    EXPECT_FALSE(mode->On());
}

TEST_F(PrintModeTest, OutsideNamesShowAsOneCutPlainLine) {
    tabs_ = {{"tab-1", std::make_shared<const JsonValue>(Label("a", "Сыр\u202Eоклом\nвторая строка"))}};
    auto mode = Make();
    mode->Toggle();
    QtDialogWindow* screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(SummaryBecomes(screen, "Отмечено: 1 из 1 · всего 1 шт."));
    UDaduz* name = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        return (name = ById<UDaduz>(screen, "editor.print.queue.name." + WindowKit::Short("tab-1"))) != nullptr;
    }, 3000));
    EXPECT_EQ(name->Text(), "Сыр\uFFFDоклом\uFFFDвторая строка");
}

}  // namespace
}  // namespace daduz
