/*
 * Drives the hung-copy dialog with a recording view, fake operations and two queues stepped by
 * hand. Creating the dialog shows the question, Press runs the callback of a button now on view,
 * and Settle carries the work through the worker queue and back to the interface queue. Tests then
 * compare the recorded states, the counters and the requests made. What the operations answer has
 * to be set before the step that asks them.
 */
#include "app/shell/HungCopyDialog.h"

#include "app/shell/ShellTestSupport.h"

namespace daduz::testing {
namespace {

using Icon = StartupDialogView::Icon;

// Records each state as one line: icon, title, message, buttons (a star marks the primary).
class RecordingView final : public StartupDialogView {
  public:
    void Show(Icon icon, const std::string& title, const std::string& message,
              const std::vector<Button>& buttons) override {
        std::string line =
            std::to_string(static_cast<int>(icon)) + "|" + title + "|" + message + "|";
        for (const Button& b : buttons) {
            line += b.Text + (b.Primary ? "*" : "") + ";";
        }
        states.push_back(line);
        this->buttons = buttons;
        // A new state makes the buttons pressable again after Disable; the second press in the
        // waiting test relies on it.
        enabled = true;
    }
    void Disable() override { enabled = false; }
    void Close() override { closed = true; }
    void Press(const std::string& text) {
        for (const Button& b : buttons) {
            if (b.Text == text) {
                // Fails when the dialog has disabled its buttons. The fatal assertion leaves only
                // Press, so the calling test carries on.
                ASSERT_TRUE(enabled) << text;
                b.Press();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text;
    }

    std::vector<std::string> states;
    std::vector<Button> buttons;
    bool enabled = true;
    bool closed = false;
};

class FakeOperations final : public HungCopyDialog::Operations {
  public:
    bool Ask(const std::string& text) override {
        asked.push_back(text);
        return answer;
    }
    bool EndHungCopy() override {
        ++endCalls;
        return ended;
    }
    bool Gone() override { return gone; }
    void StartAgain() override { ++started; }
    std::optional<std::string> LastAutosave() override { return autosave; }
    std::vector<std::string> Arguments() override { return args; }

    // The defaults describe a copy that is still there, does not answer and cannot be ended, so a
    // test sets only what differs.
    bool answer = false;
    bool ended = false;
    bool gone = false;
    int endCalls = 0;
    int started = 0;
    std::optional<std::string> autosave;
    std::vector<std::string> args;
    std::vector<std::string> asked;
};

class HungCopyDialogTest : public ShellTest {
  protected:
    // The question is on view as soon as this returns, so an autosave time or a replaced
    // operations_ must be in place before the call.
    std::shared_ptr<HungCopyDialog> Make() {
        return HungCopyDialog::Create(view_, ui_, worker_, operations_);
    }
    // Runs the worker's step, then the interface step it posted.
    void Settle() {
        // The interface step is queued by the worker's step, so in the other order its result
        // would still be waiting in ui_.
        worker_.RunPending();
        ui_.RunPending();
    }
    const std::string question_ =
        "1|Daduz Dorvane не отвечает|Daduz Dorvane не отвечает. Дождитесь ответа или "
        "завершите программу. При завершении несохранённые изменения будут потеряны.|"
        "Завершить программу;Ждать*;";
    RecordingView view_;
    WorkQueue ui_;
    WorkQueue worker_;
    // Shared with the dialog, so a test can still change an answer after Make, as the waiting test
    // does between its two presses.
    std::shared_ptr<FakeOperations> operations_ = std::make_shared<FakeOperations>();
};

TEST_F(HungCopyDialogTest, TheQuestionCarriesTheNewestAutosave) {
    operations_->autosave = "09:41";
    auto dialog = Make();
    ASSERT_EQ(view_.states.size(), 1u);
    EXPECT_EQ(view_.states[0],
              "1|Daduz Dorvane не отвечает|Daduz Dorvane не отвечает. Дождитесь ответа или "
              "завершите программу. При завершении несохранённые изменения будут потеряны. "
              "Последнее автосохранение — в 09:41.|Завершить программу;Ждать*;");
}

TEST_F(HungCopyDialogTest, WaitingForwardsTheFirstLabelFileAndAsksAgainUntilAnswered) {
    Put(temp_ + "/work/Коробка.QX", "{}");
    Put(temp_ + "/work/second.qx", "{}");
    fs::current_path(temp_ + "/work");
    // Only the third argument is taken: "--verbose" is no label file, "missing.qx" does not exist,
    // and "Коробка.QX" matches in spite of its capitals. "second.qx" exists too but comes later.
    operations_->args = {"--verbose", "missing.qx", "Коробка.QX", "second.qx"};
    auto dialog = Make();
    view_.Press("Ждать");
    // The buttons go off at the press itself, before the worker has run, so a second press cannot
    // slip in while a request is pending.
    EXPECT_FALSE(view_.enabled);
    Settle();
    // Not answered: the question again, with its buttons.
    EXPECT_EQ(view_.states.size(), 2u);
    EXPECT_EQ(view_.states[1], question_);
    EXPECT_FALSE(view_.closed);
    operations_->answer = true;
    view_.Press("Ждать");
    Settle();
    EXPECT_TRUE(view_.closed);
    // Two presses give two requests for the same file, each with the full path although the
    // argument was relative to the working folder.
    EXPECT_EQ(operations_->asked,
              (std::vector<std::string>{temp_ + "/work/Коробка.QX", temp_ + "/work/Коробка.QX"}));
    EXPECT_EQ(operations_->started, 0);
}

TEST_F(HungCopyDialogTest, WithoutALabelFileWaitingOnlyAsksToComeToTheFront) {
    // Neither name has the label extension: "x.qxsheet" merely begins its extension with it. The
    // request still goes out, with an empty text.
    operations_->args = {"notes.txt", "x.qxsheet"};
    operations_->answer = true;
    auto dialog = Make();
    view_.Press("Ждать");
    Settle();
    EXPECT_EQ(operations_->asked, (std::vector<std::string>{""}));
}

TEST_F(HungCopyDialogTest, EndingStartsTheProgramAgain) {
    operations_->ended = true;
    auto dialog = Make();
    view_.Press("Завершить программу");
    // The progress state has no message and no buttons, and it shows before the worker starts on
    // the ending.
    EXPECT_EQ(view_.states.back(), "0|Завершение Daduz Dorvane||");
    EXPECT_EQ(operations_->started, 0);
    Settle();
    EXPECT_EQ(operations_->endCalls, 1);
    EXPECT_EQ(operations_->started, 1);
    EXPECT_TRUE(view_.closed);
}

// The copy ended by itself while the question showed: waiting or ending starts the program
// again at once, and nothing is killed.
TEST_F(HungCopyDialogTest, ACopyThatEndedByItselfStartsTheProgramAgain) {
    for (const char* button : {"Ждать", "Завершить программу"}) {
        SCOPED_TRACE(button);
        view_ = RecordingView();
        // Fresh counters for each button; the swap comes before Make because the dialog is handed
        // the pointer there.
        operations_ = std::make_shared<FakeOperations>();
        operations_->gone = true;
        auto dialog = Make();
        view_.Press(button);
        Settle();
        EXPECT_EQ(operations_->endCalls, 0);
        EXPECT_EQ(operations_->started, 1);
        EXPECT_TRUE(view_.closed);
    }
}

TEST_F(HungCopyDialogTest, ACopyThatCannotBeEndedLeavesOnlyClose) {
    // The fake's EndHungCopy returns false by default, which is the failure wanted here.
    auto dialog = Make();
    view_.Press("Завершить программу");
    Settle();
    EXPECT_EQ(view_.states.back(),
              "2|Не удалось завершить Daduz Dorvane|Перезагрузите компьютер. Автоматически "
              "сохранённые документы можно будет восстановить после перезапуска программы.|"
              "Закрыть*;");
    EXPECT_EQ(operations_->started, 0);
    EXPECT_FALSE(view_.closed);
    view_.Press("Закрыть");
    EXPECT_TRUE(view_.closed);
}

}  // namespace
}  // namespace daduz::testing
