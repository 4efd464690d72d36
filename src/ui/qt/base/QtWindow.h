#pragma once

#include <QWidget>

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/model/windows/UiWindow.h"

class QAbstractButton;

namespace daduz {

// A key or pointer event on its way through a window's handlers.
struct RoutedEvent {
    // The widget Qt delivers the event to first.
    QWidget* Target = nullptr;
    QEvent* Event = nullptr;
    // Set by a handler: the event stops here (the handlers after it still see it).
    bool Handled = false;
};

// A top-level window of the program: the window the interface rules see (UiWindow) over a
// Qt window. Sizes and positions are Qt's logical pixels.
//
// Routing: the application filter hands every key and pointer event inside the window to
// its tunnelling handlers before any widget sees it, once per event, also when an earlier
// handler handled it. The window's own filter sees the key events no widget accepted: its
// bubbling handlers first, then Enter presses the default button and Escape closes a
// presented window (or one that closes on Escape) with no result.
//
// A window destroyed without having closed reports its closing with no value first, so a
// flow awaiting it ends instead of waiting for ever.
class QtWindow : public QWidget, public virtual UiWindow {
  public:
    using RouteHandler = std::function<void(RoutedEvent&)>;

    explicit QtWindow(QWidget* parent = nullptr);
    ~QtWindow() override;

    std::string TypeName() const override { return "QtWindow"; }
    std::string Title() const override;
    void SetTitle(std::string title) override;
    bool Visible() const override;
    bool Active() const override;
    bool Minimised() const override;
    bool Enabled() const override;
    void SetEnabled(bool enabled) override;
    void Activate() override;
    void Show() override;
    void Close(std::any value = {}) override;

    double Width() const override;
    double Height() const override;
    void SetWidth(double width) override;
    void SetHeight(double height) override;
    double MinWidth() const override;
    double MinHeight() const override;
    void SetMinimum(double width, double height) override;
    int32_t X() const override;
    int32_t Y() const override;
    void Move(int32_t x, int32_t y) override;
    std::optional<UiSize> FrameSize() const override;
    UiSize ClientSize() const override;
    double Scaling() const override;
    std::optional<UiScreen> Screen() const override;
    std::optional<UiScreen> PrimaryScreen() const override;
    void SetCanMinimize(bool can) override;
    void SetCanMaximize(bool can) override;
    // The window manager reads the transient owner when the window is mapped: it is set
    // here, before the presenter shows the window, from the owner it is presented over.
    void MarkAuxiliary() override;
    int32_t BeginGroup(UiWindow& owner) override;
    void EndGroup() override;

    // The registry knows the window and it has not closed: bound widgets inside it are
    // attached.
    bool Registered() const;

    int32_t AddTunnelHandler(RouteHandler handler);
    int32_t AddBubbleHandler(RouteHandler handler);
    void RemoveRouteHandler(int32_t token);
    // Runs the tunnelling handlers; true when one handled the event.
    bool Tunnel(QWidget* target, QEvent* event);

    // Escape closes the window with no result even when it is not presented (dialogs).
    void SetEscapeCloses(bool closes) { escapeCloses_ = closes; }

    // The window the widget lies in, when it is one of ours.
    static QtWindow* Of(const QWidget* widget);
    // The default button of a window (Enter presses the first visible, enabled one).
    static void MarkDefault(QAbstractButton& button, bool isDefault);
    static bool IsDefault(const QAbstractButton& button);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void SetButtonHint(Qt::WindowType hint, bool on);
    void FocusDefaultOnOpen();
    // Transient for the window it stays over, when the registry names one.
    void KeepOver();
    class Bubble;
    friend class Bubble;

    struct Route {
        int32_t token;
        bool tunnel;
        RouteHandler handler;
    };
    bool RunRoutes(bool tunnel, QWidget* target, QEvent* event);
    bool Unhandled(QKeyEvent& key);

    std::vector<Route> routes_;
    int32_t nextRoute_ = 1;
    bool escapeCloses_ = false;
    bool showing_ = false;
    std::optional<std::any> closeValue_;
    Bubble* bubble_ = nullptr;
};

}  // namespace daduz
