/*
 * Provides a scroll area with custom-drawn bars, and a lane panel that sets a separate vertical
 * bar beside its content and ties it to a chosen scroll area. A bar keeps Qt's range and value and
 * places a thumb inside a track panel whenever these or its size change; dragging the thumb sets
 * the bar's value, which moves the thumb in turn. The lane panel reaches the scroll area and its
 * own bar through two small adapters given to SidebarLane, and forwards the signals of both sides
 * to it.
 */
#include "ui/qt/controls/UScroll.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/layout/ScrollRules.h"
#include "ui/model/layout/ThumbRules.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UPanel.h"

namespace daduz {

namespace {

// Whole pixels, with any fraction dropped. The bars and the lane panel's column both use it, so
// the lane's bar fits its column exactly.
constexpr int kBar = static_cast<int>(ScrollRules::kBarThickness);

}  // namespace

// ---- UThumb -------------------------------------------------------------------------

UThumb::UThumb(ControlContext& context, std::string id, int orientation, QWidget* parent)
    : QWidget(parent),
      context_(context),
      orientation_(orientation),
      binding_(context.Styles(), *this, ThumbRules::Describe(id),
               [this](bool) { update(); }) {
    // Makes Qt repaint the thumb when the pointer enters or leaves it.
    setAttribute(Qt::WA_Hover);
    const UiSize minimum = ThumbRules::MinimumSize(orientation);
    // Qt holds setGeometry to the minimum size, so the thumb stays large enough to grab even when
    // UScrollBar::Place asks for a shorter one.
    setMinimumSize(QtPaint::Px(minimum.Width), QtPaint::Px(minimum.Height));
}

std::string UThumb::State() const {
    return std::string(ThumbRules::PaintState(isEnabled(), pressed_, hover_));
}

void UThumb::paintEvent(QPaintEvent*) {
    EventGuard::Run("thumb paint", [&] {
        // The state is worked out afresh at each paint, so the press, hover and enabled handlers
        // need only call update().
        const std::string state = State();
        InterfaceStyles& styles = context_.Styles();
        const UiDescriptor& d = binding_.Descriptor();
        if (!ThumbRules::Draws(styles.Resolve(d, "backing", state, "visible").Value.Flag()))
            return;
        // Without a colour nothing is drawn, rather than a shape in some default colour.
        const PaintValue colour = styles.Resolve(d, "backing", state, "color").Value;
        if (!colour.Rgba())
            return;
        const ThumbRules::Rect r = ThumbRules::DrawnRect(orientation_, width(), height());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QtDefaults::Color(colour));
        painter.drawRoundedRect(QRectF(r.X, r.Y, r.Width, r.Height), ThumbRules::kCornerRadius,
                                ThumbRules::kCornerRadius);
    });
}

void UThumb::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    // The distance from the thumb's leading edge to the pointer, along the scrolling axis
    // (orientation 1 is vertical). mouseMoveEvent subtracts it, so the thumb doesn't jump to the
    // pointer when a drag begins.
    grab_ = orientation_ == 1 ? event->position().y() : event->position().x();
    update();
}

void UThumb::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_)
        return;
    EventGuard::Run("thumb drag", [&] {
        // The thumb sits in the track panel and the track in the bar, so the bar is the
        // grandparent. Putting another widget between them would make dragging do nothing.
        auto* bar = dynamic_cast<UScrollBar*>(parentWidget() ? parentWidget()->parentWidget()
                                                             : nullptr);
        if (!bar)
            return;
        // Measured in the track, which stands still, because the thumb itself moves during the
        // drag. With the thumb at 40, grabbed at 5 and the pointer now at 25 within it, the
        // pointer is at 65 in the track and the new offset is 60.
        const QPointF inTrack = mapToParent(event->position());
        bar->DragTo((orientation_ == 1 ? inTrack.y() : inTrack.x()) - grab_);
    });
}

void UThumb::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        update();
    }
}

void UThumb::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void UThumb::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void UThumb::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

// ---- UScrollBar ---------------------------------------------------------------------

UScrollBar::UScrollBar(ControlContext& context, Qt::Orientation orientation,
                       const std::string& trackId, const std::string& trackName,
                       const std::string& role, const std::string& thumbId, QWidget* parent)
    : QScrollBar(orientation, parent) {
    // The track and the thumb are made before the size is fixed, because Place uses both without a
    // check and runs on each resize and slider change.
    track_ = context.Panel(trackId, trackName, nullptr, role, {}, false, this);
    thumb_ = new UThumb(context, thumbId, orientation == Qt::Vertical ? 1 : 0, track_);
    if (orientation == Qt::Vertical)
        setFixedWidth(kBar);
    else
        setFixedHeight(kBar);
}

double UScrollBar::TrackLength() const {
    return orientation() == Qt::Vertical ? height() : width();
}

void UScrollBar::Place() {
    track_->setGeometry(rect());
    // The thumb's offset and length come from the bar's current range, page step and value, so
    // nothing about its position is stored apart from its geometry.
    const ThumbRules::Span span =
        ThumbRules::Place(TrackLength(), minimum(), maximum(), pageStep(), value());
    if (orientation() == Qt::Vertical)
        thumb_->setGeometry(0, QtPaint::Px(span.Offset), width(), QtPaint::Px(span.Length));
    else
        thumb_->setGeometry(QtPaint::Px(span.Offset), 0, QtPaint::Px(span.Length), height());
    // With nothing to scroll (maximum equal to minimum) the thumb is disabled: it gets no mouse
    // events and is painted in the state for a disabled thumb.
    thumb_->setEnabled(isEnabled() && maximum() > minimum());
    thumb_->raise();
}

// Moves the thumb only indirectly: setValue keeps the value within the range and, if it changed,
// leads through sliderChange to Place. The thumb therefore settles where the rounded value puts
// it, not exactly at the given offset.
void UScrollBar::DragTo(double offset) {
    setValue(static_cast<int>(std::lround(
        ThumbRules::ValueAt(TrackLength(), minimum(), maximum(), pageStep(), offset))));
}

void UScrollBar::paintEvent(QPaintEvent*) {
    // The track panel and the thumb draw the bar.
}

void UScrollBar::resizeEvent(QResizeEvent* event) {
    QScrollBar::resizeEvent(event);
    EventGuard::Run("bar layout", [&] { Place(); });
}

void UScrollBar::sliderChange(SliderChange change) {
    // The base class goes first. Qt calls this for changes of range, steps and value alike, which
    // makes it the one place that keeps the thumb in line with all of them.
    QScrollBar::sliderChange(change);
    EventGuard::Run("bar change", [&] { Place(); });
}

// ---- UScroll ------------------------------------------------------------------------

UScroll::UScroll(ControlContext& context, std::string id, QWidget* parent)
    : QScrollArea(parent),
      context_(context),
      binding_(context.Styles(), *this, ScrollRules::Describe(id), [this](bool) { Paint(); }) {
    setFrameShape(QFrame::NoFrame);
    // The content widget keeps its own size instead of being stretched to the viewport.
    setWidgetResizable(false);
    for (const bool vertical : {true, false}) {
        const std::string orientation(ScrollRules::OrientationName(vertical));
        // Made without a parent: the scroll area takes ownership when the bar is set below, and
        // deletes the bar it had before.
        auto* bar = new UScrollBar(context, vertical ? Qt::Vertical : Qt::Horizontal,
                                   ScrollRules::TrackId(id, vertical), ScrollRules::kTrackName,
                                   ScrollRules::kTrackRole, ScrollRules::ThumbId(id, vertical));
        bar->setProperty("daduzViewer", QString::fromStdString(id));
        if (vertical) {
            setVerticalScrollBar(bar);
            vertical_ = bar;
        } else {
            setHorizontalScrollBar(bar);
            horizontal_ = bar;
        }
    }
    Paint();
}

void UScroll::Paint() {
    const PaintValue colour =
        context_.Styles().Resolve(binding_.Descriptor(), "backing", "normal", "color").Value;
    // A missing colour becomes transparent, so whatever lies behind the viewport shows through.
    background_ = colour.Rgba() ? QtDefaults::Color(colour) : QColor(Qt::transparent);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, background_);
    viewport()->setPalette(palette);
    // Qt then fills the viewport from the palette's Window colour set above, before its contents
    // are painted.
    viewport()->setAutoFillBackground(true);
    viewport()->update();
}

// ---- SidebarLanePanel ---------------------------------------------------------------

class SidebarLanePanel::ViewerSide final : public SidebarLane::Viewer {
  public:
    // Holds the viewer weakly: once the scroll area is destroyed, or if it was null from the
    // start, sizes and offsets read as 0 and the setters do nothing.
    explicit ViewerSide(UScroll* viewer) : viewer_(viewer) {}
    double ExtentHeight() const override {
        return viewer_ && viewer_->widget() ? viewer_->widget()->height() : 0;
    }
    double ViewportHeight() const override { return viewer_ ? viewer_->viewport()->height() : 0; }
    double OffsetX() const override {
        return viewer_ ? viewer_->horizontalScrollBar()->value() : 0;
    }
    double OffsetY() const override { return viewer_ ? viewer_->verticalScrollBar()->value() : 0; }
    void SetOffset(double x, double y) override {
        if (!viewer_)
            return;
        viewer_->horizontalScrollBar()->setValue(static_cast<int>(std::lround(x)));
        viewer_->verticalScrollBar()->setValue(static_cast<int>(std::lround(y)));
    }
    void HideVerticalBarKeepScrolling() override {
        // The policy only hides the bar. Its range and value live on, so SetOffset and the wheel
        // still scroll.
        if (viewer_)
            viewer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    void DisableHorizontalScrolling() override {
        if (viewer_)
            viewer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

  private:
    QPointer<UScroll> viewer_;
};

class SidebarLanePanel::BarSide final : public SidebarLane::Bar {
  public:
    explicit BarSide(QScrollBar& bar) : bar_(bar) {}
    void SetMaximum(double maximum) override {
        // The cap keeps the value within a 32-bit int, whose limit is 2147483647: a maximum of 3e9
        // becomes 2e9.
        bar_.setRange(0, static_cast<int>(std::lround(std::min(maximum, 2e9))));
    }
    void SetViewportSize(double size) override {
        // At least 1, so a size of 0.3, which rounds to 0, still gives a page step of 1.
        bar_.setPageStep(std::max(1, static_cast<int>(std::lround(std::min(size, 2e9)))));
    }
    // Qt clamps to the range the bar has at this moment, so a value above the old maximum needs
    // SetMaximum first.
    void SetValue(double value) override { bar_.setValue(static_cast<int>(std::lround(value))); }
    void SetEnabled(bool enabled) override { bar_.setEnabled(enabled); }

  private:
    QScrollBar& bar_;
};

SidebarLanePanel::SidebarLanePanel(ControlContext& context, std::string id, QWidget* content,
                                   UScroll* viewer, std::string role, QWidget* parent)
    : QWidget(parent), content_(content), viewer_(viewer) {
    if (content)
        content->setParent(this);
    divider_ = context.Panel(SidebarLane::DividerId(id), "Разделитель", nullptr, "", {}, false,
                             this);
    // The divider is only a line; presses on it go to what lies beneath.
    divider_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar_ = new UScrollBar(context, Qt::Vertical, SidebarLane::TrackId(id),
                          SidebarLane::kTrackName, role, SidebarLane::ThumbId(id));
    panel_ = context.Panel(SidebarLane::PanelId(id), SidebarLane::kPanelName, bar_, role, {}, false,
                           this);
    barSide_ = std::make_unique<BarSide>(*bar_);
    // The lane is given references to this adapter and to barSide_, so both are made before it.
    // Adapters are held by pointer in the map, so adding another one doesn't move those in use.
    viewers_[viewer] = std::make_unique<ViewerSide>(viewer);
    lane_ = std::make_unique<SidebarLane>(id, *viewers_[viewer], *barSide_, role);
    // Connected only once lane_ exists, since the handler uses it unchecked. Qt emits valueChanged
    // only for a real change, so setting either bar to the value it already has starts no new
    // round between the two.
    connect(bar_, &QScrollBar::valueChanged, this,
            EventGuard::Wrap("lane bar", [this](int value) { lane_->BarValueChanged(value); }));
    Watch(viewer);
}

SidebarLanePanel::~SidebarLanePanel() = default;

// Drops the connections to the earlier viewer first, so that its scrolling no longer drives the
// lane. A null viewer ends there, with nothing watched.
void SidebarLanePanel::Watch(UScroll* viewer) {
    for (const QMetaObject::Connection& c : watching_)
        disconnect(c);
    watching_.clear();
    if (!viewer)
        return;
    // Takes any arguments, because the same handler serves valueChanged (one int) and rangeChanged
    // (two). The range matters as well as the value: it changes when the content or the viewport
    // gets another height.
    auto changed = EventGuard::Wrap("lane follows", [this](auto&&...) { lane_->Sync(); });
    QScrollBar* vertical = viewer->verticalScrollBar();
    watching_ << connect(vertical, &QScrollBar::valueChanged, this, changed);
    watching_ << connect(vertical, &QScrollBar::rangeChanged, this, changed);
}

void SidebarLanePanel::Follow(UScroll* viewer) {
    if (!viewer || viewer == viewer_)
        return;
    viewer_ = viewer;
    if (!viewers_.count(viewer))
        viewers_[viewer] = std::make_unique<ViewerSide>(viewer);
    // The lane turns to the new viewer before that viewer's signals are connected, so a Sync they
    // cause already works on the right one.
    lane_->Follow(*viewers_[viewer]);
    Watch(viewer);
}

void SidebarLanePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    EventGuard::Run("lane layout", [&] {
        const int w = width();
        const int h = height();
        const int barX = std::max(w - kBar, 0);
        // The content ends one pixel before the bar to leave a column for the divider. With barX
        // at 180 the content is 179 wide, the divider takes x = 179 and the bar starts at 180. In
        // a lane narrower than the bar, barX is 0 and the content gets no width.
        if (content_)
            content_->setGeometry(0, 0, std::max(barX - 1, 0), h);
        divider_->setGeometry(std::max(barX - 1, 0), 0, 1, h);
        divider_->raise();
        panel_->setGeometry(barX, 0, kBar, h);
        // Last, after the content and the bar have their new geometry, because the heights that
        // the lane reads may depend on it.
        lane_->Sync();
    });
}

void SidebarLanePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing need not bring a resize, so the lane is also synchronised here, in case the viewer
    // changed while the panel was hidden.
    EventGuard::Run("lane shown", [&] { lane_->Sync(); });
}

}  // namespace daduz
