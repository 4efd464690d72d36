#include "output/OutputNumbering.h"

#include <gtest/gtest.h>

#include "output/ScriptedDialogs.h"
#include "ui/model/windows/WindowFixture.h"

namespace daduz::testing {
namespace {

class OutputNumberingTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        context_->SetDialogHost(&dialogs_);
    }
    ScriptedDialogs dialogs_;
};

// The shortage asked from a run of the print window, which stands over the main window: the
// codes window opens over the print window, where the question stood; under it, it would be
// refused and nothing would open.
TEST_F(OutputNumberingTest, LoadingCodesOpensOverTheWindowTheShortageStoodOver) {
    auto editor = Editor();
    auto print = Make("print-window");
    auto presented = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*print, *editor));
    for (const char* answer : {"yes", "cancel"}) {
        dialogs_.answers[OutputNumbering::kShortageId] = answer;
        std::vector<UiWindow*> over;
        auto shown = Run(OutputNumbering::ShowMarkShortage(
            FlowContext{}, *context_, *editor, "Нужно 5 кодов, есть 2",
            [&over](UiWindow& window) { over.push_back(&window); }));
        queue_.RunPending();
        ASSERT_TRUE(shown->done) << answer;
        EXPECT_EQ(shown->Failure(), "") << answer;
        EXPECT_EQ(over, std::string(answer) == "yes" ? std::vector<UiWindow*>{print.get()}
                                                      : std::vector<UiWindow*>{})
            << answer;
    }
    print->Close();
    queue_.RunPending();
    EXPECT_TRUE(presented->done);
}

}  // namespace
}  // namespace daduz::testing
