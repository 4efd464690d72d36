#pragma once

#include <QPointer>
#include <QWidget>

namespace daduz {

class UScroll;

// What the rulers need of the label canvas: its two ruler events and its two drawing
// calls, which draw nothing while its rulers are hidden.
class RulerCanvas {
  public:
    class Listener {
      public:
        virtual ~Listener() = default;
        virtual void RulerFrameChanged() = 0;
        virtual void RulerFrameMoved() = 0;
    };
    virtual ~RulerCanvas() = default;
    virtual void AddRulerListener(Listener* listener) = 0;
    virtual void RemoveRulerListener(Listener* listener) = 0;
    virtual void RenderViewportRulers(QPainter& painter) = 0;
    virtual void RenderRulerExtension(QPainter& painter, bool vertical, double width,
                                      double height) = 0;
};

// The rulers along the visible part of the canvas, laid over the workspace. Any number of
// frame changes between two paints cause one redraw; a move redraws at once.
class ViewportRulers final : public QWidget, public RulerCanvas::Listener {
  public:
    ViewportRulers(RulerCanvas& canvas, QWidget* parent = nullptr);
    ~ViewportRulers() override;

    void Refresh();
    void RefreshNow();
    void RulerFrameChanged() override { Refresh(); }
    void RulerFrameMoved() override { RefreshNow(); }
    bool RefreshPending() const { return pending_; }
    int Redraws() const { return redraws_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    RulerCanvas& canvas_;
    bool pending_ = false;
    bool listening_ = false;
    int redraws_ = 0;
};

// The ruler cap at the start of a workspace scroll bar, continuing the rulers into the
// corner strip; it draws only when the viewer shows a ruler canvas.
class RulerExtension final : public QWidget, public RulerCanvas::Listener {
  public:
    RulerExtension(UScroll& viewer, bool vertical, QWidget* parent = nullptr);
    ~RulerExtension() override;

    void Refresh();
    void RefreshNow();
    void RulerFrameChanged() override { Refresh(); }
    void RulerFrameMoved() override { RefreshNow(); }
    RulerCanvas* Canvas() const { return canvas_; }
    int Redraws() const { return redraws_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void Detach();
    QPointer<UScroll> viewer_;
    bool vertical_;
    RulerCanvas* canvas_ = nullptr;
    bool pending_ = false;
    int redraws_ = 0;
};

}  // namespace daduz
