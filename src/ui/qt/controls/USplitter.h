#pragma once

#include <QSplitter>
#include <QSplitterHandle>

#include <optional>
#include <string>

#include "ui/qt/base/InterfaceOwner.h"
#include "ui/qt/base/WidgetBinding.h"

namespace daduz {

class ControlContext;

// The drag strip between two panels: 6 pixels that take the pointer, a 1-pixel line in the
// middle styled as a separator. Dragging and the keyboard are the toolkit's splitter's.
class UResizeHandle final : public QSplitterHandle, public InterfaceOwner {
  public:
    UResizeHandle(ControlContext& context, const std::string& id, Qt::Orientation orientation,
                  QSplitter* parent);

    WidgetBinding& Bound() override { return binding_; }
    const WidgetBinding& Bound() const override { return binding_; }
    bool ShowLine = true;
    // The line's colour in the dark theme, when set (the print queue uses "HeadLine").
    std::optional<std::string> DarkToken;
    QColor LineColour() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ControlContext& context_;
    WidgetBinding binding_;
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
