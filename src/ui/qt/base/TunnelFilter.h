#pragma once

#include <QObject>

namespace daduz {

// The application filter of the tunnelling handlers: every key and pointer event bound for
// a widget in one of our windows goes to that window's tunnelling handlers before any
// widget sees it, once per event although Qt passes it on to the parents of a widget that
// ignored it. A handler that handles it stops the event there.
class TunnelFilter final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The kinds of event the tunnelling handlers see.
    static bool Routed(const QEvent& event);
};

}  // namespace daduz
