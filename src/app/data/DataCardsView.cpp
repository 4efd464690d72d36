/*
 * Builds the inspector's data card for the selected text or barcode and replaces it only when
 * something it shows has changed. RefreshDataCards reads the open label's tree and the selection,
 * has Inputs gather the plan's inputs together with a state key, and compares that key with the
 * last one. When they differ it clears both areas, lets DataCardPlan::Build turn the inputs into a
 * card, and fills the area of the card's slot. BuildDataCards has to run first, since a refresh
 * without both areas returns at once. The pager writes the current row into the panel's state, and
 * the next refresh reads it back from there.
 */
#include "app/data/DataCardsView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/data/DataPanel.h"
#include "app/data/DataPanelControls.h"
#include "codes/FieldCounterStore.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"
#include "datapanel/DataCards.h"
#include "datapanel/DataPanelKey.h"
#include "editor/EditableDocument.h"
#include "ui/qt/controls/BusySpinner.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/Pager.h"
#include "ui/qt/controls/PropertyRow.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtFlowLayout.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

// Pixel size shared by the card's captions, values and tags; the hint shown without tags uses 11
// instead.
constexpr double kSize = 12;

// For the callbacks that must return a Task<void> but have nothing to await.
Task<void> Nothing() { co_return; }

QFont Sized(QFont font, double size, bool bold = false) {
    // Rounded because setPixelSize takes an int. The weight is set in both cases, so a bold font
    // passed in with bold false comes back normal.
    font.setPixelSize(static_cast<int>(std::lround(size)));
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    return font;
}

// The system's monospace face (fontconfig "monospace").
QFont Mono(QFont font) {
    font.setFamily("monospace");
    // The hint steers Qt's font matching to a fixed-pitch face when no family of that name is
    // found.
    font.setStyleHint(QFont::Monospace);
    return font;
}

// setLayout gives the layout to the holder, and the widgets already added to it become the
// holder's children. The layout's margins are zeroed here, so a caller that wants a margin sets it
// on the returned widget, as Verdict and CodeParts do.
QWidget* Holder(QLayout* layout) {
    auto* holder = new QWidget;
    holder->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    return holder;
}

// The runs laid out at a width: one layout whose formats make the bold runs bold.
struct Laid {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};

Laid Runs(const DataCards::Paragraph& runs) {
    Laid laid;
    for (const DataCards::Run& run : runs) {
        const QString piece = QtPaint::Q(run.Text);
        if (run.Bold) {
            QTextLayout::FormatRange range;
            // Taken before the piece is appended at the end of the loop: with "From " plain and
            // then "sheet" bold, the range starts at 5 and has length 5. Formats count positions
            // in the QString, so the run is converted before it is measured.
            range.start = static_cast<int>(laid.text.size());
            range.length = static_cast<int>(piece.size());
            range.format.setFontWeight(QFont::DemiBold);
            laid.formats.push_back(range);
        }
        laid.text += piece;
    }
    return laid;
}

// Lays the runs out at the width; the height they take.
int Layout(QTextLayout& layout, int width) {
    QTextOption option;
    // Breaks between words where it can and inside a word otherwise, so a long code without spaces
    // still keeps to the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width of 0 is raised to 1, so a widget measured before it has a size still gets a
        // usable line width.
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        // Each height is rounded up, so lines start on whole pixels and the sum never falls short
        // of the text. Two lines of 14.3 give 15 and then 30.
        y += static_cast<int>(std::ceil(line.height()));
    }
    layout.endLayout();
    return y;
}

}  // namespace

namespace {

// A wrapped text of one run.
CardParagraph* Plain(InterfaceStyles& styles, const char* token, const std::string& text) {
    return new CardParagraph(styles, token, {{text, false}}, kSize);
}

}  // namespace

// text_ joins the runs for the accessible name and for sizeHint, while runs_ keeps the bold flags
// for measuring and painting.
CardParagraph::CardParagraph(InterfaceStyles& styles, std::string token, DataCards::Paragraph runs,
                             double size, QWidget* parent)
    : TokenWidget(styles, parent), token_(std::move(token)), runs_(std::move(runs)) {
    for (const DataCards::Run& run : runs_)
        text_ += run.Text;
    // heightForWidth and paintEvent both read this font back through font(), so a later setFont,
    // such as the monospace one in Content, changes measuring and drawing together.
    setFont(Sized(font(), size));
    setAccessibleName(QtPaint::Q(text_));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A press on the text goes to the widget beneath it instead of stopping here.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize CardParagraph::sizeHint() const {
    // The whole text is measured as if it were bold, so a paragraph with bold runs is not given
    // too little width. One pixel is added and the result is capped at 240: a text 90 pixels wide
    // asks for 91, one of 600 asks for 240.
    const QFontMetrics metrics(Sized(font(), font().pixelSize(), true));
    return {std::min(metrics.horizontalAdvance(QtPaint::Q(text_)) + 1, 240), heightForWidth(240)};
}

// Uses the same Runs and Layout steps as paintEvent, so the height asked for matches the lines
// that are drawn. The result is at least one line's height, which keeps an empty paragraph from
// collapsing to nothing.
int CardParagraph::heightForWidth(int width) const {
    const Laid laid = Runs(runs_);
    QTextLayout layout(laid.text, font());
    layout.setFormats(laid.formats);
    return std::max(Layout(layout, width), QFontMetrics(font()).height());
}

void CardParagraph::paintEvent(QPaintEvent*) {
    EventGuard::Run("card paragraph", [this] {
        QPainter painter(this);
        painter.setPen(Colour(token_));
        // Laid out again on each paint from runs_ and the current width, so there is no stored
        // layout to invalidate when the font or the width changes.
        const Laid laid = Runs(runs_);
        QTextLayout layout(laid.text, font());
        layout.setFormats(laid.formats);
        Layout(layout, width());
        layout.draw(&painter, QPointF(0, 0));
    });
}

void CardParagraph::resizeEvent(QResizeEvent* event) {
    TokenWidget::resizeEvent(event);
    EventGuard::Run("card paragraph size", [this] {
        const int needed = heightForWidth(width());
        // A new minimum height makes the parent lay out again, which can resize this widget and
        // lead back here; the comparison ends that once the height has settled. The minimum also
        // goes down again when a wider size needs fewer lines.
        if (needed != minimumHeight())
            setMinimumHeight(needed);
    });
}

DataCardsView::DataCardsView(UiBuilder& builder, DataPanel& panel) : builder_(builder), panel_(panel) {}

// Both areas start hidden and empty. They then stay where they are, and RefreshDataCards replaces
// only the rows inside them.
void DataCardsView::BuildDataCards(QWidget* textBody, QWidget* barcodeBody) {
    // rows refers to the member pointer itself, so one call sets textRows_ or barcodeRows_ and
    // returns the area that owns that layout.
    const auto make = [](QVBoxLayout*& rows, const char* name, const char* shown) {
        auto* area = new QWidget;
        area->setObjectName(name);
        area->setAccessibleName(QString::fromUtf8(shown));
        rows = new QVBoxLayout(area);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        area->hide();
        return area;
    };
    textArea_ = make(textRows_, "editor.property.data.text", DataCardPlan::kTextCardName);
    barcodeArea_ = make(barcodeRows_, "editor.property.data.barcode", DataCardPlan::kBarcodeCardName);
    const auto place = [](QWidget* body, QWidget* area, int at) {
        if (body)
            if (auto* box = qobject_cast<QBoxLayout*>(body->layout())) {
                // The index is capped at the number of items in the box: asked for place 1 in an
                // empty body, the area goes in at 0.
                box->insertWidget(std::min(at, box->count()), area);
                return;
            }
        // Without a box layout nothing would own the area. Its QPointer turns null with the
        // delete, and RefreshDataCards then returns before Clear can reach the row layout, a raw
        // pointer that went with the area.
        delete area;
    };
    place(textBody, textArea_, 0);
    place(barcodeBody, barcodeArea_, 1);
}

void DataCardsView::Clear() {
    // Deleted now: the new card's controls take the same element ids.
    for (QVBoxLayout* rows : {textRows_, barcodeRows_}) {
        if (!rows)
            continue;
        // takeAt only detaches the item from the layout, so the widget and the item are deleted
        // separately. Index 0 is taken until takeAt returns null.
        while (QLayoutItem* item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    if (textArea_)
        textArea_->hide();
    if (barcodeArea_)
        barcodeArea_->hide();
}

// Collects what DataCardPlan::Build reads and, when key is given, a string that changes with what
// the card shows. tree must not be null when a key is asked for, because its counters and id are
// read directly. Anything new that the card displays has to reach the key as well, or the old card
// stays on screen.
DataCardPlan::Inputs DataCardsView::Inputs(const JsonValue* tree, const std::string& elementId,
                                           std::string* key) {
    DataCardPlan::Inputs in;
    in.Document = tree;
    in.ElementId = elementId;
    DataPanelState& state = panel_.State();
    const std::vector<JsonValue> library = state.Library();
    const std::optional<DaduzChoice> choice = state.Choice(tree);
    const std::optional<JsonValue> source = state.ChosenSource(tree, library);
    std::string sourceId;
    std::string version;
    if (source) {
        in.HasSource = true;
        sourceId = ValueRules::S(*source, "id");
        in.SourceName = state.SourceName(*source);
        in.Market = state.Markets().MarketOf(sourceId).has_value();
        // The cached read, else one on the pool: its end refreshes the panel and this card.
        const JoinedTables::Shared read = panel_.ReadTable(*source, tree);
        // No read yet means the table is still loading. A finished read without a Table leaves
        // in.Table null with TableLoading false, so waiting and having no table stay two different
        // states.
        in.TableLoading = !read;
        in.Table = read && read->Table ? &*read->Table : nullptr;
        if (read)
            in.JoinMap = read->JoinMap;
        for (const JsonValue& extra : state.ExtrasOf(tree, *source, library))
            in.SetNames[ValueRules::S(extra, "id")] = state.SourceName(extra);
        version = state.JoinedVersion(*source, tree);
    }
    // Without a table there is no row to look up, and 0 is used.
    in.Row = in.Table ? state.CurrentRow(tree, in.Table) : 0;
    in.Codes = state.CodeRows(tree, choice);
    in.CodesLoading = panel_.CodesLoading();
    in.Products = state.Codes.Products;
    in.FirstFree = state.Codes.FirstFree;
    in.Moment = PrintClock::Now();
    // One read of the counter store for the card's key and its values: the card is refreshed
    // on every edit, and each lookup of the program's supplier reads the store afresh.
    in.Counters = FieldCounterStore::Default().ShownOnce();
    if (key) {
        // The label's sources and what is known of the code store are part of what shows.
        std::string sources;
        if (choice) {
            sources = choice->Main;
            // The brackets keep the three lists apart, so an id that moves from one list to
            // another changes the key. Main "a" with extras "b" and "c", no files and codes "d"
            // gives "a[b,c,][][d,]". An absent list and an empty one both give "[]".
            for (const DaduzChoice::List& list : {choice->Extra, choice->Files, choice->Codes}) {
                sources += "[";
                if (list)
                    for (const std::string& id : *list)
                        sources += id + ",";
                sources += "]";
            }
        }
        // A "~" is present while the codes or the table are being read. It drops out when the read
        // ends, which is enough to have the waiting line replaced.
        sources += "|" + std::string(state.Codes.Readable ? "1" : "0") + (in.CodesLoading ? "~" : "") +
                   (in.TableLoading ? "~" : "") + state.Codes.Stamp + "|" +
                   DaduzCodes::KeyText(in.Codes);
        // The next numbers and the minute the card shows: a print moves the one, the clock
        // the other, with nothing else of the label changing.
        for (const JsonValue* variable : DocumentFields::List(*tree))
            if (DocumentFields::IsCounter(*variable))
                sources += "#" + std::to_string(in.Counters(*variable));
        // Seconds are left out, so refreshes within the same minute can share a key and keep the
        // built card. The numbers are not padded: 8:05 goes in as "8:5".
        const PrintMoment& m = in.Moment;
        sources += "@" + std::to_string(m.Year) + "-" + std::to_string(m.Month) + "-" + std::to_string(m.Day) +
                   " " + std::to_string(m.Hour) + ":" + std::to_string(m.Minute);
        const DataPanel::Label& open = panel_.Open();
        // Stands for the label's content in the key: the open label's own documentKey when it has
        // one, otherwise the id, generation and version of the editable document. With neither,
        // the label's id is used, and a change shows only through the other parts of the key.
        std::string document;
        if (open.documentKey) {
            document = open.documentKey();
        } else if (EditableDocumentBase* editable = open.document ? open.document() : nullptr) {
            document = DataPanelKey::Document(ValueRules::S(*tree, "id"), editable->Generation(),
                                              editable->Version());
        }
        *key = DataCards::Key(document.empty() ? ValueRules::S(*tree, "id") : document, 0, elementId, sourceId,
                              0, in.Row, version + "|" + sources, builder_.Styles().Theme());
    }
    return in;
}

void DataCardsView::RefreshDataCards() {
    if (!textArea_ || !barcodeArea_)
        return;
    const JsonValue* tree = panel_.Open().tree ? panel_.Open().tree() : nullptr;
    // The selection is asked for only when a tree is open and the callback has been set; otherwise
    // the refresh goes on as if nothing were selected.
    const std::optional<std::string> element = tree && selected ? selected() : std::nullopt;
    const JsonValue* chosen = element ? DataCardPlan::Element(*tree, *element) : nullptr;
    std::string key;
    std::optional<DataCardPlan::Inputs> in;
    // An element without a field slot gets no inputs and no key, so the refresh only clears the
    // areas.
    if (chosen && DocumentFields::Slot(*chosen))
        in = Inputs(tree, *element, &key);
    // An empty key never counts as a match. With no suitable element each refresh therefore clears
    // the areas and counts as a build, and after ClearKey the next card is built even if nothing
    // changed.
    if (!key.empty() && key == key_)
        return;
    key_ = key;
    Clear();
    ++builds_;
    // Gathered by hand, in step with the ids that Binder and CardRowNavigation give their buttons,
    // and passed to PruneDynamic after the build. Without a card the list is empty.
    std::vector<std::string> ids;
    const std::optional<DataCardPlan::Card> card = in ? DataCardPlan::Build(*in) : std::nullopt;
    if (card) {
        // A slot other than "text" goes to the barcode area.
        const bool text = card->Slot == "text";
        QVBoxLayout* rows = text ? textRows_ : barcodeRows_;
        QWidget* area = text ? textArea_ : barcodeArea_;
        // The binder row is added even without tags, because its button is the way to bind a first
        // field. The content box below needs at least one tag.
        rows->addWidget(Binder(*card, *element));
        if (!card->Tags.empty())
            rows->addWidget(CardBox(builder_.Styles(), Content(*card)));
        area->show();
        ids.push_back(DataCardPlan::kCaptionId);
        ids.push_back(DataCardPlan::kAddId);
        for (const DataCardPlan::Tag& tag : card->Tags)
            ids.push_back(DataCardPlan::kRemovePrefix + WindowKit::Short(tag.FieldId));
        if (card->Pager) {
            ids.push_back(DataCards::kPreviousId);
            ids.push_back(DataCards::kNextId);
        }
    }
    builder_.Styles().PruneDynamic(DataCards::kStylePrefix, ids);
}

// Fills the column from top to bottom and may stop early. While the card is loading it ends with
// the pager, the source caption and a spinner; with a source problem it ends with the error text,
// so no value, parts or verdict appear.
QWidget* DataCardsView::Content(const DataCardPlan::Card& card) {
    InterfaceStyles& styles = builder_.Styles();
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    QWidget* content = Holder(column);
    if (card.Pager) {
        column->addWidget(CardRowNavigation(card));
        column->addSpacing(8);
    }
    column->addWidget(CardDaduz(styles, DataCards::kSourceCaption, false));
    if (card.Loading) {
        column->addWidget(BusySpinner::Line(builder_, DataCards::kReadingId, *card.Loading));
        return content;
    }
    if (!card.Source.Problem.empty()) {
        column->addWidget(Plain(styles, "ErrorText", DataCards::Unavailable(card.Source.Problem)));
        return content;
    }
    column->addWidget(Paragraph(styles, card.Source.Text));
    if (card.Value) {
        column->addWidget(CardDaduz(styles, DataCards::kValueCaption, true));
        // Codes have no spaces: the value wraps anywhere.
        auto* value = new CardParagraph(styles, "Text", {{*card.Value, false}}, kSize);
        value->setObjectName("editor.property.data.value");
        // Mono changes only the family and the style hint, so the pixel size set by the
        // constructor stays.
        value->setFont(Mono(value->font()));
        auto* box = new TokenBox(styles, "Field", std::string("Line"), 6, value);
        box->SetPadding(8, 6, 8, 6);
        column->addSpacing(4);
        column->addWidget(box);
    }
    // Absent and empty differ here: without Parts the section is left out, while an empty list
    // shows the text for a code that could not be parsed.
    if (card.Parts) {
        if (card.Parts->empty()) {
            column->addSpacing(6);
            column->addWidget(Plain(styles, "ErrorText", DataCards::kUnparsedCode));
        } else {
            column->addWidget(CodeParts(styles, *card.Parts));
        }
    }
    if (card.Check)
        column->addWidget(Verdict(styles, card.Check->Passed, card.Check->Text));
    // A failure goes below whatever was shown above it and does not replace the value.
    if (!card.Failure.empty()) {
        column->addWidget(Plain(styles, "ErrorText", card.Failure));
    }
    return content;
}

TokenBox* DataCardsView::CardBox(InterfaceStyles& styles, QWidget* content) {
    auto* box = new TokenBox(styles, "Stripe", std::string("Line"), 6, content);
    box->SetPadding(10, 10, 10, 8);
    box->SetRoom(QMargins(0, 2, 0, 10));
    return box;
}

TokenText* DataCardsView::CardDaduz(InterfaceStyles& styles, const std::string& text, bool gap) {
    auto* caption = new TokenText(styles, "TextMuted", text, kSize);
    // The least height counts the margins as well as the font: with a font 15 pixels high the
    // caption takes 17, or 25 with the gap.
    caption->setContentsMargins(0, gap ? 8 : 0, 0, 2);
    caption->setMinimumHeight(QFontMetrics(caption->font()).height() + (gap ? 10 : 2));
    return caption;
}

CardParagraph* DataCardsView::Paragraph(InterfaceStyles& styles, const DataCards::Paragraph& runs) {
    return new CardParagraph(styles, "Text", runs, kSize);
}

QWidget* DataCardsView::Verdict(InterfaceStyles& styles, bool passed, const std::string& text) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setColumnMinimumWidth(0, 14);
    grid->setColumnStretch(1, 1);
    // Aligned to the top so that the icon stays beside the first line when the text wraps.
    grid->addWidget(new TokenIcon(styles, passed ? "validation-success" : "validation-error",
                                  passed ? "OkIcon" : "ErrorIcon", 14),
                    0, 0, Qt::AlignTop);
    grid->addWidget(Plain(styles, passed ? "OkText" : "ErrorText", text), 0, 1);
    QWidget* verdict = Holder(grid);
    verdict->setContentsMargins(0, 6, 0, 0);
    return verdict;
}

// One row per part with four columns: identifier, title, size and tick. Only the title column
// stretches, so the others line up from row to row. The tick does not depend on the part; each
// listed part gets one.
QWidget* DataCardsView::CodeParts(InterfaceStyles& styles, const std::vector<DataCards::CodePart>& parts) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    grid->setColumnMinimumWidth(0, 30);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(3, 16);
    int row = 0;
    for (const DataCards::CodePart& part : parts) {
        const auto text = [&styles](const char* token, const std::string& shown) {
            auto* t = new TokenText(styles, token, shown, kSize);
            t->setMinimumHeight(t->sizeHint().height());
            return t;
        };
        TokenText* ai = text("TextMuted", part.Ai);
        ai->setFont(Mono(ai->font()));
        grid->addWidget(ai, row, 0);
        grid->addWidget(text("Text", part.Title), row, 1);
        grid->addWidget(text("TextMuted", part.Size), row, 2, Qt::AlignRight);
        grid->addWidget(new TokenIcon(styles, "validation-success", "OkIcon", 14), row, 3);
        ++row;
    }
    QWidget* table = Holder(grid);
    table->setContentsMargins(0, 6, 0, 0);
    return table;
}

TokenBox* DataCardsView::TagBox(InterfaceStyles& styles, bool missing, bool plain, QWidget* content) {
    // plain takes precedence: such a tag has the warning background whatever missing says.
    auto* box = new TokenBox(styles, plain ? "WarnBack" : DataCardPlan::TagBack(missing), std::nullopt, 4, content);
    box->SetPadding(8, 0, 2, 0);
    box->setFixedHeight(22);
    return box;
}

TokenIcon* DataCardsView::TagIcon(InterfaceStyles& styles, const std::string& icon, bool missing) {
    return new TokenIcon(styles, icon, DataCardPlan::TagInk(missing), 11);
}

QWidget* DataCardsView::CardRowNavigation(const DataCardPlan::Card& card) {
    // Copied out of the card because the buttons call step later, when the card, a local of
    // RefreshDataCards, is gone.
    const int64_t rows = card.Rows;
    const int32_t row = card.Row;
    std::shared_ptr<bool> alive = alive_;
    const auto step = [this, alive, row, rows](int by) {
        if (!*alive)
            return;
        // Asked for again at the click, since the label that was open when the button was made may
        // no longer be.
        const JsonValue* tree = panel_.Open().tree ? panel_.Open().tree() : nullptr;
        if (!tree)
            return;
        // The row is stored before the refreshes because Inputs reads it back through CurrentRow.
        // A changed row changes the key, so the card is built again with buttons that hold the new
        // row; at an end where Step gives the same row, the key can stay as it was.
        panel_.State().SetCurrentRow(tree, static_cast<int32_t>(DataCards::Step(row, by, rows)));
        panel_.RefreshDataPanel();
        RefreshDataCards();
    };
    auto button = [&](const char* id, const char* tip, int by) {
        UButton* b = builder_.Button(id, tip, [step, by] { step(by); }, std::string("chevron-right"), "icon", "", 20);
        b->SetWidthValue(20);
        b->setToolTip(tip);
        // Both buttons are made with the chevron that points right, and the one that steps back
        // mirrors it.
        if (by < 0)
            b->ChangeLook([](UButton::Look& look) { look.MirrorIcon = true; });
        return b;
    };
    UButton* previous = button(DataCards::kPreviousId, DataCardPlan::kPreviousCaption, -1);
    auto* text = new TokenText(builder_.Styles(), "TextMuted", *card.Pager, kSize);
    text->setObjectName("editor.property.data.row");
    text->setMaximumWidth(DataCards::kPagerTextWidth);
    UButton* next = button(DataCards::kNextId, DataCardPlan::kNextCaption, 1);
    return new Pager(previous, text, next);
}

// Nested from the inside out: the tags in a flow layout, that area beside the add button in a
// grid, the grid in a box, and the box with its caption in a PropertyRow. The callbacks copy the
// ids they need, because card and elementId are references into the refresh that builds the row.
QWidget* DataCardsView::Binder(const DataCardPlan::Card& card, const std::string& elementId) {
    InterfaceStyles& styles = builder_.Styles();
    // Tags go on to further lines rather than past the inspector's edge.
    auto* tags = new QtFlowLayout;
    tags->SetGaps(6, 4);
    QWidget* area = Holder(tags);
    area->setAccessibleName(QString::fromUtf8(DataCardPlan::kTagsName));
    if (card.Tags.empty()) {
        auto* hint = new TokenText(styles, "TextMuted", DataCardPlan::kHint, 11);
        hint->setContentsMargins(4, 0, 4, 0);
        tags->addWidget(hint);
    }
    std::shared_ptr<bool> alive = alive_;
    for (const DataCardPlan::Tag& tag : card.Tags) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        if (tag.Plain)
            line->addWidget(new VarMark(styles, 11), 0, Qt::AlignVCenter);
        else
            line->addWidget(TagIcon(styles, tag.Icon, tag.Missing), 0, Qt::AlignVCenter);
        auto* text = new TokenText(styles, tag.Plain ? "WarnText" : DataCardPlan::TagInk(tag.Missing), tag.Text, kSize);
        text->setMaximumWidth(DataCardPlan::kTagTextWidth);
        line->addWidget(text, 0, Qt::AlignVCenter);
        // The callback passes on the full field id; the control's own id holds only the short
        // form.
        const std::string field = tag.FieldId;
        UButton* remove = builder_.Button(
            DataCardPlan::kRemovePrefix + WindowKit::Short(tag.FieldId), DataCardPlan::kRemoveCaption,
            [this, alive, elementId, field] {
                // Looked up at the click, so removeField may be set after the card was built.
                // While it is unset the button does nothing.
                if (*alive && removeField)
                    removeField(elementId, field);
            },
            std::string("close"), "icon", "", 18);
        remove->SetWidthValue(18);
        remove->setToolTip(DataCardPlan::kRemoveTip);
        line->addWidget(remove, 0, Qt::AlignVCenter);
        TokenBox* box = TagBox(styles, tag.Missing, tag.Plain, Holder(line));
        box->setObjectName(QtPaint::Q("editor.property.data.tag." + WindowKit::Short(tag.FieldId)));
        tags->addWidget(box);
    }

    const std::string slot = card.Slot;
    // The callback needs the button as the menu's anchor but is passed in before the button
    // exists, so it shares this holder, which is filled once Async has returned. The QPointer
    // inside turns null if the button is deleted.
    auto self = std::make_shared<QPointer<QWidget>>();
    UButton* add = builder_.Async(
        DataCardPlan::kAddId, DataCardPlan::kAddCaption,
        [this, alive, self, elementId, slot]() -> Task<void> {
            if (!*alive)
                return Nothing();
            return BindMenu(*self, elementId, slot);
        },
        std::string("add"), "", "icon");
    *self = add;
    add->SetWidthValue(22);
    add->SetHeightValue(22);
    add->setToolTip(QtPaint::Q(card.AddTip));
    // Without focus of its own, the button leaves the caret with the text being typed. The state
    // is read once, when the row is built, and not at the click.
    if (inlineEditing && inlineEditing())
        add->setFocusPolicy(Qt::NoFocus);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(0, 1);
    grid->addWidget(area, 0, 0);
    // Aligned to the top so that the button stays by the first line when the tags wrap.
    grid->addWidget(add, 0, 1, Qt::AlignTop);
    QWidget* inner = Holder(grid);
    inner->setMinimumHeight(26);
    auto* box = new TokenBox(styles, "Field", std::string("FieldLine"), 6, inner);
    box->SetPadding(4, 2, 4, 2);
    UDaduz* caption = builder_.Daduz(std::string(DataCardPlan::kCaptionId) + ".daduz", DataCardPlan::kCaption, "",
                                     std::nullopt, "caption");
    auto* row = new PropertyRow(builder_, caption, box, false, nullptr, false);
    row->setObjectName(DataCardPlan::kCaptionId);
    row->setContentsMargins(0, 0, 0, 8);
    return row;
}

Task<void> DataCardsView::BindMenu(QPointer<QWidget> anchor, std::string elementId, std::string slot) {
    // With the anchor gone there is nothing to open the menu under, so an empty task is returned.
    if (!anchor)
        return Nothing();
    return panel_.PickMenu(anchor, std::move(elementId), std::move(slot));
}

}  // namespace daduz
