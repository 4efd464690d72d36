#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/base/Task.h"
#include "ui/model/windows/UiScreen.h"
#include "ui/model/windows/UiWindow.h"
#include "ui/model/windows/WindowRegistration.h"
#include "ui/model/windows/WindowSet.h"

namespace daduz {

// One presented window grouped with its owner by the window system, so that it stays in
// front of the owner and moves with it. Begin shows the child; End undoes everything
// (twice is harmless).
class MacWindowGroup {
  public:
    MacWindowGroup(UiWindow& child, UiWindow& owner, WindowRegistration& registration);
    MacWindowGroup(const MacWindowGroup&) = delete;
    MacWindowGroup& operator=(const MacWindowGroup&) = delete;
    ~MacWindowGroup();

    void Begin();
    // `childAlive` false when the child was destroyed without closing: only the owner's
    // side is undone.
    void End(bool childAlive = true);

  private:
    UiWindow& child_;
    UiWindow& owner_;
    WindowRegistration& registration_;
    bool handleKept_ = false;
    bool ended_ = false;
    int32_t ownerClosed_ = 0;
    int32_t childClosed_ = 0;
};

// The data window shown over its owner: the owner is disabled meanwhile and gets its own
// enabled state back when the data window closes.
struct BatchPresentation {
    UiWindow* Window = nullptr;
    UiWindow* Owner = nullptr;
    WindowRegistration* Registration = nullptr;
    std::optional<MacWindowGroup> Group;
    bool OwnerEnabled = true;
    bool Closed = false;
};

// The process-wide registry of the windows made through a builder context: presenting a
// secondary window over its owner and awaiting its result, refusing windows that open
// any other way, which window owns a new dialog or receives commands, which window
// commands a presented dialog blocks, and placing and centring windows. Interface thread
// only. Positions and sizes are logical pixels (the toolkit's units).
class AdditionalWindows {
  public:
    using Registration = WindowRegistration;

    static constexpr const char* kOutsidePresenter = "Opening outside the common presenter";
    static constexpr const char* kIncorrectOwner = "Incorrect supplemental owner";
    static constexpr const char* kInvalidOwner = "Invalid supplemental window owner";
    static constexpr const char* kUnregistered = "Unregistered window: ";
    static constexpr const char* kGroupFailed = "Unable to group independent Mac window";
    static constexpr const char* kOnlyEditor =
        "Only the editor can be an independent primary window";
    static constexpr int32_t kTopmostSteps = 16;

    // Installs the opening check of every window, once per process.
    static void Initialize();
    // Start-up recorded a failure: the main window may then open on its own.
    static void RecordStartupFailure(bool recorded);

    static void Register(UiWindow& window, WindowSet& context, std::string id);
    // std::logic_error "Unregistered window: " + type name for a window it does not know.
    static Registration& Registered(UiWindow& window);

    // Shows `window` over `owner` and completes when it closes: with the value it was
    // closed with when that is a T (or the T inside an optional T), else T's default.
    template <class T>
    static Task<T> OpenAdditionalDialog(UiWindow& window, UiWindow& owner) {
        std::any value = co_await Present(window, owner);
        co_return ResultAs<T>(value);
    }
    static Task<void> OpenBatchData(UiWindow& window, UiWindow& owner, Registration& registration);

    // The window a new dialog over `window` must be owned by: the innermost visible
    // presented window above it, at most 16 steps up.
    static UiWindow& Topmost(WindowSet& context, UiWindow& window);
    // The active visible window, else the last visible home window, else the one editor
    // (std::logic_error when there is not exactly one).
    static UiWindow& CommandOwner(WindowSet& context);
    static UiWindow* OwnerOf(UiWindow& window);
    // The window a registered window stays in front of: its owner while it is presented,
    // else the editor of its context (a tool window shown on its own); none for the editor
    // itself and for a window the registry does not know.
    static UiWindow* StaysOver(UiWindow& window);
    // A visible presented window over `owner` is brought to the front: yes.
    static bool RaiseBlocker(WindowSet& context, UiWindow& owner);
    // "close", "minimize" and "fullscreen" are refused for a presented window with an owner.
    static bool BlocksWindowCommand(UiWindow& window, std::string_view commandId);
    static bool HasMacModalChild(UiWindow& window);
    static void ReturnToEditor(UiWindow& editor);
    static void ShowEditorRoot(UiWindow& window);

    static void PrepareCentring(Registration& registration, UiWindow& window, bool overOwner);
    static void PlaceBeforeShowing(UiWindow& window, UiWindow* owner);
    struct Target {
        bool Found = false;
        UiScreen Screen;
        int32_t X = 0;
        int32_t Y = 0;
        int32_t Width = 0;
        int32_t Height = 0;
        bool operator==(const Target&) const = default;
    };
    static Target CentreTarget(UiWindow& window, UiWindow* owner);
    static void Centre(UiWindow& window);
    static void CentreOnScreen(UiWindow& window);

    // Escape reached a window unhandled. A presented window (or the data window) closes
    // with no value unless its focused text field is composing input-method text, a native
    // panel runs or the element picker is active. True when it was handled.
    static bool Escape(UiWindow& window, bool fieldComposing);
    // The window's visibility changed: the main window's toolbar button of "templates" and
    // "data" is repainted ("editor.toolbar." + id).
    static void VisibilityChanged(UiWindow& window);
    static void SetToolbarRepaint(std::function<void(WindowSet&, std::string_view)> repaint);

    // The zoom button applies to a resizable window at least 600 wide (its width, 0 when
    // automatic, or its minimum width).
    static bool TitleZoomApplies(const UiWindow& window);

    template <class T>
    static T ResultAs(const std::any& value) {
        if (const T* typed = std::any_cast<T>(&value))
            return *typed;
        if constexpr (IsOptional<T>::value) {
            using Inner = typename T::value_type;
            if (const Inner* inner = std::any_cast<Inner>(&value))
                return T(*inner);
        }
        return T{};
    }

  private:
    template <class T>
    struct IsOptional : std::false_type {};
    template <class U>
    struct IsOptional<std::optional<U>> : std::true_type {};

    static Task<std::any> Present(UiWindow& window, UiWindow& owner);
    static void CheckOpening(UiWindow& window);
};

}  // namespace daduz
