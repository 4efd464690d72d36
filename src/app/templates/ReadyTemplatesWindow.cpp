/*
 * Shows the window in which a ready template is picked, and carries out the changes the user makes
 * to templates and categories there. BuildContent creates the fixed frame once; Refill then
 * rebuilds the section list, the cards and the empty state from the library, the owner's
 * categories and the current kind, section, search text and selection. Actions change that state
 * or the stored data and end in another Refill, except marking a card, which updates the existing
 * cards in place. Longer actions are coroutines in Flows that may outlive the window, so they test
 * the shared alive flag before touching it and again after each wait. The result is the id of the
 * chosen template, or none.
 */
#include "app/templates/ReadyTemplatesWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/commands/LocalMenu.h"
#include "app/templates/TemplateWindowParts.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/TextForms.h"
#include "ui/qt/controls/QtPaint.h"
#include "core/base/Utf8.h"
#include "core/culture/R.h"
#include "core/json/ValueRules.h"
#include "core/storage/ManagedStore.h"
#include "templates/TemplateLibrary.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/HoverRow.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

using templates_window::PressWatch;

namespace {

// The gap between cards and the left and top margins of the card panel, in pixels; LayCards places
// every card from them.
constexpr int kGap = 14;
constexpr int kPanelLeft = 16;
constexpr int kPanelTop = 16;

int CardHeight() {
    return ReadyTemplatesWindow::kCardHeight;
}

}  // namespace

// ---- small controls ------------------------------------------------------------------------

StarToggle::StarToggle(InterfaceStyles& styles, bool on, std::function<void()> toggle)
    : TokenWidget(styles, nullptr), on_(on), toggle_(std::move(toggle)) {
    // The look, tooltip and state are fixed at construction. A click does not change on_ here: the
    // toggle callback leads to a Refill, which makes a new star with the new state.
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromUtf8(on ? "Убрать из избранного" : "В избранное"));
    setAccessibleName(QString::fromUtf8("Избранное"));
}

void StarToggle::paintEvent(QPaintEvent*) {
    EventGuard::Run("ready star", [&] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (hover_) {
            QPainterPath box;
            box.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(box, Colour("Hover"));
        }
        QFont font = painter.font();
        font.setPixelSize(17);
        painter.setFont(font);
        painter.setPen(on_ ? QColor(kOnColour) : Colour("TextMuted"));
        painter.drawText(rect(), Qt::AlignCenter,
                         QString::fromUtf8(on_ ? "★" : "☆"));
    });
}

// Left presses are accepted so that they do not travel on to the card beneath and mark it. Other
// buttons are ignored, which lets Qt pass them to the parent, so a right press on the star can
// still reach the card.
void StarToggle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    EventGuard::Run("ready star press", [&] {
        if (toggle_)
            toggle_();
    });
}

void StarToggle::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void StarToggle::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void StarToggle::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

namespace {

// Tells failures worth showing to the user, such as bad data or input and output errors, from
// programming errors. The order of the handlers counts: the named error types are tested before
// std::logic_error and std::runtime_error, so they are expected whichever of these they derive
// from. Anything unlisted, such as std::bad_alloc, is unexpected.
bool Expected(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const InvalidDataError&) {
        return true;
    } catch (const IoError&) {
        return true;
    } catch (const PraloError&) {
        return true;
    } catch (const std::filesystem::filesystem_error&) {
        return true;
    } catch (const std::logic_error&) {
        return false;
    } catch (const std::runtime_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Runs the work and shows an expected failure in a dialog over the window. The work function is a
// by-value parameter, so it stays in the coroutine frame, and its captures stay valid until the
// run is over.
Task<void> InsideFlow(UiContext& context, QPointer<QWidget> owner, UiWindow* window,
                      std::function<Task<void>()> work) {
    std::exception_ptr failure;
    try {
        Task<void> run = work();
        co_await std::move(run);
    } catch (...) {
        // The failure is stored and handled after the handler because co_await is not allowed
        // inside a catch block.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (!Expected(failure))
        std::rethrow_exception(failure);
    // The raw window pointer may be used only while the guard is set; once the window is gone the
    // failure is dropped without a message.
    if (!owner)
        co_return;
    std::string message = R::Error(failure);
    std::string details = Dialogs::ErrorDetails(failure);
    Task<void> shown = Dialogs::Failure(FlowContext(), context, *window, std::move(message),
                                        std::move(details), std::nullopt);
    co_await std::move(shown);
}

}  // namespace

void RunInside(UiBuilder& builder, UiWindow& owner, std::function<Task<void>()> work) {
    // The guard watches the owner as a QWidget. An owner that is not one gives a null guard, and
    // expected failures then go unshown.
    QPointer<QWidget> guard(dynamic_cast<QWidget*>(&owner));
    Start(InsideFlow(builder.Context(), guard, &owner, std::move(work)));
}

CardPicture::CardPicture() {
    // Mouse events pass through the picture to what lies under it, so a press on the image works
    // as a press on the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(150);
    setMinimumWidth(40);
}

void CardPicture::SetPicture(QImage image) {
    image_ = std::move(image);
    update();
}

void CardPicture::paintEvent(QPaintEvent*) {
    if (image_.isNull())
        return;
    EventGuard::Run("ready card picture", [&] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fits the image into the widget with its proportions kept and centres it. In a 200 × 150
        // widget a 300 × 150 image is drawn 200 × 100, with 25 pixels free above and below. A null
        // image has already returned, leaving the box empty.
        const QSizeF size = QSizeF(image_.size()).scaled(QSizeF(rect().size()), Qt::KeepAspectRatio);
        const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2,
                            size.width(), size.height());
        painter.drawImage(target, image_);
    });
}

// ---- the window ----------------------------------------------------------------------------

ReadyTemplatesWindow::ReadyTemplatesWindow(IReadyTemplatesOwner& owner)
    : owner_(owner), builder_(owner.ReadyBuilder()), library_(owner.Templates()) {
    builder_.Context().Window(*this, kId);
    SetTitle(kTitle);
    const QSize main = owner_.MainSize();
    // The window is somewhat smaller than the main one, within limits: a main window of 1000 × 700
    // gives 860 × 580, and one of 800 × 600 gives the lower bounds 760 × 560.
    resize(std::clamp(main.width() - 140, 760, 1040), std::clamp(main.height() - 120, 560, 720));
    SetMinimum(720, 480);
    // Has to be read before BuildContent, since BuildFooter enables the save button from it.
    labelOpen_ = owner_.LabelOpen();
    BuildContent();
    // Handlers take their own copy of the shared flag, so it can still be read after the window is
    // destroyed, when reading a member would not be valid.
    Alive alive = alive_;
    OnClosed([this, alive](UiWindow&, const std::any&) {
        if (*alive)
            closed_ = true;
    });
    // The search field has the keyboard when the window opens.
    OnOpened([this, alive](UiWindow&) {
        QTimer::singleShot(0, this, EventGuard::Wrap("ready search focus", [this, alive] {
            if (*alive && search_)
                search_->setFocus(Qt::OtherFocusReason);
        }));
    });
    // Comes after BuildContent because it fills layouts and uses buttons created there.
    Refill();
    builder_.AttachWindow(*this);
}

ReadyTemplatesWindow::~ReadyTemplatesWindow() {
    *alive_ = false;
}

// The window belongs to this coroutine's frame: it exists while the dialog is awaited and is
// destroyed when the coroutine ends. The callback `made` gets the finished and filled window
// before it opens.
Task<std::optional<std::string>> ReadyTemplatesWindow::Choose(
    IReadyTemplatesOwner& owner, UiWindow& over, std::function<void(ReadyTemplatesWindow&)> made) {
    auto window = std::make_unique<ReadyTemplatesWindow>(owner);
    if (made)
        made(*window);
    std::optional<std::string> result =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*window, over);
    co_return result;
}

// False once the window has closed, even though the object may live a little longer. This reads
// members, so code that can run after destruction must test its own copy of the flag first.
bool ReadyTemplatesWindow::Usable() const {
    return *alive_ && !closed_;
}

void ReadyTemplatesWindow::BuildContent() {
    auto* grid = new QWidget;
    auto* columns = new QtGridLayout("240,1,*", "*", grid);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->Add(BuildLeft(), 0, 0);
    columns->Add(DesignKit::Divider(builder_.Styles(), true), 0, 1);
    columns->Add(BuildRight(), 0, 2);

    auto* body = new QWidget;
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(grid, 1);
    stack->addWidget(DesignKit::Divider(builder_.Styles(), false));
    stack->addWidget(BuildFooter());

    UPanel* root = builder_.Panel("ready-templates.root", kTitle, body, "body");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DataWindowChrome::Wrap(*this, builder_, kId, kTitle, root, false));
}

// The kind button and the search field stay for the life of the window. Only the layout in
// sections_ is emptied and filled by Refill, so typing does not lose the field that has the focus.
QWidget* ReadyTemplatesWindow::BuildLeft() {
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(0);
    search_ = builder_.Field("ready-templates.search", "Поиск шаблона");
    search_->ChangeLook([](UField::Look& look) { look.Search = true; });
    search_->SetPlaceholder("Поиск шаблона");
    stack->addWidget(search_);
    stack->addSpacing(10);
    QObject::connect(search_, &UField::TextPropertyChanged, this,
                     EventGuard::Wrap("ready search", [this](const QString&) { Refill(); }));
    // The kind of templates shown: the caption of the chosen kind, the dialog on a press.
    auto* kindCaption = new TokenText(builder_.Styles(), "TextMuted", ReadyTemplates::kKindTitle, 12);
    kindCaption->SetBold(true);
    kindCaption->setContentsMargins(10, 0, 0, 0);
    stack->addWidget(kindCaption);
    stack->addSpacing(4);
    Alive alive = alive_;
    // The handler hands the coroutine its own copy of the flag, so the flow can test it without
    // relying on the button or the window.
    kindButton_ = builder_.Async(
        "ready-templates.kind", ReadyTemplates::KindCaption(kind_),
        [this, alive] { return Flows::PickKind(*this, alive); }, std::nullopt, "", "button");
    kindButton_->ChangeLook([](UButton::Look& look) {
        look.Dropdown = true;
        look.FillsWidth = true;
    });
    kindButton_->SetHeightValue(28);
    kindButton_->setToolTip(QString::fromUtf8(ReadyTemplates::kKindTitle));
    kindButton_->setAccessibleDescription(QString::fromUtf8(ReadyTemplates::kKindTitle));
    stack->addWidget(kindButton_);
    stack->addSpacing(10);
    auto* list = new QWidget;
    sections_ = new QVBoxLayout(list);
    sections_->setContentsMargins(0, 0, 0, 0);
    sections_->setSpacing(2);
    auto* scroll = new UScroll(builder_, "ready-templates.sections");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder's trailing stretch takes the spare height, so a short list stays at the top and
    // its rows keep their spacing.
    auto* holder = new QWidget;
    auto* holderStack = new QVBoxLayout(holder);
    holderStack->setContentsMargins(0, 0, 0, 0);
    holderStack->addWidget(list);
    holderStack->addStretch(1);
    scroll->setWidget(holder);
    stack->addWidget(scroll, 1);
    return column;
}

// The scroll area and the empty state share one grid cell, so the empty state lies centred over
// the card area; Refill shows or hides it. The cards have no layout and are positioned by
// LayCards.
QWidget* ReadyTemplatesWindow::BuildRight() {
    auto* area = new QWidget;
    auto* layering = new QGridLayout(area);
    layering->setContentsMargins(0, 0, 0, 0);
    scroll_ = new UScroll(builder_, "ready-templates.scroll");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardPanel_ = new QWidget;
    scroll_->setWidget(cardPanel_);
    new PressWatch(scroll_, nullptr, [this](QEvent& event) {
        // A resize of the scroll area recalculates the card width and places the cards again.
        // Returning false lets the event go on to the scroll area itself. The deduction of 30 must
        // stay the same as in LayCards, or the width and the column count would come from
        // different measures.
        if (event.type() == QEvent::Resize)
            Reflow(scroll_->width() - 30);
        return false;
    });
    layering->addWidget(scroll_, 0, 0);
    empty_ = new QWidget;
    empty_->setFocusPolicy(Qt::NoFocus);
    emptyLayout_ = new QVBoxLayout(empty_);
    emptyLayout_->setContentsMargins(20, 20, 20, 20);
    empty_->hide();
    layering->addWidget(empty_, 0, 0, Qt::AlignCenter);
    return area;
}

QWidget* ReadyTemplatesWindow::BuildFooter() {
    auto* bar = new QWidget;
    bar->setFixedHeight(56);
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(8);
    Alive alive = alive_;
    save_ = builder_.Async("ready-templates.save", "Сохранить как шаблон",
                           [this, alive] { return Flows::Save(*this, alive); });
    save_->SetHeightValue(28);
    // Set once from the state at opening; Refill does not touch this button.
    save_->setEnabled(labelOpen_);
    line->addWidget(save_);
    line->addStretch(1);
    UButton* cancel = builder_.Async("ready-templates.cancel", "Отмена", [this, alive] {
        // Closing without a value makes Choose return none.
        if (*alive)
            Close();
        return Flows::Nothing();
    });
    open_ = builder_.Async(
        "ready-templates.open", "Открыть",
        [this, alive] {
            // Does nothing without a selection. The value has the same type, an optional string,
            // that Choose names when it waits for the dialog.
            if (*alive && selected_)
                Close(std::optional<std::string>(*selected_));
            return Flows::Nothing();
        },
        std::nullopt, "primary");
    open_->SetPrimaryAction(true);
    QtWindow::MarkDefault(*open_, true);
    for (UButton* b : {cancel, open_}) {
        b->SetHeightValue(28);
        b->SetMinWidthValue(88);
        line->addWidget(b, 0, Qt::AlignVCenter);
    }
    return bar;
}

// Makes the caption of a block of sections, with the add and delete buttons when asked. It reads
// categories_ and section_, so Refill has to bring both up to date before calling it.
QWidget* ReadyTemplatesWindow::BlockHeader(const std::string& title, bool buttons) {
    InterfaceStyles& styles = builder_.Styles();
    auto* header = new QWidget;
    header->setFixedHeight(26 + 2);
    auto* grid = new QtGridLayout("*,Auto", "*", header);
    grid->setContentsMargins(10, 0, 2, 2);
    auto* caption = new TokenText(styles, "TextMuted", title, 12);
    caption->SetBold(true);
    caption->setAccessibleName(QString::fromStdString(title));
    grid->Add(caption, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    if (buttons) {
        auto* pair = new QWidget;
        auto* row = new QHBoxLayout(pair);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        Alive alive = alive_;
        UButton* add = builder_.Async(
            "ready-templates.categories.add", "Новая категория",
            [this, alive] { return Flows::EditCategory(*this, alive, std::nullopt); },
            std::string("add"), "", "icon");
        deleteCategory_ = builder_.Async(
            "ready-templates.categories.delete", "Удалить категорию",
            [this, alive] {
                // The name is looked up when the button is pressed and serves the confirmation
                // text. It stays empty if section_ is not one of the categories.
                std::string name;
                for (const JsonValue& c : categories_)
                    if (ReadyTemplates::Id(c) == section_)
                        name = ReadyTemplates::ShownName(c);
                return Flows::DeleteCategory(*this, alive, section_, name);
            },
            std::string("delete"), "", "icon");
        for (auto [b, tip] : {std::pair{add, "Новая категория"}, {deleteCategory_, "Удалить категорию"}}) {
            b->SetHeightValue(24);
            b->setFixedSize(24, 24);
            b->setToolTip(QString::fromUtf8(tip));
            b->setAccessibleName(QString::fromUtf8(tip));
            row->addWidget(b);
        }
        // Deleting is possible only while the chosen section is a category of the user; a fixed
        // section or a size group leaves the button disabled.
        bool current = false;
        for (const JsonValue& c : categories_)
            current = current || ReadyTemplates::Id(c) == section_;
        deleteCategory_->setEnabled(current);
        grid->Add(pair, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    }
    return header;
}

// One row of the section list with its caption and count. The key is what section_ is compared
// with and what a press stores there. For a category the key is its id, which is shortened in the
// object name but used whole everywhere else.
QWidget* ReadyTemplatesWindow::SectionRow(const std::string& key, const std::string& label,
                                          size_t count, bool category) {
    InterfaceStyles& styles = builder_.Styles();
    const bool selected = section_ == key;
    Alive alive = alive_;
    auto* row = new HoverRow(builder_, [this, alive, key] {
        if (*alive)
            ChooseSection(key);
    }, selected, false);
    row->setFixedHeight(30);
    row->setAccessibleName(QString::fromStdString(label));
    row->setObjectName(QString::fromStdString(
        "ready-templates.section." + (category ? WindowKit::Short(key) : key)));
    auto* content = new QWidget;
    // The caption and the count let mouse events through, so that the row receives presses on its
    // text.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* grid = new QtGridLayout("Auto,*,Auto", "*", content);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* caption = new TokenText(styles, selected ? "SoftText" : "Text", label, 13);
    auto* number = new TokenText(styles, "TextMuted", std::to_string(count), 12);
    caption->setMaximumWidth(180);
    grid->Add(caption, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    grid->Add(number, 0, 2, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    row->SetContent(content, QMargins(10, 0, 10, 0));
    // Keeps the key and the texts as shown; Refill clears this list before it makes the rows
    // again.
    rowTexts_.push_back({key, label, std::to_string(count)});
    if (category) {
        new PressWatch(row, [this, alive, key, label, row](QMouseEvent& press) {
            // Only a right press is consumed, and it opens the menu of the category. Other presses
            // return false and go on to the row, which chooses the section.
            if (press.button() != Qt::RightButton || !*alive)
                return false;
            OpenCategoryMenu(row, key, label);
            return true;
        });
    }
    return row;
}

// The user's templates come first and the built-in ones after them. The list is made anew on each
// call, so a change in the store shows at the next Refill.
std::vector<JsonValue> ReadyTemplatesWindow::All() {
    std::vector<JsonValue> all =
        ReadyTemplates::Mine(ManagedStore::SnapshotRows(library_.Store().Index()));
    const std::vector<JsonValue>& builtins = owner_.ReadyBuiltins();
    all.insert(all.end(), builtins.begin(), builtins.end());
    return all;
}

void ReadyTemplatesWindow::ChooseKind(const std::string& kind) {
    // The kind falls back to "all" first and is replaced only by a key found among the known
    // kinds, so an unknown key shows everything instead of an empty window.
    kind_ = "all";
    for (const ReadyTemplates::Section& k : ReadyTemplates::Kinds())
        if (k.Key == kind)
            kind_ = kind;
    if (kindButton_)
        kindButton_->SetDaduz(std::string(ReadyTemplates::KindCaption(kind_)));
    Refill();
}

void ReadyTemplatesWindow::ChooseSection(const std::string& key) {
    section_ = key;
    Refill();
}

// Rebuilds the sections, cards and empty state from the current data. The order matters: the kind
// filter comes first, then the categories and size groups are read, and only then is the section
// checked against them. The section counts use the list before the search text is applied, so
// typing changes the cards but not the counts.
void ReadyTemplatesWindow::Refill() {
    // The kind narrows everything the window counts and shows, the size groups included.
    const std::vector<JsonValue> all = ReadyTemplates::OfKind(All(), kind_);
    const std::string search = TextForms::TrimWhiteSpace(search_ ? search_->Text() : std::string());
    const std::set<std::string>& favorites = library_.Favorites();
    categories_ = owner_.Categories().Read();
    const std::vector<ReadyTemplates::Group> groups = ReadyTemplates::Groups(all);
    // The chosen section may have gone, for example a deleted category or a size group with no
    // templates left under the new kind. This has to be settled before the rows are made, as they
    // compare themselves with section_.
    section_ = ReadyTemplates::KeptSection(section_, categories_, groups);

    while (QLayoutItem* item = sections_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The old row is hidden at once because deleteLater takes effect only back in the
            // event loop. It cannot be deleted directly: Refill may be running from a handler of
            // that very row.
            w->hide();
            w->deleteLater();
        }
        // Deleting the layout item frees only the item, since a widget item does not own its
        // widget.
        delete item;
    }
    rowTexts_.clear();
    // The button it pointed to is among the widgets just scheduled for deletion; BlockHeader sets
    // it again.
    deleteCategory_ = nullptr;
    builder_.Styles().PruneDynamic("ready-templates.section.", {});
    sections_->addWidget(BlockHeader("Категории", true));
    for (const ReadyTemplates::Section& s : ReadyTemplates::FixedSections())
        sections_->addWidget(SectionRow(std::string(s.Key), std::string(s.Label),
                                        ReadyTemplates::Count(all, s.Key, favorites), false));
    for (const JsonValue& category : categories_) {
        const std::string id = ReadyTemplates::Id(category);
        sections_->addWidget(SectionRow(id, ReadyTemplates::ShownName(category),
                                        ReadyTemplates::Count(all, id, favorites), true));
    }
    // The size block, with its divider and caption, appears only when there is at least one group.
    if (!groups.empty()) {
        auto* box = new QWidget;
        box->setFixedHeight(1 + 16);
        auto* boxLine = new QVBoxLayout(box);
        boxLine->setContentsMargins(4, 8, 4, 8);
        boxLine->addWidget(builder_.Line("ready-templates.section.divider", false));
        sections_->addWidget(box);
        sections_->addWidget(BlockHeader("Размеры", false));
        const std::string unit = owner_.MeasurementUnits();
        for (const ReadyTemplates::Group& g : groups)
            sections_->addWidget(
                SectionRow(g.Key, ReadyTemplates::SizeInUnits(unit, g.Width, g.Height), g.Count, false));
    }

    shown_ = ReadyTemplates::Shown(all, section_, search, favorites);
    // A selection that is no longer shown is dropped, so that the open button cannot return a
    // template the user does not see.
    if (selected_) {
        bool kept = false;
        for (const JsonValue& record : shown_)
            kept = kept || ReadyTemplates::Id(record) == *selected_;
        if (!kept)
            selected_.reset();
    }
    for (const QPointer<HoverRow>& card : cards_)
        if (card) {
            card->hide();
            card->deleteLater();
        }
    cards_.clear();
    stars_.clear();
    // Both must change before the new cards are made. Each card remembers the current generation_,
    // and a picture that arrives late for an earlier set then no longer lowers the new count in
    // pending_.
    pending_ = 0;
    ++generation_;
    for (const JsonValue& record : shown_)
        Card(record);
    // The cards are children of the panel without a layout, so they need placing after every
    // rebuild.
    LayCards();

    while (QLayoutItem* item = emptyLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (shown_.empty()) {
        const ReadyTemplates::EmptyTexts texts = ReadyTemplates::EmptyState(search, section_);
        QWidget* room = DesignKit::EmptyState(builder_.Styles(), texts.Title, texts.Text,
                                              "ready-templates.empty", "empty-rows");
        // The holder is sized by hints, which count one line per text: the state asks for
        // the lines its texts wrap into at the width it is given.
        if (auto* state = room->findChild<QWidget*>("ready-templates.empty")) {
            const int width = std::min(state->sizeHint().width(), state->maximumWidth());
            state->setMinimumHeight(state->heightForWidth(width));
        }
        emptyLayout_->addWidget(room);
        empty_->show();
    } else {
        empty_->hide();
    }
    // Mark enables this button on a press; here it follows whatever selection survived the
    // rebuild.
    open_->setEnabled(selected_.has_value());
}

// Makes one card: picture, name, size, star and, for the user's own template, a menu button. A
// press marks it, Opened closes the window with its id, and a menu request marks it before opening
// the menu. Handlers copy the id and the record, because Refill replaces shown_ while old handlers
// may still exist.
QWidget* ReadyTemplatesWindow::Card(const JsonValue& record) {
    InterfaceStyles& styles = builder_.Styles();
    const std::string id = ReadyTemplates::Id(record);
    // Templates with a "section" field count as built in; those without one are the user's own and
    // get the rename, delete and category menu.
    const bool own = record.Find("section") == nullptr;
    Alive alive = alive_;
    auto* card = new OpeningRow(builder_, [this, alive, id] {
        if (*alive)
            Mark(id);
    }, selected_ == id, true, 10);
    card->setParent(cardPanel_);
    // Mark and CardOf find a card by this property, which holds the full id; the object name has
    // only the shortened one.
    card->setProperty("templateId", QString::fromStdString(id));
    card->setAccessibleName(QString::fromStdString(ReadyTemplates::ShownName(record)));
    card->setObjectName(QString::fromStdString("ready-templates.card." + WindowKit::Short(id)));
    card->Opened = [this, alive, id] {
        if (*alive && !closed_)
            Close(std::optional<std::string>(id));
    };
    QPointer<QWidget> anchor(card);
    card->Menu = [this, alive, id, own, record, anchor] {
        if (!*alive)
            return;
        // Marking does not rebuild the cards, so the anchor is still there for the menu. For a
        // built-in template a menu request does no more than mark it.
        Mark(id);
        if (own && anchor)
            OpenCardMenu(anchor, record);
    };

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* picture = new CardPicture;
    auto* pictureBox = new TokenBox(styles, "Hover", std::nullopt, 8, picture);
    pictureBox->SetPadding(6, 6, 6, 6);
    pictureBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(pictureBox);
    QPointer<CardPicture> target(picture);
    // Shared with the callback, so that one card lowers the count at most once, even if its
    // picture is delivered again.
    auto waiting = std::make_shared<bool>(true);
    const uint64_t generation = generation_;
    const std::optional<QImage> cached =
        owner_.Thumbnail(record, [this, alive, target, waiting, generation](QImage image) {
            if (!*alive || !target)
                return;
            if (std::exchange(*waiting, false) && generation == generation_ && pending_ > 0)
                --pending_;
            target->SetPicture(std::move(image));
        });
    // A picture returned at once is drawn now and never enters the count; otherwise the card is
    // counted as waiting until the callback comes.
    if (cached) {
        *waiting = false;
        picture->SetPicture(*cached);
    } else {
        ++pending_;
    }

    auto* bottom = new QWidget;
    bottom->setFixedHeight(58);
    auto* grid = new QtGridLayout("*,Auto", "*", bottom);
    grid->setContentsMargins(0, 10, 0, 2);
    auto* texts = new QWidget;
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* textStack = new QVBoxLayout(texts);
    textStack->setContentsMargins(4, 0, 6, 0);
    textStack->setSpacing(2);
    const std::string name = ReadyTemplates::ShownName(record);
    auto* nameText = new TokenText(styles, "Text", name, 13);
    nameText->SetWrap(true);
    // Limits the name to about two lines: with a line height of 16 the limit is 34 pixels. Longer
    // text is cut off, hence the tooltip.
    nameText->setMaximumHeight(2 * QFontMetrics(nameText->font()).height() + 2);
    // The length is counted in UTF-16 units, not bytes, so 30 Cyrillic letters count as 30 though
    // they take 60 bytes in UTF-8. A name of 40 gets no tooltip, one of 41 does.
    if (Utf8::Utf16Length(name) > 40)
        nameText->setToolTip(QtPaint::PlainTip(QString::fromStdString(name)));
    textStack->addWidget(nameText);
    std::string size;
    // A record whose size cannot be read still gets its card, with an empty size line, instead of
    // stopping the whole rebuild.
    try {
        const ReadyTemplates::Size s = ReadyTemplates::TemplateSize(record);
        size = ReadyTemplates::SizeInUnits(owner_.MeasurementUnits(), s.Width, s.Height);
    } catch (const std::exception&) {
        size.clear();
    }
    textStack->addWidget(new TokenText(styles, "TextMuted", size, 12));
    grid->Add(texts, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    auto* tools = new QWidget;
    auto* toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolRow->setSpacing(2);
    if (own) {
        // The menu opens at the button itself.
        auto button = std::make_shared<QPointer<QWidget>>();
        // The action has to know the button it belongs to, but it is made before the button
        // exists. The shared holder solves this: it is empty at first and filled right after
        // creation. It holds a QPointer, so a deleted button reads as null and no menu opens.
        UButton* more = builder_.Async(
            "ready-templates.card.more." + WindowKit::Short(id), "Ещё",
            [this, alive, id, record, button] {
                if (*alive) {
                    Mark(id);
                    if (*button)
                        OpenCardMenu(*button, record, true);
                }
                return Flows::Nothing();
            },
            std::string("more"), "", "icon");
        *button = more;
        more->SetHeightValue(26);
        more->setFixedSize(26, 26);
        more->setToolTip(QString::fromUtf8("Переименовать, удалить, категории"));
        toolRow->addWidget(more);
    }
    // A press changes the favourites and rebuilds all cards, this one included, which is why the
    // new state need not be set on the star itself.
    auto* star = new StarToggle(styles, library_.Favorites().contains(id), [this, alive, id] {
        if (*alive)
            ToggleFavorite(id);
    });
    star->setObjectName(QString::fromStdString("ready-templates.star." + WindowKit::Short(id)));
    toolRow->addWidget(star);
    stars_[id] = star;
    grid->Add(tools, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter | Qt::AlignRight});
    stack->addWidget(bottom);
    card->SetContent(content, QMargins(12, 12, 12, 12));
    card->show();
    cards_.push_back(card);
    return card;
}

// Places the cards row by row at the current card width. With 3 columns the fifth card, index 4,
// goes to column 1 of row 1; at a width of 200 its left edge is 16 + 214 = 230.
void ReadyTemplatesWindow::LayCards() {
    const double x = scroll_->width() - 30;
    // Before the scroll area has a useful width the count falls back to 2, which also keeps the
    // divisions below away from a zero or negative width.
    const int columns = x > 0 ? ReadyTemplates::ReflowColumns(x) : 2;
    const int w = static_cast<int>(cardWidth_);
    int index = 0;
    for (const QPointer<HoverRow>& card : cards_) {
        // Deleted cards are skipped without raising the index, so they leave no hole in the grid.
        if (!card)
            continue;
        const int column = index % columns;
        const int row = index / columns;
        card->setGeometry(kPanelLeft + column * (w + kGap), kPanelTop + row * (CardHeight() + kGap),
                          w, CardHeight());
        ++index;
    }
    // Rounds up: 5 cards in 3 columns give (5 + 2) / 3 = 2 rows, and no cards give 0. The minimum
    // height is what makes the scroll area scroll, because the panel has no layout to supply a
    // size.
    const int rows = (index + columns - 1) / columns;
    cardPanel_->setMinimumHeight(kPanelTop + rows * (CardHeight() + kGap) + 2);
}

void ReadyTemplatesWindow::Reflow(double x) {
    // No value means the present width stands. The cards are placed again either way, as the
    // number of columns may have changed.
    const std::optional<double> width = ReadyTemplates::Reflow(x, cardWidth_);
    if (width)
        cardWidth_ = *width;
    LayCards();
}

// Changes the selection without a Refill, so the cards, their menus' anchors and the scroll
// position stay as they are. Exactly the cards whose stored id matches appear selected.
void ReadyTemplatesWindow::Mark(const std::string& id) {
    selected_ = id;
    for (const QPointer<HoverRow>& card : cards_)
        if (card)
            card->SetSelected(card->property("templateId").toString().toStdString() == id);
    open_->setEnabled(true);
}

QWidget* ReadyTemplatesWindow::CardOf(const std::string& id) const {
    for (const QPointer<HoverRow>& card : cards_)
        if (card && card->property("templateId").toString().toStdString() == id)
            return card;
    return nullptr;
}

// Returns null for an unknown id, and also for a star whose widget has been deleted.
StarToggle* ReadyTemplatesWindow::StarOf(const std::string& id) const {
    const auto found = stars_.find(id);
    return found != stars_.end() ? found->second.data() : nullptr;
}

// A failure is reported here and goes no further. Refill runs in both cases, so after a failed
// change the star again shows what the library holds.
void ReadyTemplatesWindow::ToggleFavorite(const std::string& id) {
    try {
        library_.ToggleFavorite(id);
    } catch (...) {
        Report(std::current_exception());
    }
    Refill();
}

// Unlike ToggleFavorite, this does not catch failures: one thrown by Put leaves through the menu
// row's action, and Refill is then not reached.
void ReadyTemplatesWindow::ToggleCategory(const JsonValue& record, const std::string& category) {
    library_.Put(ReadyTemplates::ToggledCategory(record, category), &record);
    Refill();
}

void ReadyTemplatesWindow::OpenCardMenu(QWidget* anchor, const JsonValue& record, bool below) {
    ReadyTemplatesWindow* window = this;
    Alive alive = alive_;
    std::vector<LocalMenuRow> rows;
    for (const ReadyTemplates::MenuItem& item : ReadyTemplates::CardMenu(record, categories_)) {
        // A key starting with '#' passes false in the row's last field, and such a row gets an
        // action only if it names a category.
        LocalMenuRow row{item.Key, item.Caption, nullptr, item.Key[0] != '#'};
        if (item.Key == "rename") {
            row.Action = [window, alive, record] { return Flows::Rename(*window, alive, record); };
        } else if (item.Key == "delete") {
            row.Action = [window, alive, record] { return Flows::Delete(*window, alive, record); };
        } else if (!item.Category.empty()) {
            // Category rows get an id of their own, made from the shortened category id; the
            // action keeps the full id, which is the one stored in templates.
            row.Id = "category." + WindowKit::Short(item.Category);
            const std::string category = item.Category;
            row.Action = [window, alive, record, category] {
                // The flag is tested before Usable, since calling a method of a destroyed window
                // would not be valid.
                if (*alive && window->Usable())
                    window->ToggleCategory(record, category);
                return Flows::Nothing();
            };
        }
        rows.push_back(std::move(row));
    }
    LocalMenuOptions options;
    options.DropBelow = below;
    // The menu gets a condition under which it still applies: the window is alive, not closed and
    // visible. The rows carry copies of the record, so a Refill in the meantime does not
    // invalidate them.
    LocalMenu::Open(builder_, *this, anchor, "ready-templates.menu", std::move(rows),
                    [window, alive] { return *alive && window->Usable() && window->isVisible(); },
                    options);
}

void ReadyTemplatesWindow::OpenCategoryMenu(QWidget* anchor, const std::string& id,
                                            const std::string& name) {
    ReadyTemplatesWindow* window = this;
    Alive alive = alive_;
    std::vector<LocalMenuRow> rows;
    rows.push_back({"rename", "Переименовать", [window, alive, id] {
                        return Flows::EditCategory(*window, alive, std::optional<std::string>(id));
                    }});
    rows.push_back({"delete", "Удалить", [window, alive, id, name] {
                        return Flows::DeleteCategory(*window, alive, id, name);
                    }});
    LocalMenu::Open(builder_, *this, anchor, "ready-templates.category.menu", std::move(rows),
                    [window, alive] { return *alive && window->Usable() && window->isVisible(); });
}

void ReadyTemplatesWindow::Report(std::exception_ptr failure) {
    // The message is kept even when no dialog can be shown, that is, when the window is closed or
    // hidden.
    lastFailure_ = R::Error(failure);
    if (!Usable() || !isVisible())
        return;
    Start(Dialogs::Error(FlowContext(), builder_.Context(), *this, std::move(failure), std::nullopt));
}

// ---- flows ---------------------------------------------------------------------------------

Task<void> ReadyTemplatesWindow::Flows::Nothing() {
    co_return;
}

// Saves through the owner, passing the current selection as the preferred target, and then shows
// the saved template. The window may have closed during the wait, so the flag and Usable are
// tested again before any member is used. No id means nothing was saved, and the view stays as it
// was.
Task<void> ReadyTemplatesWindow::Flows::Save(ReadyTemplatesWindow& w, Alive alive) {
    if (!*alive || !w.Usable())
        co_return;
    std::optional<std::string> preferred = w.selected_;
    Task<std::optional<std::string>> saving =
        w.owner_.SaveAsReadyTemplate(w, std::move(preferred));
    const std::optional<std::string> id = co_await std::move(saving);
    if (!*alive || !w.Usable() || !id)
        co_return;
    // The section and the selection are set before the rebuild, because Refill keeps a selection
    // only if the chosen section shows it.
    w.section_ = "mine";
    w.selected_ = *id;
    // The saved template stays in sight when it is of another kind than the one shown.
    for (const JsonValue& record : w.All())
        if (ReadyTemplates::Id(record) == *id && w.kind_ != "all" &&
            ReadyTemplates::KindOf(record) != w.kind_) {
            // ChooseKind does its own Refill, so the flow ends here. Without the change, the kind
            // filter would leave the new template out and Refill would drop its selection.
            w.ChooseKind("all");
            co_return;
        }
    w.Refill();
}

// A dismissed choice gives no value and leaves the kind alone. After a choice the focus goes back
// to the button that opened the dialog.
Task<void> ReadyTemplatesWindow::Flows::PickKind(ReadyTemplatesWindow& w, Alive alive) {
    if (!*alive || !w.Usable())
        co_return;
    std::vector<std::pair<std::string, std::string>> choices;
    for (const ReadyTemplates::Section& k : ReadyTemplates::Kinds())
        choices.emplace_back(std::string(k.Key), std::string(k.Label));
    Task<std::optional<std::string>> picking =
        w.owner_.PickSetting(w, ReadyTemplates::kKindTitle, std::move(choices));
    const std::optional<std::string> kind = co_await std::move(picking);
    if (!*alive || !w.Usable() || !kind)
        co_return;
    w.ChooseKind(*kind);
    if (w.kindButton_)
        w.kindButton_->setFocus(Qt::OtherFocusReason);
}

namespace {

// Renames the category with this id in its place in the list, or appends a new one if none has it.
// If the category vanished while its name was being edited, it therefore comes back under the same
// id, and templates that carry this id belong to it again.
void StoreCategory(ReadyCategories& categories, const std::string& id, const std::string& name) {
    categories.Mutate([&](JsonValue::Array& items) {
        for (JsonValue& item : items)
            if (ReadyTemplates::Id(item) == id) {
                item.Set("name", JsonValue::String(name));
                return;
            }
        JsonValue item = JsonValue::MakeObject();
        item.Set("id", JsonValue::String(id));
        item.Set("name", JsonValue::String(name));
        items.push_back(std::move(item));
    });
}

// Removes the first category with this id; an id that is not in the list changes nothing.
void DropCategory(ReadyCategories& categories, const std::string& id) {
    categories.Mutate([&](JsonValue::Array& items) {
        const auto first = std::find_if(items.begin(), items.end(), [&](const JsonValue& item) {
            return ReadyTemplates::Id(item) == id;
        });
        if (first != items.end())
            items.erase(first);
    });
}

// Returns a copy, so it stays valid while the dialog is open. No id and an unknown id both give
// none.
std::optional<JsonValue> CategoryById(const std::vector<JsonValue>& categories,
                                      const std::optional<std::string>& id) {
    if (id)
        for (const JsonValue& c : categories)
            if (ReadyTemplates::Id(c) == *id)
                return c;
    return std::nullopt;
}

}  // namespace

// Serves both adding and renaming. The list is read afresh from the owner, and an id that is no
// longer in it is treated as a new category, with an empty initial name and a new id.
Task<void> ReadyTemplatesWindow::Flows::EditCategory(ReadyTemplatesWindow& w, Alive alive,
                                                     std::optional<std::string> id) {
    if (!*alive || !w.Usable())
        co_return;
    const std::optional<JsonValue> existing = CategoryById(w.owner_.Categories().Read(), id);
    std::string kind("template-category-name");
    std::string title(existing ? "Переименовать категорию" : "Добавить категорию");
    std::string initial(existing ? ReadyTemplates::Name(*existing) : std::string());
    const std::optional<std::string> answer =
        co_await Dialogs::Input(FlowContext(), w.builder_.Context(), w, std::move(kind),
                                std::move(title), std::move(initial));
    if (!*alive || !w.Usable())
        co_return;
    // The typed text becomes a usable name or none; none, as after a cancelled dialog, stores
    // nothing.
    const std::optional<std::string> name = ReadyTemplates::CategoryName(answer);
    if (!name)
        co_return;
    const std::string chosen = existing ? *id : Guid::New().Hyphenated();
    StoreCategory(w.owner_.Categories(), chosen, *name);
    // The category just added or renamed becomes the chosen section, so the user sees it at once.
    w.section_ = chosen;
    w.Refill();
}

// Deletes a category but keeps its templates, which only lose their link to it. An empty id ends
// the flow before anything is asked.
Task<void> ReadyTemplatesWindow::Flows::DeleteCategory(ReadyTemplatesWindow& w, Alive alive,
                                                       std::string id, std::string name) {
    if (!*alive || !w.Usable() || id.empty())
        co_return;
    // Collected straight from the store, not from the shown cards, so the number in the question
    // and the later update include templates hidden by the kind, the section or the search.
    std::vector<JsonValue> holding;
    for (const JsonValue& record :
         ReadyTemplates::Mine(ManagedStore::SnapshotRows(w.library_.Store().Index())))
        if (ReadyTemplates::InCategory(record, id))
            holding.push_back(record);
    std::string dialog("ready-templates.category.delete");
    std::string question = ReadyTemplates::DeleteCategoryQuestion(name, holding.size());
    std::string button("Удалить");
    const bool confirmed =
        co_await Dialogs::Confirm(FlowContext(), w.builder_.Context(), w, std::move(dialog),
                                  std::move(question), std::move(button), true, std::nullopt);
    if (!confirmed || !*alive || !w.Usable())
        co_return;
    // The category goes first, then each template that held it is written without it. A failing
    // Put ends the flow, leaving the remaining templates and the view as they were.
    DropCategory(w.owner_.Categories(), id);
    for (const JsonValue& record : holding)
        w.library_.Put(ReadyTemplates::WithoutCategory(record, id), &record);
    // Moves away from the deleted section, but leaves another chosen section alone, as the menu
    // can delete a category that is not the current one.
    if (w.section_ == id)
        w.section_ = "mine";
    w.Refill();
}

// The record is a by-value parameter, so the coroutine has its own copy during the wait. A
// cancelled dialog or a blank name changes nothing; " A " is stored as "A".
Task<void> ReadyTemplatesWindow::Flows::Rename(ReadyTemplatesWindow& w, Alive alive,
                                               JsonValue record) {
    if (!*alive || !w.Usable())
        co_return;
    std::string kind("document-template-name");
    std::string title("Переименовать шаблон");
    std::string initial = ReadyTemplates::Name(record);
    const std::optional<std::string> answer =
        co_await Dialogs::Input(FlowContext(), w.builder_.Context(), w, std::move(kind),
                                std::move(title), std::move(initial));
    if (!*alive || !w.Usable() || !answer)
        co_return;
    const std::string name = TextForms::TrimWhiteSpace(*answer);
    if (name.empty())
        co_return;
    w.library_.Put(ReadyTemplates::Renamed(record, name), &record);
    w.Refill();
}

// Asks first and removes the template only when confirmed. The id and the question are made from
// the flow's own copy of the record, so a Refill during the wait does not affect them.
Task<void> ReadyTemplatesWindow::Flows::Delete(ReadyTemplatesWindow& w, Alive alive,
                                               JsonValue record) {
    if (!*alive || !w.Usable())
        co_return;
    const std::string id = ReadyTemplates::Id(record);
    std::string dialog("ready-templates.delete");
    std::string question = "Удалить шаблон «" + ReadyTemplates::ShownName(record) + "»?";
    std::string button("Удалить");
    const bool confirmed =
        co_await Dialogs::Confirm(FlowContext(), w.builder_.Context(), w, std::move(dialog),
                                  std::move(question), std::move(button), true, std::nullopt);
    if (!confirmed || !*alive || !w.Usable())
        co_return;
    std::vector<std::string> ids(1, id);
    w.library_.RemoveMany(ids);
    // Clears the selection only if it was this template; another marked card stays marked through
    // the rebuild.
    if (w.selected_ == id)
        w.selected_.reset();
    w.Refill();
}

}  // namespace daduz
