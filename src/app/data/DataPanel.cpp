/*
 * Builds the left data panel of a label editor, a block of source cards with draggable column rows
 * and a block of variables, and keeps both in step with the label. RefreshDataPanel gathers the
 * label, library, joined table and marking codes, makes a key of them, and then does nothing,
 * rewrites the row values or rebuilds the blocks. Table and code-store reads run on the pool and
 * come back through Landed and CodesLanded, which can refresh again. Root has to make the widgets
 * before a refresh has any effect. Posted calls and finished reads can outlast the panel, so they
 * test the shared alive_ flag first. A drop on an element or on the paper goes through DropOn,
 * which edits the label and asks for a rebuild.
 */
#include "app/data/DataPanel.h"

#include <QGraphicsOpacityEffect>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>

#include "app/data/DataPanelControls.h"
#include "app/data/DataStatus.h"
#include "app/data/DataWindowsHost.h"
#include "app/data/FieldRow.h"
#include "app/data/LibraryRecoveryWindow.h"
#include "app/data/TableViewWindow.h"
#include "barcode/BarcodeRules.h"
#include "codes/FieldCounterStore.h"
#include "codes/HonestCodeStore.h"
#include "core/base/PoolFreed.h"
#include "core/base/Guid.h"
#include "core/culture/PrintClock.h"
#include "core/culture/R.h"
#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"
#include "data/ColumnFields.h"
#include "data/DataWindowState.h"
#include "data/TableJoin.h"
#include "data/TableRefresh.h"
#include "datapanel/DataCardPlan.h"
#include "datapanel/DataCards.h"
#include "datapanel/DataPanelKey.h"
#include "datapanel/SourceMenus.h"
#include "datapanel/FieldUsers.h"
#include "datapanel/LeftBlocks.h"
#include "datapanel/RowNavigator.h"
#include "editor/EditableDocument.h"
#include "editor/EditorEngineBase.h"
#include "render/build/BarcodePolicy.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/layout/Section.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/BusySpinner.h"
#include "ui/qt/controls/HoverRow.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/layouts/RowGroups.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

// A node that is not an object, a missing member and a member of another type all give an empty
// text, so a caller cannot tell them from a member that is really empty.
std::string TextOf(const JsonValue& node, std::string_view key) {
    const JsonValue* value = node.IsObject() ? node.Find(key) : nullptr;
    return value && value->IsString() ? value->AsString() : std::string();
}

// Runs `moved` whenever a watched block moves: its order in the column may have changed.
class MoveWatch final : public QObject {
  public:
    // The parent owns the watch and takes it along when it is deleted. The same watch can be
    // installed on several blocks, as Root does with its two, because the filter does not look at
    // which one sent the event.
    MoveWatch(QObject* parent, std::function<void()> moved)
        : QObject(parent), moved_(std::move(moved)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // ParentChange counts as well: putting a block into a column gives it a new parent and a
        // new place in the order, even when its coordinates happen to stay the same and no Move is
        // sent.
        if (event->type() == QEvent::Move || event->type() == QEvent::ParentChange)
            moved_();
        // The watch observes without consuming, so the block still handles its own move.
        return false;
    }

  private:
    std::function<void()> moved_;
};

// The action strip of a card row shows while the pointer is over the row or the keyboard
// focus is inside it; otherwise it is clear (still there for the keyboard and readers).
class StripShow final : public QObject {
  public:
    // The row owns this object, and the filter goes on the row and on the buttons the strip holds
    // at this moment. A button added to the strip later would not be watched, so the strip has to
    // be filled before this is made.
    StripShow(QWidget* row, QWidget* strip) : QObject(row), row_(row), strip_(strip) {
        effect_ = new QGraphicsOpacityEffect(strip);
        // The strip takes ownership of the effect. That is why Sync tests strip_ before it touches
        // effect_, which is a plain pointer and dies with the strip.
        strip->setGraphicsEffect(effect_);
        row->installEventFilter(this);
        for (QWidget* child : strip->findChildren<QWidget*>())
            child->installEventFilter(this);
        Sync();
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Read one turn later: while these events are being delivered the focus may be on its
            // way from one button of the strip to the next, and an immediate look could blink the
            // strip off between the two. With this object as context, the call is dropped if the
            // row is deleted first.
            QTimer::singleShot(0, this, [this] { Sync(); });
            break;
        default:
            break;
        }
        return false;
    }

  private:
    void Sync() {
        if (!row_ || !strip_)
            return;
        const bool focus = strip_->isAncestorOf(QApplication::focusWidget()) ||
                           row_->isAncestorOf(QApplication::focusWidget());
        // Opacity is used instead of hiding because a hidden button drops out of the tab order,
        // and then the keyboard could not reach the strip to make it show.
        effect_->setOpacity(row_->underMouse() || focus ? 1.0 : 0.0);
    }

    QPointer<QWidget> row_;
    QPointer<QWidget> strip_;
    QGraphicsOpacityEffect* effect_;
};

// A flow that is already finished, for handlers that have to return a task although the panel is
// gone or no action has been set. Refused does the same where the answer is a bool.
Task<void> Nothing() { co_return; }
Task<bool> Refused() { co_return false; }

// The holder takes the layout and, through it, the widgets placed there. It has no parent itself
// until the caller adds it somewhere, and the caller owns it until then.
QWidget* Holder(QLayout* layout) {
    auto* holder = new QWidget;
    holder->setLayout(layout);
    return holder;
}

TokenText* Text(InterfaceStyles& styles, const char* token, const std::string& text, double size,
                bool bold = false, bool wrap = false, bool centred = false) {
    auto* t = new TokenText(styles, token, text, size);
    t->SetBold(bold);
    t->SetWrap(wrap);
    t->SetCentred(centred);
    return t;
}

}  // namespace

// state_ is built from *markets_, so markets_ has to be initialised before it. C++ follows the
// order of declaration in the class, not the order of this list, so moving the members there can
// break this. No widget is made here; Root does that on first use.
DataPanel::DataPanel(DataWindowsHost& host, DaduzSourcesFile& sources, Label label,
                     Connect connect)
    : host_(host),
      sources_(sources),
      label_(std::move(label)),
      connect_(std::move(connect)),
      markets_(std::make_unique<NoMarkets>()),
      state_(std::make_unique<DataPanelState>(host.state, sources, *markets_)),
      status_(std::make_unique<DataStatus>(host.builder)) {
    // The path is copied into both lambdas, so the load, which runs on the pool, does not reach
    // into the panel. Both are plain members and can be replaced; either one left unset turns the
    // code-store checks off.
    const std::string store = host.state.ProfileFolder() + "/honest-codes.json";
    loadCodes = [store] { return CodeStoreView::Load(HonestCodeStore(store)); };
    codesStamp = [store] { return CodeStoreView::StampOf(HonestCodeStore(store)); };
    // Kept as a member because several reads share it. It holds a bare this and relies on
    // CodesOnPool testing alive_ before the call.
    landed_ = [this](CodeStoreView view) { CodesLanded(std::move(view)); };
}

// alive_ is cleared before anything else, since timers and pool reads hold their own copy of the
// pointer and look at the flag before they use the panel. A waiter woken by the stop request then
// also sees a panel that is ending.
DataPanel::~DataPanel() {
    *alive_ = false;
    // The flows waiting for a read end now, before the sources they wait on go.
    lifetime_.request_stop();
    // A header kept shown after the panel would hand its hide to a drag state gone with it.
    for (const QPointer<QtBandDrag>& mover : movers_)
        delete mover.data();
}

// The assignment destroys the previous object, so state_ is given the new one at once, before
// anything can ask it for a source. The rebuild is posted, and it runs with the new object in
// place.
void DataPanel::SetMarkets(std::unique_ptr<MarketSources> markets) {
    markets_ = std::move(markets);
    state_->SetMarkets(*markets_);
    Rebuild();
}

// ---- Building ------------------------------------------------------------------------

QWidget* DataPanel::TitleBand(UiBuilder& builder, const std::string& id, const std::string& caption,
                              std::function<void()> click) {
    auto* row = new QWidget;
    auto* grid = new QtGridLayout("*", "Auto", row);
    UButton* button = builder.Button(id, caption, std::move(click), std::nullopt, "disclosure",
                                     "headerContent", 36);
    button->ChangeLook([](UButton::Look& look) { look.FillsWidth = true; });
    grid->Add(button, 0, 0);
    const UiDescriptor backing = Section::Backing(id + ".backing", caption);
    auto* band = new UPanel(builder.Styles(), backing, row);
    auto* holder = new QWidget;
    auto* stack = new QVBoxLayout(holder);
    // One pixel is left free under the band. BlockHeader leaves the same strip under its own
    // backing, so the bands stay apart in the same way.
    stack->setContentsMargins(0, 0, 0, 1);
    stack->setSpacing(0);
    stack->addWidget(band);
    holder->setObjectName(QString::fromStdString(id + ".band"));
    return holder;
}

// Made once and handed out again afterwards. The band is not part of a block, so a rebuild leaves
// it alone and its pointer stays valid between builds.
QWidget* DataPanel::Title() {
    if (!title_)
        title_ = TitleBand(host_.builder, kTitleId, "Данные", [this] { ToggleAll(); });
    return title_;
}

// Builds both blocks on the first call and gives the same data block later. The pointers are set
// before RebuildNow runs, because RefreshDataPanel gives up while dataBlock_ is null.
QWidget* DataPanel::Root() {
    if (!dataBlock_) {
        // The loop goes over the addresses of the two members, so one body can both store the new
        // widget and tell from the address which object name it needs.
        for (QWidget** block : {&dataBlock_, &varBlock_}) {
            *block = new QWidget;
            (*block)->setObjectName(block == &dataBlock_ ? kId : kVariablesId);
            auto* layout = new QVBoxLayout(*block);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
        }
        // Placed anew (a drop, a stored order, a reset): the gaps follow the new order.
        QPointer<QWidget> data = dataBlock_, variables = varBlock_;
        std::shared_ptr<bool> alive = alive_;
        // The answer to a move is posted because a Move arrives in the middle of a layout pass,
        // and ApplyDataBlocks changes margins and visibility, which would start another pass
        // inside it. The watch is a child of the data block but also serves the variables block,
        // so both pointers are tested.
        auto* watch = new MoveWatch(dataBlock_, [this, data, variables, alive] {
            if (*alive && data && variables)
                QTimer::singleShot(0, data, [this, alive] {
                    if (*alive)
                        ApplyDataBlocks();
                });
        });
        dataBlock_->installEventFilter(watch);
        varBlock_->installEventFilter(watch);
        // The code tool may change the store from a terminal while the window is open:
        // coming back to the program looks at its stamp again (two stats, nothing when idle).
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, dataBlock_,
                         [this, alive](Qt::ApplicationState state) {
                             if (*alive && state == Qt::ApplicationActive)
                                 CheckCodes();
                         });
        // Comes last: the build casts the layouts of both blocks and, through ApplyDataBlocks,
        // walks over them, so both have to exist by now.
        RebuildNow();
    }
    return dataBlock_;
}

// Root makes the two blocks together, so either one may be asked for first.
QWidget* DataPanel::Variables() {
    Root();
    return varBlock_;
}

QWidget* DataPanel::DataStatusArea() { return status_->Area(); }

// The first call decides the contents: a later call returns the existing scroll area and ignores
// its layers argument. The layers block may be null, and then the column holds just the two blocks
// made here.
UScroll* DataPanel::BuildDataPanel(QWidget* layers) {
    if (scroll_)
        return scroll_;
    Title();
    column_ = new QWidget;
    column_->setObjectName("editor.left.column");
    // Top-aligned, each block its own height: a header drags its block to another place.
    auto* stack = new QtStackLayout(Qt::Vertical, column_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->Add(Root());
    stack->Add(Variables());
    if (layers)
        stack->Add(layers);
    scroll_ = new UScroll(host_.builder, kScrollId);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(column_);
    // Root built the rows before the blocks had a column, and without a parent layout
    // ApplyDataBlocks uses a gap of 0. Now that the blocks stand in the column, the gaps above the
    // headers can be worked out from their real order.
    ApplyDataBlocks();
    return scroll_;
}

void DataPanel::ApplyDataPanelMode() {
    if (followLane && scroll_)
        followLane(scroll_);
}

// Makes the clickable head of one block. The toggle callback has to flip the flag and nothing
// more, as the header itself calls ApplyDataBlocks afterwards to show the result. The drag state
// comes from outside because it has to survive the header, which is deleted and made again with
// each build.
QWidget* DataPanel::BlockHeader(const std::string& id, const std::string& title, bool expanded,
                                std::function<void()> toggle, QWidget* trailing, QWidget* band,
                                BandDrag& drag) {
    auto* row = new QWidget;
    auto* grid = new QtGridLayout("*", "Auto", row);
    BandDrag* dragState = &drag;
    std::shared_ptr<bool> alive = alive_;
    UButton* header = host_.builder.Button(
        Section::HeaderId(id), title,
        [this, alive, dragState, toggle] {
            // A click that ends a drag is the drop, not a toggle.
            if (!*alive || dragState->JustDropped())
                return;
            toggle();
            ApplyDataBlocks();
        },
        std::string(expanded ? "chevron-down" : "chevron-right"), "disclosure", "headerContent", 36);
    // FillsWidth makes the whole band clickable, not just the caption.
    header->ChangeLook([](UButton::Look& look) {
        look.FillsWidth = true;
        look.IconSize = 8;
        look.IconSlot = 12;
        look.IconGap = 12;
    });
    grid->Add(header, 0, 0);
    // Put into the same grid cell as the header button, so it lies on top of it at the right edge.
    // A press on the trailing button therefore does not toggle the block.
    if (trailing)
        grid->Add(trailing, 0, 0, 1, 1, {{0, 0, 6, 0}, Qt::AlignRight | Qt::AlignVCenter});
    auto* backing = new UPanel(host_.builder.Styles(), Section::BackingDescriptor(id, title), row);
    auto* holder = new QWidget;
    holder->setObjectName(QString::fromStdString(id + ".frame"));
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 1);
    stack->setSpacing(0);
    stack->addWidget(backing);
    // Owned by the header, so a rebuild takes it away with it.
    auto* mover = new QtBandDrag(host_.builder, *header, *band, drag, [this, alive] {
        if (!*alive)
            return;
        ApplyDataBlocks();
        if (blocksMoved)
            blocksMoved();
    });
    // Reparenting ties the mover to the button it listens to. The list in movers_ holds it weakly,
    // so a mover deleted with its header turns into a null entry there instead of a dangling
    // pointer.
    mover->setParent(header);
    // Builds replace the headers and leave null entries behind; without this sweep the list would
    // grow by two with each build. The destructor walks the same list to delete the movers that
    // are still alive.
    std::erase_if(movers_, [](const QPointer<QtBandDrag>& each) { return each.isNull(); });
    movers_.emplace_back(mover);
    return holder;
}

// The add button depends on a label being open: open here means that there is a label tree, not
// that the block is unfolded. The fold state is read separately from DataExpanded.
QWidget* DataPanel::SectionHeader() {
    const bool open = label_.tree && label_.tree();
    std::shared_ptr<bool> alive = alive_;
    UButton* add = host_.builder.Async(
        "editor.left.data.sources.add", "Выбрать источники",
        [this, alive]() -> Task<void> {
            // Clicks can run after the panel has ended, since the button belongs to the window. A
            // ChooseDaduzSources handler takes precedence, and connect_ is the fallback when none
            // is set.
            if (!*alive)
                return Nothing();
            return later.ChooseDaduzSources ? later.ChooseDaduzSources(std::nullopt) : ChooseSources();
        },
        std::string("add"), "", "icon");
    add->SetWidthValue(26);
    add->SetHeightValue(26);
    add->setToolTip("Выбрать источники");
    add->setEnabled(open);
    return BlockHeader("editor.left.data.block.data", "Интеграции", state_->DataExpanded,
                       [this] { state_->DataExpanded = !state_->DataExpanded; }, add, dataBlock_,
                       dataDrag_);
}

Task<void> DataPanel::ChooseSources() { return connect_(false); }

// ---- Block states --------------------------------------------------------------------

std::vector<std::string> DataPanel::LeftBlockOrder() const {
    // Reads the order from the layout itself, so a block just dropped in another place is reported
    // there without separate bookkeeping. A widget that is neither of the two known blocks gets
    // the key for false, false. Without a column the result is empty.
    std::vector<std::string> keys;
    QLayout* layout = column_ ? column_->layout() : nullptr;
    for (int i = 0; layout && i < layout->count(); ++i)
        if (QWidget* child = layout->itemAt(i)->widget())
            keys.push_back(LeftBlocks::Key(child == dataBlock_, child == varBlock_));
    return keys;
}

// Puts the blocks into a saved order. It answers false, with the column untouched, when there is
// no column yet or when Restore gives no order for the saved value and the keys present now.
bool DataPanel::RestoreLeftBlocks(const JsonValue* saved) {
    auto* layout = column_ ? static_cast<QtStackLayout*>(column_->layout()) : nullptr;
    if (!layout)
        return false;
    const std::optional<std::vector<std::string>> order = LeftBlocks::Restore(saved, LeftBlockOrder());
    if (!order)
        return false;
    // The widgets are collected before the first one is taken out, because taking an item shifts
    // the indexes of those behind it.
    std::vector<QWidget*> blocks;
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* child = layout->itemAt(i)->widget())
            blocks.push_back(child);
    // takeAt hands over the layout item, and deleting that does not delete the widget. The blocks
    // stay alive as children of the column and are added again below.
    for (QWidget* block : blocks)
        delete layout->takeAt(layout->indexOf(block));
    for (const std::string& key : *order)
        for (QWidget* block : blocks)
            if (LeftBlocks::Key(block == dataBlock_, block == varBlock_) == key)
                layout->Add(block);
    ApplyDataBlocks();
    return true;
}

bool DataPanel::Expanded(bool variables) const {
    return variables ? state_->VariablesExpanded : state_->DataExpanded;
}

// Brings the widgets in line with the two fold flags: visibility of the rows, the chevron and the
// gap above each header. It makes no rows, so it is cheap enough to call after a toggle, a drop or
// a build, and calling it twice gives the same picture.
void DataPanel::ApplyDataBlocks() {
    if (!dataBlock_ || !varBlock_)
        return;
    // The column's blocks in order, for the gaps above the headers.
    std::vector<LeftBlocks::Block> column;
    std::vector<QWidget*> widgets;
    // A block that stands in no layout yet leaves the list empty, and its header then gets a gap
    // of 0.
    QLayout* parent = dataBlock_->parentWidget() ? dataBlock_->parentWidget()->layout() : nullptr;
    for (int i = 0; parent && i < parent->count(); ++i)
        if (QWidget* child = parent->itemAt(i)->widget()) {
            const bool data = child == dataBlock_, variables = child == varBlock_;
            // The header is one item of the layout, so a count above 1 means that the block has
            // rows under it. With a header alone the block counts as having none, folded or not.
            const bool rows = (data || variables) && child->layout()->count() > 1;
            column.push_back({LeftBlocks::Key(data, variables), Expanded(variables), rows});
            widgets.push_back(child);
        }
    for (QWidget* block : {dataBlock_, varBlock_}) {
        const bool variables = block == varBlock_;
        const bool open = Expanded(variables);
        QWidget* header = variables ? varHeader_ : dataHeader_;
        QLayout* rows = block->layout();
        // Each row shown in a shown block lays out the block and the column above it again:
        // a block of new rows is shown whole, in one layout pass. Not one that holds the
        // keyboard, which a hidden block would lose.
        int changes = 0;
        // isHidden() == open picks the children that have to flip: hidden in an open block, or
        // shown in a folded one. If the block opens with five hidden rows, changes becomes 5 and
        // the block is hidden during the update; if one row differs, it is flipped directly.
        for (int i = 0; i < rows->count(); ++i)
            if (QWidget* child = rows->itemAt(i)->widget(); child && child != header && child->isHidden() == open)
                ++changes;
        const QWidget* focus = QApplication::focusWidget();
        const bool whole = changes > 1 && block->isVisible() && !(focus && block->isAncestorOf(focus));
        if (whole)
            block->setVisible(false);
        for (int i = 0; i < rows->count(); ++i) {
            QWidget* child = rows->itemAt(i)->widget();
            if (!child)
                continue;
            // The header stays visible in a folded block, otherwise there would be nothing left to
            // click to open it again. The other children follow the flag.
            if (child != header) {
                child->setVisible(open);
                continue;
            }
            // The toggle button is recognised by its caption, so the trailing button in the same
            // header keeps its own icon. A caption changed in SectionHeader or Build has to be
            // changed here too, or the chevron stops turning.
            for (UButton* button : header->findChildren<UButton*>())
                if (button->Daduz() == "Интеграции" || button->Daduz() == "Переменные")
                    button->SetIcon(std::string(open ? "chevron-down" : "chevron-right"));
            const auto at = std::find(widgets.begin(), widgets.end(), block);
            const int top = at == widgets.end()
                                ? 0
                                : LeftBlocks::HeaderTop(column, static_cast<size_t>(at - widgets.begin()));
            // The gap goes into the margin of the header and not into the spacing of the column,
            // because it depends on the neighbours. The 1 at the bottom repeats what BlockHeader
            // set, as this call replaces the four margins together.
            header->layout()->setContentsMargins(0, top, 0, 1);
        }
        if (whole)
            block->setVisible(true);
    }
}

// The flag is taken by reference, so the change goes straight into state_, where the next build
// reads it as well.
void DataPanel::ToggleBlock(bool variables) {
    bool& open = variables ? state_->VariablesExpanded : state_->DataExpanded;
    open = !open;
    ApplyDataBlocks();
}

// The title band moves the blocks together. The new state is computed once from the three current
// ones and given to all of them, so a mixed state, say data open and variables folded, ends with
// the blocks alike instead of swapped.
void DataPanel::ToggleAll() {
    const bool layers = otherExpanded && otherExpanded();
    const bool open = LeftBlocks::TitleBandOpens(state_->DataExpanded, state_->VariablesExpanded, layers);
    state_->DataExpanded = state_->VariablesExpanded = open;
    if (setOther)
        setOther(open);
    ApplyDataBlocks();
    if (blocksMoved)
        blocksMoved();
}

// ---- Reads ---------------------------------------------------------------------------

std::optional<std::string> DataPanel::MainSource() {
    // Gives the id of the source chosen for the label. None means that no source is chosen; a
    // chosen record without an id gives an empty text instead.
    const JsonValue* tree = label_.tree ? label_.tree() : nullptr;
    const std::optional<JsonValue> source = state_->ChosenSource(tree, state_->Library());
    return source ? std::optional<std::string>(TextOf(*source, "id")) : std::nullopt;
}

// A null result has two meanings here: no source is chosen, or the read has been started and is
// still running.
JoinedTables::Shared DataPanel::ReadTable() {
    const JsonValue* tree = label_.tree ? label_.tree() : nullptr;
    const std::optional<JsonValue> source = state_->ChosenSource(tree, state_->Library());
    return source ? ReadTable(*source, tree) : nullptr;
}

// Does not wait. A cached read is returned at once; otherwise one is started and null is returned,
// and the result arrives through Landed. Calling it again meanwhile starts no second read, as
// StartRead knows the keys under way. A caller that needs the result itself uses AwaitRead.
JoinedTables::Shared DataPanel::ReadTable(const JsonValue& record, const JsonValue* label) {
    const JsonValue* tree = label ? label : (label_.tree ? label_.tree() : nullptr);
    const std::vector<JsonValue> extras = state_->ExtrasOf(tree, record, state_->Library());
    const std::string key = state_->CacheKey(record, extras);
    if (JoinedTables::Shared read = state_->Cached(key))
        return read;
    StartRead(state_->RequestFor(record, extras));
    return nullptr;
}

Task<JoinedTables::Shared> DataPanel::AwaitRead(const JsonValue& record, const JsonValue* label,
                                                std::stop_token stop) {
    // Gathered now: the label may be another when the wait ends.
    const JsonValue* tree = label ? label : (label_.tree ? label_.tree() : nullptr);
    return Await(state_->RequestFor(record, state_->ExtrasOf(tree, record, state_->Library())),
                 std::move(stop));
}

// An empty stamp means that no view has landed yet. CodesLanded writes "-" in place of an empty
// stamp, so a finished load without one is not taken for a load still to come.
bool DataPanel::CodesLoading() const {
    return codesReading_ || (loadCodes && codesStamp && state_->Codes.Stamp.empty());
}

void DataPanel::ClearReadCache() {
    // The counter works with the one stored in StartRead. A read started at clears 3 and landing
    // after a clear finds clears_ at 4, so Landed does not put its outdated tables into the cache
    // that was just emptied.
    state_->ClearReadCache();
    // A read on the pool that began before is not kept when it ends.
    ++clears_;
}

void DataPanel::RefreshPropertiesSoon() {
    std::shared_ptr<bool> alive = alive_;
    // The posted call needs a living context object. The data block serves once it exists and
    // drops the call when it is deleted; before that the application object stands in, and alive
    // guards the panel.
    QTimer::singleShot(0, dataBlock_ ? static_cast<QObject*>(dataBlock_) : qApp, [this, alive] {
        if (*alive && later.RefreshDataCards)
            later.RefreshDataCards();
    });
}

const std::optional<std::string>& DataPanel::Highlighted() const { return state_->HighlightedField; }

// Tells one open label from another, so that the panel key and the queue key change with the
// label. A documentKey callback wins. Otherwise the id, the generation of the document and the
// address of the tree are combined, which separates two labels that carry the same id. No label
// gives an empty key.
std::string DataPanel::DocumentKey(const JsonValue* label) const {
    if (!label)
        return {};
    if (label_.documentKey)
        return label_.documentKey();
    EditableDocumentBase* document = label_.document ? label_.document() : nullptr;
    return DataPanelKey::Document(TextOf(*label, "id"), document ? document->Generation() : 0,
                                  static_cast<int64_t>(reinterpret_cast<std::uintptr_t>(label)));
}

namespace {

// Parameters are taken by value because a coroutine keeps them in its frame, while references to
// the caller's locals would be gone after the first wait. A failure is passed on as a read with
// the key and a text, so Landed still finds the flight and releases its waiters.
Task<void> ReadOnPool(std::shared_ptr<bool> alive, std::function<void(JoinedTables::Read)> done,
                      std::string profile, JoinedTables::Request request) {
    JoinedTables::Read read;
    try {
        // Captured by reference: the frame holds them until the read ends, and GCC 12
        // destroys a lambda with copies in a co_await operand twice.
        read = co_await Background(
            [&profile, &request] { return JoinedTables::ReadJoined(profile, request); });
    } catch (const std::exception& failure) {
        // What the reader does not turn into its own failures (memory running out on a
        // join of the largest tables) leaves the panel usable all the same.
        read.Key = request.Key;
        read.Failure = R::Error(&failure);
    }
    // Tested after the wait, since the panel can end during it. In that case the callback is
    // skipped and the result goes with the frame.
    if (*alive)
        done(std::move(read));
}

// Stops one source when another token is triggered.
struct Relay {
    std::stop_source* to;
    void operator()() const { to->request_stop(); }
};

// Has the same shape as ReadOnPool. The callback runs after a failure too, with a default view,
// because CodesLanded has to clear codesReading_; otherwise no later check would start a read.
Task<void> CodesOnPool(std::shared_ptr<bool> alive, std::function<CodeStoreView()> load,
                       std::function<void(CodeStoreView)> done) {
    CodeStoreView view;
    try {
        view = co_await Background([&load] { return load(); });
    } catch (const std::exception&) {
        // An unreadable store shows as one: no files, no codes.
    }
    if (*alive)
        done(std::move(view));
}

}  // namespace

// Starts at most one read for a key at a time. Asking again for a key under way returns without
// doing anything, and both callers are served by the same landing.
void DataPanel::StartRead(JoinedTables::Request request) {
    if (reads_.contains(request.Key))
        return;
    // Entered before the flow starts, as Landed looks up the flight by its key. The count is
    // stored with it to show later whether the cache was cleared during the read. It also has to
    // come before the request is moved away below.
    reads_[request.Key].clears = clears_;
    std::shared_ptr<bool> alive = alive_;
    Start(ReadOnPool(
        alive, [this](JoinedTables::Read read) { Landed(std::move(read)); },
        host_.state.ProfileFolder(), std::move(request)));
}

// Gives the cached read at once or joins the read under way, starting one if needed. When the wait
// is stopped it ends with OperationCancelled, which PickMenu catches; the read itself goes on and
// can still fill the cache.
Task<JoinedTables::Shared> DataPanel::Await(JoinedTables::Request request, std::stop_token stop) {
    if (JoinedTables::Shared read = state_->Cached(request.Key))
        co_return read;
    // Either the caller's token or the panel's end stops the wait.
    std::stop_source either;
    // The relay holds a pointer to either, so either is declared first: locals are destroyed in
    // reverse order, and the callbacks are unhooked before the source they point to goes.
    std::stop_callback<Relay> ended(lifetime_.get_token(), Relay{&either});
    std::optional<std::stop_callback<Relay>> asked;
    // A default token can never be stopped and needs no second callback; the end of the panel then
    // remains the one way to cut the wait short.
    if (stop.stop_possible())
        asked.emplace(stop, Relay{&either});
    CompletionSource<JoinedTables::Shared> done;
    // The waiting task is made before done moves into the flight. From there Landed completes it,
    // while this coroutine holds the receiving end.
    auto waiting = done.Wait(either.get_token());
    // Copied because the request is moved into StartRead on the next line, and the flight is
    // looked up by the key after that.
    const std::string key = request.Key;
    StartRead(std::move(request));
    // StartRead has entered the key, or found it there. Several waiters can hang on one flight,
    // and Landed gives them the same shared result.
    reads_[key].waiters.push_back(std::move(done));
    co_return co_await std::move(waiting);
}

// Ends a flight in a fixed order: store or discard the result, release the waiters, then refresh
// if the key is the one on show. The waiters come before the refresh, so their tasks are completed
// even when the refresh goes on to start a new read.
void DataPanel::Landed(JoinedTables::Read read) {
    // Taking the flight out first frees its key. The refresh below may have to read the same key
    // again, and StartRead would refuse it while the entry stood.
    auto flight = reads_.extract(read.Key);
    const bool fresh = !flight.empty() && flight.mapped().clears == clears_;
    // Computed before the read is moved from. Both this and the copy of the key are needed after
    // the move.
    const bool shown = read.Key == shownKey_;
    const std::string key = read.Key;
    JoinedTables::Shared kept;
    if (fresh) {
        state_->Keep(std::move(read), shown);
        // Fetched back from the cache so that the waiters share the object held there and do not
        // get a copy of a large table.
        kept = state_->Cached(key);
    } else {
        // The tables of an overtaken read are handed to the pool to be freed, so that releasing
        // many rows does not hold up the interface. The waiters still get a result, but its Tables
        // member is empty.
        FreeOnPool(
            std::make_shared<std::map<std::string, TableData>>(std::move(read.Tables)));
        // A map that has been moved from is in an unspecified state; clearing it makes sure that
        // the result handed to the waiters holds no leftovers.
        read.Tables.clear();
        kept = std::make_shared<const JoinedTables::Read>(std::move(read));
    }
    if (!flight.empty())
        for (CompletionSource<JoinedTables::Shared>& waiter : flight.mapped().waiters)
            waiter.SetResult(kept);
    // A read no one waited for and the cache did not keep is freed there too.
    FreeOnPool(std::move(kept));
    // Results for a source that is no longer on show end here. They may sit in the cache, but
    // there is nothing to redraw for them.
    if (shown) {
        // A read that a clear overtook is read again by this refresh.
        state_->StateKey.clear();
        RefreshDataPanel();
        // The marking-code card names its products by the table's articles.
        if (state_->HonestSelected && later.RefreshHonestCard)
            later.RefreshHonestCard();
    }
}

// Compares the stamp of the store with that of the view in memory and reads again when they
// differ. An empty stamp in memory means that nothing has been loaded, so the first call reads
// whatever the store says. One read at a time: while codesReading_ is set, further calls return at
// once.
void DataPanel::CheckCodes() {
    if (codesReading_ || !codesStamp || !loadCodes)
        return;
    const std::string stamp = codesStamp();
    if (!state_->Codes.Stamp.empty() && stamp == state_->Codes.Stamp)
        return;
    codesReading_ = true;
    std::shared_ptr<bool> alive = alive_;
    Start(CodesOnPool(alive, loadCodes, landed_));
}

void DataPanel::CodesLanded(CodeStoreView view) {
    // Cleared first, because the refresh below calls CheckCodes, which would return early if the
    // flag were still set.
    codesReading_ = false;
    // A view of a store that changed since is read again before it shows: its counts would
    // stand as a shortage that is no longer so. A store that keeps changing shows after a few.
    const bool stale = !view.Stamp.empty() && codesStamp && loadCodes && codesStamp() != view.Stamp;
    // Counts stale views in a row and returns to 0 with the first one that matches the store.
    // While the count is within kStaleCodeReads the view is kept but not drawn and another read
    // starts; beyond it the view is drawn as it is, so a store in constant change cannot keep the
    // card waiting forever.
    staleCodes_ = stale ? staleCodes_ + 1 : 0;
    state_->Codes = std::move(view);
    if (state_->Codes.Stamp.empty())
        state_->Codes.Stamp = "-";
    if (stale && staleCodes_ <= kStaleCodeReads) {
        codesReading_ = true;
        Start(CodesOnPool(alive_, loadCodes, landed_));
        return;
    }
    // The key is emptied so that the refresh does not stop at an equal key and the cards are drawn
    // from the new view.
    state_->StateKey.clear();
    RefreshDataPanel();
    // The marking-code card is drawn from the same view: left alone it kept the counts
    // of the store as it was until another selection rebuilt it.
    if (state_->HonestSelected && later.RefreshHonestCard)
        later.RefreshHonestCard();
}

// The version of CheckCodes that can be awaited, for a caller that needs the counts before it goes
// on. It finishes at once when the view already matches the store; otherwise it ends after
// CodesLanded has taken the new view.
Task<void> DataPanel::CodesNow() {
    if (!codesStamp || !loadCodes)
        co_return;
    const std::string stamp = codesStamp();
    if (!state_->Codes.Stamp.empty() && stamp == state_->Codes.Stamp)
        co_return;
    codesReading_ = true;
    Task<void> reading = CodesOnPool(alive_, loadCodes, landed_);
    co_await std::move(reading);
}

// ---- Refreshing ----------------------------------------------------------------------

void DataPanel::Rebuild() {
    // Emptied even when nothing is posted, so the refresh that is already waiting, or the first
    // one after Root, makes a full build and does not settle for changing row values.
    state_->StateKey.clear();
    if (!dataBlock_ || rebuildPosted_)
        return;
    // Several calls in one turn of the event loop end in one build. If a drop, a highlight and a
    // connected shop each ask for it, the first posts the timer and the other two return above.
    rebuildPosted_ = true;
    std::shared_ptr<bool> alive = alive_;
    QTimer::singleShot(0, dataBlock_, [this, alive] {
        if (!*alive)
            return;
        // Reset before the refresh, so that a Rebuild asked for while it runs can post a new one
        // and is not lost.
        rebuildPosted_ = false;
        RefreshDataPanel();
    });
}

// Builds before it returns, for callers that need the new widgets right away, as SelectSource
// does. It deletes the present rows, so it must not be called straight from an event of one of
// them.
void DataPanel::RebuildNow() {
    state_->StateKey.clear();
    RefreshDataPanel();
}

void DataPanel::RefreshDataStatus(const JsonValue* label, const TableData* table, int32_t row) {
    // The row navigator needs a label, a table that has been read, and at least one column used by
    // the label. Without a used column a change of row would change nothing on the label.
    const bool navigator = label && table && !TableJoin::ColumnsUsed(label).empty();
    std::shared_ptr<bool> alive = alive_;
    status_->RefreshDataStatus(navigator, row, table ? table->Rows().size() : 0, [this, alive](int step) {
        // The button that asked is rebuilt with the status: the step runs after its click.
        QTimer::singleShot(0, status_->Area(), [this, alive, step] {
            if (*alive)
                StepRow(step);
        });
    });
}

// Moves the preview row by step within the last table read. The row is taken from state_ and not
// from the button, so two quick clicks add up. Without a label, a table or any rows there is
// nothing to step through.
void DataPanel::StepRow(int step) {
    const JsonValue* label = label_.tree ? label_.tree() : nullptr;
    const JoinedTables::Shared& read = state_->LastRead();
    if (!label || !read || !read->Table || read->Table->Rows().empty())
        return;
    const int32_t now = state_->CurrentRow(label, &*read->Table);
    state_->SetCurrentRow(label, RowNavigator::Step(now, step, read->Table->Rows().size()));
    RefreshDataPanel();
}

PrintMoment DataPanel::SampleNow() const {
    return later.SampleNow ? later.SampleNow() : PrintClock::Now();
}

// The central refresh, made to be called often. The hooks and the status run on each pass that
// gets beyond the guards; the rows are touched when the key has changed. It can be postponed by a
// drag, so a caller must not count on new widgets right after it.
void DataPanel::RefreshDataPanel() {
    if (!dataBlock_)
        return;
    // A drag whose release never came (the window lost the pointer) holds nothing up.
    if (dragging_ && (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        // Building now would delete the row being dragged. The wish is remembered, and the ended
        // action of DragActions turns it into a Rebuild once the drag is over.
        rebuildWaits_ = true;
        return;
    }
    // Nor does it pull a block's header from under the pointer: it runs once that ends.
    if ((dataDrag_.Pressed() || varDrag_.Pressed()) &&
        (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        std::shared_ptr<bool> alive = alive_;
        // Tries again 50 ms later for as long as the button is held on a header. Each try starts
        // from the top, so it works with the label and library as they are by then.
        QTimer::singleShot(50, dataBlock_, [this, alive] {
            if (*alive)
                RefreshDataPanel();
        });
        return;
    }
    if (later.StartAutomation)
        later.StartAutomation();
    const JsonValue* label = label_.tree ? label_.tree() : nullptr;
    const std::vector<JsonValue> library = state_->Library();
    // The list is a local, so the pointer is good for the length of this call and must not be
    // kept.
    if (startWatching)
        startWatching(&library);
    // The label's sources are read once for all that needs them.
    const std::optional<DaduzChoice> choice = state_->Choice(label);
    const std::optional<JsonValue> source =
        library.empty() ? std::nullopt : DataPanelState::ChosenSource(choice, library);
    std::vector<JsonValue> extras;
    JoinedTables::Shared read;
    if (source) {
        extras = JoinedTables::Extras(choice, *source, library);
        const std::string key = state_->CacheKey(*source, extras);
        // Remembered so that Landed can tell a read for the present view from one for a source the
        // user has left.
        shownKey_ = key;
        read = state_->Cached(key);
        if (!read)
            StartRead(state_->RequestFor(*source, extras));
    }
    // Three cases follow from here: no read means it is still running, a read without a table
    // means it failed, and a read with one is ready. Inputs makes the same distinction.
    const TableData* table = read && read->Table ? &*read->Table : nullptr;
    const int32_t row = label && table ? state_->CurrentRow(label, table) : 0;
    RefreshDataStatus(label, table, row);

    // The hash is part of the key, so a source whose contents changed under the same id also
    // renews the print queue. Outside print mode QueueKey is left as it was, and the first refresh
    // in that mode then sees the difference.
    const std::string queue = DocumentKey(label) + "|" +
                              (source ? TextOf(*source, "id") + TextOf(*source, "sha256") : "");
    if (later.InPrintMode && later.InPrintMode() && queue != state_->QueueKey) {
        state_->QueueKey = queue;
        if (later.RebuildQueue)
            later.RebuildQueue();
    }
    // These hooks come before the comparison of keys on purpose: the row scene, badges and cards
    // are refreshed even when the rows of this panel turn out unchanged and the method returns
    // early.
    if (later.RefreshRowScene)
        later.RefreshRowScene();
    if (later.RefreshDataBadges)
        later.RefreshDataBadges();
    if (later.RefreshDataCards)
        later.RefreshDataCards();

    // This can start a read but does not wait for it. The rows below are drawn from the view at
    // hand, and CodesLanded refreshes again with the new one.
    CheckCodes();
    const std::vector<DaduzCodes::Row> codes = state_->CodeRows(label, choice);
    std::string rowless;
    // BuildKey gives two texts: the full key and, through rowless, one without the part that
    // depends on the row. The pair shows whether the row alone has moved.
    const std::string key = state_->BuildKey(label, library, source, codes, row, DocumentKey(label),
                                             SampleNow(), &rowless);
    if (key == state_->StateKey)
        return;
    // Going from row 4 to row 5 of the same table changes the full key but not the rowless one, so
    // new values in the existing rows are enough. An emptied StateKey means that a rebuild was
    // asked for, and then the short way is closed even if the rowless keys agree.
    const bool rowStep = !state_->StateKey.empty() && rowless == state_->RowlessKey;
    state_->StateKey = key;
    state_->RowlessKey = rowless;
    const DataPanelPlan::Inputs in = Inputs(label, source, extras, read, row, codes, choice);
    if (rowStep && UpdateValues(in))
        return;
    Build(label, in);
}

// Collects what the plan is made from. The result holds pointers into the label, the read and
// state_, so it is valid while those live and must not be stored beyond the refresh that made it.
DataPanelPlan::Inputs DataPanel::Inputs(const JsonValue* label, const std::optional<JsonValue>& source,
                                        const std::vector<JsonValue>& extras,
                                        const JoinedTables::Shared& read, int32_t row,
                                        const std::vector<DaduzCodes::Row>& codes,
                                        const std::optional<DaduzChoice>& choice) {
    const PrintMoment now = SampleNow();
    DataPanelPlan::Inputs in;
    in.Label = label;
    const TableData* table = read && read->Table ? &*read->Table : nullptr;
    if (source) {
        // The middle argument says that the main read has ended without a table. While it is still
        // running the argument is false, so a source being read is not shown as a failed one.
        in.Main = state_->SourceFor(*source, read && !read->Table, now);
        for (const JsonValue& extra : extras)
            in.Extras.push_back(state_->SourceFor(extra, false, now));
        in.Table = !read ? DataPanelPlan::Read::Pending
                   : table ? DataPanelPlan::Read::Ready
                           : DataPanelPlan::Read::Failed;
        in.Joined = table;
        in.JoinMap = read ? &read->JoinMap : nullptr;
    }
    in.Row = row;
    if (label) {
        const std::vector<HonestFile> files = state_->LabelFiles(*label, choice);
        in.HasCodeFiles = !files.empty();
        in.CodeLines = DaduzCodes::CardLines(files, state_->Codes.Distinct(files));
        in.CodesRefreshable = DaduzCodes::HonestRefreshable(files);
    }
    in.CodeRows = codes;
    const CodeStoreView* view = &state_->Codes;
    // The plan asks for the first free code of a product through this function, so it does not
    // need the whole map. A product with no entry gives none, which differs from an empty code.
    in.Sample = [view](const std::string& gtin) -> std::optional<std::string> {
        const auto found = view->FirstFree.find(gtin);
        return found == view->FirstFree.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    // The notes are collected anew: they are emptied, filled by the hook through state_ and then
    // copied for the plan. Without the clear, notes of a previous label or table would remain when
    // no hook is set.
    state_->ColumnNotes.clear();
    if (later.NoteGroups)
        later.NoteGroups(*state_, label, table);
    in.ColumnNotes = state_->ColumnNotes;
    in.SelectedSource = state_->SelectedSource;
    in.HonestSelected = state_->HonestSelected;
    in.HighlightedField = state_->HighlightedField;
    in.HighlightedVariable = state_->HighlightedVariable;
    return in;
}

// The short way for a row step: keeps the widgets and changes their texts, which preserves scroll
// position, hover and focus. False means that the plan no longer matches the rows on screen and
// that the caller has to build.
bool DataPanel::UpdateValues(const DataPanelPlan::Inputs& in) {
    const DataPanelPlan::Plan plan = DataPanelPlan::Build(in);
    std::vector<const DataPanelPlan::Entry*> fields;
    for (const DataPanelPlan::Entry& e : plan.Entries)
        if (e.Type == DataPanelPlan::Kind::Field)
            fields.push_back(&e);
    if (fields.size() != fieldRows_.size())
        return false;
    // The whole list is compared before the first value is written, so a refusal leaves no
    // half-updated panel. Rows must agree in order, name and in whether they have a value: a
    // column that had one and now has none gets a different kind of row.
    for (size_t i = 0; i < fields.size(); ++i)
        if (!fieldRows_[i] || fieldRows_[i]->Name() != fields[i]->Id ||
            fieldRows_[i]->Missing() != !fields[i]->Value)
            return false;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->Value)
            fieldRows_[i]->SetValue(*fields[i]->Value);
    return true;
}

// Replaces the contents of both blocks. The old widgets are deleted at once and not at some later
// turn, so nothing up the call stack may belong to them. The handlers of the rows post their work
// with a zero timer for that reason.
void DataPanel::Build(const JsonValue* label, const DataPanelPlan::Inputs& in) {
    ++builds_;
    // The headers being dragged are about to be deleted, so no release may arrive for them.
    // Without these resets a press or a drag could seem to go on and keep holding up refreshes.
    dataDrag_.Cancel();
    varDrag_.Cancel();
    dragging_ = false;
    auto* rows = static_cast<QVBoxLayout*>(dataBlock_->layout());
    auto* varRows = static_cast<QVBoxLayout*>(varBlock_->layout());
    // The old rows go first: their ids are taken again by the new ones.
    for (QVBoxLayout* layout : {rows, varRows})
        while (QLayoutItem* item = layout->takeAt(0)) {
            // The widget is deleted apart from the item, because a layout item does not own its
            // widget.
            delete item->widget();
            delete item;
        }
    // Both lists point at the widgets just deleted and are filled again by the loop below.
    blockStarts_.clear();
    fieldRows_.clear();
    InterfaceStyles& styles = host_.builder.Styles();
    dataHeader_ = SectionHeader();
    rows->addWidget(dataHeader_);
    if (QWidget* damaged = LibraryRecoveryWindow::LibraryDamagedRow(host_))
        rows->addWidget(damaged);

    const DataPanelPlan::Plan plan = DataPanelPlan::Build(in);
    state_->ChosenColumns = plan.Columns;

    std::vector<std::string> dynamic;
    std::vector<QWidget*> fields;
    // Neighbouring field rows are gathered and added as one group. For the entries Field, Field,
    // Group, Field this gives a group of two, the header cell and a group of one.
    auto flush = [&] {
        RowGroups::Add(*rows, fields, 0);
        fields.clear();
    };
    // Flushing first keeps the order of the plan, since waiting fields belong above the new
    // widget. The returned cell, not the widget inside it, is the direct child of the block, which
    // is what blockStarts_ has to refer to for the divider search.
    auto add = [&](QWidget* widget, QMargins margin = {}) {
        flush();
        auto* cell = new QWidget;
        auto* box = new QVBoxLayout(cell);
        box->setContentsMargins(margin);
        box->setSpacing(0);
        box->addWidget(widget);
        rows->addWidget(cell);
        return cell;
    };
    std::shared_ptr<bool> alive = alive_;
    for (const DataPanelPlan::Entry& e : plan.Entries) {
        switch (e.Type) {
        case DataPanelPlan::Kind::Placeholder: {
            auto* stack = new QVBoxLayout;
            stack->setSpacing(2);
            stack->setContentsMargins(16, 16, 16, 16);
            stack->setAlignment(Qt::AlignCenter);
            stack->addWidget(new EmptyDaduzIcon(styles), 0, Qt::AlignHCenter);
            TokenText* title = Text(styles, "Text", DataPanelPlan::kNoLabel, 13, false, false, true);
            title->setObjectName("editor.left.data.nolabel");
            stack->addWidget(title);
            TokenText* hint = Text(styles, "TextMuted", DataPanelPlan::kNoLabelHint, 12, false, true, true);
            hint->setObjectName("editor.left.data.nolabel.hint");
            hint->setMaximumWidth(220);
            stack->addWidget(hint, 0, Qt::AlignHCenter);
            QWidget* placeholder = add(Holder(stack));
            placeholder->setObjectName("editor.left.data.placeholder");
            break;
        }
        case DataPanelPlan::Kind::EmptySources: {
            auto* stack = new QVBoxLayout;
            stack->setSpacing(4);
            stack->setContentsMargins(0, 0, 0, 0);
            TokenText* title = Text(styles, "Text", "Данные не подключены", 12, true, true, true);
            title->setObjectName("editor.left.data.empty");
            stack->addWidget(title);
            stack->addWidget(Text(styles, "TextMuted", "Подключите таблицу или магазин", 12, false, true, true));
            UButton* choose = host_.builder.Async(
                "editor.left.data.empty.add", "Выбрать источник",
                [this, alive]() -> Task<void> {
                    if (!*alive)
                        return Nothing();
                    return later.ChooseDaduzSources ? later.ChooseDaduzSources(std::nullopt)
                                                    : ChooseSources();
                },
                std::nullopt, "primary");
            choose->SetHeightValue(28);
            stack->addSpacing(6);
            stack->addWidget(choose, 0, Qt::AlignHCenter);
            add(new DashedBox(styles, Holder(stack), {14, 14, 14, 14}), {14, 4, 14, 4});
            break;
        }
        case DataPanelPlan::Kind::FieldButton: {
            // Copied for the click: the entry belongs to the plan, which is a local of this build
            // and long gone when the button is pressed.
            const std::string id = e.Id;
            UButton* button = host_.builder.Async(
                "editor.property.fields.source." + e.Id, e.Title,
                [this, alive, id]() -> Task<void> {
                    if (!*alive || !later.EditField)
                        return Nothing();
                    return later.EditField(id);
                });
            add(button, {14, 4, 14, 0});
            break;
        }
        case DataPanelPlan::Kind::Source: {
            // The badge of the notes goes on the main source alone; further sources joined to it
            // get none.
            QWidget* badge = e.Main && later.NoteBadge
                                 ? later.NoteBadge(WindowKit::Short(e.Id), e.Title)
                                 : nullptr;
            add(SourceRow(e, badge));
            // Collects the ids of the buttons on screen. PruneDynamic gets the list after the loop
            // together with their common prefix, so entries of sources that have left the panel do
            // not pile up.
            dynamic.push_back("editor.left.data.source.refresh." + WindowKit::Short(e.Id));
            dynamic.push_back("editor.left.data.source.more." + WindowKit::Short(e.Id));
            break;
        }
        case DataPanelPlan::Kind::Codes: {
            QWidget* badge = later.NoteBadge ? later.NoteBadge("honest", DaduzCodes::kTitle) : nullptr;
            add(CodesRow(e, badge));
            dynamic.push_back("editor.left.data.source.refresh.honest");
            dynamic.push_back("editor.left.data.source.more.honest");
            break;
        }
        case DataPanelPlan::Kind::FieldsHeader: {
            auto* stack = new QVBoxLayout;
            stack->setSpacing(0);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->addWidget(DesignKit::Divider(styles, false));
            TokenText* title = Text(styles, "Text", "Поля", 13, true);
            title->setObjectName("editor.left.data.fields");
            title->setContentsMargins(0, 12, 0, 2);
            stack->addWidget(title);
            TokenText* hint = Text(styles, "TextMuted", "Перетащите поле на этикетку", 12, false, true);
            hint->setContentsMargins(0, 0, 0, 2);
            stack->addWidget(hint);
            add(Holder(stack), {14, 12, 14, 0});
            break;
        }
        case DataPanelPlan::Kind::Group: {
            auto* grid = new QtGridLayout("22,*,Auto", "Auto");
            grid->SetTrackSpacing(8, 0);
            grid->Add(DataPanelControls::SourceTile(styles, e.Icon, 22, 13), 0, 0, 1, 1,
                      {{}, Qt::AlignVCenter});
            grid->Add(Text(styles, "Text", e.Title, 12), 0, 1, 1, 1, {{}, Qt::AlignVCenter});
            if (e.Choose) {
                const std::string id = e.Id;
                UButton* choose = host_.builder.Async(
                    "editor.left.data.group.choose." + WindowKit::Short(e.Id), "Выбрать",
                    [this, alive, id]() -> Task<void> {
                        if (!*alive)
                            return Nothing();
                        return ConnectShopThen(id);
                    },
                    std::nullopt, "", "link");
                choose->SetHeightValue(22);
                grid->Add(choose, 0, 2, 1, 1, {{}, Qt::AlignVCenter});
            }
            QWidget* header = Holder(grid);
            QWidget* cell = add(header, {14, 10, 14, 2});
            cell->setObjectName(QString::fromStdString("editor.left.data.group." + WindowKit::Short(e.Id)));
            // Remembered under the full id of the source, while the object name uses the short
            // one. SelectSource looks it up to scroll to the group, and the loop further down puts
            // a divider in front of it.
            blockStarts_[e.Id] = cell;
            break;
        }
        case DataPanelPlan::Kind::Hint: {
            TokenText* hint = Text(styles, "TextMuted", e.Title, 12, false, true);
            hint->setObjectName("editor.left.data.hint");
            add(hint, {14, 10, 14, 12});
            break;
        }
        case DataPanelPlan::Kind::Reading: {
            QWidget* spinner = BusySpinner::Line(host_.builder, "editor.left.data.reading", DataCards::kTableReading);
            add(spinner, {14, 8, 14, 8});
            break;
        }
        case DataPanelPlan::Kind::Field: {
            FieldRow* row = MakeFieldRow(e);
            // Kept in the order of the plan's field entries. UpdateValues pairs the two lists by
            // index and depends on this.
            fieldRows_.emplace_back(row);
            fields.push_back(row);
            break;
        }
        }
    }
    // Fields at the end of the plan have no later entry to push them out, so they are added here.
    flush();
    // The landed "Google Таблица" button stays until the sources dialog offers it.
    if (label && !later.ChooseDaduzSources) {
        Connect* connect = &connect_;
        add(host_.builder.Async("editor.left.data.google", "Google Таблица",
                                [connect] { return (*connect)(true); }, std::nullopt, "", "link"),
            {14, 8, 14, 8});
    }
    // Dividers before every group header, from the last child to the second.
    for (int i = rows->count() - 1; i >= 1; --i) {
        // Walking backwards keeps the remaining indexes right: a divider inserted at 6 moves what
        // lies behind it, while 5 and below stay in place. Index 0 is left out because it is the
        // header of the block.
        QWidget* child = rows->itemAt(i)->widget();
        const bool start = std::any_of(blockStarts_.begin(), blockStarts_.end(),
                                       [&](const auto& s) { return s.second == child; });
        if (start) {
            auto* divider = new QWidget;
            auto* box = new QVBoxLayout(divider);
            box->setContentsMargins(14, 8, 14, 0);
            box->addWidget(DesignKit::Divider(styles, false));
            rows->insertWidget(i, divider);
        }
    }
    host_.builder.Styles().PruneDynamic("editor.left.data.source.", dynamic);

    // The variables header is made even without a label, so the block can still be folded and
    // dragged. Its add button is told whether there is a label to add to.
    varHeader_ = BlockHeader("editor.left.data.var.block", "Переменные", state_->VariablesExpanded,
                             [this] { state_->VariablesExpanded = !state_->VariablesExpanded; },
                             VariableAddButton(label != nullptr), varBlock_, varDrag_);
    varRows->addWidget(varHeader_);
    if (label) {
        if (later.AddVariableBlock)
            later.AddVariableBlock(label, *varRows);
        else
            DefaultVariables(label, *varRows);
    }
    // New rows are added without regard to the fold flags. This call hides them in a folded block,
    // sets the chevrons and gives the fresh headers their gaps.
    ApplyDataBlocks();
    // The drop marker is passed along with the new set, so a mark shown during a drag is not wiped
    // by a build.
    if (label_.highlight)
        label_.highlight(plan.Highlight, dropMarker_);
}

// ---- Rows ----------------------------------------------------------------------------

namespace {

// A card row: the source's tile, its title with the action strip and the badge, its lines
// and its problem.
HoverRow* CardRow(UiBuilder& builder, const std::string& icon, const std::string& title,
                  const std::vector<std::string>& lines, const std::optional<std::string>& problem,
                  QWidget* actions, QWidget* badge, std::function<void()> click, bool selected) {
    InterfaceStyles& styles = builder.Styles();
    auto* grid = new QtGridLayout("32,*", "Auto");
    grid->SetTrackSpacing(8, 0);
    grid->Add(DataPanelControls::SourceTile(styles, icon, 32, 18), 0, 0, 1, 1, {{}, Qt::AlignVCenter});
    auto* stack = new QVBoxLayout;
    stack->setSpacing(1);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* head = new QtGridLayout("*,Auto,Auto", "Auto");
    TokenText* name = Text(styles, "Text", title, 13);
    name->setObjectName("title");
    head->Add(name, 0, 0, 1, 1, {{}, Qt::AlignVCenter});
    if (actions)
        head->Add(actions, 0, 1, 1, 1, {{}, Qt::AlignVCenter});
    if (badge)
        head->Add(badge, 0, 2, 1, 1, {{}, Qt::AlignVCenter});
    stack->addWidget(Holder(head));
    for (const std::string& line : lines) {
        TokenText* text = Text(styles, "TextMuted", line, 12);
        text->setObjectName("line");
        stack->addWidget(text);
    }
    if (problem) {
        TokenText* text = Text(styles, "ErrorText", *problem, 12);
        text->setObjectName("problem");
        stack->addWidget(text);
    }
    auto* content = Holder(stack);
    grid->Add(content, 0, 1, 1, 1, {{}, Qt::AlignVCenter});
    auto* row = new HoverRow(builder, std::move(click), selected, false);
    row->SetContent(Holder(grid), {8, 5, 8, 5}, {8, 2, 8, 2});
    row->setAccessibleName(QString::fromStdString(title));
    // Made last, when the strip has its buttons and sits in the row, since the constructor looks
    // for its children just once. The row owns it.
    if (actions)
        new StripShow(row, actions);
    return row;
}

}  // namespace

// Makes the card of one source. The short key goes into the ids of the widgets, the full id into
// the actions, and both are copied because the entry does not outlive the build.
QWidget* DataPanel::SourceRow(const DataPanelPlan::Entry& e, QWidget* badge) {
    const std::string key = WindowKit::Short(e.Id);
    const std::string id = e.Id;
    const bool market = e.Market;
    std::shared_ptr<bool> alive = alive_;
    auto* strip = new QWidget;
    auto* line = new QtStackLayout(Qt::Horizontal, strip);
    line->SetGap(2);
    line->setContentsMargins(0, 0, 0, 0);
    // Without a caption there is nothing to refresh, and the button is left out instead of being
    // shown disabled.
    if (e.RefreshCaption) {
        UButton* refresh = host_.builder.Async(
            "editor.left.data.source.refresh." + key, *e.RefreshCaption,
            [this, alive, id, market]() -> Task<void> {
                if (!*alive)
                    return Nothing();
                return RefreshSource(id, market);
            },
            std::string("refresh-dual"), "", "icon");
        refresh->SetWidthValue(26);
        refresh->SetHeightValue(26);
        refresh->setToolTip(QString::fromStdString(*e.RefreshCaption));
        line->Add(refresh, {{}, Qt::AlignVCenter});
    }
    // The menu opens under the button itself, known once it is made.
    auto anchor = std::make_shared<QPointer<QWidget>>();
    const std::string kind = market ? "market" : "table";
    UButton* more = host_.builder.Async(
        "editor.left.data.source.more." + key, "Ещё",
        [this, alive, anchor, kind, id]() -> Task<void> {
            if (!*alive)
                return Nothing();
            // The shared pointer is read at the time of the click, when it has been filled with
            // the button. A button deleted since then gives null instead of a dangling pointer.
            return SourceMenu(*anchor, kind, id);
        },
        std::string("more"), "", "icon");
    *anchor = more;
    more->SetWidthValue(26);
    more->SetHeightValue(26);
    more->setToolTip("Ещё");
    line->Add(more, {{}, Qt::AlignVCenter});
    HoverRow* row = CardRow(host_.builder, e.Icon, e.Title, e.Lines, e.Problem, strip, badge,
                            [this, alive, id] {
                                // SelectSource rebuilds at once and would delete this row inside
                                // its own click. The post lets the click end first.
                                QTimer::singleShot(0, dataBlock_, [this, alive, id] {
                                    if (*alive)
                                        SelectSource(id);
                                });
                            },
                            e.Selected);
    row->setObjectName(QString::fromStdString("editor.left.data.source." + key));
    if (e.Tip)
        row->setToolTip(QString::fromStdString(*e.Tip));
    return row;
}

// The card of the marking codes is built like a source card, with two differences: its refresh
// button is shown disabled when there is nothing to refresh, and its actions carry no source id,
// because the card stands for all code files of the label.
QWidget* DataPanel::CodesRow(const DataPanelPlan::Entry& e, QWidget* badge) {
    std::shared_ptr<bool> alive = alive_;
    auto* strip = new QWidget;
    auto* line = new QtStackLayout(Qt::Horizontal, strip);
    line->SetGap(2);
    line->setContentsMargins(0, 0, 0, 0);
    UButton* refresh = host_.builder.Async(
        "editor.left.data.source.refresh.honest", DaduzCodes::kRefresh,
        [this, alive]() -> Task<void> {
            if (!*alive || !later.RefreshHonestFiles)
                return Nothing();
            return later.RefreshHonestFiles();
        },
        std::string("refresh-dual"), "", "icon");
    refresh->SetWidthValue(26);
    refresh->SetHeightValue(26);
    refresh->setEnabled(e.Refreshable);
    // Shown also while the button is disabled.
    refresh->setToolTip(e.Refreshable ? QString(DaduzCodes::kRefresh)
                                      : QString(SourceMenus::kNothingToRefresh));
    // Qt shows tooltips in an inactive window for a widget with this attribute, so the hint is
    // also there while another window is in front.
    refresh->setAttribute(Qt::WA_AlwaysShowToolTips);
    line->Add(refresh, {{}, Qt::AlignVCenter});
    auto anchor = std::make_shared<QPointer<QWidget>>();
    UButton* more = host_.builder.Async(
        "editor.left.data.source.more.honest", "Ещё",
        [this, alive, anchor]() -> Task<void> {
            if (!*alive)
                return Nothing();
            return SourceMenu(*anchor, "codes", "");
        },
        std::string("more"), "", "icon");
    *anchor = more;
    more->SetWidthValue(26);
    more->SetHeightValue(26);
    more->setToolTip("Ещё");
    line->Add(more, {{}, Qt::AlignVCenter});
    HoverRow* row = CardRow(host_.builder, e.Icon, e.Title, e.Lines, std::nullopt, strip, badge,
                            [this, alive] {
                                QTimer::singleShot(0, dataBlock_, [this, alive] {
                                    if (*alive && later.SelectHonest)
                                        later.SelectHonest();
                                });
                            },
                            e.Selected);
    row->setObjectName("editor.left.data.source.honest");
    row->setToolTip(QString::fromStdString(DaduzCodes::kTip));
    return row;
}

// Selecting a source ends the selection of the marking codes, as the two share one place. The
// codes card is told first, then the panel is built with the new selection.
void DataPanel::SelectSource(const std::string& id) {
    state_->HonestSelected = false;
    state_->SelectedSource = id;
    if (later.RefreshHonestCard)
        later.RefreshHonestCard();
    // The immediate form is needed here: the lookup below has to find the widgets of the new
    // build, not those about to be deleted. An id without a group header has no entry, and then
    // the view does not scroll.
    RebuildNow();
    const auto start = blockStarts_.find(id);
    if (scroll_ && start != blockStarts_.end() && start->second)
        scroll_->ensureWidgetVisible(start->second, 0, 0);
}

// Makes the actions of one draggable row. They work together through dragging_, dropMarker_ and
// rebuildWaits_: over sets the first two on each move, ended clears them and makes up for a
// refresh that was held back, and drop acts after the release.
FieldRow::Actions DataPanel::DragActions(const std::string& name) {
    FieldRow::Actions actions;
    std::shared_ptr<bool> alive = alive_;
    // A marking code needs a matrix symbol of its own: never a chip in a typed text.
    const bool honest = name.rfind(FieldDrop::kHonestPrefix, 0) == 0;
    actions.over = [this, alive, honest](QPoint global) {
        if (!*alive || !label_.dropTarget)
            return false;
        dragging_ = true;
        // Over a text being typed the field goes into the typing, not onto the element.
        const bool typing = !honest && label_.editedTextAt && label_.editedTextAt(global);
        const std::optional<FieldDrop::Target> target =
            typing ? std::nullopt : label_.dropTarget(global);
        // The marker has three forms: empty when the field cannot be dropped here, the id of the
        // element under the pointer, or "$paper" for a place on the label with no element.
        const std::string marker = !target ? "" : target->element ? *target->element : "$paper";
        // Moves come in great number, and the highlight searches the label for its objects, so it
        // is redone just when the target has changed.
        if (marker != dropMarker_) {
            dropMarker_ = marker;
            Highlight();
        }
        // Typing counts as a valid target although it sets no marker, because the text being
        // edited takes the field at its cursor.
        return typing || target.has_value();
    };
    actions.ended = [this, alive] {
        if (!*alive)
            return;
        dragging_ = false;
        if (!dropMarker_.empty()) {
            dropMarker_.clear();
            Highlight();
        }
        // A refresh that came during the drag returned without building; it is made up for here.
        // The flag is cleared first, so one held-back refresh leads to one rebuild.
        if (rebuildWaits_) {
            rebuildWaits_ = false;
            Rebuild();
        }
    };
    // The marking code a row shows goes nowhere but the screen.
    actions.drop = [this, alive, name, honest](QPoint global, const std::string& shown) {
        if (!*alive)
            return;
        const std::string value = honest ? std::string() : shown;
        auto act = [this, name, value, global] { DropField(name, value, global); };
        // The drop changes the label and rebuilds the panel: after the release is done.
        QTimer::singleShot(0, dataBlock_, [this, alive, act] {
            if (!*alive)
                return;
            // When run is set the edit goes through it, so the host can wrap the change in its own
            // handling; without it the edit is made directly.
            if (label_.run)
                label_.run(act);
            else
                act();
        });
    };
    actions.click = [this, alive, name] {
        if (*alive)
            Click(name);
    };
    actions.typing = [this, alive] { return *alive && label_.editingText && label_.editingText(); };
    return actions;
}

FieldRow* DataPanel::MakeFieldRow(const DataPanelPlan::Entry& e) {
    const bool honest = e.Id.rfind(FieldDrop::kHonestPrefix, 0) == 0;
    FieldRow::Look look;
    look.Caption = e.Caption.value_or(e.Title);
    look.Value = e.Value;
    look.Uses = e.Uses;
    look.Note = e.Note;
    look.Selected = e.Selected;
    FieldRow::Actions actions;
    // A row without a value gets no drag, drop or click actions. It can still have the menu and
    // the double click set below.
    if (e.Value)
        actions = DragActions(e.Id);
    std::shared_ptr<bool> alive = alive_;
    const std::string column = e.Id;
    const bool missing = !e.Value;
    const int64_t uses = e.Uses;
    // A marking-code row has no menu.
    if (!honest && !ColumnFields::MenuItems(missing, {}, static_cast<int>(uses)).empty()) {
        actions.menu = [this, alive, column, missing, uses] {
            if (!*alive)
                return;
            QWidget* anchor = nullptr;
            // The row is looked up by name when the menu is asked for, because this function is
            // made before the row exists. Null is passed on if no row has that name.
            for (FieldRow* row : dataBlock_->findChildren<FieldRow*>())
                if (row->Name() == column)
                    anchor = row;
            QPointer<QWidget> at = anchor;
            QTimer::singleShot(0, dataBlock_, [this, alive, at, column, missing, uses] {
                if (*alive)
                    Start(FieldMenu(at, column, missing, uses));
            });
        };
    }
    // The fields a double click edits: the label's marking-code fields, or the column's.
    const JsonValue* label = label_.tree ? label_.tree() : nullptr;
    // A marking-code row collects all marking-code fields of the label, whichever product the row
    // is for; a column row collects those bound to its own column. With none found no double click
    // is set, so the row does not offer an edit that has nothing to open.
    std::vector<std::string> bound;
    for (const JsonValue* variable : label ? DocumentFields::List(*label) : std::vector<const JsonValue*>{})
        if (honest ? DocumentFields::IsHonestSign(*variable)
                   : DocumentFields::IsColumn(*variable) && TextOf(*variable, "column") == column)
            bound.push_back(TextOf(*variable, "id"));
    if (!bound.empty())
        actions.doubleClick = [this, alive, bound] {
            QTimer::singleShot(0, dataBlock_, [this, alive, bound] {
                if (*alive && later.EditBoundFields)
                    Start(later.EditBoundFields(bound));
            });
        };
    auto* row = new FieldRow(host_.builder, e.Id, look, std::move(actions));
    row->setObjectName(QString::fromStdString("editor.left.data.field." + e.Id));
    if (e.Tip)
        row->setToolTip(QString::fromStdString(*e.Tip));
    return row;
}

// A second click on the same name takes the highlight away. Field and variable exclude each other:
// setting one resets the other, so Highlight has a single subject.
void DataPanel::Click(const std::string& name) {
    if (name.rfind(FieldDrop::kVariablePrefix, 0) == 0) {
        const std::string id = name.substr(FieldDrop::kVariablePrefix.size());
        state_->HighlightedVariable =
            state_->HighlightedVariable == id ? std::nullopt : std::optional<std::string>(id);
        state_->HighlightedField.reset();
        Rebuild();
        // The keyboard follows into the open row, so Delete takes its variable.
        FocusOpenVariable();
        return;
    }
    state_->HighlightedField =
        state_->HighlightedField == name ? std::nullopt : std::optional<std::string>(name);
    state_->HighlightedVariable.reset();
    Rebuild();
}

// Marks on the label the objects that use the chosen field or variable. With nothing chosen, or no
// label, the set is empty and is still passed on, which removes the previous marks. The drop
// marker travels with it.
void DataPanel::Highlight() {
    if (!label_.highlight)
        return;
    const JsonValue* tree = label_.tree ? label_.tree() : nullptr;
    std::set<std::string> ids;
    if (tree && state_->HighlightedField) {
        const std::string& name = *state_->HighlightedField;
        // The part behind the prefix names the codes looked for, and other names are searched as
        // columns. The prefix has to go before the search, as the label does not store it.
        const std::string honest(FieldDrop::kHonestPrefix);
        const std::vector<std::string> found =
            name.rfind(honest, 0) == 0 ? DaduzCodes::ObjectsUsingCodes(*tree, name.substr(honest.size()))
                                       : FieldUsers::ObjectsUsing(*tree, name);
        ids.insert(found.begin(), found.end());
    } else if (tree && state_->HighlightedVariable) {
        const std::vector<std::string> found =
            FieldUsers::ObjectsUsingField(*tree, *state_->HighlightedVariable);
        ids.insert(found.begin(), found.end());
    }
    label_.highlight(std::move(ids), dropMarker_);
}

void DataPanel::ShowMessage(const std::string& text) { status_->ShowDataMessage(text); }

const std::string& DataPanel::Message() const { return status_->Message(); }

// ---- Drops and picks -----------------------------------------------------------------

bool DataPanel::DropField(const std::string& name, const std::string& value, QPoint global) {
    const bool honest = name.rfind(FieldDrop::kHonestPrefix, 0) == 0;
    if (!honest && label_.editedTextAt && label_.editedTextAt(global))
        return label_.dropIntoEditedText && label_.dropIntoEditedText(global, name, value);
    EditableDocumentBase* document = label_.document ? label_.document() : nullptr;
    const std::optional<FieldDrop::Target> target =
        document && label_.dropTarget ? label_.dropTarget(global) : std::nullopt;
    return target && DropOn(name, value, *target);
}

// Applies a field to an element or to the paper. The change is tried on a copy first, then made
// for real through the engine or, without one, through the document. It needs an open document
// with a view.
bool DataPanel::DropOn(const std::string& name, const std::string& value,
                       const FieldDrop::Target& target) {
    EditableDocumentBase* document = label_.document ? label_.document() : nullptr;
    if (!document || !document->View())
        return false;
    if (name.rfind(FieldDrop::kHonestPrefix, 0) == 0)
        return DropCodesOn(name.substr(FieldDrop::kHonestPrefix.size()), target);
    EditorEngineBase* engine = label_.engine ? label_.engine() : nullptr;
    FieldDrop::Request request;
    request.name = name;
    request.value = value;
    request.target = target;
    if (engine) {
        // The new text element is made once and kept in the request. The trial and the real edit
        // then insert the same element with the same id, so the id to select that the trial
        // reports is also right afterwards.
        request.newText = engine->NewElement("text");
    } else {
        request.newText = JsonValue::MakeObject();
        request.newText.Set("id", JsonValue::String(Guid::New().Hyphenated()));
        request.newText.Set("kind", JsonValue::String("text"));
    }
    // Barcode columns are checked against the table the panel read; none while it reads.
    const JoinedTables::Shared& read = state_->LastRead();
    request.table = read && read->Table ? &*read->Table : nullptr;
    request.barcodes.encode = [](const JsonValue& element) { BarcodeRules::Encode(element); };
    request.barcodes.title = [](std::string_view kind) { return BarcodePolicy::Title(kind); };
    // The label as it was before the drop: a variable the drop makes is not in it yet and
    // shows its start.
    auto before = std::make_shared<const JsonValue>(*document->View());
    // The moment is fixed when the lambda is made, so the values asked for in the trial and in the
    // edit agree even if a second passes between them.
    request.variableValue = [before, now = SampleNow()](const JsonValue& variable) {
        return VariableSettings::Value(*before, variable, FieldCounterStore::Default(), now);
    };

    // A trial on a copy: a refusal leaves the history as it was.
    JsonValue trial = *document->View();
    const FieldDrop::Outcome outcome = FieldDrop::Apply(trial, request);
    // A refusal is reported if it has a text and passes silently otherwise. Nothing has been
    // edited at this point, so there is no step to undo.
    if (!outcome.changed) {
        if (!outcome.message.empty())
            host_.state.Message(outcome.message);
        return false;
    }
    // The request is captured by reference, so the edit has to be carried out before this method
    // returns.
    auto edit = [&request](JsonValue& tree) { FieldDrop::Apply(tree, request); };
    if (engine) {
        engine->Edit(edit);
        // Selection follows the edit, because a newly dropped text is not in the document before
        // it.
        engine->Select(outcome.select);
    } else {
        document->Edit(edit, std::nullopt);
    }
    host_.state.Message(outcome.message);
    state_->StateKey.clear();
    // The marks are set now, for the label as it has just become, since Rebuild is posted and runs
    // a turn later.
    Highlight();
    Rebuild();
    return true;
}

// Gives the value of a column in the current preview row. An unread table, a table without rows
// and an unknown column give an empty text, the same as an empty cell.
std::string DataPanel::RowValue(const std::string& column) {
    const JsonValue* label = label_.tree ? label_.tree() : nullptr;
    const JoinedTables::Shared& read = state_->LastRead();
    if (!label || !read || !read->Table || read->Table->Rows().empty())
        return {};
    const std::map<std::string, std::string> values =
        TableJoin::RowValues(*read->Table, state_->CurrentRow(label, &*read->Table));
    const auto found = values.find(column);
    return found == values.end() ? std::string() : found->second;
}

std::vector<FieldPicks::Group> DataPanel::PickGroups(const std::string& elementId,
                                                     const std::string& slot) {
    const JsonValue* tree = label_.tree ? label_.tree() : nullptr;
    if (!tree)
        return {};
    // May stay null when the id is not found; an empty object is then passed on, and the groups
    // are made as for an element without properties.
    const JsonValue* element = nullptr;
    if (const JsonValue* elements = tree->Find("elements"); elements && elements->IsArray())
        for (const JsonValue& e : elements->Items())
            if (e.IsObject() && TextOf(e, "id") == elementId)
                element = &e;
    DataCardPlan::Inputs in;
    in.Document = tree;
    const std::vector<JsonValue> library = state_->Library();
    std::vector<std::string> extras;
    JoinedTables::Shared read;
    if (const std::optional<JsonValue> record = state_->ChosenSource(tree, library)) {
        in.HasSource = true;
        in.SourceName = state_->SourceName(*record);
        // Starts a read if none is cached, and then the groups come without the table's columns.
        // PickMenu waits for the read beforehand to avoid that.
        read = ReadTable(*record, tree);
        in.Table = read && read->Table ? &*read->Table : nullptr;
        if (read)
            in.JoinMap = read->JoinMap;
        for (const JsonValue& extra : state_->ExtrasOf(tree, *record, library)) {
            // extras and SetNames are filled side by side: the list keeps the order of the joined
            // sources, the map gives each id its name.
            extras.push_back(TextOf(extra, "id"));
            in.SetNames[extras.back()] = state_->SourceName(extra);
        }
        in.Row = in.Table ? state_->CurrentRow(tree, in.Table) : 0;
    }
    in.Codes = state_->CodeRows(tree);
    return FieldPicks::Groups(*tree, element ? *element : JsonValue::MakeObject(), slot,
                              DataCardPlan::MenuOffer(in, extras));
}

// Puts a chosen field into an element. A text editor may take it first through insertPicked;
// otherwise it goes the way of a drop. The result says whether the field was taken by one of the
// two.
bool DataPanel::Pick(const std::string& elementId, const std::string& key) {
    EditableDocumentBase* document = label_.document ? label_.document() : nullptr;
    if (!document || !document->View())
        return false;
    bool taken = false;
    // Captures locals and parameters by reference, and taken is returned right after the call. So
    // run has to carry the action out before it returns and may not post it for later.
    const std::function<void()> act = [this, &taken, &elementId, &key] {
        const std::string value = RowValue(key);
        if (label_.insertPicked && label_.insertPicked(elementId, key, value)) {
            taken = true;
            return;
        }
        // The element is named outright, so the target needs no real position and gets 0, 0.
        taken = DropOn(key, value, FieldDrop::Target{elementId, 0, 0});
    };
    if (label_.run)
        label_.run(act);
    else
        act();
    return taken;
}

}  // namespace daduz

namespace daduz {

// Forwards to the handler set from outside. Without one the task is already finished, so the Async
// button that awaits it does not stay busy.
Task<void> DataPanel::SourceMenu(QPointer<QWidget> anchor, std::string kind, std::string id) {
    if (!sourceMenu)
        return Nothing();
    return sourceMenu(std::move(anchor), std::move(kind), std::move(id));
}

// Without a handler the answer is false: nothing was removed.
Task<bool> DataPanel::RemoveSource(std::string id, UiWindow* owner) {
    if (!removeSource)
        return Refused();
    return removeSource(std::move(id), owner);
}

Task<void> DataPanel::FieldMenu(QPointer<QWidget> anchor, std::string column, bool missing,
                                int64_t uses) {
    if (!fieldMenu)
        return Nothing();
    return fieldMenu(std::move(anchor), std::move(column), missing, uses);
}

// Waits for the table, offers the fields in a menu and applies the choice. The texts are taken by
// value because they are used after the waits, and the anchor is held weakly because the widget
// can be deleted during them.
Task<void> DataPanel::PickMenu(QWidget* at, std::string elementId, std::string slot) {
    QPointer<QWidget> anchor = at;
    // The menu offers the table's columns: it waits for the read instead of offering none.
    const JsonValue* tree = label_.tree ? label_.tree() : nullptr;
    if (std::optional<JsonValue> record = tree ? state_->ChosenSource(tree, state_->Library()) : std::nullopt) {
        // The result itself is not used. Once the read has landed, PickGroups finds it in the
        // cache under the same key.
        Task<JoinedTables::Shared> reading = AwaitRead(*record, tree);
        try {
            co_await std::move(reading);
        } catch (const OperationCancelled&) {
            co_return;  // the panel went
        }
    }
    const std::vector<FieldPicks::Group> groups = PickGroups(elementId, slot);
    // The menu needs a Qt window as its owner. With any other kind of owner, a deleted anchor or
    // nothing to offer, the flow ends without a menu.
    auto* owner = dynamic_cast<QtWindow*>(&host_.owner);
    if (groups.empty() || !anchor || !owner)
        co_return;
    // Headings and items as a pick menu: "#" makes a heading.
    std::vector<std::pair<std::string, std::string>> choices;
    for (const FieldPicks::Group& group : groups) {
        // A separator goes between groups but not before the first. Two groups with two items and
        // one item give six entries: heading, item, item, separator, heading, item.
        if (!choices.empty())
            choices.emplace_back("-", "");
        choices.emplace_back("#" + group.title, group.title);
        for (const FieldPicks::Item& item : group.items)
            choices.emplace_back(item.key, "    " + item.text);
    }
    std::shared_ptr<bool> alive = alive_;
    const std::optional<std::string> chosen = co_await DataWindowChrome::Pick(
        *owner, *anchor, host_.builder, "editor.property.data.menu", std::move(choices), std::nullopt);
    if (!*alive)
        co_return;
    // Closing the menu without a choice gives the keyboard back to the text being edited, so
    // typing can go on where it stopped.
    if (!chosen) {
        if (label_.refocusEditedText)
            label_.refocusEditedText();
        co_return;
    }
    Pick(elementId, *chosen);
}

// Markets and table files are refreshed by different services, and the flag picks one. The id is
// taken by value, since it has to last until the awaited refresh ends.
Task<void> DataPanel::RefreshSource(std::string id, bool market) {
    if (market)
        co_await markets_->RefreshMarket(id);
    else
        co_await TableRefresh::RefreshTableFile(host_.state, id);
}

// The flag is copied into the frame before the wait, because afterwards the panel may be gone and
// its members with it. No result means that no shop was connected, and the panel stays as it is.
Task<void> DataPanel::ConnectShopThen(std::string id) {
    std::shared_ptr<bool> alive = alive_;
    const std::optional<std::string> connected = co_await markets_->ConnectShop(id, "ozon", false);
    if (*alive && connected)
        Rebuild();
}

}  // namespace daduz
