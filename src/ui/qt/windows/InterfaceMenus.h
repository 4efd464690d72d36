#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <string>

namespace daduz {

class UiBuilder;

// A window's in-window menus: the strip the host docks at the top, and the one menu panel
// that may be open, closed on Escape or on a press anywhere outside it and the strip. On
// Linux the program's menus are the menu bar of the commands, so the hosts keep the strip
// hidden and open no panel.
class InterfaceMenus final : public QObject {
  public:
    InterfaceMenus(UiBuilder& builder, QWidget& host, std::string windowKey);
    ~InterfaceMenus() override;

    QWidget* Strip() const { return strip_; }
    const std::string& WindowKey() const { return key_; }
    // The panel now open (shown by its opener), or none.
    void SetOpenPanel(QWidget* panel) { open_ = panel; }
    QWidget* OpenPanel() const { return open_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Close();

    UiBuilder& builder_;
    QWidget& host_;
    std::string key_;
    QWidget* strip_ = nullptr;
    QPointer<QWidget> open_;
};

}  // namespace daduz
