#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <string>

#include "ui/model/appearance/UiDescriptor.h"
#include "ui/qt/base/InterfaceOwner.h"
#include "ui/qt/base/WidgetBinding.h"

namespace daduz {

class QtDockLayout;
class InterfaceStyles;

// The styled panel: one child inside a padding, on a backing and, for the wells and
// tracks, within a border, all taken from the appearance values of its element. The
// backing follows the window's activation (title backdrops, active tabs) and the pointer
// (disclosure panels).
class UPanel final : public QWidget, public InterfaceOwner {
  public:
    // A second live widget under the descriptor's id is refused ("Повторный ID: …").
    UPanel(InterfaceStyles& styles, UiDescriptor descriptor, QWidget* child, QMarginsF padding = {},
           QWidget* parent = nullptr);
    ~UPanel() override;

    WidgetBinding& Bound() override { return binding_; }
    const WidgetBinding& Bound() const override { return binding_; }
    QWidget* Child() const { return child_.data(); }
    // The earlier child is retired (WidgetBinding::Retire).
    void SetChild(QWidget* child);
    // The child leaves the panel alive, for the caller to place elsewhere (still parented
    // here until it is).
    QWidget* TakeChild();

    QMarginsF Padding() const { return padding_; }
    // Transparent when the backing is switched off.
    QColor Background() const { return background_; }
    QColor BorderColor() const { return borderColor_; }
    double BorderThickness() const { return borderThickness_; }
    // The state the backing was resolved for.
    const std::string& BackingState() const { return backingState_; }

    // The repaint action: colours always; paddings and the child stack's gap with metrics.
    void Apply(bool metrics);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool Bordered() const;
    std::string BackingStateNow() const;
    void Lay();

    InterfaceStyles& styles_;
    QtDockLayout* layout_ = nullptr;
    QPointer<QWidget> child_;
    QMarginsF padding_;
    QColor background_ = Qt::transparent;
    QColor borderColor_ = Qt::transparent;
    double borderThickness_ = 0;
    std::string backingState_ = "normal";
    bool hovered_ = false;
    WidgetBinding binding_;
};

}  // namespace daduz
