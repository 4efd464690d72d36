#pragma once

#include <any>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui/model/windows/UiScreen.h"
#include "ui/model/windows/WindowRegistration.h"

namespace daduz {

// How the window system places a window that is shown without a position of its own.
enum class StartupLocation { Manual, CentreOwner, CentreScreen };

// Which windows may open outside the presenter of secondary windows.
enum class WindowKind { Ordinary, Main, Startup };

struct UiSize {
    double Width = 0;
    double Height = 0;
    bool operator==(const UiSize&) const = default;
};

// A top-level window as the interface rules see it. The toolkit layer derives from it,
// answers the questions from its live window, carries out the commands, and reports the
// window's first showing and its closing through NotifyOpened and NotifyClosed. The
// defaults keep everything in plain members, which is all a test needs.
//
// A window must outlive every flow that presents it (the presenter reads its registration
// after the close); it is taken out of its builder context's open windows when it closes,
// and also when it is destroyed without having closed.
class UiWindow {
  public:
    using OpenedHandler = std::function<void(UiWindow&)>;
    using ClosedHandler = std::function<void(UiWindow&, const std::any& value)>;
    static constexpr double kAutomatic = std::numeric_limits<double>::quiet_NaN();

    UiWindow();
    UiWindow(const UiWindow&) = delete;
    UiWindow& operator=(const UiWindow&) = delete;
    virtual ~UiWindow();

    // Whether `window` is a window that exists now: work that kept a window's address (a
    // printer watch of a run over it) asks before it touches one that may have gone.
    static bool Exists(const UiWindow* window);

    // The window id (every other part finds a window's id here).
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    virtual std::string TypeName() const { return "Window"; }
    virtual std::string Title() const { return title_; }
    virtual void SetTitle(std::string title) { title_ = std::move(title); }
    virtual WindowKind Kind() const { return WindowKind::Ordinary; }

    virtual bool Visible() const { return visible_; }
    virtual bool Active() const { return active_; }
    virtual bool Minimised() const { return minimised_; }
    virtual bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled) { enabled_ = enabled; }
    virtual bool Resizable() const { return resizable_; }
    // The toolkit's own owner of the window (not the registry's), or none.
    virtual UiWindow* ToolkitOwner() const { return toolkitOwner_; }

    // Brings the window to the front and gives it the keyboard.
    virtual void Activate();
    // Shows the window without a toolkit owner and not modal. The first showing reports
    // the opening; a handler that refuses it makes this fail, and the window is not shown.
    virtual void Show();
    // A programmatic close with a result value (empty: no value).
    virtual void Close(std::any value = {});

    // Sizes in logical pixels; kAutomatic (NaN) when the toolkit sizes the window.
    virtual double Width() const { return width_; }
    virtual double Height() const { return height_; }
    virtual void SetWidth(double width) { width_ = width; }
    virtual void SetHeight(double height) { height_ = height; }
    virtual double MinWidth() const { return minWidth_; }
    virtual double MinHeight() const { return minHeight_; }
    virtual bool SizesWidthToContent() const { return sizeWidthToContent_; }
    virtual bool SizesHeightToContent() const { return sizeHeightToContent_; }
    virtual int32_t X() const { return x_; }
    virtual int32_t Y() const { return y_; }
    virtual void Move(int32_t x, int32_t y);
    // The outer size with the window system's frame, when it is known.
    virtual std::optional<UiSize> FrameSize() const { return frameSize_; }
    virtual UiSize ClientSize() const;
    virtual double Scaling() const { return scaling_; }
    // The screen that shows the window, and the primary screen.
    virtual std::optional<UiScreen> Screen() const { return screen_; }
    virtual std::optional<UiScreen> PrimaryScreen() const { return primaryScreen_; }
    virtual void SetStartupLocation(StartupLocation location) { startupLocation_ = location; }
    StartupLocation StartupLocationSet() const { return startupLocation_; }
    virtual void SetCanMinimize(bool can) { canMinimize_ = can; }
    virtual void SetCanMaximize(bool can) { canMaximize_ = can; }

    // Grouping with an owner by the window system: the child is marked as an auxiliary
    // window, then made the owner's child (kept in front of it and moved with it); 1 when
    // that worked.
    virtual void MarkAuxiliary() {}
    virtual int32_t BeginGroup(UiWindow& owner);
    virtual void EndGroup() { groupOwner_ = nullptr; }

    // Events, in the order the handlers were added. Opened handlers run once, at the first
    // showing; one that throws refuses the opening and the failure passes to the caller.
    int32_t OnOpened(OpenedHandler handler);
    int32_t OnClosed(ClosedHandler handler);
    void RemoveHandler(int32_t token);
    void NotifyOpened();
    void NotifyClosed(const std::any& value);
    bool HasOpened() const { return opened_; }
    bool HasClosed() const { return closed_; }

    // The handler every window runs first when it opens (the registry's opening check).
    static void SetClassOpenedHandler(OpenedHandler handler);

    // Kept by the additional-windows registry; none for a window it does not know.
    std::optional<WindowRegistration>& Registration() { return registration_; }
    const std::optional<WindowRegistration>& Registration() const { return registration_; }

    // Called by the builder context that lists the window, so a destroyed window leaves
    // the list.
    void SetForget(std::function<void(UiWindow*)> forget) { forget_ = std::move(forget); }

    // The plain state behind the defaults, for tests and simple hosts.
    void SetState(bool visible, bool active, bool minimised = false) {
        visible_ = visible;
        active_ = active;
        minimised_ = minimised;
    }
    void SetResizable(bool resizable) { resizable_ = resizable; }
    void SetToolkitOwner(UiWindow* owner) { toolkitOwner_ = owner; }
    virtual void SetMinimum(double width, double height) {
        minWidth_ = width;
        minHeight_ = height;
    }
    void SetSizeToContent(bool width, bool height) {
        sizeWidthToContent_ = width;
        sizeHeightToContent_ = height;
    }
    void SetFrameSize(std::optional<UiSize> size) { frameSize_ = size; }
    void SetScaling(double scaling) { scaling_ = scaling; }
    void SetScreens(std::optional<UiScreen> screen, std::optional<UiScreen> primary) {
        screen_ = screen;
        primaryScreen_ = primary;
    }
    bool CanMinimizeSet() const { return canMinimize_; }
    bool CanMaximizeSet() const { return canMaximize_; }
    UiWindow* GroupOwner() const { return groupOwner_; }
    int32_t Activations() const { return activations_; }
    // 1 by default; anything else makes BeginGroup fail.
    void SetGroupAnswer(int32_t answer) { groupAnswer_ = answer; }

  private:
    struct Handler {
        int32_t token;
        OpenedHandler opened;
        ClosedHandler closed;
    };

    std::string tag_;
    std::string title_;
    std::optional<WindowRegistration> registration_;
    std::vector<Handler> handlers_;
    int32_t nextToken_ = 1;
    bool opened_ = false;
    bool closed_ = false;
    std::function<void(UiWindow*)> forget_;

    bool visible_ = false;
    bool active_ = false;
    bool minimised_ = false;
    bool enabled_ = true;
    bool resizable_ = true;
    UiWindow* toolkitOwner_ = nullptr;
    double width_ = kAutomatic;
    double height_ = kAutomatic;
    double minWidth_ = 0;
    double minHeight_ = 0;
    bool sizeWidthToContent_ = false;
    bool sizeHeightToContent_ = false;
    int32_t x_ = 0;
    int32_t y_ = 0;
    std::optional<UiSize> frameSize_;
    double scaling_ = 1;
    std::optional<UiScreen> screen_;
    std::optional<UiScreen> primaryScreen_;
    StartupLocation startupLocation_ = StartupLocation::Manual;
    bool canMinimize_ = true;
    bool canMaximize_ = true;
    UiWindow* groupOwner_ = nullptr;
    int32_t groupAnswer_ = 1;
    int32_t activations_ = 0;
};

}  // namespace daduz
