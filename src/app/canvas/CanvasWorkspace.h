#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

#include "canvas/CanvasScrolling.h"

class QScrollArea;

namespace daduz {

class PaperCanvas;
class ViewportRulers;

// The canvas in the workspace's scroll viewer: the viewer tells the canvas what it shows,
// the canvas's navigation shifts of one input event are gathered into one scroll, pans stop
// at 0, Control with the wheel zooms by 8 % a notch, leaving the window cancels a gesture,
// and the status line follows the zoom and the interface language. The rulers lie over the
// viewer's viewport.
class CanvasWorkspace final : public QObject {
  public:
    // Zooming from the wheel or a pinch is allowed only while this holds (none: always).
    using Permission = std::function<bool()>;

    CanvasWorkspace(QScrollArea& scroll, PaperCanvas& canvas, Permission permitted = nullptr);
    ~CanvasWorkspace() override;

    // Sets the zoom (1 is 100 %) and scrolls so that the viewport's centre stays put.
    void ZoomNow(double factor);
    // Fits the label into the visible area beside the rulers.
    void FitEditorDocument();
    // Tells the canvas the viewer's offset and viewport size.
    void ReportViewport();
    // "58 × 40 мм · 150% · 3 объекта", or "Нет открытого документа".
    std::string StatusText() const;
    void RefreshCanvasStatus();
    // Where the status text goes ("editor.status").
    std::function<void(const std::string&)> StatusChanged;

    ViewportRulers* Rulers() const { return rulers_; }
    bool ShiftPending() const { return scrolling_.Pending(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ApplyShift();
    void ScrollTo(double x, double y);

    QPointer<QScrollArea> scroll_;
    // The viewer and its viewport as the filter compares them: the viewer sends events
    // while it is taken down, when its scroll area part has gone and no cast to it is sound.
    const QObject* const scrollObject_;
    QPointer<QWidget> viewport_;
    // Either may go first when the viewer is destroyed (both are its children).
    QPointer<PaperCanvas> canvas_;
    Permission permitted_;
    CanvasScrolling scrolling_;
    QPointer<ViewportRulers> rulers_;
    QPointer<QWidget> window_;
    int64_t shift_ = 0, pan_ = 0, zoom_ = 0;
    uint64_t language_ = 0;
};

}  // namespace daduz
