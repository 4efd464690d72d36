/*
 * Drives the two window states by direct calls, with no window shown and nothing sent. Each test
 * plays the window's part: it calls BeforeSend, hands AfterSend an outcome of its own choosing,
 * and then checks the captions, banners and flags. The steps share one state object, so their
 * order matters, as each expectation builds on the calls before it.
 */
#include <gtest/gtest.h>

#include "app/support/ErrorReportWindowState.h"
#include "app/support/FeedbackWindowState.h"
#include "app/support/SupportDelivery.h"
#include "app/support/SupportTestSupport.h"

namespace daduz::test {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kNotSentText =
    "Не удалось отправить отчёт. Проверьте подключение к интернету и попробуйте снова.";
const std::string kAttachmentsText =
    "Можно прикрепить этикетку, таблицу, снимок экрана или PDF, всего до 10 МБ";
const std::string kNotSentFeedbackFormText =
    "Не удалось отправить отзыв. Проверьте подключение к интернету и попробуйте снова.";
const std::string kNotConfiguredText = "Отправка не настроена. Сохраните отчёт в файл.";

using WindowStatesTest = SupportFixture;

TEST_F(WindowStatesTest, FeedbackWindowFromEditingToSent) {
    FeedbackWindowState state;
    EXPECT_EQ(state.Kind, "idea");
    state.Choose("missing");
    // An unknown kind is ignored and the earlier choice stays.
    state.Choose("bogus");
    EXPECT_EQ(state.Kind, "missing");

    // 1,572,864 bytes are 1.5 × 1,048,576, so the row must read "1,5 МБ", with a decimal comma.
    const std::string pdf = Write("in/a.pdf", std::string(1'572'864, 'p'));
    // One call mixes a good file with bad ones: the error is raised, yet the good file is still
    // attached.
    state.AttachChosen({pdf, temp_ + "/in/missing.pdf", ""});
    EXPECT_TRUE(state.AttachmentsError);
    ASSERT_EQ(state.Rows().size(), 1u);
    EXPECT_EQ(state.Rows()[0].Name, "a.pdf");
    EXPECT_EQ(state.Rows()[0].Size, "1,5 МБ");
    EXPECT_EQ(state.Rows()[0].RemoveId, "feedback.file.remove.0");
    state.AttachChosen({pdf});  // the same file again: no error, one row
    EXPECT_FALSE(state.AttachmentsError);
    EXPECT_EQ(state.Rows().size(), 1u);
    state.AttachChosen({""});
    state.Remove(0);
    EXPECT_FALSE(state.AttachmentsError);
    EXPECT_TRUE(state.Rows().empty());

    // Text of nothing but whitespace counts as missing and sets TextError, while text that is too
    // long is explained in the banner. An accepted text clears the banner.
    EXPECT_FALSE(state.BeforeSend("  \n"));
    EXPECT_TRUE(state.TextError);
    EXPECT_EQ(state.Banner, "");
    EXPECT_FALSE(state.BeforeSend(std::string(5'001, 'x')));
    EXPECT_FALSE(state.TextError);
    EXPECT_EQ(state.Banner, FeedbackForm::TooLongText());
    EXPECT_TRUE(state.BeforeSend("Нужна печать на A5"));
    EXPECT_EQ(state.Banner, "");

    // AfterSend takes the failure as text. The attachments text raises the flag at the files; the
    // connection text goes to the banner.
    state.AfterSend(kAttachmentsText);
    EXPECT_TRUE(state.AttachmentsError);
    state.AfterSend(kNotSentFeedbackFormText);
    EXPECT_EQ(state.Banner, kNotSentFeedbackFormText);
    EXPECT_EQ(state.CloseCaption(), "Отмена");

    state.BeforeSend("Нужна печать на A5");
    // nullopt means that there was no failure, so the state becomes Sent.
    state.AfterSend(std::nullopt);
    EXPECT_TRUE(state.Sent);
    EXPECT_EQ(state.CloseCaption(), "Закрыть");
    // Sent is final: nothing changes the content and nothing goes again.
    state.Choose("other");
    state.AttachChosen({pdf});
    EXPECT_EQ(state.Kind, "missing");
    EXPECT_TRUE(state.Files.empty());
    EXPECT_FALSE(state.BeforeSend("again"));

    FeedbackWindowState unconfigured;
    // With Offered off even a valid text is refused.
    unconfigured.Offered = false;
    EXPECT_FALSE(unconfigured.BeforeSend("text"));
}

TEST_F(WindowStatesTest, ErrorReportWindowModes) {
    ErrorReportWindowState fault = ErrorReportWindowState::ForFault(3, false, true);
    EXPECT_EQ(fault.Title(), "Произошла ошибка");
    // The 3 passed to ForFault returns as the number of repeated errors, and the false after it
    // brings the sentence about the failed backup.
    EXPECT_EQ(fault.Opening(), "Повторяющиеся ошибки: 3. Не удалось создать резервную копию. "
                               "Сохраните документы и перезапустите программу.");
    EXPECT_EQ(fault.CloseCaption(), "Не отправлять");
    EXPECT_FALSE(fault.SaveVisible);
    EXPECT_TRUE(fault.SendVisible());
    fault.AfterSend(false);
    EXPECT_EQ(fault.Banner, kNotSentText);
    EXPECT_TRUE(fault.SaveVisible);  // after a failed send, also in fault mode
    // A new attempt clears the banner of the failed one, so the old message does not stay up
    // during the retry.
    fault.BeforeSend();
    EXPECT_EQ(fault.Banner, "");
    fault.AfterSend(true);
    EXPECT_TRUE(fault.Sent);
    EXPECT_FALSE(fault.SendVisible());
    EXPECT_EQ(fault.CloseCaption(), "Закрыть");

    // Support mode offers saving from the start, whereas the fault window above did so only after
    // a failed send.
    const ErrorReportWindowState support = ErrorReportWindowState::ForSupport(true);
    EXPECT_EQ(support.Title(), "Отчёт для поддержки");
    EXPECT_EQ(support.Opening(), "");
    EXPECT_EQ(support.CloseCaption(), "Закрыть");
    EXPECT_TRUE(support.SaveVisible);

    // No server configured: no send button, the note, and saving offered in both modes.
    for (const ErrorReportWindowState& off :
         {ErrorReportWindowState::ForSupport(false), ErrorReportWindowState::ForFault(1, true, false)}) {
        EXPECT_FALSE(off.SendVisible());
        EXPECT_TRUE(off.SaveVisible);
        EXPECT_EQ(off.Banner, kNotConfiguredText);
    }
}

}  // namespace
}  // namespace daduz::test
