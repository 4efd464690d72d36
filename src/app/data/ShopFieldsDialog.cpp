/*
 * Lets the user choose which characteristics and goods of a shop to take, and which barcode to use
 * for goods that have several. Open builds one window with two tabs: FieldsDialog keeps the chosen
 * fields and the result, ShopGoodsTab the switched-off goods and picked barcodes. A change in the
 * goods ends in ShopGoodsTab::Paint, which calls back into GoodsChanged; a change in the fields
 * ends in Fill. Both lead to Check, which sets the problem text and the save button. Save stores
 * the result, and Open returns it once the window has closed.
 */
#include "app/data/ShopFieldsDialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "integrations/registry/IntegrationsView.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/PickEntries.h"
#include "ui/qt/controls/ChoiceMark.h"
#include "ui/qt/controls/HoverRow.h"
#include "ui/qt/controls/ListColumnRows.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

// A row's id is this prefix and its place in the shown list, such as "data-shop.goods.p.0". Fill
// prunes the styles under the same prefix.
constexpr const char* kRowPrefix = "data-shop.goods.p.";
constexpr size_t kTextLimit = 200;

// Texts from the marketplace on one plain line: no controls, no direction marks, cut.
std::string Plain(const std::string& text) { return IntegrationsView::Plain(text, kTextLimit); }

// The new widget takes ownership of the layout, and the widgets laid out in it become its
// children.
QWidget* Holder(QLayout* layout) {
    auto* holder = new QWidget;
    holder->setLayout(layout);
    return holder;
}

TokenText* Text(InterfaceStyles& styles, const char* token, const std::string& text, double size) {
    return new TokenText(styles, token, text, size);
}

UButton* Link(UiBuilder& builder, const std::string& id, const std::string& caption,
              std::function<void()> click) {
    UButton* link = builder.Button(id, caption, std::move(click), std::nullopt, "button", "link", 22);
    link->setFixedHeight(22);
    return link;
}

}  // namespace

// Builds the controls and calls Fill last, because Fill and the Paint at its end use the rows
// panel, the counters and the warning bar. Paint also calls `changed`, so the callback runs once
// before the constructor has returned and its owner must be ready for that.
ShopGoodsTab::ShopGoodsTab(UiBuilder& builder, QtWindow& owner, std::vector<ShopProduct> products,
                           const ShopChoice& initial, std::function<void()> changed)
    : builder_(builder),
      owner_(owner),
      products_(std::move(products)),
      changed_(std::move(changed)),
      off_(initial.Off),
      barcodes_(initial.Barcodes) {
    // index_, shown_ and folded_ all refer to products by position, so the order of products_ must
    // not change afterwards. If a key occurs twice, the later product is the one found.
    for (size_t i = 0; i < products_.size(); ++i)
        index_[products_[i].Key] = i;
    InterfaceStyles& styles = builder_.Styles();
    // The handlers below hold a copy of this flag and test it before they touch `this`, since a
    // control can call back after the tab has gone.
    std::shared_ptr<bool> alive = alive_;

    root_ = new QWidget;
    auto* rootLayout = new QVBoxLayout(root_);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    search_ = builder_.Field("data-shop.goods.search", "Поиск по артикулу или названию");
    search_->SetPlaceholder("Поиск по артикулу или названию");
    QObject::connect(search_, &UField::TextPropertyChanged, root_, [this, alive] {
        if (*alive)
            Fill();
    });
    auto* top = new QVBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(10);
    top->addWidget(search_);

    auto* navGrid = new QtGridLayout("Auto,Auto,*,Auto,Auto", "Auto");
    navGrid->SetTrackSpacing(10, 0);
    navGrid->Add(Text(styles, "Text", "Выберите один штрихкод", 13), 0, 0, 1, 1, {{}, Qt::AlignVCenter});
    navCount_ = Text(styles, "WarnText", "", 13);
    navCount_->setObjectName("data-shop.goods.nav.count");
    navGrid->Add(navCount_, 0, 1, 1, 1, {{}, Qt::AlignVCenter});
    UButton* previous = builder_.Button("data-shop.goods.nav.previous", "Предыдущий товар без штрихкода",
                                        [this, alive] { if (*alive) Step(-1); },
                                        std::string("chevron-up"), "icon", "", 22);
    UButton* next = builder_.Button("data-shop.goods.nav.next", "Следующий товар без штрихкода",
                                    [this, alive] { if (*alive) Step(+1); },
                                    std::string("chevron-down"), "icon", "", 22);
    for (UButton* b : {previous, next})
        b->setFixedSize(22, 22);
    navGrid->Add(previous, 0, 3, 1, 1, {{}, Qt::AlignVCenter});
    navGrid->Add(next, 0, 4, 1, 1, {{}, Qt::AlignVCenter});
    navBar_ = new TokenBox(styles, "WarnBack", std::string("WarnLine"), 8, Holder(navGrid));
    navBar_->setObjectName("data-shop.goods.nav");
    navBar_->SetPadding(10, 4, 10, 4);
    top->addWidget(navBar_);
    top->addSpacing(10);

    auto* head = new QVBoxLayout;
    head->setContentsMargins(2, 0, 2, 4);
    head->setSpacing(0);
    auto* headGrid = new QtGridLayout("Auto,Auto,*", "Auto");
    headGrid->SetTrackSpacing(12, 0);
    headGrid->Add(Link(builder_, "data-shop.goods.all", "Выбрать все", [this, alive] { if (*alive) AllOn(); }),
                  0, 0, 1, 1, {});
    headGrid->Add(Link(builder_, "data-shop.goods.none", "Снять все", [this, alive] { if (*alive) AllOff(); }),
                  0, 1, 1, 1, {});
    selectedCount_ = Text(styles, "TextMuted", "", 12);
    selectedCount_->setObjectName("data-shop.goods.count");
    headGrid->Add(selectedCount_, 0, 2, 1, 1, {{}, Qt::AlignRight | Qt::AlignVCenter});
    head->addWidget(Holder(headGrid));
    const std::vector<ShopBulkOption> options = ShopGoods::BulkOptions(products_);
    // Without options the row is left out and there is no bulk button, which is why ApplyBulk
    // tests bulk_ before it sets the caption.
    if (!options.empty()) {
        auto* bulkRow = new QHBoxLayout;
        bulkRow->setContentsMargins(2, 4, 2, 8);
        bulkRow->setSpacing(10);
        bulkRow->addWidget(Text(styles, "Text", "Подбор по началу штрихкода", 13), 0, Qt::AlignVCenter);
        bulk_ = builder_.Async("data-shop.goods.bulk", "Выберите",
                               [this, alive, options]() -> Task<void> {
                                   // The tab and the button are tested before the menu opens, and
                                   // the tab again after the wait, because the window can be
                                   // closed while the menu is open.
                                   if (!*alive || !bulk_)
                                       co_return;
                                   const std::optional<std::string> picked = co_await DataWindowChrome::Pick(
                                       owner_, *bulk_, builder_, "data-shop.goods.bulk.menu", options,
                                       std::nullopt);
                                   if (!*alive || !picked)
                                       co_return;
                                   // The menu returns a key alone, so the caption for the button
                                   // is looked up among the options; a key that isn't there
                                   // changes nothing.
                                   for (const auto& [key, caption] : options)
                                       if (key == *picked)
                                           ApplyBulk(key, caption);
                               },
                               std::string("chevron-down"));
        bulk_->setFixedHeight(26);
        bulk_->setMinimumWidth(200);
        bulkRow->addWidget(bulk_);
        bulkRow->addStretch(1);
        head->addWidget(Holder(bulkRow));
    }
    // Row asks for the same name, column widths and gap. The two calls must agree, or the cells no
    // longer line up with the header.
    ListColumnRows& columns = ListColumnRows::KeptBy(root_, builder_, "shop-goods", "16!,96,*,190", 10);
    head->addWidget(columns.Header("data-shop.goods.columns", {"", "Артикул", "Название", "Штрихкод"},
                                   QMargins(12, 0, 12, 0), 34));

    rows_ = new RecycledRowsPanel(builder_, false, 0, 37);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(rows_);
    contentLayout->addStretch(1);
    auto* headHolder = Holder(head);
    rootLayout->addWidget(DesignKit::ShopFrame(builder_, "data-shop.goods.", Holder(top), headHolder, content), 1);
    Fill();
}

// The pointer leads into products_ and is null for an unknown key, so callers test it before use.
const ShopProduct* ShopGoodsTab::Find(const std::string& key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &products_[it->second];
}

// A product needs attention when it is selected and ShopGoods::Barcode settles on no barcode for
// it. Switching the product off therefore clears the need without a pick.
bool ShopGoodsTab::Needs(const ShopProduct& product) const {
    return !off_.contains(product.Key) && !ShopGoods::Barcode(product, barcodes_);
}

// Records the goods switched off, not those selected, so a product whose key isn't in Off counts
// as selected.
ShopChoice ShopGoodsTab::Choice(std::vector<std::string> fields) const {
    ShopChoice choice;
    choice.Fields = std::move(fields);
    choice.Off = off_;
    choice.Barcodes = barcodes_;
    return choice;
}

// Counts over the products instead of subtracting the size of off_, which starts from an earlier
// choice and could hold keys that no product has. With 5 products and 3 keys in off_, one of them
// unknown, the result is 3, not 2.
int64_t ShopGoodsTab::Selected() const {
    int64_t count = 0;
    for (const ShopProduct& product : products_)
        count += off_.contains(product.Key) ? 0 : 1;
    return count;
}

// The keys come in product order; Paint takes the place number from it and Step the next product.
std::vector<std::string> ShopGoodsTab::Needing() const {
    std::vector<std::string> keys;
    for (const ShopProduct& product : products_)
        if (Needs(product))
            keys.push_back(product.Key);
    return keys;
}

// Works out which products match the search and has the rows built anew. Use it when the list or
// something set only in Row has changed; for marks and colours Paint is enough and keeps the rows.
void ShopGoodsTab::Fill() {
    rowsByKey_.clear();
    shown_.clear();
    const std::u16string filter = ShopGoods::Folded(search_ ? search_->Text() : std::string());
    std::u16string trimmed = filter;
    // The filter's surrounding white space does not count.
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\u00A0' || c == u'\n'; };
    while (!trimmed.empty() && blank(trimmed.front()))
        trimmed.erase(trimmed.begin());
    while (!trimmed.empty() && blank(trimmed.back()))
        trimmed.pop_back();
    // The folded articles and titles are made at the first search that isn't blank and kept for
    // later ones. `finds` reads folded_ only after its test for an empty filter, so it doesn't
    // touch the list before it exists.
    if (!trimmed.empty() && folded_.empty()) {
        folded_.reserve(products_.size());
        for (const ShopProduct& product : products_)
            folded_.emplace_back(ShopGoods::Folded(product.Article), ShopGoods::Folded(product.Title));
    }
    const auto finds = [&](size_t i) {
        return trimmed.empty() || folded_[i].first.find(trimmed) != std::u16string::npos ||
               folded_[i].second.find(trimmed) != std::u16string::npos;
    };
    std::vector<std::string> keys;
    for (size_t i = 0; i < products_.size(); ++i)
        if (finds(i)) {
            // Rows are numbered by their place among the matches, not by product. If products 2
            // and 5 match, shown_ is {2, 5} and their ids end in 0 and 1.
            shown_.push_back(i);
            keys.push_back(kRowPrefix + std::to_string(shown_.size() - 1));
        }
    std::shared_ptr<bool> alive = alive_;
    // The panel asks for a row through this callback and needs a widget in return, so a tab that
    // has gone answers with an empty one.
    rows_->Set(keys, [this, alive](int32_t row) { return *alive ? Row(row) : new QWidget; },
               [](const std::vector<std::string>&) {});
    builder_.Styles().PruneDynamic(kRowPrefix, {});
    Paint();
}

// Builds the row at place `shown` of the current matches; a place beyond them throws from `at`.
// The handlers keep the product's key, not the place, because a new search gives the places to
// other products.
QWidget* ShopGoodsTab::Row(int32_t shown) {
    ++rowsBuilt_;
    InterfaceStyles& styles = builder_.Styles();
    const ShopProduct& product = products_[shown_.at(static_cast<size_t>(shown))];
    const std::string id = kRowPrefix + std::to_string(shown);
    const std::string key = product.Key;
    std::shared_ptr<bool> alive = alive_;

    ListColumnRows& columns = ListColumnRows::KeptBy(root_, builder_, "shop-goods", "16!,96,*,190", 10);
    QWidget* grid = columns.Row();
    QtGridLayout* cells = ListColumnRows::Grid(grid);
    auto* mark = new ChoiceMark(builder_, false, !off_.contains(key));
    cells->Add(mark, 0, 0, 1, 1, {{}, Qt::AlignVCenter});
    cells->Add(Text(styles, "TextMuted", Plain(product.Article), 13), 0, 1, 1, 1, {{}, Qt::AlignVCenter});
    TokenText* title = Text(styles, "Text", Plain(product.Title), 13);
    title->setToolTip(QString::fromStdString(Plain(product.Title)));
    cells->Add(title, 0, 2, 1, 1, {{}, Qt::AlignVCenter});
    QPointer<UButton> barcode;
    // With fewer than two barcodes there is nothing to choose: a single one is shown as plain text
    // and a missing one leaves the cell empty. From two on, the cell is a button with a menu.
    if (product.Barcodes.size() < 2) {
        TokenText* code = Text(styles, "TextMuted",
                               product.Barcodes.empty() ? std::string() : Plain(product.Barcodes.front()), 12);
        code->setObjectName(QString::fromStdString(id + ".code"));
        cells->Add(code, 0, 3, 1, 1, {QMargins(9, 0, 9, 0), Qt::AlignVCenter});
    } else {
        const auto picked = barcodes_.find(key);
        // A stored pick is shown only if the product still lists that barcode; otherwise the
        // button asks for a choice again.
        const bool has = picked != barcodes_.end() &&
                         std::find(product.Barcodes.begin(), product.Barcodes.end(), picked->second) !=
                             product.Barcodes.end();
        // The handler needs the button that Async returns only after taking the handler, so both
        // share this holder and it is filled in afterwards. The QPointer in it turns null when the
        // row is destroyed.
        auto holder = std::make_shared<QPointer<UButton>>();
        UButton* button = builder_.Async(
            id + ".barcode", has ? Plain(picked->second) : std::string("Выберите штрихкод"),
            [this, alive, key, id, holder]() -> Task<void> {
                const ShopProduct* p = *alive ? Find(key) : nullptr;
                if (!p || !*holder)
                    co_return;
                // The pick's keys are positions, not the barcodes: a barcode from the shop
                // may begin with the menu's own marks ("#", "!") or be "-".
                PickEntry::Choices items;
                for (size_t i = 0; i < p->Barcodes.size(); ++i)
                    items.emplace_back(std::to_string(i), Plain(p->Barcodes[i]));
                const std::optional<std::string> chosen = co_await DataWindowChrome::Pick(
                    owner_, **holder, builder_, id + ".barcode.menu", items, std::nullopt);
                // Tested again after the wait, since `this` and `p`, which leads into products_,
                // can be used only while the tab lives.
                if (!*alive || !chosen)
                    co_return;
                // Turns the position back into the barcode itself: "1" stands for Barcodes[1]. The
                // caption would not do, because Plain may have shortened or changed it.
                for (size_t i = 0; i < p->Barcodes.size(); ++i)
                    if (*chosen == std::to_string(i))
                        PickBarcode(key, p->Barcodes[i]);
            },
            std::string("chevron-down"));
        button->setFixedHeight(26);
        *holder = button;
        barcode = button;
        cells->Add(button, 0, 3, 1, 1, {});
    }
    auto* hover = new HoverRow(builder_, [this, alive, key] {
        if (*alive)
            Toggle(key);
    }, false, false, 0.0);
    hover->setObjectName(QString::fromStdString(id));
    hover->setAccessibleName(QString::fromStdString(Plain(product.Article + " " + product.Title)));
    hover->SetContent(grid, QMargins(10, 5, 10, 5));
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    // The line is drawn above a row, so the first row has none.
    if (shown > 0)
        inner->addWidget(DesignKit::RowLine(styles, 12, 12));
    auto* box = new TokenBox(styles, "Panel", std::string("Panel"), 0, hover);
    inner->addWidget(box);
    QWidget* row = Holder(inner);
    // Lets Paint and PickBarcode reach the controls of this row by product key; an entry left by
    // an older row of the same product is replaced.
    rowsByKey_[key] = Live{box, mark, title, barcode};
    // Rows come into view after the last repaint: each starts in its current state.
    PaintRow(key, rowsByKey_[key]);
    // After a refill, an old row may be destroyed when a new one for the same product is already
    // registered. The entry is removed only if its box is gone or is this row's own, so the new
    // row's entry stays.
    QObject::connect(row, &QObject::destroyed, root_, [this, alive, key, box = QPointer<TokenBox>(box)] {
        if (!*alive)
            return;
        const auto it = rowsByKey_.find(key);
        if (it != rowsByKey_.end() && (!it->second.box || it->second.box == box))
            rowsByKey_.erase(it);
    });
    return row;
}

// `erase` returns 0 when the product was not switched off, and only then is the key added. Paint
// then updates the existing rows without rebuilding the list.
void ShopGoodsTab::Toggle(const std::string& key) {
    if (!off_.erase(key))
        off_.insert(key);
    Paint();
}

void ShopGoodsTab::PickBarcode(const std::string& key, const std::string& barcode) {
    barcodes_[key] = barcode;
    // PaintRow doesn't set the button's caption, so it is changed here if the product has a row at
    // the moment.
    if (const auto it = rowsByKey_.find(key); it != rowsByKey_.end() && it->second.barcode)
        it->second.barcode->SetDaduz(Plain(barcode));
    // Clearing the current product lets Paint move the highlight to the first one that still needs
    // a barcode.
    if (current_ == key)
        current_.reset();
    Paint();
}

// Needs Fill, not just Paint, because the barcode captions are set when a row is built and a bulk
// pick can change many of them.
void ShopGoodsTab::ApplyBulk(const std::string& option, const std::string& caption) {
    if (bulk_)
        bulk_->SetDaduz(caption);
    ShopGoods::ApplyBulk(products_, barcodes_, option);
    current_.reset();
    Fill();
}

void ShopGoodsTab::AllOn() {
    off_.clear();
    Fill();
}

void ShopGoodsTab::AllOff() {
    for (const ShopProduct& product : products_)
        off_.insert(product.Key);
    Fill();
}

// Brings one row in line with off_, barcodes_ and current_. It is used both for a new row and in a
// repaint, so it must read the state afresh and not depend on what the row showed before.
void ShopGoodsTab::PaintRow(const std::string& key, const Live& live) const {
    const ShopProduct* product = Find(key);
    if (!product)
        return;
    const bool on = !off_.contains(key);
    const bool needs = Needs(*product);
    if (live.mark)
        live.mark->SetChecked(on);
    if (live.title)
        live.title->SetToken(on ? "Text" : "TextMuted");
    if (live.box) {
        // The border takes the colour of the background and so doesn't stand out, except on the
        // current product among those needing a barcode, where it is "WarnIcon".
        const std::string back = needs ? "WarnBack" : "Panel";
        live.box->SetTokens(back, needs && current_ == key ? std::string("WarnIcon") : back);
    }
}

// Settles current_ before it paints the rows, because PaintRow reads it for the border. A current
// product that no longer needs a barcode is dropped, and the first one that does takes its place.
void ShopGoodsTab::Paint() {
    const std::vector<std::string> needing = Needing();
    if (current_ && std::find(needing.begin(), needing.end(), *current_) == needing.end())
        current_.reset();
    if (!current_ && !needing.empty())
        current_ = needing.front();
    for (const auto& [key, live] : rowsByKey_)
        PaintRow(key, live);
    navBar_->setVisible(!needing.empty());
    // Counted from 1 for the user: with b current among a, b and c, the bar says "2 из 3". When no
    // product needs a barcode the place stays 1, but the bar is hidden.
    size_t place = 1;
    if (current_)
        place = static_cast<size_t>(std::find(needing.begin(), needing.end(), *current_) - needing.begin()) + 1;
    navCount_->SetText(std::to_string(place) + " из " + std::to_string(needing.size()));
    selectedCount_->SetText(ShopGoods::Counted(Selected(), Count()));
    // Comes last, so that the owner reads counts and needs that match what the tab shows.
    if (changed_)
        changed_();
}

// Goes from the key to the product's position and from there to its place among the matches. A
// product hidden by the search is left alone, so Step clears the search first.
void ShopGoodsTab::Reveal(const std::string& key) {
    const auto at = index_.find(key);
    if (at == index_.end())
        return;
    const auto shown = std::find(shown_.begin(), shown_.end(), at->second);
    if (shown != shown_.end())
        rows_->Reveal(shown - shown_.begin());
}

// Moves the highlight to the next or previous product that needs a barcode, going round at the
// ends, and scrolls to it.
void ShopGoodsTab::Step(int direction) {
    const std::vector<std::string> needing = Needing();
    if (needing.empty())
        return;
    const int64_t n = static_cast<int64_t>(needing.size());
    const auto at = current_ ? std::find(needing.begin(), needing.end(), *current_) : needing.end();
    int64_t i = at == needing.end() ? -1 : at - needing.begin();
    int64_t next = 0;
    // Without a current product a step forward starts at the first and a step back at the last.
    // Otherwise n is added because the remainder of a negative number is negative in C++: from
    // place 0 of 3, a step back gives (-1 % 3 + 3) % 3 = 2.
    if (i < 0)
        next = direction > 0 ? 0 : n - 1;
    else
        next = ((i + direction) % n + n) % n;
    current_ = needing[static_cast<size_t>(next)];
    const size_t product = index_.at(*current_);
    if (std::find(shown_.begin(), shown_.end(), product) == shown_.end()) {
        // Hidden by the search: all rows come back.
        const std::optional<std::string> keep = current_;
        // The list has to be whole again before Reveal looks for the product in shown_. Since the
        // refill repaints and may settle current_ itself, the step's target is set again
        // afterwards.
        search_->SetText("");
        Fill();
        current_ = keep;
    }
    Reveal(*current_);
    Paint();
}

namespace {

// One open fields dialog: its two choices, its controls and its result.
struct FieldsDialog {
    UiBuilder& builder;
    ShopFieldsDialog::Request request;
    // Gives the fields their order. `chosen` is just a set, so its names are put into this order
    // by InOrder when they are checked or saved.
    std::vector<std::string> allFields;
    std::set<std::string> chosen;
    // Null until the tab's constructor has returned, although the tab already calls GoodsChanged
    // from within it.
    std::unique_ptr<ShopGoodsTab> goods;
    std::string tab = "fields";
    QPointer<QWidget> tabStrip;
    // The counts at the last rebuild of the tab strip, such as "3/5", kept so that a change that
    // leaves them alone doesn't rebuild it.
    std::string lastCounts;
    QVBoxLayout* body = nullptr;
    QWidget* tabHost = nullptr;
    QWidget* fieldsRoot = nullptr;
    QVBoxLayout* fieldRows = nullptr;
    TokenText* fieldsCount = nullptr;
    TokenText* problem = nullptr;
    UButton* save = nullptr;
    QPointer<QtDialogWindow> window;
    // Set by Save alone, so closing the window in another way leaves it empty and Open returns
    // none.
    std::optional<ShopChoice> result;

    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    FieldsDialog(UiBuilder& b, ShopFieldsDialog::Request r) : builder(b), request(std::move(r)) {}
    // Its controls may outlive it (the window goes later): they no longer reach it.
    ~FieldsDialog() { *alive = false; }

    // Shows one of the two tab roots and builds the strip anew, because the goods tab's caption
    // contains the counts. The body, both roots and the goods tab must exist before the first
    // call.
    void ShowTab() {
        goods->Root()->setVisible(tab == "goods");
        fieldsRoot->setVisible(tab != "goods");
        // deleteLater leaves the old strip in place until the event loop gets to it, so it is also
        // hidden to keep it from showing beside the new one.
        if (tabStrip)
            tabStrip->deleteLater(), tabStrip->hide();
        const WindowKit::Options options = {
            {"fields", "Характеристики"},
            {"goods", "Товары · " + std::to_string(goods->Selected()) + " из " + std::to_string(goods->Count())}};
        FieldsDialog* self = this;
        std::shared_ptr<bool> live = alive;
        TokenBox* strip = WindowKit::Segmented(builder, "data-shop.fields.tabs", options, tab,
                                        [self, live](const std::string& key) {
                                            if (!*live || key == self->tab)
                                                return;
                                            self->tab = key;
                                            // ShowTab replaces the strip whose handler is running
                                            // now, so the call is queued until the click is over.
                                            // The dialog may go in the meantime, hence the second
                                            // test of the flag.
                                            QMetaObject::invokeMethod(self->tabHost, [self, live] {
                                                if (*live)
                                                    self->ShowTab();
                                            }, Qt::QueuedConnection);
                                        },
                                        // Each segment's id is the strip's, a dot and its key.
                                        [](const std::string& key) { return std::optional<std::string>(key); });
        auto* spaced = new QVBoxLayout;
        spaced->setContentsMargins(0, 0, 0, 12);
        spaced->addWidget(strip);
        tabStrip = Holder(spaced);
        // Place 0 is above the host of both tabs.
        body->insertWidget(0, tabStrip);
        tabStrip->show();
    }

    // Clears the list and builds a row for each field from `chosen`, then updates the count and
    // the checks. The row marks are not changed in place, so a change to `chosen` has to be
    // followed by this call.
    void Fill() {
        // takeAt hands the item over, so it is deleted here, while its widget goes separately. The
        // stretch at the end of the list is an item without a widget.
        while (QLayoutItem* item = fieldRows->takeAt(0)) {
            if (QWidget* w = item->widget())
                w->hide(), w->deleteLater();
            delete item;
        }
        builder.Styles().PruneDynamic("data-shop.fields.f.", {});
        InterfaceStyles& styles = builder.Styles();
        for (size_t i = 0; i < allFields.size(); ++i) {
            const std::string name = allFields[i];
            if (i > 0)
                fieldRows->addWidget(DesignKit::RowLine(styles, 12, 12));
            auto* grid = new QtGridLayout("16,*", "Auto");
            grid->SetTrackSpacing(10, 0);
            grid->Add(new ChoiceMark(builder, false, chosen.contains(name)), 0, 0, 1, 1, {{}, Qt::AlignVCenter});
            grid->Add(Text(styles, "Text", Plain(name), 13), 0, 1, 1, 1, {{}, Qt::AlignVCenter});
            FieldsDialog* self = this;
            std::shared_ptr<bool> live = alive;
            auto* row = new HoverRow(builder, [self, live, name] {
                if (!*live)
                    return;
                // `erase` returns 0 for a field that wasn't chosen, and then it is added.
                if (!self->chosen.erase(name))
                    self->chosen.insert(name);
                // Queued because Fill removes the row whose click is being handled.
                QMetaObject::invokeMethod(self->tabHost, [self, live] {
                    if (*live)
                        self->Fill();
                }, Qt::QueuedConnection);
            }, false, false, 0.0);
            // The id uses the position, so it doesn't depend on what the field's name contains.
            row->setObjectName(QString::fromStdString("data-shop.fields.f." + std::to_string(i)));
            row->setAccessibleName(QString::fromStdString(Plain(name)));
            row->SetContent(Holder(grid), QMargins(12, 6, 12, 6));
            fieldRows->addWidget(row);
        }
        // Keeps a short list at the top; the next Fill takes the stretch away with the rows.
        fieldRows->addStretch(1);
        fieldsCount->SetText(ShopGoods::Counted(static_cast<int64_t>(chosen.size()),
                                                static_cast<int64_t>(allFields.size())));
        Check();
    }

    void Check() {
        // The goods tab reports a change while it is being constructed, before `goods` is set and
        // before the save button exists. There is nothing to check or show then.
        if (!goods || !save)
            return;
        const int64_t needing = static_cast<int64_t>(goods->Needing().size());
        const ShopFieldsCheck check =
            ShopGoods::Check(goods->Selected(), needing, ShopGoods::InOrder(allFields, chosen).size(),
                             request.UsedColumns, allFields, chosen);
        problem->SetText(Plain(check.Problem));
        problem->setVisible(!check.Problem.empty());
        save->setEnabled(check.CanSave);
    }

    // Runs after each repaint of the goods tab. Picking a barcode can change what Check says but
    // not the counts, so the strip stays; switching a product off turns "5/5" into "4/5" and
    // rebuilds it.
    void GoodsChanged() {
        Check();
        if (!goods || !tabStrip)
            return;
        const std::string counts = std::to_string(goods->Selected()) + "/" + std::to_string(goods->Count());
        if (counts != lastCounts) {
            lastCounts = counts;
            // Called directly, not queued as in the strip's own handler: the change comes from the
            // goods tab, so the strip being replaced isn't the control at work.
            ShowTab();
        }
    }

    void Save() {
        // Tests the conditions itself and doesn't rely on the button being disabled: at least one
        // field, at least one product and no product still waiting for a barcode.
        const std::vector<std::string> fields = ShopGoods::InOrder(allFields, chosen);
        if (fields.empty() || goods->Selected() == 0 || !goods->Needing().empty())
            return;
        // Stored before the window closes, since Open reads it once its wait ends.
        result = goods->Choice(fields);
        if (window)
            window->Close(std::string("save"));
    }
};

}  // namespace

// Returns the saved choice, or none when the window closes without a save. The builder is kept by
// reference in the dialog and its tab, so it must outlive the whole call.
Task<std::optional<ShopChoice>> ShopFieldsDialog::Open(UiBuilder& builder, UiWindow& owner, Request request) {
    const std::string title = "Товары и характеристики — " + Plain(request.Title);
    std::unique_ptr<DialogWindow> made = Dialogs::Create(builder.Context(), kId, title, true, kWidth, kHeight);
    auto* window = dynamic_cast<QtDialogWindow*>(made.get());
    if (!window)
        throw std::logic_error("the shop fields dialog needs the toolkit's windows");
    window->SetCanMinimize(false);
    window->SetMinimum(kWidth, kHeight);
    InterfaceStyles& styles = builder.Styles();
    // `request` is moved away here, so from this line on it is read through self->request.
    auto dialog = std::make_shared<FieldsDialog>(builder, std::move(request));
    FieldsDialog* self = dialog.get();
    dialog->window = window;
    dialog->allFields = ShopGoods::AllFields(self->request.Cards);
    ShopChoice start;
    // An earlier choice is first matched to the present cards by VariantChoices and then supplies
    // the fields, the switched-off goods and the barcodes. Without one the default fields are
    // chosen and `start` stays empty, so the goods all begin selected.
    if (self->request.Choice) {
        start = ShopGoods::VariantChoices(self->request.Cards, *self->request.Choice);
        dialog->chosen.insert(start.Fields.begin(), start.Fields.end());
    } else {
        const std::vector<std::string> defaults = ShopGoods::DefaultFields(self->allFields, self->request.Cards);
        dialog->chosen.insert(defaults.begin(), defaults.end());
    }
    dialog->tabHost = new QWidget;
    auto* hostLayout = new QVBoxLayout(dialog->tabHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    dialog->goods = std::make_unique<ShopGoodsTab>(builder, *window, ShopGoods::Products(self->request.Cards),
                                                   start, [self] { self->GoodsChanged(); });
    // The tab calls back only while it lives, and it lives inside the dialog.

    // The fields tab.
    auto* fieldsHead = new QtGridLayout("Auto,Auto,*", "Auto");
    fieldsHead->SetTrackSpacing(12, 0);
    fieldsHead->setContentsMargins(2, 0, 2, 6);
    std::shared_ptr<bool> live = dialog->alive;
    fieldsHead->Add(Link(builder, "data-shop.fields.all", "Выбрать все", [self, live] {
        if (!*live)
            return;
        self->chosen.insert(self->allFields.begin(), self->allFields.end());
        self->Fill();
    }), 0, 0, 1, 1, {});
    fieldsHead->Add(Link(builder, "data-shop.fields.none", "Снять все", [self, live] {
        if (!*live)
            return;
        self->chosen.clear();
        self->Fill();
    }), 0, 1, 1, 1, {});
    dialog->fieldsCount = Text(styles, "TextMuted", "", 12);
    dialog->fieldsCount->setObjectName("data-shop.fields.count");
    fieldsHead->Add(dialog->fieldsCount, 0, 2, 1, 1, {{}, Qt::AlignRight | Qt::AlignVCenter});
    auto* fieldsList = new QWidget;
    dialog->fieldRows = new QVBoxLayout(fieldsList);
    dialog->fieldRows->setContentsMargins(0, 0, 0, 0);
    dialog->fieldRows->setSpacing(0);
    // The gap of 10 and the mark column of 16 match the grid that Fill makes for a field's row,
    // which keeps the header above its cells.
    ListColumnRows& fieldColumns = ListColumnRows::KeptBy(fieldsList, builder, "shop-fields", "16!,*", 10);
    dialog->fieldsRoot = DesignKit::ShopFrame(
        builder, "data-shop.fields.", Holder(fieldsHead),
        fieldColumns.Header("data-shop.fields.columns", {"", "Характеристика"}, QMargins(12, 0, 12, 0), 34),
        fieldsList);
    // Both tabs share this host, and ShowTab leaves just one of them visible.
    hostLayout->addWidget(dialog->fieldsRoot, 1);
    hostLayout->addWidget(dialog->goods->Root(), 1);

    // The body and the footer.
    auto* bodyHolder = new QWidget;
    dialog->body = new QVBoxLayout(bodyHolder);
    dialog->body->setContentsMargins(20, 14, 20, 8);
    dialog->body->setSpacing(0);
    dialog->body->addWidget(dialog->tabHost, 1);
    dialog->problem = Text(styles, "ErrorText", "", 12);
    dialog->problem->SetWrap(true);
    dialog->problem->setObjectName("data-shop.fields.problem");
    dialog->problem->setContentsMargins(0, 8, 0, 0);
    dialog->body->addWidget(dialog->problem);
    QPointer<QtDialogWindow> guard(window);
    UButton* cancel = builder.Button("data-shop.fields.cancel", "Отмена", [guard] {
        if (guard)
            guard->Close();
    }, std::nullopt, "button", "", 28);
    dialog->save = builder.Button("data-shop.fields.save", self->request.Existing ? "Сохранить" : "Подключить",
                                  [self, live] {
                                      if (*live)
                                          self->Save();
                                  }, std::nullopt, "button", "primary", 28);
    dialog->save->SetPrimaryAction(true);
    QtWindow::MarkDefault(*dialog->save, true);
    for (UButton* b : {cancel, dialog->save}) {
        b->setFixedHeight(28);
        b->setMinimumWidth(88);
    }
    auto* column = new QWidget;
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    cl->addWidget(bodyHolder, 1);
    cl->addWidget(DesignKit::Divider(styles, false));
    cl->addWidget(DesignKit::Footer(nullptr, cancel, dialog->save));
    UPanel* root = builder.Panel("data-shop.fields.root", title, column, "body");
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DataWindowChrome::Wrap(*window, builder, kId, title, root, false));
    window->resize(static_cast<int>(kWidth), static_cast<int>(kHeight));
    // These come after the controls are built: ShowTab inserts the strip into the body, and Fill
    // ends in Check, which would return at once without the save button and leave its state unset.
    dialog->ShowTab();
    dialog->Fill();
    // Called with the window fully built and filled but not yet opened.
    if (Opened)
        Opened(*window, *dialog->goods);

    Task<std::optional<std::string>> shown =
        AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made, owner);
    // The text the window closes with isn't used; whether there is a choice depends on
    // dialog->result alone.
    co_await std::move(shown);
    co_return dialog->result;
}

}  // namespace daduz
