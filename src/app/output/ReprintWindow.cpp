#include "app/output/ReprintWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <map>

#include "codes/HonestCodeStore.h"
#include "codes/ReprintDocs.h"
#include "core/base/Errors.h"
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
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtWindows.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

struct ReprintWindow::State {
    UiBuilder* Builder = nullptr;
    ReprintOutput::Context Output;
    std::unique_ptr<UiWindow> Made;
    QPointer<QtDialogWindow> Window;
    std::vector<ReprintEntry> Entries;
    size_t Current = 0;
    ReprintChoice Chosen;
    std::string Period = "all";
    std::vector<std::pair<std::string, std::string>> Printers;
    std::optional<std::string> LabelPrinter;
    std::string Printer;
    std::map<std::string, std::vector<int32_t>> Shown;  // job id -> positions
    std::map<std::string, std::optional<std::string>> Layouts;
    std::map<std::string, std::optional<std::vector<std::string>>> PageCodes;
    std::map<std::string, std::string> Products;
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
    QPointer<QVBoxLayout> Jobs;
    QPointer<QVBoxLayout> Labels;
    QPointer<QVBoxLayout> Head;
    // Made a slice at a time after the window opened; what the filter shows of each job.
    std::vector<QPointer<UButton>> JobRows;
    std::vector<bool> JobVisible;
    std::map<int32_t, QPointer<ChoiceMark>> Marks;
};

namespace {

std::weak_ptr<ReprintWindow::State> open;
// True while an opening waits for the pool's printed codes.
bool loading = false;
// Job rows made in one turn of the loop: a window of 10,000 jobs opens at once.
constexpr size_t kJobRowsAtOnce = 60;

constexpr std::string_view kCellPrefix = "reprint.daduz.";

// Label rows go at once, so their ids are free for the rows that replace them; the rows
// are never cleared from their own click.
void Clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

std::optional<std::string> LayoutText(ReprintWindow::State& s, const std::string& key) {
    auto hit = s.Layouts.find(key);
    if (hit != s.Layouts.end()) return hit->second;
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
    s.Layouts.emplace(key, text);
    return text;
}

// The codes a marketplace page carries, read once per snapshot.
const std::optional<std::vector<std::string>>& PageCodes(ReprintWindow::State& s, const std::string& key) {
    auto hit = s.PageCodes.find(key);
    if (hit != s.PageCodes.end()) return hit->second;
    std::optional<std::vector<std::string>> codes;
    if (s.Output.PageCodes)
        if (std::optional<JsonValue> page = ReprintDocs::Load(key)) {
            try {
                codes = s.Output.PageCodes(*page);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception&) {
                codes.reset();  // a page that does not read finds nothing
            }
        }
    return s.PageCodes.emplace(key, std::move(codes)).first->second;
}

std::string Product(const ReprintWindow::State& s, const ReprintJob& job, const std::string& code) {
    auto parsed = HonestCodeRules::Parse(code, true);
    if (!parsed.Value) return job.Title;
    auto hit = s.Products.find(parsed.Value->Gtin);
    if (hit != s.Products.end() && hit->second != "Название не указано") return hit->second;
    return parsed.Value->Gtin;
}

const std::vector<int32_t>& ShownOf(ReprintWindow::State& s, size_t entry) {
    return s.Shown[s.Entries[entry].Job.Id];
}

bool PoolCurrent(const ReprintWindow::State& s) {
    return !s.Entries.empty() && s.Entries[s.Current].Pool();
}

void Paint(ReprintWindow::State& s) {
    for (size_t i = 0; i < s.JobRows.size(); ++i)
        if (s.JobRows[i]) s.JobRows[i]->SetSelected(i == s.Current);
    for (auto& [position, mark] : s.Marks)
        if (mark) mark->SetChecked(s.Chosen.Has(position));
    const int32_t count = s.Entries.empty() ? 0 : static_cast<int32_t>(s.Entries[s.Current].Job.Labels.size());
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
    if (s.Entries.empty()) {
        s.Builder->Styles().PruneDynamic(std::string(kCellPrefix), live);
        return;
    }
    UiBuilder& builder = *s.Builder;
    const ReprintEntry& entry = s.Entries[s.Current];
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
            ReprintTexts::Plain(entry.Pool() ? job.Title : Product(s, job, codes.empty() ? "" : codes[0]));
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
    const std::string& own = s.Entries.empty() ? std::string() : s.Entries[s.Current].Job.Printer;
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

void Filter(const std::shared_ptr<ReprintWindow::State>& state) {
    ReprintWindow::State& s = *state;
    const ReprintSearch::Query query = ReprintSearch::Query::Of(s.Search ? s.Search->Text() : "");
    const PrintMoment today = PrintClock::Now();
    std::optional<std::string> digest;
    if (query.Code && s.Pooled) digest = ReprintEntries::Digest(s.Salt, query.Text);
    const std::string* lastDoc = nullptr;
    std::optional<std::string> lastText;
    for (size_t e = 0; e < s.Entries.size(); ++e) {
        const ReprintEntry& entry = s.Entries[e];
        const ReprintJob& job = entry.Job;
        std::vector<int32_t> positions;
        std::vector<bool> matches;
        const bool in = ReprintSearch::InPeriod(s.Period, ReprintSearch::Local(job.At), today);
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
                    lastText = LayoutText(s, label.Doc);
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
                for (const std::string& c : facts.Codes) facts.Products.push_back(Product(s, job, c));
                facts.Market = market;
                if (market && facts.Codes.empty() && query.Code && facts.LayoutText)
                    facts.PageCodes = PageCodes(s, label.Doc);
                matches.push_back(ReprintSearch::Match(query, facts));
            }
        }
        s.Shown[job.Id] = in ? ReprintSearch::Order(query, positions, matches) : std::vector<int32_t>{};
        s.JobVisible.resize(s.Entries.size(), true);
        s.JobVisible[e] = in && (query.Empty() || !s.Shown[job.Id].empty());
        if (e < s.JobRows.size() && s.JobRows[e])
            s.JobRows[e]->setVisible(s.JobVisible[e]);
    }
    if (!s.Entries.empty() && ShownOf(s, s.Current).empty()) {
        for (size_t e = 0; e < s.Entries.size(); ++e)
            if (!ShownOf(s, e).empty() && (e >= s.JobRows.size() || !s.JobRows[e] || !s.JobRows[e]->isHidden())) {
                s.Current = e;
                break;
            }
    }
    s.Chosen.Clear();
    DefaultPrinter(s);
    Fill(state);
}

void Choose(const std::shared_ptr<ReprintWindow::State>& state, size_t entry) {
    state->Current = entry;
    state->Chosen.Clear();
    DefaultPrinter(*state);
    Fill(state);
}

UButton* FooterButton(UiBuilder& builder, std::string_view id, std::string_view caption,
                      std::function<void()> action, std::string_view role) {
    UButton* button = builder.Button(id, caption, std::move(action), std::nullopt, "button", role, 28);
    button->setMinimumWidth(88);
    return button;
}

// The job rows up to `end`, before the list's closing stretch.
void AddJobRows(const std::shared_ptr<ReprintWindow::State>& state, size_t end) {
    ReprintWindow::State& s = *state;
    if (!s.Jobs)
        return;
    std::weak_ptr<ReprintWindow::State> weak = state;
    for (size_t e = s.JobRows.size(); e < std::min(end, s.Entries.size()); ++e) {
        const ReprintJob& job = s.Entries[e].Job;
        const int32_t count = static_cast<int32_t>(job.Labels.size());
        UButton* row = s.Builder->Button(
            "reprint.job." + std::to_string(e),
            ReprintTexts::Plain(job.Title) + "\n" + ReprintTexts::Short(job.At) + " · " +
                std::to_string(count) + " " + std::string(ReprintTexts::LabelsWord(count)),
            [weak, e] {
                if (auto alive = weak.lock()) Choose(alive, e);
            },
            std::nullopt, "button", "list", 44);
        row->setAccessibleName(QString::fromStdString(ReprintTexts::Plain(job.Title) + " " +
                                                      ReprintTexts::Short(job.At)));
        if (e < s.JobVisible.size())
            row->setVisible(s.JobVisible[e]);
        row->SetSelected(e == s.Current);
        s.JobRows.push_back(row);
        s.Jobs->insertWidget(s.Jobs->count() - 1, row);
    }
}

// The rest of the job rows, a slice a turn of the loop, while the window lives.
Task<void> AddJobRowsLater(std::weak_ptr<ReprintWindow::State> weak) {
    for (;;) {
        co_await Yield{};
        auto state = weak.lock();
        if (!state || !state->Window || state->JobRows.size() >= state->Entries.size())
            co_return;
        AddJobRows(state, state->JobRows.size() + kJobRowsAtOnce);
    }
}

void Build(const std::shared_ptr<ReprintWindow::State>& state) {
    ReprintWindow::State& s = *state;
    UiBuilder& builder = *s.Builder;
    s.Made = Dialogs::Create(builder.Context(), "reprint", "Повторная печать", false, 900, 580);
    s.Window = dynamic_cast<QtDialogWindow*>(s.Made.get());
    QtDialogWindow* window = s.Window;
    // The reprint's questions and progress are presented over it and keep its input.
    QtWindows::BlockWhileCovered(*window, builder.Context());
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
    if (s.Entries.empty()) {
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
        s.Jobs = new QVBoxLayout(jobs);
        s.Jobs->setContentsMargins(0, 0, 0, 0);
        s.Jobs->addStretch(1);
        AddJobRows(state, kJobRowsAtOnce);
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
                if (!alive || alive->Entries.empty() || PoolCurrent(*alive)) co_return;
                std::string text = alive->Printer;
                for (const auto& [key, shown] : alive->Printers)
                    if (key == alive->Printer) text = shown;
                ReprintOutput::Context output = alive->Output;
                output.Ui.Owner = static_cast<UiWindow*>(alive->Window.data());
                co_await ReprintOutput::PrintChosen(output, alive->Entries[alive->Current].Job.Id,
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

Task<void> ReprintWindow::Show(UiBuilder& builder, UiWindow& owner, ReprintOutput::Context output, PoolFetch pool) {
    if (auto alive = open.lock(); alive && alive->Window && alive->Window->Visible()) {
        alive->Window->raise();
        alive->Window->Activate();
        co_return;
    }
    if (loading) co_return;
    // The store holds every printed code: it is read on the pool while the loop goes on.
    struct Read {
        std::vector<ReprintEntry> Entries;
        std::vector<HonestProduct> Products;
    };
    Read read;
    loading = true;
    try {
        const std::string store = output.CodeStore;
        read = co_await Background([&store] {
            Read r;
            r.Entries = ReprintEntries::Local(Entries(store));
            r.Products = HonestCodeStore(store).Products();
            return r;
        });
    } catch (...) {
        loading = false;
        throw;
    }
    loading = false;
    std::vector<ReprintEntry> entries = std::move(read.Entries);
    ReprintPoolView view;
    view.Station = ReprintEntries::ComputerName();
    if (pool) {
        loading = true;
        try {
            Task<ReprintPoolView> asking = pool();
            ReprintPoolView answer = co_await std::move(asking);
            if (answer.Station.empty()) answer.Station = view.Station;
            view = std::move(answer);
        } catch (...) {
            loading = false;
            throw;
        }
        loading = false;
        HonestCodeStore names(output.CodeStore);
        ReprintEntries::AddPool(entries, view, [&names](const std::string& gtin) { return names.NameOf(gtin); });
    }
    if (ReprintEntries::Unreachable(entries, view)) {
        Task<void> shown = Dialogs::Message(FlowContext{}, builder.Context(), owner,
                                            std::string(ReprintEntries::kNoConnection), "Повторная печать", "Закрыть");
        co_await std::move(shown);
        co_return;
    }
    auto state = std::make_shared<State>();
    state->Builder = &builder;
    state->Output = std::move(output);
    state->Entries = std::move(entries);
    state->Pooled = view.Pooled;
    state->Salt = view.Salt;
    state->Station = view.Station;
    for (const HonestProduct& p : read.Products)
        state->Products.emplace(p.Gtin, p.Name);
    state->Printers = ReprintOutput::PrinterChoices(state->Output.PrinterSettings, &state->LabelPrinter);
    Build(state);
    open = state;
    if (!state->Entries.empty()) Filter(state);
    if (state->JobRows.size() < state->Entries.size())
        Start(AddJobRowsLater(state));
    Task<bool> shown = AdditionalWindows::OpenAdditionalDialog<bool>(*state->Made, owner);
    co_await std::move(shown);
}

}  // namespace daduz
