#pragma once

#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Task.h"
#include "ui/model/text/PresentationLocalization.h"
#include "ui/model/windows/OwnedPickerBoundary.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/ICommandRouter.h"

class QMenu;
class QWidget;

namespace daduz {

class DensityManager;
class InterfaceStyles;
class UButton;
class UDaduz;
class UField;
class UPanel;
class UiClock;
class UiTimers;

// What an opened context menu looked like once laid out (for checks of menu layouts).
struct MenuItemObservation {
    std::optional<std::string> title;
    QRectF Bounds;
    bool IsEffectivelyVisible = false;
    bool templated = false;
    bool operator==(const MenuItemObservation&) const = default;
};
struct MenuLayoutObservation {
    bool IsOpen = false;
    QRectF Bounds;
    QSizeF DesiredSize;
    bool IsEffectivelyVisible = false;
    std::optional<std::string> root;
    std::vector<MenuItemObservation> items;
    bool operator==(const MenuLayoutObservation&) const = default;
};

// The toolkit half of the builder context: it makes every button, label, field, panel and
// line from a dotted element id, describing it to the appearance system, and runs button
// actions through one gate (no second run while one is under way, nothing while a native
// panel is up, a failure shown to the user once). Interface thread only.
class UiBuilder final : public ControlContext {
  public:
    static constexpr int64_t kWorkingDelayMs = 350;

    struct Services {
        UiContext& Context;
        InterfaceStyles& Styles;
        UiClock& Clock;
        UiTimers& Timers;
        DensityManager* Density = nullptr;
    };
    explicit UiBuilder(Services services);
    ~UiBuilder() override;
    UiBuilder(const UiBuilder&) = delete;
    UiBuilder& operator=(const UiBuilder&) = delete;

    UiContext& Context() const override { return context_; }
    InterfaceStyles& Styles() const override { return styles_; }
    UiClock& Clock() const override { return clock_; }
    UiTimers& Timers() const override { return timers_; }
    DensityManager* Density() const override { return density_; }
    std::weak_ptr<const bool> Lifetime() const override { return alive_; }
    PresentationLocalization& Language() { return language_; }
    // The element picker's press bookkeeping, for the windows' pointer hooks.
    OwnedPickerBoundary& PickerBoundary() { return pickerBoundary_; }

    using AsyncAction = std::function<Task<void>()>;

    UButton* Button(std::string_view id, std::string_view caption, Action action,
                    std::optional<std::string> icon = std::nullopt,
                    std::string_view family = "button", std::string_view role = "",
                    double height = 32, QWidget* parent = nullptr) override;
    // Note: role before family, as the callers write it.
    UButton* Async(std::string_view id, std::string_view caption, AsyncAction action,
                   std::optional<std::string> icon = std::nullopt, std::string_view role = "",
                   std::string_view family = "button", QWidget* parent = nullptr);
    UDaduz* Daduz(std::string_view id, std::string_view text, std::string_view role = "",
                  std::optional<std::string> name = std::nullopt,
                  std::string_view family = "caption", QWidget* parent = nullptr) override;
    UField* Field(std::string_view id, std::string_view name, std::string_view text = "",
                  std::string_view role = "", QWidget* parent = nullptr);
    // A field that takes Return as a line break and wraps its text.
    UField* MultiLineField(std::string_view id, std::string_view name, std::string_view text = "",
                           std::string_view role = "", QWidget* parent = nullptr);
    UPanel* Panel(std::string_view id, std::string_view name, QWidget* child,
                  std::string_view role = "", QMarginsF padding = {}, bool metrics = false,
                  QWidget* parent = nullptr) override;
    UPanel* Line(std::string_view id, bool vertical, QWidget* parent = nullptr);

    // A system panel (a file dialog): meanwhile buttons ignore clicks, Enter presses no
    // default button and Escape closes no dialog.
    template <class T>
    Task<T> NativeDialog(std::function<Task<T>()> show) {
        return context_.NativeDialog<T>(std::move(show));
    }

    // The element ids of the bound widgets under a point of `root` (its coordinates),
    // innermost first; empty over the appearance editor's own window.
    static std::vector<std::string> PickCandidates(QWidget* root, QPointF at);

    // Asked with the element id before any button action runs (the main window settles
    // pending inspector input first); an answer of no drops the click. None by default.
    std::function<Task<bool>(std::string id)> ActionGate;

    // The command router: buttons with a command run it through the router, and every
    // window the program builds is attached to it. None until the main window made one.
    void SetRouter(ICommandRouter* router);
    ICommandRouter* Router() const { return router_; }
    // Attaches a window the program built to the router (nothing without one).
    void AttachWindow(QWidget& window);

    // The observer of opened context menus; none by default.
    std::function<void(const MenuLayoutObservation&)> MenuLayoutObserved;
    // Posts the menu's layout, as it is once laid out, to the observer.
    void ObserveMenuLayout(QMenu* menu);

    // Whether a button's action is running (clicks on it are dropped meanwhile).
    static bool Busy(const UButton& button);

    // Rewrites the bound captions, labels and names in the current interface language (run
    // on every change of language).
    void Relabel();
    // Binds a label the builder left unbound (a menu row's caption) to its text as key.
    void BindLabel(UDaduz& label);
    // An action's failure as a button's own is reported: a "product-action-error" record
    // under `id` in the interface trace, then the failure window over the active window.
    Task<void> ShowFailure(std::string id, std::exception_ptr failure);

  private:
    UField* MakeField(std::string_view id, std::string_view name, std::string_view text,
                      std::string_view role, bool acceptsReturn, QWidget* parent);
    // Binds a widget's text to the interface language; `get` and `set` read and write it.
    void BindText(QObject& widget, const std::string& key, std::function<std::string()> get,
                  std::function<void(const std::string&)> set);
    void Wire(UButton& button, AsyncAction action, bool working);
    Task<void> RunClick(QPointer<UButton> button, AsyncAction action, bool working);

    UiContext& context_;
    ICommandRouter* router_ = nullptr;
    InterfaceStyles& styles_;
    UiClock& clock_;
    UiTimers& timers_;
    DensityManager* density_;
    PresentationLocalization language_;
    std::map<const void*, std::function<void()>> relabels_;
    uint64_t languageSubscription_ = 0;
    OwnedPickerBoundary pickerBoundary_;
    // Expires with the builder, before its members go.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace daduz
