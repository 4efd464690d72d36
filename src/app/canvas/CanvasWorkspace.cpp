/*
 * Joins the paper canvas to the scroll area that shows it, and keeps the offset, viewport size,
 * rulers and status text in step. The canvas asks for movement through its view's events: a pan
 * scrolls at once, while navigation shifts are gathered and applied after the input event, or
 * earlier by a zoom or a fit. A scroll made here ends in ReportViewport, which hands the offset
 * really reached back to the view. The scroll area and the canvas may be destroyed in either
 * order, so the methods that run later test both pointers before use.
 */
#include "app/canvas/CanvasWorkspace.h"

#include <QEvent>
#include <QNativeGestureEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>

#include "app/canvas/PaperCanvas.h"
#include "canvas/CanvasStatus.h"
#include "core/json/ValueRules.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/ViewportRulers.h"

namespace daduz {

CanvasWorkspace::CanvasWorkspace(QScrollArea& scroll, PaperCanvas& canvas, Permission permitted)
    : QObject(&scroll),
      scroll_(&scroll),
      scrollObject_(&scroll),
      viewport_(scroll.viewport()),
      canvas_(&canvas),
      permitted_(std::move(permitted)) {
    scroll.setWidgetResizable(false);
    scroll.setWidget(&canvas);
    // The scroll area makes its content fill its background; the canvas's backdrop is
    // transparent, and the viewer's background shows around the paper.
    canvas.setAutoFillBackground(false);
    canvas.SyncSurface();
    rulers_ = new ViewportRulers(canvas, scroll.viewport());
    rulers_->setGeometry(scroll.viewport()->rect());
    // The scroll area puts the canvas into the same viewport, so the rulers must be raised to lie
    // above it.
    rulers_->raise();
    scroll.viewport()->installEventFilter(this);
    scroll.installEventFilter(this);
    CanvasView& view = canvas.View();
    shift_ = view.NavigationShift.Subscribe([this](double dx, double dy) {
        if (scrolling_.Add(dx, dy)) {
            // After the input event that raised it, once the canvas is done changing.
            QTimer::singleShot(0, this, EventGuard::Wrap("canvas scroll", [this] {
                // ZoomNow or FitEditorDocument may have applied the shift before this timer fires;
                // then there is nothing left to scroll.
                if (scrolling_.Pending()) {
                    ApplyShift();
                }
            }));
        }
    });
    pan_ = view.Pan.Subscribe([this](double dx, double dy) {
        // A pan starts from the bars' present values and scrolls at once, so several pans within
        // one event add up without being gathered.
        const CanvasScrolling::Point to = CanvasScrolling::Panned(
            {double(scroll_->horizontalScrollBar()->value()), double(scroll_->verticalScrollBar()->value())},
            dx, dy);
        ScrollTo(to.X, to.Y);
    });
    zoom_ = view.ZoomChanged.Subscribe([this] { RefreshCanvasStatus(); });
    language_ = UiLanguage::OnChanged([this] { RefreshCanvasStatus(); });
    // The value a bar sends is ignored: the view needs both offsets together, so either bar
    // reports the whole viewport.
    const auto report = EventGuard::Wrap("canvas viewport", [this](int) { ReportViewport(); });
    connect(scroll.horizontalScrollBar(), &QScrollBar::valueChanged, this, report);
    connect(scroll.verticalScrollBar(), &QScrollBar::valueChanged, this, report);
    ReportViewport();
}

CanvasWorkspace::~CanvasWorkspace() {
    // The language subscription does not belong to the canvas, so it has to go even when the
    // canvas is already destroyed; otherwise a later change of language would call into this
    // object.
    UiLanguage::RemoveChanged(language_);
    if (!canvas_) {
        return;  // its events went with it
    }
    CanvasView& view = canvas_->View();
    view.NavigationShift.Unsubscribe(shift_);
    view.Pan.Unsubscribe(pan_);
    view.ZoomChanged.Unsubscribe(zoom_);
}

void CanvasWorkspace::ReportViewport() {
    if (!scroll_ || !canvas_) {
        return;
    }
    const QSize size = scroll_->viewport()->size();
    canvas_->View().SetViewport(scroll_->horizontalScrollBar()->value(),
                               scroll_->verticalScrollBar()->value(), size.width(), size.height());
    canvas_->SyncSurface();
}

void CanvasWorkspace::ScrollTo(double x, double y) {
    if (!scroll_ || !canvas_) {
        return;
    }
    // The scroll area learns the canvas's new size only from its resize event, which a
    // hidden canvas gets late: the ranges are set here from the size itself.
    canvas_->SyncSurface();
    const QSize viewport = scroll_->viewport()->size();
    QScrollBar* h = scroll_->horizontalScrollBar();
    QScrollBar* v = scroll_->verticalScrollBar();
    // The range is how far the canvas reaches past the viewport: 1200 pixels in a viewport of 800
    // give 0 to 400, and 600 pixels give 0 to 0. It must be set before the value, because a scroll
    // bar clamps its value to its range.
    h->setRange(0, std::max(0, canvas_->width() - viewport.width()));
    v->setRange(0, std::max(0, canvas_->height() - viewport.height()));
    h->setValue(int(std::lround(x)));
    v->setValue(int(std::lround(y)));
    // The bars signal only a changed value, so a scroll that ends where it began would otherwise
    // not report the viewport.
    ReportViewport();
}

void CanvasWorkspace::ApplyShift() {
    if (!scroll_ || !canvas_) {
        // The gathered shift is emptied even with nothing to scroll, so that it does not stay
        // pending.
        scrolling_.Take();
        return;
    }
    canvas_->SyncSurface();
    const QSize viewport = scroll_->viewport()->size();
    const CanvasScrolling::Point to = CanvasScrolling::Shifted(
        {double(scroll_->horizontalScrollBar()->value()), double(scroll_->verticalScrollBar()->value())},
        scrolling_.Take(), canvas_->width(), canvas_->height(), viewport.width(), viewport.height());
    ScrollTo(to.X, to.Y);
}

void CanvasWorkspace::ZoomNow(double factor) {
    if (!canvas_) {
        return;
    }
    canvas_->View().SetZoom(factor);
    // A shift raised by the new zoom is applied now instead of at the timer, so the canvas is not
    // shown at the new zoom with the old offset.
    if (scrolling_.Pending()) {
        ApplyShift();
    }
}

void CanvasWorkspace::FitEditorDocument() {
    if (!scroll_ || !canvas_) {
        return;
    }
    ReportViewport();
    // A shift gathered before the fit belongs to the old zoom and would be added to the fit's own,
    // so it is dropped first.
    scrolling_.Take();
    const QSize size = scroll_->viewport()->size();
    canvas_->View().Fit(size.width(), size.height());
    if (scrolling_.Pending()) {
        ApplyShift();
    }
}

std::string CanvasWorkspace::StatusText() const {
    if (!canvas_) {
        return CanvasStatus::Text(std::nullopt, 1, 1);
    }
    CanvasView::Engine* engine = canvas_->View().Editor();
    // Read from the tree itself: a copy of the label at every refresh weighed on every edit
    // of thousands of objects.
    const JsonValue* doc = engine ? engine->DocumentBase().View() : nullptr;
    std::optional<CanvasStatus::Label> label;
    if (doc) {
        const JsonValue* daduz = doc->Find("daduz");
        CanvasStatus::Label l;
        // An open document without this object still gets a status: the size keeps the label's
        // initial values, and "elements" that is missing or no array counts as 0.
        if (daduz && daduz->IsObject()) {
            l.WidthMM = ValueRules::N(*daduz, "widthMM");
            l.HeightMM = ValueRules::N(*daduz, "heightMM");
        }
        const JsonValue* elements = doc->Find("elements");
        l.Elements = elements && elements->IsArray() ? int64_t(elements->Items().size()) : 0;
        label = l;
    }
    return CanvasStatus::Text(label, canvas_->View().UnitFactor(), canvas_->View().Zoom(),
                              [](std::string_view text) { return UiLanguage::Text(text); });
}

void CanvasWorkspace::RefreshCanvasStatus() {
    if (StatusChanged) {
        StatusChanged(StatusText());
    }
}

// Returns true only for a wheel turn or pinch that became a zoom, so that the viewer does not also
// scroll by it. Other events are watched and passed on.
bool CanvasWorkspace::eventFilter(QObject* watched, QEvent* event) {
    bool taken = false;
    EventGuard::Run("canvas workspace", [&] {
        if (scroll_.isNull() || canvas_.isNull()) {
            return;
        }
        if (watched == viewport_.data()) {
            if (event->type() == QEvent::Resize) {
                if (rulers_) {
                    rulers_->setGeometry(scroll_->viewport()->rect());
                }
                ReportViewport();
            } else if (event->type() == QEvent::Wheel) {
                auto* wheel = static_cast<QWheelEvent*>(event);
                const bool control = wheel->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
                const bool permitted = !permitted_ || permitted_();
                // Without a zoom to apply the event stays untaken, and the wheel scrolls the
                // viewer as usual.
                if (const auto z = CanvasScrolling::WheelZoom(canvas_->View().Zoom(),
                                                              wheel->angleDelta().y(), control,
                                                              permitted)) {
                    wheel->accept();
                    ZoomNow(*z);
                    taken = true;
                }
            } else if (event->type() == QEvent::NativeGesture) {
                auto* gesture = static_cast<QNativeGestureEvent*>(event);
                const bool permitted = !permitted_ || permitted_();
                if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                    if (const auto z = CanvasScrolling::Magnify(canvas_->View().Zoom(),
                                                                gesture->value(), permitted)) {
                        gesture->accept();
                        ZoomNow(*z);
                        taken = true;
                    }
                }
            }
            return;
        }
        // The top-level window is known only once the viewer is shown, and changes when the viewer
        // is moved into another one, so the filter is carried over at these two events.
        if (watched == scrollObject_ && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
            QWidget* top = scroll_->window();
            if (top != window_) {
                if (window_) {
                    window_->removeEventFilter(this);
                }
                window_ = top;
                // A viewer that is its own window already has this filter from the constructor.
                if (top && top != scroll_) {
                    top->installEventFilter(this);
                }
            }
            return;
        }
        if (watched == window_) {
            // The release that would end a gesture may go elsewhere once the window is inactive or
            // minimised, so the gesture is cancelled here.
            if (event->type() == QEvent::WindowDeactivate) {
                canvas_->Cancel();
            } else if (event->type() == QEvent::WindowStateChange &&
                       (window_->windowState() & Qt::WindowMinimized)) {
                canvas_->Cancel();
            }
        }
    });
    return taken;
}

}  // namespace daduz
