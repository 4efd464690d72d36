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
#include "output/ReprintSearch.h"
#include "output/ReprintTexts.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

struct ReprintWindow::State {
    UiBuilder* Builder = nullptr;
    ReprintOutput::Context Output;
    std::unique_ptr<UiWindow> Made;
    QPointer<QtDialogWindow> Window;
    std::vector<ReprintJob> Entries;
    size_t Current = 0;
    ReprintChoice Chosen;
    std::string Period = "all";
    std::vector<std::pair<std::string, std::string>> Printers;
    std::optional<std::string> LabelPrinter;
    std::string Printer;
    std::map<std::string, std::vector<int32_t>> Shown;  // job id -> positions
    std::map<std::string, std::optional<std::string>> Layouts;
    std::map<std::string, std::string> Products;
    QPointer<UField> Search;
    QPointer<UButton> PrinterButton;
    QPointer<UButton> Print;
    QPointer<UDaduz> Summary;
    QPointer<UDaduz> Note;
    QPointer<QVBoxLayout> Jobs;
    QPointer<QVBoxLayout> Labels;
    std::vector<QPointer<UButton>> JobRows;
    std::map<int32_t, QPointer<UButton>> LabelRows;
};

namespace {

std::weak_ptr<ReprintWindow::State> open;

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

std::string Product(const ReprintWindow::State& s, const ReprintJob& job, const std::string& code) {
    auto parsed = HonestCodeRules::Parse(code, true);
    if (!parsed.Value) return job.Title;
    auto hit = s.Products.find(parsed.Value->Gtin);
    if (hit != s.Products.end() && hit->second != "Название не указано") return hit->second;
    return parsed.Value->Gtin;
}

const std::vector<int32_t>& ShownOf(ReprintWindow::State& s, size_t entry) {
    return s.Shown[s.Entries[entry].Id];
}

void Paint(ReprintWindow::State& s) {
    for (size_t i = 0; i < s.JobRows.size(); ++i)
        if (s.JobRows[i]) s.JobRows[i]->SetSelected(i == s.Current);
    for (auto& [position, row] : s.LabelRows)
        if (row) row->SetSelected(s.Chosen.Has(position));
    const int32_t count = s.Entries.empty() ? 0 : static_cast<int32_t>(s.Entries[s.Current].Labels.size());
    if (s.Summary) s.Summary->SetText(ReprintTexts::Summary(s.Chosen.Size(), count));
    if (s.Print) {
        s.Print->setEnabled(s.Chosen.Size() > 0);
        s.Print->setToolTip(s.Chosen.Size() > 0 ? QString() : QString("Выберите хотя бы одну этикетку"));
    }
}

void Fill(const std::shared_ptr<ReprintWindow::State>& state) {
    ReprintWindow::State& s = *state;
    Clear(s.Labels);
    s.LabelRows.clear();
    if (s.Note) s.Note->hide();
    if (s.Entries.empty()) return;
    const ReprintJob& job = s.Entries[s.Current];
    const std::vector<int32_t>& shown = ShownOf(s, s.Current);
    std::map<int32_t, const ReprintDaduz*> byPosition;
    for (const ReprintDaduz& label : job.Labels) byPosition[label.Position] = &label;
    std::weak_ptr<ReprintWindow::State> weak = state;
    size_t n = 0;
    for (int32_t position : shown) {
        if (n++ >= static_cast<size_t>(ReprintTexts::kShownLabels)) break;
        const ReprintDaduz& label = *byPosition.at(position);
        const std::vector<std::string> codes = ReprintTexts::CodesOf(label);
        const std::string serials = ReprintTexts::Serials(codes);
        const std::string product = ReprintTexts::Plain(Product(s, job, codes.empty() ? "" : codes[0]));
        const std::string at = RussianCulture::Format(ReprintSearch::Local(label.At), "HH:mm");
        UButton* row = s.Builder->Button(
            "reprint.label." + std::to_string(position),
            std::to_string(position) + "   " + product + "   " + serials + "   " + at,
            [weak, position] {
                auto alive = weak.lock();
                if (!alive) return;
                const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
                alive->Chosen.Click(position, shift, ShownOf(*alive, alive->Current));
                Paint(*alive);
            },
            std::nullopt, "button", "list", 32);
        row->setAccessibleName(QString::fromStdString("Этикетка " + std::to_string(position) + " " + serials));
        s.LabelRows[position] = row;
        s.Labels->addWidget(row);
    }
    s.Labels->addStretch(1);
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
    const std::string& own = s.Entries.empty() ? std::string() : s.Entries[s.Current].Printer;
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
    for (size_t e = 0; e < s.Entries.size(); ++e) {
        const ReprintJob& job = s.Entries[e];
        std::vector<int32_t> positions;
        std::vector<bool> matches;
        const bool in = ReprintSearch::InPeriod(s.Period, ReprintSearch::Local(job.At), today);
        if (in) {
            for (const ReprintDaduz& label : job.Labels) {
                ReprintSearch::LocalLabel facts;
                facts.Title = job.Title;
                facts.LayoutText = LayoutText(s, label.Doc);
                facts.Date = RussianCulture::Format(ReprintSearch::Local(label.At), "dd.MM.yyyy");
                facts.Codes = ReprintTexts::CodesOf(label);
                for (const std::string& c : facts.Codes) facts.Products.push_back(Product(s, job, c));
                positions.push_back(label.Position);
                matches.push_back(facts.LayoutText.has_value() && ReprintSearch::Match(query, facts));
            }
        }
        s.Shown[job.Id] = in ? ReprintSearch::Order(query, positions, matches) : std::vector<int32_t>{};
        if (e < s.JobRows.size() && s.JobRows[e])
            s.JobRows[e]->setVisible(in && (query.Empty() || !s.Shown[job.Id].empty()));
    }
    if (!s.Entries.empty() && ShownOf(s, s.Current).empty()) {
        for (size_t e = 0; e < s.Entries.size(); ++e)
            if (!ShownOf(s, e).empty()) {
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
        fl->addWidget(builder.Button("reprint.all", "Выбрать все", [weak] {
            if (auto alive = weak.lock()) {
                alive->Chosen.All(ShownOf(*alive, alive->Current));
                Paint(*alive);
            }
        }, std::nullopt, "button", "link", 28));
        fl->addWidget(builder.Button("reprint.none", "Снять все", [weak] {
            if (auto alive = weak.lock()) {
                alive->Chosen.Clear();
                Paint(*alive);
            }
        }, std::nullopt, "button", "link", 28));
        column->addWidget(filters);

        auto* middle = new QWidget;
        auto* ml = new QHBoxLayout(middle);
        ml->setContentsMargins(0, 0, 0, 0);
        ml->setSpacing(16);
        auto* jobs = new QWidget;
        s.Jobs = new QVBoxLayout(jobs);
        s.Jobs->setContentsMargins(0, 0, 0, 0);
        for (size_t e = 0; e < s.Entries.size(); ++e) {
            const ReprintJob& job = s.Entries[e];
            const int32_t count = static_cast<int32_t>(job.Labels.size());
            UButton* row = builder.Button(
                "reprint.job." + std::to_string(e),
                ReprintTexts::Plain(job.Title) + "\n" + ReprintTexts::Short(job.At) + " · " +
                    std::to_string(count) + " " + std::string(ReprintTexts::LabelsWord(count)),
                [weak, e] {
                    if (auto alive = weak.lock()) Choose(alive, e);
                },
                std::nullopt, "button", "list", 44);
            row->setAccessibleName(QString::fromStdString(ReprintTexts::Plain(job.Title) + " " +
                                                          ReprintTexts::Short(job.At)));
            s.JobRows.push_back(row);
            s.Jobs->addWidget(row);
        }
        s.Jobs->addStretch(1);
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
        auto* labelScroll = new QScrollArea;
        labelScroll->setObjectName("reprint.labels.scroll");
        labelScroll->setWidget(labels);
        labelScroll->setWidgetResizable(true);
        ml->addWidget(DesignKit::ListFrame(builder.Styles(), labelScroll), 1);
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
                if (!alive || alive->Entries.empty()) co_return;
                std::string text = alive->Printer;
                for (const auto& [key, shown] : alive->Printers)
                    if (key == alive->Printer) text = shown;
                ReprintOutput::Context output = alive->Output;
                output.Ui.Owner = static_cast<UiWindow*>(alive->Window.data());
                co_await ReprintOutput::PrintChosen(output, alive->Entries[alive->Current].Id,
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

Task<void> ReprintWindow::Show(UiBuilder& builder, UiWindow& owner, ReprintOutput::Context output) {
    if (auto alive = open.lock(); alive && alive->Window && alive->Window->Visible()) {
        alive->Window->raise();
        alive->Window->Activate();
        co_return;
    }
    auto state = std::make_shared<State>();
    state->Builder = &builder;
    state->Output = std::move(output);
    state->Entries = Entries(state->Output.CodeStore);
    for (const HonestProduct& p : HonestCodeStore(state->Output.CodeStore).Products())
        state->Products.emplace(p.Gtin, p.Name);
    state->Printers = ReprintOutput::PrinterChoices(state->Output.PrinterSettings, &state->LabelPrinter);
    Build(state);
    open = state;
    if (!state->Entries.empty()) Filter(state);
    Task<bool> shown = AdditionalWindows::OpenAdditionalDialog<bool>(*state->Made, owner);
    co_await std::move(shown);
}

}  // namespace daduz
