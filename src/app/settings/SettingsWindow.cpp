/*
 * Builds the settings window and carries each choice from its row to the shell's live settings.
 * Show reuses an open window or makes one, whose constructor runs Build, hooks the shell's
 * SettingsChanged callback and ends with Refresh. A row's button starts Choose, which awaits the
 * menu in SettingPopup and passes the key to Apply or, for printers, to Forget; Refresh then fills
 * the rows again from the shell and the services. Closing undoes the hooks and schedules deletion.
 * Choose, Check and the update subscription hold a copy of alive_ and test it before touching the
 * window again.
 */
#include "app/settings/SettingsWindow.h"

#include <QMenu>

#include <algorithm>
#include <QTimer>
#include <QVBoxLayout>

#include "app/authoring/InspectorPanel.h"
#include "app/canvas/InlineTextEditor.h"
#include "app/settings/AutoPrintBlock.h"
#include "app/settings/EditorAdaptive.h"
#include "app/window/CanvasAuthoring.h"
#include "app/settings/UpdateNotices.h"
#include "app/window/PraloShell.h"
#include "authoring/UpdateNotice.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {

namespace {

constexpr const char* kObjectName = "settings.window";
// The updates block's column: its buttons and the check's reason.
constexpr int kUpdatesWidth = 260;

// The widget takes ownership of the layout but has no parent itself until the caller adds it to
// another layout.
QWidget* Holder(QLayout* layout) {
    auto* widget = new QWidget;
    widget->setLayout(layout);
    return widget;
}

// A row's grid: the caption in a 180 column, the value right-aligned in the rest.
QWidget* RowGrid(UiBuilder& builder, const std::string& labelId, const std::string& caption,
                 QWidget* value) {
    auto* grid = new QtGridLayout("180,*", "*");
    QWidget* row = Holder(grid);
    row->setMinimumHeight(28);
    grid->Add(builder.Daduz(labelId, caption, "secondary"), 0, 0, 1, 1,
              LayoutCell{{}, Qt::AlignVCenter});
    grid->Add(value, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignRight | Qt::AlignVCenter});
    return row;
}

// A divider centred in a strip 9 high, which gives it some air on top of the gap between rows.
QWidget* Separator(InterfaceStyles& styles) {
    auto* box = new QtGridLayout("*", "*");
    QWidget* holder = Holder(box);
    holder->setFixedHeight(9);
    box->Add(DesignKit::Divider(styles, false), 0, 0, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    return holder;
}

}  // namespace

// One set for the whole process, returned by reference so it can be filled in at startup. Each
// window takes its own copy when it is made, so a later change reaches the next window and not an
// open one.
SettingsServices& SettingsWindow::Services() {
    static SettingsServices services;
    return services;
}

// Relies on the constructor parenting the window directly to the shell and giving it this object
// name; changing either would let Show open a second window.
SettingsWindow* SettingsWindow::Find(const PraloShell& shell) {
    return ChildOf<SettingsWindow>(shell, kObjectName, Qt::FindDirectChildrenOnly);
}

SettingsWindow& SettingsWindow::Show(PraloShell& shell) {
    if (SettingsWindow* open = Find(shell)) {
        open->window_->Activate();
        return *open;
    }
    // No pointer is kept here: the shell is the parent, and the window deletes itself after it
    // closes. The task's result goes unused, because choices are applied while the window is open.
    auto* window = new SettingsWindow(shell, Services());
    UiWindow& owner = AdditionalWindows::CommandOwner(shell.Context());
    Start(AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*window->made_,
                                                                               owner),
          QtExecutor::Interface());
    return *window;
}

SettingsWindow::SettingsWindow(PraloShell& shell, SettingsServices services)
    : QObject(&shell), shell_(shell), services_(std::move(services)) {
    setObjectName(kObjectName);
    made_ = Dialogs::Create(shell.Context(), kId, kTitle, false, 560, 344);
    window_ = dynamic_cast<QtDialogWindow*>(made_.get());
    if (!window_)
        throw std::logic_error("the settings window needs the Qt dialog host");
    Build();
    // Set after Build, so a settings change cannot reach Refresh before the rows exist. The
    // callback captures a bare this and is therefore cleared on close.
    shell_.SettingsChanged = [this] { Refresh(); };
    // The destructor body sets alive_ to false before the members go, so a close raised while
    // made_ is being destroyed returns at once instead of using half-destroyed members.
    window_->OnClosed([this, alive = alive_](UiWindow&, const std::any&) {
        if (!*alive)
            return;
        if (menu_)
            menu_->close();
        shell_.SettingsChanged = nullptr;
        autoPrint_.reset();
        if (services_.Updates && updatesToken_ >= 0)
            services_.Updates->Unsubscribe(updatesToken_);
        // Marks the subscription as given back, so the destructor, which runs later, does not
        // unsubscribe the same token twice.
        updatesToken_ = -1;
        // The window is still inside its close handling.
        deleteLater();
    });
    Refresh();
}

SettingsWindow::~SettingsWindow() {
    *alive_ = false;
    if (services_.Updates && updatesToken_ >= 0)
        services_.Updates->Unsubscribe(updatesToken_);
    if (Find(shell_) == this || !shell_.SettingsChanged)
        shell_.SettingsChanged = nullptr;
}

// Rows appear in the order they are added here. Everything that belongs in the form has to be
// added before the height is measured at the end, or the fixed window size will not count it.
void SettingsWindow::Build() {
    UiBuilder& builder = shell_.Builder();
    InterfaceStyles& styles = builder.Styles();
    auto* rows = new QtStackLayout(Qt::Vertical);
    rows->SetGap(8);
    QWidget* rowsPanel = Holder(rows);
    rowsPanel->setContentsMargins(20, 16, 20, 16);

    for (const char* key : {"theme", "units", "captions"})
        AddRow(*rows, key);
    // The new state is taken from the canvas at the moment of the click, not from the check's own
    // mark, so the two cannot drift apart if the canvas option was changed elsewhere.
    hints_ = WindowKit::Check(builder, "settings.hints", "Значки и подписи объектов",
                              shell_.Canvas().Badges,
                              [this] { shell_.Run([this] { SetHints(!shell_.Canvas().Badges); }); });
    auto* hintsBox = new QtGridLayout("*", "*");
    QWidget* hintsHolder = Holder(hintsBox);
    hintsHolder->setFixedWidth(260);
    hintsBox->Add(hints_, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignRight | Qt::AlignVCenter});
    rows->Add(RowGrid(builder, "settings.hints.daduz", "Подсказки на этикетке", hintsHolder));
    rows->Add(Separator(styles));
    for (const char* key : {"warnings", "printers"})
        AddRow(*rows, key);
    rows->Add(Separator(styles));
    AddUpdates(*rows);
    rows->Add(Separator(styles));
    // The block is handed the shared row layout, so it has to be made after the last separator and
    // before the height is summed.
    autoPrint_ = std::make_unique<AutoPrintBlock>(shell_, window_, *rows);

    auto* scroll = new UScroll(builder, "settings.form");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(rowsPanel);

    UButton* done = builder.Button("settings.done", "Готово", [this] { window_->Close(); },
                                   std::nullopt, "button", "primary", 28);
    done->setMinimumWidth(88);
    auto* footerGrid = new QtGridLayout("*", "*");
    QWidget* footer = Holder(footerGrid);
    footer->setFixedHeight(56);
    footer->setContentsMargins(20, 0, 20, 0);
    footerGrid->Add(done, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignRight | Qt::AlignVCenter});

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);
    layout->addWidget(DesignKit::Divider(styles, false));
    layout->addWidget(footer);
    auto* outer = new QVBoxLayout(window_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DataWindowChrome::Wrap(
        *window_, builder, kId, kTitle, builder.Panel("settings.root", kTitle, body, "body"),
        false));
    // The height follows the rows; the window is not resized by the user.
    // The height follows the rows (each at least its own minimum), the footer below them.
    int content = 16 + 16;
    // Takes the largest of three heights per row, since a fixed minimum can exceed the size hint.
    // The 8 repeats the layout's gap and is skipped for the first row; the starting 32 repeats the
    // panel's top and bottom margins. Two rows of 28 give 32 + 28 + 36 = 96. A change to the gap
    // or the margins above has to be made here too.
    for (int i = 0; i < rows->count(); ++i)
        if (QWidget* row = rows->itemAt(i)->widget())
            content += std::max({row->minimumHeight(), row->sizeHint().height(),
                                 row->minimumSizeHint().height()}) + (i ? 8 : 0);
    // With content of 96 the sum is 165, which is raised to 344; content of 700 gives 769, cut to
    // 720, and the scroll area takes the rest.
    window_->setFixedSize(560, std::clamp(content + 56 + 1 + 12, 344, 720));
}

// The key does three jobs: it picks the caption, forms the control's id and is what Choose later
// receives. A new key also needs a branch in Apply if its choice is to be stored.
void SettingsWindow::AddRow(QtStackLayout& rows, const std::string& key) {
    UiBuilder& builder = shell_.Builder();
    const std::string caption = SettingsRows::Caption(key);
    std::string id = "settings." + key;
    UButton* value = builder.Async(
        id, caption,
        [this, key]() -> Task<void> {
            Task<void> chosen = Choose(key);
            co_await std::move(chosen);
        },
        std::nullopt, "", "button");
    // Refresh feeds the button the current value, which alone would not tell a screen reader what
    // the button sets.
    value->setAccessibleName(QString::fromStdString(caption));
    value->ChangeLook([](UButton::Look& look) { look.Dropdown = true; });
    value->SetWidthValue(260);
    value->SetHeightValue(28);
    // Row and Refresh find the button through this list; the widget itself belongs to the layout's
    // parent.
    rows_.emplace_back(key, value);
    rows.Add(RowGrid(builder, id + ".daduz", caption, value));
}

// Gives null for a key without a row; Choose turns that into an InvalidDataError.
UButton* SettingsWindow::Row(const std::string& key) const {
    for (const auto& [row, button] : rows_)
        if (row == key)
            return button;
    return nullptr;
}

// Keeps no copy of the values: each call reads the shell and the services again, so it can be
// called after any change, in any order. Without a Remembered function the printers row is given a
// count of 0.
void SettingsWindow::Refresh() {
    const size_t remembered = services_.Remembered ? services_.Remembered().size() : 0;
    for (const auto& [key, button] : rows_) {
        button->SetDaduz(SettingsRows::Value(key, shell_.Settings(), remembered));
        button->update();
    }
    if (hints_) {
        hints_->SetSelected(shell_.Canvas().Badges);
        hints_->update();
    }
    RefreshUpdates();
}

// The canvas changes first and the choice is then written to its own file, apart from the shell's
// settings; Refresh brings the check into line.
void SettingsWindow::SetHints(bool on) {
    shell_.SetCanvasOption([on](CanvasOptions& options) { options.Badges = on; });
    ViewBadges::Save(shell_.SettingsFile().BadgesPath(), on);
    Refresh();
}

void SettingsWindow::Apply(const std::string& row, const std::string& choice) {
    // The choice is tried on a copy. A key the row does not offer throws before the live settings
    // are touched, and on success the branches below take over only the field that belongs to
    // their row.
    ShellSettingsValues next = shell_.Settings();
    if (!SettingsRows::Apply(row, choice, next))
        throw InvalidDataError("Недопустимое значение настроек");
    if (row == "theme") {
        shell_.SetRequestedTheme(choice);
        shell_.ApplyRequestedTheme();
        shell_.SettingsSave();
    } else if (row == "units") {
        shell_.ApplyUnits(choice);
    } else if (row == "captions") {
        // The setting is stored before the adaptive editor is asked to apply captions. Without
        // such an editor the choice is still saved.
        shell_.EditSettings().captions = next.captions;
        if (EditorAdaptive* adaptive = EditorAdaptive::Find(shell_))
            adaptive->ApplyButtonCaptions();
        shell_.SettingsSave();
    } else if (row == "warnings") {
        shell_.EditSettings().outputWarnings = next.outputWarnings;
        shell_.SettingsSave();
    }
    Refresh();
}

// The row name is taken by value because the coroutine outlives the call: a reference could dangle
// after the first wait.
Task<void> SettingsWindow::Choose(std::string row) {
    UButton* anchor = Row(row);
    if (!anchor)
        throw InvalidDataError(SettingsRows::kUnknownRow);
    // The window can be destroyed during any wait below. This copy keeps the flag itself alive, so
    // it can be read afterwards when members cannot.
    std::shared_ptr<bool> alive = alive_;
    if (row == "printers") {
        const std::vector<RememberedPrinter> remembered =
            services_.Remembered ? services_.Remembered() : std::vector<RememberedPrinter>{};
        // With nothing remembered there is nothing to choose, so a message takes the place of an
        // empty menu.
        if (remembered.empty()) {
            std::string text = SettingsRows::kNoPrinters;
            std::optional<std::string> title;
            std::string button = "Понятно";
            Task<void> told = Dialogs::Message(FlowContext{}, shell_.Context(), *window_,
                                               std::move(text), std::move(title),
                                               std::move(button));
            co_await std::move(told);
            co_return;
        }
        std::vector<std::pair<std::string, std::string>> installed;
        // The installed list is optional: if reading it throws, the menu is still built from the
        // remembered printers with an empty installed list.
        try {
            if (services_.Installed)
                installed = services_.Installed();
        } catch (...) {
        }
        std::vector<SettingChoice> choices = SettingsRows::PrinterChoices(remembered, installed);
        Task<std::optional<std::string>> popup =
            SettingPopup(anchor, row, std::move(choices), std::nullopt);
        std::optional<std::string> chosen = co_await std::move(popup);
        // In this row a choice means removal: the chosen key goes to Forget and never reaches
        // Apply.
        if (!*alive || !chosen)
            co_return;
        // A failed write leaves the row as it was; the button reports the failure.
        if (services_.Forget)
            services_.Forget(*chosen);
        Refresh();
        co_return;
    }
    if (row == "units") {
        // Typed values and an inline text are settled in the old unit first.
        if (InspectorPanel* inspector = shell_.Inspector()) {
            Task<bool> resolving = inspector->Resolve();
            // A false answer, or a window destroyed during the wait, ends the choice before a menu
            // opens, so the unit stays as it was.
            const bool resolved = co_await std::move(resolving);
            if (!*alive || !resolved)
                co_return;
        }
        CanvasAuthoring* authoring = CanvasAuthoring::Of(shell_);
        // The order of the tests matters: End is called just when an inline text is open, and if
        // it answers false the unit is not changed under that text.
        if (authoring && authoring->Inline().Open() && !authoring->Inline().End(false))
            co_return;
    }
    // Read after the waits above, so the menu and its check mark show the settings as they are now
    // and not as they were at the press.
    std::vector<SettingChoice> choices = SettingsRows::Choices(row, shell_.Settings());
    std::optional<std::string> current = SettingsRows::Current(row, shell_.Settings());
    Task<std::optional<std::string>> popup =
        SettingPopup(anchor, row, std::move(choices), std::move(current));
    std::optional<std::string> chosen = co_await std::move(popup);
    if (!*alive || !chosen)
        co_return;
    Apply(row, *chosen);
}

Task<std::optional<std::string>> SettingsWindow::SettingPopup(
    UButton* anchor, std::string row, std::vector<SettingChoice> choices,
    std::optional<std::string> current) {
    // menu_ is a QPointer and becomes null once the closed menu is deleted, so the next press
    // opens a new menu.
    if (menu_) {
        // The same press closed this menu: nothing is chosen.
        menu_->close();
        co_return std::nullopt;
    }
    // The handlers below each hold a copy and complete the one wait at the end. A pick completes
    // it twice, first with the key and then with none from the timer, so the first result has to
    // be the one that stands.
    CompletionSource<std::optional<std::string>> result;
    auto* menu = new QMenu(anchor);
    menu->setObjectName(QString::fromStdString("settings." + row + ".options"));
    menu->setMinimumWidth(anchor->width());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const SettingChoice& choice : choices) {
        QAction* item = menu->addAction(QString::fromStdString(choice.Caption));
        item->setObjectName(
            QString::fromStdString("settings." + row + ".options." + choice.Key));
        item->setCheckable(true);
        // Without a current value, as for printers, no item is marked.
        item->setChecked(current && *current == choice.Key);
        QPointer<UButton> watched(anchor);
        QObject::connect(item, &QAction::triggered, menu,
                         EventGuard::Wrap("settings-menu", [this, result, watched,
                                                            key = choice.Key](bool) mutable {
                             // A pick counts only while the window is visible, the button exists
                             // and this is still the shell's settings window. Otherwise the timer
                             // below ends the wait with none.
                             if (window_->isVisible() && watched && Find(shell_) == this)
                                 result.SetResult(std::optional<std::string>(key));
                         }));
    }
    QPointer<UButton> focus(anchor);
    QObject::connect(menu, &QMenu::aboutToHide, menu,
                     EventGuard::Wrap("settings-menu", [this, result, focus]() mutable {
                         // A click's trigger comes right after the hide.
                         QTimer::singleShot(0, this, [this, result, focus]() mutable {
                             // Ends the wait for a menu closed without a pick. Set directly in the
                             // hide handler, it would come before the key and turn a click into a
                             // cancel.
                             result.SetResult(std::optional<std::string>());
                             if (window_->isVisible() && focus)
                                 focus->setFocus();
                         });
                     }));
    // Stored before the menu shows, so Menu and a second press can find it.
    menu_ = menu;
    // popup returns at once, unlike exec, so the coroutine waits on the result while the event
    // loop runs on. The menu opens at the button's lower left corner.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    std::optional<std::string> chosen = co_await result.Wait();
    co_return chosen;
}

// ---- The updates block -----------------------------------------------------------------

void SettingsWindow::AddUpdates(QtStackLayout& rows) {
    // The block is made even without an update service; RefreshUpdates decides what is visible and
    // enabled. The subscription comes last, once the widgets it updates exist.
    UiBuilder& builder = shell_.Builder();
    InterfaceStyles& styles = builder.Styles();
    auto* heading = new TokenText(styles, "Text", "Обновления", 13);
    heading->SetBold(true);
    rows.Add(heading);
    auto* version = new TokenText(styles, "Text", "Daduz Dorvane " + services_.DisplayVersion, 13);
    version->setFixedWidth(260);
    rows.Add(RowGrid(builder, "settings.updates.Версия.daduz", "Версия", version));

    auto* column = new QtStackLayout(Qt::Vertical);
    column->SetGap(6);
    QWidget* stack = Holder(column);
    // RefreshUpdates measures the message at this same width, so the two must change together or
    // wrapped lines will be cut off.
    stack->setFixedWidth(kUpdatesWidth);
    check_ = builder.Async(
        "settings.updates.check", "Проверить обновления",
        [this]() -> Task<void> {
            Task<void> checked = Check();
            co_await std::move(checked);
        },
        std::nullopt, "", "button");
    check_->SetHeightValue(28);
    check_->ChangeLook([](UButton::Look& look) { look.CenterCaption = true; });
    openUpdates_ = builder.Button(
        "settings.updates.open", "Обновить",
        [this] {
            // The icon owns the popover, so the button looks it up by name in the shell and does
            // nothing when there is none.
            if (auto* icon = ChildOf<UpdateIcon>(shell_, "editor.update.icon"))
                icon->ShowPopover();
        },
        std::nullopt, "button", "", 28);
    updateMessage_ = new TokenText(styles, "TextMuted", "", 12);
    updateMessage_->setObjectName("settings.updates.message");
    updateMessage_->SetWrap(true);
    updateMessage_->setMinimumHeight(18);
    column->Add(check_);
    column->Add(openUpdates_);
    column->Add(updateMessage_);
    // The empty caption keeps the grid's first column, so the buttons line up with the values
    // above.
    rows.Add(RowGrid(builder, "settings.updates..daduz", "", stack));

    const bool autoCheck = services_.Updates && services_.Updates->AutoCheck();
    autoCheck_ = WindowKit::Check(builder, "settings.updates.auto",
                                  "Автоматически проверять наличие обновлений", autoCheck, [this] {
                                      shell_.Run([this] {
                                          if (!services_.Updates)
                                              return;
                                          const bool on = !autoCheck_->Selected();
                                          // The service is told before the mark changes: if it
                                          // throws, the mark keeps its old state.
                                          services_.Updates->AutoCheck(on);
                                          autoCheck_->SetSelected(on);
                                      });
                                  });
    rows.Add(autoCheck_);
    if (services_.Updates)
        updatesToken_ = services_.Updates->Subscribe([this, alive = alive_] {
            if (*alive)
                RefreshUpdates();
        });
}

// State 0 shows the check button and any other state the open button, so exactly one of the two is
// offered. Returns early while the block has not been built.
void SettingsWindow::RefreshUpdates() {
    if (!check_)
        return;
    const UpdateSnapshot state = services_.Updates ? services_.Updates->Snapshot() : UpdateSnapshot{};
    check_->setVisible(state.State == 0);
    check_->setEnabled(!checking_ && state.SourceConfigured);
    openUpdates_->setVisible(state.State != 0);
    const auto message = UpdateNotice::BlockMessage(state, checking_, lastResult_);
    // Measured after SetText, because the height depends on the new text. A reason needing 45 gets
    // 45, while a short one needing 15 keeps 18.
    updateMessage_->SetText(message.value_or(""));
    // The row's grid sizes by hints, not by height for width: the reason asks for its lines.
    updateMessage_->setMinimumHeight(std::max(18, updateMessage_->heightForWidth(kUpdatesWidth)));
    updateMessage_->setVisible(message.has_value());
}

Task<void> SettingsWindow::Check() {
    // Checks run only against a configured update source; the block says so otherwise.
    if (!services_.Updates || !services_.Updates->Snapshot().SourceConfigured)
        co_return;
    // From state 2 on there is already an update under way or a result to show, so the popover
    // opens instead of a new check; states 0 and 1 go on to ask.
    if (services_.Updates->Snapshot().State > 1) {
        if (auto* icon = ChildOf<UpdateIcon>(shell_, "editor.update.icon"))
            icon->ShowPopover();
        co_return;
    }
    std::shared_ptr<bool> alive = alive_;
    // Set and shown before the wait, so the button is disabled while the answer is pending and the
    // last result is not shown beside a new check.
    checking_ = true;
    lastResult_.clear();
    RefreshUpdates();
    Task<int> asked = services_.Updates->Check();
    const int outcome = co_await std::move(asked);
    // Tested before any member is touched, as the window may have closed during the check.
    if (!*alive)
        co_return;
    checking_ = false;
    // Outcome 0 becomes "latest" and 2 becomes "offline"; any other outcome leaves no result text,
    // and the message then depends on the snapshot.
    lastResult_ = outcome == 0 ? "latest" : outcome == 2 ? "offline" : "";
    RefreshUpdates();
}

}  // namespace daduz
