#pragma once

#include <QSplitter>
#include <QSplitterHandle>

#include <optional>
#include <string>

#include "ui/qt/base/InterfaceOwner.h"
#include "ui/qt/base/WidgetBinding.h"

namespace daduz {

class ControlContext;

// What a resize strip draws: the 1-pixel line across its middle in the separator's
// colour, from the strip's own element.
class UResizeLine {
  public:
    UResizeLine(ControlContext& context, QWidget& strip, const std::string& id, int orientation);

    bool ShowLine = true;
    // The line's colour in the dark theme, when set (the print queue uses "HeadLine").
    std::optional<std::string> DarkToken;
    QColor LineColour() const;

  protected:
    void PaintLine(QWidget& strip, int orientation) const;
    ControlContext& lineContext_;
    WidgetBinding binding_;
};

// The drag strip between two panels: 6 pixels that take the pointer, a 1-pixel line in the
// middle styled as a separator. Dragging and the keyboard are the toolkit's splitter's.
class UResizeHandle final : public QSplitterHandle, public InterfaceOwner, public UResizeLine {
  public:
    UResizeHandle(ControlContext& context, const std::string& id, Qt::Orientation orientation,
                  QSplitter* parent);

    WidgetBinding& Bound() override { return binding_; }
    const WidgetBinding& Bound() const override { return binding_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The same strip standing in a grid's one-pixel column between two panels, above both
// (orientation 1: a vertical strip between columns, else between rows); the owner moves
// the columns when it is dragged.
class UResizeStrip final : public QWidget, public InterfaceOwner, public UResizeLine {
  public:
    UResizeStrip(ControlContext& context, const std::string& id, int orientation,
                 QWidget* parent = nullptr);

    WidgetBinding& Bound() override { return binding_; }
    const WidgetBinding& Bound() const override { return binding_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int orientation_;
};

// A splitter whose handles are UResizeHandle: the one between the first two panels under
// the given id, the others under the id followed by "." and their index.
class USplitter final : public QSplitter {
  public:
    USplitter(ControlContext& context, std::string id, Qt::Orientation orientation,
              QWidget* parent = nullptr);
    UResizeHandle* Handle(int index) const;

  protected:
    QSplitterHandle* createHandle() override;

  private:
    ControlContext& context_;
    std::string id_;
    int made_ = 0;
};

}  // namespace daduz
