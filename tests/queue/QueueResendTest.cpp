/*
 * Runs the question asked before queue lines already sent are printed again, and checks the answer
 * that each button or a plain closing gives. Ask scripts the reply, starts the coroutine, drains
 * the queue and reads the result, so a question that has not finished shows up as "(open)". With
 * no other lines the dialog is a confirmation whose yes becomes all; with others it offers rest,
 * all or cancel.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "output/ScriptedDialogs.h"
#include "queue/QueueRunFlow.h"
#include "ui/model/windows/WindowFixture.h"

namespace daduz::testing {
namespace {

class QueueResendTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        context_->SetDialogHost(&dialogs_);
        printScreen_ = Editor();
    }
    void TearDown() override {
        // Released first, so that the base teardown does not run while the window still exists.
        printScreen_.reset();
        WindowTest::TearDown();
    }
    // The question answered with `key` (none: closed without an answer).
    std::string Ask(int64_t sent, int64_t others, std::optional<std::string> key) {
        dialogs_.answers.clear();
        if (key)
            dialogs_.answers["print-resend"] = *key;
        // Emptied so that a later Find sees this call's dialog, not an earlier one.
        dialogs_.shown.clear();
        auto out = Run(QueueRunFlow::AskResend({}, *context_, *printScreen_, sent, others));
        queue_.RunPending();
        return out->done ? *out->value : "(open)";
    }

    ScriptedDialogs dialogs_;
    std::unique_ptr<UiWindow> printScreen_;
};

TEST_F(QueueResendTest, AllSentIsConfirmedSomeSentChosen) {
    EXPECT_EQ(Ask(3, 0, "yes"), "all");
    ASSERT_TRUE(dialogs_.Find("print-resend"));
    EXPECT_EQ(dialogs_.Find("print-resend")->Text,
              "Все отмеченные строки уже отправлены на печать (3).\nОтправить их ещё раз?");
    EXPECT_EQ(Ask(3, 0, std::nullopt), "cancel");

    const struct {
        std::optional<std::string> key;
        const char* answer;
    } cases[] = {{"rest", "rest"}, {"all", "all"}, {"cancel", "cancel"}, {std::nullopt, "cancel"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Ask(2, 5, c.key), c.answer) << c.key.value_or("(closed)");
        ASSERT_TRUE(dialogs_.Find("print-resend"));
        EXPECT_EQ(dialogs_.Find("print-resend")->Title, "Печать");
    }
}

}  // namespace
}  // namespace daduz::testing
