/*
 * Shows the recent documents as rows with small pictures beside a large preview of the selected
 * one, and passes opening and creating on to the owner. Reload rebuilds the rows from the history
 * and Select sets the current one; both ask Draw for pictures. Draw loads a file on the worker
 * pool, Lookup consults the scene cache on the interface thread, and a second piece of pool work
 * builds and rasters before Finish delivers the result. Late answers are dropped by three marks:
 * the shared alive flag, the list generation and the selection number.
 */
#include "app/home/HomeWindow.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <ios>
#include <mutex>
#include <set>

#include "app/home/HomePaperPreview.h"
#include "app/home/HomeReveal.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/culture/R.h"
#include "core/storage/Paths.h"
#include "home/FileDrops.h"
#include "home/ListedFile.h"
#include "render/draw/SceneDrawing.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/USplitter.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtDockLayout.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/InterfaceMenus.h"
#include "ui/qt/windows/QtWindows.h"

namespace daduz {

// Shared by the window and its pool work, so a worker that outlasts the window still has a valid
// lock and flag. Open tells work that has not begun, or is between steps, to give up; Running
// counts the tickets still held.
struct HomeWindow::Flight {
    std::atomic<bool> Open{true};
    std::mutex Lock;
    std::condition_variable Done;
    int Running = 0;

    // Held by each piece of pool work from its posting to its end.
    struct Ticket {
        // Counted on construction, before the work is posted, so Stop cannot see zero while a job
        // waits in the queue. Copying is deleted to keep one count per ticket; the closures share
        // it through a shared_ptr instead.
        explicit Ticket(std::shared_ptr<Flight> flight) : To(std::move(flight)) {
            std::lock_guard<std::mutex> guard(To->Lock);
            ++To->Running;
        }
        Ticket(const Ticket&) = delete;
        ~Ticket() {
            std::lock_guard<std::mutex> guard(To->Lock);
            // Decremented under the lock, so Stop cannot miss the wake-up between testing Running
            // and going to sleep. The guard ends before the To member is released, which keeps the
            // mutex alive until it is unlocked.
            if (--To->Running == 0)
                To->Done.notify_all();
        }
        std::shared_ptr<Flight> To;
    };
    // Open is cleared first so that queued work ends quickly instead of starting a load or a
    // build. With nothing running the wait returns at once; after 30 seconds it gives up, and the
    // remaining tickets keep the flight alive on their own.
    void Stop() {
        Open = false;
        std::unique_lock<std::mutex> hold(Lock);
        // A build that has begun runs to its end; a label is at most 64 MiB.
        Done.wait_for(hold, std::chrono::seconds(30), [this] { return Running == 0; });
    }
};

// The result of one drawing job. When Failure is set the image and sizes are not to be used; the
// sizes are in millimetres and stay NAN until Raster fills them in.
struct HomeWindow::Drawn {
    QImage Image;
    double WidthMm = NAN;
    double HeightMm = NAN;
    std::exception_ptr Failure;
};

namespace {

// Row ids are this prefix plus the entry's id. The fixed list elements, such as the heading and
// the scroll area, begin with it too, which is why Reload names them when it prunes styles by this
// prefix.
constexpr const char* kRowPrefix = "home.recents.";

// The small picture of a row: white, rounded, a hairline border, the label fitted inside.
class RowFrame final : public QWidget {
  public:
    explicit RowFrame(QWidget* parent) : QWidget(parent) {
        setFixedSize(80, 52);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void SetPicture(QImage picture) {
        picture_ = std::move(picture);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        EventGuard::Run("home.recents.frame", [&] {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            QPainterPath outline;
            // The half-pixel inset centres the one-pixel border on whole pixels: at 80 × 52 the
            // outline runs from 0.5 to 79.5 and from 0.5 to 51.5, so the line stays crisp and
            // inside the widget.
            outline.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 5, 5);
            painter.fillPath(outline, Qt::white);
            if (!picture_.isNull() && picture_.width() > 0 && picture_.height() > 0) {
                painter.save();
                painter.setClipPath(outline);
                // Fits the picture inside the border without distortion. A 200 × 100 image goes
                // into 78 × 50 at a scale of 0.39, which gives 78 × 39 placed at (1, 6.5).
                const QSizeF fitted =
                    QSizeF(picture_.size())
                        .scaled(QSizeF(width() - 2, height() - 2), Qt::KeepAspectRatio);
                const QRectF at((width() - fitted.width()) / 2, (height() - fitted.height()) / 2,
                                fitted.width(), fitted.height());
                painter.drawImage(at, picture_);
                painter.restore();
            }
            // The border comes after the picture, which would otherwise cover it, and after
            // restore, since the clip follows the middle of the line and would cut away its outer
            // half.
            painter.setPen(QPen(QColor(0x14, 0x28, 0x3C, 0x24), 1));
            painter.drawPath(outline);
        });
    }

  private:
    QImage picture_;
};

// A double click on a row, seen before the button itself.
class DoubleClicks final : public QObject {
  public:
    DoubleClicks(QObject* parent, std::function<bool()> handle)
        : QObject(parent), handle_(std::move(handle)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Other events pass on untouched. A true result keeps the double click from the button,
        // and a false one lets the button treat it as usual.
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        bool handled = false;
        EventGuard::Run("home.recents.double", [&] { handled = handle_(); });
        return handled;
    }

  private:
    std::function<bool()> handle_;
};

// The line's text, also for screen readers: the window's own texts change with the list.
void Say(UDaduz& label, const std::string& text) {
    label.SetText(text);
    label.setAccessibleName(QtPaint::Q(text));
}

void Passive(QWidget* widget) {
    // Mouse events fall through to the parent button, so a click on a tile's icon or a row's text
    // works as a click on the whole. Without NoFocus the keyboard could stop on a part that does
    // nothing.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
}

// The failures a drop's open reports in a dialog; anything else reaches fault capture.
bool Reported(const std::exception_ptr& failure) {
    // Rethrowing is the way to learn the type held by an exception_ptr. The pointer must not be
    // null, so OpenDropped calls this only after it has checked that there is a failure.
    try {
        std::rethrow_exception(failure);
    } catch (const PraloError&) {
        return true;
    } catch (const InvalidDataError&) {
        return true;
    } catch (const IoError&) {
        return true;
    } catch (const std::filesystem::filesystem_error&) {
        return true;
    } catch (const std::ios_base::failure&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Runs on the worker pool: renders the scene to PNG, decodes that to an image and notes the
// label's size in millimetres. A row is drawn at a fixed 72 dots per inch, so its image has about
// one pixel per point before it is reduced.
HomeWindow::Drawn Raster(const Scene& scene, bool preview) {
    double dpi = 72;
    if (preview) {
        // The longer side at 1,600 pixels, within 72 to 2,400 dots per inch.
        const double longer = std::max(scene.WidthPt(), scene.HeightPt());
        // 115,200 is 1,600 pixels times 72 points per inch. A longer side of 144 pt gives 800 dpi
        // and thus 1,600 pixels; below 48 pt the upper limit holds, and above 1,600 pt the lower
        // one does, so the image then exceeds 1,600 pixels. A scene without extent takes 72
        // instead of dividing by zero.
        dpi = longer > 0 ? std::clamp(115'200.0 / longer, 72.0, 2'400.0) : 72.0;
    }
    const std::vector<uint8_t> png = SceneDrawing::Raster(scene, false, false, dpi, dpi);
    HomeWindow::Drawn drawn;
    if (!drawn.Image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"))
        throw InvalidDataError("Не удалось построить изображение этикетки.");
    // A row shows 80 × 52: twelve large labels keep only what their frames can show.
    if (!preview && (drawn.Image.width() > 240 || drawn.Image.height() > 156))
        drawn.Image = drawn.Image.scaled(240, 156, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // One point is 1/72 inch and one inch 25.4 mm, so 144 pt is 50.8 mm. The size comes from the
    // scene, not from the pixels, and so does not depend on the resolution or on the scaling
    // above.
    drawn.WidthMm = scene.WidthPt() * 25.4 / 72;
    drawn.HeightMm = scene.HeightPt() * 25.4 / 72;
    return drawn;
}

}  // namespace

// The order matters: Build creates the widgets that the closing handler, the clear button's state
// and Reload use, and the history must be loaded before Reload reads it. Reload runs here before
// the window is shown, so pictures may be requested while it is still invisible.
HomeWindow::HomeWindow(IHomeWindowOwner& owner, UiBuilder& builder, QtWindows* windows)
    : owner_(owner),
      builder_(builder),
      history_(owner.ProfileFolder()),
      flight_(std::make_shared<Flight>()) {
    SetTitle(kTitle);
    resize(900, 560);
    SetMinimum(900, 560);
    if (windows)
        windows->Window(*this, "home");
    else
        builder_.Context().Window(*this, "home");
    setAcceptDrops(true);
    Build();
    // The handler holds its own share of the alive flag, so it can test it even if the window
    // object has gone, and it does nothing once the flag is down.
    OnClosed([this, alive = alive_](UiWindow&, const std::any&) {
        if (!*alive)
            return;
        // Late pictures and answers find the window closed.
        *alive = false;
        flight_->Open = false;
        // Drops only the records of the rows; the row widgets still belong to the list panel. A
        // later lookup by id finds nothing and returns its empty answer.
        rows_.clear();
        previewHost_->SetChild(nullptr);
        cache_.Dispose();
    });
    history_.LoadHistory();
    clear_->setEnabled(history_.Usable());
    Reload();
    AddTunnelHandler([this](RoutedEvent& routed) { Keys(routed); });
    // Return opens the selected document from the start: the keyboard starts on its row.
    OnOpened([this, alive = alive_](UiWindow&) {
        if (*alive && selected_)
            if (UButton* row = RowButton(selected_->Id))
                row->setFocus(Qt::OtherFocusReason);
    });
}

// The flag falls before the wait, so answers already posted to the interface thread will not touch
// the window. The cache is disposed of after the pool work has been given its time to end.
HomeWindow::~HomeWindow() {
    *alive_ = false;
    flight_->Stop();
    cache_.Dispose();
}

void HomeWindow::changeEvent(QEvent* event) {
    QtWindow::changeEvent(event);
    // The date parts turn over at midnight: a window brought back shows today's words.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && *alive_)
        EventGuard::Run("home.activated", [&] { RefreshMetadata(); });
}

// Builds one large action tile: an async button whose own caption is switched off, because the
// title and hint labels are laid over it. The id also serves as the base of the child ids and as
// the key with which the owner is asked whether the action is allowed.
QWidget* HomeWindow::Tile(const char* id, const char* title, const char* hint, const char* icon,
                          bool primary, std::function<Task<void>()> action) {
    UButton* tile = builder_.Async(id, title, std::move(action), std::nullopt,
                                   primary ? "primary" : "welcome", "button");
    tile->ChangeLook([](UButton::Look& look) {
        look.DrawsCaption = false;
        look.FillsWidth = true;
    });
    tile->SetBaseHeight(68);
    tile->SetHeightValue(68);
    // Columns are a margin, the icon, a gap and the texts, hence columns 1 and 3 below. On a tile
    // 300 wide the texts get 300 - 14 - 24 - 12 = 250.
    auto* grid = new QtGridLayout("14,24,12,*", "*", tile);
    const std::string base = id;
    // The icon only decorates the tile, which carries the name: unnamed, a screen reader
    // does not read the tile twice.
    UButton* glyph = builder_.Button(
        base + ".icon", "", [] {}, std::string(icon), "icon", primary ? "primary" : "", 24,
        tile);
    glyph->ChangeLook([](UButton::Look& look) {
        look.NoBacking = true;
        look.IconSize = 24;
    });
    glyph->setFixedSize(24, 24);
    Passive(glyph);
    grid->Add(glyph, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    auto* texts = new QWidget(tile);
    auto* stack = new QtStackLayout(Qt::Vertical, texts);
    stack->SetGap(1);
    stack->Add(builder_.Daduz(base + ".title", title, primary ? "primary" : "title", std::nullopt,
                              "caption", texts));
    stack->Add(builder_.Daduz(base + ".hint", hint, primary ? "primary" : "secondary", std::nullopt,
                              "caption", texts));
    Passive(texts);
    grid->Add(texts, 0, 3, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    // Asked once, when the tile is built; nothing here updates the state afterwards.
    tile->setEnabled(owner_.CanHomeAction(id));
    return tile;
}

// Creates every fixed widget once and keeps pointers to those that change later. The rows are not
// made here but by Reload, and the preview's content by ShowPreview, so the list panel and the
// preview host start out empty.
void HomeWindow::Build() {
    InterfaceStyles& styles = builder_.Styles();
    auto* content = new QWidget;
    auto* dock = new QtDockLayout(content);
    UPanel* root = builder_.Panel("home.root", kTitle, content, "body", {}, false, this);
    auto* outer = new QtDockLayout(this);
    outer->Add(root, QtDockLayout::Side::Top);

    dock->Add(DesignKit::Divider(styles, false, content), QtDockLayout::Side::Top);
    // The program's menus are the menu bar of the commands; the in-window strip stays hidden.
    menus_ = std::make_unique<InterfaceMenus>(builder_, *this, "home");
    menus_->Strip()->hide();
    dock->Add(menus_->Strip(), QtDockLayout::Side::Top);

    auto* tiles = new QWidget;
    auto* tileGrid = new QtGridLayout("*,16,*,16,*", "Auto", tiles);
    tileGrid->Add(Tile("home.actions.new", "Новая этикетка", "Пустой макет", "add", true,
                       [this]() { return owner_.NewDaduzManual(); }),
                  0, 0);
    tileGrid->Add(Tile("home.actions.templates", "Выбрать шаблон", "Готовые и сохранённые шаблоны",
                       "templates", false, [this]() { return owner_.ChooseFormat(); }),
                  0, 2);
    tileGrid->Add(Tile("home.actions.open", "Открыть файл", "Файл на этом компьютере",
                       "folder-open", false, [this]() { return owner_.OpenDocument(); }),
                  0, 4);
    dock->Add(builder_.Panel("home.actions.band", "Главные действия", tiles, "body",
                             QMarginsF(20, 16, 20, 16), false, content),
              QtDockLayout::Side::Top);
    dock->Add(builder_.Line("home.actions.separator", false, content), QtDockLayout::Side::Top);

    // Footer: clearing on the left, the selected document's actions on the right.
    auto* footerContent = new QWidget;
    auto* footerGrid = new QtGridLayout("*", "*", footerContent);
    clear_ = builder_.Async(
        "home.recents.clear", "Очистить историю", [this]() { return ClearHistory(); }, std::nullopt,
        "", "button", footerContent);
    auto* actions = new QWidget(footerContent);
    auto* actionRow = new QtStackLayout(Qt::Horizontal, actions);
    actionRow->SetGap(8);
    reveal_ = builder_.Async(
        "home.preview.reveal", "Показать в папке", [this]() { return RevealSelected(); },
        std::nullopt, "", "button", actions);
    open_ = builder_.Async(
        "home.preview.open", "Открыть документ", [this]() { return OpenSelected(); }, std::nullopt,
        "primary", "button", actions);
    for (UButton* button : {clear_, reveal_, open_}) {
        button->SetBaseHeight(28);
        button->SetHeightValue(28);
        button->SetMinWidthValue(88);
        button->ChangeLook([](UButton::Look& look) { look.CenterCaption = true; });
    }
    actionRow->Add(reveal_);
    actionRow->Add(open_);
    // Both parts share the grid's only cell and are kept apart by alignment alone, left against
    // right, so no column widths have to be worked out.
    footerGrid->Add(clear_, 0, 0, 1, 1,
                    LayoutCell{{20, 0, 20, 0}, Qt::AlignLeft | Qt::AlignVCenter});
    footerGrid->Add(actions, 0, 0, 1, 1,
                    LayoutCell{{20, 0, 20, 0}, Qt::AlignRight | Qt::AlignVCenter});
    UPanel* footer = builder_.Panel("home.footer", "Действия с документом", footerContent, "body",
                                    {}, false, content);
    footer->setFixedHeight(56);
    dock->Add(footer, QtDockLayout::Side::Bottom);
    dock->Add(builder_.Line("home.footer.separator", false, content), QtDockLayout::Side::Bottom);

    // Left: the recent documents.
    auto* left = new QWidget;
    auto* leftGrid = new QtGridLayout("*", "28,*", left);
    leftGrid->Add(builder_.Daduz("home.recents.heading", "Недавние документы", "title",
                                 std::nullopt, "caption", left),
                  0, 0, 1, 1, LayoutCell{{20, 0, 0, 0}, Qt::AlignLeft | Qt::AlignVCenter});
    auto* scroll = new UScroll(builder_, "home.recents.scroll", left);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    listPanel_ = new QWidget;
    list_ = new QtStackLayout(Qt::Vertical, listPanel_);
    list_->SetGap(4);
    listPanel_->setContentsMargins(0, 0, 16, 0);
    scroll->setWidget(listPanel_);
    leftGrid->Add(scroll, 1, 0, 1, 1, LayoutCell{{20, 0, 12, 12}, {}});
    empty_ = DesignKit::EmptyState(builder_.Styles(), "Нет недавних документов",
                                   "Здесь появятся этикетки, которые вы открывали.",
                                   "home.recents.empty", "document");
    empty_->setParent(left);
    // Lies in the same cell as the scroll area. Reload shows it only when the history has no
    // entries, and then there are no rows beneath it.
    leftGrid->Add(empty_, 1, 0, 1, 1, LayoutCell{{20, 0, 12, 12}, {}});
    UPanel* leftPanel =
        builder_.Panel("home.left", "Действия и документы", left, "body", QMarginsF(0, 16, 0, 0));

    // Right: the preview of the selected document.
    auto* right = new QWidget;
    auto* rightGrid = new QtGridLayout("*", "Auto,*", right);
    auto* heading = new QWidget(right);
    auto* headingStack = new QtStackLayout(Qt::Vertical, heading);
    headingStack->SetGap(2);
    previewTitle_ = builder_.Daduz("home.preview.title", "Предварительный просмотр", "title",
                                   std::nullopt, "caption", heading);
    // Matches the 28-high first row of the left grid; with the same top margin of 16 in both
    // panels the two headings line up.
    previewTitle_->setFixedHeight(28);
    previewDetail_ = builder_.Daduz("home.preview.detail", "Выберите документ в списке",
                                    "secondary", std::nullopt, "caption", heading);
    // Only this window writes the detail: it follows the selection, not the language.
    builder_.Language().Unbind(previewDetail_);
    previewError_ =
        builder_.Daduz("home.preview.error", "", "secondary", std::nullopt, "caption", heading);
    headingStack->Add(previewTitle_);
    headingStack->Add(previewDetail_);
    headingStack->Add(previewError_);
    rightGrid->Add(heading, 0, 0, 1, 1, LayoutCell{{0, 0, 20, 8}, {}});
    // Starts without a child: Select empties it and ShowPreview puts in a new sheet for each
    // picture that arrives. The backing around it is shown and hidden separately.
    previewHost_ =
        builder_.Panel("home.preview.host", "Предпросмотр документа", nullptr, "", {}, false);
    previewBacking_ = builder_.Panel("home.preview.backing", "Область предпросмотра", previewHost_,
                                     "preview", QMarginsF(40, 32, 40, 32), false, right);
    rightGrid->Add(previewBacking_, 1, 0, 1, 1, LayoutCell{{0, 0, 20, 12}, {}});
    UPanel* rightPanel =
        builder_.Panel("home.right", "Предпросмотр", right, "body", QMarginsF(12, 16, 0, 0));

    auto* split = new USplitter(builder_, "home.divider", Qt::Horizontal, content);
    split->setChildrenCollapsible(false);
    split->addWidget(leftPanel);
    split->addWidget(rightPanel);
    leftPanel->setMinimumWidth(312);
    leftPanel->setMaximumWidth(432);
    rightPanel->setMinimumWidth(480);
    // Extra width goes to the preview. The starting sizes add up to the window's 900, and 352 lies
    // within the left panel's limits of 312 and 432 as 548 lies above the right panel's minimum.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({352, 548});
    dock->Add(split, QtDockLayout::Side::Top);
}

// The test for user actions begun on an earlier list: each Reload raises the generation, so a
// click handler or a dialog answer made for replaced rows fails here. A hidden window fails too.
bool HomeWindow::Current(uint64_t generation) const {
    return *alive_ && generation == generation_ && isVisible();
}

// False while a native panel or a picker is open. Return, the arrows and Escape then do nothing
// here, so Escape, for instance, does not close the window behind the panel.
bool HomeWindow::Free() const {
    return builder_.Context().NativePanelCount() == 0 && !builder_.Styles().PickerOpen();
}

HomeDetail::Units HomeWindow::Units() const {
    const IHomeWindowOwner::Units units = owner_.RecentUnits();
    return HomeDetail::Units{units.Caption, units.MillimetresPerUnit};
}

int64_t HomeWindow::NowMs() const {
    // A set Now replaces the system clock, which lets a caller fix the time that the "opened"
    // words and new history entries use. Both sources count milliseconds since the Unix epoch.
    if (Now)
        return Now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Rebuilds the whole list from the history. The generation goes up first, so callbacks of the old
// rows are already stale when their widgets are deleted, and Select comes last because it marks
// rows that must exist by then.
void HomeWindow::Reload() {
    ++generation_;
    std::set<std::string> paths;
    std::vector<std::string> keep{"home.recents.clear", "home.recents.empty",
                                  "home.recents.heading", "home.recents.viewport",
                                  "home.recents.scroll"};
    for (const Recent& entry : history_.Entries()) {
        paths.insert(entry.Path);
        keep.push_back(kRowPrefix + entry.Id);
    }
    cache_.RetainPaths(paths);
    metadata_.clear();
    for (auto& [id, row] : rows_)
        if (row.Button)
            delete row.Button.data();
    rows_.clear();
    // The rows are gone: their elements' styles go with them, the fixed ones stay.
    builder_.Styles().PruneDynamic(kRowPrefix, keep);
    empty_->setVisible(history_.Entries().empty());
    for (const Recent& entry : history_.Entries())
        list_->Add(MakeRow(entry, generation_));
    // A second pass, after all the rows have been made: MakeRow resets an entry's metadata, and
    // the picture's answer looks the row up by id.
    for (const Recent& entry : history_.Entries())
        Picture(entry, generation_);
    const auto& entries = history_.Entries();
    // The selection survives a rebuild if its id is still listed; otherwise the first entry takes
    // over, and an empty history leaves nothing selected. Select runs even when the choice is
    // unchanged, because the new buttons carry no mark yet.
    if (selected_ && std::none_of(entries.begin(), entries.end(),
                                  [&](const Recent& e) { return e.Id == selected_->Id; }))
        selected_.reset();
    if (!selected_ && !entries.empty())
        selected_ = entries.front();
    Select(selected_);
}

// Makes the row's widgets, records them under the entry's id and returns the button for the list.
// The handlers capture the id and generation rather than the entry, and look the entry up again
// when they run, since the history may have changed.
QWidget* HomeWindow::MakeRow(const Recent& entry, uint64_t generation) {
    const std::string rowId = kRowPrefix + entry.Id;
    const std::string title = RecentHistory::Title(entry.Path);
    UButton* button = builder_.Button(
        rowId, title,
        [this, id = entry.Id, generation] {
            if (!Current(generation))
                return;
            for (const Recent& e : history_.Entries())
                if (e.Id == id) {
                    Select(e);
                    return;
                }
        },
        std::nullopt, "row", "contentRow", 72, listPanel_);
    button->ChangeLook([](UButton::Look& look) {
        look.DrawsCaption = false;
        look.FillsWidth = true;
    });
    // The frame, the texts and the remove button sit in columns 1, 3 and 5; the others are margins
    // and gaps. The fixed columns take 144, so a row 300 wide leaves 156 for the title and detail.
    auto* grid = new QtGridLayout("12,80,12,*,4,16,20", "*", button);
    auto* frame = new RowFrame(button);
    grid->Add(frame, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    auto* texts = new QWidget(button);
    auto* stack = new QtStackLayout(Qt::Vertical, texts);
    stack->SetGap(2);
    stack->Add(builder_.Daduz(rowId + ".title", title, "", std::nullopt, "rowCaption", texts));
    UDaduz* detail = builder_.Daduz(rowId + ".detail", "", "", std::nullopt, "rowCaption", texts);
    // The detail is written by this window through Say, so it must not be bound to a translated
    // text that would replace it.
    builder_.Language().Unbind(detail);
    stack->Add(detail);
    Passive(texts);
    grid->Add(texts, 0, 3, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    UButton* remove = builder_.Async(
        rowId + ".remove", "Удалить из списка",
        [this, id = entry.Id, generation]() -> Task<void> {
            RemoveRow(id, generation);
            co_return;
        },
        std::string("close"), "rowAccessory", "icon", button);
    remove->ChangeLook([](UButton::Look& look) { look.IconSize = 8; });
    remove->setFixedSize(16, 16);
    grid->Add(remove, 0, 5, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    button->installEventFilter(new DoubleClicks(button, [this, id = entry.Id, generation] {
        // Opens only the row that is selected and whose preview has arrived, since that is what
        // enables the open button. In any other case the double click goes on to the row's button.
        if (!Current(generation) || !selected_ || selected_->Id != id || !open_->isEnabled())
            return false;
        open_->click();
        return true;
    }));
    Row row;
    row.Button = button;
    row.Frame = frame;
    row.Detail = detail;
    rows_[entry.Id] = row;
    // No size is known yet, only when the document was opened. Picture replaces this record once
    // the label has been drawn; for a missing or unreadable file it stays as it is.
    metadata_[entry.Id] = HomeDetail::Metadata{std::nullopt, std::nullopt,
                                               HomeDetail::OpenedAt(history_, entry.Path)};
    Say(*detail,
        HomeDetail::Detail(
            entry.Path, metadata_[entry.Id], Units(), NowMs(),
            OffsetMinutes ? OffsetMinutes() : QDateTime::currentDateTime().offsetFromUtc() / 60));
    return button;
}

void HomeWindow::Picture(const Recent& entry, uint64_t generation) {
    // A listed path is outside input: nothing but a regular file is read.
    if (!ListedFile::Exists(entry.Path))
        return;
    Draw(entry.Path, false, [this, id = entry.Id, path = entry.Path, generation](Drawn drawn) {
        // Only the generation is compared, not Current: the constructor's Reload asks for pictures
        // before the window is visible, and those must still be kept. Finish is reached only while
        // the window is alive.
        if (generation != generation_)
            return;
        const auto row = rows_.find(id);
        if (row == rows_.end())
            return;
        // A failed drawing leaves the row with its white frame and its detail without a size; the
        // reason is shown only by the preview of the selected document.
        if (!drawn.Failure) {
            row->second.Picture = drawn.Image;
            if (auto* frame = static_cast<RowFrame*>(row->second.Frame.data()))
                frame->SetPicture(drawn.Image);
            metadata_[id] = HomeDetail::Metadata{drawn.WidthMm, drawn.HeightMm,
                                                 HomeDetail::OpenedAt(history_, path)};
        }
        RefreshMetadata();
    });
}

// The state of one picture request, handed back and forth between the pool and the interface
// thread. Only one side works on it at a time: the pool fills Loaded and then posts, and Lookup
// reads it after that.
struct HomeWindow::Job {
    std::string Path;
    bool Preview = false;
    HomeSceneCache::Builder Build;
    std::function<void(Drawn)> Done;
    std::shared_ptr<HomeSceneCache::Loaded> Loaded;
};

// Starts a request and returns at once; the answer comes through done on this thread. Each call
// raises pending_, which Finish lowers again for success and failure alike. If the window closes
// first, done is not called.
void HomeWindow::Draw(const std::string& path, bool preview, std::function<void(Drawn)> done) {
    ++pending_;
    auto job = std::make_shared<Job>(Job{path, preview, owner_.Preparation(), std::move(done),
                                         std::make_shared<HomeSceneCache::Loaded>()});
    // Taken here, on the calling thread, because the pool work needs to know where to send its
    // answers.
    Executor* ui = &Executor::Current();
    auto ticket = std::make_shared<Flight::Ticket>(flight_);
    Executor::Pool().Post([this, ui, alive = alive_, job, ticket] {
        if (!ticket->To->Open)
            return;
        try {
            *job->Loaded = HomeSceneCache::Load(Paths::Selection::Make(job->Path, false));
        } catch (...) {
            // The exception is captured while the catch block is active, since it is no longer
            // current when the posted closure runs. A file that cannot be loaded has no hash to
            // look up and goes straight to Finish.
            ui->Post([this, alive, job, failure = std::current_exception()] {
                if (*alive)
                    Finish(*job, Drawn{{}, NAN, NAN, failure});
            });
            return;
        }
        ui->Post([this, alive, job] {
            if (*alive)
                Lookup(job);
        });
    });
}

// Runs on the interface thread, where cache_ and building_ are used without a lock. A cached scene
// only needs rastering; a missing one is built first, unless another job is already building the
// same content, which is told by its hash and not by its path.
void HomeWindow::Lookup(const std::shared_ptr<Job>& job) {
    // The cache is the interface thread's; the work around it is not.
    auto scene = std::make_shared<std::optional<Scene>>(cache_.Hit(*job->Loaded));
    const bool hit = scene->has_value();
    const std::string& hash = job->Loaded->Hash;
    if (!hit) {
        // The row and the preview of one label ask at once: one builds, the other waits.
        if (const auto building = building_.find(hash); building != building_.end()) {
            building->second.push_back(job);
            return;
        }
        // The empty entry marks this content as being built and collects the jobs that wait. For a
        // label selected at startup the row's job may insert it; the preview's job is then queued
        // and finds the scene in the cache when the first is done.
        building_[hash];
    }
    Executor* ui = &Executor::Current();
    auto ticket = std::make_shared<Flight::Ticket>(flight_);
    // hit is captured as a value because the pool fills the scene on a miss: afterwards has_value
    // no longer tells who owns the entry in building_ and has to store the result.
    Executor::Pool().Post([this, ui, alive = alive_, job, scene, hit, ticket] {
        if (!ticket->To->Open)
            return;
        Drawn drawn;
        try {
            if (!hit)
                scene->emplace(HomeSceneCache::Build(*job->Loaded, job->Build));
            // Checked again between building and rastering, so a window closed during a long build
            // does not also pay for the picture.
            if (!ticket->To->Open)
                return;
            drawn = Raster(**scene, job->Preview);
        } catch (...) {
            drawn.Failure = std::current_exception();
        }
        ui->Post([this, alive, job, scene, hit, drawn]() mutable {
            if (!*alive)
                return;
            std::vector<std::shared_ptr<Job>> waiting;
            if (!hit) {
                // Stored only if both the build and the raster succeeded. What Store returns is
                // disposed of at once, since this job has its picture already.
                if (*scene && !drawn.Failure)
                    cache_.Store(*job->Loaded, std::move(**scene)).Dispose();
                const auto building = building_.find(job->Loaded->Hash);
                if (building != building_.end()) {
                    // The list is moved out and its entry erased before the waiting jobs go on,
                    // because Lookup may insert the same hash again or add to its list. After a
                    // failure nothing is cached: with three waiting, the first tries the build
                    // anew and the other two queue behind it.
                    waiting = std::move(building->second);
                    building_.erase(building);
                }
            }
            scene->reset();
            Finish(*job, std::move(drawn));
            for (const auto& next : waiting)
                Lookup(next);
        });
    });
}

void HomeWindow::Finish(Job& job, Drawn drawn) {
    // Lowered before the callbacks, so both Done and PictureArrived see the count without this
    // job. PictureArrived comes last, when the row or preview has taken its picture.
    --pending_;
    job.Done(std::move(drawn));
    if (PictureArrived)
        PictureArrived();
}

// Makes an entry, or none, the current one and clears all that belonged to the last preview. The
// buttons stay disabled until ShowPreview has a picture, so a document that cannot be drawn cannot
// be opened from here. Taking the entry by value allows Reload to pass selected_ itself.
void HomeWindow::Select(std::optional<Recent> entry) {
    selected_ = entry;
    for (auto& [id, row] : rows_)
        if (row.Button) {
            row.Button->SetSelected(entry && entry->Id == id);
            row.Button->update();
        }
    previewHost_->SetChild(nullptr);
    previewShown_ = false;
    previewWidth_ = previewHeight_ = 0;
    reveal_->setEnabled(false);
    open_->setEnabled(false);
    previewProblem_.clear();
    // Raised on every call, even for the same row, so an answer to an earlier request is ignored.
    // Pressing Down three times quickly starts three drawings, and only the last may fill the
    // preview.
    const uint64_t selection = ++selection_;
    if (entry)
        ShowPreview(*entry, selection);
    previewBacking_->setVisible(false);
    RefreshMetadata();
}

void HomeWindow::ShowPreview(const Recent& entry, uint64_t selection) {
    Draw(entry.Path, true, [this, id = entry.Id, selection](Drawn drawn) {
        if (selection != selection_ || !selected_ || selected_->Id != id)
            return;
        if (drawn.Failure) {
            previewProblem_ = R::Error(drawn.Failure);
        } else if (drawn.Image.width() > 0 && drawn.Image.height() > 0) {
            // An image without area reaches neither branch: the buttons stay disabled and no
            // problem text is set.
            previewHost_->SetChild(new HomePaperPreview(drawn.Image, builder_.Styles()));
            previewShown_ = true;
            previewWidth_ = drawn.WidthMm;
            previewHeight_ = drawn.HeightMm;
            reveal_->setEnabled(true);
            open_->setEnabled(true);
            previewBacking_->setVisible(true);
        }
        RefreshMetadata();
    });
}

// Rewrites the row details, the preview's detail and the error line from the current state. It
// loads and draws nothing, so it can be called whenever units, time, pictures or selection may
// have changed.
void HomeWindow::RefreshMetadata() {
    const HomeDetail::Units units = Units();
    const int64_t now = NowMs();
    // Qt gives the offset in seconds, and the detail wants minutes: three hours ahead of UTC is
    // 10,800 seconds, or 180. A set OffsetMinutes takes its place.
    const int offset =
        OffsetMinutes ? OffsetMinutes() : QDateTime::currentDateTime().offsetFromUtc() / 60;
    for (const Recent& entry : history_.Entries()) {
        const auto row = rows_.find(entry.Id);
        if (row == rows_.end() || !row->second.Detail)
            continue;
        const auto meta = metadata_.find(entry.Id);
        Say(*row->second.Detail,
            HomeDetail::Detail(entry.Path,
                               meta == metadata_.end() ? std::nullopt : std::optional(meta->second),
                               units, now, offset));
    }
    // The first case that fits wins: no selection, a preview on show, a failed or missing
    // document, and last one whose picture is still being made. The file is checked on each
    // refresh, so a document deleted meanwhile is reported even without a drawing error.
    std::string detail;
    if (!selected_)
        detail = "Выберите документ в списке";
    else if (previewShown_)
        detail = RecentHistory::Title(selected_->Path) + " · " +
                 HomeDetail::Size(previewWidth_, previewHeight_, units);
    else if (!previewProblem_.empty() || !ListedFile::Exists(selected_->Path))
        detail = kUnavailable;
    else
        detail = RecentHistory::Title(selected_->Path);  // its preview is on the way
    Say(*previewDetail_, detail);
    previewDetail_->setVisible(selected_.has_value());
    const std::string error = ErrorText();
    Say(*previewError_, error);
    previewError_->setVisible(!error.empty());
}

std::string HomeWindow::ErrorText() const {
    // A problem with the history itself hides one with the preview, as there is a single line for
    // both. Empty means there is nothing to report.
    return !history_.Problem().empty() ? history_.Problem() : previewProblem_;
}

std::string HomeWindow::PreviewDetailText() const {
    return previewDetail_->Text();
}

// This and the two lookups below answer an unknown id with null, an empty image or an empty
// string. RowPicture is also empty while the picture is being drawn or after it has failed.
UButton* HomeWindow::RowButton(const std::string& id) const {
    const auto row = rows_.find(id);
    return row == rows_.end() ? nullptr : row->second.Button.data();
}

QImage HomeWindow::RowPicture(const std::string& id) const {
    const auto row = rows_.find(id);
    return row == rows_.end() ? QImage() : row->second.Picture;
}

std::string HomeWindow::DetailText(const std::string& id) const {
    const auto row = rows_.find(id);
    return row == rows_.end() || !row->second.Detail ? std::string() : row->second.Detail->Text();
}

void HomeWindow::Remember(std::string_view path) {
    // A history that cannot be used is left unwritten, and the refresh makes its problem visible.
    // Otherwise the list is rebuilt, which also makes handlers of the old rows stale.
    if (!history_.Usable()) {
        RefreshMetadata();
        return;
    }
    history_.Remember(path, NowMs());
    Reload();
}

void HomeWindow::RemoveRow(const std::string& id, uint64_t generation) {
    if (!Current(generation) || !history_.Usable())
        return;
    const bool wasSelected = selected_ && selected_->Id == id;
    // The history is asked for a neighbour to select only if the removed row was the selected one.
    // If it names none, Reload falls back to the first entry.
    std::optional<Recent> next = history_.Remove(id, wasSelected);
    if (wasSelected)
        selected_ = next;
    Reload();
}

Task<void> HomeWindow::ClearHistory() {
    // The generation and the alive flag are copied into the coroutine before the dialog, because
    // the window may be rebuilt or destroyed while it waits. The flag must be tested first:
    // Current reads members of the window.
    const uint64_t generation = generation_;
    if (!history_.Usable())
        co_return;
    std::shared_ptr<bool> alive = alive_;
    const bool confirmed =
        co_await Dialogs::Confirm(FlowContext{}, builder_.Context(), *this, "clear-recents",
                                  kClearText, "Очистить", true, std::nullopt);
    // An answer that arrives after the list was rebuilt, or the window went, clears nothing.
    if (!*alive || !confirmed || !Current(generation))
        co_return;
    history_.Clear();
    Reload();
}

Task<void> HomeWindow::OpenSelected() {
    if (!selected_)
        co_return;
    // Copied before the wait, since the selection can change while the owner is opening the
    // document.
    const std::string path = selected_->Path;
    (void)co_await owner_.OpenPath(path);
}

Task<void> HomeWindow::RevealSelected() {
    // Checked again at the click, as the file may have gone since its preview was drawn. Nothing
    // is awaited; this is a coroutine only because the button takes an action that returns a task.
    if (selected_ && ListedFile::Exists(selected_->Path))
        HomeReveal::Show(selected_->Path);
    co_return;
}

Task<void> HomeWindow::OpenMenuRecent(std::string id) {
    for (const Recent& entry : history_.Entries())
        if (entry.Id == id) {
            const std::string path = entry.Path;
            (void)co_await owner_.OpenPath(path);
            // Leaves at once after the wait: the history may have changed in the meantime, and
            // going on with the loop would use iterators that are no longer valid.
            co_return;
        }
}

// Gives the menu its recent documents whether or not the window exists: an open window's list is
// used, and without one the profile's stored list is read.
std::vector<std::pair<std::string, std::string>> HomeWindow::MenuEntries(
    const HomeWindow* window, const std::string& profile) {
    return MenuRecents(window ? window->history_.Entries() : ReadClosed(profile));
}

std::optional<std::string> HomeWindow::MenuPath(const HomeWindow* window,
                                                const std::string& profile,
                                                const std::string& id) {
    for (const Recent& entry : window ? window->history_.Entries() : ReadClosed(profile))
        if (entry.Id == id)
            return entry.Path;
    return std::nullopt;
}

Task<void> HomeWindow::OpenMenuEntry(HomeWindow* window, IHomeWindowOwner& owner,
                                     std::string profile, std::string id) {
    // The window is used only here, before the wait, so it may go away while the document opens.
    // An id that is no longer listed opens nothing. The strings are taken by value because the
    // coroutine can outlive its caller's arguments.
    const std::optional<std::string> path = MenuPath(window, profile, id);
    if (!path)
        co_return;
    (void)co_await owner.OpenPath(*path);
}

void HomeWindow::Keys(RoutedEvent& routed) {
    if (!routed.Event || routed.Event->type() != QEvent::KeyPress)
        return;
    auto* key = static_cast<QKeyEvent*>(routed.Event);
    const auto& entries = history_.Entries();
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Enter on the numeric keypad carries a modifier of its own, which is removed so that
            // it counts like Return. Any real modifier, such as Ctrl, leaves the key to others.
            const auto mods = key->modifiers() & ~Qt::KeypadModifier;
            if (mods != Qt::NoModifier || routed.Handled)
                return;
            // Return on another button presses that button, not the open one.
            if (auto* button = dynamic_cast<UButton*>(routed.Target))
                if (button->Descriptor().Family() != "row")
                    return;
            if (selected_ && open_->isEnabled() && Free()) {
                routed.Handled = true;
                open_->click();
            }
            return;
        }
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (!Free() || entries.empty())
                return;
            // With no selection the search leaves -1, so Down goes to 0 and Up to -2, which the
            // clamp turns into 0 as well. At either end the selection stays put: in a list of
            // five, Down on index 4 gives 5 and is held at 4.
            long at = -1;
            for (size_t i = 0; selected_ && i < entries.size(); ++i)
                if (entries[i].Id == selected_->Id)
                    at = static_cast<long>(i);
            at += key->key() == Qt::Key_Up ? -1 : 1;
            at = std::clamp(at, 0L, static_cast<long>(entries.size()) - 1);
            Select(entries[static_cast<size_t>(at)]);
            routed.Handled = true;
            return;
        }
        case Qt::Key_Escape:
            if (Free()) {
                routed.Handled = true;
                Close();
            }
            return;
        default:
            return;
    }
}

// Returns the path that a drag would open, or none if it is not welcome. All three drag handlers
// ask it, so what the pointer promises and what the drop does follow one rule, including the
// refusal while a panel or picker is open.
std::optional<std::string> HomeWindow::Welcome(const QMimeData* data) const {
    if (!data || !data->hasFormat(QStringLiteral("text/uri-list")))
        return std::nullopt;
    const QByteArray list = data->data(QStringLiteral("text/uri-list"));
    const FileDrops::Gate gate{builder_.Context().NativePanelCount(),
                               builder_.Styles().PickerOpen()};
    return FileDrops::Usable(std::string_view(list.constData(), static_cast<size_t>(list.size())),
                             gate,
                             [](const std::string& path) { return FileDrops::LabelFile(path); });
}

void HomeWindow::dragEnterEvent(QDragEnterEvent* event) {
    EventGuard::Run("home.drag", [&] {
        if (Welcome(event->mimeData())) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->setDropAction(Qt::IgnoreAction);
            event->ignore();
        }
    });
}

void HomeWindow::dragMoveEvent(QDragMoveEvent* event) {
    EventGuard::Run("home.drag", [&] {
        // Asked on every move and not remembered from the entry, because a panel or picker may
        // have opened since.
        if (Welcome(event->mimeData())) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->setDropAction(Qt::IgnoreAction);
            event->ignore();
        }
    });
}

void HomeWindow::dropEvent(QDropEvent* event) {
    EventGuard::Run("home.drop", [&] {
        const std::optional<std::string> path = Welcome(event->mimeData());
        if (!path) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // The path is passed by value into the coroutine, since the event and its data are valid
        // only during this handler.
        Start(OpenDropped(*path));
    });
}

Task<void> HomeWindow::OpenDropped(std::string path) {
    std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        (void)co_await owner_.OpenPath(path);
    } catch (...) {
        // Kept for later because a catch block may not contain co_await, and the dialog below has
        // to be awaited.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Unexpected failures are rethrown before the alive test, so they are not lost when the window
    // has closed. An expected one needs the window as the dialog's parent and is dropped without
    // it.
    if (!Reported(failure))
        std::rethrow_exception(failure);
    if (!*alive)
        co_return;
    co_await Dialogs::Failure(FlowContext{}, builder_.Context(), *this, R::Error(failure),
                              Dialogs::ErrorDetails(failure), std::nullopt);
}

}  // namespace daduz
