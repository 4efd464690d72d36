/*
 * Builds the sheet layout window from four panels (placed labels, source files, the preview grid,
 * print settings) and turns presses, menu rows and routed commands into edits of one shared
 * composition. An edit comes back through the composition's change callback into Refresh, which
 * hands row builders to the three lists and works out texts and button states again. Work that
 * waits runs as coroutines in Flows; thumbnails and large groupings run on the pool and post back
 * to the interface thread. Late arrivals are held off by the shared alive_ flag and by
 * generation_, which goes stale for replaced rows. OnClosing ends what is under way, from the
 * close event or the destructor.
 */
#include "app/sheets/SheetWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "app/sheets/ISheetWindowOwner.h"
#include "app/sheets/SheetGridView.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/PoolFreed.h"
#include "core/base/FromFuture.h"
#include "core/culture/CountWords.h"
#include "core/culture/R.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "editor/EditableDocument.h"
#include "print/sheets/SheetOutputPolicy.h"
#include "render/pdf/PdfPages.h"
#include "render/text/TextShaperPool.h"
#include "sheets/Composition.h"
#include "sheets/SheetCells.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetTree.h"
#include "sheets/SourceRows.h"
#include "sheetviews/SheetGridCommands.h"
#include "sheetviews/SheetListRows.h"
#include "sheetviews/SheetPanelLayout.h"
#include "sheetviews/SheetPanels.h"
#include "sheetviews/SheetSourceFiles.h"
#include "sheetviews/SheetWindowStates.h"
#include "templates/DocumentThumbnail.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/DialogWindow.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/NativeObjectClipboard.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/controls/AdaptiveRegions.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/QuantityContour.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/USplitter.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/NativeDialog.h"
#include "ui/qt/windows/WindowChrome.h"

namespace daduz {

namespace {

// A row's key is its list's prefix and the id of what it shows, and the row's parts add a suffix:
// source "a1" has the row button "sheets.sources.items.a1.select" and the field
// "sheets.sources.items.a1.quantity". FocusRow and the Tab handling in SourceRow find widgets by
// these strings, and PruneDynamic is given the same prefixes, so a change of one must be carried
// to the others.
constexpr const char* kSourcesPrefix = "sheets.sources.items.";
constexpr const char* kPagesPrefix = "sheets.pages.items.";
constexpr const char* kPlacedPrefix = "sheets.placed.items.";
// Layouts of more placements are grouped for the placed list on the pool.
constexpr int64_t kSummarisedHere = 2'000;
// The limit of Thumbnails::Keep: storing a 257th picture drops the one that was used longest ago.
constexpr size_t kThumbnailsKept = 256;

// The margins are zeroed after the layout is installed, so margins the caller set beforehand are
// lost and have to be set again afterwards. The widget has no parent yet; the layout or panel that
// takes it becomes its owner.
QWidget* Holder(QLayout* layout) {
    auto* widget = new QWidget;
    widget->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

// A missing key and a value that is not a boolean both read as false, so a sheet that has never
// had the flag counts as having it switched off.
bool Flag(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    return v != nullptr && v->IsBool() && v->AsBool();
}

// Every press on a row records its modifiers before the row's own click runs.
class PressModifiers final : public QObject {
  public:
    // The filter is a child of the widget it watches and is destroyed with it, so callers create
    // it with new and keep no pointer. `held` is shared with the row's click handler, which takes
    // the modifiers out of it later.
    PressModifiers(QWidget* target, std::shared_ptr<Qt::KeyboardModifiers> held,
                   std::function<void()> context)
        : QObject(target), held_(std::move(held)), context_(std::move(context)) {
        target->installEventFilter(this);
    }

  protected:
    // A left press returns false and goes on to the button, whose click then reads the stored
    // modifiers. A right press with a context handler returns true and stops here, so the row does
    // not treat it as a press of its own.
    bool eventFilter(QObject*, QEvent* event) override {
        bool handled = false;
        EventGuard::Run("sheet row press", [&] {
            if (event->type() == QEvent::MouseButtonPress) {
                auto* press = static_cast<QMouseEvent*>(event);
                *held_ = press->modifiers();
                if (press->button() == Qt::RightButton && context_) {
                    context_();
                    handled = true;
                }
            }
        });
        return handled;
    }

  private:
    std::shared_ptr<Qt::KeyboardModifiers> held_;
    std::function<void()> context_;
};

// Runs `on` for the events of the watched object it is given.
class Watch final : public QObject {
  public:
    using On = std::function<bool(QEvent&)>;
    // Like PressModifiers, this object belongs to its target and goes with it. What `on` returns
    // decides the event's fate: true swallows it, false lets the target handle it.
    Watch(QObject* target, On on) : QObject(target), on_(std::move(on)) {
        target->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        bool handled = false;
        EventGuard::Run("sheet window watch", [&] { handled = on_(*event); });
        return handled;
    }

  private:
    On on_;
};

// A QImage made over foreign memory does not own the pixels. The copy gives it its own, so the
// result stays good after the bitmap is gone and can travel from the pool to the interface thread.
QImage ImageOf(const Bitmap& picture) {
    QImage image(picture.Pixels(), picture.Width(), picture.Height(), picture.Stride(),
                 QImage::Format_ARGB32_Premultiplied);
    return image.copy();
}

// Climbs from the given widget to the nearest field or button and returns its id; null, or a
// widget under neither, gives an empty string. The climb matters because the focus may sit on an
// inner part: focus inside a quantity field still yields the id ending in ".quantity", which
// RefreshEnd can find again in the new rows.
std::string IdOf(QWidget* widget) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* field = dynamic_cast<UField*>(w)) {
            return field->Descriptor().Id();
        }
        if (auto* button = dynamic_cast<UButton*>(w)) {
            return button->Descriptor().Id();
        }
    }
    return {};
}

// A list row's content: its grid fills the row edge to edge.
void HoldContent(QWidget* row, QLayout* grid) {
    // The row must have no layout yet, since a Qt widget takes just one. The grid sits on an inner
    // widget, and the row's own layout holds that widget alone.
    auto* content = new QWidget(row);
    content->setLayout(grid);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* holder = new QVBoxLayout(row);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(content);
}

}  // namespace

// The bitmaps of the thumbnails by the digest of what they show, the newest last; a
// thumbnail asked for again while its content is unchanged is not drawn again.
struct SheetWindow::Thumbnails {
    // One drawn picture together with its scaled forms. Key repeats the map's key, so that
    // eviction from the front of the list can find and erase the map entry.
    struct Entry {
        std::string Key;
        QImage Image;
        // The picture at each size a thumbnail shows it, scaled once: the rows are made
        // anew by every refresh, and scaling each row's picture again held the loop.
        std::vector<std::pair<QSize, QPixmap>> Shown;

        // The size compared is the one asked for, not the pixmap's own, which may be smaller
        // because the aspect is kept. The reference points into a vector and lasts until another
        // size is added or the entry is dropped, so callers pass it straight to setPixmap.
        const QPixmap& At(QSize size) {
            for (const auto& [at, pixmap] : Shown) {
                if (at == size) {
                    return pixmap;
                }
            }
            Shown.emplace_back(size, QPixmap::fromImage(Image).scaled(size, Qt::KeepAspectRatio,
                                                                      Qt::SmoothTransformation));
            return Shown.back().second;
        }
    };
    // The order of use: the front goes first when the limit is passed. It has to be a list,
    // because byKey stores iterators into it and these stay valid while other entries are moved,
    // added or erased.
    std::list<Entry> kept;
    std::map<std::string, std::list<Entry>::iterator> byKey;
    // Renders on their way: the thumbnails waiting for each.
    std::map<std::string, std::vector<QPointer<QLabel>>> waiting;

    // A hit moves the entry to the end, which makes it the last to be evicted. The splice moves
    // the node without copying the image and leaves the iterator in byKey valid. The pointer
    // returned holds until the entry is replaced or evicted.
    Entry* Find(const std::string& key) {
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            return nullptr;
        }
        kept.splice(kept.end(), kept, it->second);
        return &*it->second;
    }
    // An entry with the same key is taken out of both containers first, so that the list and the
    // map stay one to one. The new entry goes to the end before the trimming starts at the front,
    // so it cannot evict itself.
    void Keep(const std::string& key, QImage image) {
        if (auto it = byKey.find(key); it != byKey.end()) {
            kept.erase(it->second);
            byKey.erase(it);
        }
        kept.push_back({key, std::move(image)});
        byKey[key] = std::prev(kept.end());
        while (kept.size() > kThumbnailsKept) {
            byKey.erase(kept.front().Key);
            kept.pop_front();
        }
    }
};

// The window's flows, as static functions over the window: GCC 12 does not resume
// coroutine members of a class with a virtual base (QtWindow's UiWindow) correctly. Each
// touches the window after an await only while its life flag holds. Braced lists and
// lambdas stay out of the bodies (GCC 12 mishandles both inside coroutines).
struct SheetWindow::Flows {
    using Alive = std::shared_ptr<bool>;

    // The strings are taken by value because the coroutine's frame must own them while the dialog
    // is open. The window may be gone when the answer arrives, so callers look at their life flag
    // before they use it again.
    static Task<bool> Ask(SheetWindow& w, std::string id, std::string text, std::string confirm,
                          bool destructive) {
        Task<bool> asking = Dialogs::Confirm(FlowContext(), w.builder_.Context(), w, std::move(id),
                                             std::move(text), std::move(confirm), destructive,
                                             std::nullopt);
        co_return co_await std::move(asking);
    }

    // Places the chosen sources into the selected cells. It tries first with shrinking forbidden;
    // when the composition answers REDUCTION_REQUIRED, the user is asked and the same placement is
    // tried once more with shrinking allowed. Without a usable cell or a source that exists, it
    // ends quietly and changes nothing.
    static Task<void> Place(SheetWindow& w, Alive alive) {
        Composition& c = w.composition_;
        const std::set<int32_t> blocked = Composition::Blocked(w.SheetSnapshot());
        // One selected cell that is not blocked is enough. With cells 3 and 4 selected and 3
        // blocked, cell 4 makes the selection usable; with 3 alone the flow ends here.
        bool usable = false;
        for (int32_t cell : c.SelectedCells()) {
            usable = usable || blocked.count(cell) == 0;
        }
        if (!usable) {
            co_return;
        }
        bool source = false;
        for (const JsonValue* each : c.CurrentSources()) {
            const JsonValue& s = *each;
            const std::string& id = ValueRules::S(s, "id");
            // Marks and the selected source are ids kept beside the tree, so they count when a
            // source of the present tree bears them. The loop therefore goes over the sources, not
            // over the marks.
            source = source || c.MarkedSources().count(id) > 0 || c.SelectedSource() == id;
        }
        if (!source) {
            co_return;
        }
        // The token stands for the state the question is about. It is compared after the answer:
        // if the composition has moved on while the dialog was open, the consent no longer fits
        // and the placement is dropped without a message.
        const std::string token = c.OperationContext();
        std::optional<std::string> detail;
        try {
            c.PlaceSelected(false);
        } catch (const PraloError& e) {
            if (e.Code() != "REDUCTION_REQUIRED") {
                throw;
            }
            // The text is carried out of the handler because C++ does not allow co_await inside a
            // catch block; the question is asked after it. The other flows that ask about
            // shrinking are built the same way.
            detail = e.Field();
        }
        if (detail) {
            Task<bool> asking =
                Ask(w, "reduce-place",
                    SheetGridCommands::Reduction(*detail, SheetGridCommands::kPlaceEnding),
                    "Уменьшить и разместить", false);
            const bool yes = co_await std::move(asking);
            if (!*alive) {
                co_return;
            }
            if (yes && c.OperationContext() == token) {
                c.PlaceSelected(true);
            }
        }
        w.Refresh();
    }

    // The layout's progress reports land here. The life flag comes first, since `w` may point to a
    // destroyed window; a run that was stopped and a progress window that is gone or hidden are
    // passed over too.
    static void Progressed(const Alive& alive, SheetWindow* w, std::shared_ptr<std::stop_source> stop,
                           int32_t placed, int32_t total) {
        if (!*alive || stop->stop_requested() || w->progress_ == nullptr ||
            !w->progress_->Visible()) {
            return;
        }
        // Ten times a second at most: every 64th placement redrew the progress window
        // between the layout's slices.
        const auto now = std::chrono::steady_clock::now();
        // A report with placed equal to total passes at any time, so the window ends on the full
        // count. At 640 of 1000, 30 ms after the last text, the report is dropped; 1000 of 1000 is
        // shown.
        if (placed < total && now - w->progressShown_ < std::chrono::milliseconds(100)) {
            return;
        }
        w->progressShown_ = now;
        w->progress_->SetMessageText("Размещено " + std::to_string(placed) + "/" +
                                     std::to_string(total));
    }

    // Builds the progress callback outside the coroutine body, where lambdas are kept out. The
    // window is held as a plain pointer, which Progressed may follow only after it has read
    // `alive`.
    static Composition::Progress Receiver(Alive alive, SheetWindow* w,
                                          std::shared_ptr<std::stop_source> stop) {
        return [alive, w, stop](int32_t placed, int32_t total) {
            Progressed(alive, w, stop, placed, total);
        };
    }

    // The callback shares ownership of the stop source, so pressing cancel late, after the run has
    // let go of its own hold, still reaches a live object.
    static std::function<void()> Canceller(std::shared_ptr<std::stop_source> stop) {
        return [stop] { stop->request_stop(); };
    }

    // Waits for the progress window to close; closed by the user before the end, it
    // cancels the layout.
    static Task<void> Watch(std::unique_ptr<DialogWindow> dialog, SheetWindow* w, Alive alive,
                            std::shared_ptr<std::stop_source> stop, std::shared_ptr<bool> finished,
                            std::shared_ptr<bool> gone) {
        // The dialog is owned by this coroutine's frame and is destroyed when the coroutine ends.
        // Automatic keeps a bare pointer to it, so `gone` is set as soon as the window has closed,
        // and Automatic reads it before closing the dialog.
        Task<bool> shown = Dialogs::Open<bool>(FlowContext(), *dialog, *w);
        co_await std::move(shown);
        *gone = true;
        // Automatic sets `finished` before it closes the window itself. A close that comes while
        // it is still false is therefore the user's and stops the layout.
        if (!*finished) {
            stop->request_stop();
        }
        // The pointer is cleared only if it is still this dialog: a second round of Automatic may
        // already have put its own progress window there.
        if (*alive && w->progress_ == dialog.get()) {
            w->progress_ = nullptr;
        }
    }

    // Runs the automatic layout in rounds. The first round forbids shrinking; if the layout needs
    // it and the user agrees, the loop runs once more from the start with it allowed. An error is
    // held until the progress window is closed and the lists are refreshed, then thrown to whoever
    // awaits the flow.
    static Task<void> Automatic(SheetWindow& w, Alive alive, bool existingOnly) {
        if (w.running_) {
            co_return;
        }
        bool allowReduction = false;
        w.ClearCancelled();
        for (;;) {
            auto stop = std::make_shared<std::stop_source>();
            // running_ does three jobs while it is set: it turns away a second start, it makes
            // UpdateStates report a running layout, and it keeps the change callback from
            // refreshing in the middle. CancelScoped and OnClosing stop the layout through it.
            w.running_ = stop;
            std::unique_ptr<DialogWindow> dialog = Dialogs::Create(
                w.builder_.Context(), "sheet-placement-progress", "Размещение этикеток", true, 460, 180);
            // The bare pointer is taken before the dialog is moved into Watch, which owns it from
            // then on.
            DialogWindow* shownDialog = dialog.get();
            Dialogs::Progress(FlowContext(), w.builder_.Context(), w, *dialog,
                              "sheet-placement-progress", "Размещение этикеток", "Подготовка",
                              Canceller(stop));
            w.progress_ = shownDialog;
            auto finished = std::make_shared<bool>(false);
            auto gone = std::make_shared<bool>(false);
            // Watch runs beside the layout and is not awaited; the two meet through `finished` and
            // `gone`.
            Start(Watch(std::move(dialog), &w, alive, stop, finished, gone));
            w.UpdateStates(true);
            std::optional<std::string> detail;
            bool cancelled = false;
            std::exception_ptr held;
            try {
                // The tables behind the sources are read before the layout begins. Both steps lie
                // in one try block, so a failure of the reading takes the same way out as a
                // failure of the layout.
                Task<void> reading = w.host_.ReadSheetTables(w.composition_);
                co_await std::move(reading);
                if (!*alive) {
                    // Thrown instead of returning, so that a window lost meanwhile still passes
                    // the common end below, where `finished` is set and the progress dialog is
                    // closed.
                    throw OperationCancelled();
                }
                Task<void> placing = w.composition_.Automatic(
                    existingOnly, stop->get_token(), Receiver(alive, &w, stop), allowReduction);
                co_await std::move(placing);
            } catch (const PraloError& e) {
                if (e.Code() == "REDUCTION_REQUIRED") {
                    detail = e.Field();
                } else {
                    held = std::current_exception();
                }
            } catch (const OperationCancelled&) {
                cancelled = true;
            } catch (...) {
                held = std::current_exception();
            }
            *finished = true;
            // When the user has closed the window already, Watch has ended and the dialog with it;
            // closing it again would use a destroyed object.
            if (!*gone) {
                shownDialog->Close();
            }
            if (!*alive) {
                co_return;
            }
            // Cleared before the refresh below, because the button states worked out there read
            // running_ and would stay those of a running layout.
            w.running_.reset();
            w.progress_ = nullptr;
            // A stop asked for just as the layout ended leaves `cancelled` false, so the stop
            // source is looked at as well.
            if (cancelled || stop->stop_requested()) {
                w.ShowCancelled();
            }
            // The changes made meanwhile (the layout's step among them) are shown by one
            // refresh, a turn after the progress window closed, in parts of a turn each.
            co_await Yield();
            if (!*alive) {
                co_return;
            }
            Task<void> refreshing = RefreshInTurns(w, alive);
            co_await std::move(refreshing);
            if (!*alive) {
                co_return;
            }
            if (held) {
                std::rethrow_exception(held);
            }
            // Reached without an error: with no shrinking needed, or after a cancel or a close,
            // the flow is done. Otherwise the question follows, and the token taken below ties the
            // answer to the state the user sees while it is open.
            if (!detail || stop->stop_requested() || w.closed_) {
                co_return;
            }
            const std::string token = w.composition_.OperationContext();
            Task<bool> asking =
                Ask(w, "reduce-auto",
                    SheetGridCommands::Reduction(*detail, SheetGridCommands::kPlaceEnding),
                    "Уменьшить и разместить", false);
            const bool yes = co_await std::move(asking);
            if (!*alive || !yes || w.closed_ || w.composition_.OperationContext() != token) {
                co_return;
            }
            allowReduction = true;
        }
    }

    static void TryReduction(Composition& c, bool landscape, bool allow) {
        c.ChangeGeometry(nullptr, landscape, allow);
    }

    // Turns the active sheet upright or on its side. Asking for the orientation it already has
    // does nothing, not even to the selection. A turn that would shrink labels asks first, and a
    // refusal leaves the sheet as it was.
    static Task<void> SetLandscape(SheetWindow& w, Alive alive, bool landscape) {
        Composition& c = w.composition_;
        if (Flag(w.SheetSnapshot(), "landscape") == landscape) {
            co_return;
        }
        std::optional<std::string> detail;
        try {
            TryReduction(c, landscape, false);
        } catch (const PraloError& e) {
            if (e.Code() != "REDUCTION_REQUIRED") {
                throw;
            }
            detail = e.Field();
        }
        if (detail) {
            const int64_t revision = c.Revision();
            Task<bool> asking =
                Ask(w, "sheet-reduction",
                    SheetGridCommands::Reduction(*detail, SheetGridCommands::kShrinkEnding),
                    "Уменьшить", false);
            const bool yes = co_await std::move(asking);
            if (!*alive || !yes) {
                co_return;
            }
            // Unlike Place, which drops an outdated consent quietly, this flow tells the user that
            // the layout has changed and the action must be repeated.
            if (c.Revision() != revision) {
                throw InvalidDataError("Компоновка изменилась; повторите действие");
            }
            TryReduction(c, landscape, true);
        }
        // Both ways out of a successful turn, with and without the question, empty the selection.
        // The explicit empty vector follows the rule above against braced lists in coroutines.
        c.Selection(std::vector<int32_t>());
    }

    // The turn is made on the pool, the window's editing actions held meanwhile; the
    // window's close drops it unapplied and quietly.
    static Task<void> Turning(SheetWindow& w, Alive alive, int32_t turns, bool automatic,
                              bool allow) {
        // A counter and not a flag, so that overlapping turns each take back just their own hold.
        // While it is above zero the change callback does not refresh and UpdateStates reports the
        // window as busy.
        ++w.switching_;
        w.UpdateStates(true);
        std::exception_ptr failure;
        try {
            Task<void> turning = w.composition_.RotateInBackground(turns, automatic, allow,
                                                                   w.lifetime_.get_token());
            co_await std::move(turning);
        } catch (...) {
            // The error is kept until the counter is back down and the window refreshed.
            // TurningWithConsent needs it thrown from here, because it looks for
            // REDUCTION_REQUIRED in it.
            failure = std::current_exception();
        }
        if (!*alive) {
            co_return;
        }
        // Taken back before the test for a closed window, so the count stays balanced on that path
        // too. In a destroyed window there is nothing left to count, which is why the life flag
        // comes first.
        --w.switching_;
        if (w.closed_) {
            co_return;
        }
        // The turn's step is shown by one refresh, a turn after the step was applied: the
        // refresh the step raised ran with the buttons held, and the buttons' states were
        // then worked out a second time in the same turn.
        co_await Yield();
        if (!*alive || w.closed_) {
            co_return;
        }
        Task<void> refreshing = RefreshInTurns(w, alive);
        co_await std::move(refreshing);
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    // Zero turns: nothing but the wanted mode is handed on, through the same consent about
    // shrinking that a turn by the buttons goes through.
    static Task<void> SetAutomatic(SheetWindow& w, Alive alive, bool automatic) {
        Task<void> turning = TurningWithConsent(w, alive, 0, automatic);
        co_await std::move(turning);
    }

    // A turn (or the switch of automatic rotation) that must shrink labels to fit their
    // cells asks first, and shrinks them only when the user agrees.
    static Task<void> TurningWithConsent(SheetWindow& w, Alive alive, int32_t turns, bool automatic) {
        Composition& c = w.composition_;
        std::optional<std::string> detail;
        try {
            Task<void> turning = Turning(w, alive, turns, automatic, false);
            co_await std::move(turning);
        } catch (const PraloError& e) {
            if (e.Code() != "REDUCTION_REQUIRED") {
                throw;
            }
            detail = e.Field();
        }
        // No detail means that the first try succeeded. Its refresh has already been made inside
        // Turning, so nothing remains to do here.
        if (!detail || !*alive || w.closed_) {
            co_return;
        }
        const int64_t revision = c.Revision();
        Task<bool> asking =
            Ask(w, "sheet-reduction",
                SheetGridCommands::Reduction(*detail, SheetGridCommands::kShrinkEnding), "Уменьшить",
                false);
        const bool yes = co_await std::move(asking);
        if (!*alive || !yes || w.closed_) {
            co_return;
        }
        // The consent was given for the revision on screen when the question opened. After a
        // change meanwhile, the turn is refused with a message and not applied to something else.
        if (c.Revision() != revision) {
            throw InvalidDataError("Компоновка изменилась; повторите действие");
        }
        Task<void> turning = Turning(w, alive, turns, automatic, true);
        co_await std::move(turning);
    }

    // The one cell's label switched, the user's selection kept: the cell is selected alone
    // for the switch when it was not selected, and the selection comes back afterwards,
    // also when the switch failed.
    static Task<void> SetAutomaticAt(SheetWindow& w, Alive alive, int32_t cell, bool automatic) {
        Composition& c = w.composition_;
        // A copy, because Selection below replaces the set that SelectedCells refers to. With
        // cells 1 and 2 selected, a press on the badge of cell 5 selects 5 alone for the switch
        // and then brings back 1 and 2; a press on the badge of cell 2 leaves the selection of
        // both in place during the switch.
        const std::set<int32_t> previous = c.SelectedCells();
        const bool alone = previous.count(cell) == 0;
        if (alone) {
            c.Selection({cell});
        }
        std::exception_ptr failure;
        try {
            Task<void> switching = SetAutomatic(w, alive, automatic);
            co_await std::move(switching);
        } catch (...) {
            failure = std::current_exception();
        }
        // A destroyed window is left alone: its composition is reached through the window and is
        // not touched here once the flag has fallen.
        if (alone && *alive) {
            c.Selection(std::vector<int32_t>(previous.begin(), previous.end()));
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    // Whether a file run may still touch the window. filesRun_ is raised by a newer run and by the
    // close, so an older one finds its number outdated after its next await: run 3 ends itself
    // once a new drop of files has made the counter 4. The life flag is read first because the
    // rest belongs to the window.
    static bool Still(SheetWindow& w, const Alive& alive, int64_t run) {
        return *alive && !w.closed_ && w.filesRun_ == run && !w.lifetime_.stop_requested();
    }

    // The part after the last slash: "/docs/a.pdf" gives "a.pdf", and a path without a slash is
    // returned whole.
    static std::string NameOf(const std::string& path) {
        const size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    // Runs on the pool through LabelReader, so it works from the path alone and touches nothing of
    // the window.
    static EditableDocumentBase::ReadSnapshot ReadLabel(const std::string& path) {
        return EditableDocumentBase::Capture(Paths::Selection::Make(path, false));
    }

    // Reads one picture on the pool, up to the size limit of SheetSourceFiles. The two small
    // functions make the errors for a file that is too large and for one that changes while it is
    // read; AddPaths turns either into a line of its message.
    static std::vector<uint8_t> ReadPicture(const std::string& path) {
        const Paths::Selection selection = Paths::Selection::Make(path, false);
        selection.Revalidate(false);
        const std::optional<std::string> bytes = Paths::ReadBounded(
            selection.Path, static_cast<size_t>(SheetSourceFiles::kPictureBytes),
            [] { return std::make_exception_ptr(InvalidDataError(std::string(SheetSourceFiles::kTooLarge))); },
            [] { return std::make_exception_ptr(IoError("Файл изменился при чтении")); }, {}, false);
        return std::vector<uint8_t>(bytes->begin(), bytes->end());
    }

    // The path is captured by value, since the reading starts on another thread after this call
    // has returned. Like Receiver, the factory keeps the lambda out of the coroutine's body.
    static std::function<EditableDocumentBase::ReadSnapshot()> LabelReader(std::string path) {
        return [path] { return ReadLabel(path); };
    }
    static std::function<std::vector<uint8_t>()> PictureReader(std::string path) {
        return [path] { return ReadPicture(path); };
    }

    // A title that is missing or not a string gives way to the file name; an empty title is kept
    // as it is. The two empty arguments at the end are where AddFromTab passes the tab's id and
    // the source's id.
    static void AddLabel(SheetWindow& w, const JsonValue& document, const std::string& path) {
        const JsonValue* title = document.Find("title");
        w.composition_.AddSource(document, title && title->IsString() ? title->AsString() : NameOf(path),
                                 path, "native", std::nullopt, std::nullopt);
    }

    // Wraps picture bytes into a document and adds it as a source. A PDF page comes with its size
    // in millimetres; an ordinary picture passes none and leaves the size to PictureDocument.
    static void AddRaster(SheetWindow& w, const std::vector<uint8_t>& bytes, const std::string& mime,
                          const std::string& name, const std::string& path,
                          const std::string& category, std::optional<double> width,
                          std::optional<double> height) {
        const JsonValue document = SheetSourceFiles::PictureDocument(bytes, mime, width, height);
        w.composition_.AddSource(document, name, path, category, std::nullopt, std::nullopt);
    }

    // Adds each page of a PDF as a picture source of its own. A page that fails is noted and the
    // next one is tried, while a failure to open the file leaves this flow as an error and counts
    // once for the whole file. `failures` belongs to AddPaths, which waits for this flow and so
    // keeps it alive.
    static Task<void> AddPdf(SheetWindow& w, Alive alive, int64_t run, std::string path,
                             std::vector<std::string>* failures) {
        const std::string name = NameOf(path);
        const Paths::Selection selection = Paths::Selection::Make(path, false);
        std::stop_token stop = w.lifetime_.get_token();
        Task<PdfPages::PageInfo> inspecting = FromFuture(PdfPages::Inspect(selection, 1, stop), stop);
        const PdfPages::PageInfo info = co_await std::move(inspecting);
        if (!Still(w, alive, run)) {
            // Thrown, not returned, so that AddPaths takes it for a cancel and ends the whole run.
            throw OperationCancelled();
        }
        // Pages are numbered from one, so the last one is Count itself; a file with no pages adds
        // nothing and reports nothing.
        for (int32_t page = 1; page <= info.Count; ++page) {
            std::exception_ptr failed;
            try {
                Task<PdfPages::PageImage> rendering =
                    FromFuture(PdfPages::Render(selection, page, SheetSourceFiles::kPageLongest, stop), stop);
                const PdfPages::PageImage image = co_await std::move(rendering);
                if (!Still(w, alive, run)) {
                    throw OperationCancelled();
                }
                const std::pair<double, double> mm =
                    SheetSourceFiles::PageMM(image.Page.WidthPt, image.Page.HeightPt, image.Page.Rotation);
                AddRaster(w, *image.Png, "image/png", SheetSourceFiles::PageName(name, page), path,
                          "pdf", mm.first, mm.second);
            } catch (const OperationCancelled&) {
                // This handler has to stand before the general one, which would otherwise record
                // the cancel as a failed page and go on to the next.
                throw;
            } catch (...) {
                failed = std::current_exception();
            }
            if (failed) {
                failures->push_back(SheetSourceFiles::PageLine(name, page, R::Error(failed)));
            }
        }
    }

    static Task<void> AddPaths(SheetWindow& w, Alive alive, std::vector<std::string> paths) {
        // Taking a new number outdates a run that is still reading, so two drops of files in quick
        // succession do not add sources side by side. Sources the older run has already added
        // stay.
        const int64_t run = ++w.filesRun_;
        std::vector<std::string> failures;
        for (const std::string& path : paths) {
            if (!Still(w, alive, run)) {
                co_return;
            }
            const std::string name = NameOf(path);
            std::exception_ptr failed;
            try {
                if (path.empty()) {
                    throw InvalidDataError("Локальный файл");
                }
                // The path is checked before its type is looked at or a byte of it is read; a
                // refusal becomes this file's line in the closing message.
                Paths::ValidateSelected(path, false);
                const SheetSourceFiles::Type type = SheetSourceFiles::Of(path);
                if (type.Of == SheetSourceFiles::Kind::Label) {
                    Task<EditableDocumentBase::ReadSnapshot> reading = Background(LabelReader(path));
                    const EditableDocumentBase::ReadSnapshot read = co_await std::move(reading);
                    if (!Still(w, alive, run)) {
                        co_return;
                    }
                    AddLabel(w, *read.Document, path);
                } else if (type.Of == SheetSourceFiles::Kind::Pdf) {
                    Task<void> pages = AddPdf(w, alive, run, path, &failures);
                    co_await std::move(pages);
                } else {
                    // Whatever is neither a label nor a PDF is read as a picture, under the mime
                    // type that SheetSourceFiles found for the path.
                    Task<std::vector<uint8_t>> reading = Background(PictureReader(path));
                    const std::vector<uint8_t> bytes = co_await std::move(reading);
                    if (!Still(w, alive, run)) {
                        co_return;
                    }
                    AddRaster(w, bytes, type.Mime, name, path, "raster", std::nullopt, std::nullopt);
                }
            } catch (const OperationCancelled&) {
                co_return;
            } catch (...) {
                failed = std::current_exception();
            }
            if (failed) {
                // R::Error and the list of failures matter only to a run that is still current, so
                // an outdated one ends here.
                if (!Still(w, alive, run)) {
                    co_return;
                }
                failures.push_back(SheetSourceFiles::Line(name, R::Error(failed)));
            }
        }
        // One message at the end names the failures of the whole run. An outdated run ends without
        // it, even if some of its files failed.
        if (!Still(w, alive, run) || failures.empty()) {
            co_return;
        }
        std::string text = Dialogs::WithList(SheetSourceFiles::kNotAll, failures);
        std::string close = "Понятно";
        Task<void> telling = Dialogs::Message(FlowContext(), w.builder_.Context(), w,
                                              std::move(text), std::nullopt, std::move(close));
        co_await std::move(telling);
    }

    // The owner is a QPointer: should the window be destroyed before the dialog opens, the dialog
    // gets a null owner and not a dangling one.
    static std::function<Task<std::vector<std::string>>()> Picker(QPointer<QWidget> owner) {
        return [owner] {
            return NativeDialog::Open(owner, "Источники печати", "Этикетки и изображения",
                                      std::vector<std::string>{".qx", ".lblx", ".labelpexton", ".png",
                                                               ".jpg", ".jpeg", ".pdf"});
        };
    }

    // The run number is taken before the dialog opens, so files dropped on the window while it is
    // open outdate the choice made in it. An empty choice ends quietly. AddPaths then takes a
    // number of its own.
    static Task<void> AddFiles(SheetWindow& w, Alive alive) {
        const int64_t run = ++w.filesRun_;
        Task<std::vector<std::string>> picking =
            w.builder_.NativeDialog<std::vector<std::string>>(Picker(QPointer<QWidget>(&w)));
        std::vector<std::string> paths = co_await std::move(picking);
        if (!Still(w, alive, run) || paths.empty()) {
            co_return;
        }
        Task<void> adding = AddPaths(w, alive, std::move(paths));
        co_await std::move(adding);
    }

    static Task<void> AddFromTab(SheetWindow& w, Alive alive, WorkspaceSource tab) {
        Composition& c = w.composition_;
        const JsonValue document = w.host_.SheetTabDocument(tab);
        const std::string documentId = ValueRules::S(document, "id");
        std::string id;
        // Finds the id under which the tab's document is kept. A tab linked before keeps its id.
        // Otherwise the document's own id serves, unless a tab earlier in the list shows the same
        // document: of two tabs with document D, the first gets D and the second its own tab id,
        // so both can be sources side by side.
        if (auto link = c.WorkspaceLinks().find(tab.Id); link != c.WorkspaceLinks().end()) {
            id = link->second;
        } else {
            id = documentId;
            for (const WorkspaceSource& other : w.host_.SheetTabs()) {
                if (other.Id == tab.Id) {
                    break;
                }
                if (other.DocumentID == documentId) {
                    id = tab.Id;
                }
            }
        }
        bool known = false;
        for (const JsonValue* each : c.CurrentSources()) {
            const JsonValue& s = *each;
            known = known || ValueRules::S(s, "id") == id;
        }
        const JsonValue* title = document.Find("title");
        const std::string name = title && title->IsString() ? title->AsString() : std::string();
        // A source that is already in the list is renewed where it stands, so the tab does not
        // appear twice; a new one is added with its link to the tab.
        if (known) {
            Refreshed(c, id, document, name);
        } else {
            c.AddSource(document, name, tab.FilePath, "native", tab.Id, id);
        }
        // The link makes the next call for this tab find the same source again, and a tab hidden
        // earlier is shown once more.
        c.WorkspaceLinks()[tab.Id] = id;
        c.HiddenWorkspaceKeys().erase(tab.Id);
        // The source becomes the one selected and the one marked, because Place works from these
        // two and would otherwise take earlier marks along.
        c.SelectedSource() = id;
        c.MarkedSources().clear();
        c.MarkedSources().insert(id);
        const std::set<int32_t> blocked = Composition::Blocked(w.SheetSnapshot());
        bool usable = false;
        for (int32_t cell : c.SelectedCells()) {
            usable = usable || blocked.count(cell) == 0;
        }
        // With no unblocked cell selected, the first free cell is chosen. Place then finds a
        // usable cell; if the sheet has none free, the source is just added and the lists are
        // refreshed.
        if (!usable) {
            const std::vector<int32_t> free = SheetGridCommands::FreeCells(w.SheetSnapshot());
            std::vector<int32_t> first;
            if (!free.empty()) {
                first.push_back(free.front());
            }
            c.Selection(first);
            usable = !first.empty();
        }
        if (usable) {
            Task<void> placing = Place(w, alive);
            co_await std::move(placing);
        } else {
            w.Refresh();
        }
    }

    // One edit of the source: the tab's document, its title and size.
    static void Refreshed(Composition& c, const std::string& id, const JsonValue& document,
                          const std::string& name) {
        // The sizes are replaced only where the document gives them as numbers; otherwise the
        // source keeps those it had. The whole change is made in one Edit.
        c.Edit([&](JsonValue& tree, std::vector<std::string>&) {
            for (JsonValue& s : SheetTree::Imported(tree).Items()) {
                if (ValueRules::S(s, "id") != id) {
                    continue;
                }
                s.Set("document", document);
                s.Set("name", JsonValue::String(name));
                if (const JsonValue* daduz = document.Find("daduz"); daduz && daduz->IsObject()) {
                    if (const JsonValue* width = daduz->Find("widthMM"); width && width->IsNumber()) {
                        s.Set("sourceWidthMM", *width);
                    }
                    if (const JsonValue* height = daduz->Find("heightMM"); height && height->IsNumber()) {
                        s.Set("sourceHeightMM", *height);
                    }
                }
            }
        });
    }

    // Removes sources from the list, asking first unless `all` is set, which is how the button
    // that clears the list calls it. The token is compared after the question alone, since without
    // it nothing can change in between.
    static Task<void> RemoveSources(SheetWindow& w, Alive alive, std::vector<std::string> ids,
                                    bool all) {
        Composition& c = w.composition_;
        const std::string token = c.OperationContext();
        if (ids.empty()) {
            co_return;
        }
        if (!all) {
            Task<bool> asking = Ask(w, "remove-sources",
                                    "Убрать отмеченные файлы из списка для размещения?", "Убрать", true);
            const bool yes = co_await std::move(asking);
            if (!*alive || !yes || c.OperationContext() != token) {
                co_return;
            }
        }
        w.host_.RemoveSheetSources(c, ids);
    }

    static Task<void> DeleteSheets(SheetWindow& w, Alive alive) {
        Composition& c = w.composition_;
        const std::string token = c.OperationContext();
        const std::vector<int32_t> scope = c.Scope(true);
        const JsonValue tree = c.Value();
        const JsonValue::Array& sheets = SheetTree::Sheets(tree);
        // Whether a sheet in scope holds labels or blocked cells, that is, work that would be
        // lost. An index outside the list is passed over.
        bool content = false;
        for (int32_t index : scope) {
            if (index >= 0 && static_cast<size_t>(index) < sheets.size()) {
                const JsonValue& sheet = sheets[static_cast<size_t>(index)];
                content = content || SheetTree::Placements(sheet).Size() > 0 ||
                          !Composition::Blocked(sheet).empty();
            }
        }
        // Marked sheets are deleted after a question whether or not they hold anything. Without
        // marks, an empty sheet goes at once and one with content asks.
        if (!c.SelectedPages().empty() || content) {
            Task<bool> asking =
                Ask(w, "delete-pages",
                    "Удалить листы: " + std::to_string(scope.size()) + "?\nИсходные документы останутся.",
                    "Удалить", true);
            const bool yes = co_await std::move(asking);
            if (!*alive || !yes) {
                co_return;
            }
        }
        // If the composition has changed while the question was open, nothing is deleted and
        // nothing is said.
        if (c.OperationContext() == token) {
            c.DeletePages();
        }
    }

    // The selection is emptied after the format dialog even if the host changed nothing; an error
    // thrown there skips that step and reaches the caller.
    static Task<void> Format(SheetWindow& w, Alive alive) {
        Task<void> changing = w.host_.ChangeSheetFormat(w, w.composition_);
        co_await std::move(changing);
        if (*alive) {
            w.composition_.Selection(std::vector<int32_t>());
        }
    }

    // A finished task for button and menu handlers that do their work at once but must return a
    // Task.
    static Task<void> Nothing() { co_return; }

    // The refresh at the end of a flow whose step came from the pool, one part a turn: the
    // texts, buttons and grid first, then each list's rows. Each part is a frame's work at
    // 10,000 labels; together they held the loop for several. A refresh meanwhile did it
    // all and ends this one.
    static Task<void> RefreshInTurns(SheetWindow& w, Alive alive) {
        if (w.closed_) {
            co_return;
        }
        // The focus is read before the lists get new rows, because a replaced row takes the focus
        // with it. RefreshEnd gives it back.
        const Focused focused = w.FocusedNow();
        const uint64_t generation = w.RefreshKeys();
        w.RefreshSummary();
        w.RefreshFacts();
        // List 0 is the sources, 1 the sheets, 2 the placed groups. A full Refresh between two
        // turns raises generation_, so this flow stops, and the newer one has given the focus back
        // already.
        for (int list = 0; list < 3; ++list) {
            co_await Yield();
            if (!*alive || w.closed_ || w.generation_ != generation) {
                co_return;
            }
            w.RefreshList(list, generation);
        }
        w.RefreshEnd(focused);
    }

    // For a flow started without anyone waiting for it, as a press on a badge is. Its error would
    // reach nobody, so it is shown in a dialog here, provided the window still exists.
    static Task<void> Reporting(SheetWindow& w, Alive alive, Task<void> flow) {
        std::exception_ptr failure;
        try {
            co_await std::move(flow);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && *alive) {
            Task<void> telling = Dialogs::Error(FlowContext(), w.builder_.Context(), w, failure, std::nullopt);
            co_await std::move(telling);
        }
    }
};

// ---- construction -------------------------------------------------------------------------

SheetWindow::SheetWindow(ISheetWindowOwner& owner, ISheetWindowHost& host, Composition& composition)
    : owner_(owner),
      host_(host),
      builder_(host.SheetBuilder()),
      composition_(composition),
      thumbnails_(std::make_shared<Thumbnails>()),
      shapers_(std::make_shared<TextShaperPool>()) {
    builder_.Context().Window(*this, kId);
    SetTitle(kTitle);
    resize(1200, 760);
    SetMinimum(1060, 520);

    // The numbers fit the rows built further down: 64 pixels for a source or placed row and 4
    // between them make 68, and 82 for a sheet row and 4 make 86. A row height changed in
    // SourceRow, PlacedRow or SheetRow has to be changed here too.
    sourcesList_ = new RecycledRowsPanel(builder_, false, 4, 68);
    sheetsList_ = new RecycledRowsPanel(builder_, false, 4, 86);
    placedList_ = new RecycledRowsPanel(builder_, false, 4, 68);
    // The lists and labels are made before the Panel calls below, because the Build functions put
    // them into their layouts.
    status_ = builder_.Daduz("sheets.status", "", "secondary");
    status_->hide();
    sourcesCount_ = builder_.Daduz("sheets.sources.count", "", "secondary");
    placedCount_ = builder_.Daduz("sheets.placed.count", "", "secondary");
    position_ = builder_.Daduz("sheets.preview.position", "");
    formatDetail_ = builder_.Daduz("sheets.pages.formatDetail", "");
    cellDetail_ = builder_.Daduz("sheets.pages.cellDetail", "");
    gridDetail_ = builder_.Daduz("sheets.pages.gridDetail", "");
    sheetCount_ = builder_.Daduz("sheets.pages.count", "");

    QWidget* placed = Panel("placed", "Размещено на листах", BuildPlaced());
    QWidget* sources = Panel("sources", "Файлы для размещения", BuildSources());
    QWidget* preview = Panel("preview", "Предварительный просмотр", BuildPreview());
    QWidget* print = Panel("pages", "Печать", BuildPrint());
    auto* panels = new QWidget;
    // The panels stand in the even columns, the draggable lines in the one-pixel odd ones, and the
    // preview takes the width left over. AdaptiveRegions is given the same column text further
    // down, so the two must be changed together.
    auto* grid = new QtGridLayout("240,1,300,1,*,1,280", "*", panels);
    panels_ = grid;
    panelsHost_ = panels;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->Add(placed, 0, 0);
    grid->Add(sources, 0, 2);
    grid->Add(preview, 0, 4);
    grid->Add(print, 0, 6);
    // The keys differ from the ids given to Panel in two places: the sources panel is "imported"
    // here and the pages panel is "sheets".
    panelRoots_ = {{"placed", placed}, {"imported", sources}, {"preview", preview}, {"sheets", print}};
    for (int column : {1, 3, 5}) {
        // A 6-pixel grab strip over a one-pixel column, overlapping both neighbours and
        // drawing the column's line in its middle.
        auto* grab = new UResizeStrip(builder_, "sheets.split." + std::to_string(column), 1);
        // The strip draws its line 2 px in: on the column's own pixel.
        grid->Add(grab, 0, column, 1, 1, LayoutCell{QMargins(-2, 0, -3, 0), Qt::AlignHCenter});
        // The index is the strip's place in splitters_ before it is added, so columns 1, 3 and 5
        // get 0, 1 and 2.
        WireSplitter(grab, splitters_.size());
        splitters_.push_back(grab);
    }
    regions_ = new AdaptiveRegions(builder_, *this, kId, *panels, {placed, sources, preview, print},
                                   {"Размещено", "Источники", "Предварительный просмотр", "Печать"},
                                   "240,1,300,1,*,1,280");
    regions_->Arranged = [this](bool narrow, bool) {
        EventGuard::Run("sheets arrange", [&] { ArrangePanels(narrow); });
    };
    panelLayout_ = std::make_unique<SheetPanelLayout>(host.SheetProfileFolder());
    if (panelLayout_->Status()) {
        ShowStatus(*panelLayout_->Status(), true);
    }
    {
        std::vector<size_t> positions;
        for (const std::string& id : panelLayout_->Order) {
            const std::vector<std::string>& ids = SheetPanels::PanelIds();
            // The saved order is a list of panel ids; Configure wants their positions in PanelIds.
            positions.push_back(static_cast<size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin()));
        }
        regions_->Configure(positions, {true, true, true, true});
    }
    installEventFilter(this);
    UPanel* root = builder_.Panel("sheets.root", "Подготовка к печати", regions_->Root(), "sheetBody");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DataWindowChrome::Wrap(*this, builder_, kId, kTitle, root, false));

    std::shared_ptr<bool> alive = alive_;
    OnOpened([this, alive](UiWindow&) {
        // After the opening: the presenter clears the minimise button of the windows it
        // shows over an owner, and this one keeps it.
        QtExecutor::Interface().Post(UiPriority::Background, [this, alive] {
            EventGuard::Run("sheets opened", [&] {
                // The call was posted, so the window may have closed or gone by the time it runs.
                // The flag is read before closed_, which is a member.
                if (!*alive || closed_) {
                    return;
                }
                NativeSheetChrome::EnableMinimize(*this);
                if (grid_) {
                    grid_->setFocus(Qt::OtherFocusReason);
                }
            });
        });
    });
    OnClosed([this, alive](UiWindow&, const std::any&) {
        if (*alive) {
            OnClosing();
        }
    });

    // A source selected before the window opened is marked as well, since the rows are highlighted
    // by marks and not by the selected id. An id that no present source bears is left unmarked.
    if (composition_.MarkedSources().empty() && composition_.SelectedSource()) {
        for (const JsonValue* each : composition_.CurrentSources()) {
            const JsonValue& s = *each;
            if (ValueRules::S(s, "id") == *composition_.SelectedSource()) {
                composition_.MarkedSources().insert(*composition_.SelectedSource());
                break;
            }
        }
    }
    // While a layout or a switch of the turn runs, its flow refreshes the window once at
    // its end: the step's own refresh came in the same turn as the commit, and the end again.
    changedToken_ = composition_.AddChanged([this, alive] {
        // The life flag is tested before the two members, which would be gone with the window.
        if (*alive && running_ == nullptr && switching_ == 0) {
            Refresh();
        }
    });
    Refresh();
    // Its keys reach the command router, which asks the window what it takes.
    builder_.AttachWindow(*this);
}

// A window destroyed without a close still ends its work here; after an ordinary close the call
// returns at once. The life flag falls last, and from then on flows and callbacks that kept a copy
// of it leave the window alone.
SheetWindow::~SheetWindow() {
    OnClosing();
    // The children outlive these members: their last events must not reach the filter.
    removeEventFilter(this);
    for (const auto& [watched, id] : dragHandles_) {
        watched->removeEventFilter(this);
    }
    for (const auto& [watched, index] : splitterIndex_) {
        watched->removeEventFilter(this);
    }
    dragHandles_.clear();
    splitterIndex_.clear();
    *alive_ = false;
}

// Runs its body once: closed_ is set before anything else, so a call that comes back in from one
// of the steps below returns. Nothing is awaited here; the flows notice the close at their next
// check.
void SheetWindow::OnClosing() {
    if (closed_) {
        return;
    }
    closed_ = true;
    // Outdates the run that is adding files, while the stop request below reaches background
    // turns, PDF pages, thumbnails and grouping through the lifetime token.
    ++filesRun_;
    lifetime_.request_stop();
    // A grouping that had not begun on the pool ends with the close and reports nothing.
    summarising_ = false;
    if (changedToken_ != 0) {
        composition_.RemoveChanged(changedToken_);
        changedToken_ = 0;
    }
    // The layout has a stop source of its own, separate from the lifetime token, and its flow
    // still runs to its end and closes its progress window.
    if (running_) {
        running_->request_stop();
    }
    CancelPanelDrag();
    if (regions_) {
        regions_->Arranged = nullptr;
    }
    if (grid_) {
        grid_->CancelGesture();
        // The callbacks go before the composition is taken away, so that nothing this step sets
        // off in the grid comes back into a closing window.
        grid_->RenderEnded = nullptr;
        grid_->MenuRequested = nullptr;
        grid_->SetComposition(nullptr);
    }
    // The labels waiting are forgotten; a landing that was already posted looks its key up, gets
    // an empty list and sets no picture.
    thumbnails_->waiting.clear();
}

// Makes a button whose handler is a flow and enters it in actions_ under `id`. UpdateStates walks
// that map to enable and disable, so the id must be one that SheetWindowStates::Enabled knows and
// must not be used twice, or the later button would displace the earlier one.
UButton* SheetWindow::Action(const std::string& id, const std::string& caption,
                             std::function<Task<void>()> handler, std::optional<std::string> icon,
                             bool iconOnly) {
    UButton* button = builder_.Async("sheets.actions." + id, caption, std::move(handler), icon, "",
                                     iconOnly ? "icon" : "button");
    if (iconOnly) {
        button->SetWidthValue(32);
        button->SetHeightValue(32);
        button->setFixedSize(32, 32);
        std::optional<std::string> command;
        // The tooltip comes from the owner's caption of a command. Deleting a sheet goes by the
        // general command "delete", and the two arrows of the navigation have no command and so no
        // such tooltip.
        if (id == "sheet.delete") {
            command = "delete";
        } else if (id != "previous" && id != "next" && id != "files" && id != "format" &&
                   id != "automatic" && id != "sources.clear") {
            command = id;
        }
        if (command) {
            if (const std::optional<std::string> tip = owner_.CommandCaption(*command)) {
                button->setToolTip(QString::fromStdString(*tip));
            }
        }
    }
    actions_[id] = button;
    return button;
}

// Stacks a 44-pixel header over the content, which takes the remaining height. Each id it builds
// starts with "sheets." and `id`, so two panels must not share one.
QWidget* SheetWindow::Panel(const std::string& id, const std::string& title, QWidget* content) {
    auto* header = new QWidget;
    header->setFixedHeight(44);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(14, 0, 10, 0);
    line->addWidget(builder_.Daduz("sheets." + id + ".heading", title, "title"), 1, Qt::AlignVCenter);
    // The click does nothing; moving the panel is done by the events that WirePanelDrag watches on
    // this handle.
    UButton* handle = builder_.Button("sheets." + id + ".drag", "Переместить панель «" + title + "»",
                                      [] {}, std::string("drag-vertical"), "icon", "", 24);
    handle->setFixedSize(24, 24);
    handle->setCursor(Qt::OpenHandCursor);
    line->addWidget(handle, 0, Qt::AlignVCenter);
    WirePanelDrag(handle, id);
    auto* body = new QWidget;
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(builder_.Panel("sheets." + id + ".header", "Заголовок панели", header, "sheetBody"));
    stack->addWidget(content, 1);
    return builder_.Panel("sheets." + id + ".root", title, body, "sheetBody");
}

QWidget* SheetWindow::Footer(const std::string& id, UDaduz* counter, int height) {
    auto* row = new QWidget;
    auto* grid = new QtGridLayout("*,Auto", "*", row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->Add(builder_.Daduz("sheets." + id + ".footer.title",
                             id == "sources" ? "Всего файлов" : "Всего этикеток"),
              0, 0, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    grid->Add(counter, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    UPanel* footer = builder_.Panel("sheets." + id + ".footer", "Счётчик", row, "sheetBody");
    footer->setFixedHeight(height);
    return footer;
}

// Builds a scrolling list with its empty state lying over it in the same cell. `id` also chooses
// the texts, the icon and the panel style, and any id but "sources" and "placed" gets those of the
// sheets.
QWidget* SheetWindow::Well(const std::string& id, RecycledRowsPanel* list) {
    InterfaceStyles& styles = builder_.Styles();
    auto* empty = new QWidget;
    auto* emptyStack = new QVBoxLayout(empty);
    emptyStack->setContentsMargins(14, 14, 14, 14);
    emptyStack->setSpacing(2);
    emptyStack->addStretch(1);
    emptyStack->addWidget(DesignKit::EmptyIcon(styles, id == "placed" ? "sheet-format" : "empty-rows"),
                          0, Qt::AlignHCenter);
    const char* title = id == "sources" ? "Нет файлов" : id == "placed" ? "Нет этикеток" : "Нет листов";
    const char* detail = id == "sources"  ? "Откройте этикетку во вкладке или добавьте файл"
                         : id == "placed" ? "Добавьте файлы справа или разместите всё автоматически"
                                          : "Добавьте лист";
    UDaduz* titleLabel = builder_.Daduz("sheets." + id + ".empty.title", title);

    emptyStack->addWidget(titleLabel, 0, Qt::AlignHCenter);
    UDaduz* detailLabel = builder_.Daduz("sheets." + id + ".empty.detail", detail, "secondary");
    detailLabel->setMaximumWidth(210);
    detailLabel->SetWrapping(true, 18);


    emptyStack->addWidget(detailLabel, 0, Qt::AlignHCenter);
    emptyStack->addStretch(1);
    // The hint covers the list, so presses and the wheel must go through it and its labels to what
    // lies below.
    empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    // UpdateEmpty looks these up with at(), which throws for a missing key: "sources", "placed"
    // and "pages" all have to be built before the first refresh.
    empties_[id] = empty;

    auto* scroll = new UScroll(builder_, "sheets." + id + ".scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(id == "pages" ? 98 : 80);
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(8, 8, 8, 8);
    innerLayout->addWidget(list);
    // The stretch keeps a short list at the top of the well; without it the rows would share the
    // spare height.
    innerLayout->addStretch(1);
    scroll->setWidget(inner);
    auto* layered = new QWidget;
    auto* layers = new QGridLayout(layered);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->addWidget(scroll, 0, 0);
    layers->addWidget(empty, 0, 0);
    return builder_.Panel("sheets." + id + ".well", "Область списка", layered,
                          id == "placed" ? "sheetPlacedWell" : "sheetListWell");
}

QWidget* SheetWindow::BuildSources() {
    std::shared_ptr<bool> alive = alive_;
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(14, 12, 14, 12);
    stack->setSpacing(8);
    UButton* files = Action("files", "Добавить файлы", [this, alive] { return Flows::AddFiles(*this, alive); },
                            std::nullopt, false);
    files->SetHeightValue(28);
    stack->addWidget(files);
    auto* pair = new QWidget;
    auto* pairGrid = new QtGridLayout("*,8,*", "Auto", pair);
    pairGrid->setContentsMargins(0, 0, 0, 0);
    UButton* automatic = Action("automatic", "Разместить все",
                                [this, alive] { return Flows::Automatic(*this, alive, false); },
                                std::nullopt, false);
    // The ids are gathered at the press, from the tree as it is then. The final true skips the
    // question that removing marked sources asks.
    UButton* clear = Action("sources.clear", "Очистить список", [this, alive] {
        std::vector<std::string> ids;
        for (const JsonValue* each : composition_.CurrentSources()) {
            const JsonValue& s = *each;
            ids.push_back(ValueRules::S(s, "id"));
        }
        return Flows::RemoveSources(*this, alive, std::move(ids), true);
    }, std::nullopt, false);
    automatic->SetHeightValue(28);
    clear->SetHeightValue(28);
    pairGrid->Add(automatic, 0, 0);
    pairGrid->Add(clear, 0, 2);
    stack->addWidget(pair);
    stack->addWidget(Well("sources", sourcesList_), 1);
    stack->addWidget(Footer("sources", sourcesCount_, 32));
    return content;
}

QWidget* SheetWindow::BuildPlaced() {
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(14, 12, 14, 12);
    stack->setSpacing(8);
    stack->addWidget(Well("placed", placedList_), 1);
    stack->addWidget(Footer("placed", placedCount_, 38));
    return content;
}

QWidget* SheetWindow::BuildPreview() {
    std::shared_ptr<bool> alive = alive_;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    status_->setContentsMargins(8, 8, 8, 8);
    status_->SetWrapping(false);
    column->addWidget(status_);

    struct Tool {
        const char* Id;
        const char* Caption;
        const char* Icon;
    };
    // The ids are those InvokeCommand understands, so a tool, a menu row and a routed key run the
    // same code. A tool added here needs a branch there.
    static constexpr Tool kTools[] = {
        {"grid.place", "Разместить текущую этикетку", "place"},
        {"grid.all", "Выделить все", "select-all"},
        {"grid.free", "Выбрать свободные", "select-free"},
        {"grid.deselect", "Снять выделение", "deselect"},
        {"grid.unlock", "Разблокировать", "unlock"},
        {"grid.lock", "Заблокировать", "lock-filled"},
        {"grid.clear", "Очистить выбранное", "erase"},
        {"grid.clearAll", "Очистить весь лист", "delete"},
        {"grid.rotateLeft", "Повернуть влево", "rotate-left"},
        {"grid.rotateRight", "Повернуть вправо", "rotate-right"},
    };
    auto* tools = new QVBoxLayout;
    tools->setContentsMargins(2, 8, 2, 0);
    tools->setSpacing(4);
    for (const Tool& t : kTools) {
        const std::string id = t.Id;
        tools->addWidget(Action(id, t.Caption, [this, alive, id] {
            // A press moves the focus to the tool. It is put back on the grid before the command
            // runs, so that the next keys act on the cells again.
            if (grid_) {
                grid_->setFocus(Qt::OtherFocusReason);
            }
            return InvokeCommand(id);
        }, std::string(t.Icon), true));
    }
    tools->addStretch(1);
    auto* toolScroll = new UScroll(builder_, "sheets.preview.tools.scroll");
    toolScroll->setWidgetResizable(true);
    toolScroll->setFrameShape(QFrame::NoFrame);
    toolScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolScroll->setWidget(Holder(tools));
    // Set a second time because Holder has just zeroed the layout's margins.
    tools->setContentsMargins(2, 8, 2, 0);
    UPanel* toolPanel = builder_.Panel("sheets.preview.tools", "Команды ячеек", toolScroll, "sheetToolColumn");
    toolPanel->setFixedWidth(36);

    // The grid is made here and kept as a plain pointer; the canvas panel takes it as its content.
    // The final true makes it the interactive grid, with pictures and badges.
    grid_ = new SheetGridView(builder_, "sheets.grid.paint", nullptr, true);
    grid_->SetComposition(&composition_);
    grid_->MenuRequested = [this, alive] {
        if (*alive && !closed_) {
            OpenCellMenu();
        }
    };
    // A press on a label's badge switches it to the other rotation mode.
    grid_->BadgeClicked = [this, alive](int32_t cell, bool manual) {
        if (*alive && !closed_) {
            // `manual` is passed as the wanted automatic mode, which is what makes the press a
            // switch: a label turned by hand (true) becomes automatic, and an automatic one
            // (false) becomes manual. Nobody awaits the flow, so Reporting shows its errors.
            Start(Flows::Reporting(*this, alive, SetAutomaticAt(cell, manual)));
        }
    };
    UPanel* canvas = builder_.Panel("sheets.preview.canvas", "Предпросмотр листа", grid_, "preview");
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(toolPanel);
    middle->addWidget(canvas, 1);
    column->addWidget(Holder(middle), 1);

    auto* navigation = new QHBoxLayout;
    navigation->setSpacing(8);
    navigation->addStretch(1);
    navigation->addWidget(Action("previous", "Предыдущий лист", [this] {
        composition_.Activate(composition_.ActiveIndex() - 1);
        return Flows::Nothing();
    }, std::string("previous"), true), 0, Qt::AlignVCenter);
    navigation->addWidget(position_, 0, Qt::AlignVCenter);
    navigation->addWidget(Action("next", "Следующий лист", [this] {
        composition_.Activate(composition_.ActiveIndex() + 1);
        return Flows::Nothing();
    }, std::string("chevron-right"), true), 0, Qt::AlignVCenter);
    navigation->addStretch(1);
    UPanel* navPanel = builder_.Panel("sheets.preview.navigation", "Навигация по листам", Holder(navigation), "chrome");
    navPanel->setFixedHeight(44);
    column->addWidget(navPanel);
    return content;
}

QWidget* SheetWindow::BuildPrint() {
    std::shared_ptr<bool> alive = alive_;
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(14, 12, 14, 12);
    stack->setSpacing(6);
    auto* outputs = new QHBoxLayout;
    outputs->setSpacing(4);
    outputs->addWidget(Action("print", "Печать выбранных листов", [this] {
        return host_.PrintSheets(*this, composition_, false);
    }, std::string("print"), true));
    outputs->addWidget(Action("printAll", "Печать всех листов", [this] {
        return host_.PrintSheets(*this, composition_, true);
    }, std::string("print-all"), true));
    // Every sheet while none is marked, else the marked ones.
    outputs->addWidget(Action("export", "Экспорт", [this] {
        return host_.ExportSheets(*this, composition_, composition_.SelectedPages().empty());
    }, std::string("export"), true));
    outputs->addWidget(Action("import", "Импорт компоновки", [this] {
        return host_.ImportComposition(*this, composition_);
    }, std::string("import"), true));
    outputs->addStretch(1);
    stack->addWidget(Holder(outputs));
    UButton* format = Action("format", "Выбрать раскладку листа",
                             [this, alive] { return Flows::Format(*this, alive); },
                             std::string("sheet-format"), false);
    format->SetHeightValue(36);
    stack->addWidget(format);
    for (UDaduz* label : {formatDetail_, cellDetail_, gridDetail_, sheetCount_}) {
        stack->addWidget(label);
    }
    auto* pair = new QWidget;
    auto* pairGrid = new QtGridLayout("*,Auto,*", "Auto", pair);
    pairGrid->setContentsMargins(0, 0, 0, 0);
    // The pair shows one choice out of two: UpdateStates marks the button that fits the sheet's
    // "landscape" flag, and a press on the one already marked ends at once in SetLandscape.
    portrait_ = builder_.Async("sheets.pages.portrait", "Книжная",
                               [this, alive] { return Flows::SetLandscape(*this, alive, false); },
                               std::nullopt, "", "toggle");
    landscape_ = builder_.Async("sheets.pages.landscape", "Альбомная",
                                [this, alive] { return Flows::SetLandscape(*this, alive, true); },
                                std::nullopt, "", "toggle");
    for (UButton* b : {portrait_, landscape_}) {
        b->SetHeightValue(26);
        b->SetMinWidthValue(96);
    }
    pairGrid->Add(portrait_, 0, 0);
    pairGrid->Add(DesignKit::Divider(builder_.Styles(), true), 0, 1);
    pairGrid->Add(landscape_, 0, 2);
    UPanel* enclosure = builder_.Panel("sheets.pages.orientation.enclosure", "Ориентация листа", pair, "field");
    enclosure->setFixedHeight(28);
    stack->addWidget(enclosure);
    // The flag of the active sheet turned over, as one edit.
    cutLines_ = builder_.Button("sheets.pages.cutLines", "Линии реза", [this] {
        // The sheet is found again by index inside the edit, because the edit works on a tree
        // handed to it and not on the one shown. A missing flag counts as off, so the first press
        // sets it to true and the next to false.
        const int32_t index = composition_.ActiveIndex();
        composition_.Edit([index](JsonValue& tree, std::vector<std::string>&) {
            JsonValue& sheet = SheetTree::Sheets(tree).at(static_cast<size_t>(index));
            sheet.Set("printsCutBorder", JsonValue::Bool(!Flag(sheet, "printsCutBorder")));
        });
    }, std::nullopt, "toggle", "checkbox", 32);
    cutLines_->setToolTip(QString::fromUtf8("Показывать границы ячеек при печати и экспорте"));
    stack->addWidget(cutLines_);
    shared_ = builder_.Button("sheets.pages.shared", "Общий лист для всех вкладок",
                              [this] { owner_.ToggleSharedSheets(); }, std::nullopt, "toggle",
                              "checkbox", 32);
    for (UButton* toggle : {cutLines_, shared_}) {
        toggle->ChangeLook([](UButton::Look& l) { l.Checkbox = true; });
    }
    stack->addWidget(shared_);
    // The editable parameters of the active sheet, folded at first.
    QWidget* parameterRows =
        host_.SheetParameterRows(composition_, "sheets.parameters", parametersUpdater_);
    UPanel* parametersBody = builder_.Panel("sheets.parameters.body", "Параметры листа",
                                            parameterRows, "panel", QMarginsF(2, 8, 2, 4), true);
    parameters_ = new QtSection(builder_, "sheets.parameters", "Параметры листа", parametersBody,
                                false, nullptr, false, false);
    stack->addWidget(parameters_->Root());
    stack->addWidget(Well("pages", sheetsList_), 1);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(4);
    bottom->addWidget(Action("sheet.add", "Добавить лист", [this] {
        composition_.AddPage();
        return Flows::Nothing();
    }, std::string("sheet-add"), true));
    bottom->addWidget(Action("duplicate", "Дублировать лист", [this] {
        composition_.DuplicatePages();
        return Flows::Nothing();
    }, std::string("sheet-duplicate"), true));
    bottom->addWidget(Action("sheet.delete", "Удалить лист",
                             [this, alive] { return Flows::DeleteSheets(*this, alive); },
                             std::string("delete"), true));
    bottom->addWidget(Action("sheet.resetSelection", "Сбросить выделения", [this] {
        ResetSelections();
        return Flows::Nothing();
    }, std::string("reset"), true));
    bottom->addStretch(1);
    stack->addWidget(Holder(bottom));
    return content;
}

// ---- refresh ------------------------------------------------------------------------------

const JsonValue& SheetWindow::SheetSnapshot() {
    // Taken anew when the revision or the active page differs. The reference handed out lasts
    // until a call made after such a change, so it must not be kept across an edit or an await.
    if (snapshotRevision_ != composition_.Revision() || snapshotPage_ != composition_.Active()) {
        // The present tree is never changed in place: holding it keeps the sheet as it
        // was without copying 10,000 labels each time.
        cells_.reset();
        // The tree held until now may be the last hold on it (a step the history let go):
        // freeing 10,000 labels took a frame of this thread.
        if (snapshotTree_) {
            FreeOnPool(std::exchange(snapshotTree_, nullptr));
        }
        snapshotTree_ = composition_.SharedTree();
        // Points into the tree that the line above took hold of; it would dangle if snapshotTree_
        // were let go on its own.
        snapshot_ = &composition_.CurrentSheet();
        snapshotRevision_ = composition_.Revision();
        snapshotPage_ = composition_.Active();
    }
    return *snapshot_;
}

void SheetWindow::Refresh() {
    if (closed_) {
        return;
    }
    // Read before the lists get new rows, for the same reason as in RefreshInTurns.
    const Focused focused = FocusedNow();
    const uint64_t generation = RefreshKeys();
    for (int list = 0; list < 2; ++list) {
        RefreshList(list, generation);
    }
    // Stands before the placed list, whose rows are built from the groups this call renews or
    // sends for.
    RefreshSummary();
    // Groups of a tree that has changed are coming from the pool, and their landing fills
    // the list: its rows made again now would show the groups it keeps until then, once more.
    if (!summarising_ || summaryRevision_ == composition_.Revision()) {
        RefreshList(2, generation);
    }
    RefreshFacts();
    RefreshEnd(focused);
}

// Both the id and whether the focus lies inside this window are kept: without the second, a
// refresh could pull the focus over from another window.
SheetWindow::Focused SheetWindow::FocusedNow() const {
    QWidget* focus = QApplication::focusWidget();
    return {IdOf(focus), focus != nullptr && isAncestorOf(focus)};
}

uint64_t SheetWindow::RefreshKeys() {
    // Forgotten at the start of a refresh, so that RefreshFacts may clear an old message; a
    // thumbnail that fails again sets it once more when its render lands.
    thumbnailFailed_ = false;
    // Row callbacks carry the number they were built under and test it through Current. Raising it
    // silences those of the old rows, which may still be called before they are gone.
    const uint64_t generation = ++generation_;
    // Only the ids: a copy of every source (each with its label) made every refresh cost a
    // second with 10,000 of them. A row reads its source from the composition when built.
    // The lists' keys follow the tree alone: a click that changed no tree reuses them.
    // The key sets are made once per tree as well: indexing 10,000 keys again on every
    // refresh was most of one.
    if (keysRevision_ != composition_.Revision()) {
        sources_.clear();
        std::vector<std::string> sourceKeys, pageKeys;
        // sources_ keeps the order of CurrentSources. SourceRow relies on that: it reads entry i
        // of both and builds an empty widget if their ids differ.
        for (const JsonValue* s : composition_.CurrentSources()) {
            sources_.push_back(ValueRules::S(*s, "id"));
            sourceKeys.push_back(kSourcesPrefix + sources_.back());
        }
        for (const std::string& page : composition_.PageIds()) {
            pageKeys.push_back(kPagesPrefix + page);
        }
        sourceKeys_ = Reused(std::move(sourceKeys), sourceKeys_);
        pageKeys_ = Reused(std::move(pageKeys), pageKeys_);
        keysRevision_ = composition_.Revision();
    }
    return generation;
}

// Hands a list its keys, the function that builds a row, and a function that drops the styles of
// rows no longer alive. The number chooses the list: 0 sources, 1 sheets, anything else the placed
// groups.
void SheetWindow::RefreshList(int list, uint64_t generation) {
    InterfaceStyles& styles = builder_.Styles();
    if (list == 0) {
        sourcesList_->Set(sourceKeys_, [this, generation](int32_t i) { return SourceRow(i, generation); },
                          [&styles](const std::vector<std::string>& live) {
                              styles.PruneDynamic(kSourcesPrefix, live);
                          });
    } else if (list == 1) {
        sheetsList_->Set(pageKeys_, [this, generation](int32_t i) { return SheetRow(i, generation); },
                         [&styles](const std::vector<std::string>& live) {
                             styles.PruneDynamic(kPagesPrefix, live);
                         });
    } else {
        SetPlaced(generation);
    }
}

void SheetWindow::RefreshSummary() {
    // The groups depend on the tree alone, so a refresh that changed just marks or the selection
    // ends here.
    if (summaryRevision_ == composition_.Revision()) {
        return;
    }
    int64_t placements = 0;
    for (const JsonValue& sheet : SheetTree::Sheets(composition_.Tree())) {
        placements += static_cast<int64_t>(SheetTree::Placements(sheet).Size());
    }
    // Decides where the grouping is done: 2,000 labels over the sheets are grouped at once, 2,001
    // go to the pool. In the second case summaryRevision_ keeps its old value until the groups
    // land, which Refresh uses to hold the placed list back.
    if (placements <= kSummarisedHere) {
        // The new groups are put in place first, and the old ones, swapped out by exchange, are
        // destroyed on the pool.
        FreeOnPool(std::make_shared<std::vector<SheetSummary::Row>>(
            std::exchange(summary_, SheetSummary::Rows(composition_.SharedTree()))));
        summaryRevision_ = composition_.Revision();
        ++summaryVersion_;
    } else {
        Summarise();
    }
}

void SheetWindow::RefreshFacts() {
    UpdateEmpty();
    UpdateSummary();
    UpdateStates(true);
    // Brings the rows of the parameters section up to date. BuildPrint passed this function to the
    // host as it built them; it may be empty.
    if (parametersUpdater_) {
        parametersUpdater_();
    }
    if (grid_) {
        grid_->Update();
        // The grid's failure goes before that of a thumbnail. The line is cleared only when
        // neither has one, since a good preview says nothing about the thumbnails.
        if (const auto& failure = grid_->PreviewFailure()) {
            ReportPreviewFailure(*failure);
        } else if (!thumbnailFailed_) {
            ReportPreviewFailure(std::nullopt);
        }
    }
}

void SheetWindow::RefreshEnd(const Focused& focused) {
    // Focus outside the window, or on something without an id, is left where it is. FocusRow waits
    // for the next turn of the loop, when the new rows can be found.
    if (focused.Here && !focused.Id.empty()) {
        FocusRow(focused.Id);
    }
    if (Refreshed) {
        Refreshed();
    }
}

// Returns the earlier set itself when the keys are equal, so that a list given it again gets the
// very same object and no new index is built. The order counts: the same ids in another order make
// a new set.
std::shared_ptr<const RecycledRowsLayout::KeySet> SheetWindow::Reused(
    std::vector<std::string> keys, const std::shared_ptr<const RecycledRowsLayout::KeySet>& before) {
    if (before && before->keys == keys) {
        FreeOnPool(std::make_shared<std::vector<std::string>>(std::move(keys)));
        return before;
    }
    return RecycledRowsLayout::MakeKeys(std::move(keys));
}

void SheetWindow::SetPlaced(uint64_t generation) {
    // The groups' keys follow the groups alone: a grouping that came back with the same
    // groups keeps the list's key set, and the placed list of a refresh that changed no
    // group does not make 5,000 keys again.
    if (placedKeysOf_ != summaryVersion_ || !placedKeys_) {
        // Rebuilt in the order of summary_, which PlacedRow reads by the same index.
        std::vector<std::string> keys;
        keys.reserve(summary_.size());
        for (const SheetSummary::Row& row : summary_) {
            keys.push_back(kPlacedPrefix + row.ID);
        }
        placedKeys_ = Reused(std::move(keys), placedKeys_);
        placedKeysOf_ = summaryVersion_;
    }
    InterfaceStyles& styles = builder_.Styles();
    placedList_->Set(placedKeys_, [this, generation](int32_t i) { return PlacedRow(i, generation); },
                     [&styles](const std::vector<std::string>& live) {
                         styles.PruneDynamic(kPlacedPrefix, live);
                     });
}

// Groups the placed labels on the pool, one grouping at a time. The present groups stay on screen
// until the new ones land. A call during a run adds nothing, because the landing compares
// revisions and starts again if the tree has moved on.
void SheetWindow::Summarise() {
    if (summarising_) {
        return;  // its landing starts the next one
    }
    summarising_ = true;
    // Grouping 100,000 placed rows (an identity and a digest each, then a Russian sort)
    // takes the pool's time, in parts side by side: the list keeps its groups until the
    // present ones come.
    std::shared_ptr<const JsonValue> tree = composition_.SharedTree();
    const int64_t revision = composition_.Revision();
    std::shared_ptr<bool> alive = alive_;
    Executor* ui = &Executor::Current();
    const std::stop_token closed = lifetime_.get_token();
    auto land = [revision, alive, ui, this](std::vector<SheetSummary::Row> grouped) {
        // The rows travel in a shared pointer, so the posted function can be copied without
        // copying them, and whoever ends up with them can pass them to the pool to be freed.
        auto rows = std::make_shared<std::vector<SheetSummary::Row>>(std::move(grouped));
        ui->Post([rows, revision, alive, this]() mutable {
            EventGuard::Run("sheets summary", [&] {
                // A destroyed window is recognised before a member is read; the rows are then just
                // freed.
                if (!*alive) {
                    FreeOnPool(std::move(rows));
                    return;
                }
                // Cleared before the call of Summarise further down, which would return at once
                // while the flag is set.
                summarising_ = false;
                if (closed_) {
                    FreeOnPool(std::move(rows));
                    return;
                }
                // A summary of a tree that has gone since is dropped; the present one follows.
                if (revision == composition_.Revision()) {
                    // The swap leaves the old groups in `rows`, and FreeOnPool below destroys them
                    // off this thread. On the path where the result is outdated, the same line
                    // frees the new ones.
                    std::swap(summary_, *rows);
                    summaryRevision_ = revision;
                    ++summaryVersion_;
                    // The list is filled under the present generation, since refreshes may have
                    // passed while the grouping ran and rows built under an older number would not
                    // answer presses.
                    SetPlaced(generation_);
                    UpdateEmpty();
                }
                FreeOnPool(std::move(rows));
                // Revision 7 grouped while an edit made it 8: the result was dropped above, and
                // the grouping of 8 begins here.
                if (summaryRevision_ != composition_.Revision()) {
                    Summarise();
                }
            });
        });
    };
    SheetSummary::RowsOnPool(std::move(tree), closed, std::move(land));
}

void SheetWindow::UpdateEmpty() {
    bool placed = false;
    for (const JsonValue& sheet : SheetTree::Sheets(composition_.Tree())) {
        // Judged by the tree and not by summary_, so the hint goes away as soon as a label is
        // placed, even while the groups are still coming from the pool.
        placed = placed || SheetTree::Placements(sheet).Size() > 0;
    }
    // Each control of the empty state follows, so that a screen reader meets none of a
    // hidden one.
    const auto show = [this](const char* id, bool shown) {
        QWidget* empty = empties_.at(id);
        empty->setVisible(shown);
        for (QWidget* part : empty->findChildren<QWidget*>()) {
            part->setVisible(shown);
        }
    };
    show("sources", sources_.empty());
    show("placed", !placed);
    show("pages", composition_.PageIds().empty());
}

// Fills the counters and the sheet's facts. It is called from a refresh and also for an accepted
// change in a quantity field, where the wanted total changes but the tree does not.
void SheetWindow::UpdateSummary() {
    int64_t required = 0;
    for (const auto& [id, quantity] : composition_.Quantities()) {
        required += quantity;
    }
    const JsonValue& sheet = SheetSnapshot();
    const SheetSummary::Texts t = SheetSummary::Of(composition_.Tree(), composition_.ActiveIndex(),
                                                   sheet, static_cast<int64_t>(sources_.size()), required);
    sourcesCount_->SetText(t.Sources);
    sourcesCount_->setToolTip(QString::fromStdString(t.Required));
    placedCount_->SetText(t.Placed);
    position_->SetText(t.Position);
    formatDetail_->SetText(t.Format);
    cellDetail_->SetText(t.Cell);
    gridDetail_->SetText(t.Grid);
    sheetCount_->SetText(t.Count);
}

// Whether a mark belongs to a source that exists: marks are plain ids, and one without a source in
// the present tree does not count. The empty set is tested first to save the walk over the
// sources.
bool SheetWindow::AnyMarked() {
    if (composition_.MarkedSources().empty()) {
        return false;
    }
    for (const JsonValue* s : composition_.CurrentSources()) {
        if (composition_.MarkedSources().count(ValueRules::S(*s, "id")) > 0) {
            return true;
        }
    }
    return false;
}

const SheetWindowStates::Cells& SheetWindow::CellFacts() {
    // Has to come before the test of cells_: it resets them when the revision or page has changed,
    // and the other way round the facts of an earlier sheet would be returned.
    const JsonValue& sheet = SheetSnapshot();
    if (!cells_) {
        cells_ = SheetWindowStates::CellsOf(sheet);
    }
    return *cells_;
}

std::function<bool(std::string_view)> SheetWindow::GridSuitable() {
    // The grid's facts once for all the commands asked: each walked the selection and
    // every source again.
    const SheetWindowStates::Reach reach =
        SheetWindowStates::ReachOf(CellFacts(), composition_.SelectedCells());
    const bool marked = AnyMarked();
    // Shared by the copies of the returned function, so the host is asked for its tabs at most
    // once, and not at all unless "grid.add" comes up. The function describes the moment it was
    // made and has to be made anew after a change of selection, marks or tree.
    auto tabs = std::make_shared<std::optional<bool>>();
    return [this, reach, marked, tabs](std::string_view id) {
        if (id == "grid.add" && !*tabs) {
            *tabs = !host_.SheetTabs().empty();
        }
        return SheetWindowStates::Suitable(id, reach, marked, tabs->value_or(false));
    };
}

// The answer for a single command, as routing needs it. For many at once GridSuitable is cheaper,
// since it works out the reach of the selection and the marks a single time.
bool SheetWindow::Suitable(const std::string& id) {
    const bool tabs = id == "grid.add" && !host_.SheetTabs().empty();
    return SheetWindowStates::Suitable(id, CellFacts(), composition_.SelectedCells(), AnyMarked(), tabs);
}

// Works out which buttons can be pressed and which toggles are set. `allowAutomatic` is false
// while a quantity field is empty, a moment when the number of labels wanted is not known.
void SheetWindow::UpdateStates(bool allowAutomatic) {
    SheetWindowStates::Facts facts;
    // A background turn counts as running just as a layout does, so the buttons treat both alike.
    facts.Running = running_ != nullptr || switching_ > 0;
    facts.Active = composition_.ActiveIndex();
    facts.Sheets = static_cast<int32_t>(composition_.PageIds().size());
    facts.Sources = !sources_.empty();
    facts.Output = true;
    // The export button writes every sheet while none is marked.
    facts.Exportable = SheetOutputPolicy::HasPrintableContent(composition_, composition_.SelectedPages().empty());
    facts.Printable = SheetOutputPolicy::HasPrintableContent(composition_, false);
    facts.PrintableAll = SheetOutputPolicy::HasPrintableContent(composition_, true);
    const std::function<bool(std::string_view)> suitable = GridSuitable();
    for (const auto& [id, button] : actions_) {
        button->setEnabled(
            SheetWindowStates::Enabled(id, facts, composition_.Quantities(), allowAutomatic, suitable));
    }
    const JsonValue& sheet = SheetSnapshot();
    const bool landscape = Flag(sheet, "landscape");
    portrait_->SetSelected(!landscape);
    landscape_->SetSelected(landscape);
    cutLines_->SetSelected(Flag(sheet, "printsCutBorder"));
    shared_->SetSelected(host_.SharedSheets());
}

// Gives the focus to the visible field or button with this id. The search waits for the next turn
// of the event loop, because callers have just had the rows replaced. A window that is not active
// by then is left alone, so no focus is taken from another.
void SheetWindow::FocusRow(const std::string& key) {
    std::shared_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, EventGuard::Wrap("sheets focus row", [this, alive, key] {
        if (!*alive || closed_ || !isActiveWindow()) {
            return;
        }
        for (UField* field : findChildren<UField*>()) {
            if (field->Descriptor().Id() == key && field->isVisible()) {
                field->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
        for (UButton* button : findChildren<UButton*>()) {
            if (button->Descriptor().Id() == key && button->isVisible()) {
                button->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }));
}

// One line serves several messages: preview failures, a cancelled layout and the state of the
// saved panels. The functions that clear it therefore compare the text first, so as not to wipe
// another's message.
void SheetWindow::ShowStatus(const std::string& text, bool visible) {
    status_->SetText(text);
    status_->setVisible(visible);
}

// With a text, shows it and remembers the full line. Without one, hides the line only if it still
// shows that remembered text: a note about a cancelled layout that has replaced it meanwhile
// stays.
void SheetWindow::ReportPreviewFailure(std::optional<std::string> text) {
    if (text) {
        previewFailure_ = "Предварительный просмотр: " + *text;
        ShowStatus(*previewFailure_, true);
        return;
    }
    if (previewFailure_ && status_->Text() == *previewFailure_) {
        ShowStatus("", false);
    }
    previewFailure_.reset();
}

void SheetWindow::ShowCancelled() {
    // Kept until the next layout begins or something else takes the line: a seller who looks
    // back later still reads why nothing was placed.
    ShowStatus(std::string(kCancelled), true);
}

void SheetWindow::ClearCancelled() {
    if (status_->Text() == kCancelled) {
        ShowStatus("", false);
    }
}

// ---- thumbnails ---------------------------------------------------------------------------

QWidget* SheetWindow::Thumb(const JsonValue& object, bool isSheet, bool inTree) {
    auto* image = new QLabel;
    image->setFixedSize(54, isSheet ? 70 : 42);
    image->setAlignment(Qt::AlignCenter);
    // The picture lies over the row's button; presses go through it, so clicks and the context
    // menu work there too.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // What is drawn: a sheet or a source within the present tree, which is never changed
    // in place and is held instead of copied; of any other label, a copy of its document
    // alone.
    std::shared_ptr<const JsonValue> drawn;
    if (isSheet || inTree) {
        // This shared_ptr holds the whole tree but points at the one object inside it, so the
        // object must be part of the present tree. The tree then lives until the drawing is done,
        // even if an edit replaces it.
        drawn = std::shared_ptr<const JsonValue>(composition_.SharedTree(), &object);
    } else {
        JsonValue copy = JsonValue::MakeObject();
        // The object must have a "document" here: the result of Find is used without a test.
        copy.Set("document", *object.Find("document"));
        drawn = std::make_shared<const JsonValue>(std::move(copy));
    }
    // The key is the digest of what is drawn, worked out on the pool: a sheet of 10,000
    // labels took a tenth of a second to write out and hash. The row's picture follows.
    struct Mark {
        // Counts a thumbnail in work for as long as a copy of the job's function holds the mark,
        // so the count falls again when the job returns early or is dropped.
        explicit Mark(std::shared_ptr<std::atomic<int>> counter) : pending(std::move(counter)) {
            ++*pending;
        }
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;
        ~Mark() { --*pending; }
        std::shared_ptr<std::atomic<int>> pending;
    };
    // The mark also travels into the function posted back to the interface thread. ThumbKeyed
    // counts its render while that function still holds the mark, so the count does not drop to
    // zero between the digest and the render.
    auto mark = std::make_shared<Mark>(pending_);
    std::shared_ptr<bool> alive = alive_;
    Executor* ui = &Executor::Current();
    const std::stop_token closed = lifetime_.get_token();
    QPointer<QLabel> target(image);
    Executor::Pool().Post([drawn, isSheet, alive, ui, closed, mark, target, this] {
        if (closed.stop_requested()) {
            return;
        }
        const std::string text = JsonWriter::Compact(isSheet ? *drawn : *drawn->Find("document"));
        // The kind is part of the key, so a sheet and a label do not share a picture even if their
        // digests were equal.
        std::string key = std::string(isSheet ? "sheet:" : "label:") + ValueRules::Hash(text);
        ui->Post([drawn, isSheet, alive, mark, target, key = std::move(key), this] {
            EventGuard::Run("sheets thumbnail key", [&] {
                // `target` turns null when the row has been replaced while the digest was worked
                // out; the new row has sent its own request by then, and this one ends.
                if (*alive && !closed_ && target) {
                    ThumbKeyed(target, key, drawn, isSheet);
                }
            });
        });
    });
    return image;
}

void SheetWindow::ThumbKeyed(QPointer<QLabel> image, const std::string& key,
                             std::shared_ptr<const JsonValue> drawn, bool isSheet) {
    // Three ways from here: a kept picture is shown at once, a picture being drawn gains one more
    // waiting label, and an unknown one starts a render.
    if (Thumbnails::Entry* kept = thumbnails_->Find(key)) {
        image->setPixmap(kept->At(image->size()));
        return;
    }
    auto& waiting = thumbnails_->waiting[key];
    waiting.push_back(image);
    // The first label for a key starts the render and the others wait for it: ten rows with the
    // same label cost one drawing, and its landing fills all ten.
    if (waiting.size() > 1) {
        return;
    }
    ++*renders_;
    std::shared_ptr<Thumbnails> thumbnails = thumbnails_;
    std::shared_ptr<TextShaperPool> shapers = shapers_;
    // A sheet is drawn by SheetGridView::Picture and needs no builder; a label needs the host's,
    // taken here on the interface thread and called on the pool.
    const DocumentSession::OffThreadBuilder build = isSheet ? nullptr : host_.SheetLabelBuilder();
    std::shared_ptr<bool> alive = alive_;
    Executor* ui = &Executor::Current();
    const std::stop_token closed = lifetime_.get_token();
    std::shared_ptr<std::atomic<int>> pending = pending_;
    ++*pending;
    Executor::Pool().Post([thumbnails, shapers, build, drawn = std::move(drawn), isSheet, key, alive,
                           ui, closed, pending, this]() mutable {
        // Lowers the count on every way out of this function, the early returns among them. On
        // success that is after the landing has been posted, not after it has run.
        struct Done {
            std::atomic<int>& count;
            ~Done() { --count; }
        } done{*pending};
        // A closed window's loop may be gone by now.
        if (closed.stop_requested()) {
            return;
        }
        QImage picture;
        std::optional<std::string> failure;
        try {
            // A shaper is borrowed for this render alone, so renders side by side do not share
            // one. The pool of shapers is held by its own shared pointer and may outlive the
            // window.
            TextShaperPool::Lease shaper = shapers->Take();
            if (isSheet) {
                picture = SheetGridView::Picture(*drawn, *shaper, 256);
            } else {
                // Drawn at 108 by 84, twice the 54 by 42 of the label in the row; Thumbnails::At
                // scales it down.
                picture = ImageOf(DocumentThumbnail::Make(*drawn, 108, 84, 6, 6, [&](const JsonValue& d) {
                    return build(d, *shaper);
                }));
            }
        } catch (const std::exception& e) {
            failure = R::Error(&e);
        }
        if (closed.stop_requested()) {
            return;
        }
        ui->Post([thumbnails, picture = std::move(picture), failure, key, alive, this] {
            EventGuard::Run("sheets thumbnail", [&] {
                // The list is taken out and its key erased before the labels are filled. A later
                // request for the same key then finds either the kept picture or, after a failure,
                // no entry, and starts a new render.
                std::vector<QPointer<QLabel>> shown = std::move(thumbnails->waiting[key]);
                thumbnails->waiting.erase(key);
                if (!failure) {
                    thumbnails->Keep(key, picture);
                }
                Thumbnails::Entry* kept = failure ? nullptr : thumbnails->Find(key);
                // Labels whose rows are gone have become null and are skipped. The others show the
                // picture, or the reason of the failure as their tooltip.
                for (const QPointer<QLabel>& label : shown) {
                    if (!label) {
                        continue;
                    }
                    if (kept == nullptr) {
                        label->setToolTip(QString::fromStdString(failure.value_or("")));
                    } else {
                        label->setPixmap(kept->At(label->size()));
                    }
                }
                // Only this part touches the window, so only it needs the life flag: the store is
                // held by its own pointer and the labels guard themselves.
                if (failure && *alive && !closed_) {
                    // Keeps the RefreshFacts of this refresh from clearing the message when the
                    // grid itself has no failure.
                    thumbnailFailed_ = true;
                    ReportPreviewFailure(*failure);
                }
            });
        });
    });
}

// ---- rows ---------------------------------------------------------------------------------

namespace {

// A full-width button that serves as a list row. Its caption is not painted, since the content
// laid over it by HoldContent shows the texts.
UButton* Row(UiBuilder& builder, const std::string& id, const std::string& caption,
             std::function<void()> click, int height) {
    UButton* row = builder.Button(id, caption, std::move(click), std::nullopt, "row", "contentRow", height);
    row->ChangeLook([](UButton::Look& look) {
        look.DrawsCaption = false;
        look.FillsWidth = true;
        look.Radius = 6;
    });
    row->setSizePolicy(QSizePolicy::Expanding, row->sizePolicy().verticalPolicy());
    return row;
}

// A title over a detail line, centred by a stretch above and below. `out` hands back the layout
// for a caller that adds lines; the mouse goes through to the row underneath.
QWidget* TextPair(UiBuilder& builder, const std::string& id, const std::string& title,
                  const std::string& detail, QVBoxLayout** out = nullptr) {
    auto* box = new QWidget;
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    stack->addStretch(1);
    stack->addWidget(builder.Daduz(id + ".title", title, "", std::nullopt, "rowCaption"));
    stack->addWidget(builder.Daduz(id + ".detail", detail, "secondary", std::nullopt, "rowCaption"));
    stack->addStretch(1);
    if (out != nullptr) {
        *out = stack;
    }
    return box;
}

}  // namespace

namespace {

// The stepper takes 21 pixels beside the field, and its two buttons share the height of 28, 14
// each.
constexpr int kStepperWidth = 21;
constexpr int kQuantityHeight = 28;

// The source row's columns with the quantity box `quantity` wide.
std::string SourceColumns(int quantity) {
    // A quantity of 64 gives "8,54,8,*,6,64,4,16,8". The picture goes into column 1, the texts
    // into 3, the quantity into 5 and the remove button into 7; the even columns are gaps.
    return "8,54,8,*,6," + std::to_string(quantity) + ",4,16,8";
}

}  // namespace

QWidget* SheetWindow::SourceRow(int32_t index, uint64_t generation) {
    const std::vector<const JsonValue*> current = composition_.CurrentSources();
    // Rows may be built after the keys were made. If the tree no longer has the same source at
    // this index, an empty widget is returned, so that a row does not show one source under the
    // key of another.
    if (index < 0 || static_cast<size_t>(index) >= sources_.size() ||
        static_cast<size_t>(index) >= current.size() ||
        ValueRules::S(*current[static_cast<size_t>(index)], "id") != sources_[static_cast<size_t>(index)]) {
        return new QWidget;
    }
    // Read in the present tree: a copy took the source's label along for every row.
    const JsonValue& source = *current[static_cast<size_t>(index)];
    const std::string id = ValueRules::S(source, "id");
    const std::string key = kSourcesPrefix + id;
    std::shared_ptr<bool> alive = alive_;
    auto held = std::make_shared<Qt::KeyboardModifiers>();
    // The handler keeps the id and not the source, which lives in a tree that an edit may replace.
    // It works out the marks, stores them, refreshes and puts the focus back on the row, which may
    // be a new widget by then.
    UButton* row = Row(builder_, key + ".select", ValueRules::S(source, "name"), [this, alive, generation, id, key, held] {
        if (!*alive || !Current(generation)) {
            return;
        }
        const std::vector<std::string> order = sources_;
        // The modifiers are taken out and reset, so that a click made later without a mouse press,
        // from the keyboard for instance, does not inherit Ctrl or Shift.
        const Qt::KeyboardModifiers mods = std::exchange(*held, Qt::NoModifier);
        const SheetListRows::Marks marks = SheetListRows::ClickSource(
            order, composition_.MarkedSources(), composition_.SelectedSource(), id,
            mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier));
        composition_.MarkedSources() = marks.Marked;
        composition_.SelectedSource() = marks.Focused;
        Refresh();
        FocusRow(key + ".select");
    }, 64);
    row->SetSelected(composition_.MarkedSources().count(id) > 0);
    QPointer<UButton> rowGuard(row);
    // A right press on an unmarked source makes it the only mark; on a marked one it keeps the
    // group. With A and B marked, a press on B offers the menu for both, a press on C for C alone.
    new PressModifiers(row, held, [this, alive, generation, id, rowGuard] {
        if (!*alive || !Current(generation) || !rowGuard) {
            return;
        }
        if (!composition_.MarkedSources().count(id)) {
            composition_.MarkedSources() = {id};
        }
        composition_.SelectedSource() = id;
        std::vector<SheetMenuRow> rows(2);
        rows[0].Id = "source.place";
        rows[0].Caption = "Разместить";
        // One selected cell enables the entry. Whether it is blocked is not looked at here: Place
        // checks that itself and ends quietly.
        rows[0].Enabled = !composition_.SelectedCells().empty();
        rows[0].Action = [this, alive] { return Flows::Place(*this, alive); };
        rows[1].Id = "source.remove";
        rows[1].Caption = "Удалить из списка";
        rows[1].Action = [this, alive] {
            // The marks are read when the entry runs, not when the menu opens, and the question
            // before removal is asked.
            return Flows::RemoveSources(*this, alive,
                                        std::vector<std::string>(composition_.MarkedSources().begin(),
                                                                 composition_.MarkedSources().end()),
                                        false);
        };
        OpenMenu("sheets.menu", std::move(rows), rowGuard, false);
    });

    auto* grid = new QtGridLayout(SourceColumns(64), "*");
    grid->Add(Thumb(source, false, true), 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    std::string identity;
    try {
        int32_t rows = 0;
        // A table still read elsewhere shows its loading text in place of the identity.
        const Composition::RowSource& read =
            composition_.RowsAtHand() ? composition_.RowsAtHand() : composition_.Rows();
        if (read) {
            if (std::shared_ptr<const SourceRows> table = read(source)) {
                rows = table->Count();
            }
        }
        identity = rows >= 1 ? "Таблица: " + std::to_string(rows) + " " +
                                   std::string(CountWords::Word(rows, "строка", "строки", "строк"))
                             : SheetSummary::Identity(source, false);
    } catch (const std::exception& e) {
        // A table that cannot be read shows its error in the place of the identity; the row is
        // built all the same and can still be removed.
        identity = R::Error(&e);
    }
    grid->Add(TextPair(builder_, key, ValueRules::S(source, "name"), identity), 0, 3, 1, 1,
              LayoutCell{{}, Qt::AlignVCenter});

    // The quantity as the composition has it now, with zero for a source that has no entry. Looked
    // up at each call, because it changes while the row lives.
    const auto stored = [this, id] {
        auto it = composition_.Quantities().find(id);
        return it == composition_.Quantities().end() ? 0 : it->second;
    };
    UField* field = builder_.Field(key + ".quantity", "Количество", std::to_string(stored()), "numericField");
    // The field and its stepper read as one control: one backing, one outline in the
    // field's appearance colours.
    field->ChangeLook([](UField::Look& l) { l.TextInset = 4; });
    auto* contour = new QuantityContour(builder_, field);
    QPointer<QtGridLayout> gridGuard(grid);
    QPointer<QuantityContour> contourGuard(contour);
    // The field is as wide as its digits need, the stepper beside it.
    const auto size = [field, gridGuard, contourGuard] {
        // The width is measured on zeros and not on the digits typed, so replacing a 1 by an 8
        // does not move the row.
        const QString zeros(static_cast<int>(SheetListRows::ZeroCount(field->Text())), QChar('0'));
        const int width = SheetListRows::Width(QFontMetricsF(field->font()).horizontalAdvance(zeros));
        if (contourGuard && contourGuard->width() != width + kStepperWidth) {
            contourGuard->setFixedSize(width + kStepperWidth, kQuantityHeight);
        }
        if (gridGuard) {
            // The column has to follow the contour's width, stepper included: a field of 43 pixels
            // makes 43 + 21 = 64, the width the grid starts with.
            gridGuard->SetColumns(SourceColumns(width + kStepperWidth));
        }
    };
    auto lastValid = std::make_shared<std::string>(field->Text());
    // Putting the last valid text back raises the same signal again; the flag makes that inner
    // call return at once.
    auto restoring = std::make_shared<bool>(false);
    QPointer<UField> guard(field);
    QObject::connect(field, &UField::TextPropertyChanged, field,
                     EventGuard::Wrap("sheets quantity", [this, alive, generation, id, guard, lastValid,
                                                          restoring, size](const QString&) {
        if (!*alive || *restoring || !guard || !Current(generation)) {
            return;
        }
        const std::string text = guard->Text();
        // Three outcomes. An empty field is accepted as a moment of typing: the stored quantity
        // stays and UpdateStates(false) withholds automatic placing. A refused text is replaced by
        // the last valid one. Anything else is stored.
        const SheetListRows::Quantity q = SheetListRows::Read(text);
        if (q.Kind == SheetListRows::Typed::Empty) {
            UpdateStates(false);
        } else if (q.Kind == SheetListRows::Typed::Refused) {
            *restoring = true;
            guard->SetText(*lastValid);
            *restoring = false;
        } else {
            *lastValid = text;
            // Written straight into the quantities with no Refresh, which would give the list new
            // rows while the user is typing in one. The total and the button states are therefore
            // brought up to date by hand.
            composition_.Quantities()[id] = q.Value;
            UpdateSummary();
            UpdateStates(true);
        }
        size();
    }));
    new Watch(field, [this, alive, generation, id, guard, stored, size](QEvent& event) {
        // Handled before the checks below, since it needs nothing but the row's own widgets.
        if (event.type() == QEvent::FontChange) {
            size();
            return false;
        }
        if (!*alive || !guard || !Current(generation)) {
            return false;
        }
        // A field left empty shows the stored quantity again: 5 deleted and not replaced reads 5
        // once the focus is gone.
        if (event.type() == QEvent::FocusOut && guard->Text().empty()) {
            guard->SetText(std::to_string(stored()));
        }
        if (event.type() == QEvent::KeyPress) {
            auto& key = static_cast<QKeyEvent&>(event);
            if (key.key() != Qt::Key_Tab && key.key() != Qt::Key_Backtab) {
                return false;
            }
            // Qt reports Shift+Tab as Backtab; a Tab that carries the Shift modifier is taken the
            // same way.
            const bool back = key.key() == Qt::Key_Backtab || key.modifiers().testFlag(Qt::ShiftModifier);
            for (size_t i = 0; i < sources_.size(); ++i) {
                if (sources_[i] != id) {
                    continue;
                }
                // Tab walks from quantity to quantity. Back from the first row or on from the last
                // it is left to Qt, so the focus can get out of the list; the same happens when
                // the neighbour's field is not found.
                if ((back && i == 0) || (!back && i + 1 >= sources_.size())) {
                    return false;
                }
                const std::string target = std::string(kSourcesPrefix) +
                                           sources_[back ? i - 1 : i + 1] + ".quantity";
                for (UField* f : findChildren<UField*>()) {
                    if (f->Descriptor().Id() == target) {
                        f->FocusAndSelect();
                        return true;
                    }
                }
                return false;
            }
        }
        return false;
    });
    std::vector<UButton*> steps;
    for (const auto& [suffix, caption, icon, delta] :
         {std::tuple{".increment", "Увеличить", "chevron-up", 1}, {".decrement", "Уменьшить", "chevron-down", -1}}) {
        // Steps from the stored quantity, so an empty field continues from the value it had.
        // Setting the text runs the handler above, which stores the result and updates the totals.
        steps.push_back(builder_.Button(key + suffix, caption, [this, alive, generation, guard, stored, d = delta] {
            if (*alive && guard && Current(generation)) {
                guard->SetText(std::to_string(SheetListRows::Step(stored(), d)));
            }
        }, std::string(icon), "stepper", "numericHalf", kQuantityHeight / 2));
        // Each takes half the field's height.
        steps.back()->setFixedSize(kStepperWidth, kQuantityHeight / 2);
        steps.back()->ChangeLook([](UButton::Look& l) { l.IconSize = 8; });
    }
    // The order matters: the first button is the increment, the second the decrement, as in the
    // list above.
    contour->Complete(steps[0], steps[1]);
    size();
    grid->Add(contour, 0, 5, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    UButton* remove = builder_.Async(key + ".remove", "Удалить из списка", [this, alive, generation, id] {
        if (!*alive || !Current(generation)) {
            return Flows::Nothing();
        }
        // The marks are replaced by this source, so the question about the marked files, which
        // RemoveSources asks, speaks of it alone.
        composition_.MarkedSources() = {id};
        composition_.SelectedSource() = id;
        return Flows::RemoveSources(*this, alive, std::vector<std::string>{id}, false);
    }, std::string("close"), "", "icon");
    remove->setFixedSize(16, 16);
    remove->ChangeLook([](UButton::Look& l) { l.IconSize = 8; });
    grid->Add(remove, 0, 7, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    HoldContent(row, grid);
    return row;
}

QWidget* SheetWindow::SheetRow(int32_t index, uint64_t generation) {
    const std::vector<std::string>& pages = composition_.PageIds();
    const JsonValue::Array& sheets = SheetTree::Sheets(composition_.Tree());
    // The page ids and the sheets are read side by side by one index, so it must lie within both.
    if (index < 0 || static_cast<size_t>(index) >= pages.size() || static_cast<size_t>(index) >= sheets.size()) {
        return new QWidget;
    }
    const std::string page = pages[static_cast<size_t>(index)];
    const JsonValue& sheet = sheets[static_cast<size_t>(index)];
    const std::string key = kPagesPrefix + page;
    std::shared_ptr<bool> alive = alive_;
    auto held = std::make_shared<Qt::KeyboardModifiers>();
    const std::string caption = "Лист " + std::to_string(index + 1);
    UButton* row = Row(builder_, key + ".select", caption, [this, alive, generation, index, key, held] {
        if (!*alive || !Current(generation)) {
            return;
        }
        const Qt::KeyboardModifiers mods = std::exchange(*held, Qt::NoModifier);
        std::set<std::string> marked = SheetListRows::ClickSheet(
            composition_.PageIds(), composition_.SelectedPages(), sheetAnchor_, index,
            mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier));
        sheetAnchor_ = index;
        // The marks are set before the activation, so one round of notices covers both changes.
        // With the sheet already active, changed marks go through SelectPages; with nothing
        // changed, the refresh is made by hand.
        if (composition_.ActiveIndex() != index) {
            // The activation tells the subscribers of the marks as well.
            composition_.SelectedPages() = std::move(marked);
            composition_.Activate(index);
        } else if (marked != composition_.SelectedPages()) {
            composition_.SelectPages(marked);
        } else {
            Refresh();
        }
        FocusRow(key + ".select");
    }, 82);
    row->SetSelected(index == composition_.ActiveIndex());
    // A right press makes the sheet active but leaves the marks as they are; the menu's commands
    // then work on what the composition has in scope.
    new PressModifiers(row, held, [this, alive, generation, index, key] {
        if (!*alive || !Current(generation)) {
            return;
        }
        if (composition_.ActiveIndex() != index) {
            composition_.Activate(index);
        }
        // The activation rebuilt the rows: the menu opens at the row made for this sheet now.
        QTimer::singleShot(0, this, EventGuard::Wrap("sheets row menu", [this, alive, key] {
            if (!*alive || closed_) {
                return;
            }
            UButton* target = nullptr;
            // The row is looked up by its id because the one pressed may have been replaced. If
            // none is visible, no menu opens.
            for (UButton* b : findChildren<UButton*>()) {
                if (b->Descriptor().Id() == key + ".select" && b->isVisible()) {
                    target = b;
                }
            }
            if (target == nullptr) {
                return;
            }
            struct Entry {
                const char* Id;
                const char* Caption;
                bool Enabled;
            };
            static constexpr Entry kEntries[] = {
                {"sheet.add", "Добавить лист", true},
                {"sheet.duplicate", "Дублировать лист", true},
                {"sheet.delete", "Удалить", true},
                {"sheet.print", "Печать выбранных листов", true},
                {"sheet.export", "Экспорт выбранных листов", true},
                {"sheet.reset", "Сбросить выделения", true},
            };
            std::vector<SheetMenuRow> rows;
            for (const Entry& e : kEntries) {
                SheetMenuRow row;
                row.Id = e.Id;
                row.Caption = e.Caption;
                row.Enabled = e.Enabled;
                const std::string id = e.Id;
                row.Action = [this, alive, id] {
                    if (!*alive || closed_) {
                        return Flows::Nothing();
                    }
                    if (id == "sheet.add") {
                        composition_.AddPage();
                    } else if (id == "sheet.duplicate") {
                        composition_.DuplicatePages();
                    } else if (id == "sheet.delete") {
                        return Flows::DeleteSheets(*this, alive);
                    } else if (id == "sheet.print") {
                        return host_.PrintSheets(*this, composition_, false);
                    } else if (id == "sheet.export") {
                        // The final false limits the export to the chosen sheets, where the
                        // toolbar's button writes every sheet while none is marked.
                        return host_.ExportSheets(*this, composition_, false);
                    } else if (id == "sheet.reset") {
                        ResetSelections();
                    }
                    return Flows::Nothing();
                };
                rows.push_back(std::move(row));
            }
            OpenMenu("sheets.menu", std::move(rows), target, false);
        }));
    });
    auto* grid = new QtGridLayout("6,54,8,*,6", "*");
    // The picture and the check box share one cell; the box is added second and lies over the top
    // left corner.
    auto* thumbBox = new QWidget;
    auto* layers = new QGridLayout(thumbBox);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->addWidget(Thumb(sheet, true, true), 0, 0);
    UButton* check = builder_.Button(key + ".checked", "Участвует в групповых действиях", [this, alive, generation, page] {
        if (!*alive || !Current(generation)) {
            return;
        }
        std::set<std::string> marked = composition_.SelectedPages();
        // A toggle: erase returns zero when the page was not marked, and then it is added.
        if (!marked.erase(page)) {
            marked.insert(page);
        }
        composition_.SelectPages(marked);
    }, std::nullopt, "iconToggle", "", 18);
    check->setFixedSize(18, 18);
    // A 16-unit check box without its caption, in the check box's own colours.
    check->ChangeLook([](UButton::Look& l) {
        l.Checkbox = true;
        l.DrawsCaption = false;
        l.BoxSize = 16;
        l.BoxX = 1;
    });
    check->SetSelected(composition_.SelectedPages().count(page) > 0);
    layers->addWidget(check, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    grid->Add(thumbBox, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    // The count is the labels placed out of columns times rows: three labels on a grid of 3 by 8
    // read "3 из 24 ячейки". Blocked cells are not taken off.
    const std::string detail = SheetSummary::PaperName(sheet) + " · " +
                               std::to_string(SheetTree::Placements(sheet).Size()) + " из " +
                               std::to_string(SheetLayout::Columns(sheet) * SheetLayout::Rows(sheet)) +
                               " ячейки";
    grid->Add(TextPair(builder_, key, caption, detail), 0, 3, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    HoldContent(row, grid);
    return row;
}

QWidget* SheetWindow::PlacedRow(int32_t index, uint64_t generation) {
    if (index < 0 || static_cast<size_t>(index) >= summary_.size()) {
        return new QWidget;
    }
    const SheetSummary::Row& r = summary_[static_cast<size_t>(index)];
    const std::string key = kPlacedPrefix + r.ID;
    const std::string name = ValueRules::S(*r.Placement, "sourceName");
    std::shared_ptr<bool> alive = alive_;
    // Copied because the groups may be swapped for new ones while the row is still shown; the
    // reference `r` is good just for the building of the row.
    const std::string rowId = r.ID;
    UButton* row = Row(builder_, key, name, [this, alive, generation, rowId, key] {
        if (!*alive || !Current(generation)) {
            return;
        }
        // Each click turns this group's mark over and leaves the others, unlike the source list,
        // where modifiers count.
        if (!selectedPlaced_.erase(rowId)) {
            selectedPlaced_.insert(rowId);
        }
        Refresh();
        FocusRow(key);
    }, 64);
    row->SetSelected(selectedPlaced_.count(r.ID) > 0);
    auto* grid = new QtGridLayout("7,54,8,*,7", "*");
    // Passed as not in the tree: while a grouping runs on the pool, the groups shown can belong to
    // an earlier tree than the present one, and Thumb would tie the placement to the wrong one. It
    // takes a copy of the document instead.
    grid->Add(Thumb(*r.Placement, false, false), 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    QVBoxLayout* stack = nullptr;
    QWidget* texts = TextPair(builder_, key, name, SheetSummary::Identity(*r.Placement, true), &stack);
    // Position 3 lies between the detail line and the lower stretch: the items are stretch 0,
    // title 1, detail 2, stretch 3.
    stack->insertWidget(3, builder_.Daduz(key + ".quantity", "Размещено: " + std::to_string(r.Count),
                                          "secondary", std::nullopt, "rowCaption"));
    grid->Add(texts, 0, 3, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    HoldContent(row, grid);
    return row;
}

// ---- commands -----------------------------------------------------------------------------

std::string SheetWindow::FocusScope() const {
    // Names the part of the window that has the focus. InvokeCommand uses it to decide what
    // "select all" and "delete" mean; focus elsewhere gives an empty scope.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        return {};
    }
    const auto within = [focus](QWidget* part) {
        return part != nullptr && (part == focus || part->isAncestorOf(focus));
    };
    if (within(grid_)) {
        return "preview";
    }
    if (within(sourcesList_)) {
        return "sources";
    }
    if (within(sheetsList_)) {
        return "pages";
    }
    if (within(placedList_)) {
        return "placed";
    }
    return {};
}

bool SheetWindow::CanRoute(const std::string& id) {
    QWidget* focus = QApplication::focusWidget();
    SheetWindowStates::Focus f;
    // Climbs to the window itself, because the focus may be on an inner part of a field.
    for (QWidget* w = focus; w != nullptr && w != this; w = w->parentWidget()) {
        f.TextField = f.TextField || dynamic_cast<UField*>(w) != nullptr;
    }
    f.Grid = grid_ != nullptr && focus != nullptr && (focus == grid_ || grid_->isAncestorOf(focus));
    f.Scope = FocusScope();
    // The test for the prefix "grid." comes first, so the work of Suitable is saved for other
    // commands.
    return SheetWindowStates::CanRoute(id, f, id.rfind("grid.", 0) == 0 && Suitable(id),
                                       true);
}

// The one entrance for tools, menu rows and routed keys. Commands that may wait return their flow;
// the others act at once and end in a finished task, as does an id that matches no branch.
Task<void> SheetWindow::InvokeCommand(std::string id) {
    std::shared_ptr<bool> alive = alive_;
    Composition& c = composition_;
    // Read at the start, before a command opens a menu or replaces rows and the focus moves.
    const std::string scope = FocusScope();
    if (id == "export" || id == "exportAll") {
        return host_.ExportSheets(*this, c, id == "exportAll");
    }
    if (id == "print" || id == "printAll") {
        return host_.PrintSheets(*this, c, id == "printAll");
    }
    if (id == "undo" || id == "redo") {
        c.Undo(id == "redo");
    } else if (id == "cut" || id == "copy" || id == "paste") {
        return host_.SheetClipboard(c, id);
    } else if (id == "all" && scope == "sources") {
        for (const JsonValue* each : c.CurrentSources()) {
            const JsonValue& s = *each;
            c.MarkedSources().insert(ValueRules::S(s, "id"));
        }
        Refresh();
    } else if (id == "all" && scope == "pages") {
        c.SelectPages({c.PageIds().begin(), c.PageIds().end()});
    } else if (id == "all" && scope == "placed") {
        for (const SheetSummary::Row& row : summary_) {
            selectedPlaced_.insert(row.ID);
        }
        Refresh();
    } else if (id == "all" || id == "grid.all") {
        std::vector<int32_t> all;
        for (int32_t i = 0; i < SheetTree::Cells(SheetSnapshot()); ++i) {
            all.push_back(i);
        }
        c.Selection(all);
    } else if (id == "grid.free") {
        c.Selection(SheetGridCommands::FreeCells(SheetSnapshot()));
    } else if (id == "grid.deselect") {
        c.Selection({});
    } else if (id == "grid.lock" || id == "grid.unlock") {
        c.Block(id == "grid.lock");
    } else if (id == "grid.clear" || id == "grid.clearAll") {
        return ClearCells(id == "grid.clearAll");
    } else if (id == "grid.place") {
        return Place();
    } else if (id == "grid.add") {
        OpenTabMenu(grid_);
    } else if (id == "automatic.enable" || id == "automatic.disable") {
        return SetAutomatic(id == "automatic.enable");
    } else if (id == "grid.rotateLeft" || id == "grid.rotateRight") {
        // One quarter of the choice is the sign: minus one for left, one for right. The final
        // false asks for a rotation that is not automatic.
        return Flows::TurningWithConsent(*this, alive_, id == "grid.rotateLeft" ? -1 : 1, false);
    } else if (id == "delete" || id == "delete-key") {
        // The focus decides what is deleted: sheets, marked sources or the contents of selected
        // cells. In the placed list and outside the panels the command does nothing.
        if (scope == "pages") {
            return DeleteSheets();
        }
        if (scope == "sources") {
            return RemoveSources(std::vector<std::string>(c.MarkedSources().begin(), c.MarkedSources().end()));
        }
        if (scope == "preview") {
            return ClearCells(false);
        }
    } else if (id == "sheet.add") {
        c.AddPage();
    } else if (id == "duplicate") {
        c.DuplicatePages();
    } else if (id == "sheet.resetSelection") {
        ResetSelections();
    } else if (id == "composition.import") {
        return host_.ImportComposition(*this, c);
    }
    return Flows::Nothing();
}

// Clears the marked sheets and the selected cells. The marks of sources and of placed groups stay.
void SheetWindow::ResetSelections() {
    composition_.SelectedPages().clear();
    composition_.Selection({});
}

// Ends one thing for each call, the choice being made by SheetWindowStates::Scoped from what is
// open. True means that the cancel was used up here; false leaves it to someone else.
bool SheetWindow::CancelScoped() {
    SheetWindowStates::Progress p;
    p.MenuOpen = menu_ && menu_->isVisible();
    p.PanelDrag = dragPanel_.has_value() || splitterDrag_.has_value();
    p.LayoutShown = progress_ != nullptr && progress_->Visible();
    p.OwnedShown = builder_.Context().NativePanelCount() > 0;
    // Visible windows that have this one as their parent count as owned, besides the native panels
    // the context reports.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != this && top->isVisible() && top->parentWidget() == this) {
            p.OwnedShown = true;
        }
    }
    // The gesture is handed over as a function because asking about it also cancels it; that is
    // why the Gesture case below has nothing left to do.
    switch (SheetWindowStates::Scoped(p, [this] { return grid_ && grid_->CancelGesture(); })) {
        case SheetWindowStates::Cancel::Menu:
            menu_->close();
            menu_ = nullptr;
            return true;
        case SheetWindowStates::Cancel::PanelDrag:
            CancelPanelDrag();
            return true;
        case SheetWindowStates::Cancel::Gesture:
            return true;
        case SheetWindowStates::Cancel::Layout:
            // Just a request: the layout's flow notices it, closes its progress window and shows
            // the note about the cancel.
            if (running_) {
                running_->request_stop();
            }
            return true;
        case SheetWindowStates::Cancel::Leave:
            return false;
        case SheetWindowStates::Cancel::Close:
            Close();
            return true;
    }
    return false;
}

// This and the short members after it hand the call to Flows with a copy of the life flag, which
// stays readable after the window is gone.
Task<void> SheetWindow::Place() {
    return Flows::Place(*this, alive_);
}

Task<void> SheetWindow::Automatic(bool existingOnly) {
    return Flows::Automatic(*this, alive_, existingOnly);
}

Task<void> SheetWindow::SetLandscape(bool landscape) {
    return Flows::SetLandscape(*this, alive_, landscape);
}

Task<void> SheetWindow::AddFiles() {
    return Flows::AddFiles(*this, alive_);
}

Task<void> SheetWindow::AddPaths(std::vector<std::string> paths) {
    return Flows::AddPaths(*this, alive_, std::move(paths));
}

Task<void> SheetWindow::AddFromTab(WorkspaceSource tab) {
    return Flows::AddFromTab(*this, alive_, std::move(tab));
}

Task<void> SheetWindow::ClearCells(bool all) {
    // The order matters when `all` is false: the clearing goes by the selection, which is emptied
    // only afterwards.
    composition_.Clear(all);
    composition_.Selection({});
    return Flows::Nothing();
}

Task<void> SheetWindow::SetAutomatic(bool automatic) {
    return Flows::SetAutomatic(*this, alive_, automatic);
}

Task<void> SheetWindow::SetAutomaticAt(int32_t cell, bool automatic) {
    return Flows::SetAutomaticAt(*this, alive_, cell, automatic);
}

// Makes the test of whether an open menu still fits. The token is taken when the menu opens, so a
// change of the composition, a close or a hidden window turns the answer to false.
std::function<bool()> SheetWindow::MenuCurrent() {
    const std::string token = composition_.OperationContext();
    std::shared_ptr<bool> alive = alive_;
    return [this, alive, token] {
        return *alive && !closed_ && isVisible() && composition_.OperationContext() == token;
    };
}

void SheetWindow::OpenMenu(const std::string& prefix, std::vector<SheetMenuRow> rows,
                           QWidget* target, bool below) {
    // One menu at a time: the open one is closed before the pointer is taken over by the next.
    if (menu_) {
        menu_->close();
    }
    menu_ = host_.OpenSheetMenu(*this, target, prefix, std::move(rows), MenuCurrent(), below);
}

SheetMenuRow SheetWindow::TabRows() {
    std::shared_ptr<bool> alive = alive_;
    SheetMenuRow tabs;
    tabs.Id = "tabs";
    tabs.Caption = "Добавить из вкладки";
    tabs.Hint = "U";
    // The submenu is created even when there are no tabs, because OpenTabMenu takes its contents
    // without a test.
    tabs.Submenu.emplace();
    for (const WorkspaceSource& tab : host_.SheetTabs()) {
        SheetMenuRow row;
        row.Id = "tabs." + tab.Id;
        row.Caption = tab.Title;
        // The row holds its own copy of the tab's description, as the list it came from lasts only
        // for this loop.
        row.Action = [this, alive, tab] { return Flows::AddFromTab(*this, alive, tab); };
        tabs.Submenu->push_back(std::move(row));
    }
    return tabs;
}

// Builds the grid's context menu from the state at this moment: the selection's reach, which
// rotation modes can be switched, the clipboard and the tabs. The grid has already moved the
// selection to the cell pressed when this runs.
void SheetWindow::OpenCellMenu() {
    if (closed_ || !grid_) {
        return;
    }
    std::shared_ptr<bool> alive = alive_;
    const JsonValue sheet = SheetSnapshot();
    const std::function<bool(std::string_view)> suitable = GridSuitable();
    const std::set<int32_t>& selected = composition_.SelectedCells();
    const std::set<int32_t> blocked = Composition::Blocked(sheet);
    bool usable = false;
    for (int32_t cell : selected) {
        usable = usable || blocked.count(cell) == 0;
    }
    // The clipboard is looked at only when the anchor could take a paste; unreadable or
    // oversized, it holds nothing to paste.
    bool paste = false;
    // Reading the clipboard comes last in cost and is skipped when the cell at the anchor could
    // not take a paste.
    if (SidebarCellMenu::AnchorTakesPaste(composition_)) {
        try {
            paste = SidebarCellMenu::PasteAvailable(NativeObjectClipboard::ReadAs(SheetCells::kClipboardType));
        } catch (const std::exception&) {
            paste = false;
        }
    }
    std::vector<SheetMenuRow> rows;
    for (const SidebarCellMenu::Item& item : SheetWindowStates::CellMenu(
             suitable, SheetWindowStates::EligibleAutomatic(sheet, selected, false),
             SheetWindowStates::EligibleAutomatic(sheet, selected, true), paste, usable,
             host_.SheetTabs())) {
        SheetMenuRow row;
        // A separator is a row with nothing filled in.
        if (item.Separator) {
            rows.push_back(row);
            continue;
        }
        if (item.Command == "tabs") {
            row = TabRows();
            row.Enabled = item.Enabled;
            rows.push_back(std::move(row));
            continue;
        }
        row.Id = item.Command;
        row.Caption = item.Caption;
        row.Enabled = item.Enabled;
        row.Hint = item.Hint;
        // The menu calls two of its entries "place" and "free"; InvokeCommand knows them with the
        // prefix "grid.". The other names are the same on both sides.
        const std::string command = item.Command == "place"  ? "grid.place"
                                    : item.Command == "free" ? "grid.free"
                                                             : item.Command;
        row.Action = [this, alive, command] {
            if (!*alive || closed_) {
                return Flows::Nothing();
            }
            // The menu had the focus. Giving it to the grid makes FocusScope answer "preview", so
            // a delete command chosen here clears cells and not something in a list.
            if (grid_) {
                grid_->setFocus(Qt::OtherFocusReason);
            }
            return InvokeCommand(command);
        };
        rows.push_back(std::move(row));
    }
    OpenMenu("sheets.menu", std::move(rows), grid_, false);
}

void SheetWindow::OpenTabMenu(QWidget* target) {
    if (closed_ || target == nullptr) {
        return;
    }
    // Shows the tabs directly, without the row that carries them as a submenu in the cell menu,
    // and opens below the target.
    OpenMenu("sheets.menu", std::move(*TabRows().Submenu), target, true);
}

Task<void> SheetWindow::RemoveSources(std::vector<std::string> ids) {
    return Flows::RemoveSources(*this, alive_, std::move(ids), false);
}

Task<void> SheetWindow::DeleteSheets() {
    return Flows::DeleteSheets(*this, alive_);
}

// Null for an id that has no button, so callers must test the result.
UButton* SheetWindow::ActionButton(const std::string& id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

}  // namespace daduz
