/*
 * Connects the sources loop, the code-file reload and the marking-codes card to the open label and
 * the windows. ChooseDaduzSources runs SourcesLoop over Actions, which answers its questions from
 * the panel state, the saved choices and the connect windows. RefreshHonestFiles and AddCodeFile
 * change the code store or the label's file list, then clear StateKey and rebuild the panel. The
 * card is built once by BuildHonestCard, and its rows are made anew by each RefreshHonestCard.
 * Work that can end after the flow is gone tests a shared copy of alive_ where it has one.
 */
#include "app/data/DaduzSourcesFlow.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <set>

#include "app/data/CodeWindows.h"
#include "app/data/DataWindowsHost.h"
#include "app/data/GoogleSheetWindow.h"
#include "app/data/SourcesDialog.h"
#include "app/data/TableConnectWindow.h"
#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "core/culture/R.h"
#include "data/DaduzSourcesFile.h"
#include "data/DataWindowState.h"
#include "datapanel/CodeFileRefresh.h"
#include "datapanel/DataPanelState.h"
#include "datapanel/HonestCard.h"
#include "datapanel/MarketSources.h"
#include "datapanel/SourcesLoop.h"
#include "integrations/base/IntegrationLoads.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/NativeDialog.h"

namespace daduz {

namespace {

// The Unix epoch on the scale of UtcTicks, which counts 10,000,000 ticks a second.
constexpr int64_t kUnixTicks = 621'355'968'000'000'000;

// A record whose id is missing or not a string gives an empty id, which callers here treat as no
// source.
std::string IdOf(const JsonValue& record) {
    const JsonValue* id = record.Find("id");
    return id && id->IsString() ? id->AsString() : std::string();
}

const JsonValue* OpenTree(IDaduzSourcesOwner& owner) { return owner.LabelTree(); }

// No value means that no label is open or that its id is missing or not a string. An empty string
// id still counts as an id, unlike in IdOf.
std::optional<std::string> OpenId(IDaduzSourcesOwner& owner) {
    const JsonValue* tree = OpenTree(owner);
    const JsonValue* id = tree ? tree->Find("id") : nullptr;
    if (!id || !id->IsString())
        return std::nullopt;
    return id->AsString();
}

std::string StorePath(DataWindowsHost& host) { return host.state.ProfileFolder() + "/honest-codes.json"; }

// Opens the store again on each call, so two calls around a wait show which files came in between.
std::vector<std::string> StoreFileIds(DataWindowsHost& host) {
    std::vector<std::string> ids;
    try {
        for (const HonestFile& file : HonestCodeStore(StorePath(host)).AllFiles())
            ids.push_back(file.Id);
    } catch (const std::exception&) {
        // A store that cannot be read lists nothing new.
    }
    return ids;
}

// Turns a layout into a widget, so that each card row is one widget that RefreshHonestCard can
// delete with all it contains. The result has no parent until the caller adds it to a layout.
QWidget* Holder(QLayout* layout) {
    auto* holder = new QWidget;
    holder->setLayout(layout);
    return holder;
}

}  // namespace

// The loop's view of the flow. It owns nothing and holds the flow by reference, so the flow must
// be there for as long as the loop calls it. The label and the panel state are asked for on each
// call, as either may change between two dialogs.
class DaduzSourcesFlow::Actions final : public SourcesLoop::Actions {
  public:
    explicit Actions(DaduzSourcesFlow& flow) : f_(flow) {}

    std::optional<std::string> LabelId() override { return OpenId(f_.owner_); }
    // Empty when the panel has no chosen source, and also when the chosen record has no string id.
    std::string ChosenMain() override {
        const std::optional<JsonValue> chosen =
            f_.owner_.PanelState().ChosenSource(OpenTree(f_.owner_), f_.owner_.PanelState().Library());
        return chosen ? IdOf(*chosen) : std::string();
    }
    std::vector<std::string> Extra() override {
        const std::optional<std::string> id = LabelId();
        const std::optional<DaduzChoice> choice = id ? f_.sources_.DaduzSources(*id) : std::nullopt;
        // A label without an id, a label without a saved choice and a choice without an extra list
        // all read as no extra sources.
        return choice && choice->Extra ? *choice->Extra : std::vector<std::string>{};
    }
    std::vector<std::string> LabelFiles() override {
        std::vector<std::string> ids;
        if (const JsonValue* tree = OpenTree(f_.owner_))
            for (const HonestFile& file : f_.owner_.PanelState().LabelFiles(*tree))
                ids.push_back(file.Id);
        return ids;
    }
    Task<SourcesChoice::State> Dialog(SourcesChoice::State start) override {
        // The codes window may have just loaded a file: the dialog lists the store as it is.
        Task<void> codes = f_.owner_.CodesNow();
        co_await std::move(codes);
        DataPanelState& state = f_.owner_.PanelState();
        MarketSources* markets = &f_.owner_.PanelMarkets();
        // The library, shop and card inputs are callbacks that ask the panel again on each call,
        // while the connections are gathered once, before the dialog opens. The callbacks point
        // into the owner's state, which must outlive the dialog.
        SourcesDialog::Inputs in;
        in.library = [&state] { return state.Library(); };
        in.isShop = [markets](const std::string& id) { return markets->MarketOf(id).has_value(); };
        in.serviceOf = [markets](const std::string& id) {
            const std::optional<MarketSources::Info> info = markets->MarketOf(id);
            return info ? info->Service : std::string();
        };
        in.marketTitle = [markets](const std::string& key) { return markets->MarketTitle(key); };
        in.card = [&state, markets](const JsonValue& record) {
            // A table shows its name alone: describing 512 data sets would hash every file.
            if (!markets->MarketOf(IdOf(record)))
                return SourceCards::Card{SourceCards::Plain(state.SourceName(record)), {}};
            return state.SourceCard(record, PrintClock::Now());
        };
        // Reading is itself the test and its result is dropped. The callback has no false answer:
        // an exception thrown by Read goes on to its caller.
        in.readable = [&state](const JsonValue& record) {
            (void)state.Data().Library().Read(record);
            return true;
        };
        for (const auto& [key, status] : CodeWindows::SafeStatuses()) {
            SourcesChoice::Connection c{key, status.Shop, status.Test};
            if (status.ExpiresAt) {
                // For example, 621'355'968'600'000'000 ticks less the epoch is 600'000'000, which
                // is 60 seconds, or 00:01:00 UTC on 1 January 1970. A part of a second is dropped.
                // A connection without an expiry leaves Expires as it was constructed.
                const int64_t seconds = (status.ExpiresAt->UtcTicks() - kUnixTicks) / 10'000'000;
                c.Expires = PrintClock::LocalAt(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
            }
            c.Products = LoadsProducts(key);
            in.connections.push_back(std::move(c));
        }
        // The store as the panel's worker read it last.
        in.codeFiles = state.Codes.Files;
        in.counts = state.Codes.GtinCounts;
        IDaduzSourcesOwner* owner = &f_.owner_;
        in.refreshMarket = [markets](std::string id) { return markets->RefreshMarket(std::move(id)); };
        in.removeSource = [owner](std::string id, UiWindow* over) {
            return owner->RemovePanelSource(std::move(id), over);
        };
        in.codesWindow = f_.windows_.CanShowHonestCodes();
        Task<SourcesChoice::State> shown =
            SourcesDialog::Open(f_.host_.builder, f_.main_, std::move(start), std::move(in));
        SourcesChoice::State result = co_await std::move(shown);
        co_return result;
    }
    Task<std::optional<std::string>> ConnectTable() override {
        Task<std::optional<std::string>> connecting =
            TableConnectWindow::ConnectTable(f_.host_, false, std::nullopt, std::nullopt, std::nullopt);
        std::optional<std::string> id = co_await std::move(connecting);
        // The hook runs only when a table was connected, and before the loop gets the id.
        // ConnectGoogle keeps the same order.
        if (id && f_.connected)
            f_.connected();
        co_return id;
    }
    Task<std::optional<std::string>> ConnectGoogle() override {
        Task<std::optional<std::string>> connecting = GoogleSheetWindow::ConnectGoogle(f_.host_);
        std::optional<std::string> id = co_await std::move(connecting);
        if (id && f_.connected)
            f_.connected();
        co_return id;
    }
    Task<std::optional<std::string>> ConnectShop(std::optional<std::string> sourceId, std::string key,
                                                 bool exactKey) override {
        // A missing source id is passed on as an empty string.
        return f_.owner_.PanelMarkets().ConnectShop(sourceId.value_or(""), std::move(key), exactKey);
    }
    std::vector<std::string> ConnectionKeys() override {
        std::vector<std::string> keys;
        for (const auto& [key, status] : CodeWindows::SafeStatuses())
            keys.push_back(key);
        return keys;
    }
    bool LoadsProducts(const std::string& key) override {
        try {
            return IntegrationLoads::Read(key).Products;
        } catch (const std::exception&) {
            return true;  // an unreadable choice is the default one: everything
        }
    }
    Task<void> ConnectFresh() override { return f_.windows_.ConnectFresh(f_.main_); }
    Task<void> ShowIntegrationsFor(std::string key) override {
        return f_.windows_.ShowIntegrationsFor(f_.main_, std::move(key));
    }
    std::vector<std::string> AllCodeFiles() override { return StoreFileIds(f_.host_); }
    Task<void> ShowHonestCodesAndWait() override { return f_.windows_.ShowHonestCodesAndWait(f_.main_); }
    // Returns the failure text, or no value once the choice is stored; AddCodeFile reads the
    // result of the same call in that way.
    std::optional<std::string> Store(const std::string& labelId, const std::string& main,
                                     const std::vector<std::string>& extra,
                                     const std::vector<std::string>& files) override {
        return f_.sources_.SetDaduzSources(labelId, main, extra, files);
    }
    void Stored() override {
        f_.owner_.SourcesStored();
    }
    void Failed(const std::string& text) override { f_.owner_.ShowPanelMessage(text); }

  private:
    DaduzSourcesFlow& f_;
};

DaduzSourcesFlow::DaduzSourcesFlow(DataWindowsHost& host, QtWindow& main, IDaduzSourcesOwner& owner,
                                   DaduzSourcesFile& sources, CodeWindows& windows)
    : host_(host), main_(main), owner_(owner), sources_(sources), windows_(windows) {}

// Coroutines and button handlers hold their own shared copy of the flag, so they can still read it
// when the flow no longer exists.
DaduzSourcesFlow::~DaduzSourcesFlow() { *alive_ = false; }

Task<void> DaduzSourcesFlow::ChooseDaduzSources(std::optional<std::string> preferred) {
    // Run takes the actions by reference, so this frame keeps them until the loop has ended.
    auto actions = std::make_shared<Actions>(*this);
    Task<void> loop = SourcesLoop::Run(*actions, std::move(preferred));
    co_await std::move(loop);
}

// Asks for a replacement for the named code file, through the pickCodeFile hook if one is set and
// the native dialog otherwise. No value means that nothing was picked; an unusable path is an
// exception.
Task<std::optional<std::string>> DaduzSourcesFlow::PickCodeFile(std::string name) {
    const std::string title = CodeFileRefresh::PickTitle(name);
    std::optional<std::string> picked;
    if (pickCodeFile) {
        Task<std::optional<std::string>> asking = pickCodeFile(title);
        picked = co_await std::move(asking);
    } else {
        Task<std::optional<std::string>> asking = NativeDialog::OpenFile(
            host_.builder, &main_, title, CodeFileRefresh::kFilter, {"*.txt", "*.csv", "*.tsv", "*.pdf"},
            CodeFileRefresh::kAllFiles);
        picked = co_await std::move(asking);
    }
    if (!picked)
        co_return std::nullopt;
    // Only an absolute path passes: "/home/u/codes.txt" is returned, while "codes.txt" or an empty
    // string throws. This holds for the hook's answers too.
    if (picked->empty() || picked->front() != '/')
        throw PraloError("LOCAL_FILE_REQUIRED", "");
    co_return picked;
}

// Reloads the open label's code files, asking for a path through PickCodeFile when the run needs
// one. The outcome goes to CodeWindows as one report, whether the run succeeded or failed.
Task<void> DaduzSourcesFlow::RefreshHonestFiles() {
    const JsonValue* tree = OpenTree(owner_);
    if (!tree)
        co_return;
    // The targets are worked out before the first wait, and the label tree is not used after it.
    std::vector<CodeFileRefresh::Target> files = CodeFileRefresh::Targets(owner_.PanelState().LabelFiles(*tree));
    // The run works on a reference to the store, so the frame owns it, and it lasts even if the
    // flow goes meanwhile.
    auto store = std::make_shared<HonestCodeStore>(StorePath(host_));
    std::shared_ptr<bool> alive = alive_;
    std::string report;
    std::optional<std::string> failure;
    try {
        Task<std::string> running = CodeFileRefresh::Run(
            std::move(files), *store, [this, alive](std::string name) -> Task<std::optional<std::string>> {
                // Once the flow is gone, a request for a file is answered as if nothing had been
                // picked, without touching a member.
                if (!*alive)
                    co_return std::nullopt;
                Task<std::optional<std::string>> asking = PickCodeFile(std::move(name));
                std::optional<std::string> path = co_await std::move(asking);
                co_return path;
            });
        report = co_await std::move(running);
    } catch (const OperationCancelled&) {
        // Cancellation goes on to the caller instead of being reported as a failed load.
        throw;
    } catch (const std::exception& e) {
        failure = R::Error(&e);
    }
    // The local copy of the flag is tested before any member is used, on the failure path too.
    if (!*alive)
        co_return;
    if (failure) {
        // The files before the failing one stay reloaded; the panel is not rebuilt.
        windows_.ReportCodesFile(*failure);
        co_return;
    }
    // Emptied before the rebuild, as in AddCodeFile and SelectHonest, so that the panel call does
    // not meet the key left by the previous state.
    owner_.PanelState().StateKey.clear();
    owner_.RebuildPanel();
    RefreshHonestCard();
    windows_.ReportCodesFile(report);
}

// Finds the files added while the codes window was open by comparing the store before and after,
// then binds them to the open label. With {a, b} before and {a, b, c} after, c is new; a label
// that uses a is then stored with {a, c}.
Task<void> DaduzSourcesFlow::AddCodeFile() {
    // Must be read before the window opens, or the new files would already count as known.
    const std::vector<std::string> before = StoreFileIds(host_);
    Task<void> window = windows_.ShowHonestCodesAndWait(main_);
    co_await std::move(window);
    const std::set<std::string> known(before.begin(), before.end());
    std::vector<std::string> added;
    for (const std::string& id : StoreFileIds(host_))
        if (!known.contains(id))
            added.push_back(id);
    // Asked for only after the wait, so the files go to the label that is open now. If there is
    // none, or nothing was added, nothing is stored, but the panel is still rebuilt.
    const std::optional<std::string> labelId = OpenId(owner_);
    if (!added.empty() && labelId) {
        const JsonValue* tree = OpenTree(owner_);
        // The store call takes the main source, the extras and the files together, so the first
        // two are read back and passed again to keep them.
        const std::optional<DaduzChoice> recorded = sources_.DaduzSources(*labelId);
        std::string main = recorded ? recorded->Main : std::string();
        // The recorded main source wins. Only when it is empty does the panel's chosen source
        // stand in, and the value stays empty if there is none.
        if (main.empty())
            if (const std::optional<JsonValue> chosen =
                    owner_.PanelState().ChosenSource(tree, owner_.PanelState().Library()))
                main = IdOf(*chosen);
        std::vector<std::string> extra =
            recorded && recorded->Extra ? *recorded->Extra : std::vector<std::string>{};
        std::vector<std::string> files;
        // The tree is not null here: labelId was read from it and nothing has been awaited since.
        for (const HonestFile& file : owner_.PanelState().LabelFiles(*tree))
            files.push_back(file.Id);
        files.insert(files.end(), added.begin(), added.end());
        if (const std::optional<std::string> failed = sources_.SetDaduzSources(*labelId, main, extra, files))
            owner_.ShowPanelMessage(*failed);
    }
    owner_.PanelState().StateKey.clear();
    owner_.RebuildPanel();
}

QWidget* DaduzSourcesFlow::BuildHonestCard(QWidget* body) {
    // Rows without a box to head: the card would be shown nowhere and owned by no window.
    auto* box = body ? qobject_cast<QBoxLayout*>(body->layout()) : nullptr;
    if (!box)
        return nullptr;
    // The card starts hidden and empty, and RefreshHonestCard fills and shows it. Inserting it
    // into the box gives it a parent, which from then on owns it, and the rows layout belongs to
    // the card.
    auto* card = new QWidget;
    card->setObjectName(HonestCard::kId);
    cardRows_ = new QVBoxLayout(card);
    cardRows_->setSpacing(6);
    cardRows_->setContentsMargins(0, 0, 0, 8);
    card->hide();
    card_ = card;
    box->insertWidget(0, card);
    return card;
}

// Rebuilds the card from nothing: the old rows go first, so a card that ends up hidden keeps no
// stale rows. Without a built card it does nothing.
void DaduzSourcesFlow::RefreshHonestCard() {
    if (!card_ || !cardRows_)
        return;
    // Deleted now: the new rows take the same element ids.
    while (QLayoutItem* item = cardRows_->takeAt(0)) {
        // takeAt hands over the layout item but deletes nothing, and deleting the item would leave
        // its widget on the card, so both are deleted. The widget goes first, as it is reached
        // through the item.
        delete item->widget();
        delete item;
    }
    // A card that is not selected is treated like a label without files, so both cases end in the
    // hidden card below.
    const JsonValue* tree = owner_.PanelState().HonestSelected ? OpenTree(owner_) : nullptr;
    const std::vector<HonestFile> files = tree ? owner_.PanelState().LabelFiles(*tree) : std::vector<HonestFile>{};
    card_->setVisible(!files.empty());
    if (files.empty())
        return;
    InterfaceStyles& styles = host_.builder.Styles();
    auto text = [&styles](const char* token, const std::string& value, double size) {
        return new TokenText(styles, token, value, size);
    };
    TokenText* heading = text("Text", HonestCard::kTitle, 15);
    heading->SetBold(true);
    cardRows_->addWidget(heading);
    TokenText* line = text("TextMuted", HonestCard::kSubtitle, 12);
    line->SetWrap(true);
    cardRows_->addWidget(line);
    std::map<std::string, std::string> articles;
    // The table read on the pool; until it is in (or when it cannot be read) the products
    // go by their names, and the card is built again when it lands.
    if (const JoinedTables::Shared read = owner_.PanelTable(); read && read->Table)
        articles = HonestCard::Articles(*read->Table);
    const CodeStoreView& view = owner_.PanelState().Codes;
    for (const HonestCard::Line& l : HonestCard::Lines(files, view.GtinCounts, view.Products, articles)) {
        // An organisation is a single text across the row. Files and products get two columns, the
        // name on the left and Right aligned to the edge, in the warning colour when Warn is set.
        if (l.What == HonestCard::Line::Kind::Organisation) {
            cardRows_->addWidget(text("TextMuted", l.Text, 12));
            continue;
        }
        auto* grid = new QtGridLayout("*,Auto", "Auto");
        grid->SetTrackSpacing(8, 0);
        grid->Add(text(l.What == HonestCard::Line::Kind::File ? "Text" : "TextMuted", l.Text, 12), 0, 0);
        grid->Add(text(l.Warn ? "WarnText" : "TextMuted", l.Right, 12), 0, 1, 1, 1, {{}, Qt::AlignRight});
        QWidget* row = Holder(grid);
        // Products are indented by 10 pixels, and a file has 4 pixels above it to set it apart
        // from the lines before.
        row->setContentsMargins(l.What == HonestCard::Line::Kind::Product ? 10 : 0,
                                l.What == HonestCard::Line::Kind::File ? 4 : 0, 0, 0);
        cardRows_->addWidget(row);
    }
    // The button belongs to the card's widgets, not to the flow, so a click may come when the flow
    // is gone; the copied flag then makes it do nothing.
    std::shared_ptr<bool> alive = alive_;
    UButton* add = host_.builder.Async(HonestCard::kAddId, HonestCard::kAdd,
                                       [this, alive]() -> Task<void> {
                                           if (*alive)
                                               co_await AddCodeFile();
                                       },
                                       std::nullopt, "", "link");
    add->setFixedHeight(24);
    // Until the marking-codes window exists there is nothing to add the file with.
    add->setEnabled(windows_.CanShowHonestCodes());
    auto* addRow = new QHBoxLayout;
    addRow->setContentsMargins(0, 0, 0, 0);
    addRow->addWidget(add);
    addRow->addStretch(1);
    cardRows_->addWidget(Holder(addRow));
    cardRows_->addWidget(DesignKit::Divider(styles, false));
}

// Makes the marking codes the panel's selection in place of a source. HonestSelected must be set
// before RefreshHonestCard, which hides the card without it, and the card is brought into view
// last, once its rows exist. Both hooks may be unset.
void DaduzSourcesFlow::SelectHonest() {
    owner_.PanelState().HonestSelected = true;
    owner_.PanelState().SelectedSource.reset();
    if (clearSelection)
        clearSelection();
    owner_.PanelState().StateKey.clear();
    owner_.RefreshPanel();
    RefreshHonestCard();
    if (showCard)
        showCard();
}

}  // namespace daduz
