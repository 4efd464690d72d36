/*
 * Builds and runs the window in which a built-in or personal symbol is chosen and handed to the
 * origin that opened it. Reload is the centre: it has SymbolBrowser work out the view from the
 * items, category, search text and errors, then makes the rows and tiles anew. Commands run
 * through Action, one at a time, and their exceptions become the error banner. Work that may
 * delete the widget being clicked is posted with Later. Tiles load their pictures as they come
 * into view. Coroutines hold the window by a shared pointer and look at closed_ again after
 * waiting.
 */
#include "app/symbols/SymbolWindow.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "app/authoring/PdfPageWindow.h"
#include "app/commands/LocalMenu.h"
#include "app/symbols/SymbolFace.h"
#include "app/symbols/SymbolGridPanel.h"
#include "app/symbols/SymbolPreview.h"
#include "app/symbols/SymbolThumbnails.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "render/pdf/PdfCancelled.h"
#include "templates/SymbolCatalog.h"
#include "templates/SymbolImport.h"
#include "templates/SymbolStore.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiDispatcher.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtDockLayout.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/NativeDialog.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

using Item = SymbolBrowser::Item;
using Side = QtDockLayout::Side;

// Button ids, object names and the ids given to PruneDynamic are all built from these prefixes, so
// a symbol "eac" is "symbols.asset.eac" throughout. Changing how one place builds the id breaks
// the match with the others.
constexpr const char* kAssetPrefix = "symbols.asset.";
constexpr const char* kCategoryPrefix = "symbols.category.";

// Rethrows the stored exception to sort it by type. The handlers are tried in order, so PraloError
// has to stay ahead of the general one, which shows what() as it stands.
std::string TextOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PraloError& e) {
        return R::Error(&e);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return R::Error(nullptr);
    }
}

// The new widget takes ownership of the layout but has no parent itself; the caller has to put it
// into a layout or a panel, or it stays a separate top-level widget.
QWidget* Holder(QLayout* layout) {
    auto* widget = new QWidget;
    widget->setLayout(layout);
    return widget;
}

void Passive(QWidget* widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
}

TokenText* Words(InterfaceStyles& styles, const char* token, const std::string& text, double size,
                 bool bold = false) {
    auto* words = new TokenText(styles, token, text, size);
    words->SetBold(bold);
    return words;
}

// The text of a banner the design kit made.
void SetBanner(TokenBox* banner, const std::string& text) {
    // Works on the first TokenText inside the banner. An empty text also hides the banner, so the
    // callers need no separate call for that.
    if (TokenText* words = banner->findChild<TokenText*>())
        words->SetText(text);
    banner->setVisible(!text.empty());
}

std::string BannerText(const TokenBox* banner) {
    const TokenText* words = banner->findChild<TokenText*>();
    // Visibility is asked relative to the parent, so the text is also reported while the window as
    // a whole is not on screen. A hidden banner gives an empty string.
    return words && banner->isVisibleTo(banner->parentWidget()) ? words->Text() : "";
}

// Reduces Qt's key codes to the keys that SymbolKeys decides on. The main Return key and the
// keypad's Enter become the same key; a key outside the list becomes Other.
SymbolKeys::Key KeyOf(int key) {
    using K = SymbolKeys::Key;
    switch (key) {
        case Qt::Key_F: return K::F;
        case Qt::Key_Escape: return K::Escape;
        case Qt::Key_Return:
        case Qt::Key_Enter: return K::Return;
        case Qt::Key_Home: return K::Home;
        case Qt::Key_End: return K::End;
        case Qt::Key_Up: return K::Up;
        case Qt::Key_Down: return K::Down;
        case Qt::Key_Left: return K::Left;
        case Qt::Key_Right: return K::Right;
        case Qt::Key_PageUp: return K::PageUp;
        case Qt::Key_PageDown: return K::PageDown;
        case Qt::Key_Delete: return K::Delete;
        default: return K::Other;
    }
}

// Climbs through the parents because the widget that has the focus may be an inner part of a
// field. A null target is not in a field.
bool InField(QWidget* target) {
    for (QWidget* w = target; w; w = w->parentWidget())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || dynamic_cast<UField*>(w))
            return true;
    return false;
}

// The closest enclosing button wins, so a press on a label inside a tile reports the tile's id.
// With no button up to the top there is no answer.
std::optional<std::string> NearestButton(QWidget* target) {
    for (QWidget* w = target; w; w = w->parentWidget())
        if (auto* button = dynamic_cast<UButton*>(w))
            return button->Descriptor().Id();
    return std::nullopt;
}

// The tile's pointer: a double click inserts, a secondary press opens the symbol's menu.
class TilePointer final : public QObject {
  public:
    // The filter is a child of the button it watches and dies with it. It holds the window weakly,
    // because the window in turn owns the tiles.
    TilePointer(std::weak_ptr<SymbolWindow> window, Item item, QObject* parent)
        : QObject(parent), window_(std::move(window)), item_(std::move(item)) {}
    // Returning true stops the event before the button sees it. A single left press is passed on,
    // so the button's own click still selects the tile.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonPress)
            return QObject::eventFilter(watched, event);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        bool handled = false;
        EventGuard::Run("symbol tile pointer", [&] {
            std::shared_ptr<SymbolWindow> window = window_.lock();
            if (!window || window->Closed())
                return;
            if (type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
                // Insert takes whatever is selected, so the tile is selected before the action
                // starts. If another action is running, Action drops the insert but the selection
                // stays.
                window->Select(item_.Id);
                std::weak_ptr<SymbolWindow> weak = window;
                Start(window->Action([weak]() -> Task<void> {
                          std::shared_ptr<SymbolWindow> self = weak.lock();
                          if (!self)
                              co_return;
                          Task<void> inserting = self->Insert();
                          co_await std::move(inserting);
                      }),
                      QtExecutor::Interface());
                handled = true;
            } else if (type == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
                window->Select(item_.Id);
                // Opened at once and not posted: Select repaints the tiles without rebuilding
                // them, so the button that anchors the menu is still there.
                window->AssetContext(item_);
                handled = true;
            }
        });
        return handled || QObject::eventFilter(watched, event);
    }

  private:
    std::weak_ptr<SymbolWindow> window_;
    Item item_;
};

// A category row's secondary press opens its menu.
class RowPointer final : public QObject {
  public:
    RowPointer(std::weak_ptr<SymbolWindow> window, std::string id, QObject* parent)
        : QObject(parent), window_(std::move(window)), id_(std::move(id)) {}
    // The secondary press is swallowed even when the window is already gone. CategoryContext posts
    // its work, since choosing another category rebuilds the list and deletes this row together
    // with this filter.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            EventGuard::Run("symbol row pointer", [&] {
                if (std::shared_ptr<SymbolWindow> window = window_.lock())
                    window->CategoryContext(id_);
            });
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::weak_ptr<SymbolWindow> window_;
    std::string id_;
};

// Keeps the tiles' in-view marks as the results scroll or change size.
class ViewWatch final : public QObject {
  public:
    ViewWatch(std::function<void()> changed, QObject* parent)
        : QObject(parent), changed_(std::move(changed)) {}
    // Reports the change and lets the event go on, so the watched widget still handles it. The
    // callback runs before the widget's own handling of the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
            event->type() == QEvent::LayoutRequest)
            EventGuard::Run("symbol tiles in view", [&] { changed_(); });
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> changed_;
};

// Posts at background priority where the interface queue has priorities.
void PostBackground(std::function<void()> work) {
    // Without a dispatcher that knows priorities the work is still posted in the ordinary way, so
    // it is delayed in either case and never run inside this call.
    Executor& queue = QtExecutor::Interface();
    if (auto* dispatcher = dynamic_cast<UiDispatcher*>(&queue))
        dispatcher->Post(UiPriority::Background, std::move(work));
    else
        queue.Post(std::move(work));
}

}  // namespace

// ---- Construction ---------------------------------------------------------------------------

std::shared_ptr<SymbolWindow> SymbolWindow::Make(ISymbolWindowOwner& owner) {
    // weak_from_this gives a usable pointer only once a shared_ptr owns the object. Build hands
    // such pointers to its callbacks, so it runs here and not in the constructor.
    std::shared_ptr<SymbolWindow> window(new SymbolWindow(owner));
    window->Build();
    // The first Reload finds no library and shows the built-in symbols alone. OpenLibrary fills in
    // the personal ones with a second Reload when the store is ready.
    window->Reload(false);
    Start(OpenLibrary(window), QtExecutor::Interface());
    return window;
}

SymbolWindow::SymbolWindow(ISymbolWindowOwner& owner)
    : owner_(owner), builder_(owner.Builder()), origin_(owner.Origin()),
      builtins_(SymbolCatalog::Read()) {}

// Covers a window that goes without Closing having run; after Closing the token is 0 and nothing
// is unsubscribed twice. The preview callbacks are cut so that a tile painted during the teardown
// asks for nothing.
SymbolWindow::~SymbolWindow() {
    cancel_.request_stop();
    if (changedToken_)
        owner_.UnsubscribeChanged(changedToken_);
    for (auto& [id, preview] : previews_)
        if (preview)
            preview->LoadRequest = nullptr;
}

void SymbolWindow::Build() {
    // made_ owns the dialog, and window_ is the same object seen as its Qt type. A host that makes
    // another kind of dialog cannot be used, so that ends in an exception at once.
    made_ = Dialogs::Create(builder_.Context(), kId, kTitle, false, 920, 640);
    window_ = dynamic_cast<QtDialogWindow*>(made_.get());
    if (!window_)
        throw std::logic_error("the symbol window needs the Qt dialog host");
    window_->SetMinimum(820, 552);
    InterfaceStyles& styles = builder_.Styles();

    // The sidebar has 210, the divider 1 and the results the rest: a content 920 wide leaves 709
    // for the tiles.
    auto* columns = new QtGridLayout("210,1,*", "*");
    QWidget* middle = Holder(columns);
    columns->Add(BuildSidebar(), 0, 0);
    UPanel* divider = builder_.Line("symbols.categories.divider", true);
    columns->Add(divider, 0, 1);
    columns->Add(BuildResults(), 0, 2);

    auto* dock = new QtDockLayout;
    QWidget* rootContent = Holder(dock);
    dock->Add(builder_.Panel("symbols.footer", "Действия", BuildFooter(), "body"), Side::Bottom);
    dock->Add(middle, Side::Left);
    UPanel* root = builder_.Panel("symbols.root", kTitle, rootContent, "body");

    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DataWindowChrome::Wrap(*window_, builder_, kId, kTitle, root, false));
    (void)styles;

    // The dialog keeps these callbacks and the window keeps the dialog. A shared pointer in them
    // would close a ring and the window would never be freed, so they hold it weakly.
    std::weak_ptr<SymbolWindow> weak = weak_from_this();
    window_->OnOpened([weak](UiWindow&) {
        if (auto self = weak.lock())
            self->FocusSearch();
    });
    window_->OnClosed([weak](UiWindow&, const std::any&) {
        if (auto self = weak.lock())
            self->Closing();
    });
    window_->AddTunnelHandler([weak](RoutedEvent& routed) {
        if (auto self = weak.lock())
            self->Keyboard(routed);
    });
    // A nonzero token means subscribed. Closing and the destructor both go by that, and Closing
    // sets it back to 0.
    changedToken_ = owner_.SubscribeChanged([weak] {
        if (auto self = weak.lock())
            self->CheckOrigin();
    });
    window_->resize(920, 640);
}

QWidget* SymbolWindow::BuildSidebar() {
    InterfaceStyles& styles = builder_.Styles();
    std::weak_ptr<SymbolWindow> weak = weak_from_this();
    // Makes a click handler from a member function: the click is posted by Later, and the posted
    // call starts the command through Action. The two steps let the button finish its click before
    // a command can rebuild anything.
    auto start = [weak](Task<void> (SymbolWindow::*command)()) {
        return [weak, command] {
            std::shared_ptr<SymbolWindow> self = weak.lock();
            if (!self)
                return;
            self->Later([command](SymbolWindow& window) {
                // Holds the window for as long as the command runs, since the reference passed in
                // is good only during the posted call.
                std::shared_ptr<SymbolWindow> kept = window.shared_from_this();
                Start(window.Action([kept, command] { return ((*kept).*command)(); }),
                      QtExecutor::Interface());
            });
        };
    };
    create_ = builder_.Button("symbols.categories.create", "Новая категория",
                              start(&SymbolWindow::CreateCategory), std::string("add"), "icon", "", 24);
    deleteCategory_ = builder_.Button("symbols.categories.delete", "Удалить категорию",
                                      start(&SymbolWindow::DeleteCategory), std::string("delete"),
                                      "icon", "", 24);
    for (UButton* icon : {create_, deleteCategory_}) {
        // The icon buttons draw no caption, so the tooltip below is where its text can be read.
        icon->ChangeLook([](UButton::Look& look) {
            look.IconSize = 16;
            look.DrawsCaption = false;
        });
        icon->setFixedSize(24, 24);
        icon->setToolTip(QString::fromStdString(icon->Daduz()).toHtmlEscaped());
    }
    auto* icons = new QtStackLayout(Qt::Horizontal);
    icons->SetGap(2);
    icons->Add(create_, LayoutCell{{}, Qt::AlignVCenter});
    icons->Add(deleteCategory_, LayoutCell{{}, Qt::AlignVCenter});

    auto* header = new QtGridLayout("*,Auto", "*");
    QWidget* heading = Holder(header);
    heading->setFixedHeight(26);
    header->setContentsMargins(20, 0, 12, 2);
    header->Add(Words(styles, "TextMuted", "Категории", 12, true), 0, 0, 1, 1,
                LayoutCell{{}, Qt::AlignVCenter});
    header->Add(Holder(icons), 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});

    auto* list = new QWidget;
    categoryList_ = new QVBoxLayout(list);
    categoryList_->setContentsMargins(10, 0, 10, 0);
    categoryList_->setSpacing(0);

    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(0, 12, 0, 12);
    stack->setSpacing(0);
    stack->addWidget(heading);
    stack->addWidget(list);
    // Takes the spare height, so that a short list stays at the top and its rows are not spread
    // out.
    stack->addStretch(1);
    auto* scroll = new UScroll(builder_, "symbols.categories.scroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(Holder(stack));
    categoryScroll_ = scroll;
    return builder_.Panel("symbols.sidebar", "Категории", scroll, "body");
}

QWidget* SymbolWindow::BuildResults() {
    InterfaceStyles& styles = builder_.Styles();
    search_ = builder_.Field("symbols.search", "Поиск");
    search_->SetPlaceholder("Поиск по названию, например «рубль»");
    search_->setFixedHeight(28);
    std::weak_ptr<SymbolWindow> weak = weak_from_this();
    // Posted: the field has finished handling the change when the lists are rebuilt.
    QObject::connect(search_, &UField::TextPropertyChanged, window_, [weak] {
        if (auto self = weak.lock())
            self->Later([](SymbolWindow& window) {
                // A new search text removes the message of an earlier action, then the list is
                // rebuilt from the top.
                window.lastError_.reset();
                window.Reload(true);
            });
    });
    errorBanner_ = DesignKit::Banner(styles, true, " ");
    warningBanner_ = DesignKit::Banner(styles, false, " ");
    errorBanner_->setObjectName("symbols.error");
    warningBanner_->setObjectName("symbols.warning");
    SetBanner(errorBanner_, "");
    SetBanner(warningBanner_, "");

    grid_ = new SymbolGridPanel;
    auto* scroll = new UScroll(builder_, "symbols.results.scroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(grid_);
    resultsScroll_ = scroll;
    // What is in view changes when the viewport or the grid is resized, shown or laid out again,
    // which this filter catches on both. Scrolling moves the grid without such an event, so the
    // scroll bar is connected separately below.
    auto* watch = new ViewWatch(
        [weak] {
            if (auto self = weak.lock())
                self->UpdateInView();
        },
        scroll);
    scroll->viewport()->installEventFilter(watch);
    grid_->installEventFilter(watch);
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, window_, [weak] {
        if (auto self = weak.lock())
            self->UpdateInView();
    });

    empty_ = new QWidget;
    empty_->setObjectName("symbols.empty");
    Passive(empty_);
    auto* emptyStack = new QVBoxLayout(empty_);
    emptyStack->setContentsMargins(20, 20, 20, 20);
    emptyStack->setSpacing(2);
    emptyStack->addStretch(1);
    emptyStack->addWidget(DesignKit::EmptyIcon(styles, "empty-rows"), 0, Qt::AlignHCenter);
    emptyTitle_ = Words(styles, "Text", "", 13, true);
    emptyTitle_->SetCentred(true);
    emptyText_ = Words(styles, "TextMuted", "", 12);
    emptyText_->SetCentred(true);
    emptyText_->SetWrap(true);
    emptyStack->addWidget(emptyTitle_);
    emptyStack->addWidget(emptyText_);
    emptyStack->addStretch(1);
    empty_->hide();

    // The results and the empty notice share one cell. Reload shows one and hides the other, so
    // they do not cover each other.
    auto* overlay = new QGridLayout;
    overlay->setContentsMargins(0, 0, 0, 0);
    overlay->addWidget(scroll, 0, 0);
    overlay->addWidget(empty_, 0, 0);

    auto* dock = new QtDockLayout;
    dock->Add(search_, Side::Top, LayoutCell{QMargins(16, 14, 20, 10), {}});
    dock->Add(errorBanner_, Side::Top, LayoutCell{QMargins(16, 0, 20, 10), {}});
    dock->Add(warningBanner_, Side::Top, LayoutCell{QMargins(16, 0, 20, 10), {}});
    dock->Add(Holder(overlay), Side::Left);
    return builder_.Panel("symbols.results", kTitle, Holder(dock), "body");
}

QWidget* SymbolWindow::BuildFooter() {
    std::weak_ptr<SymbolWindow> weak = weak_from_this();
    upload_ = builder_.Button("symbols.upload", "Загрузить файл", [weak] {
        if (auto self = weak.lock())
            self->Later([](SymbolWindow& window) {
                // The command needs a shared pointer of its own: the posted call that starts it
                // may return at the first wait, long before the file has been picked and imported.
                std::shared_ptr<SymbolWindow> kept = window.shared_from_this();
                Start(window.Action([kept] { return kept->Import(); }), QtExecutor::Interface());
            });
    }, std::string("import"), "button", "", 28);
    upload_->ChangeLook([](UButton::Look& look) {
        look.IconSize = 14;
        look.IconGap = 6;
    });
    upload_->setMinimumWidth(88);
    upload_->setToolTip(QString("PNG, JPEG или PDF, до 16 МБ").toHtmlEscaped());
    UButton* cancel = builder_.Button("symbols.actions.cancel", "Отмена", [weak] {
        // Closing is posted, so the dialog is not closed from inside the click of one of its own
        // buttons.
        if (auto self = weak.lock())
            self->Later([](SymbolWindow& window) { window.window_->Close(); });
    }, std::nullopt, "button", "", 28);
    add_ = builder_.Button("symbols.actions.add", "Добавить", [weak] {
        if (auto self = weak.lock())
            self->Later([](SymbolWindow& window) {
                std::shared_ptr<SymbolWindow> kept = window.shared_from_this();
                Start(window.Action([kept] { return kept->Insert(); }), QtExecutor::Interface());
            });
    }, std::nullopt, "button", "primary", 28);
    for (UButton* b : {cancel, add_})
        b->setMinimumWidth(88);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(DesignKit::Divider(builder_.Styles(), false));
    column->addWidget(DesignKit::Footer(upload_, cancel, add_));
    return Holder(column);
}

// Builds one category row from a face that shows the texts and a button without a caption. Both
// are entered in the maps, from which Row and RowFace find them until the next Reload.
QWidget* SymbolWindow::CategoryRow(const SymbolBrowser::Row& row) {
    InterfaceStyles& styles = builder_.Styles();
    // A title not marked as translated is shown exactly as it is.
    const std::string shown = row.Translated ? UiLanguage::Text(row.Title) : row.Title;
    std::weak_ptr<SymbolWindow> weak = weak_from_this();
    // The callbacks below outlive the view that `row` belongs to, so they take a copy of the id.
    const std::string id = row.Id;
    UButton* button = builder_.Button(kCategoryPrefix + id, shown, [weak, id] {
        if (auto self = weak.lock())
            self->Later([id](SymbolWindow& window) { window.ChooseCategory(id); });
    }, std::nullopt, "row", "", 32);
    button->ChangeLook([](UButton::Look& look) {
        look.DrawsCaption = false;
        look.FillsWidth = true;
    });
    button->setFocusPolicy(Qt::StrongFocus);
    button->SetSelected(id == selectedCategory_);
    button->installEventFilter(new RowPointer(weak, id, button));

    auto* texts = new QtGridLayout("*,Auto", "*");
    texts->setContentsMargins(12, 0, 12, 0);
    TokenText* title = Words(styles, "Text", shown, 13);
    TokenText* count = Words(styles, "TextMuted", std::to_string(row.Count), 12);
    count->setObjectName(QString::fromStdString(kCategoryPrefix + id + ".count"));
    texts->Add(title, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    texts->Add(count, 0, 1, 1, 1, LayoutCell{QMargins(8, 0, 0, 0), Qt::AlignVCenter});
    auto* face = new SymbolFace(styles, *button, false, Holder(texts));
    face->Texts().push_back({title, "Text", true});
    face->Texts().push_back({count, "TextMuted", false});
    face->Paint();

    auto* cell = new QGridLayout;
    cell->setContentsMargins(0, 0, 0, 0);
    // Face and button fill the same cell. The button is added second and lies on top, so it gets
    // the pointer and the keyboard focus.
    cell->addWidget(face, 0, 0);
    cell->addWidget(button, 0, 0);
    rows_[id] = button;
    rowFaces_[id] = face;
    return Holder(cell);
}

// Builds one tile and enters its button, face and preview in the maps under the item's id. Reload
// empties those maps before it makes the next set, so an id has one tile at a time.
QWidget* SymbolWindow::MakeTile(const Item& item) {
    InterfaceStyles& styles = builder_.Styles();
    const std::string shown = item.Builtin ? UiLanguage::Text(item.Name) : item.Name;
    std::weak_ptr<SymbolWindow> weak = weak_from_this();
    const std::string id = item.Id;
    // Select is called directly, without Later, because it changes marks and buttons but deletes
    // no tile.
    UButton* button = builder_.Button(kAssetPrefix + id, item.Name, [weak, id] {
        if (auto self = weak.lock())
            self->Select(id);
    }, std::nullopt, "row", "symbolCard", 124);
    button->ChangeLook([](UButton::Look& look) { look.DrawsCaption = false; });
    button->setFocusPolicy(Qt::StrongFocus);
    button->SetSelected(selectedItem_ && *selectedItem_ == id);
    button->installEventFilter(new TilePointer(weak, item, button));

    auto* preview = new SymbolPreview;
    preview->setObjectName(QString::fromStdString(kAssetPrefix + id + ".preview"));
    preview->setFixedSize(52, 52);
    // A picture already in the cache is put on the tile at once, so its first paint makes no
    // request.
    if (const SymbolThumbnails::Picture* cached =
            SymbolThumbnails::Cache().Find(SymbolBrowser::ThumbnailKey(item)))
        preview->SetPicture(*cached);
    // The tile may be deleted while its picture is being made. The guarded pointer then turns
    // null, where a plain one would point at freed memory.
    QPointer<SymbolPreview> guard(preview);
    preview->LoadRequest = [weak, item, guard] {
        std::shared_ptr<SymbolWindow> self = weak.lock();
        if (!self || self->closed_)
            return;
        // The reload count is read when the picture is asked for and travels with the load. If a
        // Reload happens meanwhile the numbers differ, and LoadThumbnail does not use the result.
        Start(LoadThumbnail(self, item, guard, self->reloadCount_), QtExecutor::Interface());
    };
    auto* frame = new QLabel;
    frame->setFixedSize(64, 64);
    frame->setTextFormat(Qt::PlainText);
    frame->setStyleSheet("QLabel{background:#ffffff;border-radius:4px;}");
    auto* framed = new QGridLayout(frame);
    framed->setContentsMargins(0, 0, 0, 0);
    framed->addWidget(preview, 0, 0, Qt::AlignCenter);

    TokenText* name = Words(styles, "TextMuted", shown, 12);
    name->SetWrap(true);
    name->SetCentred(true);
    name->setFixedHeight(30);  // two lines of 15
    name->setToolTip(QString::fromStdString(shown).toHtmlEscaped());

    // The frame at the top, 10 down; the name below it from 82 down.
    auto* top = new QVBoxLayout;
    top->setContentsMargins(0, 10, 0, 0);
    top->addWidget(frame, 0, Qt::AlignHCenter | Qt::AlignTop);
    top->addStretch(1);
    // Two layouts overlap in one cell, so the name's place does not depend on the frame. The frame
    // covers 10 to 74, and the name starts at 82 and ends at 112, inside the 124 of the tile.
    // Changing the frame's size or either top margin means checking these sums again.
    auto* below = new QVBoxLayout;
    below->setContentsMargins(6, 82, 6, 4);
    below->addWidget(name, 0, Qt::AlignTop);
    below->addStretch(1);
    auto* content = new QWidget;
    auto* place = new QGridLayout(content);
    place->setContentsMargins(0, 0, 0, 0);
    place->addLayout(top, 0, 0);
    place->addLayout(below, 0, 0);

    auto* face = new SymbolFace(styles, *button, true, content);
    face->Texts().push_back({name, "TextMuted", false});
    face->Paint();
    // Unlike in a category row, the face is a child of the button here, so deleting the button
    // removes the whole tile.
    auto* fill = new QVBoxLayout(button);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(face);

    tiles_[id] = button;
    tileFaces_[id] = face;
    previews_[id] = preview;
    return button;
}

// Takes the window by value, so the coroutine's frame keeps it alive until the library has been
// opened, even if everybody else has let it go.
Task<void> SymbolWindow::OpenLibrary(std::shared_ptr<SymbolWindow> self) {
    const std::string root = SymbolStore::RootIn(self->owner_.ProfileFolder());
    // Opening checks and hashes every symbol file: the workers do it, the built-in symbols
    // show meanwhile.
    Task<std::shared_ptr<SymbolStore>> opening =
        Background([root] { return std::make_shared<SymbolStore>(root); });
    std::shared_ptr<SymbolStore> store = co_await std::move(opening);
    // The window may have been closed during the opening; the store is then dropped and no widget
    // is touched.
    if (self->closed_)
        co_return;
    // The library is stored before Reload, which reads the index, the failure and the recovery
    // warning from it.
    self->library_ = std::move(store);
    self->Reload(false);
}

void SymbolWindow::Open() {
    window_->setProperty("daduzSymbols", true);
    Start(AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made_, owner_.MainWindow()),
          QtExecutor::Interface());
}

bool SymbolWindow::Visible() const {
    // closed_ is tested first, so a window being closed already counts as not visible.
    return !closed_ && window_ && window_->isVisible();
}

void SymbolWindow::Activate() {
    if (window_)
        window_->Activate();
}

void SymbolWindow::FocusSearch() {
    if (search_ && !closed_)
        search_->Editor()->setFocus(Qt::ShortcutFocusReason);
}

// Runs the work in a later turn of the interface queue, and drops it if the window has gone or
// closed by then. The shared pointer taken there keeps the reference good for the whole call, even
// when the work closes the window.
void SymbolWindow::Later(std::function<void(SymbolWindow&)> work) {
    std::weak_ptr<SymbolWindow> weak = weak_from_this();
    QtExecutor::Interface().Post([weak, work = std::move(work)] {
        EventGuard::Run("symbol window", [&] {
            if (auto self = weak.lock(); self && !self->closed_)
                work(*self);
        });
    });
}

// ---- State ----------------------------------------------------------------------------------

SymbolIndex SymbolWindow::Index() const {
    // Until the library is open the index is empty, so the callers need no test of their own and
    // see just the built-in symbols.
    return library_ ? library_->Index() : SymbolIndex{};
}

std::optional<std::string> SymbolWindow::Failure() const {
    return library_ ? library_->Failure() : std::nullopt;
}

bool SymbolWindow::CanUpload() const {
    // The library has to be open and without a failure, and no action may be running.
    // RefreshActions uses the same answer for the upload button and both category buttons.
    return !busy_ && library_ && !library_->Failure();
}

// Rebuilds everything the window shows from its state. It deletes the present rows and tiles at
// once, so it must not run inside an event of one of them; such callers come through Later. With
// `scrollToTop` false the scroll bar is not moved here.
void SymbolWindow::Reload(bool scrollToTop) {
    if (closed_)
        return;
    // Marks the loads already under way as out of date, since they carry the old number.
    ++reloadCount_;
    // The menu is anchored to a row or tile that is about to be deleted, so it goes first.
    CloseContext();
    const SymbolIndex index = Index();
    const std::vector<Item> items = SymbolBrowser::Items(builtins_, index);
    InterfaceStyles& styles = builder_.Styles();
    std::vector<std::string> ids;
    // These ids cover all items, including those that the search or the category hides at the
    // moment.
    for (const Item& item : items)
        ids.push_back(kAssetPrefix + item.Id);
    styles.PruneDynamic(kAssetPrefix, ids);

    SymbolBrowser::State state;
    state.SelectedCategory = selectedCategory_;
    state.SelectedItem = selectedItem_;
    state.Query = search_->Text();
    state.Failure = Failure();
    state.LastError = lastError_;
    state.RecoveryWarning = library_ ? library_->RecoveryWarning() : std::nullopt;
    const SymbolBrowser::View view = SymbolBrowser::Rebuild(items, index, state);
    // The view may return another category or item than it was given. Both are written back before
    // any row or tile is made, because CategoryRow and MakeTile read them to set the selected
    // mark.
    selectedCategory_ = view.SelectedCategory;
    selectedItem_ = view.SelectedItem;

    // The old rows and tiles go before the new ones are made: one live widget per id.
    rows_.clear();
    rowFaces_.clear();
    rowIds_.clear();
    // takeAt hands over the layout item, and deleting that does not delete the widget it stands
    // for, so the two are deleted separately.
    while (QLayoutItem* old = categoryList_->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    ids.clear();
    for (const SymbolBrowser::Row& row : view.Rows)
        ids.push_back(kCategoryPrefix + row.Id);
    styles.PruneDynamic(kCategoryPrefix, ids);
    for (const SymbolBrowser::Row& row : view.Rows) {
        categoryList_->addWidget(CategoryRow(row));
        rowIds_.push_back(row.Id);
    }

    // From here on visible_ matches the tiles in the grid one for one and in order; Keyboard uses
    // its positions as tile numbers.
    visible_ = view.Visible;
    // The previews are cut off and the maps emptied before the grid deletes the tiles, so no map
    // is left pointing at a deleted widget.
    ReleaseImages();
    tiles_.clear();
    tileFaces_.clear();
    grid_->Clear();
    for (const Item& item : visible_)
        grid_->Add(MakeTile(item));
    if (scrollToTop)
        resultsScroll_->verticalScrollBar()->setValue(0);

    empty_->setVisible(view.Empty);
    resultsScroll_->setVisible(!view.Empty);
    emptyTitle_->SetText(UiLanguage::Text(view.EmptyTitle));
    emptyText_->SetText(UiLanguage::Text(view.EmptyText));
    ShowBanners();
    RefreshActions();
    // The new tiles learn whether they are in view once laid out.
    std::weak_ptr<SymbolWindow> weak = weak_from_this();
    // The timer belongs to the dialog, so it does not fire if the dialog has been destroyed by
    // then.
    QTimer::singleShot(0, window_, [weak] {
        if (auto self = weak.lock())
            self->UpdateInView();
    });
}

// Shows one message at most. A library failure comes before the error of the last action, and the
// recovery warning appears only when there is no error, although it is kept and shows again once
// the error is cleared.
void SymbolWindow::ShowBanners() {
    std::string error;
    if (const auto failure = Failure())
        error = UiLanguage::Text(*failure);
    else if (lastError_)
        error = UiLanguage::Text(*lastError_);
    SetBanner(errorBanner_, error);
    const auto warning = library_ ? library_->RecoveryWarning() : std::nullopt;
    SetBanner(warningBanner_, error.empty() && warning ? UiLanguage::Text(*warning) : "");
}

// Moves the selection without a rebuild: the tiles, their pictures and the scroll position stay.
// The button's mark is set before its face is painted.
void SymbolWindow::Select(const std::string& id) {
    selectedItem_ = id;
    for (auto& [tileId, tile] : tiles_) {
        tile->SetSelected(tileId == id);
        if (SymbolFace* face = tileFaces_[tileId])
            face->Paint();
    }
    UpdateAdd();
}

void SymbolWindow::ChooseCategory(const std::string& id) {
    // Pressing the category already chosen changes nothing, so the selected symbol and an error
    // message stay.
    if (id == selectedCategory_)
        return;
    selectedCategory_ = id;
    selectedItem_.reset();
    lastError_.reset();
    Reload(true);
    // Reload has deleted the row that was pressed and the focus with it. The focus goes to the new
    // row with the same id, if there is one.
    if (UButton* row = Row(id))
        row->setFocus(Qt::OtherFocusReason);
}

void SymbolWindow::UpdateAdd() {
    // A selected id is not enough: its tile has to be among those shown, or the button would
    // insert a symbol the user cannot see. Insert looks in the same list.
    const bool shown = selectedItem_ && std::any_of(visible_.begin(), visible_.end(), [&](const Item& i) {
                           return i.Id == *selectedItem_;
                       });
    add_->setEnabled(!busy_ && shown && origin_ && origin_->IsCurrent());
}

void SymbolWindow::RefreshActions() {
    UpdateAdd();
    upload_->setEnabled(CanUpload());
    create_->setEnabled(CanUpload());
    // Deleting also needs a category that SymbolBrowser counts as the user's own, so the button is
    // off for the others.
    deleteCategory_->setEnabled(CanUpload() && SymbolBrowser::OwnCategory(selectedCategory_));
    deleteCategory_->setVisible(true);
}

// Without a text the last error is cleared, and ShowBanners then hides the banner or falls back to
// the warning.
void SymbolWindow::ShowError(std::optional<std::string> text) {
    lastError_ = std::move(text);
    ShowBanners();
}

std::string SymbolWindow::ErrorText() const {
    return BannerText(errorBanner_);
}

std::string SymbolWindow::WarningText() const {
    return BannerText(warningBanner_);
}

bool SymbolWindow::EmptyShown() const {
    return empty_->isVisibleTo(window_);
}

std::string SymbolWindow::EmptyTitle() const {
    return emptyTitle_->Text();
}

UButton* SymbolWindow::Tile(const std::string& id) const {
    const auto found = tiles_.find(id);
    return found == tiles_.end() ? nullptr : found->second;
}

SymbolFace* SymbolWindow::TileFace(const std::string& id) const {
    const auto found = tileFaces_.find(id);
    return found == tileFaces_.end() ? nullptr : found->second;
}

SymbolPreview* SymbolWindow::Preview(const std::string& id) const {
    const auto found = previews_.find(id);
    // The entry may remain after its widget has been destroyed; the guarded pointer then gives
    // null, the same answer as for an unknown id.
    return found == previews_.end() ? nullptr : found->second.data();
}

UButton* SymbolWindow::Row(const std::string& id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

SymbolFace* SymbolWindow::RowFace(const std::string& id) const {
    const auto found = rowFaces_.find(id);
    return found == rowFaces_.end() ? nullptr : found->second;
}

// ---- Actions --------------------------------------------------------------------------------

Task<void> SymbolWindow::Action(std::function<Task<void>()> work) {
    // A command that arrives while another runs is dropped, not queued. Nothing waits between this
    // test and setting busy_, so two commands on the interface thread cannot both pass.
    if (busy_ || closed_)
        co_return;
    // The command may close the window and its other holders may let go. This pointer keeps the
    // members below valid until the coroutine ends.
    const std::shared_ptr<SymbolWindow> self = shared_from_this();
    busy_ = true;
    // The message of the previous command goes as the new one starts, not when it succeeds.
    lastError_.reset();
    ShowBanners();
    RefreshActions();
    std::exception_ptr failure;
    try {
        Task<void> running = work();
        co_await std::move(running);
    } catch (...) {
        // The exception is kept and handled after the block, so that success, failure and
        // cancellation all reach the line that clears busy_. Otherwise the window would refuse
        // every later command.
        failure = std::current_exception();
    }
    // A cancellation is no error for the user and shows nothing, nor does a failure that arrives
    // after the window has closed.
    if (failure && !PdfCancelled::Stopped(failure) && !closed_)
        ShowError(TextOf(failure));
    busy_ = false;
    if (!closed_)
        RefreshActions();
}

namespace {

// A cancellation that says why, for whoever traces it.
struct OriginClosed final : OperationCancelled {
    const char* what() const noexcept override { return SymbolWindow::kOriginClosed; }
};

}  // namespace

// Called at the start of a command and again after a dialog or a wait, since the origin may have
// changed meanwhile. It throws instead of returning a flag, so the command ends wherever it
// stands, before it changes the library.
void SymbolWindow::EnsureOrigin() const {
    // Ends the action silently: the window is going.
    if (closed_ || !origin_ || !origin_->IsCurrent())
        throw OriginClosed();
}

// Runs on the owner's change notice. As long as the origin is current it does nothing; otherwise,
// or with no origin, the window closes.
void SymbolWindow::CheckOrigin() {
    if (closed_ || (origin_ && origin_->IsCurrent()))
        return;
    add_->setEnabled(false);
    ShowError(std::string(kOriginGone));
    window_->Close();
}

// May be called more than once; the first call does the work. closed_ is set before everything
// else, so posted calls and coroutines that wake up later stop at their own tests.
void SymbolWindow::Closing() {
    if (closed_)
        return;
    closed_ = true;
    // Stops the imports, page drawings and thumbnails that were given this token.
    cancel_.request_stop();
    if (changedToken_)
        owner_.UnsubscribeChanged(changedToken_);
    // With the token at 0 the destructor does not unsubscribe a second time.
    changedToken_ = 0;
    CloseContext();
    // Told after the close handling: whoever keeps the window lets it go in a later turn.
    std::shared_ptr<SymbolWindow> self = shared_from_this();
    QtExecutor::Interface().Post([self] {
        EventGuard::Run("symbol window gone", [&] {
            if (self->Gone)
                self->Gone();
        });
    });
}

// The coroutine keeps bare pointers to the builder and the owner, so the caller has to keep both
// alive until it ends. Import does so with its shared pointer to the window.
Task<std::vector<std::string>> PickDefault(UiBuilder* builder, QWidget* owner) {
    std::function<Task<std::vector<std::string>>()> show = [owner] {
        return NativeDialog::Open(owner, SymbolWindow::kPickerTitle, "PNG / JPEG / PDF",
                                  {".png", ".jpg", ".jpeg", ".pdf"});
    };
    co_return co_await builder->NativeDialog<std::vector<std::string>>(std::move(show));
}

Task<std::optional<int>> SymbolWindow::PickPage(Paths::Selection file, int count) {
    // When ChoosePage is set it replaces the page window altogether, and the file is not read
    // here.
    if (ChoosePage) {
        Task<std::optional<int>> chosen = ChoosePage(file, count);
        co_return co_await std::move(chosen);
    }
    const std::shared_ptr<SymbolWindow> self = shared_from_this();
    // The page pictures come from one reading of the file, as the import reads it.
    auto read = [file] {
        return std::make_shared<const std::vector<uint8_t>>(
            SymbolImport::ReadBounded(file, SymbolImport::kFileLimit));
    };
    // The reading is done on the workers and shared as one constant block, so the page window
    // works on the bytes as they were read even if the file changes meanwhile.
    Task<std::shared_ptr<const std::vector<uint8_t>>> reading = Background(read);
    const std::shared_ptr<const std::vector<uint8_t>> bytes = co_await std::move(reading);
    // The window may have closed during the reading. Throwing a cancellation ends the import that
    // asked for the page, where an empty answer would be taken for a choice.
    if (closed_)
        throw OperationCancelled();
    Task<std::optional<int>> chosen =
        PdfPageWindow::Choose(builder_, *window_, SymbolImport::FileName(file.Path), count,
                              cancel_.get_token(), PdfPageWindow::ChecksOf(bytes));
    co_return co_await std::move(chosen);
}

// Asks for files, has SymbolImport take them into the library and selects the last one added. It
// runs inside Action, which shows what it throws.
Task<void> SymbolWindow::Import() {
    const std::shared_ptr<SymbolWindow> self = shared_from_this();
    EnsureOrigin();
    if (const auto failure = Failure())
        throw InvalidDataError(*failure);
    if (!library_)
        co_return;
    // The revision and the target category are taken before the picker opens, so both describe the
    // library and the selection as they were when the command was given.
    const int64_t revision = library_->Revision();
    const std::string target = SymbolImport::Target(selectedCategory_);
    Task<std::vector<std::string>> picking = PickFiles ? PickFiles() : PickDefault(&builder_, window_);
    std::vector<std::string> files = co_await std::move(picking);
    if (closed_ || files.empty())
        co_return;
    std::weak_ptr<SymbolWindow> weak = self;
    // The import calls these two back in the middle of its run. They hold the window weakly and
    // turn a window that has gone into a cancellation.
    SymbolImport::Check ensure = [weak] {
        std::shared_ptr<SymbolWindow> window = weak.lock();
        if (!window)
            throw OperationCancelled();
        window->EnsureOrigin();
    };
    SymbolImport::PageChooser choose = [weak](Paths::Selection file, int count) {
        std::shared_ptr<SymbolWindow> window = weak.lock();
        if (!window)
            throw OperationCancelled();
        return window->PickPage(std::move(file), count);
    };
    // The import gets the store by reference, so this copy of the pointer keeps it alive for the
    // whole run.
    const std::shared_ptr<SymbolStore> store = library_;
    Task<std::vector<SymbolAsset>> importing = SymbolImport::Run(
        *store, revision, std::move(files), target, std::move(choose), std::move(ensure),
        cancel_.get_token());
    const std::vector<SymbolAsset> added = co_await std::move(importing);
    if (closed_)
        co_return;
    // With several files the last one added becomes the selected one. With none the former
    // selection is left to Reload.
    if (!added.empty())
        selectedItem_ = added.back().Id.Hyphenated();
    Reload(false);
}

// Finds the selected symbol among those shown, reads it at insertion size, hands it to the origin
// and closes the window. With nothing selected, or a selection not on show, it ends quietly.
Task<void> SymbolWindow::Insert() {
    const std::shared_ptr<SymbolWindow> self = shared_from_this();
    const auto found = std::find_if(visible_.begin(), visible_.end(), [&](const Item& item) {
        return selectedItem_ && item.Id == *selectedItem_;
    });
    if (found == visible_.end())
        co_return;
    // A copy, because a Reload during the waits replaces visible_ and would leave the iterator
    // dangling.
    const Item item = *found;
    Task<SymbolThumbnails::Bytes> reading = SymbolThumbnails::ImageData(
        item, library_, SymbolThumbnails::kInsertLongest, cancel_.get_token());
    SymbolThumbnails::Bytes picture = co_await std::move(reading);
    // Reading can take a while, so the origin is tested again before anything is put into it. The
    // picture is dropped if it is no longer current.
    if (closed_ || !origin_ || !origin_->IsCurrent())
        co_return;
    // The last argument is true for the built-in "eac" alone; the test of Builtin keeps a personal
    // symbol from ever setting it.
    Task<void> inserting = origin_->Insert(std::move(picture.first), picture.second, item.Name,
                                           item.Builtin && item.Id == "eac");
    co_await std::move(inserting);
    if (closed_)
        co_return;
    window_->Close();
    // Posted after Close, so the editor gets the focus once the closing is over and the dialog
    // cannot take it back.
    QtExecutor::Interface().Post([self] {
        EventGuard::Run("symbol inserted", [&] {
            if (self->origin_)
                self->origin_->FocusEditor();
        });
    });
}

// Asks for a category name and returns it as the store accepts it, or nothing when the dialog is
// cancelled. With `exclude` it renames that category, without it a new one is named; this also
// picks the caption of the button.
Task<std::optional<std::string>> SymbolWindow::NameForm(std::string title, std::string initial,
                                                        std::optional<std::string> exclude) {
    const std::shared_ptr<SymbolWindow> self = shared_from_this();
    std::vector<std::string> others;
    // The category being renamed is left out, so keeping its own name does not count as a
    // duplicate. With "A" and "B", renaming "A" compares against "B" only.
    for (const SymbolCategory& category : Index().Categories)
        if (!exclude || category.Id.Hyphenated() != *exclude)
            others.push_back(category.Name);
    // The validator asks the store's own rule and turns its exception into a message for the
    // dialog. The names are copied into it, so it does not depend on this list.
    NameEntryPlan::Validator validator = [others](std::string_view trimmed) -> std::optional<std::string> {
        try {
            (void)SymbolStore::Name(trimmed, others);
            return std::nullopt;
        } catch (const InvalidDataError&) {
            return std::string("Такое название уже есть");
        }
    };
    Task<std::optional<std::string>> asking = Dialogs::NameEntry(
        FlowContext{}, builder_.Context(), *window_, "symbol-name", std::move(title), "Название",
        std::move(initial), exclude ? "Переименовать" : "Создать", 128, 360, std::move(validator),
        "", false);
    const std::optional<std::string> entered = co_await std::move(asking);
    if (!entered)
        co_return std::nullopt;
    // The rule is applied once more to the final text, and its result is returned rather than what
    // was typed.
    co_return SymbolStore::Name(*entered, others);
}

Task<void> SymbolWindow::CreateCategory() {
    const std::shared_ptr<SymbolWindow> self = shared_from_this();
    EnsureOrigin();
    if (!library_)
        co_return;
    Task<std::optional<std::string>> naming = NameForm("Новая категория", "", std::nullopt);
    const std::optional<std::string> name = co_await std::move(naming);
    if (!name)
        co_return;
    // The dialog may have been open for a long time, so the origin is tested again just before the
    // library is changed.
    EnsureOrigin();
    // The command works on its own pointer to the store for as long as the change takes.
    const std::shared_ptr<SymbolStore> store = library_;
    Task<void> creating = store->CreateCategory(*name);
    co_await std::move(creating);
    if (closed_)
        co_return;
    // Takes the last category of the index for the one just made, so this depends on the store
    // adding new ones at the end.
    if (!store->Index().Categories.empty())
        selectedCategory_ = store->Index().Categories.back().Id.Hyphenated();
    selectedItem_.reset();
    Reload(true);
}

Task<void> SymbolWindow::RenameCategory(std::string id) {
    const std::shared_ptr<SymbolWindow> self = shared_from_this();
    EnsureOrigin();
    // Index returns a copy, and this one lives as long as the coroutine. `found` points into it
    // and stays good over the waits below, whatever happens to the library.
    const SymbolIndex index = Index();
    const auto found = std::find_if(index.Categories.begin(), index.Categories.end(),
                                    [&](const SymbolCategory& c) { return c.Id.Hyphenated() == id; });
    if (found == index.Categories.end() || !library_)
        co_return;
    Task<std::optional<std::string>> naming = NameForm("Переименовать категорию", found->Name, id);
    const std::optional<std::string> name = co_await std::move(naming);
    if (!name)
        co_return;
    EnsureOrigin();
    const std::shared_ptr<SymbolStore> store = library_;
    Task<void> renaming = store->RenameCategory(found->Id, *name);
    co_await std::move(renaming);
    if (!closed_)
        Reload(false);
}

Task<void> SymbolWindow::DeleteCategory() {
    const std::shared_ptr<SymbolWindow> self = shared_from_this();
    // The ids of the window's fixed categories are not such guids, so for them this yields nothing
    // and the command ends. The button and the menu entry are switched off for them as well.
    const std::optional<Guid> own = Guid::ParseHyphenated(selectedCategory_);
    if (!own || !library_)
        co_return;
    EnsureOrigin();
    const SymbolIndex index = Index();
    // An image without a category does not equal any id and is not counted.
    const int64_t count = std::count_if(index.Images.begin(), index.Images.end(),
                                        [&](const SymbolAsset& a) { return a.CategoryID == *own; });
    // An empty category is deleted without a question. Otherwise the question names the number of
    // symbols that go with it.
    if (count > 0) {
        Task<bool> asking = Dialogs::Confirm(
            FlowContext{}, builder_.Context(), *window_, "symbol-delete-category",
            "Удалить категорию «" + SymbolBrowser::CategoryName(selectedCategory_, index) +
                "»?\nВместе с её копиями символов: " + std::to_string(count) +
                ". Исходные файлы и вставленные картинки останутся.",
            "Удалить", true, std::nullopt);
        if (!co_await std::move(asking))
            co_return;
    }
    EnsureOrigin();
    const std::shared_ptr<SymbolStore> store = library_;
    Task<void> deleting = store->DeleteCategory(*own);
    co_await std::move(deleting);
    if (closed_)
        co_return;
    // The chosen category no longer exists, so the window goes back to the one that shows all
    // symbols.
    selectedCategory_ = SymbolBrowser::kAll;
    selectedItem_.reset();
    Reload(true);
}

// Asks first, then deletes. The asset is passed by value, because the item it came from may be
// replaced while the question is open. `checkOrigin` is true from the menu and false from the
// Delete key.
Task<void> SymbolWindow::DeleteAsset(SymbolAsset asset, bool checkOrigin) {
    const std::shared_ptr<SymbolWindow> self = shared_from_this();
    if (!library_)
        co_return;
    Task<bool> asking = Dialogs::Confirm(FlowContext{}, builder_.Context(), *window_, "symbol-delete",
                                         "Удалить символ «" + asset.Name + "»?", "Удалить", true,
                                         std::nullopt);
    if (!co_await std::move(asking))
        co_return;
    if (checkOrigin)
        EnsureOrigin();
    const std::shared_ptr<SymbolStore> store = library_;
    Task<void> deleting = store->DeleteAsset(asset.Id);
    co_await std::move(deleting);
    if (closed_)
        co_return;
    selectedItem_.reset();
    Reload(false);
}

// Shows a small dialog with one category to pick and returns the chosen id, or nothing when it is
// cancelled. `choice` has to be the id of one of the categories, or the button starts with an
// empty caption.
Task<std::optional<std::string>> SymbolWindow::MoveDialog(std::vector<SymbolCategory> categories,
                                                          std::string choice) {
    const std::shared_ptr<SymbolWindow> self = shared_from_this();
    std::unique_ptr<DialogWindow> made =
        Dialogs::Create(builder_.Context(), "symbol-move", "Переместить в категорию", false, 400, 160);
    auto* dialog = dynamic_cast<QtDialogWindow*>(made.get());
    if (!dialog)
        throw std::logic_error("the move dialog needs the Qt dialog host");
    // Shared by the pick button, which changes it, and the apply button, which returns it. It
    // starts as `choice`, so applying without picking gives back the category shown at first.
    auto chosen = std::make_shared<std::string>(choice);
    auto nameOf = [categories](const std::string& key) {
        for (const SymbolCategory& c : categories)
            if (c.Id.Hyphenated() == key)
                return c.Name;
        return std::string();
    };
    PickEntry::Choices options;
    for (const SymbolCategory& c : categories)
        options.emplace_back(c.Id.Hyphenated(), c.Name);
    QPointer<QtDialogWindow> closing(dialog);
    // The handler needs the button that Async has yet to return. It captures this shared slot
    // instead, which is filled right after the button is made.
    auto picker = std::make_shared<QPointer<UButton>>();
    UiBuilder* builder = &builder_;
    UButton* pick = builder_.Async("symbol-move.category", nameOf(choice),
                                   [closing, picker, builder, options, chosen, nameOf]() -> Task<void> {
                                       if (!closing || !*picker)
                                           co_return;
                                       Task<std::optional<std::string>> picking = DataWindowChrome::Pick(
                                           *closing, **picker, *builder, "symbol-move.choice", options,
                                           std::nullopt);
                                       const std::optional<std::string> key = co_await std::move(picking);
                                       // The button is tested again after the wait, since the
                                       // dialog may have been destroyed while the list was open. A
                                       // cancelled list leaves the former choice.
                                       if (key && *picker) {
                                           *chosen = *key;
                                           (*picker)->SetDaduz(nameOf(*key));
                                       }
                                   },
                                   std::nullopt, "", "button");
    *picker = pick;
    pick->setFixedHeight(28);
    UButton* cancel = builder_.Button("symbol-move.cancel", "Отмена", [closing] {
        if (closing)
            closing->Close();
    }, std::nullopt, "button", "productDialogSecondary", 32);
    UButton* apply = builder_.Button("symbol-move.apply", "Переместить", [closing, chosen] {
        // Apply closes the dialog with an id as its result, while Cancel closes it without one;
        // this is how the caller tells them apart.
        if (closing)
            closing->Close(std::string(*chosen));
    }, std::nullopt, "button", "primary", 32);
    apply->SetPrimaryAction(true);
    QtWindow::MarkDefault(*apply, true);

    auto* grid = new QtGridLayout("100,*", "28");
    grid->Add(Words(builder_.Styles(), "TextMuted", "Категория", 13), 0, 0, 1, 1,
              LayoutCell{{}, Qt::AlignVCenter});
    grid->Add(pick, 0, 1);
    auto* form = new QVBoxLayout;
    form->setContentsMargins(20, 20, 20, 12);
    form->addWidget(Holder(grid));
    form->addStretch(1);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(Holder(form), 1);
    body->addWidget(DesignKit::Divider(builder_.Styles(), false));
    body->addWidget(DesignKit::Footer(nullptr, cancel, apply));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DataWindowChrome::Wrap(
        *dialog, builder_, "symbol-move", "Переместить в категорию",
        builder_.Panel("symbol-move.root", "Переместить в категорию", Holder(body), "body"), false));
    dialog->setFixedSize(400, 160);
    // The focus is set in the next turn of the event loop, when the dialog has been opened by the
    // call below.
    QTimer::singleShot(0, dialog, [picker] {
        if (*picker)
            (*picker)->setFocus(Qt::OtherFocusReason);
    });
    // `made` owns the dialog and lives in this coroutine's frame, so the dialog exists until the
    // answer has arrived and is destroyed on return.
    Task<std::optional<std::string>> shown =
        AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*dialog, *window_);
    co_return co_await std::move(shown);
}

Task<void> SymbolWindow::MoveAsset(SymbolAsset asset) {
    const std::shared_ptr<SymbolWindow> self = shared_from_this();
    EnsureOrigin();
    const std::vector<SymbolCategory> categories = Index().Categories;
    if (categories.empty() || !library_)
        co_return;
    // The dialog starts at the symbol's present category. A symbol without one, or whose category
    // is no longer in the list, starts at the first; the list is known not to be empty here.
    std::string choice = categories.front().Id.Hyphenated();
    for (const SymbolCategory& c : categories)
        if (asset.CategoryID && c.Id == *asset.CategoryID)
            choice = c.Id.Hyphenated();
    Task<std::optional<std::string>> moving = MoveDialog(categories, choice);
    const std::optional<std::string> target = co_await std::move(moving);
    // A cancelled dialog and an id that does not parse both end here with no category, and nothing
    // is moved.
    const std::optional<Guid> category = target ? Guid::ParseHyphenated(*target) : std::nullopt;
    if (!category || closed_)
        co_return;
    EnsureOrigin();
    const std::shared_ptr<SymbolStore> store = library_;
    Task<void> publishing = store->MoveAsset(asset.Id, *category);
    co_await std::move(publishing);
    if (!closed_)
        Reload(false);
}

// ---- Menus and keys -------------------------------------------------------------------------

std::function<Task<void>()> SymbolWindow::Command(std::function<Task<void>(SymbolWindow&)> command) {
    // Wraps a command for a menu entry. The entry holds the window weakly and does nothing once it
    // is gone; otherwise the command goes through Action and obeys the same rule of one at a time.
    std::weak_ptr<SymbolWindow> weak = weak_from_this();
    return [weak, command]() -> Task<void> {
        std::shared_ptr<SymbolWindow> self = weak.lock();
        if (!self)
            co_return;
        Task<void> acting = self->Action([self, command] { return command(*self); });
        co_await std::move(acting);
    };
}

QMenu* SymbolWindow::OpenMenu() const {
    return menu_.data();
}

// Also fit for no menu at all. menu_ turns null by itself when the menu is destroyed, so a menu
// the user has dismissed is not closed twice.
void SymbolWindow::CloseContext() {
    if (menu_)
        menu_->close();
    menu_ = nullptr;
}

void SymbolWindow::CategoryContext(const std::string& id) {
    // The row under the pointer is selected first; its rebuild comes after this press.
    Later([id](SymbolWindow& window) {
        if (id != window.selectedCategory_) {
            window.selectedCategory_ = id;
            window.selectedItem_.reset();
            window.Reload(true);
        }
        // Looked up after the Reload above, which deleted the row that was pressed and made
        // another with the same id.
        UButton* anchor = window.Row(id);
        if (!anchor)
            return;
        const bool own = SymbolBrowser::OwnCategory(id);
        const bool ok = window.library_ && !window.Failure();
        // Holds the window by reference, which is fine because it is used just while the rows are
        // built. What goes into the menu is the result of Command, with its weak pointer.
        auto run = [&window](std::function<Task<void>(SymbolWindow&)> command) {
            return window.Command(std::move(command));
        };
        std::vector<LocalMenuRow> rows{
            {"create", "Создать категорию", run([](SymbolWindow& w) { return w.CreateCategory(); }), ok},
            {"rename", "Переименовать", run([id](SymbolWindow& w) { return w.RenameCategory(id); }), ok && own},
            {"delete-category", "Удалить категорию", run([](SymbolWindow& w) { return w.DeleteCategory(); }),
             ok && own},
            {"import", "Добавить изображения", run([](SymbolWindow& w) { return w.Import(); }), ok},
        };
        // When the category was already selected no Reload has closed the former menu, so it is
        // closed here.
        window.CloseContext();
        window.menu_ = LocalMenu::Open(window.builder_, *window.window_, anchor, "symbols.context",
                                       std::move(rows), {});
    });
}

void SymbolWindow::AssetContext(const Item& item) {
    // Built-in symbols have no asset and get no menu, as they can be neither moved nor deleted.
    if (!item.Asset)
        return;
    const SymbolAsset asset = *item.Asset;
    UButton* anchor = Tile(item.Id);
    if (!anchor)
        return;
    const bool ok = library_ && !Failure();
    auto run = [this](std::function<Task<void>(SymbolWindow&)> command) {
        return Command(std::move(command));
    };
    // Moving is offered only when there is a category to move to. The asset is copied into the
    // handlers, since the item may be gone when one of them runs.
    std::vector<LocalMenuRow> rows{
        {"move", "Переместить в категорию", run([asset](SymbolWindow& w) { return w.MoveAsset(asset); }),
         ok && !Index().Categories.empty()},
        {"delete-asset", "Удалить", run([asset](SymbolWindow& w) { return w.DeleteAsset(asset, true); }), ok},
    };
    CloseContext();
    menu_ = LocalMenu::Open(builder_, *window_, anchor, "symbols.context", std::move(rows), {});
}

// Scrolls the nearest scroll area around the widget, with no margin, and leaves areas further out
// alone. Without such an area it does nothing.
void SymbolWindow::BringIntoView(QWidget* widget) {
    if (!widget)
        return;
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(widget, 0, 0);
            return;
        }
}

// Gathers the state of the window into one input, lets SymbolKeys decide and then carries out the
// action it names. The rules for keys are therefore not here; this method knows just how to do
// each thing.
void SymbolWindow::Keyboard(RoutedEvent& routed) {
    if (closed_ || routed.Event->type() != QEvent::KeyPress)
        return;
    auto* key = static_cast<QKeyEvent*>(routed.Event);
    // Qt marks keypad keys with a modifier of their own. It is taken off, so that the keypad's
    // Enter and arrows count as unmodified.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    SymbolKeys::Input in;
    in.Pressed = KeyOf(key->key());
    in.Handled = routed.Handled;
    in.ControlOnly = mods == Qt::ControlModifier;
    // The two flags exclude each other: Ctrl alone sets ControlOnly, while Shift or Ctrl with
    // Shift sets Modifiers.
    in.Modifiers = mods != Qt::NoModifier && !in.ControlOnly;
    in.InField = InField(routed.Target);
    in.NearestButton = NearestButton(routed.Target);
    in.MenuOpen = menu_ && menu_->isVisible();
    in.AddEnabled = add_->isEnabled();
    in.RowIds = rowIds_;
    in.SelectedCategory = selectedCategory_;
    in.VisibleCount = int(visible_.size());
    in.Columns = grid_->Columns();
    for (size_t i = 0; i < visible_.size(); ++i)
        if (selectedItem_ && visible_[i].Id == *selectedItem_) {
            // The index is a position in visible_, which is also the order of the tiles in the
            // grid, so together with Columns it is enough to work out moves by rows.
            in.SelectedIndex = int(i);
            in.SelectedPersonal = visible_[i].Asset.has_value();
        }
    const SymbolKeys::Outcome out = SymbolKeys::Decide(in);
    // The flag is only ever set here, so an event that somebody else has handled stays handled.
    if (out.Handled)
        routed.Handled = true;
    using A = SymbolKeys::Act;
    std::shared_ptr<SymbolWindow> self = shared_from_this();
    switch (out.Action) {
        case A::None:
            break;
        case A::FocusSearch:
            FocusSearch();
            break;
        case A::CloseMenu:
            CloseContext();
            break;
        case A::CloseWindow:
            Later([](SymbolWindow& window) { window.window_->Close(); });
            break;
        case A::Insert:
            Later([](SymbolWindow& window) {
                std::shared_ptr<SymbolWindow> kept = window.shared_from_this();
                Start(window.Action([kept] { return kept->Insert(); }), QtExecutor::Interface());
            });
            break;
        case A::SelectCategory:
            // Reload would delete the row that has the focus while its key press is still being
            // delivered, so the change is posted. The category is copied, as `out` ends with this
            // call.
            Later([category = out.Category](SymbolWindow& window) {
                window.selectedCategory_ = category;
                window.selectedItem_.reset();
                window.Reload(true);
                if (UButton* row = window.Row(category)) {
                    row->setFocus(Qt::TabFocusReason);
                    window.BringIntoView(row);
                }
            });
            break;
        case A::SelectTile: {
            // The tile number has to lie within VisibleCount as given above; it is used as an
            // index without another test.
            const std::string id = visible_[size_t(out.Tile)].Id;
            // No rebuild happens here, so the tile can be marked, focused and scrolled to within
            // the key press itself.
            Select(id);
            if (UButton* tile = Tile(id)) {
                tile->setFocus(Qt::TabFocusReason);
                BringIntoView(tile);
            }
            break;
        }
        case A::DeleteAsset: {
            // Needs a selected personal symbol. SelectedIndex and SelectedPersonal are in the
            // input so that the decision can keep to that, and the asset is copied before the work
            // is posted.
            const SymbolAsset asset = *visible_[size_t(in.SelectedIndex)].Asset;
            Later([asset](SymbolWindow& window) {
                std::shared_ptr<SymbolWindow> kept = window.shared_from_this();
                // Unlike the menu entry, the key does not ask the source label first.
                Start(window.Action([kept, asset] { return kept->DeleteAsset(asset, false); }),
                      QtExecutor::Interface());
            });
            break;
        }
    }
}

// ---- Thumbnails -----------------------------------------------------------------------------

std::function<bool(const std::string& key)> SymbolWindow::ShownOnScreen() const {
    // The pictures on the tiles gathered once, not every tile again for each entry.
    auto shown = std::make_shared<std::unordered_set<const QImage*>>();
    // Collects the addresses of the bitmaps, not the keys: a tile holds the same shared picture as
    // the cache, so equal addresses mean that the entry is on a tile.
    for (const auto& [id, preview] : previews_)
        if (preview && preview->Shown())
            shown->insert(preview->Shown().get());
    // The answer refers to the tiles as they were when the set was gathered, so the function is
    // meant for use at once. A key that has left the cache counts as not shown.
    return [shown](const std::string& key) {
        const SymbolThumbnails::Picture* cached = SymbolThumbnails::Cache().Find(key);
        return cached && shown->count(cached->get()) != 0;
    };
}

// Asks whether a picture would find a place, and is called before any work is done for one.
bool SymbolWindow::RoomForAThumbnail() const {
    SymbolThumbnailCache<SymbolThumbnails::Picture>& cache = SymbolThumbnails::Cache();
    return cache.Fits() || cache.RoomCanBeMade(ShownOnScreen());
}

// Makes the place, sparing the pictures that are on this window's tiles. It is called when the PNG
// is ready, so a load that fails or is cancelled pushes nothing out of the cache.
bool SymbolWindow::MakeRoomForAThumbnail() const {
    SymbolThumbnailCache<SymbolThumbnails::Picture>& cache = SymbolThumbnails::Cache();
    return cache.Fits() || cache.MakeRoom(ShownOnScreen());
}

// Loads the picture of one tile: from the cache if it is there, otherwise read, reduced and
// decoded. Paints repeat the request as long as the tile is empty, so being called again and again
// and turned away is normal. `count` is the reload number at the time of the request.
Task<void> SymbolWindow::LoadThumbnail(std::shared_ptr<SymbolWindow> self, Item item,
                                       QPointer<SymbolPreview> preview, int32_t count) {
    if (!preview || !preview->InView() || self->closed_)
        co_return;
    SymbolThumbnailCache<SymbolThumbnails::Picture>& cache = SymbolThumbnails::Cache();
    const std::string key = SymbolBrowser::ThumbnailKey(item);
    // Another window or the run ahead of time may have added the picture since the tile was built.
    if (const SymbolThumbnails::Picture* cached = cache.Find(key)) {
        preview->SetPicture(*cached);
        co_return;
    }
    // One load for each key is enough; further requests while it runs are turned away here.
    if (self->pending_.count(key))
        co_return;
    // With every cached picture on a tile, a new one would be refused after it is made; it is
    // not made, and no repaint pass follows it, or the tile would ask again at once, for ever.
    if (!self->RoomForAThumbnail())
        co_return;
    self->pending_.insert(key);
    // Two at a time; one that finds no slot gives up until the next repaint pass.
    if (self->loadSlots_ <= 0) {
        // The key has to come out again, or the tile's next request would be taken for a load
        // still running and never start.
        self->pending_.erase(key);
        co_return;
    }
    // From here to the matching increment the slot is taken. What can throw lies inside the block,
    // so the key and the slot are given back on failure too.
    --self->loadSlots_;
    ++self->thumbnailsStarted_;
    std::exception_ptr failure;
    try {
        Task<SymbolThumbnails::Bytes> reading = SymbolThumbnails::ImageData(
            item, self->library_, SymbolThumbnails::kThumbnailSide, self->cancel_.get_token());
        const SymbolThumbnails::Bytes bytes = co_await std::move(reading);
        Task<std::vector<uint8_t>> making =
            SymbolThumbnails::ThumbnailPng(bytes.first, bytes.second, self->cancel_.get_token());
        const std::vector<uint8_t> png = co_await std::move(making);
        // The waits may have overtaken the tile: the window closed, the list rebuilt, the tile
        // deleted or hidden. The picture is then dropped, and a later request makes it again.
        if (!self->closed_ && self->reloadCount_ == count && preview && preview->isVisible()) {
            // Tested anew, since other loads may have filled the cache during the waits.
            const bool fits = self->MakeRoomForAThumbnail();
            if (fits) {
                SymbolThumbnails::Picture picture = SymbolThumbnails::Decode(png);
                if (!picture)
                    throw InvalidDataError("Миниатюра не прочитана.");
                // The cache and the tile get the same shared picture, which is what ShownOnScreen
                // goes by.
                cache.Add(key, picture);
                preview->SetPicture(picture);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    self->pending_.erase(key);
    ++self->loadSlots_;
    if (failure && !PdfCancelled::Stopped(failure) && !self->closed_)
        self->ShowError(kThumbnailFailed + TextOf(failure));
    if (!self->closed_) {
        std::weak_ptr<SymbolWindow> weak = self;
        // A slot has just become free, and tiles turned away earlier have no other signal to ask
        // again. The pass runs at low priority, where the queue knows priorities, so input and
        // painting come first.
        PostBackground([weak] {
            EventGuard::Run("symbol thumbnails", [&] {
                if (auto window = weak.lock())
                    window->RepaintEmptyPreviews();
            });
        });
    }
}

// Does not load anything itself. Each empty preview is marked for painting, and its paint asks for
// a picture if the tile is in view.
void SymbolWindow::RepaintEmptyPreviews() {
    if (closed_)
        return;
    for (auto& [id, preview] : previews_)
        if (preview && !preview->Shown())
            preview->update();
}

void SymbolWindow::ReleaseImages() {
    for (auto& [id, preview] : previews_)
        if (preview) {
            // The callback goes before the picture: taking the picture away causes a repaint, and
            // a preview still in view would at once ask for it again.
            preview->LoadRequest = nullptr;
            preview->SetPicture(nullptr);
        }
    // Loads under way keep their own guarded pointers, so emptying the map does not disturb them.
    previews_.clear();
}

// Brings the in-view mark of the previews up to date. A tile that comes into view asks for its
// picture, and one that leaves gives its picture up, so the cache may drop it.
void SymbolWindow::UpdateInView() {
    if (closed_)
        return;
    bool left = false;
    for (auto& [id, preview] : previews_) {
        if (!preview)
            continue;
        // The visible region is already clipped by the scroll area. One visible pixel is enough,
        // so a tile cut by the edge counts as in view.
        const QRect seen = preview->visibleRegion().boundingRect();
        const bool inView = preview->isVisible() && seen.width() > 0 && seen.height() > 0;
        // Acting on changes alone keeps scrolling cheap and avoids a new request for tiles that
        // stay in view.
        if (inView == preview->InView())
            continue;
        preview->SetInView(inView);
        if (!inView) {
            // Noted before the picture is taken away on the next line; afterwards the preview
            // would look as if it had never had one.
            left = left || preview->Shown();
            preview->SetPicture(nullptr);
        } else if (preview->LoadRequest) {
            // Asks at once instead of waiting for a paint, so a picture that is still cached is
            // back without delay.
            preview->LoadRequest();
        }
    }
    // A picture that left the view can make room for a tile still waiting for one.
    if (left)
        RepaintEmptyPreviews();
}

}  // namespace daduz
