#include "app/queue/PrintMode.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "datapanel/DataCards.h"
#include "ui/qt/controls/BusySpinner.h"
#include "core/base/Executor.h"
#include "core/base/ParallelFor.h"
#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "datapanel/DataPanelState.h"
#include "output/OutputData.h"
#include "output/OutputJson.h"
#include "output/PrintGroups.h"
#include "core/storage/Paths.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/sheets/PrintAdapters.h"
#include "print/transport/PrintJournal.h"
#include "queue/ColumnMenu.h"
#include "queue/QueueRunRules.h"
#include "queue/QueueTexts.h"
#include "app/queue/PrintTableControls.h"
#include "app/queue/ScrollPair.h"
#include "ui/qt/controls/DataTableViewport.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/HeldPaint.h"
#include "ui/model/layout/ListColumns.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

// Freed on the pool: a hundred thousand rows, their keys or ids take a while to free, and
// the interface thread's allocator would sort their pieces out at its next allocation.
template <class T>
void LetGo(T&& value) {
    Executor::Pool().Post([held = std::make_shared<std::decay_t<T>>(std::forward<T>(value))]() mutable { held.reset(); });
}

using output::TextOf;

constexpr size_t kNameLimit = 120;
// The data column a cell or head belongs to, so a grip's drag reaches the whole column.
constexpr const char* kColumnProperty = "daduzColumn";
// What a made line shows (`LabelShape`, `ProductShape`) and the quantity its product line
// shows (`QuantityShown`): a rebuild keeps the lines that still show their entry.
constexpr const char* kShapeProperty = "daduzShape";
constexpr const char* kQuantityProperty = "daduzQuantity";
// Between the parts of a line's shape: no text of a table or a name holds it.
constexpr char kPart = '\x1f';

bool Shows(const QWidget* line, const char* property, const std::string& now) {
    return line->property(property).toByteArray() == QByteArray::fromStdString(now);
}

std::string Shown(std::string_view text) {
    return TextForms::PlainLine(text, kNameLimit);
}

// The bounded integer field: a typed value is taken on Return or leaving the field, the
// arrows step by one; `changed` runs once per new value.
UField* Stepper(UiBuilder& builder, const std::string& id, const std::string& caption,
                int64_t value, int64_t minimum, int64_t maximum,
                std::function<void(int64_t)> changed) {
    UField* field = builder.Field(id, caption, std::to_string(value));
    auto current = std::make_shared<int64_t>(value);
    QPointer<UField> guard(field);
    auto commit = [guard, current, minimum, maximum, changed] {
        if (!guard)
            return;
        const StepperTake take = StepperTake::Of(guard->Text(), *current, minimum, maximum);
        if (guard->Text() != take.text)
            guard->SetText(take.text);
        if (take.value) {
            *current = *take.value;
            changed(*take.value);
        }
    };
    field->Numeric(id, 1.0, nullptr, commit);
    if (QLineEdit* line = field->LineEditor())
        QObject::connect(line, &QLineEdit::editingFinished, field, commit);
    field->setFixedWidth(96);
    return field;
}

// A dragged column width: whole pixels (halves to even), within what the remembered widths
// take.
double GripWidth(double to) {
    if (!std::isfinite(to))
        return 150;
    return std::clamp(std::nearbyint(to), ListColumns::kMinWidth, ListColumns::kMaxWidth);
}

// Keeps a grip where `at` puts it, above its neighbours, whenever the widget it belongs to
// is laid out anew.
class PinnedGrip final : public QObject {
  public:
    using At = std::function<QPoint(const QWidget& watched, const QWidget& grip)>;
    PinnedGrip(QWidget* watched, QWidget* grip, At at) : QObject(watched), grip_(grip), at_(std::move(at)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && grip_)
            EventGuard::Run("grip place", [&] {
                grip_->move(at_(*static_cast<QWidget*>(watched), *grip_));
                grip_->raise();
            });
        return false;
    }

  private:
    QPointer<QWidget> grip_;
    At at_;
};

UDaduz* Text(UiBuilder& builder, const std::string& id, const std::string& text,
             std::string_view role = "") {
    UDaduz* label = builder.Daduz(id, text, role);
    return label;
}

// A quantity's problem as its tooltip; empty without one.
QString ProblemTip(const std::optional<std::string>& problem) {
    if (!problem)
        return {};
    QString tip = QString::fromStdString(Shown(*problem));
    if (!tip.isEmpty())
        tip[0] = tip[0].toUpper();
    return tip;
}

}  // namespace

PrintMode::PrintMode(PrintModeHost host) : host_(std::move(host)), pages_(host_.Prepare) {
    QueuePrinterSettings::Parts parts;
    parts.Builder = host_.Builder;
    parts.SettingsPath = host_.PrinterSettings.empty() ? Paths::At(PrinterSettingsStore::kFile)
                                                       : host_.PrinterSettings;
    parts.JournalPath = host_.Journal.empty() ? Paths::At(PrintJournal::kFile) : host_.Journal;
    parts.Transport = host_.Transport;
    parts.Owner = [this]() -> UiWindow& {
        if (on_ && screen_)
            return *screen_;
        return *host_.Main;
    };
    // Posted: the press that asks for it belongs to the content the rebuild replaces.
    parts.Refresh = [this, alive = alive_] {
        QTimer::singleShot(0, host_.Main, [this, alive] {
            if (*alive && on_)
                BuildQueue();
        });
    };
    // A press on «Проверить связь» asks the printer afresh, never the answer of a check
    // begun before it.
    parts.CheckLink = [this, alive = alive_] {
        QTimer::singleShot(0, host_.Main, [this, alive] {
            if (!*alive || !on_)
                return;
            if (const std::optional<PrintTarget> target = QueueTarget())
                Start(CheckLink(*target, true));
        });
    };
    settings_ = std::make_unique<QueuePrinterSettings>(std::move(parts));
    // The panel lives as long as the window; each print screen borrows it.
    InterfaceStyles& styles = host_.Builder->Styles();
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(DesignKit::Divider(styles, false));
    auto* grid = new QWidget;
    host_layout_ = new QVBoxLayout(grid);
    host_layout_->setContentsMargins(0, 0, 0, 0);
    host_layout_->setSpacing(0);
    column->addWidget(grid, 1);
    panel_ = new TokenBox(styles, "Panel", std::nullopt, 0, inner);
    panel_->hide();
}

PrintMode::~PrintMode() {
    *alive_ = false;
    if (screen_ && !screen_->HasClosed()) {
        if (panel_)
            panel_->setParent(nullptr);
    }
    screen_.reset();
    retired_.reset();
    delete panel_.data();
}

QtWindow* PrintMode::Screen() const {
    return on_ && screen_ ? dynamic_cast<QtWindow*>(screen_.get()) : nullptr;
}

void PrintMode::Toggle() {
    if (!on_) {
        Enter();
        return;
    }
    if (screen_)
        screen_->Close();
}

void PrintMode::Enter() {
    if (!host_.LabelOpen || !host_.LabelOpen())
        return;
    if (host_.EndInline && !host_.EndInline())
        return;
    if (!panel_)
        return;
    if (host_.ApplyFields)
        host_.ApplyFields();
    accepted_.clear();
    on_ = true;
    loading_ = true;
    pages_.Forget();
    tally_.Forget();
    // Quantities start by hand unless the current label's table gives them by a column.
    state_.mode = "hand";
    state_.column.clear();
    quantitiesChosen_ = false;
    awaited_.clear();
    tabs_ = ReadTabs();
    ChooseQuantities();

    targets_ = host_.Targets ? host_.Targets() : std::vector<PrintTarget>();
    const PrintScreenSize size = PrintScreenSize::For(static_cast<int32_t>(host_.Main->width()),
                                                      static_cast<int32_t>(host_.Main->height()));
    retired_.reset();
    screen_ = Dialogs::Create(host_.Builder->Context(), kWindowId, kTitle, false, size.width,
                              size.height);
    auto* window = dynamic_cast<QtDialogWindow*>(screen_.get());
    if (!window) {
        screen_.reset();
        on_ = loading_ = false;
        throw std::logic_error("the print screen needs the toolkit's windows");
    }
    window->SetMinimum(PrintScreenSize::kMinWidth, PrintScreenSize::kMinHeight);
    window->SetWidth(size.width);
    window->SetHeight(size.height);
    window->SetTag(kWindowId);
    panel_->setParent(nullptr);
    panel_->show();
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DataWindowChrome::Wrap(*window, *host_.Builder, kWindowId, kTitle, panel_, false));
    settings_->Opened(*window);
    // A new screen is made whole: nothing of the last one's content is kept.
    DropScreen();
    UiWindow* opened = screen_.get();
    window->OnClosed([this, alive = alive_, opened](UiWindow&, const std::any&) {
        if (*alive)
            Closed(opened);
    });
    // The tables are checked first: a check that needs no wait (no table to check) builds the
    // screen itself, once; until a longer one ends the screen shows what it has.
    if (Screen() == window)
        Start(RefreshSources(window));
    if (on_ && loading_ && screen_.get() == opened)
        BuildQueue();
    if (host_.Changed)
        host_.Changed();
    Start([](PrintMode& mode, std::shared_ptr<bool> alive, UiWindow& shown, UiWindow& owner) -> Task<void> {
        try {
            Task<bool> presented = AdditionalWindows::OpenAdditionalDialog<bool>(shown, owner);
            co_await std::move(presented);
        } catch (const OperationCancelled&) {
        } catch (...) {
            if (*alive)
                mode.Report(std::current_exception());
        }
    }(*this, alive_, *window, *host_.Main));
}

namespace {

std::string AwaitedKey(const JsonValue& source, const JsonValue& document) {
    return TextOf(document, "id") + "|" + TextOf(source, "id") + "|" + TextOf(source, "sha256");
}

}  // namespace

void PrintMode::ChooseQuantities() {
    if (quantitiesChosen_ || !pendingReads_.empty())
        return;
    quantitiesChosen_ = true;
    if (!host_.CurrentTab)
        return;
    const std::string tab = host_.CurrentTab();
    for (const QueueTab& each : tabs_) {
        if (each.id != tab || !each.doc || !each.source || !each.table)
            continue;
        std::shared_ptr<PrintChoices> choices =
            PrintTable::ChoicesFor(choices_[tab], *each.doc, *each.source, *each.table);
        const std::vector<std::string>& columns = each.table->Columns();
        if (choices->CopiesMode != "row" &&
            std::find(columns.begin(), columns.end(), choices->CopiesColumn) != columns.end()) {
            state_.mode = "col";
            state_.column = choices->CopiesColumn;
        }
    }
}

Task<void> PrintMode::AwaitTables() {
    std::shared_ptr<bool> alive = alive_;
    awaitingTables_ = true;
    IOutputData* data = host_.Data ? host_.Data() : nullptr;
    // One wait for all: the reads run side by side on the pool.
    std::vector<Task<std::optional<TableData>>> reads;
    std::vector<std::string> keys;
    if (data)
        for (const auto& [source, document] : pendingReads_) {
            reads.push_back(data->ReadTableAsync(source, document));
            keys.push_back(AwaitedKey(source, document));
        }
    std::map<std::string, std::optional<TableData>> got;
    try {
        for (size_t i = 0; i < reads.size(); ++i)
            got[keys[i]] = co_await std::move(reads[i]);
    } catch (const OperationCancelled&) {
        // The window's data went; a later opening waits afresh.
        if (*alive)
            awaitingTables_ = false;
        co_return;
    } catch (...) {
        if (!*alive)
            co_return;
        Report(std::current_exception());
    }
    if (!*alive)
        co_return;
    awaitingTables_ = false;
    pendingReads_.clear();
    awaited_ = std::move(got);
    // The reads are keyed by label, data set and digest: a screen opened again while they
    // ran takes them too, and a closed one takes nothing.
    if (on_ && screen_)
        BuildQueue();
}

void PrintMode::Closed(UiWindow* window) {
    if (!screen_ || screen_.get() != window)
        return;  // an older screen
    on_ = false;
    loading_ = false;
    if (panel_) {
        panel_->hide();
        panel_->setParent(nullptr);
    }
    // The window is still inside its close; it goes at the next opening or with print mode.
    retired_ = std::move(screen_);
    // Its content goes once the close is over rather than at the next opening, which has
    // enough to do.
    QTimer::singleShot(0, host_.Main, [this, alive = alive_] {
        if (*alive && !on_)
            DropScreen();
    });
    if (host_.Changed)
        host_.Changed();
    if (host_.Main)
        host_.Main->Activate();
}

Task<void> PrintMode::RefreshSources(UiWindow* window) {
    std::shared_ptr<bool> alive = alive_;
    auto current = [this, alive, window] { return *alive && screen_ && screen_.get() == window && on_; };
    try {
        std::vector<JsonValue> documents;
        if (host_.Tabs)
            for (const auto& [id, doc] : host_.Tabs())
                if (doc)
                    documents.push_back(*doc);
        if (host_.RefreshTables) {
            Task<bool> checking = host_.RefreshTables(*window, current, std::move(documents), &accepted_);
            const bool go = co_await std::move(checking);
            if (!go && current()) {
                screen_->Close();
                co_return;
            }
        }
    } catch (const OperationCancelled&) {
    } catch (...) {
        if (*alive)
            Report(std::current_exception());
    }
    if (!current())
        co_return;
    loading_ = false;
    BuildQueue();
}

std::vector<QueueTab> PrintMode::ReadTabs() {
    std::vector<QueueTab> tabs;
    if (!host_.Tabs)
        return tabs;
    IOutputData* data = host_.Data ? host_.Data() : nullptr;
    std::vector<JsonValue> library;
    if (data)
        library = data->Library();
    pendingReads_.clear();
    for (auto& [id, doc] : host_.Tabs()) {
        QueueTab tab;
        tab.id = id;
        tab.doc = doc;
        if (doc && data) {
            std::optional<JsonValue> chosen =
                DataPanelState::ChosenSource(data->Sources(TextOf(*doc, "id")), library);
            if (chosen) {
                tab.source = std::make_shared<const JsonValue>(*chosen);
                // Read on the pool when not at hand: the screen waits for it, the loop not.
                bool pending = false;
                tab.table = data->ReadTableIfReady(*chosen, *doc, pending);
                if (pending) {
                    if (const auto got = awaited_.find(AwaitedKey(*chosen, *doc)); got != awaited_.end())
                        tab.table = got->second;
                    else
                        pendingReads_.emplace_back(*chosen, *doc);
                }
                if (tab.table)
                    tab.currentRow = data->CurrentRow(*doc, *tab.table);
            }
        }
        tabs.push_back(std::move(tab));
    }
    return tabs;
}

void PrintMode::Report(const std::exception_ptr& failure) {
    if (host_.Error)
        host_.Error(failure);
}

void PrintMode::BuildQueue() {
    if (!on_ || !host_layout_)
        return;
    try {
        tabs_ = ReadTabs();
        if (!pendingReads_.empty()) {
            // No queue of rows it cannot know yet: a quiet wait until the tables are in, a
            // queue screen aside meanwhile to be brought up to date when they are.
            LetGo(std::exchange(entries_, {}));
            ++entriesBuild_;
            ids_.reset();
            LetGo(std::exchange(shorts_, {}));
            copies_.touched.reset();
            current_ = -1;
            ParkScreen();
            root_ = BusySpinner::Line(*host_.Builder, "print.reading", DataCards::kTableReading);
            host_layout_->addWidget(root_, 1, Qt::AlignCenter);
            if (!awaitingTables_)
                Start(AwaitTables());
            return;
        }
        ChooseQuantities();
        const std::string currentTab = host_.CurrentTab ? host_.CurrentTab() : std::string();
        int32_t current = -1;
        for (size_t i = 0; i < tabs_.size(); ++i)
            if (tabs_[i].id == currentTab)
                current = static_cast<int32_t>(i);
        if (state_.source.size() > 4 && state_.source.starts_with("ship:") && !BuildShipments)
            state_.source = "tabs";
        if (RowsOnPool(current))
            return;
        // The last build's entries go back to the model, which keeps them when only their
        // copies can have changed; then their ids and keys stand too.
        const QueueDaduz* before = entries_.data();
        const size_t count = entries_.size();
        ++entriesBuild_;
        entries_ = QueueModel::QueueLabels(
            state_, tabs_, current,
            [this](const QueueTab& tab) {
                return PrintTable::ChoicesFor(choices_[tab.id], *tab.doc, *tab.source, *tab.table);
            },
            std::move(entries_), &copies_);
        const bool kept = count > 0 && entries_.data() == before && entries_.size() == count &&
                          shorts_.size() == count;
        if (!kept)
            ids_.reset();
        tally_.Update(state_, entries_, kept, copies_);
        current_ = QueueModel::PickCurrent(state_, entries_, currentTab, current_);
        columns_ = QueueColumns::Of(state_, entries_, current_);
        if (!kept) {
            shorts_.clear();
            shorts_.reserve(entries_.size());
            // An entry's short id is a digest: kept from the last builds rather than made
            // again for every row at every change; the memory holds no more than a few
            // screens' ids.
            if (shortIds_.size() > 4 * entries_.size() + 1024)
                shortIds_.clear();
            std::string scratch;
            for (const QueueDaduz& entry : entries_) {
                const std::string& id = entry.IdOf(scratch);
                auto found = shortIds_.find(id);
                if (found == shortIds_.end())
                    found = shortIds_.emplace(id, WindowKit::Short(id)).first;
                shorts_.push_back(found->second);
            }
            std::vector<std::string> lines, products;
            lines.reserve(shorts_.size());
            products.reserve(shorts_.size());
            for (const std::string& id : shorts_) {
                lines.push_back(std::string(kPrefix) + "line." + id);
                products.push_back(std::string(kPrefix) + "product." + id);
            }
            lineKeys_ = RecycledRowsLayout::MakeKeys(std::move(lines));
            productKeys_ = RecycledRowsLayout::MakeKeys(std::move(products));
        }
        // The old screen goes at once, so its ids are free for the new one; every rebuild is
        // posted or comes from outside the screen, never from inside one of its handlers. A
        // queue screen stays a queue screen: it is brought up to date in place.
        const bool ship = state_.source.starts_with("ship:") && BuildShipments;
        if (!ship && !entries_.empty() && parts_.Whole()) {
            const bool parked = parked_;
            if (parked) {
                delete root_.data();
                root_ = std::exchange(parked_, nullptr);
                host_layout_->addWidget(root_, 1);
            }
            const HeldPaint held(root_);
            RefreshQueue();
            if (parked)
                root_->show();
        } else {
            DropScreen();
            root_ = ship ? BuildShipments() : Queue();
            const HeldPaint held(root_);
            host_layout_->addWidget(root_, 1);
        }
        // The same entries leave the same styles behind.
        if (!kept) {
            std::vector<std::string> live;
            live.reserve(shorts_.size());
            for (const std::string& id : shorts_)
                live.push_back(std::string(kPrefix) + "on." + id);
            host_.Builder->Styles().PruneDynamic(std::string(kPrefix) + "on.", live);
        }
    } catch (...) {
        Report(std::current_exception());
    }
}

namespace {

// A table of more rows than this has its queue's rows made on the pool.
constexpr size_t kPooledRows = 4096;

// The rows of a table's queue and what the screen keys them by, made off the interface
// thread from copies.
struct PooledRows {
    std::vector<QueueDaduz> entries;
    QueueCopies copies;
    PrintChoices choices;  // as the build prepared them
    QueueTally tally;      // counted and indexed
    int32_t current = -1;  // the place of the current row
    std::vector<std::string> shorts;
    std::shared_ptr<const std::vector<std::string>> ids;  // the entries' ids, in entry order
    std::shared_ptr<const RecycledRowsLayout::KeySet> lines;
    std::shared_ptr<const RecycledRowsLayout::KeySet> products;
    std::set<std::string, std::less<>> live;
};

}  // namespace

bool PrintMode::RowsOnPool(int32_t current) {
    if (current < 0 || static_cast<size_t>(current) >= tabs_.size())
        return false;
    const QueueTab& tab = tabs_[static_cast<size_t>(current)];
    if (!tab.doc || !tab.source || !tab.table || tab.table->Rows().size() <= kPooledRows)
        return false;
    QueueModel::FollowSource(state_, TextOf(*tab.source, "id"));
    if (state_.source == "tabs" || state_.source.starts_with("ship:"))
        return false;
    const std::shared_ptr<PrintChoices> choices =
        PrintTable::ChoicesFor(choices_[tab.id], *tab.doc, *tab.source, *tab.table);
    // The rows of this very table are at hand: the rebuild keeps them, unless every row's
    // copies are worked out anew from the quantity column (at 100,000 rows, on this thread,
    // each way held the window for 30 ms).
    // An ask made over another count of rows is gone with the rows' copies the table's new
    // version cleared.
    std::erase_if(sameAsked_, [&](const SameAsked& asked) {
        return asked.choices.lock() == choices && static_cast<size_t>(asked.rows) != tab.table->Rows().size();
    });
    std::optional<SameAsked> same;
    for (const SameAsked& asked : sameAsked_)
        if (asked.choices.lock() == choices)
            same = asked;
    // With every row's copies to be set, what the column or the rows held before is not read.
    const bool fromColumn = !same && QueueModel::CopiesFromColumn(state_, *choices);
    if (!fromColumn && !same && !entries_.empty() && entries_.front().TabId == tab.id && entries_.front().Table &&
        *entries_.front().Table == *tab.table && entries_.front().Choices == choices)
        return false;
    // They are being made for this quantity mode: the spinner stays. Made for another, they
    // are made again and the older result is dropped when it comes.
    const std::string mode =
        state_.mode + "|" + state_.column + (same ? "|" + std::to_string(same->serial) : std::string());
    if (building_ && buildingTable_ == tab.table && buildingChoices_ == choices && buildingMode_ == mode && root_)
        return true;
    const int64_t key = ++rowBuild_;
    buildingTable_ = tab.table;
    buildingChoices_ = choices;
    buildingMode_ = mode;
    LetGo(std::exchange(entries_, {}));
    ++entriesBuild_;
    ids_.reset();
    LetGo(std::exchange(shorts_, {}));
    current_ = -1;
    ParkScreen();
    root_ = BusySpinner::Line(*host_.Builder, "print.building", "");
    host_layout_->addWidget(root_, 1, Qt::AlignCenter);
    Start(RowsBuilt(key, tab, choices, fromColumn, same));
    return true;
}

Task<void> PrintMode::RowsBuilt(int64_t key, QueueTab tab, std::shared_ptr<PrintChoices> choices,
                                bool fromColumn, std::optional<SameAsked> same) {
    std::shared_ptr<bool> alive = alive_;
    UiWindow* window = screen_.get();
    // Rows whose copies are all worked out from the column read none of their own copies: a
    // hundred thousand of them are neither copied for the build nor compared after it.
    const auto before = std::make_shared<const PrintChoices>(
        fromColumn ? choices->WithoutRowCopies() : *choices);
    // Without the entries' kept states: a run of 100,000 rows leaves as many.
    const QueueState state = QueueRunRules::Settings(state_);
    building_ = true;
    std::shared_ptr<PooledRows> built;
    try {
        // The choices are read from the copy only; the shared ones are pointed at, never read.
        Task<std::shared_ptr<PooledRows>> making = Background([state, tab, before, choices, same] {
            auto out = std::make_shared<PooledRows>();
            auto copy = std::make_shared<PrintChoices>(*before);
            if (same) {
                copy->CopiesMode = "row";
                copy->RowCopies.Fill(same->rows, same->copies);
            }
            out->entries = QueueModel::RowEntries(state, tab, copy, {}, &out->copies, true);
            out->choices = std::move(*copy);
            for (QueueDaduz& entry : out->entries)
                entry.Choices = choices;
            // What follows from the rows is made at once: their tally beside their ids in
            // parts, then the three sets of ids. A hundred thousand rows take a fifth of a
            // second one piece after another.
            const size_t count = out->entries.size();
            constexpr size_t kIdsPart = 8192;
            out->shorts.resize(count);
            auto ids = std::make_shared<std::vector<std::string>>(count);
            std::vector<std::string> lines(count), products(count);
            ParallelFor(1 + (count + kIdsPart - 1) / kIdsPart, [&](size_t part) {
                if (part == 0) {
                    out->tally = QueueTally::Of(state, out->entries);
                    out->tally.Index(out->entries);
                    for (size_t i = 0; i < count && out->current < 0; ++i)
                        if (out->entries[i].Row == state.currentRow)
                            out->current = static_cast<int32_t>(i);
                    return;
                }
                std::string scratch;
                for (size_t i = (part - 1) * kIdsPart; i < std::min(count, part * kIdsPart); ++i) {
                    (*ids)[i] = out->entries[i].IdOf(scratch);
                    out->shorts[i] = WindowKit::Short(out->entries[i].Key);
                    lines[i] = std::string(kPrefix) + "line." + out->shorts[i];
                    products[i] = std::string(kPrefix) + "product." + out->shorts[i];
                }
            });
            ParallelFor(3, [&](size_t set) {
                if (set == 0) {
                    out->lines = RecycledRowsLayout::MakeKeys(std::move(lines));
                    return;
                }
                if (set == 1) {
                    out->products = RecycledRowsLayout::MakeKeys(std::move(products));
                    return;
                }
                // The live ids share their prefix: ordered by what follows it, they join the
                // set at its end, instead of each insert comparing the prefix down the tree.
                std::vector<const std::string*> order;
                order.reserve(out->shorts.size());
                for (const std::string& id : out->shorts)
                    order.push_back(&id);
                std::sort(order.begin(), order.end(),
                          [](const std::string* a, const std::string* b) { return *a < *b; });
                const std::string on = std::string(kPrefix) + "on.";
                for (const std::string* id : order)
                    out->live.emplace_hint(out->live.end(), on + *id);
            });
            out->ids = std::move(ids);
            return out;
        });
        built = co_await std::move(making);
    } catch (...) {
        if (!*alive)
            co_return;
        if (key == rowBuild_) {
            building_ = false;
            buildingTable_.reset();
            buildingChoices_.reset();
        }
        Report(std::current_exception());
        co_return;
    }
    if (!*alive)
        co_return;
    // Freed on the pool when it is dropped or replaced: a hundred thousand rows take a
    // while to free.
    auto release = [](std::shared_ptr<PooledRows> rows) {
        if (rows)
            Executor::Pool().Post([rows = std::move(rows)]() mutable { rows.reset(); });
    };
    if (key != rowBuild_) {
        release(std::move(built));
        co_return;  // a later build took over
    }
    building_ = false;
    buildingTable_.reset();
    buildingChoices_.reset();
    // A screen closed meanwhile, or choices changed while the rows were made: built again.
    const bool changed = fromColumn ? !choices->SameButRowCopies(*before) : !(*choices == *before);
    if (!on_ || !screen_ || screen_.get() != window || changed) {
        release(std::move(built));
        if (on_ && screen_ && screen_.get() == window)
            BuildQueue();
        co_return;
    }
    // Swapped, not copied: the choices the rows were made with may hold every row's copies;
    // what they replace goes with the rest on the pool.
    std::swap(*choices, built->choices);
    if (same)
        std::erase_if(sameAsked_, [&](const SameAsked& asked) { return asked.serial == same->serial; });
    LetGo(std::exchange(entries_, std::move(built->entries)));
    ++entriesBuild_;
    ids_ = std::move(built->ids);
    // Counted on the pool with the state the build began with; the next build brings it to
    // the switches changed since.
    std::swap(tally_, built->tally);
    current_ = built->current;
    LetGo(std::exchange(shorts_, std::move(built->shorts)));
    LetGo(std::exchange(lineKeys_, std::move(built->lines)));
    LetGo(std::exchange(productKeys_, std::move(built->products)));
    LetGo(std::exchange(copies_, std::move(built->copies)));
    // The stamp is of the very choices swapped in, and nothing writes them before the
    // build below: it compares no row.
    copies_.touched.emplace();
    LetGo(host_.Builder->Styles().PruneDynamicLive(std::string(kPrefix) + "on.", std::move(built->live)));
    release(std::move(built));
    BuildQueue();
}

Task<void> PrintMode::AllSwitched() {
    std::shared_ptr<bool> alive = alive_;
    allRunning_ = true;
    const bool target = *allTarget_;
    const std::shared_ptr<const std::vector<std::string>> ids = ids_;
    SwitchMap from = state_.switches;
    SwitchMap made;
    try {
        // Named, not a temporary of the co_await: this compiler destroys those twice.
        Task<SwitchMap> making = Background([from, ids, target] {
            SwitchMap out = from;
            out.SetAll(*ids, target);
            return out;
        });
        made = co_await std::move(making);
    } catch (...) {
        if (!*alive)
            co_return;
        allRunning_ = false;
        allTarget_.reset();
        Report(std::current_exception());
        co_return;
    }
    if (!*alive)
        co_return;
    allRunning_ = false;
    // Pressed again meanwhile: made again for the later press, over the switches as they
    // stand now.
    if (allTarget_ != target) {
        LetGo(std::move(made));
        if (allTarget_ && ids_)
            Start(AllSwitched());
        else
            allTarget_.reset();
        co_return;
    }
    allTarget_.reset();
    // Every id switched as pressed; the switches turned since the press come after it and
    // are laid over its result.
    const uint64_t pressed = made.Version();
    made.LayOver(from, state_.switches);
    SwitchMap old = std::exchange(state_.switches, std::move(made));
    // The rows the ids were taken from: counted at once as pressed, not looked up one by
    // one; the next update takes the ids laid over.
    if (ids == ids_)
        tally_.SwitchAll(entries_, target, pressed);
    // Freed on the pool.
    LetGo(std::make_pair(std::move(old), std::move(from)));
    Refresh();
}

bool PrintMode::QueueParts::Whole() const {
    return bar && labelsHead && productHead && products && side && footer && labelLines && productLines;
}

void PrintMode::DropScreen() {
    delete root_.data();
    delete parked_.data();
    parts_ = {};
}

void PrintMode::ParkScreen() {
    if (parked_ || !root_ || !parts_.Whole()) {
        // A spinner, or a screen that is not a queue: it goes, a screen set aside stays.
        delete root_.data();
        if (!parked_)
            parts_ = {};
        return;
    }
    // A stepper that has the focus takes its text as it leaves it here: into the choices
    // before the build copies them, with its refresh posted.
    host_layout_->removeWidget(root_);
    root_->hide();
    parked_ = std::exchange(root_, nullptr);
}

void PrintMode::RefreshQueue() {
    // Each part goes before it is made again, so its ids are free for the new one.
    auto remake = [](QPointer<QWidget>& part, const std::function<QWidget*()>& make) {
        QWidget* old = part;
        auto* layout = qobject_cast<QBoxLayout*>(old->parentWidget()->layout());
        if (!layout)
            throw std::logic_error("a print screen part outside its column");
        const int at = layout->indexOf(old);
        delete old;
        part = make();
        layout->insertWidget(at, part);
    };
    remake(parts_.bar, [this] { return Bar(); });
    remake(parts_.labelsHead, [this] { return LabelsHead(); });
    remake(parts_.productHead, [this] { return ProductHead(); });
    SetLines();
    remake(parts_.side, [this] {
        QWidget* side = Side();
        side->setFixedWidth(330);
        return side;
    });
    remake(parts_.footer, [this] { return Footer(); });
}

QWidget* PrintMode::Queue() {
    InterfaceStyles& styles = host_.Builder->Styles();
    parts_ = {};
    auto* root = new QWidget;
    auto* rows = new QVBoxLayout(root);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    if (entries_.empty()) {
        if (state_.source != "tabs") {
            auto* strip = new QWidget;
            strip->setFixedHeight(46);
            auto* line = new QHBoxLayout(strip);
            line->setContentsMargins(14, 0, 14, 0);
            line->addWidget(Picker());
            line->addStretch(1);
            rows->addWidget(strip);
            rows->addWidget(DesignKit::Divider(styles, false));
        }
        rows->addWidget(PrintTableControls::PrintEmpty(
                            *host_.Builder,
                            state_.source == "tabs" ? "Нет открытой этикетки." : "Магазин не подключён",
                            [this, alive = alive_] {
                                QTimer::singleShot(0, host_.Main, [this, alive] {
                                    if (*alive && on_)
                                        Toggle();
                                });
                            }),
                        1);
        return root;
    }
    auto* middle = new QWidget;
    auto* columns = new QHBoxLayout(middle);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    auto* main = new QWidget;
    auto* mainRows = new QVBoxLayout(main);
    mainRows->setContentsMargins(0, 0, 0, 0);
    mainRows->setSpacing(0);
    parts_.bar = Bar();
    mainRows->addWidget(parts_.bar);
    mainRows->addWidget(DesignKit::Divider(styles, false));
    mainRows->addWidget(DaduzColumn(), 1);
    columns->addWidget(main, 1);
    columns->addWidget(DesignKit::Divider(styles, true));
    parts_.side = Side();
    parts_.side->setFixedWidth(330);
    columns->addWidget(parts_.side);
    rows->addWidget(middle, 1);
    rows->addWidget(DesignKit::Divider(styles, false));
    parts_.footer = Footer();
    rows->addWidget(parts_.footer);
    return root;
}

QWidget* PrintMode::Picker() {
    UiBuilder& builder = *host_.Builder;
    auto* group = new QWidget;
    auto* line = new QHBoxLayout(group);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new TokenText(builder.Styles(), "Text", "Печатать из:", 13), 0, Qt::AlignVCenter);
    WindowKit::Options options{{"tabs", "Открытых вкладок"}};
    const std::string currentTab = host_.CurrentTab ? host_.CurrentTab() : std::string();
    const QueueTab* tab = nullptr;
    for (const QueueTab& each : tabs_)
        if (each.id == currentTab && each.doc)
            tab = &each;
    IOutputData* data = host_.Data ? host_.Data() : nullptr;
    if (tab && data) {
        const std::optional<DaduzChoice> choice = data->Sources(TextOf(*tab->doc, "id"));
        for (const JsonValue& record : data->Library()) {
            const std::string id = TextOf(record, "id");
            bool named = tab->source && TextOf(*tab->source, "id") == id;
            if (choice) {
                named = named || choice->Main == id;
                if (choice->Extra)
                    named = named || std::find(choice->Extra->begin(), choice->Extra->end(), id) !=
                                         choice->Extra->end();
            }
            if (named && !id.empty())
                options.emplace_back(id, Shown(data->SourceName(record)));
        }
    }
    if (ShipSources) {
        std::vector<std::pair<std::string, std::string>> shops = ShipSources();
        if (!shops.empty())
            options.emplace_back("#ship", "Этикетки отправлений");
        for (auto& shop : shops)
            options.push_back(std::move(shop));
    }
    if (std::none_of(options.begin(), options.end(),
                     [&](const auto& option) { return option.first == state_.source; }))
        state_.source = "tabs";
    line->addWidget(WindowKit::Dropdown(builder, std::string(kPrefix) + "source", options, state_.source,
                                        [this](const std::string& chosen) {
                                            if (chosen.size() >= 6 && chosen.starts_with("boxes:")) {
                                                QTimer::singleShot(0, host_.Main, [this, alive = alive_, chosen] {
                                                    if (!*alive)
                                                        return;
                                                    Refresh();
                                                    if (ShowBoxes)
                                                        ShowBoxes(chosen.substr(6));
                                                });
                                                return;
                                            }
                                            if (chosen == state_.source || chosen.starts_with("#"))
                                                return;
                                            state_.source = chosen;
                                            state_.current.clear();
                                            state_.currentRow = -1;
                                            QTimer::singleShot(0, host_.Main, [this, alive = alive_] {
                                                if (*alive)
                                                    Refresh();
                                            });
                                        },
                                        240),
                    0, Qt::AlignVCenter);
    if (!entries_.empty()) {
        const size_t on = OnCount();
        line->addWidget(Text(builder, std::string(kPrefix) + "marked",
                             "· отмечено " + std::to_string(on) + " из " + std::to_string(entries_.size()),
                             "secondary"),
                        0, Qt::AlignVCenter);
    }
    return group;
}

QWidget* PrintMode::Bar() {
    UiBuilder& builder = *host_.Builder;
    auto* bar = new QWidget;
    bar->setMinimumHeight(46);
    auto* grid = new QGridLayout(bar);
    grid->setContentsMargins(14, 0, 14, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    QWidget* picker = Picker();
    grid->addWidget(picker, 0, 0, Qt::AlignVCenter);
    auto* quantity = new QWidget;
    auto* line = new QHBoxLayout(quantity);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(8);
    line->addWidget(new TokenText(builder.Styles(), "Text", "Количество:", 13), 0, Qt::AlignVCenter);
    const WindowKit::Options modes{
        {"hand", "Вручную"}, {"same", "Одинаковое количество"}, {"col", "Из столбца таблицы"}};
    auto later = [this] {
        QTimer::singleShot(0, host_.Main, [this, alive = alive_] {
            if (*alive)
                Refresh();
        });
    };
    line->addWidget(WindowKit::Dropdown(builder, std::string(kPrefix) + "mode", modes, state_.mode,
                                        [this, later](const std::string& chosen) {
                                            state_.mode = chosen;
                                            if (chosen != "col")
                                                state_.column.clear();
                                            later();
                                        },
                                        190),
                    0, Qt::AlignVCenter);
    auto* detail = new QWidget;
    detail->setFixedWidth(230);
    auto* detailLine = new QHBoxLayout(detail);
    detailLine->setContentsMargins(0, 0, 0, 0);
    detailLine->setSpacing(8);
    const QueueDaduz* entry = current_ >= 0 ? &entries_[static_cast<size_t>(current_)] : nullptr;
    if (state_.mode == "same") {
        detailLine->addWidget(Stepper(builder, std::string(kPrefix) + "same", "Одинаковое количество",
                                      state_.same, 1, PrintTable::kMaxCopies,
                                      [this](int64_t value) {
                                          state_.same = value < 2 ? 1 : static_cast<int32_t>(value);
                                      }));
        UButton* apply = builder.Button(
            std::string(kPrefix) + "same.apply", "Применить",
            [this, later] {
                // The rows of a table share its choices: each choices once, not once a row.
                // A large table's rows are listed from the pool: their copies are set there.
                const bool pooled = state_.source != "tabs" && !state_.source.starts_with("ship:");
                std::set<const PrintChoices*> done;
                for (const QueueDaduz& each : entries_) {
                    if (each.Choices && each.Table) {
                        if (!done.insert(each.Choices.get()).second)
                            continue;
                        const auto rows = static_cast<int32_t>(each.Table->Rows().size());
                        if (pooled && each.Table->Rows().size() > kPooledRows) {
                            // A table's latest ask replaces its earlier one.
                            std::erase_if(sameAsked_, [&](const SameAsked& asked) {
                                const auto held = asked.choices.lock();
                                return !held || held == each.Choices;
                            });
                            sameAsked_.push_back({each.Choices, rows, state_.same, ++sameSerial_});
                            continue;
                        }
                        each.Choices->CopiesMode = "row";
                        each.Choices->RowCopies.Fill(rows, state_.same);
                    } else {
                        state_.tabCopies[each.TabId] = state_.same;
                    }
                }
                copies_.touched.reset();
                later();
            },
            std::nullopt, "button", "", 28);
        apply->SetMinWidthValue(96);
        detailLine->addWidget(apply);
    } else if (state_.mode == "col" && entry && entry->Table) {
        const std::vector<std::string>& columns = entry->Table->Columns();
        WindowKit::Options options;
        const bool known = std::find(columns.begin(), columns.end(), state_.column) != columns.end();
        if (!known)
            options.emplace_back("", "Выберите столбец");
        for (const std::string& column : columns)
            options.emplace_back(column, "«" + Shown(column) + "»");
        detailLine->addWidget(WindowKit::Dropdown(builder, std::string(kPrefix) + "column", options,
                                                  known ? state_.column : std::string(),
                                                  [this, later](const std::string& chosen) {
                                                      if (chosen.empty())
                                                          return;
                                                      state_.column = chosen;
                                                      later();
                                                  },
                                                  200));
    } else if (state_.mode == "col") {
        auto* note = new TokenText(builder.Styles(), "TextMuted", "Таблица не подключена. Укажите количество", 12);
        note->SetWrap(true);
        detailLine->addWidget(note);
    }
    detailLine->addStretch(1);
    line->addWidget(detail, 0, Qt::AlignVCenter);
    grid->addWidget(quantity, 0, 2, Qt::AlignVCenter);
    grid->setColumnStretch(1, 1);
    // A narrow bar puts the quantity group under the picker.
    QPointer<QWidget> guardPicker(picker), guardQuantity(quantity);
    QPointer<QGridLayout> guardGrid(grid);
    auto place = [guardPicker, guardQuantity, guardGrid](int width) {
        if (!guardPicker || !guardQuantity || !guardGrid)
            return;
        const bool narrow = guardPicker->sizeHint().width() + guardQuantity->sizeHint().width() + 24 > width;
        guardGrid->removeWidget(guardQuantity);
        if (narrow) {
            guardGrid->addWidget(guardQuantity, 1, 0, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
            guardQuantity->setContentsMargins(0, -8, 0, 0);
        } else {
            guardGrid->addWidget(guardQuantity, 0, 2, 1, 1, Qt::AlignVCenter);
            guardQuantity->setContentsMargins(0, 0, 0, 0);
        }
        guardQuantity->setProperty("daduzNarrow", narrow);
    };
    class Resized final : public QObject {
      public:
        Resized(QWidget* bar, std::function<void(int)> place) : QObject(bar), place_(std::move(place)) {
            bar->installEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Resize)
                place_(static_cast<QWidget*>(watched)->width());
            return false;
        }

      private:
        std::function<void(int)> place_;
    };
    new Resized(bar, place);
    return bar;
}

QWidget* PrintMode::LabelsHead() {
    UiBuilder& builder = *host_.Builder;
    auto* head = new QWidget;
    head->setFixedHeight(40);
    auto* headLine = new QHBoxLayout(head);
    headLine->setContentsMargins(12, 0, 12, 0);
    headLine->setSpacing(10);
    const size_t on = OnCount();
    UButton* all = WindowKit::Check(builder, std::string(kPrefix) + "all", "Выделить все",
                                    on == entries_.size(), [this] {
                                        // A large table's rows came from the pool: so do
                                        // their switches, the press answered by the count.
                                        if (ids_) {
                                            const bool every =
                                                allTarget_ ? *allTarget_ : OnCount() == entries_.size();
                                            allTarget_ = !every;
                                            if (!allRunning_)
                                                Start(AllSwitched());
                                            return;
                                        }
                                        bool every = true;
                                        std::vector<std::string> ids;
                                        ids.reserve(entries_.size());
                                        for (const QueueDaduz& entry : entries_) {
                                            every = every && QueueModel::QueueOn(state_, entry);
                                            ids.push_back(entry.Id());
                                        }
                                        state_.switches.SetAll(std::move(ids), !every);
                                        QTimer::singleShot(0, host_.Main, [this, alive = alive_] {
                                            if (*alive)
                                                Refresh();
                                        });
                                    });
    all->SetMixed(on > 0 && on < entries_.size());
    all->setToolTip("Выделить все / снять все");
    headLine->addWidget(all, 0, Qt::AlignVCenter);
    headLine->addWidget(DesignKit::TableHeading(builder.Styles(), "Этикетка"), 1, Qt::AlignVCenter);
    return head;
}

QWidget* PrintMode::ProductHead() {
    InterfaceStyles& styles = host_.Builder->Styles();
    auto* productHead = new QWidget;
    productHead->setFixedHeight(40);
    auto* productHeadLine = new QHBoxLayout(productHead);
    productHeadLine->setContentsMargins(0, 0, 0, 0);
    productHeadLine->setSpacing(0);
    auto* quantity = DesignKit::TableHeading(styles, "Количество");
    quantity->setContentsMargins(10, 0, 10, 0);
    quantity->setFixedWidth(kQuantityWidth);
    productHeadLine->addWidget(quantity, 0, Qt::AlignVCenter);
    double wide = kQuantityWidth + 24;
    for (size_t i = 0; i < columns_.size(); ++i) {
        productHeadLine->addSpacing(1);
        productHeadLine->addWidget(ColumnHeadCell(columns_[i], i + 1 == columns_.size()), 0, Qt::AlignVCenter);
        wide += ColumnWidth(columns_[i]) + 1;
    }
    productHeadLine->addStretch(1);
    if (parts_.products)
        parts_.products->setMinimumWidth(static_cast<int>(wide));
    return productHead;
}

void PrintMode::SetLines() {
    // The keys the lists showed until now are let go on the pool, once the lists hold the
    // new ones: a hundred thousand keys take a while to free.
    auto before = std::make_pair(parts_.labelLines->Layout().SharedKeys(), parts_.productLines->Layout().SharedKeys());
    auto made = [this](int32_t index) {
        return index >= 0 && static_cast<size_t>(index) < entries_.size() && shorts_.size() == entries_.size();
    };
    parts_.labelLines->Set(
        lineKeys_, [this, made](int32_t index) { return made(index) ? DaduzLine(index) : nullptr; },
        [](const std::vector<std::string>&) {},
        [this, made](int32_t index, QWidget* line) {
            return made(index) && Shows(line, kShapeProperty, LabelShape(index));
        });
    parts_.productLines->Set(
        productKeys_, [this, made](int32_t index) { return made(index) ? ProductLine(index) : nullptr; },
        [](const std::vector<std::string>&) {},
        [this, made](int32_t index, QWidget* line) {
            return made(index) && Shows(line, kShapeProperty, ProductShape(index)) &&
                   Shows(line, kQuantityProperty, QuantityShown(index));
        });
    LetGo(std::move(before));
}

std::string PrintMode::LabelShape(int32_t index) const {
    const QueueDaduz& entry = entries_[static_cast<size_t>(index)];
    const QueuePill pill = QueueModel::QueueStateOf(state_, entry);
    std::string shape = std::to_string(index);
    for (const std::string* part : {&shorts_[static_cast<size_t>(index)], &entry.TabId, &pill.text, &pill.tone,
                                    &pill.background})
        shape.append(1, kPart).append(*part);
    shape.append(1, kPart).append(std::to_string(entry.Row));
    shape.append(1, kPart).append(entry.Id());
    shape.append(1, kPart).append(entry.Name());
    shape.append(1, kPart).append(index == current_ ? "current" : "");
    shape.append(1, kPart).append(QueueModel::QueueOn(state_, entry) ? "on" : "off");
    shape.append(1, kPart).append(QueueReprint && QueueModel::QueueSent(state_, entry) ? "again" : "");
    return shape;
}

std::string PrintMode::ProductShape(int32_t index) const {
    const QueueDaduz& entry = entries_[static_cast<size_t>(index)];
    const int32_t row = QueueColumns::RowOf(entry);
    const bool rows = entry.Table && entry.Choices && row >= 0;
    std::string shape = std::to_string(index);
    shape.append(1, kPart).append(shorts_[static_cast<size_t>(index)]);
    shape.append(1, kPart).append(entry.Id());
    shape.append(1, kPart).append(entry.TabId);
    shape.append(1, kPart).append(std::to_string(row));
    shape.append(1, kPart).append(index == current_ ? "current" : "");
    // A stepper keeps its entry's choices; a plain number is made again when it changes.
    shape.append(1, kPart).append(!rows ? "single" : entry.Choices->CopiesMode == "row" ? "row" : "text");
    shape.append(1, kPart).append(std::to_string(reinterpret_cast<uintptr_t>(entry.Choices.get())));
    for (const QueueColumns::Column& each : columns_) {
        const auto width = widths_.find(each.sourceId + "|" + each.name);
        shape.append(1, kPart).append(each.name);
        shape.append(1, kPart).append(width == widths_.end() ? "" : std::to_string(width->second));
        shape.append(1, kPart).append(QueueColumns::Cell(entry, each.name));
    }
    return shape;
}

std::string PrintMode::QuantityShown(int32_t index) const {
    const QueueDaduz& entry = entries_[static_cast<size_t>(index)];
    const int32_t row = QueueColumns::RowOf(entry);
    if (entry.Table && entry.Choices && row >= 0) {
        const auto [problem, copies] = PrintTable::CopiesOf(*entry.Choices, *entry.Table, row);
        return std::to_string(copies) + kPart + problem.value_or("");
    }
    const auto found = state_.tabCopies.find(entry.TabId);
    return std::to_string(found == state_.tabCopies.end() ? 1 : found->second);
}

QWidget* PrintMode::DaduzColumn() {
    UiBuilder& builder = *host_.Builder;
    InterfaceStyles& styles = builder.Styles();
    // The labels on the left at their own width, the products beside them scrolling
    // sideways on their own; both lists scroll up and down together.
    auto* labels = new QWidget;
    labels->setObjectName(QString::fromStdString(std::string(kPrefix) + "labels"));
    labels->setFixedWidth(static_cast<int>(labelsWidth_));
    auto* rows = new QVBoxLayout(labels);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    parts_.labelsHead = LabelsHead();
    rows->addWidget(parts_.labelsHead);
    rows->addWidget(DesignKit::Divider(styles, false));
    auto* labelsScroll = new UScroll(builder, std::string(kPrefix) + "labels.scroll");
    labelsScroll->setWidgetResizable(true);
    labelsScroll->setFrameShape(QFrame::NoFrame);
    labelsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its bar stays hidden: it follows the products' rows.
    labelsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the lines in view are widgets: a table of many rows stays cheap to rebuild.
    auto lineList = [&builder](UScroll* scroll) {
        auto* inner = new QWidget;
        auto* innerRows = new QVBoxLayout(inner);
        innerRows->setContentsMargins(0, 0, 0, 0);
        innerRows->setSpacing(0);
        auto* lines = new RecycledRowsPanel(builder, true, 0, kDaduzHeight + 1);
        innerRows->addWidget(lines);
        innerRows->addStretch(1);
        scroll->setWidget(inner);
        return lines;
    };
    parts_.labelLines = lineList(labelsScroll);
    rows->addWidget(labelsScroll, 1);

    // The products: the quantity and the data columns.
    auto* body = new QWidget;
    parts_.products = body;
    auto* bodyRows = new QVBoxLayout(body);
    bodyRows->setContentsMargins(0, 0, 0, 0);
    bodyRows->setSpacing(0);
    parts_.productHead = ProductHead();
    bodyRows->addWidget(parts_.productHead);
    bodyRows->addWidget(DesignKit::Divider(styles, false));
    auto* productScroll = new UScroll(builder, std::string(kPrefix) + "rows.scroll");
    productScroll->setWidgetResizable(true);
    productScroll->setFrameShape(QFrame::NoFrame);
    productScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parts_.productLines = lineList(productScroll);
    SetLines();
    bodyRows->addWidget(productScroll, 1);
    auto* sideways = new UScroll(builder, std::string(kPrefix) + "products.sideways");
    sideways->setWidgetResizable(true);
    sideways->setFrameShape(QFrame::NoFrame);
    sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideways->setWidget(body);
    ScrollPair::Vertical(*labelsScroll, *productScroll);

    auto* column = new QWidget;
    auto* parts = new QHBoxLayout(column);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(0);
    parts->addWidget(labels);
    parts->addWidget(DesignKit::Divider(styles, true));
    parts->addWidget(sideways, 1);
    // The labels column's grip lies over the line between the two, at its top; the width
    // holds for the window's life.
    QPointer<QWidget> sized(labels);
    auto* grip = new DataColumnResize(
        builder, std::string(kPrefix) + "labels.resize",
        [sized] { return sized ? static_cast<double>(sized->width()) : kDaduzWidth; },
        [sized](double to) {
            if (sized)
                sized->setFixedWidth(static_cast<int>(std::lround(LabelsWidth(to))));
        },
        nullptr,
        [this, sized](double to) {
            labelsWidth_ = LabelsWidth(to);
            if (sized)
                sized->setFixedWidth(static_cast<int>(std::lround(labelsWidth_)));
        },
        kMinLabels, column);
    grip->setFixedSize(8, 24);
    new PinnedGrip(labels, grip, [](const QWidget& column, const QWidget& pinned) {
        return QPoint(column.x() + column.width() - pinned.width() / 2, 8);
    });
    return column;
}

double PrintMode::LabelsWidth(double width) {
    return std::clamp(std::isfinite(width) ? width : kDaduzWidth, kMinLabels, kMaxLabels);
}

void PrintMode::SelectOnPress(QWidget* box, int32_t index) {
    // A press on a line that nothing else took selects its entry.
    class Press final : public QObject {
      public:
        Press(QWidget* on, std::function<void()> pressed) : QObject(on), pressed_(std::move(pressed)) {
            on->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonRelease)
                pressed_();
            return false;
        }

      private:
        std::function<void()> pressed_;
    };
    const QueueDaduz& entry = entries_[static_cast<size_t>(index)];
    const std::string tab = entry.TabId;
    const int32_t row = entry.Row;
    new Press(box, [this, tab, row, index] {
        QTimer::singleShot(0, host_.Main, [this, alive = alive_, tab, row, index] {
            if (!*alive || !on_)
                return;
            if (row < 0) {
                const std::string currentTab = host_.CurrentTab ? host_.CurrentTab() : std::string();
                if (tab != currentTab && host_.SwitchTab)
                    host_.SwitchTab(tab);
                Refresh();
                return;
            }
            state_.currentRow = row;
            // The pressed line is where the pick looks first.
            current_ = index;
            Refresh();
        });
    });
}

QWidget* PrintMode::ProductLine(int32_t index) {
    InterfaceStyles& styles = host_.Builder->Styles();
    const QueueDaduz& entry = entries_[static_cast<size_t>(index)];
    auto* holder = new QWidget;
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (index > 0)
        stack->addWidget(DesignKit::RowLine(styles, 0, 12));
    auto* body = new QWidget;
    auto* line = new QHBoxLayout(body);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    QWidget* quantity = Quantity(index, holder);
    quantity->setContentsMargins(10, 0, 10, 0);
    line->addWidget(quantity, 0, Qt::AlignVCenter);
    for (const QueueColumns::Column& each : columns_) {
        line->addSpacing(1);
        auto* cell = new TokenText(styles, "Text", Shown(QueueColumns::Cell(entry, each.name)), 13);
        cell->setContentsMargins(10, 0, 10, 0);
        cell->setFixedWidth(static_cast<int>(ColumnWidth(each)));
        cell->setProperty(kColumnProperty, QString::fromStdString(each.name));
        line->addWidget(cell, 0, Qt::AlignVCenter);
    }
    line->addStretch(1);
    auto* box = new TokenBox(styles, index == current_ ? "Soft" : "Panel", std::nullopt, 0, body);
    box->setFixedHeight(kDaduzHeight);
    box->setCursor(Qt::PointingHandCursor);
    stack->addWidget(box);
    SelectOnPress(box, index);
    holder->setProperty(kShapeProperty, QByteArray::fromStdString(ProductShape(index)));
    holder->setProperty(kQuantityProperty, QByteArray::fromStdString(QuantityShown(index)));
    return holder;
}

QWidget* PrintMode::ColumnHeadCell(const QueueColumns::Column& column, bool last) {
    UiBuilder& builder = *host_.Builder;
    const QueueDaduz* entry = current_ >= 0 ? &entries_[static_cast<size_t>(current_)] : nullptr;
    const double width = ColumnWidth(column);
    auto later = [this, alive = alive_] {
        QTimer::singleShot(0, host_.Main, [this, alive] {
            if (*alive)
                Refresh();
        });
    };
    QWidget* head = nullptr;
    // Printing a table's rows, its heads sort and filter them.
    if (state_.source != "tabs" && entry && entry->Table && entry->Choices && entry->Source) {
        const std::string id = entry->Id();
        head = PrintTableControls::ColumnHead(
            builder, column.name, entry->Choices,
            [this, id]() -> const TableData* {
                for (const QueueDaduz& each : entries_)
                    if (each.Id() == id && each.Table)
                        return &*each.Table;
                return nullptr;
            },
            width, later);
    } else {
        head = DesignKit::TableHeading(builder.Styles(), Shown(column.name));
    }
    auto* cell = new QWidget;
    cell->setFixedWidth(static_cast<int>(width));
    cell->setFixedHeight(40);
    cell->setProperty(kColumnProperty, QString::fromStdString(column.name));
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(head, 1, Qt::AlignVCenter);
    if (!entry || !entry->Source || last)
        return cell;
    // The grip over the head's right edge: the column's cells follow the drag, the width is
    // kept when it ends.
    const std::string key = column.sourceId + "|" + column.name;
    const std::string name = column.name;
    QPointer<QWidget> measured(cell);
    auto apply = [this, name](double to) {
        if (!root_)
            return;
        const int px = static_cast<int>(GripWidth(to));
        for (QWidget* each : root_->findChildren<QWidget*>())
            if (each->property(kColumnProperty).toString().toStdString() == name)
                each->setFixedWidth(px);
    };
    auto* grip = new DataColumnResize(
        builder, std::string(kPrefix) + "head.resize." + WindowKit::Short(name),
        [measured] { return measured ? static_cast<double>(measured->width()) : 150.0; }, apply, nullptr,
        [this, key, apply, later](double to) {
            apply(to);
            const double kept = GripWidth(to);
            widths_[key] = kept;
            ListColumns::RememberOne("print-column|" + key, kept);
            later();
        },
        40, cell);
    grip->setFixedSize(8, 22);
    // Right-aligned over the head, 4 past its edge.
    new PinnedGrip(cell, grip, [](const QWidget& head, const QWidget& pinned) {
        return QPoint(head.width() - pinned.width() + 4, (head.height() - pinned.height()) / 2);
    });
    return cell;
}

double PrintMode::ColumnWidth(const QueueColumns::Column& column) {
    const std::string key = column.sourceId + "|" + column.name;
    const auto found = widths_.find(key);
    if (found != widths_.end())
        return found->second;
    const double width = ListColumns::OneWidth("print-column|" + key, 150);
    widths_[key] = width;
    return width;
}

QWidget* PrintMode::Quantity(int32_t index, QWidget* line) {
    UiBuilder& builder = *host_.Builder;
    const QueueDaduz& entry = entries_[static_cast<size_t>(index)];
    const std::string& id = shorts_[static_cast<size_t>(index)];
    const int32_t row = QueueColumns::RowOf(entry);
    auto refresh = [this] {
        QTimer::singleShot(0, host_.Main, [this, alive = alive_] {
            if (*alive)
                Refresh();
        });
    };
    // A typed value is shown by the stepper itself: its line says so, and the rebuild the
    // commit asks for keeps the line (and the focus in it).
    QPointer<QWidget> kept(line);
    auto field = std::make_shared<QPointer<QWidget>>();
    auto typed = [this, kept, field, index](const std::function<bool(const QueueDaduz&)>& same) {
        if (!kept || static_cast<size_t>(index) >= entries_.size() || !same(entries_[static_cast<size_t>(index)]))
            return;
        kept->setProperty(kQuantityProperty, QByteArray::fromStdString(QuantityShown(index)));
        const QueueDaduz& now = entries_[static_cast<size_t>(index)];
        if (*field && now.Table && now.Choices)
            (*field)->setToolTip(
                ProblemTip(PrintTable::CopiesOf(*now.Choices, *now.Table, QueueColumns::RowOf(now)).first));
    };
    QWidget* shown = nullptr;
    if (entry.Table && entry.Choices && row >= 0) {
        const auto [problem, copies] = PrintTable::CopiesOf(*entry.Choices, *entry.Table, row);
        if (entry.Choices->CopiesMode == "row") {
            std::shared_ptr<PrintChoices> choices = entry.Choices;
            shown = Stepper(builder, std::string(kPrefix) + "q." + id, "Количество", copies, 0,
                            PrintTable::kMaxCopies, [this, choices, row, refresh, typed](int64_t value) {
                                choices->RowCopies[row] = static_cast<int32_t>(value);
                                // The rebuild it asks for compares this row, not every row.
                                if (!copies_.touched)
                                    copies_.touched.emplace();
                                copies_.touched->push_back(row);
                                typed([&](const QueueDaduz& now) {
                                    return now.Choices == choices && QueueColumns::RowOf(now) == row;
                                });
                                refresh();
                            });
        } else {
            auto* text = new TokenText(builder.Styles(), problem ? "ErrorText" : "Text",
                                       problem ? "—" : std::to_string(copies), 13);
            shown = text;
        }
        if (problem)
            shown->setToolTip(ProblemTip(problem));
    } else {
        const auto found = state_.tabCopies.find(entry.TabId);
        const int64_t copies = found == state_.tabCopies.end() ? 1 : found->second;
        const std::string tab = entry.TabId;
        shown = Stepper(builder, std::string(kPrefix) + "single." + id, "Количество", copies, 1,
                        PrintTable::kMaxCopies, [this, tab, refresh, typed](int64_t value) {
                            state_.tabCopies[tab] = value < 2 ? 1 : static_cast<int32_t>(value);
                            typed([&](const QueueDaduz& now) {
                                return now.TabId == tab &&
                                       !(now.Table && now.Choices && QueueColumns::RowOf(now) >= 0);
                            });
                            refresh();
                        });
    }
    *field = shown;
    auto* cell = new QWidget;
    cell->setFixedWidth(kQuantityWidth);
    auto* place = new QHBoxLayout(cell);
    place->setContentsMargins(0, 0, 0, 0);
    place->addWidget(shown, 0, Qt::AlignLeft | Qt::AlignVCenter);
    return cell;
}

QWidget* PrintMode::DaduzLine(int32_t index) {
    UiBuilder& builder = *host_.Builder;
    InterfaceStyles& styles = builder.Styles();
    const QueueDaduz& entry = entries_[static_cast<size_t>(index)];
    const std::string id = entry.Id();
    auto* holder = new QWidget;
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (index > 0)
        stack->addWidget(DesignKit::RowLine(styles, 12, 0));
    auto* body = new QWidget;
    auto* line = new QHBoxLayout(body);
    line->setContentsMargins(12, 0, 12, 0);
    line->setSpacing(10);
    // The caption names the switch for assistive tools; the line shows only the box.
    UButton* check = WindowKit::BareCheck(builder, std::string(kPrefix) + "on." + shorts_[static_cast<size_t>(index)], "Печатать",
                                      QueueModel::QueueOn(state_, entry), [this, id] {
                                          const auto found = state_.switches.find(id);
                                          const bool was = found == state_.switches.end() || found->second;
                                          state_.switches[id] = !was;
                                          QTimer::singleShot(0, host_.Main, [this, alive = alive_] {
                                              if (*alive)
                                                  Refresh();
                                          });
                                      });
    line->addWidget(check, 0, Qt::AlignVCenter);
    auto* texts = new QWidget;
    auto* textRows = new QVBoxLayout(texts);
    textRows->setContentsMargins(0, 0, 0, 0);
    textRows->setSpacing(3);
    textRows->addStretch(1);
    textRows->addWidget(builder.Daduz(std::string(kPrefix) + "name." + shorts_[static_cast<size_t>(index)],
                                      Shown(entry.Name()), ""));
    const QueuePill pill = QueueModel::QueueStateOf(state_, entry);
    auto* pillText = new TokenText(styles, pill.tone, pill.text, 12);
    pillText->setToolTip(QString::fromStdString(pill.text));
    // A state is a word or two: it keeps its width, the name above is what is cut.
    pillText->setMinimumWidth(pillText->sizeHint().width());
    auto* pillRow = new QHBoxLayout;
    pillRow->setSpacing(4);
    if (pill.background.empty()) {
        pillRow->addWidget(pillText, 0, Qt::AlignVCenter);
    } else {
        auto* box = new TokenBox(styles, pill.background == "ok" ? "OkBack" : pill.background, std::nullopt, 6,
                                 pillText);
        box->SetPadding(7, 1, 7, 1);
        pillRow->addWidget(box, 0, Qt::AlignVCenter);
    }
    if (QueueReprint && QueueModel::QueueSent(state_, entry))
        pillRow->addWidget(ReprintButton(entry, shorts_[static_cast<size_t>(index)]), 0, Qt::AlignVCenter);
    pillRow->addStretch(1);
    textRows->addLayout(pillRow);
    textRows->addStretch(1);
    line->addWidget(texts, 1);
    // The current line is outlined rather than filled: on "Soft" the gray theme's checkbox
    // blue does not stand out enough.
    auto* box = new TokenBox(styles, "Panel",
                             index == current_ ? std::optional<std::string>("Accent") : std::nullopt, 0, body);
    box->setFixedHeight(kDaduzHeight);
    box->setCursor(Qt::PointingHandCursor);
    stack->addWidget(box);
    SelectOnPress(box, index);
    holder->setProperty(kShapeProperty, QByteArray::fromStdString(LabelShape(index)));
    return holder;
}

QWidget* PrintMode::Side() {
    UiBuilder& builder = *host_.Builder;
    InterfaceStyles& styles = builder.Styles();
    auto* side = new QWidget;
    auto* rows = new QVBoxLayout(side);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QueueDaduz& entry = entries_[static_cast<size_t>(current_)];
    std::string title = entry.Row < 0 ? "Просмотр · " + entry.Name()
                                      : "Просмотр · этикетка " + (entry.Doc ? TextOf(*entry.Doc, "title") : "") +
                                            " с данными " + entry.Article;
    auto* strip = new QWidget;
    strip->setFixedHeight(46);
    auto* stripLine = new QHBoxLayout(strip);
    stripLine->setContentsMargins(14, 0, 14, 0);
    UDaduz* heading = builder.Daduz(std::string(kPrefix) + "side.title", Shown(title), "title");
    stripLine->addWidget(heading, 1, Qt::AlignVCenter);
    rows->addWidget(strip);
    rows->addWidget(DesignKit::Divider(styles, false));

    auto* scroll = new UScroll(builder, std::string(kPrefix) + "side.scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    const int64_t count = std::max<int64_t>(1, entry.Pieces);
    state_.previewStep = std::clamp<int64_t>(state_.previewStep, 0, count - 1);
    auto* picture = new QLabel;
    picture->setAlignment(Qt::AlignCenter);
    picture->setMaximumHeight(220);
    if (host_.Render) {
        try {
            std::optional<std::vector<uint8_t>> png;
            if (entry.CanPrepare() && host_.Prepare) {
                // With the numbering of the whole queue: its switched-on entries when this one
                // is on, else this one alone.
                const size_t at = static_cast<size_t>(current_);
                const std::string id = entry.Id();
                const std::shared_ptr<const QueueSnapshot> snapshot =
                    tally_.On(at) ? pages_.Of(entries_, tally_.PrintedPlaces(), std::make_pair(at, state_.previewStep),
                                              &tally_.AllLabels())
                                  : pages_.Of(entries_, std::vector<size_t>{at}, std::make_pair(at, state_.previewStep));
                const QueuePart* part = snapshot->Part(id);
                if (part && snapshot->Pages &&
                    part->Offset + state_.previewStep < snapshot->Pages->Count())
                    png = host_.Render(
                        snapshot->Pages->Daduz(static_cast<int32_t>(part->Offset + state_.previewStep)), 0);
            } else {
                png = host_.Render(QueueModel::QueueDocument(entry), state_.previewStep);
            }
            QImage image;
            if (png && image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG")) {
                const QImage fitted = image.scaled(QSize(276, 196), Qt::KeepAspectRatio, Qt::SmoothTransformation);
                picture->setPixmap(QPixmap::fromImage(fitted));
            }
        } catch (const InvalidDataError&) {
        } catch (const std::invalid_argument&) {
        } catch (const PraloError&) {
        }
    }
    auto* desk = new TokenBox(styles, "Desk", std::nullopt, 10, picture);
    desk->SetPadding(12, 12, 12, 12);
    column->addWidget(desk);

    const QueueNavigation nav = QueueNavigation::Of(state_, entries_, tally_, static_cast<size_t>(current_));
    auto* navRow = new QWidget;
    auto* navLine = new QHBoxLayout(navRow);
    navLine->setContentsMargins(0, 0, 0, 0);
    navLine->setSpacing(6);
    navLine->addStretch(1);
    const size_t index = static_cast<size_t>(current_);
    auto move = [this, index](int d) {
        QTimer::singleShot(0, host_.Main, [this, alive = alive_, index, d] {
            if (!*alive || !on_ || index >= entries_.size())
                return;
            // The tally counted these entries at the last build: their walk without a
            // look at every row's switch.
            const bool moved = tally_.Size() == entries_.size()
                                   ? QueueNavigation::Move(state_, entries_, tally_, index, d)
                                   : QueueNavigation::Move(state_, entries_, index, d);
            if (moved)
                Refresh();
        });
    };
    UButton* previous = builder.Button(std::string(kPrefix) + "prev", "Предыдущая этикетка",
                                       [move] { move(-1); }, std::string("previous"), "icon");
    previous->setToolTip("Предыдущая этикетка");
    previous->setEnabled(nav.previous);
    navLine->addWidget(previous);
    navLine->addWidget(builder.Daduz(std::string(kPrefix) + "position", nav.text, "secondary"));
    UButton* next = builder.Button(std::string(kPrefix) + "next", "Следующая этикетка",
                                   [move] { move(1); }, std::string("chevron-right"), "icon");
    next->setToolTip("Следующая этикетка");
    next->setEnabled(nav.next);
    navLine->addWidget(next);
    navLine->addStretch(1);
    column->addWidget(navRow);
    column->addWidget(DesignKit::Divider(styles, false));
    column->addWidget(Printer(entry));
    column->addStretch(1);
    scroll->setWidget(content);
    rows->addWidget(scroll, 1);
    return side;
}

QWidget* PrintMode::Footer() {
    UiBuilder& builder = *host_.Builder;
    // Without a join conflict in any entry's table, no switch can make one.
    const QueueFooterText footer = QueueFooterText::Of(
        tally_, tally_.ConflictFree() ? std::nullopt : QueueModel::QueueJoinConflict(state_, entries_));
    auto* bar = new QWidget;
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(14);
    UDaduz* summary = builder.Daduz(std::string(kPrefix) + "summary", footer.summary, "");
    line->addWidget(summary, 1, Qt::AlignVCenter);
    UButton* stepwise = WindowKit::Check(builder, std::string(kPrefix) + "stepwise", "Поочерёдная печать",
                                         state_.stepwise, [this] {
                                             state_.stepwise = !state_.stepwise;
                                             QTimer::singleShot(0, host_.Main, [this, alive = alive_] {
                                                 if (*alive)
                                                     Refresh();
                                             });
                                         });
    stepwise->setToolTip(QString::fromUtf8("Пауза после каждого артикула"));
    line->addWidget(stepwise, 0, Qt::AlignVCenter);
    // The action only hands over: the button goes with the next rebuild while a run goes on.
    UButton* go = builder.Async(
        std::string(kPrefix) + "go", footer.caption,
        [this]() -> Task<void> {
            if (!QueueStart) {
                if (host_.Status)
                    host_.Status(kLater);
                return []() -> Task<void> { co_return; }();
            }
            return Go(CopyPrintable());
        },
        std::nullopt, "primary");
    go->SetHeightValue(32);
    go->SetMinWidthValue(180);
    const bool chosen = QueueTarget().has_value();
    go->setEnabled(footer.startable && chosen);
    if (!chosen)
        go->setToolTip("Выберите принтер");
    settings_->Follow(go, footer.startable && chosen);
    if (QueueRunControl* run = QueueRunControl::Current(); run && run->Begun()) {
        // A run's labels go out: the seller may stop it. The job being handed over goes out
        // whole and nothing after it; once asked, the stop stays asked.
        UButton* stop = builder.Button(
            std::string(kPrefix) + "stop", "Остановить",
            [this, alive = alive_] {
                QueueRunControl* going = QueueRunControl::Current();
                if (!*alive || going == nullptr || going->Stopping())
                    return;
                going->stopped = [this, alive] {
                    if (*alive && host_.Status)
                        host_.Status("Печать остановлена.");
                };
                going->RequestStop();
                // Posted: the rebuild replaces this very button.
                QTimer::singleShot(0, host_.Main, [this, alive] {
                    if (*alive)
                        Refresh();
                });
            },
            std::nullopt, "button", "productDialogSecondary", 32);
        stop->SetMinWidthValue(120);
        stop->setEnabled(!run->Stopping());
        line->addWidget(stop, 0, Qt::AlignVCenter);
    }
    line->addWidget(go, 0, Qt::AlignVCenter);
    return bar;
}

std::optional<PrintTarget> PrintMode::QueueTarget() const {
    for (const PrintTarget& target : targets_)
        if (target.Queue() == printer_ && !printer_.empty())
            return settings_->Applied(target);
    return std::nullopt;
}

void PrintMode::ChoosePrinter(const std::string& queue) {
    printerInitialised_ = true;
    // A choice by hand holds for the size it was made at.
    pickedFor_ = pickerSize_;
    if (queue == printer_)
        return;
    if (settings_->Changed()) {
        Start(settings_->Switch([this, queue] { printer_ = queue; }));
        return;
    }
    printer_ = queue;
    settings_->Forget();
    BuildQueue();
}

QWidget* PrintMode::Printer(const QueueDaduz& entry) {
    std::optional<DaduzSize> size;
    if (entry.Doc) {
        try {
            size = PrintGroups::LabelSize(*entry.Doc);
        } catch (const std::exception&) {
            // A label without its size remembers no printer and gets the model's default one.
        }
    }
    return Printer(size);
}

QWidget* PrintMode::PrinterPicker(double widthMm, double heightMm) {
    const DaduzSize size{widthMm, heightMm};
    // The queue printer is picked once per window; a screen of another label size opened
    // later (a shop's shipments) takes the printer remembered for that size. Unsaved
    // settings of the current printer are not dropped for it.
    if (printerInitialised_ && pickedFor_ != size && !settings_->Changed()) {
        pickedFor_ = size;
        if (const std::optional<PrintTarget> remembered =
                PrintAdapters::Remembered(targets_, false, widthMm, heightMm);
            remembered && remembered->Queue() != printer_) {
            printer_ = remembered->Queue();
            settings_->Forget();
        }
    }
    return Printer(size);
}

QWidget* PrintMode::Printer(std::optional<DaduzSize> size) {
    UiBuilder& builder = *host_.Builder;
    pickerSize_ = size;
    if (!printerInitialised_) {
        printerInitialised_ = true;
        pickedFor_ = size;
        auto offered = [this](const std::optional<std::string>& queue) {
            return queue && std::any_of(targets_.begin(), targets_.end(),
                                        [&](const PrintTarget& t) { return t.Queue() == *queue; });
        };
        // The print window's last job first, so the choice outlives a restart; then the
        // last print of this run, then the printer remembered for the size.
        const std::optional<std::string> preset = host_.PresetPrinter ? host_.PresetPrinter() : std::nullopt;
        const std::optional<std::string> last = host_.LastPrinter ? host_.LastPrinter() : std::nullopt;
        if (offered(preset)) {
            printer_ = *preset;
        } else if (offered(last)) {
            printer_ = *last;
        } else if (size) {
            if (const std::optional<PrintTarget> remembered =
                    PrintAdapters::Remembered(targets_, false, size->Width, size->Height))
                printer_ = remembered->Queue();
        }
    }
    const std::optional<PrintTarget> target = QueueTarget();
    auto* block = new QWidget;
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    auto* line = new QWidget;
    auto* cells = new QHBoxLayout(line);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(8);
    auto* caption = new TokenText(builder.Styles(), "Text", "Принтер", 13);
    caption->setFixedWidth(90);
    cells->addWidget(caption, 0, Qt::AlignVCenter);
    WindowKit::Options options;
    if (!target)
        options.emplace_back("", "Выберите принтер");
    for (const PrintTarget& each : targets_)
        options.emplace_back(each.Queue(), Shown(PrintAdapters::TargetName(each, targets_)));
    UButton* dropdown = WindowKit::Dropdown(
        builder, std::string(kPrefix) + "printer", options, target ? printer_ : std::string(),
        [this](const std::string& chosen) {
            if (chosen.empty())
                return;
            QTimer::singleShot(0, host_.Main, [this, alive = alive_, chosen] {
                if (*alive && on_)
                    ChoosePrinter(chosen);
            });
        },
        160);
    dropdown->setSizePolicy(QSizePolicy::Expanding, dropdown->sizePolicy().verticalPolicy());
    // A long printer name shortens with "…" inside the side's fixed width instead of
    // widening the column past the window's edge.
    dropdown->setMinimumWidth(80);
    cells->addWidget(dropdown, 1);
    // Whether the chosen printer answers, recoloured by the link check.
    auto* dot = new Dot(builder.Styles(), "TextMuted");
    dot->setObjectName(QString::fromStdString(std::string(kPrefix) + "printer.dot"));
    dot->setFixedSize(7, 7);
    dot->setVisible(target.has_value());
    statusDot_ = dot;
    cells->addWidget(dot, 0, Qt::AlignVCenter);
    rows->addWidget(line);
    if (target) {
        UDaduz* link = builder.Daduz(std::string(kPrefix) + "printer.link", "", "secondary");
        linkText_ = link;
        rows->addWidget(link);
        ShowLink(target->Queue());
        Start(CheckLink(*target));
        const DaduzSize shown = size.value_or(DaduzSize{});
        rows->addWidget(settings_->Block(*target, shown.Width, shown.Height));
        // A printer checked before shows its answer at once; the new check follows.
        if (const auto found = links_.find(target->Queue()); found != links_.end())
            settings_->Linked(target->Queue(), found->second);
    }
    return block;
}

void PrintMode::ShowLink(const std::string& queue) {
    auto* link = dynamic_cast<UDaduz*>(linkText_.data());
    const std::optional<PrintTarget> target = QueueTarget();
    if (!link || !target || target->Queue() != queue)
        return;
    std::string text = PrintAdapters::Connection(*target);
    if (text.empty())
        text = "Другое подключение";
    if (target->Direct)
        text += ", этикетки";
    const auto found = links_.find(queue);
    if (found != links_.end())
        text += found->second ? ", не отвечает" : ", готов";
    link->SetText(text);
    if (found != links_.end() && found->second)
        link->setToolTip(QString::fromStdString(Shown(*found->second)));
    if (auto* dot = dynamic_cast<Dot*>(statusDot_.data()); dot && found != links_.end()) {
        dot->SetToken(found->second ? "ErrorText" : "OkText");
        dot->setToolTip(found->second ? "Принтер не отвечает" : "Принтер готов");
    }
}

Task<void> PrintMode::CheckLink(PrintTarget target, bool fresh) {
    if (!host_.Unreachable)
        co_return;
    const std::string queue = target.Queue();
    // One check of a printer at a time. A rebuild while one of the same target runs waits
    // for its answer; a press, or another target behind the name, asks again once it ends,
    // and the answer of the check it overtook is dropped.
    LinkCheck& check = linkChecks_[queue];
    if (check.running && !fresh && check.target == target)
        co_return;
    ++check.wanted;
    check.target = target;
    if (check.running)
        co_return;
    check.running = true;
    std::shared_ptr<bool> alive = alive_;
    std::function<std::optional<std::string>(const PrintTarget&)> unreachable = host_.Unreachable;
    for (;;) {
        const int64_t asked = linkChecks_[queue].wanted;
        const PrintTarget checked = linkChecks_[queue].target;
        std::optional<std::string> problem;
        try {
            Task<std::optional<std::string>> checking =
                Background([unreachable, checked] { return unreachable(checked); });
            problem = co_await std::move(checking);
        } catch (const std::exception& error) {
            problem = error.what();
        }
        if (!*alive)
            co_return;
        LinkCheck& now = linkChecks_[queue];
        if (now.wanted != asked)
            continue;
        now.running = false;
        links_[queue] = problem;
        ShowLink(queue);
        if (queue == printer_)
            settings_->Linked(queue, problem);
        co_return;
    }
}

QWidget* PrintMode::ReprintButton(const QueueDaduz& entry, const std::string& shortId) {
    UButton* again = host_.Builder->Async(
        std::string(kPrefix) + "reprint." + shortId, "Повторить печать",
        // The entry as it is at the press: a kept line outlives the build that made it.
        [this, id = entry.Id()]() -> Task<void> {
            if (QueueReprint)
                for (const QueueDaduz& each : entries_)
                    if (each.Id() == id)
                        return QueueReprint(each);
            return []() -> Task<void> { co_return; }();
        },
        std::string("reset"), "icon");
    again->setToolTip("Повторить печать");
    again->SetWidthValue(28);
    again->SetHeightValue(28);
    again->setFixedSize(28, 28);
    return again;
}

// Made outside a coroutine: GCC 12 mishandles lambdas made inside one. Copied a part at a
// time: 100,000 rows held the window 18 ms. A rebuild meanwhile (a switch, a quantity) is
// copied again, as it then stands.
Task<std::optional<std::vector<QueueDaduz>>> PrintMode::CopyPrintable() {
    std::shared_ptr<bool> alive = alive_;
    return QueueRunRules::CopyPrintable(
        [this, alive]() -> const std::vector<QueueDaduz>* { return *alive && on_ ? &entries_ : nullptr; },
        [this] { return entriesBuild_; },
        [this](const QueueDaduz& entry) { return QueueModel::QueueOn(state_, entry) && entry.CanPrepare(); });
}

Task<void> PrintMode::Go(Task<std::optional<std::vector<QueueDaduz>>> copying) {
    std::shared_ptr<bool> alive = alive_;
    std::optional<std::vector<QueueDaduz>> entries = co_await std::move(copying);
    if (!entries || !*alive || !QueueStart)
        co_return;
    Task<void> starting = QueueStart(std::move(*entries));
    co_await std::move(starting);
}

void PrintMode::RunEnded() {
    pages_.Forget();
    BuildQueue();
}

Task<bool> PrintMode::Leave() {
    if (!on_ || !screen_)
        co_return true;
    UiWindow* window = screen_.get();
    const bool leave = co_await settings_->Release();
    if (!leave || !on_ || screen_.get() != window)
        co_return false;
    window->Close();
    // A screen still open refused its close (a question kept it).
    co_return !(on_ && screen_.get() == window);
}

}  // namespace daduz
