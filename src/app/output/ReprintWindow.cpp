#include "app/output/ReprintWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <map>
#include <mutex>

#include "codes/HonestCodeStore.h"
#include "codes/ReprintDocs.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/PoolFreed.h"
#include "core/culture/PrintClock.h"
#include "core/culture/RussianCulture.h"
#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"
#include "output/ReprintEntries.h"
#include "output/ReprintSearch.h"
#include "output/ReprintTexts.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/ChoiceMark.h"
#include "ui/qt/controls/HoverRow.h"
#include "ui/qt/controls/ListColumnRows.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

using ProductNames = std::map<std::string, std::string>;  // GTIN -> name

// What searches learn of the snapshots, kept for the window's life and shared by the
// searches running on the pool.
struct SnapshotTexts {
    std::mutex Lock;
    std::map<std::string, std::optional<std::string>> Layouts;
    std::map<std::string, std::optional<std::vector<std::string>>> PageCodes;
};

// What a search found: the labels shown of each entry and the entries the job list holds.
struct Filtered {
    std::vector<std::vector<int32_t>> Shown;  // by entry
    std::vector<bool> Listed;                 // by entry
    std::vector<size_t> Rows;                 // the listed entries, in order
    std::shared_ptr<const RecycledRowsLayout::KeySet> Keys;
};

// Everything a search reads, so that it runs on the pool while the window goes on.
struct FilterAsk {
    std::shared_ptr<const std::vector<ReprintEntry>> Entries;
    std::shared_ptr<const ProductNames> Products;
    std::shared_ptr<SnapshotTexts> Texts;
    std::function<std::vector<std::string>(const JsonValue& page)> PageCodes;
    std::string Search;
    std::string Period = "all";
    PrintMoment Today;
    bool Pooled = false;
    std::string Salt;
};

}  // namespace

struct ReprintWindow::State {
    ~State() {
        FreeOnPool(std::move(Entries));
        FreeOnPool(std::move(Found));
        FreeOnPool(std::move(Texts));
        FreeOnPool(std::move(Products));
    }
    UiBuilder* Builder = nullptr;
    ReprintOutput::Context Output;
    std::unique_ptr<UiWindow> Made;
    QPointer<QtDialogWindow> Window;
    std::shared_ptr<const std::vector<ReprintEntry>> Entries = std::make_shared<const std::vector<ReprintEntry>>();
    size_t Current = 0;
    ReprintChoice Chosen;
    std::string Period = "all";
    std::vector<std::pair<std::string, std::string>> Printers;
    std::optional<std::string> LabelPrinter;
    std::string Printer;
    std::shared_ptr<const Filtered> Found;
    uint64_t Asked = 0;  // the last search handed to the pool; older ones land unused
    std::shared_ptr<SnapshotTexts> Texts = std::make_shared<SnapshotTexts>();
    std::shared_ptr<const ProductNames> Products = std::make_shared<const ProductNames>();
    bool Pooled = false;
    std::string Salt;
    std::string Station;
    QPointer<UField> Search;
    QPointer<UButton> PrinterButton;
    QPointer<UButton> Print;
    QPointer<UButton> All;
    QPointer<UButton> None;
    QPointer<UDaduz> Summary;
    QPointer<UDaduz> Note;
    QPointer<RecycledRowsPanel> Jobs;
    QPointer<QVBoxLayout> Labels;
    QPointer<QVBoxLayout> Head;
    // The job rows near the view, by entry: the list makes only those.
    std::map<size_t, QPointer<UButton>> JobRows;
    std::map<int32_t, QPointer<ChoiceMark>> Marks;

    const std::vector<ReprintEntry>& List() const { return *Entries; }
};

namespace {

std::weak_ptr<ReprintWindow::State> open;
// True while an opening waits for the pool's printed codes.
bool loading = false;
// Searches handed to the pool and not landed yet.
int searching = 0;
constexpr double kJobRowHeight = 44;

constexpr std::string_view kCellPrefix = "reprint.daduz.";

// Label rows go at once, so their ids are free for the rows that replace them; the rows
// are never cleared from their own click.
void Clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Runs on the pool; two searches may read the same snapshot, the first to finish keeps it.
std::optional<std::string> LayoutText(SnapshotTexts& texts, const std::string& key) {
    {
        std::lock_guard lock(texts.Lock);
        auto hit = texts.Layouts.find(key);
        if (hit != texts.Layouts.end()) return hit->second;
    }
    std::optional<std::string> text;
    if (std::optional<JsonValue> doc = ReprintDocs::Load(key)) {
        text = ReprintDocs::TitleOf(&*doc);
        if (const JsonValue* elements = doc->Find("elements"); elements && elements->IsArray()) {
            for (const JsonValue& e : elements->Items()) {
                std::string value;
                if (e.IsObject())
                    if (auto slot = DocumentFields::Slot(e)) value = ValueRules::S(e, *slot);
                *text += " " + value;
            }
        }
    }
    std::lock_guard lock(texts.Lock);
    texts.Layouts.emplace(key, text);
    return text;
}

// The codes a marketplace page carries, read once per snapshot.
std::optional<std::vector<std::string>> PageCodes(const FilterAsk& ask, const std::string& key) {
    {
        std::lock_guard lock(ask.Texts->Lock);
        auto hit = ask.Texts->PageCodes.find(key);
        if (hit != ask.Texts->PageCodes.end()) return hit->second;
    }
    std::optional<std::vector<std::string>> codes;
    if (ask.PageCodes)
        if (std::optional<JsonValue> page = ReprintDocs::Load(key)) {
            try {
                codes = ask.PageCodes(*page);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception&) {
                codes.reset();  // a page that does not read finds nothing
            }
        }
    std::lock_guard lock(ask.Texts->Lock);
    return ask.Texts->PageCodes.emplace(key, std::move(codes)).first->second;
}

std::string Product(const ProductNames& products, const ReprintJob& job, const std::string& code) {
    auto parsed = HonestCodeRules::Parse(code, true);
    if (!parsed.Value) return job.Title;
    auto hit = products.find(parsed.Value->Gtin);
    if (hit != products.end() && hit->second != "Название не указано") return hit->second;
    return parsed.Value->Gtin;
}

const std::vector<int32_t>& ShownOf(const ReprintWindow::State& s, size_t entry) {
    static const std::vector<int32_t> none;
    return s.Found && entry < s.Found->Shown.size() ? s.Found->Shown[entry] : none;
}

bool PoolCurrent(const ReprintWindow::State& s) {
    return !s.List().empty() && s.List()[s.Current].Pool();
}

void Paint(ReprintWindow::State& s) {
    for (auto row = s.JobRows.begin(); row != s.JobRows.end();) {
        if (!row->second) {
            row = s.JobRows.erase(row);
            continue;
        }
        row->second->SetSelected(row->first == s.Current);
        ++row;
    }
    for (auto& [position, mark] : s.Marks)
        if (mark) mark->SetChecked(s.Chosen.Has(position));
    const int32_t count = s.List().empty() ? 0 : static_cast<int32_t>(s.List()[s.Current].Job.Labels.size());
    if (s.Summary) s.Summary->SetText(ReprintTexts::Summary(s.Chosen.Size(), count));
    const bool local = !PoolCurrent(s);
    if (s.Print) {
        s.Print->setEnabled(local && s.Chosen.Size() > 0);
        s.Print->setToolTip(local && s.Chosen.Size() == 0 ? QString("Выберите хотя бы одну этикетку") : QString());
    }
    if (s.All) s.All->setEnabled(local);
    if (s.None) s.None->setEnabled(local);
}

// One text cell of a label row, trimmed and centred in its column.
UDaduz* Cell(ReprintWindow::State& s, QtGridLayout* grid, int32_t position, int column, const std::string& text,
             std::string_view role) {
    UDaduz* cell = s.Builder->Daduz(std::string(kCellPrefix) + std::to_string(position) + "." + std::to_string(column),
                                    text, role);
    grid->Add(cell, 0, column, 1, 1, LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
    return cell;
}

void Fill(const std::shared_ptr<ReprintWindow::State>& state) {
    ReprintWindow::State& s = *state;
    Clear(s.Labels);
    if (s.Head) Clear(s.Head);
    s.Marks.clear();
    if (s.Note) s.Note->hide();
    std::vector<std::string> live;
    if (s.List().empty()) {
        s.Builder->Styles().PruneDynamic(std::string(kCellPrefix), live);
        return;
    }
    UiBuilder& builder = *s.Builder;
    const ReprintEntry& entry = s.List()[s.Current];
    const ReprintJob& job = entry.Job;
    const std::vector<int32_t>& shown = ShownOf(s, s.Current);
    std::map<int32_t, const ReprintDaduz*> byPosition;
    for (const ReprintDaduz& label : job.Labels) byPosition[label.Position] = &label;
    // The widths the user set are remembered under the list's id; the column set lives with
    // the header row's holder, which the next fill replaces.
    const ListColumnRows::KeptHeader kept = ListColumnRows::HeaderKept(
        builder, std::string(s.Pooled ? ReprintTexts::kPoolColumnsId : ReprintTexts::kColumnsId),
        s.Pooled ? ReprintTexts::kPoolColumns : ReprintTexts::kColumns, 8, "reprint.columns",
        QMargins(12, 0, 12, 0), 30);
    QtGridLayout* head = ListColumnRows::Grid(kept.Head);
    const std::vector<std::string> titles = ReprintTexts::ColumnTitles(s.Pooled);
    for (size_t c = 0; c < titles.size(); ++c)
        if (!titles[c].empty())
            head->Add(DesignKit::TableHeading(builder.Styles(), titles[c]), 0, int(c), 1, 1,
                      LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
    s.Head->addWidget(kept.Holder);
    std::weak_ptr<ReprintWindow::State> weak = state;
    size_t n = 0;
    for (int32_t position : shown) {
        if (n >= static_cast<size_t>(ReprintTexts::kShownLabels)) break;
        if (n++ > 0) s.Labels->addWidget(DesignKit::RowLine(builder.Styles(), 12, 12));
        const ReprintDaduz& label = *byPosition.at(position);
        const std::vector<std::string> codes = ReprintTexts::CodesOf(label);
        const std::string serials = entry.Pool() ? ReprintTexts::Plain(entry.Shared->Serial) : ReprintTexts::Serials(codes);
        const std::string product =
            ReprintTexts::Plain(entry.Pool() ? job.Title : Product(*s.Products, job, codes.empty() ? "" : codes[0]));
        const std::string at = RussianCulture::Format(ReprintSearch::Local(label.At), "HH:mm");
        QWidget* row = kept.Columns->Row();
        QtGridLayout* grid = ListColumnRows::Grid(row);
        grid->setContentsMargins(0, 0, 0, 0);
        if (!entry.Pool()) {
            auto* mark = new ChoiceMark(builder, false, s.Chosen.Has(position));
            grid->Add(mark, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
            s.Marks[position] = mark;
        }
        const std::string stem = std::string(kCellPrefix) + std::to_string(position) + ".";
        Cell(s, grid, position, 1, std::to_string(position), "secondary");
        Cell(s, grid, position, 2, product, "");
        Cell(s, grid, position, 3, serials, "code");
        Cell(s, grid, position, 4, at, "secondary");
        for (int c = 1; c <= 4; ++c) live.push_back(stem + std::to_string(c));
        if (s.Pooled) {
            Cell(s, grid, position, 5, ReprintTexts::Plain(entry.Pool() ? entry.Shared->Computer : s.Station), "");
            live.push_back(stem + "5");
        }
        QWidget* shownRow = row;
        if (entry.Pool()) {
            row->setAccessibleName(QString::fromStdString("Этикетка " + std::to_string(position) + " " + serials));
            row->setContentsMargins(12, 0, 12, 0);
        } else {
            auto* hover = new HoverRow(
                builder,
                [weak, position] {
                    EventGuard::Run("reprint.label", [&] {
                        auto alive = weak.lock();
                        if (!alive) return;
                        const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
                        alive->Chosen.Click(position, shift, ShownOf(*alive, alive->Current));
                        Paint(*alive);
                    });
                },
                false, false);
            hover->SetContent(row, QMargins(12, 0, 12, 0));
            hover->setAccessibleName(QString::fromStdString("Этикетка " + std::to_string(position) + " " + serials));
            shownRow = hover;
        }
        shownRow->setObjectName(QString::fromStdString("reprint.label." + std::to_string(position)));
        shownRow->setFixedHeight(32);
        s.Labels->addWidget(shownRow);
    }
    s.Labels->addStretch(1);
    builder.Styles().PruneDynamic(std::string(kCellPrefix), live);
    if (shown.size() > static_cast<size_t>(ReprintTexts::kShownLabels) && s.Note) {
        s.Note->SetText(ReprintTexts::MoreNote());
        s.Note->show();
    }
    Paint(s);
}

void DefaultPrinter(ReprintWindow::State& s) {
    const auto isChoice = [&](const std::string& key) {
        return std::any_of(s.Printers.begin(), s.Printers.end(),
                           [&](const auto& c) { return c.first == key; });
    };
    const std::string& own = s.List().empty() ? std::string() : s.List()[s.Current].Job.Printer;
    if (!own.empty() && isChoice(own))
        s.Printer = own;
    else if (s.LabelPrinter && isChoice(*s.LabelPrinter))
        s.Printer = *s.LabelPrinter;
    else
        s.Printer = s.Printers.front().first;
    if (s.PrinterButton)
        for (const auto& [key, text] : s.Printers)
            if (key == s.Printer) s.PrinterButton->SetDaduz(text);
}

// The search over every label of the history; on the pool, from what the ask holds only.
std::shared_ptr<const Filtered> Search(const FilterAsk& ask) {
    const std::vector<ReprintEntry>& entries = *ask.Entries;
    const ReprintSearch::Query query = ReprintSearch::Query::Of(ask.Search);
    std::optional<std::string> digest;
    if (query.Code && ask.Pooled) digest = ReprintEntries::Digest(ask.Salt, query.Text);
    auto found = std::make_shared<Filtered>();
    found->Shown.resize(entries.size());
    found->Listed.resize(entries.size(), false);
    std::vector<std::string> keys;
    const std::string* lastDoc = nullptr;
    std::optional<std::string> lastText;
    for (size_t e = 0; e < entries.size(); ++e) {
        const ReprintEntry& entry = entries[e];
        const ReprintJob& job = entry.Job;
        std::vector<int32_t> positions;
        std::vector<bool> matches;
        const bool in = ReprintSearch::InPeriod(ask.Period, ReprintSearch::Local(job.At), ask.Today);
        if (in && entry.Pool()) {
            const ReprintPoolCode& code = *entry.Shared;
            ReprintSearch::PoolLabel facts{code.Key, code.Gtin, code.Serial, job.Title, code.Computer,
                                           ReprintTexts::Short(code.At)};
            positions.push_back(1);
            matches.push_back(ReprintSearch::MatchPool(query, facts, digest));
        } else if (in) {
            const bool market = job.Id.starts_with("market-");
            for (const ReprintDaduz& label : job.Labels) {
                positions.push_back(label.Position);
                ReprintSearch::LocalLabel facts;
                // The labels of a job mostly share one snapshot: looked up once for a run of them.
                if (!lastDoc || *lastDoc != label.Doc) {
                    lastDoc = &label.Doc;
                    lastText = LayoutText(*ask.Texts, label.Doc);
                }
                facts.LayoutText = lastText;
                // Without a query every label with a snapshot is shown: nothing else is read.
                if (!facts.LayoutText || query.Empty()) {
                    matches.push_back(facts.LayoutText.has_value());
                    continue;
                }
                facts.Title = job.Title;
                facts.Date = RussianCulture::Format(ReprintSearch::Local(label.At), "dd.MM.yyyy");
                facts.Codes = ReprintTexts::CodesOf(label);
                for (const std::string& c : facts.Codes) facts.Products.push_back(Product(*ask.Products, job, c));
                facts.Market = market;
                if (market && facts.Codes.empty() && query.Code && facts.LayoutText)
                    facts.PageCodes = PageCodes(ask, label.Doc);
                matches.push_back(ReprintSearch::Match(query, facts));
            }
        }
        if (in) found->Shown[e] = ReprintSearch::Order(query, positions, matches);
        if (in && (query.Empty() || !found->Shown[e].empty())) {
            found->Listed[e] = true;
            found->Rows.push_back(e);
            keys.push_back("reprint.jobs.row." + std::to_string(e));
        }
    }
    found->Keys = RecycledRowsLayout::MakeKeys(std::move(keys));
    return found;
}

FilterAsk Ask(const ReprintWindow::State& s) {
    FilterAsk ask;
    ask.Entries = s.Entries;
    ask.Products = s.Products;
    ask.Texts = s.Texts;
    ask.PageCodes = s.Output.PageCodes;
    ask.Search = s.Search ? s.Search->Text() : "";
    ask.Period = s.Period;
    ask.Today = PrintClock::Now();
    ask.Pooled = s.Pooled;
    ask.Salt = s.Salt;
    return ask;
}

void Choose(const std::shared_ptr<ReprintWindow::State>& state, size_t entry) {
    state->Current = entry;
    state->Chosen.Clear();
    DefaultPrinter(*state);
    Fill(state);
}

UButton* JobRow(const std::shared_ptr<ReprintWindow::State>& state, size_t e) {
    ReprintWindow::State& s = *state;
    const ReprintJob& job = s.List()[e].Job;
    const int32_t count = static_cast<int32_t>(job.Labels.size());
    std::weak_ptr<ReprintWindow::State> weak = state;
    const std::string title = ReprintTexts::Plain(job.Title);
    UButton* row = s.Builder->Button(
        "reprint.job." + std::to_string(e), title,
        [weak, e] {
            if (auto alive = weak.lock()) Choose(alive, e);
        },
        std::nullopt, "button", "list", int(kJobRowHeight));
    row->setAccessibleName(QString::fromStdString(title + " " + ReprintTexts::Short(job.At)));
    // A caption of the button is one line: the title and its muted line are texts of their
    // own on it, each cut with "…" at the row's edge, so that two jobs of one label differ.
    row->ChangeLook([](UButton::Look& look) { look.DrawsCaption = false; });
    InterfaceStyles& styles = s.Builder->Styles();
    auto* texts = new QWidget;
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* stack = new QtStackLayout(Qt::Vertical, texts);
    stack->SetGap(2);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* name = new TokenText(styles, "Text", title, 13);
    auto* when = new TokenText(styles, "TextMuted",
                               ReprintTexts::Short(job.At) + " · " + std::to_string(count) + " " +
                                   std::string(ReprintTexts::LabelsWord(count)),
                               12);
    // The title takes the row's own text colour in each of its states, as its caption did;
    // on the selected row, painted full accent, the muted line takes it too, a little faded.
    const QPointer<UButton> self = row;
    const auto ink = [self]() -> std::optional<QColor> {
        if (!self) return std::nullopt;
        const QColor colour = self->Color("text");
        return colour.alpha() > 0 ? std::optional<QColor>(colour) : std::nullopt;
    };
    name->SetColourSource(ink);
    when->SetColourSource([self, ink]() -> std::optional<QColor> {
        if (!self || !self->Selected()) return std::nullopt;
        std::optional<QColor> colour = ink();
        if (colour) colour->setAlphaF(colour->alphaF() * 0.8f);
        return colour;
    });
    for (TokenText* line : {name, when}) {
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        stack->Add(line);
    }
    auto* holder = new QVBoxLayout(row);
    holder->setContentsMargins(int(row->Looks().LeadInset), 0, 8, 0);
    holder->addWidget(texts, 0, Qt::AlignVCenter);
    row->SetSelected(e == s.Current);
    s.JobRows[e] = row;
    return row;
}

// The job list shows what the search found; only the rows near the view are made, so a
// history of 10,000 jobs costs the loop a screenful.
void ListJobs(const std::shared_ptr<ReprintWindow::State>& state) {
    ReprintWindow::State& s = *state;
    if (!s.Jobs || !s.Found) return;
    std::weak_ptr<ReprintWindow::State> weak = state;
    s.Jobs->Set(
        s.Found->Keys,
        [weak](int32_t row) -> QWidget* {
            auto alive = weak.lock();
            if (!alive || !alive->Found || size_t(row) >= alive->Found->Rows.size()) return new QWidget;
            return JobRow(alive, alive->Found->Rows[size_t(row)]);
        },
        [](const std::vector<std::string>&) {});
}

// A search's result: the current job stays unless the search left it nothing to show.
void Apply(const std::shared_ptr<ReprintWindow::State>& state, std::shared_ptr<const Filtered> found) {
    ReprintWindow::State& s = *state;
    FreeOnPool(std::exchange(s.Found, std::move(found)));
    if (!s.List().empty() && ShownOf(s, s.Current).empty()) {
        for (size_t e : s.Found->Rows)
            if (!ShownOf(s, e).empty()) {
                s.Current = e;
                break;
            }
    }
    s.Chosen.Clear();
    DefaultPrinter(s);
    ListJobs(state);
    Fill(state);
}

// Counts as a search while it lives (a coroutine frame destroyed midway ends it too).
struct CountedSearch {
    CountedSearch() { ++searching; }
    ~CountedSearch() { --searching; }
    CountedSearch(const CountedSearch&) = delete;
    CountedSearch& operator=(const CountedSearch&) = delete;
};

// A search's result as it lands; a newer search or a closed window leaves it unused.
Task<void> Landing(std::weak_ptr<ReprintWindow::State> weak, Task<std::shared_ptr<const Filtered>> work,
                   uint64_t asked) {
    std::shared_ptr<const Filtered> found;
    {
        const CountedSearch counted;
        found = co_await std::move(work);
    }
    auto alive = weak.lock();
    if (!alive || !alive->Window || !alive->Window->isVisible() || alive->Asked != asked) {
        FreeOnPool(std::move(found));
        co_return;
    }
    Apply(alive, std::move(found));
}

// The listing the window opened with, a turn after the window shows.
Task<void> FirstListing(std::weak_ptr<ReprintWindow::State> weak, std::shared_ptr<const Filtered> found) {
    {
        const CountedSearch counted;
        co_await Yield{};
    }
    auto alive = weak.lock();
    if (!alive || !alive->Window || alive->Asked != 0) {
        FreeOnPool(std::move(found));
        co_return;
    }
    Apply(alive, std::move(found));
}

// Every search runs on the pool over the window's immutable history.
void Filter(const std::shared_ptr<ReprintWindow::State>& state) {
    const uint64_t asked = ++state->Asked;
    Task<std::shared_ptr<const Filtered>> work = Background([ask = Ask(*state)] { return Search(ask); });
    Start(Landing(state, std::move(work), asked));
}

UButton* FooterButton(UiBuilder& builder, std::string_view id, std::string_view caption,
                      std::function<void()> action, std::string_view role) {
    UButton* button = builder.Button(id, caption, std::move(action), std::nullopt, "button", role, 28);
    button->setMinimumWidth(88);
    return button;
}

void Build(const std::shared_ptr<ReprintWindow::State>& state) {
    ReprintWindow::State& s = *state;
    UiBuilder& builder = *s.Builder;
    s.Made = Dialogs::Create(builder.Context(), "reprint", "Повторная печать", false, 900, 580);
    s.Window = dynamic_cast<QtDialogWindow*>(s.Made.get());
    QtDialogWindow* window = s.Window;
    window->setMinimumSize(760, 460);
    std::weak_ptr<ReprintWindow::State> weak = state;
    QPointer<QtDialogWindow> guard(window);
    const auto close = [guard] {
        if (guard) guard->Close();
    };

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 0);
    column->setSpacing(12);
    s.Search = builder.Field("reprint.search", "Поиск", "");
    s.Search->SetPlaceholder("Код маркировки, товар или размер");
    if (s.List().empty()) {
        column->addWidget(s.Search);
        column->addWidget(DesignKit::EmptyState(
                              builder.Styles(),
                              "Нет этикеток с кодами «Честного знака», отправленных на печать.",
                              "Здесь появятся задания печати после первой печати с кодами.",
                              "reprint.empty", "print"),
                          1);
        auto* bar = new QWidget;
        auto* line = new QHBoxLayout(bar);
        for (auto [id, caption] : {std::pair{"reprint.all", "Выбрать все"},
                                   std::pair{"reprint.none", "Снять все"},
                                   std::pair{"reprint.print", "Напечатать"}}) {
            UButton* off = FooterButton(builder, id, caption, [] {}, std::string_view(id) == "reprint.print" ? "primary" : "button");
            off->setEnabled(false);
            line->addWidget(off);
        }
        line->addStretch(1);
        line->addWidget(FooterButton(builder, "reprint.close", "Закрыть", close, "button"));
        column->addWidget(bar);
    } else {
        auto* filters = new QWidget;
        auto* fl = new QHBoxLayout(filters);
        fl->setContentsMargins(0, 0, 0, 0);
        fl->setSpacing(12);
        fl->addWidget(s.Search, 1);
        fl->addWidget(WindowKit::Dropdown(
            builder, "reprint.period",
            {{"all", "Все даты"}, {"today", "Сегодня"}, {"yesterday", "Вчера"}, {"week", "За 7 дней"},
             {"month", "За 30 дней"}},
            "all",
            [weak](const std::string& key) {
                if (auto alive = weak.lock()) {
                    alive->Period = key;
                    Filter(alive);
                }
            },
            150));
        s.All = builder.Button("reprint.all", "Выбрать все", [weak] {
            if (auto alive = weak.lock(); alive && !PoolCurrent(*alive)) {
                alive->Chosen.All(ShownOf(*alive, alive->Current));
                Paint(*alive);
            }
        }, std::nullopt, "button", "link", 28);
        fl->addWidget(s.All);
        s.None = builder.Button("reprint.none", "Снять все", [weak] {
            if (auto alive = weak.lock()) {
                alive->Chosen.Clear();
                Paint(*alive);
            }
        }, std::nullopt, "button", "link", 28);
        fl->addWidget(s.None);
        column->addWidget(filters);

        auto* middle = new QWidget;
        auto* ml = new QHBoxLayout(middle);
        ml->setContentsMargins(0, 0, 0, 0);
        ml->setSpacing(16);
        auto* jobs = new QWidget;
        auto* jobColumn = new QVBoxLayout(jobs);
        jobColumn->setContentsMargins(0, 0, 0, 0);
        jobColumn->setSpacing(0);
        s.Jobs = new RecycledRowsPanel(builder, true, 0, kJobRowHeight);
        s.Jobs->setObjectName("reprint.jobs");
        jobColumn->addWidget(s.Jobs);
        jobColumn->addStretch(1);
        auto* jobScroll = new QScrollArea;
        jobScroll->setObjectName("reprint.jobs.scroll");
        jobScroll->setWidget(jobs);
        jobScroll->setWidgetResizable(true);
        jobScroll->setFixedWidth(250);
        ml->addWidget(jobScroll);
        auto* labels = new QWidget;
        s.Labels = new QVBoxLayout(labels);
        s.Labels->setContentsMargins(0, 0, 0, 0);
        s.Labels->setSpacing(0);
        // The column header is made anew with every fill, inside this holder.
        auto* head = new QWidget;
        s.Head = new QVBoxLayout(head);
        s.Head->setContentsMargins(0, 0, 0, 0);
        ml->addWidget(DesignKit::ShopFrame(builder, "reprint.labels.", nullptr, head, labels), 1);
        column->addWidget(middle, 1);
        s.Note = builder.Daduz("reprint.note", "", "secondary");
        s.Note->hide();
        column->addWidget(s.Note);

        auto* bar = new QWidget;
        bar->setFixedHeight(56);
        auto* bl = new QHBoxLayout(bar);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(builder.Daduz("reprint.printer.caption", "Принтер", "secondary"));
        s.PrinterButton = WindowKit::Dropdown(builder, "reprint.printer", s.Printers, s.Printers.front().first,
                                              [weak](const std::string& key) {
                                                  if (auto alive = weak.lock()) alive->Printer = key;
                                              },
                                              220);
        bl->addWidget(s.PrinterButton);
        s.Summary = builder.Daduz("reprint.summary", "", "secondary");
        bl->addWidget(s.Summary, 1);
        bl->addWidget(FooterButton(builder, "reprint.cancel", "Отмена", close, "button"));
        s.Print = builder.Async(
            "reprint.print", "Напечатать",
            [weak]() -> Task<void> {
                auto alive = weak.lock();
                if (!alive || alive->List().empty() || PoolCurrent(*alive)) co_return;
                std::string text = alive->Printer;
                for (const auto& [key, shown] : alive->Printers)
                    if (key == alive->Printer) text = shown;
                ReprintOutput::Context output = alive->Output;
                output.Ui.Owner = static_cast<UiWindow*>(alive->Window.data());
                co_await ReprintOutput::PrintChosen(output, alive->List()[alive->Current].Job.Id,
                                                    alive->Chosen.Positions(), alive->Printer, text);
            },
            std::nullopt);
        s.Print->SetPrimaryAction(true);
        s.Print->setMinimumWidth(88);
        bl->addWidget(s.Print);
        column->addWidget(bar);
        QObject::connect(s.Search.data(), &UField::TextPropertyChanged, window, [weak](const QString&) {
            EventGuard::Run("reprint.search", [&] {
                if (auto alive = weak.lock()) {
                    Filter(alive);
                }
            });
        });
    }
    UPanel* root = builder.Panel("reprint.root", "Повторная печать", body, "body");
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(root);
    window->resize(900, 580);
}

}  // namespace

std::vector<ReprintJob> ReprintWindow::Entries(const std::string& codeStore) {
    const HonestCodeStore store(codeStore);
    std::vector<ReprintJob> jobs = store.Reprints();
    try {
        store.PruneReprintDocs();
    } catch (const IoError&) {
        // Access denials are I/O errors too: unused snapshots stay for the next opening.
    }
    std::stable_sort(jobs.begin(), jobs.end(), [](const ReprintJob& a, const ReprintJob& b) {
        return a.At.UtcTicks() > b.At.UtcTicks();
    });
    return jobs;
}

QtDialogWindow* ReprintWindow::Open() {
    auto alive = open.lock();
    return alive ? alive->Window.data() : nullptr;
}

namespace {

// What an opening reads of the store on the pool: the jobs and the products' names.
struct Read {
    std::vector<ReprintEntry> Entries;
    ProductNames Products;
};

// What the window opens with: the history joined to the pool's codes, and its first listing.
struct Opened {
    std::shared_ptr<const std::vector<ReprintEntry>> Entries;
    std::shared_ptr<const ProductNames> Products;
    std::shared_ptr<const Filtered> Found;
    std::shared_ptr<SnapshotTexts> Texts;
};

// Results made on the pool come back held by a pointer: an awaited result that can be
// copied is copied on the awaiting thread.
Task<std::shared_ptr<Read>> ReadOnPool(std::string store) {
    return Background([store = std::move(store)] {
        auto r = std::make_shared<Read>();
        r->Entries = ReprintEntries::Local(ReprintWindow::Entries(store));
        for (const HonestProduct& p : HonestCodeStore(store).Products()) r->Products.emplace(p.Gtin, p.Name);
        return r;
    });
}

// The pool's codes joined to the local jobs (a digest of every local code) and the first
// listing, on the pool as well.
Task<std::shared_ptr<Opened>> OpenOnPool(std::shared_ptr<Read> read, std::shared_ptr<const ReprintPoolView> view,
                                         std::string store, bool joined) {
    FilterAsk first;
    first.Today = PrintClock::Now();
    first.Pooled = view->Pooled;
    first.Salt = view->Salt;
    first.Texts = std::make_shared<SnapshotTexts>();
    return Background([read = std::move(read), view = std::move(view), store = std::move(store),
                       first = std::move(first), joined]() mutable {
        if (joined) {
            HonestCodeStore names(store);
            ReprintEntries::AddPool(read->Entries, *view,
                                    [&names](const std::string& gtin) { return names.NameOf(gtin); });
        }
        auto o = std::make_shared<Opened>();
        o->Entries = std::make_shared<const std::vector<ReprintEntry>>(std::move(read->Entries));
        o->Products = std::make_shared<const ProductNames>(std::move(read->Products));
        first.Entries = o->Entries;
        first.Products = o->Products;
        o->Texts = first.Texts;
        o->Found = Search(first);
        return o;
    });
}

}  // namespace

Task<void> ReprintWindow::Show(UiBuilder& builder, UiWindow& owner, ReprintOutput::Context output, PoolFetch pool) {
    if (auto alive = open.lock(); alive && alive->Window && alive->Window->Visible()) {
        alive->Window->raise();
        alive->Window->Activate();
        co_return;
    }
    if (loading) co_return;
    // The store holds every printed code: it is read on the pool while the loop goes on.
    std::shared_ptr<Read> read;
    loading = true;
    try {
        read = co_await ReadOnPool(output.CodeStore);
    } catch (...) {
        loading = false;
        throw;
    }
    loading = false;
    auto view = std::make_shared<ReprintPoolView>();
    view->Station = ReprintEntries::ComputerName();
    if (pool) {
        loading = true;
        try {
            Task<ReprintPoolView> asking = pool();
            ReprintPoolView answer = co_await std::move(asking);
            if (answer.Station.empty()) answer.Station = view->Station;
            *view = std::move(answer);
        } catch (...) {
            loading = false;
            throw;
        }
        loading = false;
    }
    std::shared_ptr<Opened> opened;
    loading = true;
    try {
        opened = co_await OpenOnPool(std::move(read), view, output.CodeStore, bool(pool));
    } catch (...) {
        loading = false;
        throw;
    }
    loading = false;
    if (ReprintEntries::Unreachable(*opened->Entries, *view)) {
        FreeOnPool(std::move(opened));
        Task<void> shown = Dialogs::Message(FlowContext{}, builder.Context(), owner,
                                            std::string(ReprintEntries::kNoConnection), "Повторная печать", "Закрыть");
        co_await std::move(shown);
        co_return;
    }
    auto state = std::make_shared<State>();
    state->Builder = &builder;
    state->Output = std::move(output);
    state->Entries = std::move(opened->Entries);
    state->Products = std::move(opened->Products);
    state->Texts = std::move(opened->Texts);
    state->Pooled = view->Pooled;
    state->Salt = view->Salt;
    state->Station = view->Station;
    FreeOnPool(std::move(view));
    state->Printers = ReprintOutput::PrinterChoices(state->Output.PrinterSettings, &state->LabelPrinter);
    // The window is built, shown and filled a turn of the loop each: together they would
    // hold it longer than a frame. Its first listing counts as a search from the build on,
    // so a window that shows before its jobs are listed is not taken for a listed one.
    loading = true;
    std::optional<CountedSearch> opening(std::in_place);
    try {
        Build(state);
        co_await Yield{};
    } catch (...) {
        loading = false;
        throw;
    }
    loading = false;
    open = state;
    if (!state->List().empty()) Start(FirstListing(state, std::move(opened->Found)));
    opening.reset();
    opened.reset();
    Task<bool> shown = AdditionalWindows::OpenAdditionalDialog<bool>(*state->Made, owner);
    co_await std::move(shown);
}

bool ReprintWindow::Searching() { return searching > 0; }

}  // namespace daduz
