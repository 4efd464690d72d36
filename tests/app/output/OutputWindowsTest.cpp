/*
 * Drives the export choice, the output progress and the saved-table question through Qt windows,
 * with buttons found by object name and clicked. A case starts the flow as a coroutine wrapped in
 * Capture, which leaves the answer in a shared Outcome. The case then pumps the event loop until
 * the window shows, acts on it, and pumps again until the Outcome is done. Only after that is the
 * answer worth reading.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>

#include "app/output/ExportChoiceWindow.h"
#include "core/json/JsonReader.h"
#include "output/FakeOutputData.h"
#include "output/OutputProgress.h"
#include "output/OutputTables.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

// What a finished flow left behind. An empty value is a real answer, that of a cancelled window,
// so done is kept apart: value alone could not tell cancelled from still running.
template <class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
};

// Both parameters are taken by value and so live in the coroutine frame: the Outcome stays valid
// even when a failed ASSERT ends the case before the flow. done is set last, since the cases read
// value as soon as they see it. If the task throws, done stays false and the wait for it runs out.
template <class T>
Task<void> Capture(Task<std::optional<T>> task, std::shared_ptr<Outcome<T>> out) {
    out->value = co_await std::move(task);
    out->done = true;
}

class OutputWindowsTest : public ::testing::Test {
  protected:
    // Picks the menu entry of that caption under a row's button.
    void PickFrom(QWidget* window, const std::string& button, const std::string& caption) {
        // A failed ASSERT in here returns from this helper only; the calling case goes on with its
        // next line.
        auto* anchor = ById<UButton>(window, button);
        ASSERT_NE(anchor, nullptr) << button;
        anchor->click();
        QMenu* menu = nullptr;
        ASSERT_TRUE(PumpUntil(
            [&] { return (menu = DataWindowChrome::OpenMenu(*anchor)) != nullptr; }, 3000));
        for (QAction* action : menu->actions())
            if (action->text().toStdString() == caption) {
                // The loop is left straight after the trigger, so no further action of the menu is
                // touched once the pick is handled. Getting past the loop means that no caption
                // matched.
                action->trigger();
                Pump();
                return;
            }
        FAIL() << caption << " is not in the menu";
    }
    // Returns without waiting for the window or the answer: the caller looks the window up by its
    // title and pumps until done.
    std::shared_ptr<Outcome<ExportChoice::Result>> Choose(ExportChoice choice) {
        auto out = std::make_shared<Outcome<ExportChoice::Result>>();
        Start(Capture(
            ExportChoiceWindow::Show(w_.builder, w_.owner, "Экспорт листов", std::move(choice)),
            out));
        return out;
    }

    Windows w_;
};

TEST_F(OutputWindowsTest, TheExportChoiceShowsTheResolutionForPicturesOfACallersList) {
    const ExportChoice::Entries sheets = {
        {"pdf", "PDF (.pdf)"}, {"png", "PNG (.png)"}, {"qxsheet", "Компоновка листов (.qxsheet)"}};
    auto out = Choose(ExportChoice(false, sheets));
    QtDialogWindow* window = Windows::WaitShown("Экспорт листов");
    ASSERT_NE(window, nullptr);
    auto* dpi = ById<UButton>(window, "export-choice.dpi");
    ASSERT_NE(dpi, nullptr);
    // isVisibleTo asks whether the row itself is hidden inside the window, whatever the state of
    // the window on the screen.
    EXPECT_FALSE(dpi->isVisibleTo(window));
    EXPECT_EQ(ById<UDaduz>(window, "export-choice.labels.format")->Text(), "Формат");
    EXPECT_EQ(ById<UButton>(window, "export-choice.format")->width(), 260);
    // The choice fits its 28-high row: a taller one was cut at the row's foot.
    Pump();
    for (const char* id : {"export-choice.format", "export-choice.dpi"}) {
        auto* choice = ById<UButton>(window, id);
        EXPECT_EQ(choice->height(), 28) << id;
        // Geometry is relative to the parent row. With top 0 and height 28 the bottom is 27, which
        // is also the last line of a 28-high row, so one pixel more would fail the check below.
        EXPECT_EQ(choice->geometry().top(), 0) << id;
        EXPECT_LE(choice->geometry().bottom(), choice->parentWidget()->rect().bottom()) << id;
    }
    EXPECT_EQ(ById<UButton>(window, "export-choice.format")->Daduz(), "PDF (.pdf)");
    PickFrom(window, "export-choice.format", "PNG (.png)");
    EXPECT_TRUE(dpi->isVisibleTo(window));
    PickFrom(window, "export-choice.dpi", "600 dpi");
    EXPECT_EQ(dpi->Daduz(), "600 dpi");
    PickFrom(window, "export-choice.format", "PDF (.pdf)");
    EXPECT_FALSE(dpi->isVisibleTo(window));
    // The resolution is not picked again after the row was hidden for PDF: the 600 in the result
    // shows that the earlier pick was kept.
    PickFrom(window, "export-choice.format", "PNG (.png)");
    ById<UButton>(window, "export-choice.continue")->click();
    ASSERT_TRUE(PumpUntil([&] { return out->done; }, 3000));
    EXPECT_EQ(out->value, (ExportChoice::Result{"png", 600}));
}

TEST_F(OutputWindowsTest, TheExportChoiceCancelledOrClosedAnswersNothing) {
    // Way 0 presses the cancel button, way 1 closes the window with the format menu opened. Both
    // must end the flow with an empty answer.
    for (int way = 0; way < 2; ++way) {
        auto out = Choose(ExportChoice(true));
        QtDialogWindow* window = Windows::WaitShown("Экспорт листов");
        ASSERT_NE(window, nullptr);
        // The default list shows the resolution row whatever the format.
        EXPECT_TRUE(ById<UButton>(window, "export-choice.dpi")->isVisibleTo(window));
        if (way == 0) {
            ById<UButton>(window, "export-choice.cancel")->click();
        } else {
            // A pick still open when the window closes picks nothing.
            auto* format = ById<UButton>(window, "export-choice.format");
            format->click();
            PumpUntil([&] { return DataWindowChrome::OpenMenu(*format) != nullptr; }, 3000);
            window->Close();
        }
        ASSERT_TRUE(PumpUntil([&] { return out->done; }, 3000)) << way;
        EXPECT_EQ(out->value, std::nullopt) << way;
    }
}

// Work that reports one page and then waits on a source that nothing completes, so only a request
// through the stop token can end it.
Task<std::optional<int>> Endless(std::stop_token stop, OutputProgress::Report report) {
    report(1);
    CompletionSource<std::optional<int>> never;
    auto done = never.Wait(stop);
    co_return co_await std::move(done);
}

TEST_F(OutputWindowsTest, TheProgressWindowCountsPagesAndItsCancelStopsTheWork) {
    for (const bool own : {false, true}) {
        auto out = std::make_shared<Outcome<int>>();
        // Starts as a text that neither outcome gives, so a status that was never reported fails
        // the comparison below.
        std::string status = "нет";
        OutputProgress::CancelledText text;
        // Round one leaves the text empty and expects the default status; round two supplies its
        // own and expects that instead.
        if (own)
            text = [] { return std::optional<std::string>("Экспорт листов отменён"); };
        Start(Capture(OutputProgress::WithOutputProgress<int>(
                          FlowContext(), w_.context, w_.owner, "Экспорт листов", 4, Endless, text,
                          [&](const std::string& s) { status = s; }),
                      out));
        QtDialogWindow* window = Windows::WaitShown("Экспорт листов");
        ASSERT_NE(window, nullptr);
        auto* label = window->findChild<QWidget*>("output-progress.daduz");
        ASSERT_NE(label, nullptr);
        // The 1 comes from the report in Endless, the 4 from the page count passed above.
        EXPECT_EQ(window->MessageText(), "Подготовлено страниц: 1 из 4");
        auto* cancel = ById<UButton>(window, "output-progress.cancel");
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->Daduz(), "Отмена");
        // The window goes with the work: it is looked at only while it is still there.
        const QPointer<QtDialogWindow> shown(window);
        cancel->click();
        ASSERT_TRUE(PumpUntil([&] { return out->done; }, 3000));
        EXPECT_EQ(out->value, std::nullopt);
        EXPECT_EQ(status, own ? "Экспорт листов отменён" : "Вывод отменён; файл не записан");
        // The QPointer turns null once the window is deleted; a window that still exists must at
        // least be hidden.
        EXPECT_TRUE(!shown || !shown->isVisible());
    }
}

TEST_F(OutputWindowsTest, ClosingTheProgressWindowStopsTheWorkToo) {
    auto out = std::make_shared<Outcome<int>>();
    std::string status;
    Start(Capture(OutputProgress::WithOutputProgress<int>(
                      FlowContext(), w_.context, w_.owner, "Экспорт листов", 2, Endless, {},
                      [&](const std::string& s) { status = s; }),
                  out));
    QtDialogWindow* window = Windows::WaitShown("Экспорт листов");
    ASSERT_NE(window, nullptr);
    window->Close();
    ASSERT_TRUE(PumpUntil([&] { return out->done; }, 3000));
    EXPECT_EQ(status, "Вывод отменён; файл не записан");
}

// Turns the plain bool answer into the optional that Capture takes. The documents live in this
// frame until the awaited check ends, while context, owner and data are references that the caller
// must keep alive that long.
Task<std::optional<bool>> Check(UiContext& context, UiWindow& owner,
                                testing::FakeOutputData& data) {
    std::vector<JsonValue> documents;
    documents.push_back(JsonReader::Parse(R"({"id":"L"})"));
    Task<bool> checking = OutputTables::RefreshOutputTables(
        FlowContext(), context, owner, data, [] { return true; }, documents, nullptr);
    co_return co_await std::move(checking);
}

TEST_F(OutputWindowsTest, TheSavedTableQuestionIsAskedOnEveryOutput) {
    testing::FakeOutputData data;
    // The document "L" of Check leads to table "a" here; the record of "a" gives the name and its
    // problem the reason, which together make up the question's first line.
    data.sources.emplace("L", testing::FakeOutputData::Choice("a"));
    data.library = {testing::FakeOutputData::Record("a", "Товары <b>жирно</b>", "AAA")};
    data.problems["a"] = "Файл не найден: small.csv";
    // The second round runs over the same data: the answer given in the first must not keep the
    // question from being asked again.
    for (int round = 0; round < 2; ++round) {
        auto out = std::make_shared<Outcome<bool>>();
        Start(Capture(Check(w_.context, w_.owner, data), out));
        QtDialogWindow* window = nullptr;
        ASSERT_TRUE(PumpUntil(
            [&] {
                // The window is recognised by a message that starts with the table's name; the
                // owner is passed over, being a top-level window too.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = dynamic_cast<QtDialogWindow*>(w);
                        d && d->isVisible() && d != &w_.owner &&
                        d->MessageText().find("Товары") == 0)
                        window = d;
                return window != nullptr;
            },
            3000))
            << round;
        // The source's name is shown as it is written, never as markup.
        EXPECT_EQ(window->MessageText(),
                  "Товары <b>жирно</b>: Файл не найден: small.csv\n"
                  "Использовать сохранённые значения для вывода?");
        auto* use = ById<UButton>(window, "print-saved-table.yes");
        // With no button of that object name, the one with the matching caption is pressed
        // instead.
        if (!use) {
            for (UButton* b : window->findChildren<UButton*>())
                if (b->Daduz() == "Использовать")
                    use = b;
        }
        ASSERT_NE(use, nullptr);
        use->click();
        ASSERT_TRUE(PumpUntil([&] { return out->done; }, 3000));
        // An empty optional does not equal true, so this fails for a flow that ended without an
        // answer as well as for a refusal.
        EXPECT_EQ(out->value, true);
    }
}

}  // namespace
}  // namespace daduz
