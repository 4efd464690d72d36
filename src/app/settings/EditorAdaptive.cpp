/*
 * Fits the editor window to its size, its density and the user's wishes. SetupAdaptive wires the
 * density manager, the resize handles and the Escape key; after that, changes flow into
 * ArrangeEditor for the side panels and ArrangeToolbar for the buttons. The first works from
 * state_, the second from wanted_, and both let EditorArrangement compute the result and only
 * apply it to the widgets. The user's edits change that state first, then arrange, then call
 * SaveLayout. Until ready_ is set, arranging does no more than mark the panel toggles, so a layout
 * can be loaded before the setup.
 */
#include "app/window/PraloShell.h"
#include "app/settings/EditorAdaptive.h"

#include "app/data/DataPanelHooks.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>
#include <filesystem>
#include <fmt/format.h>

#include "app/authoring/InspectorPanel.h"
#include "app/canvas/PaperCanvas.h"
#include "app/commands/ValuePicker.h"
#include "authoring/InspectorFill.h"
#include "authoring/ToolbarOrder.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/density/DensityManager.h"
#include "ui/model/density/DensityRules.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/MessageDialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtDockLayout.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {

// The density manager's messages go to the window's error line.
class AdaptiveMessages final : public MessageDialogs {
  public:
    explicit AdaptiveMessages(PraloShell& shell) : shell_(shell) {}
    // Of the whole request only Text is passed on; whatever else it carries is dropped here.
    void Show(MessageRequest request) override { shell_.SetErrorText(request.Text); }

  private:
    PraloShell& shell_;
};

namespace {

constexpr const char* kObjectName = "editor.adaptive";

// A UButton is known by its descriptor, another widget by its object name. Null gives the empty
// text, since qobject_cast passes null through.
std::string IdOf(const QWidget* widget) {
    if (const auto* button = qobject_cast<const UButton*>(widget))
        return button->Descriptor().Id();
    return widget ? widget->objectName().toStdString() : std::string();
}

// findChild searches the whole tree below the window and gives null when nothing bears the name,
// so callers test the result.
QWidget* Named(const PraloShell& shell, const char* name) {
    return shell.findChild<QWidget*>(QString::fromUtf8(name));
}

// Reads the children from the layout, not from the QObject tree, so they come in layout order.
// Spacers and nested layouts hold no widget and are left out; a null holder, or one without a
// layout, gives an empty list.
std::vector<QWidget*> Children(QWidget* holder) {
    std::vector<QWidget*> out;
    if (!holder || !holder->layout())
        return out;
    QLayout* layout = holder->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget())
            out.push_back(widget);
    return out;
}

// Separators fail the cast and the More button is ruled out by its id, so neither is offered to
// the user for hiding or moving.
bool Customisable(const QWidget* child) {
    const auto* button = qobject_cast<const UButton*>(child);
    return button && button->Descriptor().Id() != EditorAdaptive::kMoreId;
}

}  // namespace

// The object made here becomes a QObject child of the shell, which deletes it; callers must not.
// Later calls find the same one by its name.
EditorAdaptive& EditorAdaptive::Of(PraloShell& shell) {
    if (EditorAdaptive* found = Find(shell))
        return *found;
    return *new EditorAdaptive(shell);
}

// Null until Of has made the object. Only direct children are searched, so a namesake deeper in
// the window is not taken for it.
EditorAdaptive* EditorAdaptive::Find(const PraloShell& shell) {
    return ChildOf<EditorAdaptive>(shell, kObjectName, Qt::FindDirectChildrenOnly);
}

EditorAdaptive::EditorAdaptive(PraloShell& shell)
    : QObject(&shell),
      shell_(shell),
      timers_(std::make_unique<QtTimers>()),
      messages_(std::make_unique<AdaptiveMessages>(shell)),
      store_(std::make_unique<EditorLayoutStore>(shell.ProfileFolder())) {
    // Find looks for this name; without it Of would make a new object on each call.
    setObjectName(kObjectName);
    // Made in the body because it is handed timers_ and messages_, which the initialiser list has
    // to create first.
    density_ = std::make_unique<DensityManager>(
        (std::filesystem::path(shell.ProfileFolder()) / DensityManager::kFile).string(),
        UiClock::System(), *timers_, *messages_);
    // Each button starts as wanted. The seeding matters because wanted_[id] creates a missing
    // entry as false, and the button would then count as hidden by the user.
    for (UButton* button : ToolbarButtons())
        wanted_[button->Descriptor().Id()] = true;
}

// The window's styles are gone before this object: they are not asked to forget it.
EditorAdaptive::~EditorAdaptive() { *alive_ = false; }

bool EditorAdaptive::Compact() const { return density_->Compact(&shell_); }

// A window that is not yet created and visible has no settled size, so the shell's kWidth and
// kHeight are used instead. The two flags and the captions setting are read afresh on each call.
EditorArrangement::Window EditorAdaptive::WindowNow() const {
    const bool laidOut = shell_.testAttribute(Qt::WA_WState_Created) && shell_.isVisible();
    return {laidOut ? double(shell_.width()) : PraloShell::kWidth,
            laidOut ? double(shell_.height()) : PraloShell::kHeight, Compact(),
            density_->LargeHits(), shell_.Settings().captions};
}

// ---- The layout file -------------------------------------------------------------------

void EditorAdaptive::LoadLayout() {
    EditorLayoutStore::Restore restore;
    restore.Sections = [this](const std::vector<std::pair<std::string, bool>>& sections) {
        for (const auto& [name, open] : sections) {
            // A section named in the file but unknown to this inspector is skipped, and one the
            // file does not name keeps the state it has.
            const auto found = shell_.InspectorSections().find(name);
            if (found == shell_.InspectorSections().end())
                continue;
            found->second->State().Expanded = open;
            found->second->Sync();
        }
    };
    restore.LeftOrder = [this](const JsonValue* stored) { RestoreLeftBlocks(stored); };
    restore.RightOrder = [this](const JsonValue* stored) { RestoreOrder(stored, false); };
    restore.Toolbar = [this](const JsonValue* stored) { RestoreToolbar(stored); };
    // Load gets state_ and the callbacks above; ArrangeEditor comes after it so that it works with
    // the loaded values.
    store_->Load(state_, restore);
    ArrangeEditor();
}

// The orders and the open sections are read from the live widgets, the widths and visibility from
// state_. Call it after a change has been applied, or the old arrangement is written. A text
// handed back by Save goes to the error line.
void EditorAdaptive::SaveLayout() {
    EditorLayoutFile::Saved saved;
    saved.Widths = state_.Widths;
    saved.LeftVisible = state_.LeftVisible;
    saved.RightVisible = state_.RightVisible;
    for (const auto& [name, section] : shell_.InspectorSections())
        saved.Sections.emplace_back(name, section->State().Expanded);
    saved.LeftOrder = LeftBlockOrder();
    saved.RightOrder = OrderKeys(false);
    saved.Toolbar = ToolbarOrder::Capture(ToolbarNow());
    if (const auto text = store_->Save(saved))
        shell_.SetErrorText(*text);
}

// ---- The sections' and blocks' order ---------------------------------------------------

namespace {

// The widget's place among the children of its parent's layout; 0 outside one.
int PlaceInParent(QWidget* widget) {
    QWidget* parent = widget ? widget->parentWidget() : nullptr;
    QLayout* layout = parent ? parent->layout() : nullptr;
    // indexOf gives -1 for a widget the layout does not hold; the clamp makes that 0, so such a
    // widget sorts to the front.
    return layout ? std::max(0, layout->indexOf(widget)) : 0;
}

// The parent's children taken out and put back in `order` (after any others it keeps).
bool Reorder(QWidget* parent, const std::vector<QWidget*>& order) {
    QLayout* layout = parent ? parent->layout() : nullptr;
    auto* box = dynamic_cast<QBoxLayout*>(layout);
    auto* stack = dynamic_cast<QtStackLayout*>(layout);
    // Only these two kinds of layout can take the widgets back below, so another kind is refused
    // before anything is removed.
    if (!box && !stack)
        return false;
    // All widgets are checked before the first one is taken out, so a false result leaves the
    // layout untouched.
    for (QWidget* widget : order)
        if (widget->parentWidget() != parent || layout->indexOf(widget) < 0)
            return false;
    // takeAt releases only the layout item, and deleting that keeps the widget and its parent.
    // Children a, x, b, c with the order c, a, b shrink to x and end as x, c, a, b.
    for (QWidget* widget : order)
        delete layout->takeAt(layout->indexOf(widget));
    for (QWidget* widget : order) {
        if (box)
            box->addWidget(widget);
        else
            stack->Add(widget);
    }
    return true;
}

// An order read from the file: its texts (anything else is the empty text) when they are
// exactly the current set, else none.
std::optional<std::vector<std::string>> SameSet(const JsonValue* node,
                                                std::vector<std::string> current) {
    if (!node || !node->IsArray())
        return std::nullopt;
    std::vector<std::string> listed;
    // A number or an object in the array becomes the empty text instead of being dropped, so it
    // still counts as an entry and spoils the match with a set of named keys.
    for (const JsonValue& item : node->Items())
        listed.push_back(item.IsString() ? item.AsString() : std::string());
    // Sorted copies are compared, while the order of the file is returned. With a, b, c as the
    // current set, a stored c, a, b is accepted as it stands; a, b lacks one and a, a, b repeats
    // one, so both give none.
    std::vector<std::string> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    std::sort(current.begin(), current.end());
    if (listed.empty() || sorted != current ||
        std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return std::nullopt;
    return listed;
}

}  // namespace

std::vector<std::string> EditorAdaptive::OrderKeys(bool left) const {
    std::vector<std::pair<int, std::string>> keyed;
    for (const auto& [name, section] : shell_.InspectorSections()) {
        // Nested sections belong to no column order. With left false, "left.layers" is skipped and
        // "transform" is kept; with left true it is the other way round.
        if (name.rfind("nested.", 0) == 0 || (name.rfind("left", 0) == 0) != left)
            continue;
        keyed.emplace_back(PlaceInParent(section->Root()), name);
    }
    // Sections at equal places, such as those clamped to 0, keep the order in which
    // InspectorSections() lists them.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& entry : keyed)
        out.push_back(entry.second);
    return out;
}

void EditorAdaptive::RestoreOrder(const JsonValue* node, bool left) {
    // All or nothing: a stored list that does not name exactly the current sections changes
    // nothing, so a section can't get lost through an old file.
    const auto listed = SameSet(node, OrderKeys(left));
    if (!listed)
        return;
    auto& sections = shell_.InspectorSections();
    std::vector<QWidget*> order;
    for (const std::string& name : *listed)
        order.push_back(sections.at(name)->Root());
    // front() is there because SameSet refuses an empty list. Reorder declines when the sections
    // do not all share this parent.
    Reorder(order.front()->parentWidget(), order);
}

// The left column is the data panel's: it knows its blocks and takes a saved order back.
std::vector<std::string> EditorAdaptive::LeftBlockOrder() const {
    return shell_.DataWindows().Panel().LeftBlockOrder();
}

void EditorAdaptive::RestoreLeftBlocks(const JsonValue* node) {
    shell_.DataWindows().Panel().RestoreLeftBlocks(node);
}

// ---- The toolbar's order ---------------------------------------------------------------

std::vector<UButton*> EditorAdaptive::ToolbarButtons() const {
    std::vector<UButton*> out;
    // Customisable has already checked the type, and the static_cast below relies on that.
    for (QWidget* child : Children(shell_.Parts().ToolGroup))
        if (Customisable(child))
            out.push_back(static_cast<UButton*>(child));
    return out;
}

std::vector<ToolbarEntry> EditorAdaptive::ToolbarNow() const {
    std::vector<ToolbarEntry> out;
    for (UButton* button : ToolbarButtons()) {
        const std::string id = button->Descriptor().Id();
        // An id without an entry counts as visible. find is used because this const method may not
        // add one.
        const auto found = wanted_.find(id);
        out.push_back({id, found == wanted_.end() || found->second});
    }
    return out;
}

void EditorAdaptive::RestoreToolbar(const JsonValue* stored) {
    const std::vector<ToolbarEntry> order = ToolbarOrder::Restore(ToolbarNow(), stored);
    std::map<std::string, UButton*> byId;
    for (UButton* button : ToolbarButtons())
        byId[button->Descriptor().Id()] = button;
    std::vector<QWidget*> rebuilt;
    size_t next = 0;
    // A child that is not customisable keeps its slot and the buttons fill the other slots in the
    // restored order. Children A, separator, B, More with the order B, A become B, separator, A,
    // More.
    for (QWidget* child : Children(shell_.Parts().ToolGroup)) {
        if (!Customisable(child)) {
            rebuilt.push_back(child);
            continue;
        }
        // Restore has to give one entry for each current button, under a current id; the two at()
        // calls throw if it does not.
        const ToolbarEntry& entry = order.at(next++);
        rebuilt.push_back(byId.at(entry.Id));
        wanted_[entry.Id] = entry.Visible;
    }
    ReorderToolbar(rebuilt);
}

// The list must hold all children of the group, separators and More included: the layout is
// emptied first, and a widget left out would keep its parent but have no place.
void EditorAdaptive::ReorderToolbar(const std::vector<QWidget*>& children) {
    auto* stack = dynamic_cast<QtStackLayout*>(shell_.Parts().ToolGroup->layout());
    if (!stack)
        return;
    while (QLayoutItem* item = stack->takeAt(0))
        delete item;
    for (QWidget* child : children)
        stack->Add(child, LayoutCell{{}, Qt::AlignVCenter});
    // This applies the user's wish alone; ArrangeToolbar then hides what does not fit. Before the
    // setup ArrangeToolbar returns at once and the wish is all that counts.
    for (UButton* button : ToolbarButtons())
        button->setVisible(wanted_[button->Descriptor().Id()]);
    ArrangeToolbar();
}

Task<void> EditorAdaptive::CustomizeToolbar() {
    std::vector<ChoiceOption> buttons;
    for (UButton* button : ToolbarButtons())
        buttons.push_back({button->Descriptor().Id(), button->Daduz()});
    std::vector<ChoiceOption> actions = {{"visible", "Показать / скрыть"},
                                         {"left", "Переместить влево"},
                                         {"right", "Переместить вправо"}};
    // The window can close while a picker is open. The pointer turns null with this object and is
    // tested after each wait, before a member is used.
    QPointer<QObject> alive(this);
    std::string key = "toolbar";
    std::string heading = "Панель инструментов";
    Task<std::optional<std::string>> first =
        ValuePicker::Pick(shell_.Builder(), shell_, std::move(key), std::move(heading),
                          std::move(buttons));
    std::optional<std::string> chosen = co_await std::move(first);
    if (!alive || !chosen)
        co_return;
    // The button is looked up again by id after the wait, and if the toolbar no longer has it the
    // flow ends.
    UButton* button = nullptr;
    for (UButton* candidate : ToolbarButtons())
        if (candidate->Descriptor().Id() == *chosen)
            button = candidate;
    if (!button)
        co_return;
    std::string title = button->Daduz();
    std::string actionKey = "toolbar-action";
    Task<std::optional<std::string>> second = ValuePicker::Pick(
        shell_.Builder(), shell_, std::move(actionKey), std::move(title), std::move(actions));
    std::optional<std::string> action = co_await std::move(second);
    if (!alive || !action)
        co_return;
    const std::string id = button->Descriptor().Id();
    if (*action == "visible") {
        // A button that CanHide refuses keeps its state; the steps below then only lay the toolbar
        // out again.
        if (ToolbarOrder::CanHide(id))
            wanted_[id] = !wanted_[id];
        button->setVisible(wanted_[id]);
        ArrangeToolbar();
    } else {
        std::vector<QWidget*> children = Children(shell_.Parts().ToolGroup);
        const auto at = std::find(children.begin(), children.end(), button);
        // The index is taken before erase makes `at` invalid, and `to` counts in the shortened
        // list. In a, b, c, d, moving c from 2 to 1 first leaves a, b, d and then gives a, c, b,
        // d.
        const size_t index = size_t(at - children.begin());
        const size_t to = ToolbarOrder::Move(index, children.size(), *action == "left");
        children.erase(at);
        children.insert(children.begin() + std::ptrdiff_t(to), button);
        ReorderToolbar(children);
    }
    SaveLayout();
}

// ---- Arranging -------------------------------------------------------------------------

bool EditorAdaptive::Busy() const {
    // Half-typed properties and a running canvas gesture both count as busy. SetupAdaptive hands
    // this test to the density manager through SetHeld.
    if (InspectorPanel* inspector = shell_.Inspector(); inspector && inspector->DraftPending())
        return true;
    auto* canvas = dynamic_cast<PaperCanvas*>(shell_.CanvasControl());
    return canvas && canvas->View().InputGestureActive();
}

void EditorAdaptive::CancelInputModes() {
    auto* canvas = dynamic_cast<PaperCanvas*>(shell_.CanvasControl());
    // CancelGesture is itself tested before the call, as it may be unset.
    if (canvas && canvas->View().InputGestureActive() && canvas->View().CancelGesture)
        canvas->View().CancelGesture();
}

void EditorAdaptive::SetupAdaptive() {
    density_->SetHeld([this] { return Busy(); });
    density_->SetBeforeChange([this] { CancelInputModes(); });
    // The styles hold this subscription and may fire it late, so the callback owns a copy of the
    // flag and checks it before it reaches density_.
    shell_.Styles().PickerEnded.Subscribe([this, alive = alive_] {
        if (*alive)
            density_->TryPending();
    });
    density_->SetApply([this](DensityManager::Window window) {
        EventGuard::Run("arrangement", [&] {
            // Decide comes first: ArrangeEditor and ArrangeToolbar read the density through
            // WindowNow and would otherwise lay out for the previous one.
            density_->Decide(window, PraloShell::kWindowId, shell_.width(), shell_.height());
            ArrangeEditor();
            ArrangeToolbar();
        });
    });
    density_->SetApplyAll([this] {
        EventGuard::Run("arrangement", [&] {
            density_->Decide(&shell_, PraloShell::kWindowId, shell_.width(), shell_.height());
            ArrangeEditor();
            ArrangeToolbar();
        });
    });
    UiBuilder& builder = shell_.Builder();
    // Puts a button at the top of the panel's dock, hidden until Place shows the panel as a
    // drawer. A missing dock gives null, which Place tests for.
    auto makeReturn = [&](const char* id, const char* dockName) -> UButton* {
        auto* dock = Named(shell_, dockName);
        auto* layout = dock ? dynamic_cast<QtDockLayout*>(dock->layout()) : nullptr;
        if (!layout)
            return nullptr;
        UButton* button = builder.Button(id, "Вернуться к холсту", [this] { CloseDrawer(); },
                                         std::nullopt, "button", "", 32);
        layout->Insert(0, button, QtDockLayout::Side::Top);
        button->hide();
        return button;
    };
    leftReturn_ = makeReturn("editor.left.drawer.return", "editor.left.dock");
    rightReturn_ = makeReturn("editor.right.drawer.return", "editor.right.dock");
    if (auto* tools = dynamic_cast<QtStackLayout*>(shell_.Parts().ToolGroup->layout())) {
        // Added after the existing tools, so More starts as the last child of the group.
        more_ = builder.Button(kMoreId, "Ещё", [this] { ShowOverflow(); }, "chevron-down", "icon",
                               "", 32);
        more_->SetWidthValue(32);
        tools->Add(more_, LayoutCell{{}, Qt::AlignVCenter});
    }
    PinFirstTool();
    for (const char* handle : {"editor.left.resize", "editor.right.resize"})
        if (QWidget* widget = Named(shell_, handle)) {
            widget->setFixedWidth(6);
            widget->setCursor(Qt::SplitHCursor);
            // The handles have no mouse code of their own: eventFilter below turns their presses
            // and moves into a new panel width.
            widget->installEventFilter(this);
        }
    shell_.installEventFilter(this);
    shell_.AddBubbleHandler([this](RoutedEvent& routed) {
        if (routed.Handled || routed.Event->type() != QEvent::KeyPress)
            return;
        auto* key = static_cast<QKeyEvent*>(routed.Event);
        // Only a bare Escape counts; with a modifier held, the key passes on to others.
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return;
        // -1 means that no drawer is open. The overflow panel is tested separately, so one press
        // can deal with both.
        if (state_.OpenDrawer != -1) {
            CloseDrawer();
            routed.Handled = true;
        }
        if (overflow_ && overflow_->isVisible()) {
            HideOverflow();
            routed.Handled = true;
        }
    });
    // The editor narrows below its first minimum: the arrangement keeps it usable.
    const DensityRules::Opening opening = DensityRules::Opened(
        PraloShell::kWindowId, std::nullopt, shell_.width(), shell_.height(), shell_.x(), shell_.y());
    // A zero in either size means there is no minimum to set, and the window keeps the one it has.
    if (opening.MinWidth > 0 && opening.MinHeight > 0)
        shell_.SetMinimum(opening.MinWidth, opening.MinHeight);
    // Has to be set before the two calls below: with ready_ false ArrangeEditor only marks the
    // toggles and ArrangeToolbar does nothing.
    ready_ = true;
    state_.DockReset = true;
    ArrangeEditor();
    ArrangeToolbar();
}

void EditorAdaptive::PinFirstTool() {
    const PraloShell::Screen& screen = shell_.Parts();
    UPanel* panel = screen.Tools;
    QWidget* scroll = screen.ToolsScroll;
    // Pinning replaces the panel's child by a holder, so on a second call this test fails and
    // nothing is wrapped twice.
    if (!panel || !scroll || panel->Child() != scroll)
        return;
    QWidget* column = screen.ToolsScroll->widget();
    auto* stack = column ? dynamic_cast<QtStackLayout*>(column->layout()) : nullptr;
    auto* first = stack && stack->count() > 0 ? qobject_cast<UButton*>(stack->itemAt(0)->widget())
                                              : nullptr;
    if (!first)
        return;
    // The first tool stays in sight however far the column scrolls.
    delete stack->takeAt(0);
    // The scroll is taken out of the panel before the dock adopts it, since a widget has just one
    // parent; the holder then becomes the panel's child in its place.
    panel->TakeChild();
    auto* dock = new QtDockLayout;
    auto* holder = new QWidget;
    holder->setObjectName("editor.tools.pinned");
    holder->setLayout(dock);
    dock->Add(first, QtDockLayout::Side::Top, LayoutCell{{8, 4, 8, 4}, Qt::AlignLeft});
    dock->Add(scroll, QtDockLayout::Side::Top);
    panel->SetChild(holder);
    pinned_ = first;
}

void EditorAdaptive::MarkToggles() {
    for (const auto& [key, visible] :
         {std::pair{"panel.left", state_.LeftVisible}, std::pair{"panel.right", state_.RightVisible}}) {
        const auto found = shell_.CommandButtons().find(key);
        // A toggle without a button in the shell is skipped. The role "toolbarOff" is set while
        // the panel is hidden and cleared when it is shown.
        if (found == shell_.CommandButtons().end())
            continue;
        UButton* button = found->second;
        button->SetSelected(visible);
        button->Bound().Binding().SetRole(visible ? std::nullopt
                                                  : std::optional<std::string>("toolbarOff"));
        button->update();
    }
}

void EditorAdaptive::ArrangeEditor() {
    if (!ready_) {
        MarkToggles();
        return;
    }
    // last_ is stored before Place runs, because Place reads the columns of both sides from it and
    // a later drag takes its starting width from it.
    last_ = EditorArrangement::Arrange(state_, WindowNow());
    Place(true, last_.Left);
    Place(false, last_.Right);
    SetToolColumn(last_);
    MarkToggles();
}

void EditorAdaptive::Place(bool left, const PanelPlace& place) {
    const PraloShell::Screen& screen = shell_.Parts();
    QtGridLayout* grid = screen.MainColumns;
    QWidget* panel = left ? static_cast<QWidget*>(screen.Left) : screen.Right;
    if (!grid || !panel)
        return;
    panel->setVisible(place.Visible);
    // A drawer lies over the grid: its cell spans all five tracks, it sticks to its own side at a
    // fixed width and is raised above the canvas. A docked panel gets one track, 0 on the left or
    // 4 on the right.
    if (place.Drawer) {
        panel->setFixedWidth(int(std::lround(place.DrawerWidth)));
        grid->SetCell(panel, {0, 0, 1, 5, LayoutCell{{}, left ? Qt::AlignLeft : Qt::AlignRight}});
        panel->raise();
    } else {
        // setFixedWidth for a drawer sets both limits, so both are released here; otherwise the
        // docked panel would keep the drawer's width.
        panel->setMinimumWidth(0);
        panel->setMaximumWidth(QWIDGETSIZE_MAX);
        grid->SetCell(panel, {0, left ? 0 : 4, 1, 1, {}});
    }
    if (QWidget* handle = Named(shell_, left ? "editor.left.resize" : "editor.right.resize")) {
        // Dragging and the divider make sense only for a docked panel, the return button only for
        // a drawer.
        handle->setVisible(place.Docked);
        handle->raise();
    }
    if (QWidget* divider = Named(shell_, left ? "editor.left.divider" : "editor.right.divider"))
        divider->setVisible(place.Docked);
    if (UButton* back = left ? leftReturn_.data() : rightReturn_.data()) {
        back->setVisible(place.Drawer);
        back->SetHeightValue(place.ReturnHeight);
    }
    const Arrangement& a = last_;
    // The tracks are left panel, left divider, canvas, right divider, right panel, and the star
    // gives the canvas whatever the others leave.
    grid->SetColumns(fmt::format("{},{},*,{},{}", a.Left.Column, a.Left.Divider, a.Right.Divider,
                                 a.Right.Column));
}

void EditorAdaptive::SetToolColumn(const Arrangement& arrangement) {
    QWidget* centre = Named(shell_, "editor.centre");
    if (auto* grid = centre ? dynamic_cast<QtGridLayout*>(centre->layout()) : nullptr)
        grid->SetColumns(fmt::format("*,{}", arrangement.ToolColumn));
    if (QWidget* stack = Named(shell_, "editor.tools.stack")) {
        const bool captions = shell_.Settings().captions;
        const bool compact = Compact();
        // Captions win over compact: with both on the side margin is 5, with compact alone 4, with
        // neither 8. The bottom margin looks at compact only.
        const int side = captions ? 5 : compact ? 4 : 8;
        const int spacing = int(arrangement.ToolSpacing);
        stack->setContentsMargins(side, spacing, side, compact ? 4 : 8);
        if (auto* layout = dynamic_cast<QtStackLayout*>(stack->layout()))
            layout->SetGap(arrangement.ToolSpacing);
        ArrangeAlignGroup(captions, spacing);
        // The pinned tool sits in its own dock outside the scrolled stack, so its margins are set
        // separately.
        QWidget* holder = pinned_ ? pinned_->parentWidget() : nullptr;
        if (auto* dock = holder ? dynamic_cast<QtDockLayout*>(holder->layout()) : nullptr) {
            const int pinnedSide = captions ? 0 : compact ? 4 : 8;
            dock->SetPlace(pinned_, LayoutCell{{pinnedSide, compact ? 4 : 8, pinnedSide, 0},
                                               Qt::AlignLeft});
        }
    }
}

void EditorAdaptive::ArrangeAlignGroup(bool captions, int spacing) {
    QWidget* group = shell_.Parts().AlignGroup;
    // Rebuilding moves every button to a new parent, so it is skipped while the captions and the
    // spacing are the same as last time.
    if (!group || (alignShape_ && *alignShape_ == std::pair(captions, spacing)))
        return;
    alignShape_ = std::pair(captions, spacing);
    // Collected once, on the first run: with captions on, the group's layout later holds row
    // widgets instead of buttons, and a new search would find none.
    if (alignButtons_.empty())
        for (QWidget* child : Children(group))
            if (auto* button = qobject_cast<UButton*>(child))
                alignButtons_.push_back(button);
    // The buttons come back to the group before the rows that held them go.
    for (const QPointer<UButton>& button : alignButtons_)
        if (button)
            button->setParent(group);
    // A QWidget does not accept a second layout, so the old one is deleted before setLayout below.
    delete group->layout();
    for (const QPointer<QWidget>& row : alignRows_)
        delete row.data();
    alignRows_.clear();
    auto* column = new QtStackLayout(Qt::Vertical);
    column->SetGap(0);
    const size_t count = alignButtons_.size();
    if (captions) {
        // Captions widen the tool column: the alignments go two to a row.
        for (size_t i = 0; i < count; i += 2) {
            // With five buttons i runs 0, 2, 4 and the rows hold 0 and 1, 2 and 3, then 4 alone;
            // min() keeps j inside the list.
            auto* row = new QWidget(group);
            auto* pair = new QtStackLayout(Qt::Horizontal);
            pair->SetGap(0);
            row->setLayout(pair);
            for (size_t j = i; j < std::min(i + 2, count); ++j) {
                if (UButton* button = alignButtons_[j].data()) {
                    button->SetWidthValue(28);
                    button->SetHeightValue(28);
                    pair->Add(button, LayoutCell{{0, 0, j % 2 == 0 ? 2 : 0, 2}, Qt::AlignLeft});
                }
            }
            column->Add(row, LayoutCell{{}, Qt::AlignLeft});
            alignRows_.push_back(row);
        }
        // Exactly one row: 28 for the first button, 2 for its right margin and 28 for the second
        // make 58.
        group->setFixedWidth(58);
    } else {
        for (size_t j = 0; j < count; ++j)
            if (UButton* button = alignButtons_[j].data()) {
                button->SetWidthValue(32);
                button->SetHeightValue(32);
                column->Add(button, LayoutCell{{0, 0, 0, j + 1 < count ? spacing : 0}, Qt::AlignLeft});
            }
        // Undoes the fixed width of the captioned form, which had set both limits.
        group->setMinimumWidth(0);
        group->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    group->setLayout(column);
    // Qt hides a widget when it gets another parent, so the buttons and the new rows have to be
    // shown again.
    for (const QPointer<UButton>& button : alignButtons_)
        if (button)
            button->show();
    for (const QPointer<QWidget>& row : alignRows_)
        row->show();
}

void EditorAdaptive::ArrangeToolbar() {
    if (!ready_)
        return;
    std::vector<QWidget*> children;
    // More is kept out of the count, since whether it appears is itself a result of the fit.
    for (QWidget* child : Children(shell_.Parts().ToolGroup))
        if (child != more_.data())
            children.push_back(child);
    // The user's hidden buttons take no room and stay hidden.
    std::vector<QWidget*> counted;
    // kinds runs parallel to counted, true for a button and false for a separator, and fit.Shown
    // is read by the same index. An entry must be added to both lists or to neither.
    std::vector<bool> kinds;
    for (QWidget* child : children) {
        const bool button = Customisable(child);
        if (button && !wanted_[IdOf(child)])
            continue;
        counted.push_back(child);
        kinds.push_back(button);
    }
    QWidget* settings = shell_.Parts().SettingsGroup;
    // -1 tells FitToolbar that the settings group has no usable width yet, as before the window is
    // first shown.
    const double settingsWidth = settings && settings->width() > 0 && shell_.isVisible()
                                     ? settings->width()
                                     : -1;
    const ToolbarFit fit =
        EditorArrangement::FitToolbar(kinds, WindowNow(), settingsWidth, false, -1);
    for (size_t i = 0; i < counted.size(); ++i)
        counted[i]->setVisible(fit.Shown[i]);
    if (auto* stack = dynamic_cast<QtStackLayout*>(shell_.Parts().ToolGroup->layout()))
        stack->SetGap(fit.Spacing);
    if (more_) {
        more_->setVisible(fit.Overflow);
        more_->SetWidthValue(fit.ButtonSize);
        more_->SetHeightValue(fit.ButtonSize);
    }
}

void EditorAdaptive::HideOverflow() {
    if (overflow_)
        overflow_->hide();
}

void EditorAdaptive::ShowOverflow() {
    // The panel is built anew each time, so that it lists the buttons as they are now. deleteLater
    // leaves the old one to the event loop, while the pointer is cleared at once.
    if (overflow_) {
        overflow_->hide();
        overflow_->deleteLater();
        overflow_ = nullptr;
    }
    auto* rootGrid = shell_.Parts().RootGrid
                         ? dynamic_cast<QtGridLayout*>(shell_.Parts().RootGrid->layout())
                         : nullptr;
    if (!rootGrid)
        return;
    UiBuilder& builder = shell_.Builder();
    const bool compact = Compact();
    auto* column = new QtStackLayout(Qt::Vertical);
    column->SetGap(4);
    auto* holder = new QWidget;
    holder->setLayout(column);
    for (UButton* item : ToolbarButtons()) {
        const std::string id = item->Descriptor().Id();
        // Wanted but not visible means the fit pushed the button out; one the user hid is not
        // listed. In compact density the visible buttons are listed too, except new, open and
        // save.
        const bool hidden = !item->isVisible() && wanted_[id];
        const bool listed = hidden || (compact && item->isVisible() &&
                                       id != "editor.toolbar.new" && id != "editor.toolbar.open" &&
                                       id != "editor.toolbar.save");
        if (!listed)
            continue;
        QPointer<UButton> target(item);
        // The entry's id takes the last part of the button's: "editor.toolbar.print" gives
        // kOverflowId plus ".print". An id without a dot is used whole, because npos + 1 is 0.
        UButton* entry = builder.Button(
            std::string(kOverflowId) + "." + id.substr(id.rfind('.') + 1), item->Daduz(),
            [this, target] {
                // The panel closes before the click, so whatever the command opens is not covered
                // by it. The QPointer covers a button that is gone by then.
                HideOverflow();
                if (target)
                    target->click();
            },
            std::nullopt, "button", "", 32);
        entry->setEnabled(item->isEnabled());
        entry->Bound().Binding().SetStyleOwner(id);
        column->Add(entry);
    }
    UButton* close = builder.Button(std::string(kOverflowId) + ".close", "Закрыть",
                                    [this] { HideOverflow(); }, std::nullopt, "button", "", 32);
    column->Add(close);
    auto* scroll = new UScroll(builder, std::string(kOverflowId) + ".scroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(holder);
    UPanel* panel = builder.Panel(std::string(kOverflowId) + ".root", "Ещё", scroll, "body",
                                  QMarginsF(8, 8, 8, 8));
    panel->setFixedWidth(int(EditorArrangement::OverflowWidth(shell_.width())));
    panel->setMaximumHeight(int(EditorArrangement::OverflowMaxHeight(shell_.height())));
    rootGrid->Add(panel, 0, 0, 1, 1, LayoutCell{{0, 70, 8, 0}, Qt::AlignRight | Qt::AlignTop});
    panel->raise();
    panel->show();
    overflow_ = panel;
    // Focus moves into the panel, so the keyboard can reach it without the mouse.
    close->setFocus();
}

// ---- The user's changes ----------------------------------------------------------------

void EditorAdaptive::TogglePanel(bool left) {
    // The state changes first, then the widgets, then the file: SaveLayout writes what state_
    // holds by now. Wanted below keeps the same order.
    EditorArrangement::Toggle(state_, left, ready_);
    ArrangeEditor();
    SaveLayout();
}

void EditorAdaptive::Wanted(bool left, double width) {
    EditorArrangement::Wanted(state_.Widths, left, width, Compact());
    ArrangeEditor();
    SaveLayout();
}

// Returns without waiting for an answer: the flow runs on the interface executor and may still be
// asking about a pending draft.
void EditorAdaptive::CloseDrawer() { Start(CloseDrawerFlow(), QtExecutor::Interface()); }

Task<void> EditorAdaptive::CloseDrawerFlow() {
    // A second Escape while the question is open must not ask again.
    if (asking_)
        co_return;
    // A local copy, because alive_ itself goes with the object while the question may still be
    // open.
    std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        InspectorPanel* inspector = shell_.Inspector();
        if (inspector && inspector->DraftPending()) {
            asking_ = true;
            Dialogs::Choices answers = {
                {"apply", "Применить"}, {"discard", "Отменить ввод"}, {"cancel", "Отмена"}};
            std::string id = "drawer-input";
            std::string title = "Введённые свойства";
            std::string text = "Применить изменения свойств?";
            Task<std::string> asked =
                Dialogs::Choice(FlowContext{}, shell_.Context(), shell_, std::move(id),
                                std::move(title), std::move(text), std::move(answers));
            const std::string answer = co_await std::move(asked);
            // Tested before asking_ or another member is touched, since the window may have closed
            // during the question.
            if (!*alive)
                co_return;
            asking_ = false;
            // Fetched again, as the inspector seen before the wait may have been replaced or
            // removed.
            inspector = shell_.Inspector();
            if (answer != "apply" && answer != "discard")
                co_return;
            // Apply writes the typed values and discard fills the fields again from the model's
            // side; with cancel the drawer and the draft both stay. If ApplyFields throws, the
            // drawer stays open as well and the error is shown below.
            if (inspector && answer == "apply")
                inspector->ApplyFields();
            else if (inspector)
                inspector->Fill();
        }
        state_.OpenDrawer = -1;
        ArrangeEditor();
        if (QWidget* canvas = shell_.CanvasControl())
            canvas->setFocus();
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception may come from the wait itself, after the window has gone, so the flag is
    // tested here once more before asking_ is reset.
    if (!*alive)
        co_return;
    asking_ = false;
    if (failure)
        shell_.Error(failure);
}

void EditorAdaptive::ApplyButtonCaptions() {
    const bool on = shell_.Settings().captions;
    std::vector<UButton*> visited;
    for (QWidget* child : Children(shell_.Parts().ToolGroup))
        if (auto* button = qobject_cast<UButton*>(child))
            visited.push_back(button);
    // A button can be reached by more than one of these three ways. It is then visited twice,
    // which does no harm because the same caption is set again.
    for (const auto& [key, button] : shell_.CommandButtons())
        visited.push_back(button);
    for (QWidget* child : Children(shell_.Parts().SettingsGroup))
        if (auto* button = qobject_cast<UButton*>(child))
            visited.push_back(button);
    for (UButton* button : visited) {
        const auto caption = ToolbarOrder::Caption(button->Descriptor().Id());
        // Buttons for which ToolbarOrder has no caption keep their look whatever the setting is.
        if (!caption)
            continue;
        button->ChangeLook([&](UButton::Look& look) {
            look.IconCaption = on ? caption : std::nullopt;
        });
        button->updateGeometry();
        button->update();
    }
    if (shell_.Parts().Toolbar)
        shell_.Parts().Toolbar->setFixedHeight(on ? 54 : 44);
    ArrangeEditor();
}

Task<void> EditorAdaptive::RunDensity() {
    QPointer<QObject> alive(this);
    if (InspectorPanel* inspector = shell_.Inspector()) {
        // Pending input in the inspector is settled first; if that fails or is refused, the
        // density question is not asked at all.
        Task<bool> resolving = inspector->Resolve();
        const bool resolved = co_await std::move(resolving);
        if (!alive || !resolved)
            co_return;
    }
    // Read before the list is shown, so that the entry's text and the later !large speak of the
    // same state.
    const bool large = density_->LargeHits();
    std::vector<ChoiceOption> choices = {
        {"auto", "Автоматически"},
        {"ordinary", "Обычная"},
        {"compact", "Компактная"},
        {"large", large ? "Обычные области нажатия" : "Крупные области нажатия"},
        {"reset", "Сбросить расположение"}};
    std::string key = "density";
    std::string heading = "Плотность интерфейса";
    Task<std::optional<std::string>> picked = ValuePicker::Pick(
        shell_.Builder(), shell_, std::move(key), std::move(heading), std::move(choices));
    std::optional<std::string> chosen = co_await std::move(picked);
    if (!alive || !chosen)
        co_return;
    if (*chosen == "reset") {
        std::string id = "reset-layout";
        std::string text = "Сбросить расположение панелей?";
        std::string confirm = "Вернуть";
        std::optional<std::string> caption = "Панели";
        Task<bool> asked = Dialogs::Confirm(FlowContext{}, shell_.Context(), shell_, std::move(id),
                                            std::move(text), std::move(confirm), false,
                                            std::move(caption));
        const bool confirmed = co_await std::move(asked);
        if (!alive || !confirmed)
            co_return;
        ResetArrangement();
        co_return;
    }
    shell_.Run([&] {
        // "large" flips the hit areas and passes the current policy back unchanged. The other
        // choices set a policy and pass no value for the hit areas.
        if (*chosen == "large")
            density_->Set(density_->Policy(), !large, &shell_);
        else
            density_->Set(*chosen == "ordinary"  ? DensityPolicy::Ordinary
                          : *chosen == "compact" ? DensityPolicy::Compact
                                                 : DensityPolicy::Auto,
                          std::nullopt, &shell_);
    });
}

// Puts back widths, visibility, the order and opening of the sections and the density. The
// toolbar's order and hidden buttons are not touched, and SaveLayout writes them as they are.
void EditorAdaptive::ResetArrangement() {
    state_.Widths = PanelWidths{};
    state_.LeftVisible = state_.RightVisible = true;
    JsonValue left = JsonValue::MakeArray();
    for (const char* key : {"left.integrations", "left.variables", "left.layers"})
        left.Push(JsonValue::String(key));
    // The default orders go through the same restore calls as a stored file, so for the right
    // column they apply only when they name exactly the current sections.
    RestoreLeftBlocks(&left);
    JsonValue right = JsonValue::MakeArray();
    for (const InspectorFill::SectionInfo& info : InspectorFill::Sections())
        right.Push(JsonValue::String(info.Id));
    RestoreOrder(&right, false);
    for (const auto& [name, section] : shell_.InspectorSections()) {
        section->State().Expanded = name == "left.sheet" || name == "left.layers" ||
                                    name == "transform" || name == "barcode";
        section->Sync();
    }
    density_->Set(DensityPolicy::Auto, false, &shell_);
    ArrangeEditor();
    SaveLayout();
}

bool EditorAdaptive::eventFilter(QObject* watched, QEvent* event) {
    bool handled = false;
    EventGuard::Run("arrangement", [&] {
        if (watched == &shell_) {
            // handled stays false for the window's own events, so the shell still gets its resize
            // and show after the density manager has been told.
            if (event->type() == QEvent::Resize && ready_)
                density_->SizeChanged(&shell_);
            else if (event->type() == QEvent::Show && ready_)
                density_->SizeChanged(&shell_);
            return;
        }
        auto* handle = qobject_cast<QWidget*>(watched);
        if (!handle)
            return;
        const bool left = handle->objectName() == "editor.left.resize";
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() != Qt::LeftButton)
                    return;
                const PanelPlace& place = left ? last_.Left : last_.Right;
                // The position is global because the handle moves along with the panel; one
                // relative to the handle would shift under the pointer.
                drag_ = Drag{left, mouse->globalPosition().x(), place.Column};
                handled = true;
                return;
            }
            case QEvent::MouseMove: {
                if (!drag_)
                    return;
                auto* mouse = static_cast<QMouseEvent*>(event);
                const double shift = mouse->globalPosition().x() - drag_->StartX;
                // Counted from the start of the drag, not from the last move, so rounding does not
                // add up. For the right panel the sign turns: from 300, a pointer going from x 900
                // to 860 gives a shift of -40 and a width of 340.
                const double width = drag_->StartWidth + (drag_->Left ? shift : -shift);
                EditorArrangement::Wanted(state_.Widths, drag_->Left, width, Compact());
                // A move arranges without saving; the file is written once, by Wanted on release.
                ArrangeEditor();
                handled = true;
                return;
            }
            case QEvent::MouseButtonRelease: {
                if (!drag_)
                    return;
                auto* mouse = static_cast<QMouseEvent*>(event);
                const double shift = mouse->globalPosition().x() - drag_->StartX;
                // Copied out before the reset, so the drag is already over when Wanted arranges
                // and saves.
                const Drag drag = *drag_;
                drag_.reset();
                Wanted(drag.Left, drag.StartWidth + (drag.Left ? shift : -shift));
                handled = true;
                return;
            }
            default:
                return;
        }
    });
    return handled;
}

}  // namespace daduz
