#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "ui/model/appearance/UiBinding.h"
#include "ui/model/appearance/UiDescriptor.h"

namespace daduz {

class InterfaceStyles;
class QtBoundControl;
class QtWindow;

// The Qt side of one styled widget's binding: the widget's handle for the appearance
// system, the binding registered through it, and the watch that tells the binding each
// time the widget joins one of our registered windows (it is shown there or moved there),
// after which the joined callback runs. Owned by its widget.
class WidgetBinding final : public QObject {
  public:
    // Registration failures ("Повторный ID: …") reach the caller; nothing is bound then.
    WidgetBinding(InterfaceStyles& styles, QWidget& control, UiDescriptor descriptor,
                  UiBinding::Repaint repaint);
    ~WidgetBinding() override;
    WidgetBinding(const WidgetBinding&) = delete;
    WidgetBinding& operator=(const WidgetBinding&) = delete;

    UiBinding& Binding() const { return *binding_; }
    const std::shared_ptr<UiBinding>& Shared() const { return binding_; }
    const UiDescriptor& Descriptor() const { return binding_->Descriptor(); }
    InterfaceStyles& Styles() const { return styles_; }
    QtBoundControl& Control() const { return *control_; }

    void OnJoined(std::function<void()> joined) { joined_ = std::move(joined); }

    // The binding of a bound element, or null.
    static WidgetBinding* Of(const QWidget* widget);

    // Takes a widget out of its window's elements at once: every bound widget inside it
    // counts as gone from now on (its id may be registered again, flushes pass it by), the
    // widget is hidden, and its deletion is deferred.
    static void Retire(QWidget& widget);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Check();

    InterfaceStyles& styles_;
    std::shared_ptr<QtBoundControl> control_;
    std::shared_ptr<UiBinding> binding_;
    std::function<void()> joined_;
    QPointer<QtWindow> window_;
};

}  // namespace daduz
