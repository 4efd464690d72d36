/*
 * Builds and runs the window in which the user browses, searches and changes keyboard shortcuts.
 * Fill is the centre: it draws the list from the command set, the search text, the chosen section
 * and the recording state, and other methods change that state and then have it drawn again. Key
 * presses reach OnKey first, which gives them to a running recording before it treats them as
 * navigation or as closing the window. Changes take effect in the command set at once; a snapshot
 * taken at opening lets Cancel undo them. Work that would destroy the button being clicked is
 * posted, and a shared flag tells late callbacks whether the window object still exists.
 */
#include "app/commands/ShortcutWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/commands/AppCommands.h"
#include "app/commands/QtKeys.h"
#include "core/base/TextForms.h"
#include "ui/model/commands/ShortcutMetadata136.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

// The prefixes keep command and section selections apart in selection_. A "group:" key equals no
// row's key, so choosing a section leaves every command row unselected.
constexpr const char* kCommandKey = "command:";
constexpr const char* kGroupKey = "group:";

// RowId("quit", "0") gives "shortcuts.command.quit.cells.0".
std::string RowId(const std::string& id, const std::string& cell) {
    return "shortcuts.command." + id + ".cells." + cell;
}

// A row that gets the keyboard focus (Tab) becomes the selection without moving the focus.
class FocusSelects final : public QObject {
  public:
    // The filter is a child of the widget it watches, so Qt deletes the two together.
    FocusSelects(QObject* parent, std::function<void()> select)
        : QObject(parent), select_(std::move(select)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            EventGuard::Run("shortcut row focus", select_);
        // False lets the event go on, so the button still gets its own focus handling.
        return false;
    }

  private:
    std::function<void()> select_;
};

// For widgets laid over a row's button: the mouse passes through them, so a click on the text
// reaches the button beneath.
void Passive(QWidget* widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
}

std::string SectionOf(const AppCommand& command) {
    return command.Category;
}

}  // namespace

ShortcutWindow::ShortcutWindow(AppCommands& router, UiBuilder& builder,
                               const std::optional<ShortcutSessionState>& remembered)
    : router_(router), builder_(builder), remembered_(remembered) {
    // made_ owns the dialog; window_ is a view of the same object with its Qt type. The
    // constructor throws if the dialog host makes some other kind of window.
    made_ = Dialogs::Create(builder.Context(), kId, kTitle, false, 920, 640);
    window_ = dynamic_cast<QtDialogWindow*>(made_.get());
    if (!window_)
        throw std::logic_error("the shortcuts window needs the Qt dialog host");
    window_->SetMinimum(760, 480);
    router_.Attach(*window_);
    // Taken before the user can change anything, since Cancel returns to this state. When the
    // profile did not load there is nothing to restore and editing stays off.
    if (!Failed())
        snapshot_ = router_.Commands().ShortcutSnapshot();
    section_ = ShortcutBrowser::OpeningSection(remembered ? remembered->Expanded
                                                          : std::vector<std::string>{});

    auto* grid = new QWidget;
    auto* columns = new QHBoxLayout(grid);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    // The three builders create the controls that Fill reads and updates, so all of them must run
    // before the Fill at the end.
    QWidget* sections = BuildSections();
    sections->setFixedWidth(260);
    columns->addWidget(sections);
    columns->addWidget(DesignKit::Divider(builder_.Styles(), true));
    columns->addWidget(BuildRight(), 1);

    auto* body = new QWidget;
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(grid, 1);
    stack->addWidget(DesignKit::Divider(builder_.Styles(), false));
    stack->addWidget(BuildFooter());

    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DataWindowChrome::Wrap(*window_, builder_, kId, kTitle,
                                             builder_.Panel("shortcuts.root", kTitle, body, "body"),
                                             false));

    // ChangeBinding and ResetAll do not redraw after a success; the list follows their changes
    // through this subscription.
    changedToken_ = router_.ShortcutsChanged([this] { Refresh(); });
    keyHandler_ = window_->AddTunnelHandler([this](RoutedEvent& routed) { OnKey(routed); });
    // The handler can outlive this object, so it holds the flag by value and tests it first.
    // Zeroing the token keeps the destructor from unsubscribing a second time.
    window_->OnClosed([this, alive = alive_](UiWindow&, const std::any&) {
        if (!*alive)
            return;
        router_.Unsubscribe(changedToken_);
        changedToken_ = 0;
        StopRecording();
    });
    // The remembered selection has to be set before Fill, which marks the selected row at its end.
    if (remembered) {
        selection_ = remembered->Selected;
        window_->resize(remembered->Width, remembered->Height);
    } else {
        window_->resize(920, 640);
    }
    Fill();
}

// Clears the flag first, so that posted actions and the close handler do nothing from here on. The
// rest covers destruction without a preceding close: the subscription and the router's recording
// mode would otherwise still refer to this window.
ShortcutWindow::~ShortcutWindow() {
    *alive_ = false;
    if (changedToken_)
        router_.Unsubscribe(changedToken_);
    if (window_)
        router_.StopRecording(*window_);
}

// The cast is needed because the router offers its command set through a non-const call; nothing
// is changed here. True means that the shortcut profile could not be loaded, and then the list is
// for reading only.
bool ShortcutWindow::Failed() const {
    return const_cast<AppCommands&>(router_).Commands().Profile().Failed();
}

// Makes one row per section, in the order of ShortcutMetadata136::Sections(). Fill and Navigate
// pair sections_[n] with Sections()[n], so no section may be skipped or moved here.
QWidget* ShortcutWindow::BuildSections() {
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(10, 10, 10, 10);
    rows->setSpacing(2);
    int n = 0;
    for (std::string_view name : ShortcutMetadata136::Sections()) {
        const std::string section(name);
        SectionRow row;
        row.Container = new QWidget;
        auto* cell = new QGridLayout(row.Container);
        cell->setContentsMargins(0, 0, 0, 0);
        row.Button = builder_.Button("shortcuts.groups." + std::to_string(n++), section,
                                     [this, section] { ChooseSection(section); }, std::nullopt,
                                     "row", "", 32);
        // The button draws no caption of its own. The title and the count lie above it in the same
        // grid cell, where Fill can recolour them separately; the caption text still names the
        // button.
        row.Button->ChangeLook([](UButton::Look& look) {
            look.DrawsCaption = false;
            look.FillsWidth = true;
        });
        cell->addWidget(row.Button, 0, 0);
        auto* over = new QWidget;
        Passive(over);
        auto* text = new QHBoxLayout(over);
        text->setContentsMargins(12, 0, 12, 0);
        row.Title = new TokenText(builder_.Styles(), "Text", UiLanguage::Text(section), 13);
        row.Count = new TokenText(builder_.Styles(), "TextMuted", "", 12);
        text->addWidget(row.Title, 1);
        text->addSpacing(8);
        text->addWidget(row.Count);
        cell->addWidget(over, 0, 0);
        rows->addWidget(row.Container);
        sections_.push_back(row);
    }
    rows->addStretch(1);
    auto* scroll = new UScroll(builder_, "shortcuts.sections.scroll");
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    return builder_.Panel("shortcuts.sections", "Разделы", scroll, "body");
}

QWidget* ShortcutWindow::BuildRight() {
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    search_ = builder_.Field("shortcuts.search", "Поиск", remembered_ ? remembered_->Query : "");
    search_->ChangeLook([](UField::Look& look) { look.Search = true; });
    search_->SetPlaceholder("Поиск команды или сочетания");
    search_->setFixedHeight(28);
    // Recorded before the signal is connected, so a notification that carries the remembered query
    // again neither drops the remembered selection nor refills the list.
    lastSeen_ = search_->Text();
    auto* searchRow = new QWidget;
    auto* searchMargins = new QVBoxLayout(searchRow);
    searchMargins->setContentsMargins(20, 14, 20, 10);
    searchMargins->addWidget(search_);
    stack->addWidget(searchRow);
    QObject::connect(search_, &UField::TextPropertyChanged, window_,
                     EventGuard::Wrap("shortcut search", [this](auto&&...) {
                         const std::string text = search_->Text();
                         // The signal may arrive without a change of text. Going on would lose the
                         // selection for nothing.
                         if (text == lastSeen_)
                             return;
                         lastSeen_ = text;
                         selection_.reset();
                         Fill();
                     }));
    // A press in the search field ends a recording.
    window_->AddTunnelHandler([this](RoutedEvent& routed) {
        // The press is not marked as handled, so the field still receives it and places its
        // cursor.
        if (routed.Event && routed.Event->type() == QEvent::MouseButtonPress && recordingId_ &&
            routed.Target && search_->isAncestorOf(routed.Target)) {
            StopRecording();
            Refresh();
        }
    });

    // The banner is made once here, so it shows the load error as it stood when the window opened.
    const std::string error = Failed() ? router_.Commands().Profile().LoadError() : "";
    if (!error.empty()) {
        auto* bannerRow = new QWidget;
        auto* margins = new QVBoxLayout(bannerRow);
        margins->setContentsMargins(20, 0, 20, 10);
        margins->addWidget(DesignKit::Banner(builder_.Styles(), true, error));
        stack->addWidget(bannerRow);
    }

    auto* framed = new QWidget;
    auto* inner = new QVBoxLayout(framed);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    auto* header = new QWidget;
    header->setFixedHeight(30);
    auto* headings = new QHBoxLayout(header);
    // The right margin of 120 puts the end of the heading above the end of the key caps: 8 is the
    // margin inside the caps, 96 the actions column and 16 the empty last column of a command row.
    // It has to change together with the widths in CommandRow.
    headings->setContentsMargins(12, 0, 8 + 96 + 16, 0);
    headings->addWidget(new TokenText(builder_.Styles(), "TextMuted", UiLanguage::Text("Команда"), 13), 1);
    auto* keyHeading = new TokenText(builder_.Styles(), "TextMuted", UiLanguage::Text("Сочетание"), 13);
    headings->addWidget(keyHeading);
    inner->addWidget(builder_.Panel("shortcuts.header", "Заголовки таблицы", header, "tableHeader"));
    inner->addWidget(DesignKit::Divider(builder_.Styles(), false));
    auto* scroll = new UScroll(builder_, "shortcuts.scroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_ = scroll;
    inner->addWidget(builder_.Panel("shortcuts.viewport", "Список горячих клавиш", scroll, "body"), 1);
    auto* frameRow = new QWidget;
    auto* frameMargins = new QVBoxLayout(frameRow);
    frameMargins->setContentsMargins(20, 0, 20, 16);
    frameMargins->addWidget(DesignKit::ListFrame(builder_.Styles(), framed));
    stack->addWidget(frameRow, 1);
    return column;
}

QWidget* ShortcutWindow::BuildFooter() {
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 10, 20, 10);
    // Fill switches this button on and off, as it depends on whether any command is customized.
    resetAll_ = builder_.Button("shortcuts.footer.reset-all", "Вернуть исходные",
                                [this] { ResetAll(); }, std::string("reset"), "button", "", 28);
    resetAll_->setToolTip(
        QString::fromStdString(UiLanguage::Text("Вернуть исходные сочетания всем командам")));
    status_ = builder_.Daduz("shortcuts.binding.status", "", "secondary", std::nullopt, "caption");
    auto* cancel = builder_.Button("shortcuts.footer.cancel", "Отмена", [this] { Cancel(); },
                                   std::nullopt, "button", "", 28);
    auto* done = builder_.Button("shortcuts.footer.done", "Готово", [this] { Done(); },
                                 std::nullopt, "button", "primary", 28);
    cancel->setMinimumWidth(88);
    done->setMinimumWidth(88);
    row->addWidget(resetAll_);
    row->addSpacing(12);
    row->addStretch(1);
    row->addWidget(status_, 0, Qt::AlignRight | Qt::AlignVCenter);
    row->addSpacing(12);
    row->addWidget(cancel);
    row->addWidget(done);
    return footer;
}

// Completes when the dialog closes. Focus and scroll position are posted so that they are applied
// once the event loop runs with the dialog open; before the layout is done the scroll bars have no
// range and would clamp the offsets. The posted step holds its own copy of the remembered state.
Task<void> ShortcutWindow::Show(UiWindow& owner) {
    QPointer<QtDialogWindow> window(window_);
    QTimer::singleShot(0, window_, [this, window, offset = remembered_] {
        if (!window)
            return;
        search_->Editor()->setFocus();
        if (offset && window->isVisible()) {
            scroll_->horizontalScrollBar()->setValue(int(offset->OffsetX));
            scroll_->verticalScrollBar()->setValue(int(offset->OffsetY));
        }
    });
    co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made_, owner);
}

std::string ShortcutWindow::Status() const {
    return status_->Text();
}

void ShortcutWindow::SetStatus(const std::string& text) {
    status_->SetText(text);
}

// Draws everything that depends on state. With an empty query the list shows the chosen section
// alone; with a query it shows the matches of every section, each group under a caption. A query
// of blanks counts as empty because it is trimmed first.
void ShortcutWindow::Fill() {
    CommandSet& commands = router_.Commands();
    const std::string query = TextForms::TrimWhiteSpace(search_->Text());
    const std::vector<const AppCommand*> listed = ShortcutBrowser::Listed(commands);
    const std::vector<const AppCommand*> matches = ShortcutBrowser::Matches(listed, query);

    for (size_t n = 0; n < sections_.size(); ++n) {
        const std::string section(ShortcutMetadata136::Sections()[n]);
        SectionRow& row = sections_[n];
        int count = 0;
        bool any = false;
        // Each comparison adds 0 or 1, so count is the number of matches in this section.
        for (const AppCommand* c : matches)
            count += SectionOf(*c) == section;
        for (const AppCommand* c : listed)
            any = any || SectionOf(*c) == section;
        // While searching no section is marked as chosen, since the results come from all of them.
        const bool selected = query.empty() && section == section_;
        row.Button->SetSelected(selected);
        row.Title->SetToken(selected ? "SoftText"
                                     : (!query.empty() && count == 0 ? "TextMuted" : "Text"));
        row.Count->SetText(std::to_string(count));
        row.Count->SetToken(selected ? "SoftText" : "TextMuted");
        // A search keeps every section visible, even with a count of 0, so the column does not
        // jump while typing. Without one, sections that have no listed command are hidden.
        row.Container->setVisible(!query.empty() || any);
    }

    // The rows are kept between fills and made again only when what they show changed: a
    // search keystroke mostly shows and hides rows that exist.
    if (!list_) {
        list_ = new QWidget;
        listLayout_ = new QVBoxLayout(list_);
        listLayout_->setContentsMargins(0, 0, 0, 0);
        listLayout_->setSpacing(0);
        scroll_->setWidget(list_);
    }
    // Painting is held back while the rows are taken out and put in again, which avoids flicker.
    // Any way out of this method added below must switch updates on again.
    list_->setUpdatesEnabled(false);
    // takeAt hands over the layout item but not its widget. Cached rows are merely hidden and stay
    // children of list_ for the next fill; captions and the empty message are thrown away.
    // deleteLater is used because an event may still be on its way to such a widget.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            if (!widget->property("daduzCachedRow").toBool()) {
                widget->setParent(nullptr);
                widget->deleteLater();
            }
        }
        delete item;
    }
    // rows_ mirrors the command rows on show, in their order from top to bottom. Navigate uses its
    // indexes, so captions are left out of it.
    rows_.clear();
    for (std::string_view name : ShortcutMetadata136::Sections()) {
        const std::string section(name);
        if (query.empty() && section != section_)
            continue;
        bool captioned = false;
        for (const AppCommand* command : matches) {
            if (SectionOf(*command) != section)
                continue;
            // The caption is made at the first match, so a section without matches gets none. The
            // first caption has less space above it, 8 instead of 14.
            if (!query.empty() && !captioned) {
                auto* caption =
                    new TokenText(builder_.Styles(), "TextMuted", UiLanguage::Text(section), 12);
                caption->setContentsMargins(20, rows_.empty() ? 8 : 14, 0, 4);
                listLayout_->addWidget(caption);
                caption->show();
                captioned = true;
            }
            QWidget* row = CachedRow(*command);
            listLayout_->addWidget(row);
            // A widget put into a shown list stays hidden until shown.
            row->show();
        }
    }
    if (rows_.empty()) {
        auto* empty = new QWidget;
        auto* lines = new QVBoxLayout(empty);
        lines->setContentsMargins(20, 48, 20, 20);
        lines->setSpacing(2);
        auto* title = new TokenText(builder_.Styles(), "Text", UiLanguage::Text("Ничего не найдено"), 14);
        title->SetBold(true);
        lines->addWidget(title, 0, Qt::AlignHCenter);
        UDaduz* hint = builder_.Daduz("shortcuts.empty", "Измените запрос: название команды или клавиши.",
                                      "secondary", std::nullopt, "caption");
        lines->addWidget(hint, 0, Qt::AlignHCenter);
        listLayout_->addWidget(empty);
        empty->show();
    }
    listLayout_->addStretch(1);
    list_->setUpdatesEnabled(true);
    // Marks the row again without moving the focus; otherwise each typed character could pull the
    // cursor out of the search field.
    if (selection_)
        Select(*selection_, false);
    resetAll_->setEnabled(!Failed() && commands.Profile().AnyCustomized());
}

// Returns the kept row while its signature is unchanged, and builds a new one otherwise. The
// signature must cover all that can change in a row: an idle customized command has its key text
// followed by "|changed|", and a recording adds the pressed key. A new changing detail in
// CommandRow has to be added here too, or old rows would go on showing the former state. Either
// way one entry is added to rows_.
QWidget* ShortcutWindow::CachedRow(const AppCommand& command) {
    CommandSet& commands = router_.Commands();
    const bool recording = recordingId_ == command.Id;
    std::string signature = AppCommand::Display(command, CommandSet::kMac);
    signature += commands.Profile().Customized(command.Id) ? "|changed" : "|";
    signature += Failed() ? "|failed" : "|";
    if (recording) {
        signature += "|recording";
        if (recorded_)
            for (const CommandKey& k : *recorded_)
                signature += "|" + std::string(KeyName(k.key)) + std::to_string(k.modifiers);
    }
    // The reference stays valid through the call to CommandRow, which does not touch cache_.
    CachedCommandRow& cached = cache_[command.Id];
    if (cached.Row && cached.Signature == signature) {
        // CommandRow adds the entry for a new row itself; a reused row skips it, so its entry is
        // added here.
        rows_.push_back({kCommandKey + command.Id, SectionOf(command), cached.Button});
        return cached.Row;
    }
    if (cached.Row) {
        cached.Row->hide();
        cached.Row->setParent(nullptr);
        cached.Row->deleteLater();
    }
    QWidget* row = CommandRow(command);
    // Fill looks for this property to tell the rows it must keep from the widgets it may delete.
    row->setProperty("daduzCachedRow", true);
    // rows_.back() is the entry that CommandRow has just added.
    cached = {row, signature, rows_.back().Button};
    return row;
}

// Builds one row as a grid of two lines and four columns: title, keys, actions and a narrow gap.
// The button covers the whole grid and is added first, so the later widgets lie above it. Titles,
// keys and notes let the mouse through, while the action buttons take their own clicks.
QWidget* ShortcutWindow::CommandRow(const AppCommand& command) {
    CommandSet& commands = router_.Commands();
    const bool recording = recordingId_ == command.Id;
    const std::string note =
        recording && recorded_ ? ShortcutBrowser::Note(commands, command.Id, *recorded_) : "";
    // The first line takes 36 pixels; a note about the recorded keys needs a second line, and 60
    // leaves it 24.
    const int height = recording && !note.empty() ? 60 : 36;
    const std::string shown = AppCommand::Display(command, CommandSet::kMac);
    std::string caption = UiLanguage::Text(command.Title) + " · " + shown;
    if (!command.Context.empty())
        caption += " · " + UiLanguage::Text(command.Context);

    auto* row = new QWidget;
    row->setFixedHeight(height);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnMinimumWidth(1, 200);
    // Three buttons of 24 with two gaps of 4 take 80, so they fit in 96 whether the row is idle or
    // recording.
    grid->setColumnMinimumWidth(2, 96);
    grid->setColumnMinimumWidth(3, 16);
    grid->setRowMinimumHeight(0, 36);
    const std::string key = kCommandKey + command.Id;
    UButton* button = builder_.Button("shortcuts.command." + command.Id, caption,
                                      [this, key] { Select(key, true); }, std::nullopt, "row", "",
                                      height);
    button->ChangeLook([](UButton::Look& look) {
        look.DrawsCaption = false;
        look.FillsWidth = true;
    });
    if (!command.Context.empty())
        button->setToolTip(QString::fromStdString(UiLanguage::Text(command.Context)));
    // Selects without asking for focus, because the row is just receiving it. The comparison skips
    // the work when the row is already selected, as after a Select that moved the focus here
    // itself.
    button->installEventFilter(new FocusSelects(button, [this, key] {
        if (selection_ != key)
            Select(key, false);
    }));
    grid->addWidget(button, 0, 0, 2, 4);

    auto* titles = new QWidget;
    Passive(titles);
    auto* titleRow = new QHBoxLayout(titles);
    titleRow->setContentsMargins(12, 0, 8, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(builder_.Daduz(RowId(command.Id, "0"), UiLanguage::Text(command.Title), "",
                                       std::nullopt, "rowCaption"));
    if (commands.Profile().Customized(command.Id))
        titleRow->addWidget(builder_.Daduz(RowId(command.Id, "changed"), "(изменено)",
                                           "secondary", std::nullopt, "rowCaption"));
    titleRow->addStretch(1);
    grid->addWidget(titles, 0, 0, Qt::AlignVCenter);
    // While recording, the field replaces the key caps in the same cell. The note goes to the line
    // below, not into the field, which takes just its border colour from it.
    grid->addWidget(recording ? RecordingField(note) : KeyCaps(command), 0, 1,
                    Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(Actions(command, recording, note), 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    auto* divider = DesignKit::Divider(builder_.Styles(), false);
    Passive(divider);
    grid->addWidget(divider, 1, 0, 1, 4, Qt::AlignBottom);
    if (!note.empty()) {
        auto* fieldNote = new FieldNote(builder_.Styles());
        fieldNote->setObjectName(QString::fromStdString("shortcuts.note." + command.Id));
        fieldNote->Error(UiLanguage::Text(note));
        fieldNote->setContentsMargins(20, 0, 8, 0);
        Passive(fieldNote);
        grid->addWidget(fieldNote, 1, 0, 1, 2, Qt::AlignRight | Qt::AlignTop);
    }
    // A guarded pointer, since the button is deleted when its row is rebuilt; Select tests it
    // before use.
    rows_.push_back({key, SectionOf(command), QPointer<UButton>(button)});
    return row;
}

// Shows one label per cap. Their ids count from 1 because cell 0 is the title, and the accessible
// name on the container gives the binding as a whole. A command without keys gets a "not assigned"
// label in cell 1.
QWidget* ShortcutWindow::KeyCaps(const AppCommand& command) {
    auto* caps = new QWidget;
    Passive(caps);
    auto* line = new QHBoxLayout(caps);
    line->setContentsMargins(8, 0, 8, 0);
    const std::vector<std::string> shown = ShortcutBrowser::KeyCaps(command);
    if (shown.empty()) {
        line->addWidget(builder_.Daduz(RowId(command.Id, "1"), "Не назначено", "secondary",
                                       std::nullopt, "rowCaption"));
        caps->setAccessibleName(QString::fromStdString(UiLanguage::Text("Не назначено")));
        return caps;
    }
    line->setSpacing(10);
    int n = 1;
    for (const std::string& cap : shown)
        line->addWidget(builder_.Daduz(RowId(command.Id, std::to_string(n++)), cap, "",
                                       std::nullopt, "rowCaption"));
    caps->setAccessibleName(QString::fromStdString(AppCommand::Display(command, CommandSet::kMac)));
    return caps;
}

QWidget* ShortcutWindow::RecordingField(const std::string& note) {
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(8, 0, 8, 0);
    line->setSpacing(3);
    // Record stores exactly one key combination, so front() exists whenever recorded_ is set.
    // Before the first press a prompt stands here instead.
    if (recorded_) {
        for (const std::string& cap : ShortcutBrowser::KeyCaps(recorded_->front())) {
            auto* text = new TokenText(builder_.Styles(), "Text", cap, 12);
            auto* box = new TokenBox(builder_.Styles(), "Field", std::string("FieldLine"), 5, text);
            box->setMinimumSize(22, 22);
            box->setMaximumHeight(22);
            line->addWidget(box);
        }
    } else {
        line->addWidget(new TokenText(builder_.Styles(), "TextMuted",
                                      UiLanguage::Text("Нажмите сочетание"), 12));
    }
    // The border shows the focus colour while there is no objection and the error colour once
    // there is a note.
    auto* field = new TokenBox(builder_.Styles(), "Field",
                               std::string(note.empty() ? "Focus" : "ErrorIcon"), 6, content);
    field->setObjectName("shortcuts.recording");
    field->setFixedHeight(28);
    field->setMinimumWidth(120);
    field->setContentsMargins(8, 0, 4, 0);
    field->setAccessibleName(QString::fromStdString(UiLanguage::Text("Нажмите сочетание")));
    Passive(field);
    return field;
}

UButton* ShortcutWindow::ActionButton(const std::string& id, const std::string& caption,
                                      const std::string& icon, bool enabled,
                                      const std::string& tooltip, std::function<void()> action) {
    // Posted: the action rebuilds the list that holds this very button.
    auto posted = [this, alive = alive_, action = std::move(action)] {
        // Two guards are at work: Qt drops the timer if window_ is destroyed, and the flag stops
        // the action if this object is gone while the window is not.
        QTimer::singleShot(0, window_, [alive, action] {
            if (*alive)
                action();
        });
    };
    UButton* button = builder_.Button(id, caption, posted, icon, "icon", "", 24);
    button->setFixedSize(24, 24);
    button->setEnabled(enabled);
    // An empty tooltip falls back to the caption. The edit button uses this to explain itself when
    // enabled and to give the reason when the shortcut is fixed.
    button->setToolTip(QString::fromStdString(UiLanguage::Text(tooltip.empty() ? caption : tooltip)));
    return button;
}

// An idle row offers edit, remove and restore; a recording row offers accept, dismiss and restore.
// The command id is copied because the handlers outlive this call.
QWidget* ShortcutWindow::Actions(const AppCommand& command, bool recording,
                                 const std::string& note) {
    CommandSet& commands = router_.Commands();
    const bool editable = CommandSet::EditableShortcut(command) && !Failed();
    const std::string id = command.Id;
    auto* actions = new QWidget;
    auto* line = new QHBoxLayout(actions);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    if (!recording) {
        line->addWidget(ActionButton("shortcuts.edit." + id, "Изменить сочетание", "open-in-editor",
                                     editable,
                                     editable ? "" : CommandSet::FixedShortcutReason(command),
                                     [this, id] { StartRecording(id); }));
        // An empty list means no keys at all, whereas the restore button below passes nullopt for
        // the original keys. The two must not be mixed up.
        line->addWidget(ActionButton("shortcuts.remove." + id, "Снять назначение", "delete",
                                     editable && !CommandSet::Keys(command).empty(), "",
                                     [this, id] { ChangeBinding(id, KeyList{}); }));
    } else {
        std::string refusal;
        // plain means that the keys can be assigned as they are. If validation refuses them, the
        // caption offers to replace instead, and CanAccept decides whether the button works.
        // Accept makes the same choice again when pressed.
        const bool plain = recorded_ && commands.ValidateShortcut(id, *recorded_, refusal);
        const bool can = recorded_ && ShortcutBrowser::CanAccept(commands, id, *recorded_);
        (void)note;
        line->addWidget(ActionButton("shortcuts.accept." + id,
                                     recorded_ && !plain ? "Заменить" : "Сохранить", "check", can,
                                     "", [this] { Accept(); }));
        line->addWidget(ActionButton("shortcuts.dismiss." + id, "Отменить", "close", true, "",
                                     [this] {
                                         StopRecording();
                                         Refresh();
                                     }));
    }
    line->addWidget(ActionButton("shortcuts.restore." + id, "Вернуть исходное сочетание", "reset",
                                 commands.Profile().Customized(id) && editable, "",
                                 [this, id] { ChangeBinding(id, std::nullopt); }));
    return actions;
}

// Passes over all rows on show, so the former selection is cleared in the same loop. The key is
// kept even if no row has it, and a later Fill can mark the row when it appears again.
void ShortcutWindow::Select(const std::string& key, bool focus) {
    selection_ = key;
    for (const CommandRowRef& row : rows_) {
        if (!row.Button)
            continue;
        const bool selected = row.Key == key;
        row.Button->SetSelected(selected);
        if (selected && focus) {
            row.Button->setFocus(Qt::TabFocusReason);
            scroll_->ensureWidgetVisible(row.Button);
        }
    }
}

// Redraws the list in place. Refilling can move the scroll bars, and their new range is known only
// after the layout has run, so the old position is read first and put back from a posted call.
void ShortcutWindow::Refresh() {
    const int x = scroll_->horizontalScrollBar()->value();
    const int y = scroll_->verticalScrollBar()->value();
    Fill();
    QPointer<QScrollArea> scroll(scroll_);
    QTimer::singleShot(0, window_, [scroll, x, y] {
        if (!scroll || !scroll->isVisible())
            return;
        scroll->horizontalScrollBar()->setValue(x);
        scroll->verticalScrollBar()->setValue(y);
    });
}

// Does nothing for an unknown or fixed command or while the profile has failed. Starting on
// another row simply moves the recording there, dropping any keys already pressed.
void ShortcutWindow::StartRecording(const std::string& id) {
    const AppCommand* command = router_.Commands().Find(id);
    if (!command || !CommandSet::EditableShortcut(*command) || Failed())
        return;
    recordingId_ = id;
    recorded_.reset();
    selection_ = kCommandKey + id;
    router_.ClearHeld();
    router_.StartRecording(*window_);
    SetStatus("");
    // recordingId_ must be set by now: the refill reads it to draw this row as a recording field.
    Refresh();
}

// Harmless when nothing is being recorded, so callers need no check. It does not redraw; a caller
// that leaves the window open must refresh or refill, or the row would still look as if it were
// recording.
void ShortcutWindow::StopRecording() {
    if (!recordingId_)
        return;
    recordingId_.reset();
    recorded_.reset();
    router_.ClearHeld();
    router_.StopRecording(*window_);
}

// While a recording runs it claims every key press, so none of them moves the selection or closes
// the window. Plain Escape drops the recording and plain Enter accepts it, so neither can be
// recorded alone; with a modifier, such as Ctrl+Enter, they are recorded like other keys.
bool ShortcutWindow::RecordingKey(const QKeyEvent& event) {
    if (!recordingId_)
        return false;
    const Key key = QtKeys::Pressed(event);
    const int modifiers = QtKeys::Modifiers(event.modifiers());
    if (key == Key::Escape && modifiers == 0) {
        StopRecording();
        Refresh();
        return true;
    }
    if (key == Key::Return && modifiers == 0) {
        // Before a key is recorded, or when it cannot be accepted, Enter does nothing but is still
        // swallowed.
        if (recorded_ && ShortcutBrowser::CanAccept(router_.Commands(), *recordingId_, *recorded_))
            Accept();
        return true;
    }
    // A modifier pressed alone is the start of a combination. It is swallowed, and recording waits
    // for the main key.
    switch (key) {
    case Key::LWin:
    case Key::RWin:
    case Key::LeftShift:
    case Key::RightShift:
    case Key::LeftCtrl:
    case Key::RightCtrl:
    case Key::LeftAlt:
    case Key::RightAlt:
        return true;
    default:
        break;
    }
    Record(event);
    return true;
}

// Each press replaces the one before; nothing is saved until Accept. Ctrl with the key that types
// ф in a Russian layout is recorded as Ctrl+A. For anything but a letter the key Qt reports is
// taken, so punctuation follows the active layout.
void ShortcutWindow::Record(const QKeyEvent& event) {
    const Key physical = QtKeys::Physical(event);
    // Letters are recorded by their position, whatever the layout.
    const Key key = IsLetter(physical) ? physical : QtKeys::Pressed(event);
    recorded_ = KeyList{{key, QtKeys::Modifiers(event.modifiers())}};
    Refresh();
}

void ShortcutWindow::Accept() {
    if (!recordingId_ || !recorded_)
        return;
    CommandSet& commands = router_.Commands();
    // Copies, because the assignment can set off change handlers and StopRecording clears both
    // members.
    const std::string id = *recordingId_;
    const KeyList keys = *recorded_;
    try {
        std::string message;
        // Keys that pass validation are assigned directly; keys it refuses go through
        // ReplaceShortcut, as the caption in Actions announced.
        if (commands.ValidateShortcut(id, keys, message))
            commands.AssignShortcut(id, keys);
        else
            commands.ReplaceShortcut(id, keys);
    } catch (const std::exception& failure) {
        // The recording stays open after a failure, so the user can press other keys or dismiss
        // it.
        SetStatus(failure.what());
        return;
    }
    SetStatus("");
    StopRecording();
    Refresh();
}

// nullopt brings back the original keys, an empty list removes the binding and any other list sets
// it. The last case clears the status text, so an old message does not linger.
void ShortcutWindow::ChangeBinding(const std::string& id, const std::optional<KeyList>& keys) {
    try {
        router_.Commands().AssignShortcut(id, keys);
    } catch (const std::exception& failure) {
        SetStatus(failure.what());
        return;
    }
    SetStatus(!keys ? "Исходное сочетание возвращено."
                    : (keys->empty() ? "Назначение снято." : ""));
}

// The recording ends first, as its row is about to be redrawn with other keys. nullopt stands for
// the original shortcuts of all commands.
void ShortcutWindow::ResetAll() {
    StopRecording();
    try {
        router_.Commands().RestoreShortcuts(std::nullopt);
    } catch (const std::exception& failure) {
        SetStatus(failure.what());
        // After a failure no change notice can be counted on, so the row whose recording was
        // stopped above has to be redrawn here.
        Refresh();
        return;
    }
    SetStatus(UiLanguage::Text("Исходные сочетания возвращены."));
}

// Changes were applied as they were made, so cancelling writes the snapshot back, and does so only
// if something differs. If that fails the window stays open with the message, so the user learns
// that the changes are still in force.
void ShortcutWindow::Cancel() {
    StopRecording();
    if (!Failed() && !router_.Commands().ShortcutSnapshotMatches(snapshot_)) {
        try {
            router_.Commands().RestoreShortcuts(snapshot_);
        } catch (const std::exception& failure) {
            SetStatus(failure.what());
            return;
        }
    }
    window_->Close();
}

// There is nothing to save: each accepted change is already in the command set. A combination that
// is still being recorded is dropped.
void ShortcutWindow::Done() {
    StopRecording();
    window_->Close();
}

// The query is cleared because a search shows all sections and would hide the choice. Scrolling
// goes to the top, unlike in Refresh, since the old position belonged to another list.
void ShortcutWindow::ChooseSection(const std::string& section) {
    StopRecording();
    section_ = section;
    selection_ = kGroupKey + section;
    if (!search_->Text().empty()) {
        search_->SetText("");
        lastSeen_ = "";
    }
    Fill();
    scroll_->verticalScrollBar()->setValue(0);
}

// The order of the checks sets who gets a key: first a running recording, then an input method
// composing in the search field, which needs Escape for itself, then Escape as Cancel, and last
// the list navigation.
void ShortcutWindow::OnKey(RoutedEvent& routed) {
    if (!routed.Event || routed.Event->type() != QEvent::KeyPress || routed.Handled)
        return;
    auto& event = static_cast<QKeyEvent&>(*routed.Event);
    if (RecordingKey(event)) {
        routed.Handled = true;
        return;
    }
    if (search_->ImeActive())
        return;
    const Key key = QtKeys::Pressed(event);
    if (key == Key::Escape) {
        routed.Handled = true;
        Cancel();
        return;
    }
    // Inside a text field the arrows must move the cursor, so the list is navigated only from
    // elsewhere and without modifiers.
    if (!router_.Field(*window_) && QtKeys::Modifiers(event.modifiers()) == 0 && Navigate(key))
        routed.Handled = true;
}

// Left moves the focus to the button of the current section. Other keys go by the position in
// rows_, with -1 when the selected row is not on show or nothing is selected. False means that the
// key has no use here and may go on to the focused control.
bool ShortcutWindow::Navigate(Key key) {
    if (key == Key::Left) {
        for (size_t n = 0; n < sections_.size(); ++n)
            if (ShortcutMetadata136::Sections()[n] == section_)
                sections_[n].Button->setFocus(Qt::TabFocusReason);
        return true;
    }
    int selected = -1;
    for (size_t n = 0; n < rows_.size(); ++n)
        if (selection_ == rows_[n].Key)
            selected = int(n);
    const std::optional<int> target = ShortcutBrowser::Navigate(key, selected, int(rows_.size()));
    if (!target)
        return false;
    Select(rows_[size_t(*target)].Key, true);
    return true;
}

// Gathers what the constructor and Show take back at the next opening. Expanded is a list, but
// this window fills it with the one section it shows. The values come from live controls, so the
// call has to be made while the window still exists.
ShortcutSessionState ShortcutWindow::CaptureSession() const {
    ShortcutSessionState state;
    state.Query = search_->Text();
    state.Expanded = {section_};
    state.Selected = selection_;
    state.OffsetX = scroll_->horizontalScrollBar()->value();
    state.OffsetY = scroll_->verticalScrollBar()->value();
    state.Width = window_->width();
    state.Height = window_->height();
    return state;
}

}  // namespace daduz
