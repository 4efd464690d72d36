/*
 * Makes the program's buttons, labels, fields, panels and lines, and runs the work behind a button
 * click. Texts that follow the language go through BindText, which leaves a closure in relabels_
 * for Relabel to call when the language changes. A click goes from Wire to RunClick, which
 * consults the context, the gate and the router before the button's own action, and passes an
 * exception on to ShowFailure. Callbacks and coroutines that may outlast the builder hold a weak
 * pointer to alive_ and test it before touching members. SetRouter has to come before the buttons
 * are made, because Wire describes a button to the router only once.
 */
#include "ui/qt/controls/UiBuilder.h"

#include <QMenu>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <exception>

#include "core/culture/R.h"
#include "core/storage/UiMeasurement.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/text/UiTimers.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/ControlTrace.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"

namespace daduz {

namespace {

// Name of the dynamic property that marks a button whose action is still running; the mark lives
// on the widget, so it goes away with it.
constexpr const char* kBusy = "daduzBusy";

// A button made without an action has its work connected to its click elsewhere.
Task<void> RunSync(std::function<void()> action) {
    if (action)
        action();
    co_return;
}

std::string Role(std::string_view role) {
    return std::string(role);
}

}  // namespace

// The language callback captures this, so the subscription is kept for the destructor to remove.
UiBuilder::UiBuilder(Services services)
    : context_(services.Context),
      styles_(services.Styles),
      clock_(services.Clock),
      timers_(services.Timers),
      density_(services.Density),
      pickerBoundary_(services.Styles, services.Clock, services.Timers) {
    languageSubscription_ = UiLanguage::OnChanged([this] { Relabel(); });
}

UiBuilder::~UiBuilder() {
    // Expires the weak pointers held by the destroyed handlers and by suspended clicks, so that
    // they leave the members alone from here on.
    alive_.reset();
    UiLanguage::RemoveChanged(languageSubscription_);
}

// Binds a widget's text to the language: get reads the text now shown, set writes a new one, and
// set is skipped when the language has nothing to replace. Both closures are kept until the widget
// is destroyed, so what they capture must live as long as the widget.
void UiBuilder::BindText(QObject& widget, const std::string& key,
                         std::function<std::string()> get,
                         std::function<void(const std::string&)> set) {
    const void* control = &widget;
    if (const std::optional<std::string> text = language_.Bind(control, key, get()))
        set(*text);
    relabels_[control] = [this, control, get, set] {
        if (const std::optional<std::string> text = language_.Apply(control, get()))
            set(*text);
    };
    // A window's widgets may outlive the builder (a dialog deleted as the program ends):
    // the binding then has nothing left to unbind from.
    QObject::connect(&widget, &QObject::destroyed,
                     [this, control, alive = std::weak_ptr<const bool>(alive_)] {
                         // By the time destroyed is emitted the derived widget is already gone, so
                         // control serves only as a lookup key. Dropping both entries also keeps a
                         // later widget at the same address from inheriting them.
                         if (alive.expired())
                             return;
                         language_.Unbind(control);
                         relabels_.erase(control);
                     });
}

void UiBuilder::Relabel() {
    // A relabel may make or drop widgets: walk a copy.
    const auto all = relabels_;
    // The copy can still hold closures for widgets deleted by an earlier step. Looking each key up
    // in the live map skips those, whose captured pointers would dangle.
    for (const auto& entry : all)
        if (relabels_.count(entry.first))
            EventGuard::Run("relabel", [&entry] { entry.second(); });
}

bool UiBuilder::Busy(const UButton& button) {
    return button.property(kBusy).toBool();
}

// Makes a button for plain synchronous work, which RunSync turns into a task so that both kinds of
// button share RunClick. Wire gets false for working, so no working state is ever shown; Async
// passes true.
UButton* UiBuilder::Button(std::string_view id, std::string_view caption, Action action,
                           std::optional<std::string> icon, std::string_view family,
                           std::string_view role, double height, QWidget* parent) {
    UiDescriptor d = UiContext::Describe(id, caption, family, role, nullptr, icon.has_value(),
                                         false, false);
    auto* button = new UButton(*this, std::move(d), std::string(caption), std::move(icon), parent);
    button->SetBaseHeight(height);
    button->SetHeightValue(button->BaseHeight());
    Wire(*button, [action = std::move(action)]() { return RunSync(action); }, false);
    if (context_.LayerTraceOn() &&
        (id.starts_with("editor.layers.") || id.starts_with("home.recents.")))
        button->TraceLayerPointer();
    return button;
}

UButton* UiBuilder::Async(std::string_view id, std::string_view caption, AsyncAction action,
                          std::optional<std::string> icon, std::string_view role,
                          std::string_view family, QWidget* parent) {
    UiDescriptor d = UiContext::Describe(id, caption, family, role, nullptr, icon.has_value(),
                                         false, false);
    auto* button = new UButton(*this, std::move(d), std::string(caption), std::move(icon), parent);
    Wire(*button, std::move(action), true);
    if (context_.LayerTraceOn() && id.starts_with("home.recents."))
        button->TraceLayerPointer();
    return button;
}

void UiBuilder::SetRouter(ICommandRouter* router) {
    // The boundary callback holds the bare router pointer, so a router must stay alive until
    // another one, or null, is set here; null also clears the callback.
    router_ = router;
    if (router)
        context_.SetNativePanelBoundary([router] { router->NativePanelBoundary(); });
    else
        context_.SetNativePanelBoundary({});
}

void UiBuilder::AttachWindow(QWidget& window) {
    if (router_)
        router_->Attach(window);
}

void UiBuilder::Wire(UButton& button, AsyncAction action, bool working) {
    const UiDescriptor& d = button.Descriptor();
    if (router_)
        router_->DescribeButton(d.Id(), button);
    button.SetPrimaryAction(d.RoleIs("primary"));
    // Captions of these families and roles stay as given: they are unbound and get no entry in
    // relabels_, so a language change passes them by.
    const bool fixedCaption = d.Family() == "row" || d.RoleIs("contentRow") ||
                              d.RoleIs("formatRow") || d.RoleIs("symbolCard");
    if (fixedCaption) {
        language_.Unbind(&button);
    } else {
        UButton* b = &button;
        BindText(button, button.Daduz(), [b] { return b->Daduz(); },
                 [b](const std::string& text) { b->SetDaduz(text); });
    }
    // The connection ends with the button, but a click already started does not, so RunClick is
    // given a guarded pointer that turns null when the button is deleted.
    QPointer<UButton> weak(&button);
    QObject::connect(&button, &QAbstractButton::clicked, &button,
                     EventGuard::Wrap("button click", [this, weak, action, working](bool) {
                         if (weak)
                             Start(RunClick(weak, action, working));
                     }));
}

// Parameters are taken by value because the coroutine's frame has to keep them across its waits; a
// reference into the click handler would dangle after the first one. The id is copied for the same
// reason, as the button may be gone when ShowFailure needs it.
Task<void> UiBuilder::RunClick(QPointer<UButton> button, AsyncAction action, bool working) {
    const std::string id = button->Descriptor().Id();
    UiContext::ClickState click;
    click.Busy = Busy(*button);
    click.ProtectedTarget = styles_.PickerProtectedTarget(id);
    click.PickerAllows = styles_.PickerActionAllowed(id);
    click.Enabled = button->isEnabled();
    switch (context_.Decide(click)) {
        case UiContext::Click::Ignore:
            co_return;
        case UiContext::Click::Pick:
            styles_.AccessiblePick(id);
            co_return;
        case UiContext::Click::Run:
            break;
    }
    // Set before the first wait, so a second click arriving while the action runs reports Busy to
    // Decide.
    button->setProperty(kBusy, true);
    std::optional<UiTimers::Id> timer;
    // The working look appears only if the action is still running after kWorkingDelayMs; a
    // quicker one cancels the timer below and the button never changes.
    if (working)
        timer = timers_.StartOnce(kWorkingDelayMs, EventGuard::Wrap("working delay", [button] {
                                      if (button)
                                          button->SetWorking(true);
                                  }));
    // The action may outlast the builder (its window, or the program, ending meanwhile):
    // after each wait nothing of the builder is touched once it has gone.
    const std::weak_ptr<const bool> builder = alive_;
    std::exception_ptr failure;
    try {
        bool go = true;
        // Without a gate go stays true. A refusal is no failure: the action is neither counted nor
        // run, and the button is still restored below.
        if (ActionGate)
            go = co_await ActionGate(id);
        if (builder.expired())
            co_return;
        // The gate may take a while: the button and the picker are asked again.
        go = go && button && button->isEnabled() &&
             (!styles_.PickerOpen() || styles_.PickerActionAllowed(id));
        if (go) {
            context_.CountAction();
            // A button with a command runs it through the router; the others, and those
            // the router leaves alone, run their own action.
            bool routed = false;
            // A true result means the router has handled the click, and the button's own action is
            // then skipped.
            if (router_)
                routed = co_await router_->RouteButton(id, button.data());
            if (!routed)
                co_await action();
        }
    } catch (...) {
        // Kept for later because C++ does not allow co_await inside a catch block, and the button
        // has to be restored before the failure is shown.
        failure = std::current_exception();
    }
    // The action may have ended the builder, and timers_ is reached through it, so this test must
    // come before the timer is cancelled.
    if (builder.expired())
        co_return;
    if (timer)
        timers_.Cancel(*timer);
    // Busy is cleared before the failure dialog is awaited, so the button does not stay blocked
    // while the dialog is open.
    if (button) {
        button->SetWorking(false);
        button->setProperty(kBusy, false);
    }
    if (failure)
        co_await ShowFailure(id, failure);
}

Task<void> UiBuilder::ShowFailure(std::string id, std::exception_ptr failure) {
    // The trace record is written before an owner is looked for, so it is made even when no dialog
    // can be shown.
    UiTraceRecord record;
    record.Set("kind", "product-action-error").Set("id", id).Set("error", Dialogs::ErrorDetails(failure));
    UiMeasurement::Write(record);
    UiWindow* owner = nullptr;
    // An active window wins over one that is merely visible: with A visible and B active, B is
    // chosen even if A comes first in the list. The second loop matters only when no window is
    // active.
    for (UiWindow* window : context_.OpenWindows())
        if (!owner && window->Active())
            owner = window;
    for (UiWindow* window : context_.OpenWindows())
        if (!owner && window->Visible())
            owner = window;
    if (!owner || !context_.Dialogs()) {
        // Nobody to tell: the fault is recorded once, and the button works again.
        EventGuard::Caught(failure, "button action");
        co_return;
    }
    // An exception from the dialog itself ends here; otherwise it would pass through RunClick into
    // the task started by the click.
    try {
        co_await Dialogs::Failure(FlowContext(), context_, *owner, R::Error(failure),
                                  Dialogs::ErrorDetails(failure), std::nullopt);
    } catch (...) {
        EventGuard::Caught(std::current_exception(), "failure dialog");
    }
}

UDaduz* UiBuilder::Daduz(std::string_view id, std::string_view text, std::string_view role,
                         std::optional<std::string> name, std::string_view family,
                         QWidget* parent) {
    UiDescriptor d = UiContext::Describe(id, name ? std::string_view(*name) : text, family, role,
                                         nullptr, false, false, false);
    auto* label = new UDaduz(styles_, std::move(d), std::string(text), parent);
    // Row captions and tab texts keep the text they were given; other labels follow the language.
    if (family == "rowCaption" || role == "tabText")
        language_.Unbind(label);
    else
        BindLabel(*label);
    return label;
}

// The label's current text serves as the binding key as well as its first value, so the label must
// already hold its text when this is called.
void UiBuilder::BindLabel(UDaduz& label) {
    UDaduz* bound = &label;
    BindText(label, label.Text(), [bound] { return bound->Text(); },
             [bound](const std::string& shown) { bound->SetText(shown); });
}

UField* UiBuilder::Field(std::string_view id, std::string_view name, std::string_view text,
                         std::string_view role, QWidget* parent) {
    return MakeField(id, name, text, role, false, parent);
}

UField* UiBuilder::MultiLineField(std::string_view id, std::string_view name,
                                  std::string_view text, std::string_view role, QWidget* parent) {
    return MakeField(id, name, text, role, true, parent);
}

UField* UiBuilder::MakeField(std::string_view id, std::string_view name, std::string_view text,
                             std::string_view role, bool acceptsReturn, QWidget* parent) {
    UiDescriptor d = UiContext::Describe(id, name, "field", role, nullptr, false, false, false);
    auto* field = new UField(*this, std::move(d), std::string(text), acceptsReturn, parent);
    // What follows the language is the accessible name, with name as its key; the field's content
    // is left alone by a relabel.
    BindText(*field, std::string(name), [field] { return field->accessibleName().toStdString(); },
             [field](const std::string& shown) {
                 field->setAccessibleName(QString::fromStdString(shown));
             });
    return field;
}

UPanel* UiBuilder::Panel(std::string_view id, std::string_view name, QWidget* child,
                         std::string_view role, QMarginsF padding, bool metrics,
                         QWidget* parent) {
    UiDescriptor d = UiContext::Describe(id, name, "panel", role, nullptr, false, true, metrics);
    if (metrics) {
        // The gap comes from the child's QtStackLayout; with no child, or with another kind of
        // layout, it is recorded as 0.
        double gap = 0;
        if (auto* stack = child ? dynamic_cast<QtStackLayout*>(child->layout()) : nullptr)
            gap = stack->Gap();
        UiDescriptor::Metric values;
        values.Set("gap", gap);
        values.Set("paddingLeft", padding.left());
        values.Set("paddingRight", padding.right());
        values.Set("paddingTop", padding.top());
        values.Set("paddingBottom", padding.bottom());
        d = d.WithMetrics(Shared<UiDescriptor::Metric>(std::move(values)));
    }
    return new UPanel(styles_, std::move(d), child, padding, parent);
}

UPanel* UiBuilder::Line(std::string_view id, bool vertical, QWidget* parent) {
    UiDescriptor d =
        UiContext::Describe(id, "Разделитель", "separator", "", nullptr, false, true, false);
    auto* line = new UPanel(styles_, std::move(d), new QWidget, {}, parent);
    // Only the thickness is fixed; the length is left to the layout that holds the line.
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

std::vector<std::string> UiBuilder::PickCandidates(QWidget* root, QPointF at) {
    return ControlTrace::PickCandidates(root, at);
}

void UiBuilder::ObserveMenuLayout(QMenu* menu) {
    if (!MenuLayoutObserved || !menu)
        return;
    QPointer<QMenu> weak(menu);
    // Queued on the menu, so the measurements are taken once control is back in the event loop,
    // not in the middle of the caller's work. The observer or the menu may be gone by then, hence
    // the second test inside.
    QMetaObject::invokeMethod(
        menu,
        EventGuard::Wrap("menu observation",
                         [this, weak] {
                             if (!weak || !MenuLayoutObserved)
                                 return;
                             MenuLayoutObservation seen;
                             seen.IsOpen = weak->isVisible();
                             seen.Bounds = QRectF(weak->geometry());
                             seen.DesiredSize = QSizeF(weak->sizeHint());
                             seen.IsEffectivelyVisible = weak->isVisible();
                             if (QWidget* top = weak->window())
                                 seen.root = top->metaObject()->className();
                             for (QAction* action : weak->actions()) {
                                 MenuItemObservation item;
                                 // Only a widget action holding a UDaduz supplies a title; other
                                 // actions are still listed, with the title left at its default.
                                 if (auto* widgetAction = qobject_cast<QWidgetAction*>(action))
                                     if (auto* label = dynamic_cast<UDaduz*>(
                                             widgetAction->defaultWidget()))
                                         item.title = label->Text();
                                 // Item bounds are relative to the menu, unlike the menu's own
                                 // bounds above: for a popup at (100, 200), an item at (0, 24)
                                 // appears on screen at (100, 224).
                                 item.Bounds = QRectF(weak->actionGeometry(action));
                                 item.IsEffectivelyVisible = action->isVisible() && weak->isVisible();
                                 item.templated = false;
                                 seen.items.push_back(std::move(item));
                             }
                             MenuLayoutObserved(seen);
                         }),
        Qt::QueuedConnection);
}

}  // namespace daduz
