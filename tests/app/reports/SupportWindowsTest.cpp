// The error report and feedback windows offscreen: consent gates the send, a report and a
// feedback reach the scripted HTTPS server masked and under a stable id, refusals show
// their texts, one window of each at a time, and the report is saved through Qt's panel.
#include <QApplication>
#include <QTest>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <filesystem>
#include <fstream>

#include "app/net/MakerServer.h"
#include "app/reports/ErrorReportWindow.h"
#include "app/reports/FeedbackWindow.h"
#include "app/reports/SavePanel.h"
#include "app/reports/SendTarget.h"
#include "app/support/ErrorReportWindowState.h"
#include "app/support/FeedbackForm.h"
#include "app/support/SupportTestSupport.h"
#include "core/base/FaultHook.h"
#include "core/base/Sha256.h"
#include "core/storage/FaultLog.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz::test {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kNotSentText =
    "Не удалось отправить отчёт. Проверьте подключение к интернету и попробуйте снова.";

using testing_qt::Pump;
using testing_qt::PumpUntil;

// The server puts the id it was sent in place of {id}, so the answer confirms the very message
// that arrived.
constexpr const char* kAccept = R"({"prefix":"/api/v1/","json":{"received":true,"id":"{id}"}})";
// Also says "received", but with an id that is not the one sent. The window takes this as a failed
// send, so it serves as the refusal in the tests.
constexpr const char* kAnother = R"({"prefix":"/api/v1/","json":{"received":true,"id":"x"}})";

std::string Routes(const std::string& route) { return R"({"routes":[)" + route + "]}"; }

class SupportWindowsTest : public SupportFixture {
  protected:
    void SetUp() override {
        SupportFixture::SetUp();
        // A fault caught anywhere in the windows' code fails the test and names the place, where
        // it would otherwise only reach the hook.
        FaultHook::Set([](const std::exception_ptr& failure, std::string_view where) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "fault in " << where << ": " << e.what();
            }
        });
        // The server's own authority goes along with its address, so the sends pass the
        // certificate check. A test that wants another target sets it before it opens a window.
        SendTarget::SetForTesting(server_.Url("/api/v1"), server_.CaPem());
    }
    void TearDown() override {
        // The target and the hook are global: left in place, they would carry this test's settings
        // into the next one.
        SendTarget::ResetForTesting();
        FaultHook::Set(nullptr);
        SupportFixture::TearDown();
    }

    // Starts Show without waiting for it to finish and pumps events until the window is visible.
    // The flag chooses between the window for a fault and the one the user opens. The check here
    // does not stop the test, so each caller tests the pointer itself.
    ErrorReportWindow* OpenReport(bool fault) {
        Start(ErrorReportWindow::Show(w_.builder, w_.owner, fault), QtExecutor::Interface());
        EXPECT_TRUE(PumpUntil([] {
            return ErrorReportWindow::Current() && ErrorReportWindow::Current()->Window()->isVisible();
        }));
        return ErrorReportWindow::Current();
    }
    FeedbackWindow* OpenFeedback() {
        Start(FeedbackWindow::Show(w_.builder, w_.owner), QtExecutor::Interface());
        EXPECT_TRUE(PumpUntil([] {
            return FeedbackWindow::Current() && FeedbackWindow::Current()->Window()->isVisible();
        }));
        return FeedbackWindow::Current();
    }
    // Waits until neither kind of window is current, so it must not be called while a window of
    // the other kind is meant to stay open: the wait would run to its end.
    static void Close(QtDialogWindow* window) {
        window->Close();
        PumpUntil([] { return !ErrorReportWindow::Current() && !FeedbackWindow::Current(); });
    }
    // Parses the server's log anew at each call, so a wait can ask it repeatedly and see new
    // requests.
    std::vector<JsonValue> Log() const { return Parsed(server_.Log()); }

    // Accepts what it is sent unless a test scripts other routes. Declared before the windows, so
    // it outlives them.
    MakerServer server_{MakerServer::Kind::Tls, Routes(kAccept)};
    testing_windows::Windows w_;
};

TEST_F(SupportWindowsTest, ConsentGatesTheSendAndTheReportArrivesMasked) {
    // Remembered before the window opens, because the report is put together at that moment and
    // later failures do not enter it.
    FaultLog::Remember(std::string("printer 192.168.10.77 at http://label.local/x failed"));
    ErrorReportWindow* window = OpenReport(false);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Window()->Title(), "Отчёт для поддержки");
    EXPECT_EQ(window->CloseButton()->Daduz(), "Закрыть");
    EXPECT_TRUE(window->SaveButton()->isVisible());
    ASSERT_NE(window->Consent(), nullptr);
    EXPECT_FALSE(window->SendButton()->isEnabled());
    // Both the address and the host name must be gone from the text on the screen, not just from
    // the one that is sent.
    EXPECT_EQ(window->Report().find("192.168.10.77"), std::string::npos);
    EXPECT_EQ(window->Report().find("label.local"), std::string::npos);

    // The consent is the one thing missing: the button comes alive with this click, before there
    // is any comment.
    window->Consent()->click();
    EXPECT_TRUE(window->SendButton()->isEnabled());
    window->Comment()->SetText("печатал партию");
    window->SendButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return window->State().Sent; }, 30000));

    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    // The target's address ends in /api/v1 and the window adds the rest of the path.
    EXPECT_EQ(Text(log[0], "path"), "/api/v1/support/reports");
    EXPECT_EQ(Text(*log[0].Find("headers"), "x-client"), "desktop");
    const JsonValue& body = *log[0].Find("json");
    EXPECT_EQ(Text(body, "platform"), "Linux");
    EXPECT_TRUE(body.Find("consent")->AsBool());
    EXPECT_EQ(Text(body, "comment"), "печатал партию");
    // What is sent is exactly the text the user could read in the window, and the comment travels
    // in a field of its own.
    EXPECT_EQ(Text(body, "text"), window->Report());
    EXPECT_EQ(Text(body, "text").find("192.168.10.77"), std::string::npos);

    // Once sent, the window offers no second send and the consent and the comment can no longer be
    // changed.
    EXPECT_FALSE(window->SendButton()->isVisible());
    EXPECT_FALSE(window->Consent()->isEnabled());
    EXPECT_TRUE(window->Comment()->PlainEditor()->isReadOnly());
    Close(window->Window());
}

TEST_F(SupportWindowsTest, ARefusedReportShowsTheBannerAndSaveAndARetryKeepsTheId) {
    // The answer differs from the accepting one only in its id, so the test shows that "received"
    // alone does not count as sent.
    server_.Routes(Routes(kAnother));
    ErrorReportWindow* window = OpenReport(true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Window()->Title(), "Произошла ошибка");
    EXPECT_EQ(window->CloseButton()->Daduz(), "Не отправлять");
    EXPECT_FALSE(window->SaveButton()->isVisible());  // fault mode: only after a failed send

    window->Consent()->click();
    const int before = window->Window()->height();
    for (int attempt = 0; attempt < 2; ++attempt) {
        window->SendButton()->click();
        // The request is in the log before its answer has been handled, so the count alone is not
        // enough. The button must also have stopped being busy before the next click.
        ASSERT_TRUE(PumpUntil([&] { return Log().size() == size_t(attempt + 1) &&
                                           !UiBuilder::Busy(*window->SendButton()); }, 30000));
        ASSERT_TRUE(PumpUntil([&] { return !window->BannerText().empty(); }));
    }
    EXPECT_EQ(window->BannerText(), kNotSentText);
    EXPECT_TRUE(window->SaveButton()->isVisible());
    EXPECT_FALSE(window->State().Sent);
    Pump();
    EXPECT_GE(window->Window()->height(), before);  // the banner never shrinks the window
    const auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    // The id belongs to the report and not to the attempt, so the server can recognise a repeat of
    // one it already has.
    EXPECT_EQ(Text(*log[0].Find("json"), "id"), Text(*log[1].Find("json"), "id"));

    // Accepted at last, still under the id of the first try.
    server_.Routes(Routes(kAccept));
    window->SendButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return window->State().Sent; }, 30000));
    // The third request, index 2 in the log, after the two refused ones.
    EXPECT_EQ(Text(*Log()[2].Find("json"), "id"), Text(*log[0].Find("json"), "id"));
    Close(window->Window());
}

TEST_F(SupportWindowsTest, OneWindowOfEachKindAtATime) {
    ErrorReportWindow* first = OpenReport(false);
    ASSERT_NE(first, nullptr);
    const std::string report = first->Report();
    // A new failure and a request for the fault window, while the first window is open. Neither
    // may change the report the user is reading or turn its title into the one for a fault.
    FaultLog::Remember(std::string("a second failure"));
    Start(ErrorReportWindow::Show(w_.builder, w_.owner, true), QtExecutor::Interface());
    Pump();
    EXPECT_EQ(ErrorReportWindow::Current(), first);
    EXPECT_EQ(first->Report(), report);
    EXPECT_EQ(first->Window()->Title(), "Отчёт для поддержки");
    Close(first->Window());
    // Close() has already waited for this, so the next window starts with no other open.
    EXPECT_EQ(ErrorReportWindow::Current(), nullptr);

    FeedbackWindow* feedback = OpenFeedback();
    ASSERT_NE(feedback, nullptr);
    Start(FeedbackWindow::Show(w_.builder, w_.owner), QtExecutor::Interface());
    Pump();
    EXPECT_EQ(FeedbackWindow::Current(), feedback);
    Close(feedback->Window());
}

TEST_F(SupportWindowsTest, WithoutAServerNothingIsOfferedButSaving) {
    // How many texts a window shows that read `text`.
    const auto shown = [](QWidget* window, const std::string& text) {
        int n = 0;
        // The comparison adds 1 or 0, so the result is a count, and a text shown twice fails just
        // as a missing one does. isVisibleTo leaves out texts hidden inside the window, which
        // findChildren still returns.
        for (const TokenText* each : window->findChildren<TokenText*>())
            n += each->Text() == text && each->isVisibleTo(window);
        return n;
    };
    // An empty address means there is no server to send to. It has to be set before the windows
    // open.
    SendTarget::SetForTesting("", "");
    ErrorReportWindow* report = OpenReport(false);
    ASSERT_NE(report, nullptr);
    // Null and not merely hidden: without a server the consent is not made at all, while the send
    // button exists but is not shown.
    EXPECT_EQ(report->Consent(), nullptr);
    EXPECT_FALSE(report->SendButton()->isVisible());
    EXPECT_TRUE(report->SaveButton()->isVisible());
    EXPECT_EQ(shown(report->Window(), "Отправка не настроена. Сохраните отчёт в файл."), 1);
    Close(report->Window());
    FeedbackWindow* feedback = OpenFeedback();
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->Consent(), nullptr);
    EXPECT_FALSE(feedback->SendButton()->isVisible());
    // It has nothing to save, and says so rather than to save a report.
    EXPECT_EQ(shown(feedback->Window(), "Отправка не настроена. Сохраните отчёт в файл."), 0);
    EXPECT_EQ(shown(feedback->Window(), "Отправка отзывов не настроена в этой копии программы."), 1);
    Close(feedback->Window());
    // The server still runs although it is no longer the target, so a request that went to it by
    // mistake would be in its log.
    EXPECT_TRUE(server_.Log().empty());
}

// The feedback's text box is 120 high and the report's preview fills its window: the
// field's own styling once shrank both to one line.
TEST_F(SupportWindowsTest, TheTextBoxesShowTheirLines) {
    FeedbackWindow* feedback = OpenFeedback();
    ASSERT_NE(feedback, nullptr);
    Pump();
    EXPECT_GE(feedback->TextField()->height(), 120);
    // The hint is checked as well as the height, since a box that is right now could still shrink
    // the next time the window is laid out.
    EXPECT_GE(feedback->TextField()->sizeHint().height(), 120) << "what the next layout gives it";
    Close(feedback->Window());

    std::string report;
    // Sixty lines, more than the window can show, so the box has reason to take the height it is
    // offered.
    for (int i = 0; i < 60; ++i) report += "Строка отчёта " + std::to_string(i) + "\n";
    Start(ErrorReportWindow::Preview(w_.builder, w_.owner, report), QtExecutor::Interface());
    UField* preview = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        // The preview is not the current report window, so it is looked for among the
        // application's top-level windows by its field's id.
        for (QWidget* top : QApplication::topLevelWidgets())
            for (UField* field : top->findChildren<UField*>())
                if (field->Descriptor().Id() == "error-report.preview.text" && field->isVisible()) preview = field;
        return preview != nullptr;
    }));
    Pump();
    EXPECT_GE(preview->height(), 300) << "of a window 480 high";
    preview->window()->close();
}

TEST_F(SupportWindowsTest, FeedbackWithAFileIsSentAsItsPartsAndLocksTheWindow) {
    // The capital extension and the Cyrillic name are deliberate: the file has to be accepted as a
    // PDF and its name has to survive the upload.
    const std::string pdf = Write("files/Этикетка.PDF", "%PDF-1.4 small");
    FeedbackWindow* window = OpenFeedback();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->SendButton()->isEnabled());
    window->Consent()->click();

    // Only spaces: the text error, nothing sent.
    window->TextField()->SetText("   ");
    // Calls Send directly and waits for it to end, so the empty log below means nothing was sent
    // and not that it is still on its way.
    Run(window->Send());
    Pump();
    EXPECT_TRUE(window->State().TextError);
    EXPECT_TRUE(server_.Log().empty());

    // An eleventh file is refused; the same file twice keeps one row.
    window->AttachChosen({pdf, pdf});
    EXPECT_EQ(window->State().Files.size(), 1u);
    EXPECT_FALSE(window->State().AttachmentsError);
    // Refused although the list holds a single file, so the number of files is not the reason. The
    // error does not keep the feedback from being sent below.
    window->AttachChosen({Write("files/notes.exe", "x")});
    EXPECT_TRUE(window->State().AttachmentsError);

    // The name of the kind goes out as it is, as the second part of the request.
    window->Choose("missing");
    // The spaces at both ends are trimmed before sending; the inner ones and the "×" arrive
    // unchanged.
    window->TextField()->SetText("  Нужен шаблон 58×40  ");
    window->SendButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return window->State().Sent; }, 30000));
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(Text(log[0], "path"), "/api/v1/support/feedback");
    const JsonValue* parts = log[0].Find("parts");
    ASSERT_NE(parts, nullptr);
    ASSERT_TRUE(parts->IsArray());
    std::vector<std::string> names;
    for (const JsonValue& part : parts->Items())
        names.push_back(Text(part, "name"));
    // The order is checked too, because the lines below pick the parts by index: 1 is the kind, 2
    // the text and 6 the file.
    EXPECT_EQ(names, (std::vector<std::string>{"id", "kind", "text", "version", "platform",
                                               "consent", "file"}));
    EXPECT_EQ(Text(parts->Items()[1], "text"), "missing");
    EXPECT_EQ(Text(parts->Items()[2], "text"), "Нужен шаблон 58×40");
    EXPECT_EQ(Text(parts->Items()[6], "filename_decoded"), "Этикетка.PDF");
    // The hash is of the bytes written above, so the file's contents arrived unchanged.
    EXPECT_EQ(Text(parts->Items()[6], "sha256"), Sha256::Hex("%PDF-1.4 small"));

    EXPECT_FALSE(window->SendButton()->isVisible());
    EXPECT_FALSE(window->AttachButton()->isEnabled());
    EXPECT_TRUE(window->TextField()->PlainEditor()->isReadOnly());
    // With nothing left to cancel, the same button now only closes the window.
    EXPECT_EQ(window->CancelButton()->Daduz(), "Закрыть");
    Close(window->Window());
}

TEST_F(SupportWindowsTest, TheReportIsSavedThroughQtsSavePanel) {
    ErrorReportWindow* window = OpenReport(false);
    ASSERT_NE(window, nullptr);
    const std::string target = temp_ + "/saved report.txt";
    // Typed with spaces at both ends, which the saved file must not have.
    window->Comment()->SetText("  до ошибки  ");
    window->SaveButton()->click();
    QWidget* panel = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        // The panel is a top-level window of its own, so it is found by its object name and not
        // through the report window.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "native.save-panel" && top->isVisible())
                panel = top;
        return panel != nullptr;
    }));
    // Typed into the panel's name field as a user would, then Return.
    auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->text().contains("отчёт для поддержки")) << name->text().toStdString();
    EXPECT_TRUE(name->text().endsWith(".txt"));
    // A full path takes the place of both the suggested name and the panel's folder.
    name->setText(QString::fromStdString(target));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(target); }));
    std::ifstream in(target, std::ios::binary);
    // The extra brackets keep the line from being read as a function declaration. The empty braces
    // are the end of the stream, so the whole file is read, and binary mode leaves its line ends
    // as they are.
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    // The comment follows the report after an empty line and under its own heading.
    EXPECT_NE(saved.find("\n\nКомментарий:\nдо ошибки\n"), std::string::npos);
    // rfind with position 0 can match only at the very start, so this tests that the file begins
    // with the report. The first 40 bytes are enough to recognise it.
    EXPECT_EQ(saved.rfind(window->Report().substr(0, 40), 0), 0u);
    Pump();
    Close(window->Window());
}

}  // namespace
}  // namespace daduz::test
