#pragma once

#include <memory>
#include <string>

#include "app/support/ErrorReportWindowState.h"
#include "core/base/Task.h"

class QWidget;

namespace daduz {

class DialogWindow;
class QtDialogWindow;
class TokenText;
class UButton;
class UField;
class UiBuilder;
class UiWindow;
struct ErrorReportFlows;

// The window through which the user sends the support report with a comment, saves it to
// a file or reads it first: in fault mode after a failure on the interface thread, in
// support mode from the menu. One at a time; the report is taken once, when it opens.
class ErrorReportWindow {
  public:
    static constexpr const char* kId = "error-report.window";

    // Completes when the window closes; at once while another one is open.
    static Task<void> Show(UiBuilder& builder, UiWindow& owner, bool fault);
    // Shows the report read-only in its own window over `owner`.
    static Task<void> Preview(UiBuilder& builder, UiWindow& owner, std::string text);
    // The open window, for its tests; none while closed.
    static ErrorReportWindow* Current();

    ErrorReportWindow(UiBuilder& builder, bool fault, std::string report);
    ~ErrorReportWindow();
    ErrorReportWindow(const ErrorReportWindow&) = delete;
    ErrorReportWindow& operator=(const ErrorReportWindow&) = delete;

    QtDialogWindow* Window() const { return window_; }
    const std::string& Report() const { return report_; }
    const ErrorReportWindowState& State() const { return state_; }
    UField* Comment() const { return comment_; }
    UButton* Consent() const { return consent_; }
    UButton* SendButton() const { return send_; }
    UButton* SaveButton() const { return save_; }
    UButton* CloseButton() const { return close_; }
    std::string BannerText() const { return state_.Banner; }

  private:
    friend struct ErrorReportFlows;

    void Apply();
    void Fit();
    std::string CommentText() const;

    UiBuilder& builder_;
    std::unique_ptr<DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    std::string report_;
    ErrorReportWindowState state_;
    UField* comment_ = nullptr;
    UButton* consent_ = nullptr;
    UButton* send_ = nullptr;
    UButton* save_ = nullptr;
    UButton* close_ = nullptr;
    TokenText* sentNote_ = nullptr;
    QWidget* banner_ = nullptr;
    QWidget* root_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* footer_ = nullptr;
    bool bannerShown_ = false;
    bool sentShown_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
