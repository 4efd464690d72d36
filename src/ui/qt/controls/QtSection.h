#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "ui/model/layout/BandDrag.h"
#include "ui/model/layout/Section.h"

class QVBoxLayout;

namespace daduz {

class ControlContext;
class UButton;

// Reordering the blocks of a vertical stack by dragging a header: past 4 units the drag
// starts, an accent line shows where the block lands, Escape, capture loss or switching
// away cancels, and the release moves it. The stack is the band's parent, laid out by a
// vertical QVBoxLayout or QtStackLayout.
class QtBandDrag final : public QObject {
  public:
    QtBandDrag(ControlContext& context, QWidget& handle, QWidget& band, BandDrag& drag,
               std::function<void()> moved);
    ~QtBandDrag() override;

    void Cancel();
    bool LineShown() const { return line_ != nullptr && line_->isVisible(); }
    QWidget* Line() const { return line_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::vector<BandDrag::Band> Children() const;
    void ShowLine(size_t index);
    void Drop(double y);

    ControlContext& context_;
    QPointer<QWidget> handle_;
    QPointer<QWidget> band_;
    BandDrag& drag_;
    std::function<void()> moved_;
    QPointer<QWidget> container_;
    QPointer<QWidget> line_;
    bool watchingApp_ = false;
};

// A collapsible block of a side panel: a disclosure header with a chevron and the title,
// and the caller's body under it; a reorderable one is dragged by its header.
class QtSection final : public QObject {
  public:
    QtSection(ControlContext& context, const std::string& id, const std::string& title,
              QWidget* body, bool expanded, Section::Toggled toggled, bool withHandle,
              bool reorderable);

    QWidget* Root() const { return root_; }
    UButton* Header() const { return header_; }
    QWidget* Body() const { return body_; }
    Section& State() { return section_; }
    QtBandDrag* Drag() const { return drag_.get(); }
    void Sync();

  private:
    Section section_;
    QWidget* root_ = nullptr;
    UButton* header_ = nullptr;
    QPointer<QWidget> body_;
    std::unique_ptr<QtBandDrag> drag_;
};

}  // namespace daduz
