#pragma once

#include <QColor>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

#include "ui/model/layout/SidebarLane.h"
#include "ui/qt/base/InterfaceOwner.h"
#include "ui/qt/base/WidgetBinding.h"

namespace daduz {

class ControlContext;
class UPanel;

// The program's scroll thumb: a rounded bar drawn from the appearance values of its
// element, dragged along its track.
class UThumb : public QWidget, public InterfaceOwner {
  public:
    // Orientation 1 is vertical, 0 horizontal.
    UThumb(ControlContext& context, std::string id, int orientation, QWidget* parent = nullptr);

    WidgetBinding& Bound() override { return binding_; }
    const WidgetBinding& Bound() const override { return binding_; }
    bool Pressed() const { return pressed_; }
    std::string State() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    ControlContext& context_;
    int orientation_;
    bool pressed_ = false;
    bool hover_ = false;
    double grab_ = 0;
    WidgetBinding binding_;
};

// A scroll bar drawn by the program: a styled track panel (id `<base>.track`) holding a
// UThumb (`<base>.thumb`), 14 across. Wheel, track and keyboard stepping stay the toolkit's.
class UScrollBar : public QScrollBar {
  public:
    UScrollBar(ControlContext& context, Qt::Orientation orientation, const std::string& trackId,
               const std::string& trackName, const std::string& role, const std::string& thumbId,
               QWidget* parent = nullptr);

    UThumb* Thumb() const { return thumb_; }
    UPanel* Track() const { return track_; }
    // Lays the thumb out for the current range and value.
    void Place();
    // A thumb drag: the value its new offset stands for.
    void DragTo(double offset);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void sliderChange(SliderChange change) override;

  private:
    double TrackLength() const;
    UPanel* track_ = nullptr;
    UThumb* thumb_ = nullptr;
};

// The program's scroll viewer: its background and its bars drawn from the appearance
// values of its element (id as given, bars `<id>.vertical` / `<id>.horizontal`).
class UScroll : public QScrollArea, public InterfaceOwner {
  public:
    UScroll(ControlContext& context, std::string id, QWidget* parent = nullptr);

    WidgetBinding& Bound() override { return binding_; }
    const WidgetBinding& Bound() const override { return binding_; }
    UScrollBar* VerticalBar() const { return vertical_; }
    UScrollBar* HorizontalBar() const { return horizontal_; }
    QColor Background() const { return background_; }

  private:
    void Paint();

    ControlContext& context_;
    UScrollBar* vertical_ = nullptr;
    UScrollBar* horizontal_ = nullptr;
    QColor background_ = Qt::transparent;
    WidgetBinding binding_;
};

// A side panel's content beside a scroll bar of its own ("*,1,14": content, a one-pixel
// line, the bar): the followed viewer hides its own vertical bar and the lane's bar shows
// and drives its vertical position.
class SidebarLanePanel : public QWidget {
  public:
    SidebarLanePanel(ControlContext& context, std::string id, QWidget* content, UScroll* viewer,
                     std::string role, QWidget* parent = nullptr);
    ~SidebarLanePanel() override;

    UScrollBar* Bar() const { return bar_; }
    SidebarLane& Lane() { return *lane_; }
    void Follow(UScroll* viewer);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    class ViewerSide;
    class BarSide;
    void Watch(UScroll* viewer);

    QPointer<QWidget> content_;
    QPointer<UScroll> viewer_;
    UPanel* divider_ = nullptr;
    UPanel* panel_ = nullptr;
    UScrollBar* bar_ = nullptr;
    // One adapter per followed viewer, so following another viewer is a change of object.
    std::map<const UScroll*, std::unique_ptr<SidebarLane::Viewer>> viewers_;
    std::unique_ptr<BarSide> barSide_;
    std::unique_ptr<SidebarLane> lane_;
    QList<QMetaObject::Connection> watching_;
};

}  // namespace daduz
