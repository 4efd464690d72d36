#pragma once

#include <map>
#include <memory>
#include <string>

#include "app/support/FeedbackWindowState.h"
#include "core/base/Task.h"

class QVBoxLayout;
class QWidget;

namespace daduz {

class DialogWindow;
class QtDialogWindow;
class TokenText;
class UButton;
class UField;
class UiBuilder;
class UiWindow;
struct FeedbackFlows;

// The feedback window: a kind, a text and up to ten attached files, sent to the maker once
// the consent box is ticked. One at a time; everything in it lives only with the window.
class FeedbackWindow {
  public:
    static constexpr const char* kId = "feedback.window";
    static constexpr const char* kTitle = "Отзывы и предложения";
    static constexpr const char* kHint =
        "Можно прикрепить этикетку, таблицу, снимок экрана или PDF, всего до 10 МБ. Перед "
        "отправкой удалите из текста и файлов данные других людей.";

    // Completes when the window closes; at once while another one is open.
    static Task<void> Show(UiBuilder& builder, UiWindow& owner);
    static FeedbackWindow* Current();
    static std::string SupportReportSize(int64_t bytes);

    explicit FeedbackWindow(UiBuilder& builder);
    ~FeedbackWindow();
    FeedbackWindow(const FeedbackWindow&) = delete;
    FeedbackWindow& operator=(const FeedbackWindow&) = delete;

    QtDialogWindow* Window() const { return window_; }
    const FeedbackWindowState& State() const { return state_; }
    UField* TextField() const { return text_; }
    UButton* Consent() const { return consent_; }
    UButton* SendButton() const { return send_; }
    UButton* CancelButton() const { return cancel_; }
    UButton* AttachButton() const { return attach_; }
    // The user's actions, as the buttons run them.
    void Choose(const std::string& key);
    void AttachChosen(const std::vector<std::string>& paths);
    void Remove(size_t index);
    Task<void> Send();

  private:
    friend struct FeedbackFlows;

    void Apply();
    void FillRows();

    UiBuilder& builder_;
    std::unique_ptr<DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    FeedbackWindowState state_;
    std::map<std::string, UButton*> kinds_;
    UField* text_ = nullptr;
    TokenText* textError_ = nullptr;
    UButton* attach_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowList_ = nullptr;
    TokenText* attachmentsError_ = nullptr;
    TokenText* sentNote_ = nullptr;
    QWidget* banner_ = nullptr;
    UButton* consent_ = nullptr;
    UButton* cancel_ = nullptr;
    UButton* send_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
