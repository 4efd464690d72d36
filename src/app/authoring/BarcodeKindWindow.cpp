/*
 * Builds a modal dialog with a column of groups, a search field and a list of kinds, and hands
 * back the picked kind as an optional string. Typing or choosing a group leads to Fill, which asks
 * the chooser for a view and rebuilds the rows, counts and marked group from it. Samples that are
 * not cached are drawn on the pool and posted back to the interface thread, where the row may be
 * gone by then. Show opens the dialog and awaits its close, and the object must stay alive until
 * that ends.
 */
#include "app/authoring/BarcodeKindWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "authoring/BarcodeSamples.h"
#include "core/base/Executor.h"
#include "editor/BarcodeKindGroups.h"
#include "ui/model/appearance/DesignTokens.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/text/UiDispatcher.h"
#include "ui/qt/controls/SearchListKeys.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

// Overlays lie on top of the row buttons, so they must let clicks and hovering through to the
// button below.
void Passive(QWidget* widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPixmap Picture(const BarcodeSamples::Png& png) {
    QPixmap pixmap;
    // With no sample the pixmap stays null and the label shows just its white frame.
    if (png)
        pixmap.loadFromData(png->data(), static_cast<uint>(png->size()), "PNG");
    return pixmap;
}

// The interface thread's queue, taken on that thread: Background when it has priorities.
std::function<void(std::function<void()>)> InterfaceQueue(bool background) {
    // Looked up when the function is made, not when it is called, so the result can be handed to a
    // pool thread and still post to the interface queue.
    Executor& queue = Executor::Current();
    auto* dispatcher = dynamic_cast<UiDispatcher*>(&queue);
    return [&queue, dispatcher, background](std::function<void()> work) {
        if (dispatcher && background)
            dispatcher->Post(UiPriority::Background, std::move(work));
        else
            queue.Post(std::move(work));
    };
}

// A 200 × 50 picture is limited by its width and becomes 56 × 14; a square one is limited by the
// height and becomes 24 × 24.
void Show(QLabel* label, const BarcodeSamples::Png& png) {
    // 64 × 32 less the padding and border, keeping the picture's aspect.
    label->setPixmap(Picture(png).scaled(56, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

// Must run on the interface thread, since the queue for refills is taken from the current executor
// here.
BarcodeKindWindow::BarcodeKindWindow(UiBuilder& builder, std::optional<std::string> current)
    : builder_(builder), chooser_(std::move(current)) {
    made_ = Dialogs::Create(builder.Context(), kId, kTitle, false, 640, 640);
    // The same object as made_, seen as its Qt type; made_ keeps the ownership.
    window_ = dynamic_cast<QtDialogWindow*>(made_.get());
    if (!window_)
        throw std::logic_error("the kind chooser needs the Qt dialog host");
    window_->SetMinimum(560, 480);
    InterfaceStyles& styles = builder.Styles();

    search_ = builder.Field("author-choice.search", "Поиск по названию или применению");
    search_->SetPlaceholder("Поиск по названию или применению");
    search_->setFixedHeight(28);

    auto* list = new QWidget;
    kinds_ = new QVBoxLayout(list);
    kinds_->setContentsMargins(10, 0, 4, 12);
    kinds_->setSpacing(0);
    auto* framed = new QWidget;
    auto* framedLayout = new QVBoxLayout(framed);
    framedLayout->setContentsMargins(0, 0, 0, 0);
    framedLayout->addWidget(list);
    // The stretch takes the spare height, so a short list stays at the top instead of spreading
    // over the viewport.
    framedLayout->addStretch(1);
    auto* scroll = new UScroll(builder, "author-choice.scroll");
    scroll->setWidgetResizable(true);
    scroll->setWidget(framed);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_ = scroll;

    empty_ = new QWidget;
    empty_->setObjectName("author-choice.empty");
    Passive(empty_);
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(DesignKit::EmptyIcon(styles, "empty-rows"), 0, Qt::AlignHCenter);
    auto* emptyTitle = new TokenText(styles, "Text", "Ничего не найдено", 14);
    emptyTitle->SetBold(true);
    emptyTitle->SetCentred(true);
    auto* emptyHint = new TokenText(styles, "TextMuted", "Измените запрос", 12);
    emptyHint->SetCentred(true);
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(emptyHint);
    emptyLayout->addStretch(1);
    empty_->hide();

    auto* right = new QWidget;
    BuildSearchListColumn(*right, *search_, *scroll, *empty_, QMargins(16, 14, 20, 10));

    auto* middle = new QWidget;
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    QWidget* groups = GroupColumn();
    groups->setFixedWidth(230);
    middleLayout->addWidget(groups);
    middleLayout->addWidget(DesignKit::Divider(styles, true));
    middleLayout->addWidget(right, 1);

    QWidget* footer = BuildCancelFooter(builder, [this] { window_->Close(); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(middle, 1);
    column->addWidget(DesignKit::Divider(styles, false));
    column->addWidget(footer);

    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DataWindowChrome::Wrap(
        *window_, builder, kId, kTitle, builder.Panel("author-choice.root", kTitle, body, "body"),
        false));

    // Posted: the search field has finished handling the change when the list is rebuilt.
    QObject::connect(search_, &UField::TextPropertyChanged, window_,
                     [this, alive = alive_, post = InterfaceQueue(false)] {
        // The queued call can outlast this object, so the shared flag is tested before any member
        // is touched.
        post([this, alive] {
            if (*alive)
                Fill();
        });
    });
    window_->AddTunnelHandler([this](RoutedEvent& routed) { OnKey(routed); });
    // Comes after the whole layout is built, because it uses the search field, the list, the empty
    // panel and the group rows.
    Fill();
    window_->resize(640, 640);
}

// Refills still queued hold their own share of the flag, see false and do nothing.
BarcodeKindWindow::~BarcodeKindWindow() {
    *alive_ = false;
}

size_t BarcodeKindWindow::PicturesPending() const {
    return *pending_;
}

QWidget* BarcodeKindWindow::GroupColumn() {
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(10, 12, 10, 12);
    rows->setSpacing(2);
    const auto& groups = BarcodeKindGroups::Groups();
    // One turn more than there are groups: row 0 stands for all kinds and passes -1 to Choose. Row
    // 2 shows groups[1] and passes 1.
    for (size_t i = 0; i <= groups.size(); ++i) {
        const std::string name = i == 0 ? "Все" : groups[i - 1].Title;
        auto* container = new QWidget;
        auto* cell = new QGridLayout(container);
        cell->setContentsMargins(0, 0, 0, 0);
        const int index = static_cast<int>(i) - 1;
        UButton* button = builder_.Button(BarcodeChooser::GroupId(i), name,
                                          [this, index] { Choose(index); }, std::nullopt, "row",
                                          "", 32);
        // The button draws no caption, since the title and count are laid over it in the same grid
        // cell.
        button->ChangeLook([](UButton::Look& look) {
            look.DrawsCaption = false;
            look.FillsWidth = true;
        });
        cell->addWidget(button, 0, 0);
        auto* over = new QWidget;
        Passive(over);
        auto* text = new QHBoxLayout(over);
        text->setContentsMargins(12, 0, 12, 0);
        auto* title = new TokenText(builder_.Styles(), "Text", name, 13);
        auto* count = new TokenText(builder_.Styles(), "TextMuted", "", 12);
        count->setObjectName(QString::fromStdString(BarcodeChooser::GroupId(i) + ".count"));
        text->addWidget(title, 1);
        text->addSpacing(8);
        text->addWidget(count);
        // A marked row is painted in its selected look, which the window's activation changes:
        // what lies on it takes the row's own text colour for the state it is painted in.
        const QPointer<UButton> row = button;
        // Gives no colour when the row is gone, is not selected, or has a fully transparent text
        // colour. The QPointer covers a button destroyed before its texts.
        const auto onRow = [row]() -> std::optional<QColor> {
            if (!row || !row->Selected())
                return std::nullopt;
            const QColor ink = row->Color("text");
            return ink.alpha() > 0 ? std::optional<QColor>(ink) : std::nullopt;
        };
        title->SetColourSource(onRow);
        count->SetColourSource(onRow);
        cell->addWidget(over, 0, 0);
        rows->addWidget(container);
        // groups_ and counts_ grow together, so one index means the same row in both, with the row
        // for all kinds at 0.
        groups_.push_back(button);
        counts_.push_back(count);
    }
    rows->addStretch(1);
    auto* scroll = new UScroll(builder_, "author-choice.groups.scroll");
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QWidget* BarcodeKindWindow::KindRow(const BarcodeChooser::Row& row) {
    InterfaceStyles& styles = builder_.Styles();
    auto* container = new QWidget;
    auto* cell = new QGridLayout(container);
    cell->setContentsMargins(0, 0, 0, 0);
    // Copied because the row belongs to the view local to Fill, while the click comes long after
    // Fill has returned.
    const std::string result = row.Result;
    UButton* button = builder_.Button(row.Id, row.Title, [this, result] {
        result_ = result;
        // The value passed here is what the await in Show receives; the footer's cancel closes
        // without one.
        window_->Close(std::optional<std::string>(result));
    }, std::nullopt, "row", "", row.Height());
    button->ChangeLook([](UButton::Look& look) {
        look.DrawsCaption = false;
        look.FillsWidth = true;
    });
    button->setFocusPolicy(Qt::StrongFocus);
    // Texts from the kind table are shown as plain text.
    if (!row.Tooltip().empty())
        button->setToolTip(QString::fromStdString(row.Tooltip()).toHtmlEscaped());
    if (row.Current) {
        button->SetSelected(true);
        // Remembered so that Show can focus this row and scroll to it once the dialog is open.
        currentRow_ = button;
    }
    cell->addWidget(button, 0, 0);

    auto* over = new QWidget;
    Passive(over);
    auto* line = new QHBoxLayout(over);
    line->setContentsMargins(10, 0, 10, 0);
    line->setSpacing(0);
    auto* picture = new QLabel;
    picture->setObjectName(QString::fromStdString(row.Id + ".sample"));
    picture->setFixedSize(64, 32);
    picture->setAlignment(Qt::AlignCenter);
    picture->setTextFormat(Qt::PlainText);
    // The 1 px border and 3 px padding take 4 px from each side of the 64 × 32 label. Changing
    // either means changing the 56 × 24 size in the free function Show as well.
    picture->setStyleSheet(QString("QLabel{background:#ffffff;border:1px solid %1;border-radius:4px;"
                                   "padding:3px;}")
                               .arg(QString::fromUtf8(
                                   DesignTokens::Hex("FieldLine", styles.Theme()).data())));
    line->addWidget(picture, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(14, 0, 0, 0);
    texts->setSpacing(1);
    texts->addStretch(1);
    texts->addWidget(new TokenText(styles, "Text", row.Title, 13));
    if (row.Subtitle)
        texts->addWidget(new TokenText(styles, "TextMuted", *row.Subtitle, 11.5));
    texts->addStretch(1);
    line->addLayout(texts, 1);
    cell->addWidget(over, 0, 0);
    // Appended in display order, which is the order the key handling gets the rows in.
    rows_.push_back(button);

    if (BarcodeSamples::Png png = BarcodeSamples::Cached(row.Kind)) {
        daduz::Show(picture, png);
    } else {
        // Drawn on the pool and shown when the interface has nothing more urgent to do.
        ++*pending_;
        // A refill may delete this label before its sample is ready, and the window may close too.
        // The job therefore holds a QPointer and a share of the counter, and never this object.
        QPointer<QLabel> target(picture);
        std::shared_ptr<size_t> pending = pending_;
        const std::string kind = row.Kind;
        // The queue function is made here, while still on the interface thread; inside the job the
        // current executor could be another one.
        Executor::Pool().Post([target, pending, kind, post = InterfaceQueue(true)] {
            BarcodeSamples::Png png = BarcodeSamples::Make(kind);
            post([target, pending, png] {
                // Counted down even when the label is gone, so the count still returns to zero
                // after a refill. Both changes to it happen on the interface thread, so it needs
                // no lock.
                --*pending;
                if (target)
                    daduz::Show(target, png);
            });
        });
    }
    return container;
}

void BarcodeKindWindow::Fill() {
    // These are plain pointers into the widgets deleted just below, so they are dropped first.
    rows_.clear();
    currentRow_ = nullptr;
    // Deleting a layout item does not delete its widget, so both go. The widget takes its button,
    // texts and picture along, as they are its children.
    while (QLayoutItem* item = kinds_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The chooser must have the current text before it makes the view; OnKey compares the two to
    // see whether the list is behind.
    chooser_.SetSearch(search_->Text());
    const BarcodeChooser::View view = chooser_.Fill();
    for (const auto& entry : view.Entries) {
        if (entry.Heading) {
            auto* heading = new TokenText(builder_.Styles(), "Text", *entry.Heading, 13);
            heading->SetBold(true);
            auto* holder = new QWidget;
            auto* holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(12, entry.HeadingTop, 0, 6);
            holderLayout->addWidget(heading);
            kinds_->addWidget(holder);
        } else {
            kinds_->addWidget(KindRow(*entry.Kind));
        }
    }
    // Stops at the shorter of the two lists, so a view with fewer counts leaves the remaining
    // labels as they were.
    for (size_t i = 0; i < counts_.size() && i < view.Counts.size(); ++i)
        counts_[i]->SetText(view.Counts[i]);
    empty_->setVisible(view.Empty());
    // Marked counts rows with the one for all kinds as 0, unlike the index given to Choose, which
    // is one less. With nothing marked, every group is deselected.
    for (size_t j = 0; j < groups_.size(); ++j)
        groups_[j]->SetSelected(view.Marked && *view.Marked == j);
}

// When the chooser returns true, the search text is cleared instead of filling here. That refill
// is posted, so it runs after this method has returned and the scroll bar is already at the top.
void BarcodeKindWindow::Choose(int group) {
    if (!chooser_.Choose(group))
        Fill();
    else
        search_->SetText("");  // its change fills the list
    if (auto* area = qobject_cast<QScrollArea*>(scroll_))
        area->verticalScrollBar()->setValue(0);
}

void BarcodeKindWindow::OnKey(RoutedEvent& routed) {
    // If "ean" is typed and Enter follows at once, the chooser may still hold "ea"; filling first
    // keeps the key from acting on rows of the older search.
    RouteSearchListKey(routed, *search_, rows_, [this] {
        // The list may still be waiting for the posted refill of the last keystroke.
        if (chooser_.Search() != search_->Text())
            Fill();
    });
}

Task<std::optional<std::string>> BarcodeKindWindow::Show(UiWindow& owner) {
    QPointer<QtDialogWindow> window(window_);
    // Nothing is visible yet at this point, so focus is set from the event loop after the dialog
    // has been opened below. With window_ as its context, the timer is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, window_, [this, window] {
        if (!window)
            return;
        // Without a current kind in the list, as for a new barcode, the focus goes to the search
        // field so that typing works at once.
        if (currentRow_ && currentRow_->isVisible()) {
            currentRow_->setFocus();
            if (auto* area = qobject_cast<QScrollArea*>(scroll_))
                area->ensureWidgetVisible(currentRow_);
        } else if (search_->isVisible()) {
            search_->Editor()->setFocus();
        }
    });
    std::optional<std::string> result =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made_, owner);
    // The chooser is told only about a real pick; a cancelled dialog gives an empty result and
    // skips this.
    if (result)
        chooser_.Chosen();
    co_return result;
}

Task<std::optional<std::string>> BarcodeKindWindow::Pick(UiBuilder& builder, UiWindow& owner,
                                                         std::optional<std::string> current) {
    // Lives in this coroutine's frame until the dialog has closed, which the handlers holding its
    // address rely on. The builder and owner are references, so the caller must keep them alive
    // until the task finishes.
    BarcodeKindWindow window(builder, std::move(current));
    Task<std::optional<std::string>> shown = window.Show(owner);
    co_return co_await std::move(shown);
}

}  // namespace daduz
