#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/model/UiDescriptor.h"

namespace daduz {

class InterfaceOwner;
class QtWindow;
class StyleHost;

// The live link of one styled widget to its element descriptor. It holds the widget
// weakly (a QPointer), registers itself when made and keeps the descriptor registered.
//
// Attached: the widget lies in one of our windows that the window registry knows and that
// has not closed. Live: attached and visible within its window (the widget and every
// ancestor up to the window not hidden). Each time the widget joins such a window (it is
// shown there or moved there) the binding records its nearest styled ancestor and the
// nearest one with a backing, reports them to the appearance system and runs the joined
// callbacks.
class WidgetBinding final : public QObject {
  public:
    using Repaint = std::function<void(bool remeasure)>;

    // Registration failures ("Повторный ID: …") reach the caller; nothing is bound then.
    WidgetBinding(StyleHost& styles, QWidget& control, UiDescriptor descriptor, Repaint repaint);
    ~WidgetBinding() override;
    WidgetBinding(const WidgetBinding&) = delete;
    WidgetBinding& operator=(const WidgetBinding&) = delete;

    const UiDescriptor& Descriptor() const { return descriptor_; }
    const std::string& Id() const { return descriptor_.Id(); }
    StyleHost& Styles() const { return styles_; }
    QWidget* View() const { return control_.data(); }
    QtWindow* Window() const;
    bool Attached() const;
    bool Live() const;
    bool Retired() const { return retired_; }

    // Nothing when the widget is gone, retired or not attached; otherwise asks Qt to lay it
    // out again when `remeasure` is set and calls the repaint callback.
    void Apply(bool remeasure);
    // A copy of the descriptor with the new role, registered again (when it differs).
    void SetRole(std::optional<std::string> role);
    // Runs after each joining, once the links are recorded.
    void OnJoined(std::function<void()> joined) { joined_ = std::move(joined); }

    int64_t Paints() const { return paints_; }
    int64_t Remeasures() const { return remeasures_; }

    // The binding of a bound element, or null.
    static WidgetBinding* Of(const QWidget* widget);

    // Takes a widget out of its window's elements at once: every binding inside it is
    // forgotten and stops painting, the widget is hidden, and its deletion is deferred. A
    // row rebuilt with the same id may then register straight away, although the old row
    // still waits for its deletion.
    static void Retire(QWidget& widget);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Check();
    void Join();

    StyleHost& styles_;
    QPointer<QWidget> control_;
    UiDescriptor descriptor_;
    Repaint repaint_;
    std::function<void()> joined_;
    QPointer<QtWindow> window_;
    bool retired_ = false;
    int64_t paints_ = 0;
    int64_t remeasures_ = 0;
};

}  // namespace daduz
