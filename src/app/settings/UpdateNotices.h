#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "authoring/UpdateNotice.h"
#include "core/base/Task.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {

class PraloShell;
class QtStackLayout;

// The update service of the program behind the main window's update notices.
class ProgramUpdatesSource final : public IUpdateSource {
  public:
    UpdateSnapshot Snapshot() const override;
    int Subscribe(std::function<void()> changed) override;
    void Unsubscribe(int id) override;
    Task<int> Check() override;
    void Download() override;
    void Retry() override;
    void Later() override;
    void InstallOnExit(bool on) override;
    void Relaunch(bool on) override;
    bool AutoCheck() const override;
    void AutoCheck(bool on) override;
};

// The round update icon beside the settings button: shown only when the service has
// something to say; a press opens the popover with the state's texts and buttons.
class UpdateIcon final : public QWidget {
  public:
    // `printing` says whether installing must wait for a print; `quit` is the main
    // window's quit without keeping the session (it asks about unsaved labels), and answers
    // whether the window is finished.
    UpdateIcon(PraloShell& shell, IUpdateSource& source, std::function<bool()> printing,
               std::function<Task<bool>()> quit);
    ~UpdateIcon() override;

    void Sync();
    void TogglePopover();
    bool ShowPopover();
    void HidePopover();
    void FillPopover();
    // Quits to install and relaunch; the relaunch is switched off again when the quit
    // stopped (a question answered with "Отмена"), so closing later installs nothing.
    Task<void> RestartForUpdate();
    QWidget* Popover() const { return popover_; }
    TokenBox* Card() const { return card_; }
    bool ErrorLook() const { return error_; }
    double Progress() const { return progress_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    PraloShell& shell_;
    IUpdateSource& source_;
    std::function<bool()> printing_;
    std::function<Task<bool>()> quit_;
    QPointer<QWidget> popover_;
    QtStackLayout* content_ = nullptr;
    QPointer<TokenBox> card_;
    int token_ = -1;
    bool hovered_ = false;
    bool error_ = false;
    bool downloading_ = false;
    double progress_ = 0;
};

}  // namespace daduz
