// The stepwise printing window, the reprint dialog and the printer picker's focus, offscreen
// with the real dialog host.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/queue/PrintMode.h"
#include "app/queue/QueuePrinterFocus.h"
#include "app/queue/QueueWindow.h"
#include "app/queue/ReprintDialog.h"
#include "core/json/Json.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/ChoiceMark.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

// Walks every TokenText below the window and keeps those not hidden within it. isVisibleTo asks
// whether a child would show if the window did, so a row the window hides is left out.
std::vector<std::string> Texts(QWidget* window) {
    std::vector<std::string> texts;
    for (TokenText* text : window->findChildren<TokenText*>())
        if (text->isVisibleTo(window))
            texts.push_back(text->Text());
    return texts;
}

// Compares whole labels, not parts: "Этикетка 1" would not match the row "Этикетка 1 · 2 шт.".
bool HasText(QWidget* window, const std::string& wanted) {
    for (const std::string& text : Texts(window))
        if (text == wanted)
            return true;
    return false;
}

// The stepwise run as the queue runs it: the keys waiting, the first item sent at once, the
// window open until it closes, then the states put back.
struct StepRun {
    // Keyed by item key and passed by reference to the flow and the window. A test fills it
    // beforehand to give an item an earlier state, and reads it after done to see what was put
    // back.
    RunKeepingStates::States states;
    // Item indices in call order. An item offered again after a failed send appears twice.
    std::vector<size_t> sent;
    std::vector<bool> answers;  // what each send answers, in call order; true past the end
    // When set, the second send waits for it.
    std::shared_ptr<CompletionSource<bool>> hold;
    // Turns true only after the whole run has ended, with the states put back, so a test waits for
    // it before checking the final states.
    bool done = false;
};

// The coroutine holds its own shared_ptr, so the states and the send log outlive the test's steps
// for as long as the run needs them.
Task<void> Finish(Task<void> stepping, std::shared_ptr<StepRun> run) {
    co_await std::move(stepping);
    run->done = true;
}

// Made outside a coroutine: GCC 12 mishandles lambdas made inside one.
Task<void> RunStepwise(Windows& w, std::shared_ptr<StepRun> run, std::vector<QueueStepwise::Item> items) {
    std::vector<std::string> keys;
    for (const QueueStepwise::Item& item : items)
        keys.push_back(item.key);
    // The outer lambda is no coroutine: it logs the call and picks the answer at once. The tasks
    // come from inner lambdas without captures, whose arguments are kept in the coroutine frame,
    // so nothing depends on a closure that may be gone when the task resumes.
    QueueRunFlow::StepSend send = [run](size_t index) -> Task<bool> {
        // Taken before the push, so the first call is 0. With answers {true, false}, call 0
        // delivers, call 1 fails and call 2 falls past the end and delivers.
        const size_t call = run->sent.size();
        run->sent.push_back(index);
        const bool answer = call < run->answers.size() ? run->answers[call] : true;
        // A held second send answers with whatever the hold is given; its entry in answers is not
        // used.
        if (call == 1 && run->hold)
            return [](std::shared_ptr<CompletionSource<bool>> hold) -> Task<bool> {
                co_return co_await hold->Wait();
            }(run->hold);
        return [](bool a) -> Task<bool> { co_return a; }(answer);
    };
    Windows* windows = &w;
    // The window gets the same send and the same states as the flow, so a press of its button and
    // the flow's first send land in one log.
    auto open = [windows, send, run](QueueStepwise& window) {
        return QueueWindow::Show(windows->builder, windows->owner, window, send, run->states, [] {});
    };
    // Run wraps the stepwise flow because putting the states back has to follow the flow's end,
    // whichever way the window closed.
    Task<void> stepping = RunKeepingStates::Run(
        run->states, keys,
        [items, send, run, open]() {
            return QueueRunFlow::Stepwise(items, send, run->states, [] {}, open);
        },
        [] {});
    return Finish(std::move(stepping), run);
}

// Index and key differ by one: index 0 is "k1", index 1 is "k2". The 2 is the piece count that the
// rows show as "2 шт.".
std::vector<QueueStepwise::Item> Items(size_t n) {
    std::vector<QueueStepwise::Item> items;
    for (size_t i = 0; i < n; ++i)
        items.push_back({"k" + std::to_string(i + 1), "Этикетка " + std::to_string(i + 1), 2});
    return items;
}

class QueueWindowTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so no window or owner carries over from one
    // test to the next.
    Windows w_;
};

TEST_F(QueueWindowTest, OneItemPrintsAtOnceAndTheWindowOnlyCloses) {
    auto run = std::make_shared<StepRun>();
    run->states["k1"] = "sent";  // sent before: stays sent
    Start(RunStepwise(w_, run, Items(1)));
    QtDialogWindow* window = Windows::WaitShown("Поочерёдная печать");
    ASSERT_NE(window, nullptr);
    // Index 0 is logged before any button is pressed: the first send belongs to the opening, not
    // to the window.
    EXPECT_EQ(run->sent, std::vector<size_t>{0});
    auto* go = ById<UButton>(window, "print-queue.go");
    ASSERT_NE(go, nullptr);
    // With no item left to send, the main button already reads as the closing one and the cancel
    // button is hidden.
    EXPECT_EQ(go->Daduz(), "Готово");
    EXPECT_FALSE(ById<UButton>(window, "print-queue.cancel")->isVisibleTo(window));
    EXPECT_TRUE(HasText(window, "● Отправлено"));
    EXPECT_EQ(window->width(), 520);
    // Each item adds 48 to a fixed 150: one item gives 198, five give 390.
    EXPECT_EQ(window->height(), 48 + 150);
    go->click();
    ASSERT_TRUE(PumpUntil([&] { return run->done; }, 3000));
    // Closing with the button sends nothing more, so the log still holds the single opening send.
    EXPECT_EQ(run->sent.size(), 1u);
    EXPECT_EQ(run->states.at("k1"), "sent");
}

TEST_F(QueueWindowTest, ThreeItemsStepOnWithContinueAndEndWithDone) {
    auto run = std::make_shared<StepRun>();
    Start(RunStepwise(w_, run, Items(3)));
    QtDialogWindow* window = Windows::WaitShown("Поочерёдная печать");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(HasText(window, "1."));
    EXPECT_TRUE(HasText(window, "Этикетка 1 · 2 шт."));
    // One snapshot serves all three counts. Right after opening, the three rows hold one state
    // each: the first sent, the second next, the third queued.
    const std::vector<std::string> first = Texts(window);
    EXPECT_EQ(std::count(first.begin(), first.end(), "● Отправлено"), 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), "Следующий"), 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), "● В очереди"), 1);
    // The item offered next is still "wait" in the states; only its row text sets it apart from
    // the ones behind it.
    EXPECT_EQ(run->states.at("k2"), "wait");
    auto* go = ById<UButton>(window, "print-queue.go");
    EXPECT_EQ(go->Daduz(), "Продолжить");
    EXPECT_TRUE(ById<UButton>(window, "print-queue.cancel")->isVisibleTo(window));

    // A send that does not deliver keeps the position: the same item is offered again.
    run->answers = {true, false};
    // Answers are looked up by call number and call 0 was used at opening, so this press gets the
    // false. The presses after it run past the end and deliver.
    go->click();
    ASSERT_TRUE(PumpUntil([&] { return run->sent.size() == 2; }, 3000));
    // The send is logged when it is called, before its answer is handled. Pumping lets the false
    // reach the window before the position is checked.
    Pump();
    EXPECT_EQ(run->sent.back(), 1u);
    EXPECT_EQ(run->states.at("k2"), "wait");
    EXPECT_EQ(go->Daduz(), "Продолжить");

    go->click();
    // Waits for the state instead of the log, because the log grows before the delivery is
    // recorded, and a press in between could come too early.
    ASSERT_TRUE(PumpUntil([&] { return run->states.at("k2") == "sent"; }, 3000));
    EXPECT_EQ(run->sent.back(), 1u);
    go->click();
    // The third item is the last one, so its delivery turns the button into the closing one.
    ASSERT_TRUE(PumpUntil([&] { return go->Daduz() == "Готово"; }, 3000));
    EXPECT_FALSE(ById<UButton>(window, "print-queue.cancel")->isVisibleTo(window));
    const std::vector<std::string> last = Texts(window);
    EXPECT_EQ(std::count(last.begin(), last.end(), "● Отправлено"), 3);
    go->click();
    ASSERT_TRUE(PumpUntil([&] { return run->done; }, 3000));
    // Index 1 stands twice for the failed send and its repeat. The final press, which only closes,
    // adds no entry.
    EXPECT_EQ(run->sent, (std::vector<size_t>{0, 1, 1, 2}));
}

TEST_F(QueueWindowTest, ClosedAfterTwoOfFiveTheOthersGoBack) {
    auto run = std::make_shared<StepRun>();
    // The run takes over this key too, so the earlier state must be remembered and given back,
    // although the window closes before the fourth item's turn.
    run->states["k4"] = "sent";
    Start(RunStepwise(w_, run, Items(5)));
    QtDialogWindow* window = Windows::WaitShown("Поочерёдная печать");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->height(), 48 * 5 + 150);
    ById<UButton>(window, "print-queue.go")->click();
    // The cancel must come after the second delivery is recorded; pressed earlier, it would test
    // closing during a send instead.
    ASSERT_TRUE(PumpUntil([&] { return run->states.at("k2") == "sent"; }, 3000));
    ById<UButton>(window, "print-queue.cancel")->click();
    ASSERT_TRUE(PumpUntil([&] { return run->done; }, 3000));
    EXPECT_EQ(run->states.at("k1"), "sent");
    EXPECT_EQ(run->states.at("k2"), "sent");
    // This key had no state before the run, so its entry has to disappear. A leftover "wait" would
    // show the item as queued with nothing to send it.
    EXPECT_FALSE(run->states.contains("k3"));
    EXPECT_EQ(run->states.at("k4"), "sent");  // its state before the run
    EXPECT_FALSE(run->states.contains("k5"));
}

TEST_F(QueueWindowTest, ClosedWhileASendRunsTheRunEndsOnlyAfterIt) {
    auto run = std::make_shared<StepRun>();
    run->hold = std::make_shared<CompletionSource<bool>>();
    Start(RunStepwise(w_, run, Items(3)));
    QtDialogWindow* window = Windows::WaitShown("Поочерёдная печать");
    ASSERT_NE(window, nullptr);
    ById<UButton>(window, "print-queue.go")->click();
    // The log reaches 2 as soon as the second send is called, while its task still waits on the
    // hold. That is the moment the test needs.
    ASSERT_TRUE(PumpUntil([&] { return run->sent.size() == 2; }, 3000));
    // The print screen closed with its dialogs while the second label was on its way.
    window->Close();
    Pump();
    // If the run ended here, the states would be put back while the label was still under way, and
    // its delivery could no longer be marked.
    EXPECT_FALSE(run->done);
    // The result arrives after the window is gone and still counts: the second item ends as sent,
    // while the third loses its waiting mark.
    run->hold->SetResult(true);
    ASSERT_TRUE(PumpUntil([&] { return run->done; }, 3000));
    EXPECT_EQ(run->states.at("k1"), "sent");
    EXPECT_EQ(run->states.at("k2"), "sent");
    EXPECT_FALSE(run->states.contains("k3"));
}

TEST_F(QueueWindowTest, AFirstItemNotDeliveredOpensNoWindow) {
    auto run = std::make_shared<StepRun>();
    run->answers = {false};
    Start(RunStepwise(w_, run, Items(3)));
    ASSERT_TRUE(PumpUntil([&] { return run->done; }, 3000));
    // The run ends without a window, and the waiting marks of all three keys are withdrawn, which
    // leaves the map as empty as it began.
    EXPECT_EQ(Windows::Shown("Поочерёдная печать"), nullptr);
    EXPECT_TRUE(run->states.empty());
}

TEST_F(QueueWindowTest, ManyItemsScrollInAWindowOfAtMost640) {
    auto run = std::make_shared<StepRun>();
    std::vector<QueueStepwise::Item> items = Items(40);
    // A name from a table: its line break and override show as replacement marks, cut.
    items[1].name = std::string("Чай\n\u202Eзелёный") + std::string(200, 'x');
    Start(RunStepwise(w_, run, items));
    QtDialogWindow* window = Windows::WaitShown("Поочерёдная печать");
    ASSERT_NE(window, nullptr);
    // By the row rule, 40 items would need 48 * 40 + 150 = 2070, so the limit decides the height
    // and the rows have to scroll.
    EXPECT_EQ(window->height(), 640);
    bool plain = false;
    // The flag starts false and is set only by a row with both replacement marks and the ellipsis,
    // so a missing or uncut row fails the test as well as a line break that got through.
    for (const std::string& text : Texts(window))
        if (text.starts_with("Чай\uFFFD\uFFFDзелёный") && text.find("…") != std::string::npos)
            plain = text.find('\n') == std::string::npos;
    EXPECT_TRUE(plain);
    window->Close();
    ASSERT_TRUE(PumpUntil([&] { return run->done; }, 3000));
}

// Filled by Ask in a fixed order: the answer first, then done, so whoever sees done can read a
// complete answer.
struct Asked {
    bool done = false;
    ReprintAnswer answer;
};

Task<void> Ask(Windows& w, std::shared_ptr<Asked> out, std::string name, int64_t pieces) {
    Task<ReprintAnswer> asking = ReprintDialog::Ask(w.builder, w.owner, std::move(name), pieces, 0);
    out->answer = co_await std::move(asking);
    out->done = true;
}

// The tests rely on the order of the marks: index 0 belongs to the row for all pieces, index 1 to
// the row with the count.
std::vector<ChoiceMark*> Marks(QWidget* window) {
    const QList<ChoiceMark*> found = window->findChildren<ChoiceMark*>();
    return std::vector<ChoiceMark*>(found.begin(), found.end());
}

// Sends real mouse events, which a window above can block; a button's click() would act without
// any. The point two pixels from the left edge at half height hits a row itself and not the
// controls further in.
void PressOn(QWidget* widget) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(2, widget->height() / 2));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(2, widget->height() / 2));
}

TEST_F(QueueWindowTest, TheReprintDialogCountsFromTheEntrysPieces) {
    struct Case {
        // The entry's piece count is also the upper bound of the number field.
        int64_t pieces;
        // The count shown before typing: in these rows the smaller of 10 and the piece count, so
        // 25 starts at 10 and 4 starts at 4.
        std::string start;
        std::string typed;  // typed into the stepper, then go pressed
        std::string shown;  // the count printed: the typed one within the bounds
    };
    const std::vector<Case> cases = {
        {1, "1", "5", "1"},     // only 1
        {25, "10", "30", "25"},  // 1 … 25
        {25, "10", "0", "1"},
        {4, "4", "3", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pieces);
        // A new answer for each case; a done left from the case before would end the wait at once.
        auto out = std::make_shared<Asked>();
        Start(Ask(w_, out, "Молоко", c.pieces));
        QtDialogWindow* window = Windows::WaitShown("Повторить печать");
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(HasText(window, "Все (" + std::to_string(c.pieces) + " шт.)"));
        EXPECT_TRUE(HasText(window, "Молоко"));
        auto* count = ById<UField>(window, "print-reprint.count");
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->Text(), c.start);
        ASSERT_EQ(Marks(window).size(), 2u);
        EXPECT_TRUE(Marks(window)[0]->Checked());
        // Selecting first makes the typed digits replace the starting number. Without it, 30 typed
        // after 10 would read 1030.
        count->LineEditor()->selectAll();
        QTest::keyClicks(count->LineEditor(), QString::fromStdString(c.typed));
        // Typing chose the count.
        EXPECT_FALSE(Marks(window)[0]->Checked());
        EXPECT_TRUE(Marks(window)[1]->Checked());
        ById<UButton>(window, "print-reprint.go")->click();
        ASSERT_TRUE(PumpUntil([&] { return out->done; }, 3000));
        // The last value is false because the count row is chosen. The number is bounded to 1 and
        // the piece count: 30 of 25 gives 25, and 0 gives 1.
        EXPECT_EQ(out->answer, (ReprintAnswer{true, std::stoll(c.shown), false}));
        // Lets the closed dialog go before the next case looks for a window with the same title.
        Pump();
    }
}

TEST_F(QueueWindowTest, TheReprintRowsChooseAndAPressInTheFieldLeavesTheChoice) {
    auto out = std::make_shared<Asked>();
    Start(Ask(w_, out, "Сыр\u202E\tтвёрдый", 25));
    QtDialogWindow* window = Windows::WaitShown("Повторить печать");
    ASSERT_NE(window, nullptr);
    // The direction override and the tab each become one replacement mark, so the name stays on
    // one line and reads in its own order.
    EXPECT_TRUE(HasText(window, "Сыр\uFFFD\uFFFDтвёрдый"));
    std::vector<ChoiceMark*> marks = Marks(window);
    ASSERT_EQ(marks.size(), 2u);
    // A mark's parent is the row around it. Pressing there shows that the whole row takes the
    // choice, not just the mark.
    QWidget* allRow = marks[0]->parentWidget();
    QWidget* countRow = marks[1]->parentWidget();
    PressOn(countRow);
    EXPECT_TRUE(marks[1]->Checked());
    PressOn(allRow);
    EXPECT_TRUE(marks[0]->Checked());
    EXPECT_FALSE(marks[1]->Checked());
    // The number field's own press is not a choice.
    auto* count = ById<UField>(window, "print-reprint.count");
    PressOn(count->LineEditor());
    EXPECT_TRUE(marks[0]->Checked());
    // The stepper's arrow is: it changes the count.
    ASSERT_NE(count->StepUp(), nullptr);
    count->StepUp()->click();
    Pump();
    // An entry of 25 pieces starts at 10, so one step up gives 11.
    EXPECT_EQ(count->Text(), "11");
    EXPECT_TRUE(marks[1]->Checked());
    PressOn(allRow);
    ById<UButton>(window, "print-reprint.go")->click();
    ASSERT_TRUE(PumpUntil([&] { return out->done; }, 3000));
    // The number 11 stays in the answer although all pieces are chosen; the last value tells that
    // it does not count.
    EXPECT_EQ(out->answer, (ReprintAnswer{true, 11, true}));
    // Limit must therefore look at the choice before the number: it gives 0, no limit, and not 11.
    EXPECT_TRUE(ReprintAsk::Limit(out->answer) == 0 && !ReprintAsk::Limited(out->answer));
}

TEST_F(QueueWindowTest, CancellingOrClosingTheReprintChoosesNothing) {
    for (bool byClose : {false, true}) {
        auto out = std::make_shared<Asked>();
        Start(Ask(w_, out, "Чай", 3));
        QtDialogWindow* window = Windows::WaitShown("Повторить печать");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->width(), ReprintDialog::kWidth);
        if (byClose)
            window->Close();
        else
            ById<UButton>(window, "print-reprint.cancel")->click();
        ASSERT_TRUE(PumpUntil([&] { return out->done; }, 3000));
        // Both ways out give the same empty answer, so a caller need not tell a cancel from a
        // closed window.
        EXPECT_EQ(out->answer, (ReprintAnswer{false, 0, false}));
        Pump();
    }
}

TEST_F(QueueWindowTest, WithoutAPrinterTheKeyboardGoesToThePrinterPicker) {
    w_.owner.resize(1000, 700);
    Pump();
    PrintModeHost host;
    host.Builder = &w_.builder;
    host.Main = &w_.owner;
    host.LabelOpen = [] { return true; };
    JsonValue label = JsonValue::MakeObject();
    label.Set("id", JsonValue::String("a"));
    label.Set("title", JsonValue::String("Сыр"));
    auto doc = std::make_shared<const JsonValue>(label);
    host.Tabs = [doc] {
        return std::vector<std::pair<std::string, std::shared_ptr<const JsonValue>>>{{"tab-1", doc}};
    };
    host.CurrentTab = [] { return std::string("tab-1"); };
    // An empty list is the condition under test: with no printer to print on, the picker is where
    // the user has to go first.
    host.Targets = [] { return std::vector<PrintTarget>{}; };
    PrintMode mode(std::move(host));
    // Closed: nothing to focus, and nothing fails.
    QueuePrinterFocus::Move(mode);
    Pump();
    // Up to here no screen exists, so the move above found no picker.
    mode.Toggle();
    QtDialogWindow* screen = Windows::WaitShown("Печать");
    ASSERT_NE(screen, nullptr);
    // The picker is built while events run, so the test waits for it before asking for the move.
    ASSERT_TRUE(PumpUntil([&] { return QueuePrinterFocus::Picker(mode) != nullptr; }, 3000));
    // A rebuild asked for before the move comes first; the new picker gets the keyboard.
    QTimer::singleShot(0, &w_.owner, [&mode] { mode.BuildQueue(); });
    QueuePrinterFocus::Move(mode);
    const bool focused = PumpUntil(
        [&] {
            // Looked up again on each round, because the rebuild replaces the picker and a pointer
            // kept from before could belong to a deleted widget.
            QWidget* picker = QueuePrinterFocus::Picker(mode);
            return picker && picker->hasFocus();
        },
        3000);
    EXPECT_TRUE(focused);
    // Closed while mode is still alive, since mode is a local and goes at the end of the test.
    screen->Close();
    Pump();
}

// A question presented over the stepwise window or the reprint dialog keeps their input: a
// press on their buttons behind it does nothing until it is answered.
TEST_F(QueueWindowTest, AQuestionOverTheStepwiseWindowOrTheReprintDialogKeepsTheirInput) {
    // Starts the question without waiting for its answer and returns its window, so the test can
    // press behind it while it is open.
    auto message = [&](QtDialogWindow& over) {
        Start(Dialogs::Message(FlowContext(), w_.builder.Context(), over, "Принтер не отвечает.",
                               std::string("Вопрос"), "Понятно"));
        return Windows::WaitShown("Вопрос");
    };
    auto run = std::make_shared<StepRun>();
    Start(RunStepwise(w_, run, Items(3)));
    QtDialogWindow* stepwise = Windows::WaitShown("Поочерёдная печать");
    ASSERT_NE(stepwise, nullptr);
    QtDialogWindow* question = message(*stepwise);
    ASSERT_NE(question, nullptr);
    auto* go = ById<UButton>(stepwise, "print-queue.go");
    ASSERT_NE(go, nullptr);
    PressOn(go);
    Pump();
    EXPECT_EQ(run->sent.size(), 1u);  // only the first item, sent at the start
    question->Close();
    // The input returns only once the question is gone; a press before that could still be
    // swallowed.
    ASSERT_TRUE(PumpUntil([&] { return Windows::Shown("Вопрос") == nullptr; }, 3000));
    PressOn(go);
    // The same press now works, which proves that the question held back the earlier one and not a
    // missed target.
    ASSERT_TRUE(PumpUntil([&] { return run->sent.size() == 2; }, 3000));
    stepwise->Close();
    ASSERT_TRUE(PumpUntil([&] { return run->done; }, 3000));

    auto out = std::make_shared<Asked>();
    Start(Ask(w_, out, "Молоко", 5));
    QtDialogWindow* reprint = Windows::WaitShown("Повторить печать");
    ASSERT_NE(reprint, nullptr);
    question = message(*reprint);
    ASSERT_NE(question, nullptr);
    auto* again = ById<UButton>(reprint, "print-reprint.go");
    ASSERT_NE(again, nullptr);
    PressOn(again);
    Pump();
    // An accepted press would have ended the dialog and set done during the pump above.
    EXPECT_FALSE(out->done);
    question->Close();
    ASSERT_TRUE(PumpUntil([&] { return Windows::Shown("Вопрос") == nullptr; }, 3000));
    PressOn(again);
    ASSERT_TRUE(PumpUntil([&] { return out->done; }, 3000));
    EXPECT_TRUE(out->answer.chosen);
}

}  // namespace
}  // namespace daduz
