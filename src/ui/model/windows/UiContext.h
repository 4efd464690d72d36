#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/base/Task.h"
#include "ui/model/appearance/UiDescriptor.h"
#include "ui/model/windows/UiScreen.h"
#include "ui/model/windows/UiWindow.h"
#include "ui/model/windows/WindowSet.h"

namespace daduz {

class DialogHost;

// The one builder context of the program, without a toolkit: it registers every window
// under its window id, counts the native panels that run through it, decides the
// layer-pointer tracing of this run, and holds the rules that its window handling applies
// (theme variant, screen fit, the default button, button clicks). The toolkit layer makes
// the controls and wires the events to these rules. Interface thread only.
class UiContext : public WindowSet {
  public:
    static constexpr const char* kAlreadyOpen = "Это окно уже открыто.";
    static constexpr const char* kBadLayerRequest = "Неверный запрос проверки слоёв";
    static constexpr int32_t kLayerTraceBudget = 128;
    static constexpr size_t kLayerRequestLimit = 32;

    static constexpr size_t kNameLimit = 120;

    // The description of an element made from its dotted id: its window is the text before
    // the first "." (the whole id without one); its name has every line feed and carriage
    // return as a space and is cut to 120 UTF-16 units (never inside a surrogate pair); the
    // parent and the background owner are the parent's id; the parts come from the family's
    // contracts with the icon, borderless and layout flags.
    static UiDescriptor Describe(std::string_view id, std::string_view name,
                                 std::string_view family, std::string_view role,
                                 const UiDescriptor* parent, bool icon, bool borderless,
                                 bool layout);
    // The accessible name as Describe cleans and cuts it.
    static std::string CleanName(std::string_view name);

    // Reads the layer-pointer request of this build under the data root, once: a valid
    // one is deleted and switches tracing on. An over-long or wrong request fails with the
    // invalid-data error kBadLayerRequest (the file stays); a link fails as the no-links
    // rule does.
    UiContext();
    // "runtime/temp/layer-pointer-" + build number + ".request" under the data root.
    static std::string LayerRequestPath();

    // Registers `window` under `id`: refused with std::logic_error kAlreadyOpen (after
    // activating the open one) while a visible window with that id is open; then the tag,
    // the open list, the registry, and on opening the registry's centring. The title-bar
    // flag has no effect on this platform.
    void Window(UiWindow& window, std::string id, bool titleBar = false);

    bool LayerTraceOn() const { return layerTraceOn_; }
    int32_t LayerTraceBudget() const { return layerTraceBudget_; }
    // Whether one more layer-pointer trace may be written (at most 128 per run).
    bool TakeLayerTrace();

    int64_t ActionCount() const { return actionCount_; }
    void CountAction() { ++actionCount_; }

    // Runs a native panel: meanwhile buttons ignore clicks, Enter presses no default
    // button and Escape closes no dialog. The count is restored however `show` ends.
    template <class T>
    Task<T> NativeDialog(std::function<Task<T>()> show) {
        NativePanelScope scope(*this);
        if constexpr (std::is_void_v<T>) {
            co_await show();
        } else {
            co_return co_await show();
        }
    }
    // Called when a native panel takes over and when it has ended (the command router
    // clears held keys and stops canvas gestures).
    void SetNativePanelBoundary(std::function<void()> boundary) {
        nativePanelBoundary_ = std::move(boundary);
    }

    // What makes and opens the standard dialogs' windows; none until the toolkit layer
    // sets it.
    DialogHost* Dialogs() const { return dialogs_; }
    void SetDialogHost(DialogHost* host) { dialogs_ = host; }

    // Windows use the dark variant only for the theme "Dark" ("Gray" is light).
    static bool DarkVariant(std::string_view theme);

    // A window's size limits after the screen fit of its opening: windows with remembered
    // placement are left alone; the others are kept within the working area, 36 less in
    // height. Automatic (NaN) sizes stay automatic.
    struct WindowSizes {
        double MinWidth = 0;
        double MinHeight = 0;
        double Width = UiWindow::kAutomatic;
        double Height = UiWindow::kAutomatic;
    };
    static WindowSizes ScreenFit(std::string_view windowId, const WindowSizes& sizes,
                                 const std::optional<UiScreen>& screen);

    // Enter in a window, and the buttons in visual-tree order: which one it presses.
    struct EnterKey {
        bool Handled = false;
        bool PlainEnter = true;  // Enter without a modifier
        bool WindowActive = true;
        bool FocusOnButton = false;
        bool FieldAcceptsReturn = false;
        bool FieldComposing = false;
        bool ContextMenuOpen = false;
    };
    struct ButtonState {
        bool DefaultMark = false;
        bool Visible = true;
        bool Enabled = true;
    };
    std::optional<size_t> DefaultButton(const EnterKey& key,
                                        const std::vector<ButtonState>& buttons) const;
    // The same rule for a window whose builder context may be unknown (none: no native
    // panel, no picker).
    static std::optional<size_t> DefaultButton(const WindowSet* context, const EnterKey& key,
                                               const std::vector<ButtonState>& buttons);

    // The first checks of a button click, in order: already handled or busy, a native
    // panel running, the element picker (a protected target goes on only when the picker
    // allows it; any other becomes a pick), the button disabled.
    enum class Click { Ignore, Pick, Run };
    struct ClickState {
        bool Handled = false;
        bool Busy = false;
        bool ProtectedTarget = false;
        bool PickerAllows = false;
        bool Enabled = true;
    };
    Click Decide(const ClickState& click) const;

  private:
    struct NativePanelScope {
        explicit NativePanelScope(UiContext& context);
        ~NativePanelScope();
        UiContext& context;
    };

    bool layerTraceOn_ = false;
    int32_t layerTraceBudget_ = kLayerTraceBudget;
    int64_t actionCount_ = 0;
    std::function<void()> nativePanelBoundary_;
    DialogHost* dialogs_ = nullptr;
};

}  // namespace daduz
