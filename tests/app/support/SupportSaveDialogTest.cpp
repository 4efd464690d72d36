/*
 * Runs the save flow of the support report without a real toolkit. A scripted panel supplies the
 * path, SaveWithDialog writes the file, and a recording host receives the confirmation window. The
 * flow stays unfinished until that window is closed and the queue has run, so tests look at the
 * outcome in stages. Cancelled and refused saves must finish at once, with no file and no
 * confirmation.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/support/SupportReport.h"
#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "ui/model/windows/DialogHost.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/WindowFixture.h"

namespace daduz::testing {
namespace {

// The toolkit side of the dialogs: makes bare windows and keeps the plans it was given.
class RecordingHost : public DialogHost {
  public:
    std::unique_ptr<DialogWindow> NewWindow() override { return std::make_unique<DialogWindow>(); }
    void Build(DialogWindow& window, UiWindow&, const DialogPlan& plan) override {
        windows.push_back(&window);
        plans.push_back(plan);
    }
    Task<void> SaveSupportReport(DialogWindow&) override { co_return; }
    // Non-owning: NewWindow gives the windows away, so a pointer is good only while its window
    // exists.
    std::vector<DialogWindow*> windows;
    std::vector<DialogPlan> plans;
};

// Joins the recording host, an editor window and a fixed clock, so that the suggested file name
// has a known date.
class SupportSaveDialogTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        context_->SetDialogHost(&host_);
        editor_ = Editor();
        PrintClock::FixForTesting(PrintMoment::Of(2025, 3, 14, 10, 0, 0, 180));
        fs::create_directories(temp_ + "/out");
    }
    void TearDown() override {
        PrintClock::FixForTesting(std::nullopt);
        // Undone before the base tear-down because the editor was made after the base set-up.
        editor_.reset();
        WindowTest::TearDown();
    }
    // A save panel that answers `answer`, noting what it was asked and whether it ran as a
    // native panel.
    SupportReport::SavePanel Panel(std::optional<std::string> answer) {
        // The captures live in the closure and not in the coroutine, so the returned panel must
        // outlive the task it starts.
        return [this, answer](const SupportReport::SaveQuestion& question)
                   -> Task<std::optional<std::string>> {
            asked_ = question;
            // Read while the question is open, as the count is back to zero by the end of the
            // flow.
            nativeWhileAsked_ = context_->NativePanelCount();
            co_return answer;
        };
    }
    // The returned outcome may still be pending, because a successful save waits for its
    // confirmation to be closed.
    std::shared_ptr<Outcome<void>> Save(std::optional<std::string> answer, std::string text) {
        return Run(SupportReport::SaveWithDialog({}, *context_, *editor_, std::move(text), Panel(answer)));
    }

    RecordingHost host_;
    std::unique_ptr<UiWindow> editor_;
    std::optional<SupportReport::SaveQuestion> asked_;
    // -1 means the panel was never asked, which a real count cannot be.
    int nativeWhileAsked_ = -1;
};

TEST_F(SupportSaveDialogTest, SavesWhereChosenAndConfirms) {
    const std::string path = temp_ + "/out/report.txt";
    auto out = Save(path, "Отчёт\n\nКомментарий:\nпечатал\n");
    ASSERT_TRUE(asked_);
    EXPECT_EQ(asked_->Title, "Отчёт для поддержки");
    EXPECT_EQ(asked_->SuggestedName, "Daduz Dorvane — отчёт для поддержки 2025-03-14.txt");
    EXPECT_EQ(asked_->Extension, "txt");
    EXPECT_EQ(nativeWhileAsked_, 1);
    EXPECT_EQ(Get(path), "Отчёт\n\nКомментарий:\nпечатал\n");
    // The confirmation is open; the flow ends when it is closed.
    ASSERT_EQ(host_.plans.size(), 1u);
    EXPECT_FALSE(out->done);
    EXPECT_EQ(host_.windows.back()->Title(), "Отчёт для поддержки");
    host_.windows.back()->Close(std::string("ok"));
    // Lets the flow resume after the close, before its outcome is read.
    queue_.RunPending();
    EXPECT_TRUE(out->done);
    EXPECT_EQ(out->Failure(), "");
    EXPECT_EQ(context_->NativePanelCount(), 0);
}

TEST_F(SupportSaveDialogTest, CancelAndRefusalsWriteNothingAndConfirmNothing) {
    // No answer means the user cancelled: the flow ends without a failure. An empty path, tried
    // next, is an answer that names no local file and has its own message.
    auto cancelled = Save(std::nullopt, "r");
    EXPECT_TRUE(cancelled->done);
    EXPECT_EQ(cancelled->Failure(), "");
    auto notLocal = Save(std::string(), "r");
    EXPECT_EQ(notLocal->Failure(), "Выберите файл на устройстве.");
    const struct {
        std::string path;
        std::string text;
    } refused[] = {
        {profile_ + "/report.txt", "r"},                     // the program's private folder
        {temp_ + "/missing-folder/report.txt", "r"},
        {temp_ + "/out/big.txt", std::string(4'194'305, 'x')},
    };
    // The outcome is done straight away, since a refused save has no confirmation to wait for.
    for (const auto& c : refused) {
        auto out = Save(c.path, c.text);
        EXPECT_TRUE(out->done);
        EXPECT_NE(out->Failure(), "") << c.path;
        EXPECT_FALSE(fs::exists(c.path)) << c.path;
    }
    // Failures go back through the outcome; the flow itself opens no window for them.
    EXPECT_TRUE(host_.plans.empty());
    EXPECT_EQ(context_->NativePanelCount(), 0);
}

}  // namespace
}  // namespace daduz::testing
