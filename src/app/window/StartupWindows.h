#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/StartupDialogView.h"
#include "app/shell/StartupErrorForm.h"
#include "app/window/StartupFrame.h"

class QTextEdit;

namespace daduz {

// The window that stands in for the main window when start-up failed or the program is
// open in another copy: the form's texts, the code box in the error form, and "Закрыть".
class StartupErrorWindow final : public StartupFrame {
  public:
    StartupErrorWindow(const StartupErrorForm& form, const std::string& code,
                       const std::string& theme);

    // The window for the recorded start-up failure, in the theme of the start-up windows.
    static std::unique_ptr<StartupErrorWindow> Create(const StartupErrorForm& form,
                                                      const std::string& code);
    static StartupGlyph* Icon(const std::string& name, const std::string& token,
                              const std::string& theme, QWidget* parent);

    // None in the informational form.
    QTextEdit* CodeBox() const { return code_; }
    QPushButton* CloseButton() const { return close_; }
    bool Centred() const { return centred_; }

  private:
    QTextEdit* code_ = nullptr;
    QPushButton* close_ = nullptr;
    bool centred_ = false;
};

// A start-up dialog whose content each Show replaces: the hung-copy dialog's window.
class StartupDialog final : public StartupDialogView {
  public:
    StartupDialog(const std::string& title, const std::string& tag, const std::string& theme,
                  std::function<void()> closed);
    ~StartupDialog() override;

    void Show(Icon icon, const std::string& title, const std::string& message,
              const std::vector<Button>& buttons) override;
    void Disable() override;
    void Close() override;

    static Button MakeButton(std::string text, bool primary, std::function<void()> press) {
        return Button{std::move(text), primary, std::move(press)};
    }

    StartupFrame& Window() { return *window_; }
    const std::string& Tag() const { return tag_; }
    std::vector<QPushButton*> Buttons() const { return buttons_; }
    // The ring of the current state; none for an icon.
    ProgressRing* Ring() const { return ring_; }

    // The dialog a start-up window belongs to, none for any other window.
    static StartupDialog* For(const QWidget* window);

  private:
    std::unique_ptr<StartupFrame> window_;
    std::string tag_;
    std::vector<QPushButton*> buttons_;
    QPointer<ProgressRing> ring_;
    QPointer<QWidget> icon_;
};

}  // namespace daduz
