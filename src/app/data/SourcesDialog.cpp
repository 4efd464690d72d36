/*
 * Runs the dialog from one Dialog object that holds the inputs, the choice being edited and the
 * rows drawn from both. A row click edits the state and calls Refresh, which updates the marks in
 * place while the shape string stays the same and otherwise posts a Fill that rebuilds the rows.
 * Buttons that leave the window write their key into the state and close with the result "action";
 * Open looks at that result to decide whether the key counts. Row handlers hold plain pointers to
 * the Dialog, so those that may run late check the window pointer first.
 */
#include "app/data/SourcesDialog.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "app/data/DataPanelControls.h"
#include "core/base/Errors.h"
#include "datapanel/DaduzCodes.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/ChoiceMark.h"
#include "ui/qt/controls/HoverRow.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

using Choice = SourcesChoice;

// setLayout makes the holder the parent of the widgets already in the layout, so deleting a holder
// frees the whole piece. Fill relies on this when it drops the old rows.
QWidget* Holder(QLayout* layout) {
    auto* holder = new QWidget;
    holder->setLayout(layout);
    return holder;
}

TokenText* Text(InterfaceStyles& styles, const char* token, const std::string& text, double size,
                bool wrap = false) {
    auto* t = new TokenText(styles, token, text, size);
    t->SetWrap(wrap);
    return t;
}

// One open dialog: its choice, what it read, and the rows of the last fill.
struct Dialog {
    // Held by reference, so the builder must outlive the dialog.
    UiBuilder& builder;
    SourcesDialog::Inputs in;
    Choice::State state;
    QPointer<QtDialogWindow> window;
    // Open creates the panel and its layout before the first Fill; afterwards the same two are
    // kept and just their contents are replaced.
    QWidget* rowsPanel = nullptr;
    QVBoxLayout* rows = nullptr;
    // A copy of the records. Pointers handed out by Record lead into it and end with the next
    // ReadLibrary.
    std::vector<JsonValue> library;
    // The id and shop flag of each record with a string id, in library order: the form in which
    // the Choice functions see the library.
    std::vector<Choice::Entry> entries;
    // Source id → whether it read; null for not tried.
    std::map<std::string, bool> readable;
    // What Refresh needs to update a row in place. The pointers are guarded because a Fill deletes
    // the widgets; codeFile tells whether the id is looked up in state.Files or in state.Chosen.
    struct Row {
        std::string id;
        QPointer<HoverRow> row;
        QPointer<ChoiceMark> mark;
        QPointer<TokenText> note;
        bool codeFile = false;
    };
    std::vector<Row> registry;
    // Buttons of the current fill that are to share one width. These are plain pointers, so the
    // list must be emptied whenever the rows are deleted.
    std::vector<QWidget*> sameWidth;
    // The Choice::Shape the present rows were built for. Refresh compares against it to choose
    // between repainting and rebuilding.
    std::string shape;
    int fills = 0;
    // True from the posting of a fill until it runs, so several requests in between lead to one
    // rebuild.
    bool fillPosted = false;

    Dialog(UiBuilder& b, SourcesDialog::Inputs inputs) : builder(b), in(std::move(inputs)) {}

    // Replaces the library and the entries together, so that both describe the same records. A
    // record without a string id stays in the library but gets no entry.
    void ReadLibrary() {
        library = in.library ? in.library() : std::vector<JsonValue>{};
        entries.clear();
        for (const JsonValue& record : library) {
            const JsonValue* id = record.Find("id");
            if (!id || !id->IsString())
                continue;
            // Without an isShop callback every record counts as a table.
            entries.push_back({id->AsString(), in.isShop && in.isShop(id->AsString())});
        }
    }
    // With duplicate ids the first record wins; an unknown id gives null, which callers must
    // check.
    const JsonValue* Record(const std::string& id) const {
        for (const JsonValue& record : library)
            if (const JsonValue* v = record.Find("id"); v && v->IsString() && v->AsString() == id)
                return &record;
        return nullptr;
    }
    // Answers from the cache when this main source was tried before. No main source, no record for
    // it or no readable callback all give false.
    bool MainReadable() {
        if (state.Main.empty())
            return false;
        const auto found = readable.find(state.Main);
        if (found != readable.end())
            return found->second;
        const JsonValue* record = Record(state.Main);
        bool ok = false;
        if (record && in.readable) {
            // Other exception types pass through to the caller, and then no answer is remembered.
            try {
                ok = in.readable(*record);
            } catch (const IoError&) {
            } catch (const AccessError&) {
            } catch (const InvalidDataError&) {
            } catch (const PraloError&) {
                // A table that does not read counts as not readable; the dialog stays.
            }
        }
        // A failure is remembered too, so a table that does not read is not tried again on each
        // click. Erasing the id from the map allows a new try.
        readable[state.Main] = ok;
        return ok;
    }

    // The key becomes part of the element id, so it must be unique among the rows: "refresh.7"
    // gives "data-sources.act.refresh.7".
    UButton* Action(const std::string& key, const std::string& text, std::function<Task<void>()> click,
                    bool link = false) {
        UButton* button = builder.Async("data-sources.act." + key, text, std::move(click),
                                        std::nullopt, "", link ? "link" : "button");
        button->setFixedHeight(28);
        button->setMinimumWidth(link ? 0 : 88);
        // Links keep their natural width; the other buttons are evened out at the end of Fill.
        if (!link)
            sameWidth.push_back(button);
        return button;
    }
    // An action that closes the window with its key.
    UButton* Closing(const std::string& key, const std::string& text, const std::string& action) {
        QPointer<QtDialogWindow> w = window;
        Choice::State* s = &state;
        return Action(key, text, [w, s, action]() -> Task<void> {
            // Written before Close, so that Open finds the key in place however soon it resumes.
            s->Action = action;
            if (w)
                w->Close(std::string("action"));
            co_return;
        });
    }

    void Header(const std::string& key, const std::string& icon, const std::string& title,
                const std::string& subtitle, const std::vector<QWidget*>& actions) {
        InterfaceStyles& styles = builder.Styles();
        // Tracks 1 and 3 are gaps of 14 and 12; the icon, the texts and the buttons go into 0, 2
        // and 4.
        auto* grid = new QtGridLayout("24,14,*,12,Auto", "Auto");
        grid->Add(new TokenIcon(styles, icon, "Icon", 22), 0, 0, 1, 1, {{}, Qt::AlignVCenter});
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->setContentsMargins(0, 8, 0, 8);
        TokenText* head = Text(styles, "Text", title, 13, true);
        head->SetBold(true);
        texts->addWidget(head);
        // An empty subtitle leaves out the whole line, so the element
        // "data-sources.subtitle.<key>" exists just while there is something to say.
        if (!subtitle.empty()) {
            TokenText* sub = Text(styles, "TextMuted", subtitle, 12, true);
            sub->setObjectName(QString::fromStdString("data-sources.subtitle." + key));
            texts->addWidget(sub);
        }
        grid->Add(Holder(texts), 0, 2, 1, 1, {{}, Qt::AlignVCenter});
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->setContentsMargins(0, 0, 0, 0);
        for (QWidget* a : actions)
            buttons->addWidget(a);
        grid->Add(Holder(buttons), 0, 4, 1, 1, {{}, Qt::AlignVCenter});
        QWidget* header = Holder(grid);
        header->setMinimumHeight(56);
        header->setAccessibleName(QString::fromStdString(title));
        header->setContentsMargins(20, 0, 20, 0);
        rows->addWidget(header);
    }
    // Returns the layout for the caller to fill; its holder is already in the rows, so the order
    // of Header and Body calls is the order on screen.
    QVBoxLayout* Body(const std::string& key) {
        auto* body = new QVBoxLayout;
        body->setContentsMargins(48, 0, 20, 0);
        body->setSpacing(0);
        QWidget* holder = Holder(body);
        holder->setObjectName(QString::fromStdString("data-sources.group." + key));
        rows->addWidget(holder);
        return body;
    }

    // An option row; `registered` rows follow the choice without a refill.
    void Option(QVBoxLayout* body, const std::string& id, bool round, bool chosen, bool showMark,
                const std::string& icon, const std::string& title, const std::string& subtitle,
                std::function<void()> click, const std::vector<QWidget*>& actions, bool registered,
                bool codeFile) {
        InterfaceStyles& styles = builder.Styles();
        // Mark, icon tile, texts and buttons. The mark's track has a fixed size of 16, so rows
        // with a hidden mark keep their tiles in line with the others.
        auto* grid = new QtGridLayout("16,30,*,Auto", "Auto");
        grid->SetTrackSpacing(10, 0);
        auto* mark = new ChoiceMark(builder, round, chosen);
        if (!showMark)
            mark->hide();
        grid->Add(mark, 0, 0, 1, 1, {{}, Qt::AlignVCenter});
        grid->Add(DataPanelControls::SourceTile(styles, icon.empty() ? "source-file" : icon, 30, 16),
                  0, 1, 1, 1, {{}, Qt::AlignVCenter});
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->setContentsMargins(0, 0, 0, 0);
        TokenText* name = Text(styles, "Text", SourceCards::Plain(title), 13);
        name->setObjectName("title");
        texts->addWidget(name);
        if (!subtitle.empty()) {
            TokenText* sub = Text(styles, "TextMuted", subtitle, 12);
            sub->setObjectName("subtitle");
            texts->addWidget(sub);
        }
        TokenText* note = Text(styles, "TextMuted", "", 12, true);
        note->hide();
        texts->addWidget(note);
        grid->Add(Holder(texts), 0, 2, 1, 1, {{}, Qt::AlignVCenter});
        if (!actions.empty()) {
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(6);
            buttons->setContentsMargins(0, 0, 0, 0);
            for (QWidget* a : actions)
                buttons->addWidget(a);
            grid->Add(Holder(buttons), 0, 3, 1, 1, {{}, Qt::AlignVCenter});
        }
        auto* row = new HoverRow(builder, std::move(click), chosen, false);
        row->SetContent(Holder(grid), {10, 7, 1, 7}, {0, 0, 0, 8});
        row->setAccessibleName(QString::fromStdString(SourceCards::Plain(title)));
        row->setObjectName(QString::fromStdString("data-sources.opt." + id));
        body->addWidget(row);
        // Rows left out here, such as a shop not loaded yet, have no choice that Refresh could
        // show.
        if (registered)
            registry.push_back({id, row, mark, note, codeFile});
    }

    // Draws a library record as an option that follows state.Chosen. The shop flag also decides
    // the mark: round for a shop, not round for a table.
    void SourceRow(QVBoxLayout* body, const JsonValue& record, const std::vector<QWidget*>& actions) {
        const JsonValue* idValue = record.Find("id");
        const std::string id = idValue && idValue->IsString() ? idValue->AsString() : "";
        const bool shop = in.isShop && in.isShop(id);
        SourceCards::Card card;
        // Without a card callback the row is built from an empty card and shows no title.
        if (in.card)
            card = in.card(record);
        std::string subtitle;
        // Only a shop shows its card's lines, joined into one: "A" and "B" become "A · B". A
        // table's row has no subtitle.
        if (shop)
            for (const std::string& line : card.Lines)
                subtitle += (subtitle.empty() ? "" : " · ") + line;
        Option(body, id, shop, state.Chosen.contains(id), true, SourceCards::Icon(shop), card.Title,
               subtitle, Clicked(id, false), actions, true, false);
    }

    std::function<void()> Clicked(const std::string& id, bool codeFile) {
        Dialog* self = this;
        QPointer<QtDialogWindow> w = window;
        return [self, w, id, codeFile] {
            // self is a plain pointer, so the window is checked first; once it has gone the Dialog
            // is not touched.
            if (!w)
                return;
            // Code files and library sources are kept in separate sets of the state. Toggle also
            // gets the entries, which carry the shop flags.
            if (codeFile)
                Choice::ClickCodeFile(self->state, id);
            else
                Choice::Toggle(self->state, id, self->entries);
            self->Refresh();
        };
    }

    // Called after the state has changed. It redraws marks where they stand if the same rows still
    // fit, and otherwise asks for a rebuild.
    void Refresh() {
        // The main source is settled first, because MainReadable looks up state.Main and its
        // answer goes into the shape.
        Choice::FixMain(state, entries);
        if (Choice::Shape(state, entries, MainReadable()) != shape) {
            PostFill();
            return;
        }
        for (Row& r : registry) {
            const bool chosen = r.codeFile ? state.Files.contains(r.id) : state.Chosen.contains(r.id);
            if (r.row)
                r.row->SetSelected(chosen);
            if (r.mark)
                r.mark->SetChecked(chosen);
            if (!r.codeFile && r.note) {
                r.note->SetText("");
                r.note->SetToken("TextMuted");
                r.note->hide();
            }
        }
        // Counts the updates made in place, while the property "fills" counts the rebuilds.
        if (window)
            window->setProperty("repaints", window->property("repaints").toInt() + 1);
    }

    // A row's own click may be what asked: its row is deleted once that event has ended.
    void PostFill() {
        // A fill already waiting will read the latest state when it runs, so a second one would
        // add nothing.
        if (fillPosted || !rowsPanel)
            return;
        fillPosted = true;
        QPointer<QWidget> panel = rowsPanel;
        Dialog* self = this;
        // A zero timer fires once control is back in the event loop. With the panel as its
        // context, Qt drops the call if the panel is destroyed before that.
        QTimer::singleShot(0, rowsPanel, [self, panel] {
            if (!panel)
                return;
            // Cleared before Fill, so that a request made during the rebuild posts another one and
            // is not lost.
            self->fillPosted = false;
            self->Fill();
        });
    }

    // Rebuilds all three sections from the state and the library copy. It must not be called
    // straight from a row's handler, since it deletes that row; PostFill is the way in from there.
    void Fill() {
        ++fills;
        if (window)
            window->setProperty("fills", fills);
        // Deleted now, not later: the new rows take the same element ids. A fill is posted
        // from the clicks, so no row's own event is running.
        while (QLayoutItem* item = rows->takeAt(0)) {
            // The stretch at the end has no widget; deleting null does nothing.
            delete item->widget();
            delete item;
        }
        // Both lists refer to the widgets just deleted, and the sections below add the new ones.
        registry.clear();
        sameWidth.clear();
        Choice::FixMain(state, entries);
        // Taken after FixMain, in the same order as in Refresh, so that the two strings can be
        // compared.
        shape = Choice::Shape(state, entries, MainReadable());
        Shops();
        rows->addWidget(DesignKit::Divider(builder.Styles(), false));
        Codes();
        rows->addWidget(DesignKit::Divider(builder.Styles(), false));
        Tables();
        // Takes up the spare height, so that a short list stays at the top.
        rows->addStretch(1);
        // Has to follow the three sections, as Action collects the buttons while they are built.
        DesignKit::SameWidth(sameWidth);
    }

    // Gives one row for each shop key of the connections. If the library holds goods of that
    // service the row is a source to choose, with refresh and field buttons; otherwise it offers
    // to load them.
    void Shops() {
        const std::vector<std::string> keys = Choice::ShopKeys(in.connections);
        Header("shops", "source-market", Choice::kShops, keys.empty() ? Choice::kNoShops : "",
               {Closing("connect", Choice::kConnectShop, "connect")});
        QVBoxLayout* body = Body("shops");
        for (const std::string& key : keys) {
            const JsonValue* loaded = nullptr;
            for (const JsonValue& record : library) {
                const JsonValue* id = record.Find("id");
                // The first matching record stands for the shop. Without a serviceOf callback no
                // shop counts as loaded.
                if (id && id->IsString() && in.serviceOf && in.serviceOf(id->AsString()) == key) {
                    loaded = &record;
                    break;
                }
            }
            if (loaded) {
                // The search above accepted only a record with a string id, so neither call needs
                // a check here.
                const std::string id = loaded->Find("id")->AsString();
                std::vector<QWidget*> actions;
                if (in.refreshMarket) {
                    Dialog* self = this;
                    QPointer<QtDialogWindow> w = window;
                    auto refresh = in.refreshMarket;
                    actions.push_back(Action("refresh." + id, "Обновить", [self, w, id, refresh]() -> Task<void> {
                        Task<void> running = refresh(id);
                        co_await std::move(running);
                        // The window may have been closed during the refresh; the Dialog is then
                        // left alone.
                        if (!w)
                            co_return;
                        self->ReadLibrary();
                        // The data may read differently now, so the remembered answer is dropped
                        // and the next MainReadable tries again.
                        self->readable.erase(id);
                        // Refresh would not do here: the shape is made from the state, the entries
                        // and the readability, and none of them holds a card's text, so new lines
                        // on the card could go unnoticed.
                        self->PostFill();
                    }));
                }
                // For id "7" the dialog closes with the action "fields:7".
                actions.push_back(Closing("fields." + id, "Выбрать поля", "fields:" + id));
                SourceRow(body, *loaded, actions);
            } else {
                const std::string title = in.marketTitle ? in.marketTitle(key) : key;
                QPointer<QtDialogWindow> w = window;
                Choice::State* s = &state;
                // A click on the row does the same as its button: both close with "shop:" and the
                // key.
                auto load = [w, s, key] {
                    s->Action = "shop:" + key;
                    if (w)
                        w->Close(std::string("action"));
                };
                Option(body, "shop." + key, true, false, true, "source-market", title,
                       Choice::kNotLoaded, load, {Closing("load." + key, "Загрузить", "shop:" + key)},
                       false, false);
            }
        }
    }

    // Lists the connections first, each with a button to check it, then the code files that can be
    // chosen.
    void Codes() {
        UButton* load = Closing("codes", Choice::kLoadCodes, "codes");
        // Until the marking-codes window exists there is nothing to load the files with.
        load->setEnabled(in.codesWindow);
        Header("codes", "source-honest", Choice::kCodes, in.codeFiles.empty() ? Choice::kNoCodes : "",
               {load});
        QVBoxLayout* body = Body("codes");
        // These rows have no visible mark and an empty click handler; their button alone does
        // something, closing with "honest:" and the key.
        for (const Choice::Connection& c : Choice::HonestConnections(in.connections))
            Option(body, "honest." + c.Key, true, false, false, "source-honest", Choice::HonestTitle(c),
                   Choice::HonestSubtitle(c), {},
                   {Closing("honest." + c.Key, Choice::kCheck, "honest:" + c.Key)}, false, false);
        for (const HonestFile& file : in.codeFiles) {
            // A file without an entry in the counts shows zeros. Otherwise products is the number
            // of GTINs and the rest are sums: (A, 3, 10) and (B, 0, 5) give 2 products, 3 free and
            // 15 in total.
            int64_t free = 0, total = 0, products = 0;
            if (const auto found = in.counts.find(file.Id); found != in.counts.end()) {
                products = static_cast<int64_t>(found->second.size());
                for (const auto& [gtin, f, t] : found->second) {
                    free += f;
                    total += t;
                }
            }
            // Registered as a code file, so Refresh takes its mark from state.Files.
            Option(body, file.Id, true, state.Files.contains(file.Id), true, "source-honest", file.Name,
                   Choice::CodeFileSubtitle(DaduzCodes::LoadedAt(file), products, free, total),
                   Clicked(file.Id, true), {}, true, true);
        }
    }

    // Shows the chosen tables, then a link that folds the earlier ones in and out. The split comes
    // from TablesOf and is made anew in each fill.
    void Tables() {
        const Choice::Tables tables = Choice::TablesOf(state, entries);
        Header("tables", "source-file", Choice::kTables, tables.Chosen.empty() ? Choice::kNoTable : "",
               {Closing("table", Choice::kPickFile, "table"), Closing("google", Choice::kGoogle, "google")});
        QVBoxLayout* body = Body("tables");
        // An id in the choice without a record in the library gets no row.
        for (const std::string& id : tables.Chosen)
            if (const JsonValue* record = Record(id))
                SourceRow(body, *record, {});
        if (tables.Earlier.empty())
            return;
        Dialog* self = this;
        QPointer<QtDialogWindow> w = window;
        UButton* link = Action("earlier", Choice::EarlierLink(state.ShowEarlier, tables.Earlier.size()),
                               [self, w]() -> Task<void> {
                                   if (w) {
                                       self->state.ShowEarlier = !self->state.ShowEarlier;
                                       // Posted, because the rebuild deletes the very link that
                                       // was clicked.
                                       self->PostFill();
                                   }
                                   co_return;
                               },
                               true);
        auto* linkRow = new QHBoxLayout;
        // The body's 48 and these 10 make 58, the same as the heading's margin of 20, icon of 24
        // and gap of 14, so the link starts where the heading's text does.
        linkRow->setContentsMargins(10, 2, 0, 6);
        linkRow->addWidget(link);
        linkRow->addStretch(1);
        body->addWidget(Holder(linkRow));
        // Folded, the section ends with the link, which stays to open it again.
        if (!state.ShowEarlier)
            return;
        for (const std::string& id : tables.Earlier) {
            const JsonValue* record = Record(id);
            if (!record)
                continue;
            std::vector<QWidget*> actions;
            if (in.removeSource) {
                auto remove = in.removeSource;
                // Built without Action, which would set a height of 28 and put the button among
                // those of equal width; this icon stays at 16 by 16.
                UButton* button = builder.Async(
                    "data-sources.act.remove." + id, Choice::kRemove,
                    [self, w, id, remove]() -> Task<void> {
                        Task<bool> asking = remove(id, w.data());
                        const bool removed = co_await std::move(asking);
                        // Nothing changes when the user declined, and the Dialog is not touched
                        // when the window closed during the question.
                        if (!removed || !w)
                            co_return;
                        self->ReadLibrary();
                        self->readable.erase(id);
                        // Keeps a removed id out of the choice that is handed back. The posted
                        // Fill then runs FixMain on what is left.
                        self->state.Chosen.erase(id);
                        self->PostFill();
                    },
                    std::string("close"), "", "icon");
                button->setFixedSize(16, 16);
                button->setToolTip(Choice::kRemoveTip);
                actions.push_back(button);
            }
            SourceRow(body, *record, actions);
        }
    }
};

}  // namespace

// Builds the window, waits for it to close and returns a copy of the state. The window and the
// Dialog are locals of this coroutine, so they last through the wait, which the plain pointers in
// the handlers depend on.
Task<SourcesChoice::State> SourcesDialog::Open(UiBuilder& builder, UiWindow& owner,
                                               SourcesChoice::State start, Inputs inputs) {
    std::unique_ptr<DialogWindow> made =
        Dialogs::Create(builder.Context(), Choice::kId, Choice::kTitle, false, Choice::kWidth,
                        Choice::kHeight);
    auto* window = dynamic_cast<QtDialogWindow*>(made.get());
    // The code below lays out Qt widgets in the window, so a window of another kind cannot be
    // used.
    if (!window)
        throw std::logic_error("the sources dialog needs the toolkit's windows");
    window->SetCanMinimize(false);
    window->SetCanMaximize(false);
    auto dialog = std::make_shared<Dialog>(builder, std::move(inputs));
    dialog->window = window;
    dialog->state = std::move(start);
    // Replaces whatever action the caller's state carried; it stays unless a button writes its own
    // key.
    dialog->state.Action = "cancel";
    // The earlier tables start unfolded, whatever the caller passed in.
    dialog->state.ShowEarlier = true;
    // Must come before Fill, which draws from the library and the entries.
    dialog->ReadLibrary();

    dialog->rowsPanel = new QWidget;
    dialog->rows = new QVBoxLayout(dialog->rowsPanel);
    dialog->rows->setContentsMargins(0, 0, 0, 0);
    dialog->rows->setSpacing(0);
    // Called directly, as there are no rows yet whose event could be running.
    dialog->Fill();
    TokenBox* frame = DesignKit::ListFrame(builder.Styles(), dialog->rowsPanel);
    auto* framed = new QVBoxLayout;
    framed->setContentsMargins(20, 16, 20, 16);
    framed->addWidget(frame);
    auto* scroll = new UScroll(builder, "data-sources.scroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(Holder(framed));

    QPointer<QtDialogWindow> guard(window);
    UButton* cancel = builder.Button("data-sources.cancel", Choice::kCancel, [guard] {
        // Closes without the "action" result, so the state comes back marked "cancel" even if a
        // key was written before.
        if (guard)
            guard->Close();
    }, std::nullopt, "button", "", 28);
    Dialog* raw = dialog.get();
    UButton* done = builder.Button("data-sources.done", Choice::kDone, [guard, raw] {
        raw->state.Action = "done";
        if (guard)
            guard->Close(std::string("action"));
    }, std::nullopt, "button", "primary", 28);
    done->SetPrimaryAction(true);
    QtWindow::MarkDefault(*done, true);
    for (UButton* b : {cancel, done}) {
        b->setFixedHeight(28);
        b->setMinimumWidth(88);
    }
    // Evened out on their own: they live as long as the window, while the row buttons are replaced
    // in each fill.
    DesignKit::SameWidth({cancel, done});
    auto* column = new QWidget;
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    cl->addWidget(scroll, 1);
    cl->addWidget(DesignKit::Divider(builder.Styles(), false));
    auto* footerArea = new QWidget;
    footerArea->setObjectName("data-sources.rows");
    footerArea->setContentsMargins(20, 0, 20, 0);
    cl->addWidget(footerArea);
    cl->addWidget(DesignKit::Footer(nullptr, cancel, done));
    UPanel* root = builder.Panel("data-sources.root", Choice::kTitle, column, "body");
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DataWindowChrome::Wrap(*window, builder, Choice::kId, Choice::kTitle, root, false));
    window->resize(Choice::kWidth, Choice::kHeight);

    Task<std::optional<std::string>> shown =
        AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made, owner);
    const std::optional<std::string> closed = co_await std::move(shown);
    SourcesChoice::State result = dialog->state;
    // Any close but a button's leaves the action "cancel", with the choice made so far.
    if (closed != std::string("action"))
        result.Action = "cancel";
    co_return result;
}

}  // namespace daduz
