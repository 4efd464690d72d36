#pragma once

#include <QApplication>

#include <memory>

namespace daduz {

class TunnelFilter;

// The program's Qt application: every event Qt delivers passes through the event guard
// (the last line behind the guards in our own handlers) inside one EventDelivery, and the
// one application filter of the tunnelling handlers is installed for its life.
class UiApplication final : public QApplication {
  public:
    UiApplication(int& argc, char** argv);
    ~UiApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    std::unique_ptr<TunnelFilter> tunnel_;
};

}  // namespace daduz
