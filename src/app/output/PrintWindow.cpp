/*
 * Shows the print window, collects the print options in it and, once it has closed on
 * "Напечатать", sends the labels out. Open lists the printers, builds a shared State around a
 * PrintWindowModel and runs Run, which builds the window, fills it, waits for it to close and then
 * delivers. Handlers write into the model's job and then call Update, which copies the model's
 * fresh view into the widgets, or Fill, which makes the whole options column anew and ends in
 * Update. Handlers hold State weakly and coroutines hold it strongly, and after a wait they look
 * at Closed before they touch a widget. The print state's Media follows the window's choice while
 * it is open, and Open puts the old value back at the end.
 */
#include "app/output/PrintWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <charconv>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "core/base/Errors.h"
#include "output/OutputNames.h"
#include "output/PreparedLabels.h"
#include "output/PrintPresets.h"
#include "print/jobs/KnownPrinterModels.h"
#include "print/runs/PrintTargetMemory.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/runs/PrintersView.h"
#include "print/sheets/PrintAdapters.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

// The row's index is the number stored in the job's Order, and the two columns are the icon and
// the button's title. Index 2, for instance, is by columns from left to right. Moving a row would
// change what an already stored number means.
constexpr const char* kOrderIcons[4][2] = {
    {"placement-rows-right", "По строкам слева направо"},
    {"placement-rows-left", "По строкам справа налево"},
    {"placement-columns-right", "По столбцам слева направо"},
    {"placement-columns-left", "По столбцам справа налево"},
};

// Reads a whole number out of a field's text, or none if the text is anything else. Leading spaces
// are skipped, but whatever is left after the digits spoils it: " 12" gives 12, while "12 ",
// "1.5", "+5" and an empty text give none. So does a number too large for 64 bits.
std::optional<int64_t> Whole(const std::string& text) {
    int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end && *begin == ' ') ++begin;
    const auto [at, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || at != end) return std::nullopt;
    return value;
}

// Keeps the items' order and puts the value first and the shown text second; the value is what the
// list's handler gets back.
WindowKit::Options OptionsOf(const std::vector<PickItem>& items) {
    WindowKit::Options options;
    for (const PickItem& item : items) options.emplace_back(item.Value, item.Text);
    return options;
}

// Everything one open window shares between its handlers and coroutines. It must live in a
// shared_ptr, since weak_from_this and shared_from_this are used throughout. Widgets belong to
// their Qt parents, so they are held by QPointer, which turns null when Fill or the closing window
// deletes them.
struct State : std::enable_shared_from_this<State> {
    PrintWindow::Services Services;
    // Filled before the model is made from it, and PrintMedia is read from here again after the
    // model has been changed. It stands above Model so that it is destroyed after it.
    PrintWindowHost Host;
    std::unique_ptr<PrintWindowModel> Model;
    bool SheetForm = false;
    QPointer<QtDialogWindow> Window;
    QPointer<QWidget> Options;
    QPointer<QWidget> Column;
    QPointer<QLabel> Picture;
    QPointer<TokenText> Caption, Second, Mark, Problem, Warning, AllPages, Summary1, Summary2, Status;
    QPointer<TokenText> PrinterSummary, LayoutSummary, PaperSummary;
    QPointer<UButton> Prev, Next, Go, MediaList;
    QPointer<UField> From, To;
    // Keyed by the value the job's Pages takes: "all", "range" or "selected".
    std::map<std::string, QPointer<UButton>> Radios;
    // The position in this list is the order number, so it must be filled from 0 upwards.
    std::vector<QPointer<UButton>> OrderButtons;
    std::vector<QPointer<QWidget>> PaperRows;
    // Set just before the window closes when the user chose to print. Run reads it afterwards, and
    // a close by any other way leaves it false, so nothing is printed.
    bool GoFlag = false;
    // Once true, late handlers and resumed coroutines leave the widgets and the model alone.
    bool Closed = false;
    // True while Fill builds the column; the number fields ignore text changes meanwhile, so that
    // building a field isn't taken for typing.
    bool Filling = false;

    UiBuilder& Builder() { return *Services.Builder; }
    InterfaceStyles& Styles() { return Builder().Styles(); }
    // Carries the window's media over to the print state it was opened with. Needed after any
    // model call that may have changed the media.
    void SyncMedia() { Services.State->Media = Host.PrintMedia; }

    // The text comes back without a parent; adding it to a laid out widget's layout is what gives
    // it an owner.
    TokenText* Text(const std::string& id, const std::string& token, const std::string& text,
                    double size) {
        auto* t = new TokenText(Styles(), token, text, size);
        t->setObjectName(QString::fromStdString(id));
        return t;
    }

    // One option line: caption, control and an optional hint that wraps in the room left over.
    QWidget* Row(const std::string& label, QWidget* control, const std::string& hint, int indent = 0) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(indent, 0, 0, 0);
        line->setSpacing(0);
        TokenText* caption = Text("", "TextMuted", label, 13);
        // The indent is taken off the caption, so controls line up at 140 whatever the indent:
        // with 16, the margin of 16 and a caption of 124 again make 140.
        caption->setFixedWidth(140 - indent);
        line->addWidget(caption, 0, Qt::AlignVCenter);
        line->addWidget(control, 0, Qt::AlignLeft | Qt::AlignVCenter);
        if (!hint.empty()) {
            TokenText* h = Text("", "TextMuted", hint, 12);
            h->SetWrap(true);
            line->addSpacing(8);
            line->addWidget(h, 1, Qt::AlignVCenter);
        } else {
            line->addStretch(1);
        }
        return row;
    }

    // Rebuilt after the control's own handler returned: the list that was picked from is
    // one of the controls the rebuild replaces.
    void Later(std::function<void(State&)> step) {
        std::weak_ptr<State> weak = weak_from_this();
        // A zero timer runs the step once control is back in the event loop. The window is the
        // timer's context, so the step is dropped if the window is deleted first, and State is
        // looked up again when the timer fires.
        QTimer::singleShot(0, Window, EventGuard::Wrap("print-window.step", [weak, step] {
                               if (std::shared_ptr<State> self = weak.lock(); self && !self->Closed) step(*self);
                           }));
    }

    // A dropdown whose choice is applied a turn later through Later. With fill set the column is
    // rebuilt after the change, otherwise only Update runs. The printer, preset and media lists
    // pass false although they do rebuild: they call Fill from their own change step, some of them
    // after a question to the user.
    UButton* Pick(const std::string& key, const std::vector<PickItem>& items, const std::string& chosen,
                  std::function<void(State&, const std::string&)> change, double width, bool fill) {
        std::weak_ptr<State> weak = weak_from_this();
        return WindowKit::Dropdown(Builder(), "print-window." + key, OptionsOf(items), chosen,
                                   [weak, change, fill](const std::string& value) {
                                       std::shared_ptr<State> self = weak.lock();
                                       if (!self || self->Closed) return;
                                       self->Later([change, value, fill](State& s) {
                                           change(s, value);
                                           if (fill) s.Fill(); else s.Update();
                                       });
                                   },
                                   width);
    }

    // A check button that flips its own mark and passes the new state to change. With fill set the
    // rebuild goes through Later, because it deletes this very button; a plain Update leaves the
    // button in place and can run at once.
    UButton* Check(const std::string& id, const std::string& text, bool checked,
                   std::function<void(State&, bool)> change, bool fill = false) {
        std::weak_ptr<State> weak = weak_from_this();
        // The handler is written before the button exists, so it gets a shared slot that is filled
        // right after. The slot holds a QPointer, which owns nothing, so the button and its
        // handler don't keep each other alive.
        auto button = std::make_shared<QPointer<UButton>>();
        UButton* made = WindowKit::Check(Builder(), id, text, checked, [weak, change, button, fill] {
            std::shared_ptr<State> self = weak.lock();
            if (!self || self->Closed || !*button) return;
            const bool on = !(*button)->Selected();
            (*button)->SetSelected(on);
            change(*self, on);
            if (fill) self->Later([](State& s) { s.Fill(); }); else self->Update();
        });
        *button = made;
        return made;
    }

    // A number field that passes change a value held within lo and hi while the user types. Text
    // that isn't a whole number changes nothing, so the last good number stays in use. hi must not
    // be below lo, as std::clamp requires.
    UField* Number(const std::string& id, const std::string& caption, int64_t value, int64_t lo,
                   int64_t hi, std::function<void(State&, int32_t)> change) {
        UField* field = Builder().Field(id, caption, std::to_string(value));
        field->Numeric(id);
        field->setFixedWidth(92);
        // Read by screen readers: the field's caption, since its row label stands apart.
        if (QLineEdit* line = field->LineEditor()) line->setAccessibleName(QString::fromStdString(caption));
        std::weak_ptr<State> weak = weak_from_this();
        QPointer<UField> guard(field);
        // The number last handed to the job, shared by both handlers: the first writes it on
        // typing, the second shows it when the field is left.
        auto applied = std::make_shared<int64_t>(value);
        QObject::connect(field, &UField::TextPropertyChanged, field,
                         EventGuard::Wrap("print-window.field", [weak, guard, lo, hi, change, applied](const QString&) {
                             std::shared_ptr<State> self = weak.lock();
                             if (!self || self->Closed || self->Filling || !guard) return;
                             const std::optional<int64_t> typed = Whole(guard->Text());
                             // An emptied field or a lone minus is a normal moment in typing, so
                             // it is passed over and the job keeps its number.
                             if (!typed) return;
                             *applied = std::clamp(*typed, lo, hi);
                             // Clamped before it is narrowed to 32 bits: 5000000000 copies arrive
                             // here as 10000, not as some wrapped number.
                             change(*self, static_cast<int32_t>(*applied));
                             self->Update();
                         }));
        // Left with a number out of range or no number, the field shows what will be used:
        // 100000 copies typed printed 10000 while the field still read 100000.
        if (QLineEdit* line = field->LineEditor()) {
            QObject::connect(line, &QLineEdit::editingFinished, field,
                             EventGuard::Wrap("print-window.field-left", [weak, guard, applied] {
                                 std::shared_ptr<State> self = weak.lock();
                                 if (!self || self->Closed || self->Filling || !guard) return;
                                 const std::string shown = std::to_string(*applied);
                                 // Written only if it differs. Should the new text raise the
                                 // change signal, the first handler reads back the same number and
                                 // the job stays as it was.
                                 if (guard->Text() != shown) guard->SetText(shown);
                             }));
        }
        return field;
    }

    // A section: its header flips the body; the summary is refreshed by Update.
    QWidget* Section(const std::string& key, const std::string& title, bool open, QPointer<TokenText>& summary,
                     QWidget* body) {
        auto* panel = new QWidget;
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(DesignKit::Divider(Styles(), false));
        auto* header = new QWidget;
        auto* line = new QHBoxLayout(header);
        line->setContentsMargins(0, 11, 0, 1);
        line->setSpacing(6);
        // The handler guards both the body and the button, since a rebuild of the column deletes
        // them together with the section.
        QPointer<QWidget> guardBody(body);
        auto toggle = std::make_shared<QPointer<UButton>>();
        UButton* flip = Builder().Button("print-window.section." + key, title, [guardBody, toggle] {
            if (!guardBody) return;
            // The body's visibility is itself the open state; the mark and the chevron below are
            // read from it after the flip. Nothing stores it elsewhere, so a section built again
            // by Fill starts from the open argument.
            guardBody->setVisible(!guardBody->isVisible());
            if (*toggle) {
                (*toggle)->SetSelected(guardBody->isVisible());
                // The chevron turned a quarter while the section is open.
                (*toggle)->SetIcon(std::string(guardBody->isVisible() ? "chevron-down" : "chevron-right"));
            }
        }, std::string(open ? "chevron-down" : "chevron-right"), "toggle", "button", 28);
        *toggle = flip;
        flip->SetSelected(open);
        line->addWidget(flip, 0, Qt::AlignVCenter);
        // Sets the caller's own pointer, so Update can later write to this text. It is empty until
        // then.
        summary = Text("print-window.section." + key + ".summary", "TextMuted", "", 12);
        line->addWidget(summary, 1, Qt::AlignVCenter | (open ? Qt::AlignRight : Qt::AlignLeft));
        column->addWidget(header);
        body->setVisible(open);
        column->addWidget(body);
        return panel;
    }

    QWidget* Body(const std::vector<QWidget*>& rows) {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 8, 0, 4);
        column->setSpacing(8);
        for (QWidget* row : rows) column->addWidget(row);
        return body;
    }

    void Fill();
    void Update();
    Task<void> CheckPrinter();
    Task<void> Prepare(PrintWindowModel::Preparation preparation);
    Task<void> ChooseMedia(std::string key);
    Task<void> ChoosePreset(std::string key);
    Task<void> EditPresets();
    Task<void> PrintPressed();
    Task<void> SavePdf();
    void Radio(QVBoxLayout* column, const std::string& key, QWidget* contents);
};

// One choice of the pages group: a mark with contents beside it. The click writes the key to the
// job and leaves the marks to Update, which sets the whole group from the job. That way one choice
// goes off as another goes on, and clicking the chosen one again leaves it on.
void State::Radio(QVBoxLayout* column, const std::string& key, QWidget* contents) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    std::weak_ptr<State> weak = weak_from_this();
    UButton* mark = Builder().Button("print-window.pages." + key, "", [weak, key] {
        std::shared_ptr<State> self = weak.lock();
        if (!self || self->Closed) return;
        // With no rows selected the choice is refused and the job keeps its pages.
        if (key == "selected" && self->Model->Input().SelectedRows.empty()) return;
        self->Model->Job().Pages = key;
        // Other pages make another run of labels, so the preview goes back to its first one.
        self->Model->PreviewIndex() = 0;
        self->Update();
    }, std::nullopt, "toggle", "checkbox", 26);
    mark->ChangeLook([](UButton::Look& look) { look.Checkbox = true; });
    Radios[key] = mark;
    line->addWidget(mark, 0, Qt::AlignVCenter);
    line->addWidget(contents, 1, Qt::AlignVCenter);
    column->addWidget(row);
}

// Builds the options column from the model's present state. Called after Build has made the
// options area, and again whenever a choice changes which rows, lists or limits apply. It replaces
// the control the user has just used, so handlers reach it through Later or a coroutine.
void State::Fill() {
    if (!Options) return;
    Filling = true;
    PrintWindowModel& m = *Model;
    // The column is a new widget each time, in the options area's one lasting layout: a
    // widget whose layout is deleted and made again under it is left laid out at nothing.
    if (!Options->layout()) {
        auto* holder = new QVBoxLayout(Options);
        holder->setContentsMargins(0, 0, 0, 0);
    }
    if (Column) {
        // Hidden at once because deleteLater acts only back in the event loop; until then the old
        // column would take up room beside the new one.
        Column->hide();
        Column->deleteLater();
    }
    Radios.clear();
    // Without this the new buttons would follow the old four and stand at 4 to 7, and Update would
    // compare those positions with an order of 0 to 3.
    OrderButtons.clear();
    PaperRows.clear();
    Column = new QWidget;
    auto* column = new QVBoxLayout(Column);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    // Null while no printer is chosen. label is true only with a target, so the code below tests
    // label before it reads through the pointer.
    const PrintTarget* target = m.Target();
    const bool label = target != nullptr && target->Direct;
    const bool a4 = Host.PrintMedia == "a4";

    const std::vector<PrintTarget>& all = m.Targets();
    UButton* printers = Pick("printer", m.PrinterItems([&all](const PrintTarget& t) {
        return PrintAdapters::TargetName(t, all);
    }), target ? target->Queue() : "", [](State& s, const std::string& q) {
        // The order matters: the model takes the printer, the media it brings is passed on, the
        // column is rebuilt for its limits, and the check starts last so that its mark lands in
        // the new widgets.
        s.Model->ChoosePrinter(q);
        s.SyncMedia();
        s.Fill();
        Start(s.CheckPrinter());
    }, 300, false);
    auto* printerLine = new QWidget;
    auto* pl = new QHBoxLayout(printerLine);
    pl->setContentsMargins(0, 0, 0, 0);
    Mark = Text("print-window.mark", "TextMuted", "", 14);
    pl->addWidget(printers, 0, Qt::AlignVCenter);
    pl->addSpacing(8);
    pl->addWidget(Mark, 0, Qt::AlignVCenter);
    pl->addStretch(1);
    column->addWidget(Row("Принтер", printerLine, ""));
    Problem = Text("print-window.problem", "ErrorText", "", 12);
    Problem->SetWrap(true);
    column->addWidget(Problem);

    std::weak_ptr<State> weak = weak_from_this();
    column->addWidget(Row("Набор настроек", Pick("preset", m.PresetItems(), m.PresetKey(),
                                                   [](State& s, const std::string& key) {
                                                       Start(s.ChoosePreset(key));
                                                   }, 300, false), ""));
    // Kept in a member so that PrintPressed can put the focus here when the user wants another
    // size.
    MediaList = Pick("media", m.MediaItems(), m.Job().Media,
                     [](State& s, const std::string& key) { Start(s.ChooseMedia(key)); }, 300, false);
    column->addWidget(Row("Носитель", MediaList, ""));
    Warning = Text("print-window.media-warning", "WarnText", "", 12);
    Warning->SetWrap(true);
    column->addWidget(Warning);
    // Remembering ties a printer to a label size, so it needs a chosen printer and isn't offered
    // in the sheet form.
    if (!SheetForm && target != nullptr) {
        const std::string text = "Запомнить этот принтер для этикеток " +
                                 PrintGroups::SizeText(m.Size().Width, m.Size().Height) +
                                 (a4 ? " на листе A4" : "");
        // The handler ignores the state it is given and flips the model's own flag. The model then
        // stores the memory at once, without waiting for a print, and the rebuild shows the flag
        // as it now stands.
        column->addWidget(Check("print-window.remember", text, m.Remember(), [](State& s, bool) {
            s.Model->Remember() = !s.Model->Remember();
            s.Model->StoreMemory(PrintTargetMemory::Store);
            s.Model->SetRemembered(s.Model->Remember() && s.Model->Target()
                                       ? std::optional<PrintTarget>(*s.Model->Target())
                                       : std::nullopt);
        }, true));
    }
    column->addWidget(Row("Копии", Number("print-window.copies", "Копий", m.Job().Copies, 1, 10000,
                                          [](State& s, int32_t v) { s.Model->Job().Copies = std::max(v, 1); }),
                          ""));
    auto* pages = new QWidget;
    auto* pagesColumn = new QVBoxLayout(pages);
    pagesColumn->setContentsMargins(0, 0, 0, 0);
    pagesColumn->setSpacing(6);
    // Left empty here; Update writes the text.
    AllPages = Text("print-window.pages.all.text", "Text", "", 13);
    Radio(pagesColumn, "all", AllPages);
    auto* range = new QWidget;
    auto* rl = new QHBoxLayout(range);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(6);
    // At least 1, since the range fields run from 1 to this: with no rows the upper bound would be
    // 0, below the lower one, and std::clamp has no defined result for that.
    const int64_t rows = std::max<int64_t>(int64_t(m.Input().DaduzRows.size()), 1);
    // The range's words keep their whole width; the fields beside them are what may narrow.
    TokenText* rangeFrom = Text("", "Text", "Диапазон: с", 13);
    rangeFrom->setMinimumWidth(rangeFrom->sizeHint().width());
    rl->addWidget(rangeFrom);
    From = Number("print-window.from", "Диапазон с", m.Job().From, 1, rows,
                  [](State& s, int32_t v) { s.Model->Job().From = v; });
    rl->addWidget(From);
    TokenText* rangeTo = Text("", "Text", "по", 13);
    rangeTo->setMinimumWidth(rangeTo->sizeHint().width());
    rl->addWidget(rangeTo);
    To = Number("print-window.to", "Диапазон по", m.Job().To, 1, rows,
                [](State& s, int32_t v) { s.Model->Job().To = v; });
    rl->addWidget(To);
    rl->addStretch(1);
    Radio(pagesColumn, "range", range);
    // Picking single rows isn't offered in the sheet form or for an express input, so the key
    // "selected" then has no mark.
    if (!SheetForm && !m.Input().Express) {
        Radio(pagesColumn, "selected",
              Text("", m.Input().SelectedRows.empty() ? "TextMuted" : "Text", "Выбранное", 13));
        TokenText* hint = Text("", "TextMuted", "Выберите страницы в боковом меню", 12);
        hint->setContentsMargins(23, 0, 0, 0);
        pagesColumn->addWidget(hint);
    }
    column->addWidget(Row("Страницы", pages, ""));

    // The upper limit comes from the printer's model. The 12 stands in for a printer that isn't
    // direct, where the field is disabled anyway.
    const int32_t maxSpeed = label ? KnownPrinterModels::MaxSpeed(target->Printer) : 12;
    UField* speed = Number("print-window.speed", "Скорость", m.Job().Speed, 1, maxSpeed,
                           [](State& s, int32_t v) { s.Model->Job().Speed = v; });
    UField* density = Number("print-window.density", "Плотность", m.Job().Density, 0, 15,
                             [](State& s, int32_t v) { s.Model->Job().Density = v; });
    speed->setEnabled(label);
    density->setEnabled(label);
    UButton* quality = Check("print-window.save-quality", "Сохранить для этого принтера", m.SaveQuality(),
                             [](State& s, bool on) { s.Model->SaveQuality() = on; }, true);
    // There has to be a saved profile to write into. Run tests the same thing again before it
    // saves the speed and density.
    quality->setEnabled(label && target->Saved.has_value());
    column->addWidget(Section(
        "printer", "Настройки принтера", true, PrinterSummary,
        Body({Row("Скорость", speed, label ? "1–" + std::to_string(maxSpeed) + ", медленнее — чётче" : ""),
              Row("Плотность", density, label ? "0–15, больше — темнее" : ""), quality})));

    auto* orders = new QWidget;
    auto* ol = new QHBoxLayout(orders);
    ol->setContentsMargins(0, 0, 0, 0);
    ol->setSpacing(4);
    for (int i = 0; i < 4; ++i) {
        UButton* b = Builder().Button("print-window.order." + std::to_string(i), kOrderIcons[i][1], [weak, i] {
            std::shared_ptr<State> self = weak.lock();
            if (!self || self->Closed) return;
            // The button's index goes straight into the job; Update then moves the mark and
            // redraws the preview.
            self->Model->Job().Order = i;
            self->Update();
        }, std::string(kOrderIcons[i][0]), "toggle", "button", 30);
        b->setFixedWidth(34);
        OrderButtons.push_back(b);
        ol->addWidget(b);
    }
    ol->addStretch(1);
    // The values of the two lists here are plain digits, so std::stoi turns each of them into a
    // number.
    std::vector<QWidget*> layoutRows{
        Row("Страниц на листе", Pick("per-sheet", {{"1", "1"}, {"2", "2"}, {"4", "4"}, {"6", "6"}},
                                     std::to_string(m.Job().PerSheet),
                                     [](State& s, const std::string& v) { s.Model->Job().PerSheet = std::stoi(v); },
                                     90, false),
            ""),
        Row("Схема размещения", orders, ""),
        Row("Рамка", Pick("border", {{"0", "Нет"}, {"1", "Тонкая линия"}, {"2", "Двойная линия"}},
                          std::to_string(m.Job().Border),
                          [](State& s, const std::string& v) { s.Model->Job().Border = std::stoi(v); }, 150, false),
            ""),
        Check("print-window.check.rotate", "Изменить ориентацию страницы", m.Job().Rotate,
              [](State& s, bool on) { s.Model->Job().Rotate = on; }),
        Check("print-window.check.mirror", "Перевернуть горизонтально", m.Job().Mirror,
              [](State& s, bool on) { s.Model->Job().Mirror = on; })};
    // Disabled as whole rows. Qt keeps a child disabled while its parent is, so when Update
    // enables the order buttons they still stay off on A4.
    for (QWidget* row : layoutRows) row->setEnabled(!a4);
    column->addWidget(Section("layout", "Макет", false, LayoutSummary, Body(layoutRows)));

    const std::string roll = label ? "Не используется для рулона" : "";
    // For a roll the list shows all sheets, yet the job's own choice isn't overwritten: with "odd"
    // stored it reads "Все листы" here, and "odd" is back once a sheet printer is chosen.
    QWidget* which = Row("Листы для печати",
                         Pick("which", {{"all", "Все листы"}, {"odd", "Только нечётные"}, {"even", "Только чётные"}},
                              label ? "all" : m.Job().Which,
                              [](State& s, const std::string& v) { s.Model->Job().Which = v; }, 150, false),
                         roll);
    which->setEnabled(!label);
    // Shown unchecked for a roll in the same way, with the job's value left as it is.
    UButton* fit = Check("print-window.check.fit", "Под формат бумаги", m.Job().Fit && !label,
                         [](State& s, bool on) { s.Model->Job().Fit = on; });
    QWidget* fitRow = Row("", fit, roll);
    fitRow->setEnabled(!a4 && !label);
    // Indented by 16, as the next row is, to stand under the fit check.
    QWidget* paper = Row("Формат бумаги",
                         Pick("paper", {{"media", "Как носитель"}, {"A4", "A4"}}, m.Job().Paper,
                              [](State& s, const std::string& v) { s.Model->Job().Paper = v; }, 150, false),
                         "", 16);
    UButton* down = Check("print-window.check.down-only", "Только уменьшать масштаб", m.Job().DownOnly,
                          [](State& s, bool on) { s.Model->Job().DownOnly = on; });
    QWidget* downRow = Row("", down, "", 16);
    // These two depend on the view as well as on the printer, so Update has to reach them after
    // each change.
    PaperRows = {paper, downRow};
    const bool sheetRows = !a4 && !label;
    column->addWidget(Section(
        "paper", "Работа с бумагой", false, PaperSummary,
        Body({Check("print-window.check.collate", "Разобрать листы", m.Job().Collate,
                    [](State& s, bool on) { s.Model->Job().Collate = on; }),
              which,
              Row("Порядок листов",
                  Pick("sheet-order", {{"auto", "Автоматически"}, {"normal", "Обычный"}, {"reverse", "Обратный"}},
                       m.Job().SheetOrder, [](State& s, const std::string& v) { s.Model->Job().SheetOrder = v; },
                       150, false),
                  ""),
              fitRow, paper, downRow})));
    // Update makes the same test with the view's PaperEnabled added, so on A4 or a roll these rows
    // stay off whatever the view says.
    if (!sheetRows) {
        paper->setEnabled(false);
        downRow->setEnabled(false);
    }
    column->addWidget(DesignKit::Divider(Styles(), false));
    Summary1 = Text("print-window.summary", "Text", "", 13);
    Summary1->SetBold(true);
    Summary1->setContentsMargins(0, 10, 0, 0);
    Summary2 = Text("print-window.summary.target", "TextMuted", "", 12);
    column->addWidget(Summary1);
    column->addWidget(Summary2);
    column->addStretch(1);
    Options->layout()->addWidget(Column);
    Column->show();
    Filling = false;
    // The texts, marks and most enabled states above were left blank for this call, so a Fill must
    // end with it.
    Update();
}

// Brings the window in line with the model: recomputes the view, starts any preparation it calls
// for, then writes texts, marks, enabled states and the preview. It makes and deletes no widgets,
// so a control's own handler may call it directly. It doesn't write to the number fields either,
// so the user's typing isn't disturbed.
void State::Update() {
    // Both are null before Build and after the window is gone; a late call then does nothing.
    if (!Options || !Caption) return;
    PrintWindowModel& m = *Model;
    const PrintWindowView view = m.Update();
    // Taken after the model's Update, and taken out of the model, so it is started once. Prepare
    // calls Update again if the model accepts the result.
    if (std::optional<PrintWindowModel::Preparation> preparation = m.TakePreparation()) {
        Start(Prepare(std::move(*preparation)));
    }
    SyncMedia();
    Caption->SetText(view.Caption);
    Second->SetText(view.SecondLine);
    if (Prev) Prev->setEnabled(view.Previous);
    if (Next) Next->setEnabled(view.Next);
    if (Mark) {
        Mark->SetText(view.Mark);
        Mark->SetToken(view.MarkToken);
        Mark->setToolTip(QString::fromStdString(view.MarkTip));
    }
    if (Problem) {
        Problem->SetText(view.Problem.value_or(""));
        Problem->setVisible(view.Problem.has_value());
    }
    if (Warning) {
        Warning->SetText(view.MediaWarning.value_or(""));
        Warning->setVisible(view.MediaWarning.has_value());
    }
    if (AllPages) AllPages->SetText(view.AllPages);
    // The marks follow the job alone; a key that has no row in this form is simply not marked.
    for (auto& [key, radio] : Radios) {
        if (radio) radio->SetSelected(m.Job().Pages == key);
    }
    if (From) From->setEnabled(view.RangeEnabled);
    if (To) To->setEnabled(view.RangeEnabled);
    if (PrinterSummary) PrinterSummary->SetText(view.PrinterSection);
    if (LayoutSummary) LayoutSummary->SetText(view.LayoutSection);
    if (PaperSummary) PaperSummary->SetText(view.PaperSection);
    for (size_t i = 0; i < OrderButtons.size(); ++i) {
        if (!OrderButtons[i]) continue;
        OrderButtons[i]->SetSelected(m.Job().Order == int32_t(i));
        OrderButtons[i]->setEnabled(view.OrderEnabled);
    }
    for (QPointer<QWidget>& row : PaperRows) {
        // The target may be gone since the column was built, so it is asked for anew rather than
        // kept from Fill.
        if (row) row->setEnabled(view.PaperEnabled && Host.PrintMedia != "a4" && !(m.Target() && m.Target()->Direct));
    }
    if (Summary1) Summary1->SetText(view.Summary);
    if (Summary2) Summary2->SetText(view.SummaryTarget);
    if (Go) Go->setEnabled(view.Go);
    bool changed = false;
    const std::optional<PreviewPicture> picture = m.Picture(changed, Services.Drawing);
    // An unchanged picture is left as it is, which saves decoding and scaling it for every
    // keystroke in a field.
    if (changed && Picture) {
        QPixmap pixmap;
        if (picture) pixmap.loadFromData(picture->data(), static_cast<uint>(picture->size()), "PNG");
        // Null both when the model gives no picture and when the PNG can't be read; either way the
        // full box is shown empty.
        if (!pixmap.isNull()) {
            // The larger side ratio decides, and small pictures grow too: 500 by 250 becomes 250
            // by 125, while 400 by 400 becomes 218 by 218.
            pixmap = pixmap.scaled(250, 218, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        // The white backing is the label's own shape: at the box's size it showed a wide
        // label as a square card with the label floating in it.
        Picture->setFixedSize(pixmap.isNull() ? QSize(250, 218) : pixmap.size());
        Picture->setPixmap(pixmap);
    }
}

// The arrangement's labels made and numbered on the pool; a result the window has moved
// on from is dropped by the model.
Task<void> State::Prepare(PrintWindowModel::Preparation preparation) {
    // The coroutine's frame holds just the raw this. This copy keeps State alive across the wait,
    // even if the window closes and Run ends meanwhile.
    std::shared_ptr<State> self = shared_from_this();
    std::shared_ptr<PreparedLabels> prepared;
    try {
        Task<std::shared_ptr<PreparedLabels>> preparing = Background(std::move(preparation.Run));
        prepared = co_await std::move(preparing);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        co_return;  // the preview goes without the run's numbers; the print prepares its own
    }
    if (self->Closed) co_return;
    // The serial tells the model which arrangement the labels were made for. If it turns them
    // down, nothing has changed and no redraw is needed.
    if (self->Model->AdoptPrepared(preparation.Serial, std::move(prepared))) self->Update();
}

// Asks in the background whether the chosen printer can be reached. The window stays usable
// meanwhile, and the ticket from BeginCheck goes back with the answer so that the model can match
// the two.
Task<void> State::CheckPrinter() {
    std::shared_ptr<State> self = shared_from_this();
    PrintWindowModel::Ticket ticket = Model->BeginCheck();
    // Shows the state BeginCheck has just set, before the slow part. Without a target or a service
    // to ask, it stays at that.
    Update();
    if (!ticket.Target || !Services.Unreachable) co_return;
    std::function<std::optional<std::string>(const PrintTarget&)> unreachable = Services.Unreachable;
    // The question runs off this thread, so it gets its own copies of the function and the target;
    // the user may choose another printer before the answer comes.
    PrintTarget target = *ticket.Target;
    std::optional<std::string> answer;
    try {
        Task<std::optional<std::string>> asking =
            Background(std::function<std::optional<std::string>()>([unreachable, target] { return unreachable(target); }));
        answer = co_await std::move(asking);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        co_return;  // an unfinished check blocks nothing
    }
    if (self->Closed) co_return;
    // The service answers with a text when the printer can't be reached and with none when it can,
    // hence the negation: none becomes true.
    if (self->Model->Answer(ticket, !answer.has_value())) self->Update();
}

// Applies a media choice. The key "own" first asks for a size, offering the label's own size as
// the answer; other keys go to the model at once.
Task<void> State::ChooseMedia(std::string key) {
    std::shared_ptr<State> self = shared_from_this();
    if (key != "own") {
        Model->ChooseMedia(key);
        Fill();
        co_return;
    }
    Task<std::optional<std::string>> asking =
        Dialogs::Input(FlowContext{}, Builder().Context(), *Window, "print-window.media.own",
                       "Свой размер носителя, мм (ширина × высота)",
                       PrintGroups::SizeText(Model->Size().Width, Model->Size().Height));
    const std::optional<std::string> typed = co_await std::move(asking);
    if (self->Closed) co_return;
    if (typed) self->Model->ChooseOwnMedia(*typed);
    // Runs after a cancelled question too, so the list shows the job's media again and not the
    // entry that opened the question.
    self->Fill();
}

// The preset list mixes sets with two actions: "save" stores the present job under a name, "edit"
// opens the list of sets, and any other key is applied as a set.
Task<void> State::ChoosePreset(std::string key) {
    std::shared_ptr<State> self = shared_from_this();
    if (key == "save") {
        Task<std::optional<std::string>> asking = Dialogs::Input(
            FlowContext{}, Builder().Context(), *Window, "print-window.preset.name", "Имя набора настроек", "");
        std::optional<std::string> name = co_await std::move(asking);
        if (self->Closed) co_return;
        if (name) {
            // Trims blanks at both ends: in " Box 2 " first is 1 and last is 5, so substr(1, 5)
            // gives "Box 2". A name of blanks alone has no first position; that case is told apart
            // because substr from npos would throw. It becomes empty and isn't saved.
            const size_t first = name->find_first_not_of(" \t\r\n");
            const size_t last = name->find_last_not_of(" \t\r\n");
            *name = first == std::string::npos ? "" : name->substr(first, last - first + 1);
        }
        if (name && !name->empty()) {
            UiContext* context = &Builder().Context();
            QtDialogWindow* window = self->Window;
            const std::string asked = *name;
            // Whether a set of that name exists is left to TrySave, which gets the question to ask
            // as a callback. The job is turned into JSON here, after the name was typed.
            Task<bool> saving = PrintPresets::TrySave(
                self->Model->Presets(), asked, PrintWindowJob::ToJson(self->Model->Job()),
                [context, window, asked]() {
                    return Dialogs::Confirm(FlowContext{}, *context, *window, "print-window.preset.replace",
                                            "Заменить набор настроек «" + asked + "»?", "Заменить", false,
                                            std::nullopt);
                });
            const bool stored = co_await std::move(saving);
            if (self->Closed) co_return;
            if (stored) {
                // The prefix keeps names apart from the two actions: a set called "edit" has the
                // key "preset:edit", which the tests for "save" and "edit" don't match.
                self->Model->PresetKey() = "preset:" + asked;
                if (self->Status) self->Status->SetText("");
            }
        }
        // Rebuilt whether the set was stored or not, since the list must leave the "save" entry
        // and may have a new name to show.
        self->Fill();
        co_return;
    }
    if (key == "edit") {
        Task<void> editing = EditPresets();
        co_await std::move(editing);
        if (!self->Closed) self->Fill();
        co_return;
    }
    // A set is treated like a new printer: the media is passed on, the column rebuilt and the
    // reachability check run again.
    Model->ChoosePreset(key);
    SyncMedia();
    Fill();
    Start(CheckPrinter());
}

Task<void> State::EditPresets() {
    // The names and their two actions; rebuilt after every change.
    std::shared_ptr<State> self = shared_from_this();
    // One round shows the list and carries out one action. Only the end of the body sets again, so
    // leaving the list ends the loop, while a refused rename or delete shows it once more.
    for (bool again = true; again && !self->Closed;) {
        again = false;
        // The keys carry the names' short hashes: no stored text reaches an element id.
        Dialogs::Choices choices;
        std::map<std::string, std::string> names;
        for (const std::string& name : PrintPresets::Names(self->Model->Presets())) {
            const std::string s = WindowKit::Short(name);
            names[s] = name;
            choices.emplace_back("rename:" + s, "Переименовать «" + PrintersView::Plain(name) + "»");
            choices.emplace_back("delete:" + s, "Удалить «" + PrintersView::Plain(name) + "»");
        }
        // Also reached after the last set was deleted, since the loop comes round with nothing
        // left to list.
        if (choices.empty()) {
            Task<void> telling = Dialogs::Message(FlowContext{}, Builder().Context(), *Window,
                                                  "Сохранённых наборов нет.", std::string("Наборы настроек"), "Готово");
            co_await std::move(telling);
            co_return;
        }
        Task<std::string> picking = Dialogs::Pick(FlowContext{}, Builder().Context(), *Window,
                                                  "print-window.presets", "Наборы настроек", "", choices);
        const std::string picked = co_await std::move(picking);
        if (self->Closed || picked.empty()) co_return;
        // The part after the first colon is looked up: in "rename:x1" the colon is at 6, so the
        // key is "x1". A value that isn't in the map ends the editing.
        const auto named = names.find(picked.substr(picked.find(':') + 1));
        if (named == names.end()) co_return;
        if (picked.starts_with("rename:")) {
            const std::string old = named->second;
            Task<std::optional<std::string>> asking = Dialogs::Input(
                FlowContext{}, Builder().Context(), *Window, "print-window.presets.rename", "Новое имя набора", old);
            std::optional<std::string> fresh = co_await std::move(asking);
            if (self->Closed) co_return;
            if (fresh) {
                const size_t first = fresh->find_first_not_of(" \t\r\n");
                const size_t last = fresh->find_last_not_of(" \t\r\n");
                *fresh = first == std::string::npos ? "" : fresh->substr(first, last - first + 1);
                // Read again after the question, so the new name is compared with the sets as they
                // are now. An empty, unchanged or taken name changes nothing.
                const std::vector<std::string> names = PrintPresets::Names(self->Model->Presets());
                if (!fresh->empty() && *fresh != old &&
                    std::find(names.begin(), names.end(), *fresh) == names.end()) {
                    PrintPresets::Rename(self->Model->Presets(), old, *fresh, self->Model->PresetKey());
                }
            }
        } else if (picked.starts_with("delete:")) {
            const std::string name = named->second;
            Task<bool> asking = Dialogs::Confirm(FlowContext{}, Builder().Context(), *Window,
                                                 "print-window.presets.delete", "Удалить набор «" + name + "»?",
                                                 "Удалить", true, std::nullopt);
            // The answer is awaited first and Closed is read after it; the other way round a close
            // during the question would go unnoticed.
            if (co_await std::move(asking) && !self->Closed) {
                PrintPresets::Delete(self->Model->Presets(), name, self->Model->PresetKey());
            }
        }
        again = true;
    }
}

// Doesn't print. It settles whether printing may go ahead, sets GoFlag and closes the window, and
// Run does the delivery after that.
Task<void> State::PrintPressed() {
    std::shared_ptr<State> self = shared_from_this();
    // Asked of the model again, although the button is disabled by the view, since a press must
    // not pass with a problem or an empty run.
    if (Model->Problem() || Model->Groups().empty()) co_return;
    if (!Model->MediaWarning()) {
        // Set before Close, because closing lets Run go on, and Run reads the flag.
        GoFlag = true;
        Window->Close();
        co_return;
    }
    Task<std::string> asking = Dialogs::Choice(
        FlowContext{}, Builder().Context(), *Window, "print-window.media.confirm", "Печать",
        "Этикетка больше носителя.\nЧасть этикетки может не напечататься.",
        {{"size", "Выбрать размер"}, {"print", "Продолжить печать"}, {"cancel", "Отмена"}});
    const std::string answer = co_await std::move(asking);
    if (self->Closed) co_return;
    if (answer == "print") {
        self->GoFlag = true;
        self->Window->Close();
    } else if (answer == "size" && self->MediaList) {
        self->MediaList->setFocus(Qt::OtherFocusReason);
    }
}

// Writes the run to a PDF with the window left open, so the user can go on to print or save again.
Task<void> State::SavePdf() {
    std::shared_ptr<State> self = shared_from_this();
    const PrintGroupList groups = Model->Groups();
    if (groups.empty()) co_return;
    Task<std::optional<std::string>> picking =
        Services.SavePdf(*Window, OutputNames::FileTitle(*Model->Input().Doc) + ".pdf");
    const std::optional<std::string> path = co_await std::move(picking);
    if (!path || self->Closed) co_return;
    // No path at all means the user cancelled, and that ends quietly above. An empty one means a
    // file was chosen that has no local path, and that is an error to tell.
    if (path->empty()) throw InvalidDataError("Выбранный файл не на этом компьютере.");
    // A link at the chosen name would have the PDF replace whatever it points to.
    const Paths::Selection selection = Paths::Selection::ForOutput(*path);
    if (self->Services.CurrentPreview) {
        Task<bool> checking = self->Services.CurrentPreview();
        // A false answer means the preview isn't current, so nothing is written and the window
        // closes.
        if (!co_await std::move(checking)) {
            if (!self->Closed) self->Window->Close();
            co_return;
        }
    }
    // With a selection the model writes a file; Run passes none and so prints.
    Task<bool> delivering = self->Model->Deliver(selection);
    bool done = false;
    try {
        done = co_await std::move(delivering);
    } catch (...) {
        // The preview and a retry show the numbers the counter now stands at.
        if (!self->Closed) self->Update();
        throw;
    }
    std::error_code error;
    // Counts as saved only if the model says so and a regular file is there. The overload with an
    // error code doesn't throw, so a path that can't be examined reads as not saved.
    const bool saved = done && std::filesystem::is_regular_file(selection.Path, error);
    if (self->Closed) co_return;
    self->Update();
    if (self->Status) self->Status->SetText(saved ? "" : PrintWindowModel::kPdfNotSaved);
}

// Made outside the coroutines: GCC 12 mishandles lambdas made inside one.
UiBuilder::AsyncAction Action(std::weak_ptr<State> weak, Task<void> (State::*step)()) {
    return [weak, step]() -> Task<void> {
        std::shared_ptr<State> self = weak.lock();
        if (!self || self->Closed) return [] () -> Task<void> { co_return; }();
        return ((*self).*step)();
    };
}

// Makes the window with its preview, footer and an empty options area, and puts the widgets that
// later code needs into State. The options stay empty until Fill, so Fill has to come after it.
// The caller owns the window; State merely points to it.
std::unique_ptr<DialogWindow> Build(std::shared_ptr<State>& state, const std::string& title) {
    UiBuilder& builder = state->Builder();
    std::unique_ptr<DialogWindow> made =
        Dialogs::Create(builder.Context(), PrintWindow::kId, title, false, PrintWindow::kWidth, PrintWindow::kHeight);
    // The layouts below need a real QWidget, so a dialog from another toolkit stops here with an
    // error.
    auto* window = dynamic_cast<QtDialogWindow*>(made.get());
    if (!window) throw std::logic_error("the print window needs the toolkit's windows");
    state->Window = window;
    window->setMinimumWidth(PrintWindow::kWidth);
    window->setMaximumSize(PrintWindow::kMaxWidth, PrintWindow::kMaxHeight);
    std::weak_ptr<State> weak = state;

    auto* content = new QWidget;
    auto* outerColumn = new QVBoxLayout(content);
    outerColumn->setContentsMargins(0, 0, 0, 0);
    outerColumn->setSpacing(0);
    auto* body = new QWidget;
    auto* grid = new QHBoxLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    auto* preview = new QWidget;
    auto* pc = new QVBoxLayout(preview);
    pc->setContentsMargins(20, 20, 20, 20);
    pc->setSpacing(12);
    auto* picture = new QLabel;
    picture->setObjectName("print-window.picture");
    picture->setAlignment(Qt::AlignCenter);
    picture->setTextFormat(Qt::PlainText);
    // The same 250 by 218 that Update scales pictures into; the two must stay equal.
    picture->setFixedSize(250, 218);
    state->Picture = picture;
    DeskBorder* desk = DesignKit::DaduzOnDesk(picture, 10);
    // A box of the largest picture's height, the picture centred in it: the pager below
    // stays where it is whatever the label's shape.
    auto* box = new QWidget;
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(desk, 0, Qt::AlignCenter);
    // Measured while the picture still has its full size. After the first Update it may be
    // smaller, and the box would come out too low.
    box->setFixedHeight(desk->sizeHint().height());
    pc->addWidget(box, 0, Qt::AlignHCenter | Qt::AlignTop);
    auto* pager = new QWidget;
    auto* pl = new QHBoxLayout(pager);
    pl->setContentsMargins(0, 0, 0, 0);
    state->Prev = builder.Button("print-window.prev", "‹", [weak] {
        if (std::shared_ptr<State> s = weak.lock(); s && !s->Closed) {
            // The ends aren't tested here: Update disables the two buttons from the view's
            // Previous and Next.
            --s->Model->PreviewIndex();
            s->Update();
        }
    }, std::nullopt, "button", "button", 28);
    state->Prev->setToolTip("Предыдущая этикетка");
    state->Next = builder.Button("print-window.next", "›", [weak] {
        if (std::shared_ptr<State> s = weak.lock(); s && !s->Closed) {
            ++s->Model->PreviewIndex();
            s->Update();
        }
    }, std::nullopt, "button", "button", 28);
    state->Next->setToolTip("Следующая этикетка");
    state->Caption = state->Text("print-window.caption", "Text", "", 13);
    state->Caption->SetCentred(true);
    pl->addWidget(state->Prev);
    pl->addWidget(state->Caption, 1);
    pl->addWidget(state->Next);
    pc->addWidget(pager);
    state->Second = state->Text("print-window.second", "TextMuted", "", 12);
    state->Second->SetCentred(true);
    state->Second->SetWrap(true);
    pc->addWidget(state->Second);
    pc->addStretch(1);
    grid->addWidget(preview, 1);
    grid->addWidget(DesignKit::Divider(state->Styles(), true));
    auto* scroll = new QScrollArea;
    scroll->setObjectName("print-window.scroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* options = new QWidget;
    // Has no layout yet; the first Fill gives it the one that lasts.
    state->Options = options;
    scroll->setWidget(options);
    // The options keep their width and the preview has the stretch, so a wider window gives the
    // room to the preview.
    scroll->setFixedWidth(520);
    grid->addWidget(scroll);
    outerColumn->addWidget(body, 1);
    outerColumn->addWidget(DesignKit::Divider(state->Styles(), false));

    auto* footer = new QWidget;
    footer->setFixedHeight(55);
    auto* fl = new QHBoxLayout(footer);
    fl->setContentsMargins(20, 0, 20, 0);
    fl->setSpacing(8);
    UButton* pdf = builder.Async("print-window.pdf", "Сохранить PDF", Action(weak, &State::SavePdf),
                                 std::nullopt, "", "button");
    state->Status = state->Text("print-window.status", "TextMuted", "", 12);
    QPointer<QtDialogWindow> guard(window);
    // Closes without setting GoFlag, which is what makes this a cancel.
    UButton* cancel = builder.Button("print-window.cancel", "Отмена", [guard] {
        if (guard) guard->Close();
    }, std::nullopt, "", "button", 28);
    UButton* go = builder.Async("print-window.go", "Напечатать", Action(weak, &State::PrintPressed), std::nullopt,
                                "primary", "button");
    go->SetPrimaryAction(true);
    QtWindow::MarkDefault(*go, true);
    state->Go = go;
    for (UButton* b : {pdf, cancel, go}) {
        b->setFixedHeight(28);
        b->setMinimumWidth(88);
    }
    fl->addWidget(pdf, 0, Qt::AlignVCenter);
    fl->addWidget(state->Status, 1, Qt::AlignVCenter);
    fl->addWidget(cancel, 0, Qt::AlignVCenter);
    fl->addWidget(go, 0, Qt::AlignVCenter);
    outerColumn->addWidget(footer);

    UPanel* root = builder.Panel("print-window.root", "Печать", content, "body");
    QWidget* wrapped = DataWindowChrome::Wrap(*window, builder, PrintWindow::kId, title, root, false);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(wrapped);
    window->resize(PrintWindow::kWidth, PrintWindow::kHeight);
    // Marks State closed as the window closes, so steps that resume before Run does already see
    // it.
    window->OnClosed([weak](UiWindow&, const std::any&) {
        if (std::shared_ptr<State> alive = weak.lock()) alive->Closed = true;
    });
    return made;
}

// Carries one window from opening to the stored settings. It holds State by value, so the model
// outlives the window and can still deliver after it has closed.
Task<void> Run(std::shared_ptr<State> state) {
    PrintWindow::Services& services = state->Services;
    PrintWindowModel& model = *state->Model;
    const JsonValue* titleNode = model.Input().Doc->Find("title");
    // A title that isn't there or isn't a string leaves just the fixed words.
    const std::string title =
        "Печать — " + PrintersView::Plain(titleNode != nullptr && titleNode->IsString() ? titleNode->AsString() : "",
                                          200);
    std::unique_ptr<DialogWindow> made = Build(state, title);
    state->Fill();
    QPointer<QtDialogWindow> window = state->Window;
    std::weak_ptr<State> weak = state;
    // Put off by a zero timer, so the check starts from the event loop and not while the window is
    // still being set up.
    QTimer::singleShot(0, window, EventGuard::Wrap("print-window.check", [weak] {
                           if (std::shared_ptr<State> s = weak.lock(); s && !s->Closed) Start(s->CheckPrinter());
                       }));
    Task<bool> shown = AdditionalWindows::OpenAdditionalDialog<bool>(*made, *services.Owner);
    co_await std::move(shown);
    state->Closed = true;
    // The dialog's own result isn't used; this flag alone tells printing from closing.
    if (!state->GoFlag) co_return;
    if (services.CurrentPreview) {
        Task<bool> checking = services.CurrentPreview();
        // Checked again after the window has closed and before anything goes out; a false answer
        // ends without printing.
        if (!co_await std::move(checking)) co_return;
    }
    // Taken before the delivery, so what is remembered below is the target the job had when it was
    // sent.
    const std::optional<PrintTarget> target = model.JobTarget();
    Task<bool> delivering = model.Deliver(std::nullopt);
    // When the model reports that nothing was delivered, none of the settings below are stored.
    if (!co_await std::move(delivering)) co_return;
    // What is written after a print went out never turns it into a failure: the labels
    // left already. A failure here is told in the main window's status line.
    try {
        if (state->SheetForm) {
            PrintPresets::Update([&](JsonValue& root) {
                // The sheet form changes the printer alone. The last job is read back and its
                // other values are written again as they were, so label settings such as copies
                // aren't replaced by those of a sheet.
                PrintWindowJob last = PrintWindowJob::Read(root.Find("last"));
                last.Printer = model.Job().Printer;
                root.Set("last", PrintWindowJob::ToJson(last));
                return true;
            });
        } else {
            PrintPresets::KeepLast(model.Presets(), PrintWindowJob::ToJson(PrintWindowJob::WithoutLayout(model.Job())));
            // Stored just when the wish and the memory differ, so an unchanged choice causes no
            // write.
            if (model.Target() && model.Remember() != model.RememberedIsChosen()) {
                model.StoreMemory(PrintTargetMemory::Store);
            }
            if (model.SaveQuality() && model.Target() && model.Target()->Saved) {
                // Starts from the saved profile and changes two values, so the rest of the
                // printer's settings stay.
                DaduzPrinterProfile profile = *model.Target()->Saved;
                profile.Density = model.Job().Density;
                profile.SpeedIps = model.Job().Speed;
                PrinterSettingsStore(Paths::At(PrinterSettingsStore::kFile)).Update(model.Target()->Queue(), profile);
            }
            // Comes last, so it is skipped if one of the writes above throws, and the sheet form
            // doesn't set it.
            services.State->LastTarget = target;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        if (services.Status) services.Status(std::string("Напечатано, но настройки печати не сохранены: ") + e.what());
    }
}

}  // namespace

Task<void> PrintWindow::Open(Services services, PrintWindowInput input, bool sheetForm) {
    PrintState& print = *services.State;
    // Kept because SyncMedia overwrites the print state's media while the window is open.
    const std::string media = print.Media;
    // Carries a failure past the catch, so the media is put back on success and on error by the
    // same line, and the error still reaches the caller.
    std::exception_ptr failure;
    try {
        std::function<std::vector<PrintTarget>()> listing = services.Targets;
        Task<std::vector<PrintTarget>> reading = Background(std::move(listing));
        // The printers are listed in the background before the window is built, so it opens with
        // its list complete.
        std::vector<PrintTarget> targets = co_await std::move(reading);
        auto state = std::make_shared<State>();
        state->Services = services;
        state->SheetForm = sheetForm;
        state->Host.PrintMedia = print.Media;
        state->Host.TooMany = print.TooMany;
        // The function may be unset; calling an empty std::function would throw, so an empty list
        // is used instead.
        state->Host.SheetTemplates = print.SheetTemplates ? print.SheetTemplates() : std::vector<JsonValue>{};
        state->Host.SheetTemplateId = print.SheetTemplateId;
        state->Host.Turn = print.Turn;
        state->Host.Catalogue = services.Catalogue;
        // Must come before the model is made, because input is moved into it. The remembered
        // printer is likewise looked up while targets still holds the list.
        const DaduzSize size = PrintGroups::LabelSize(*input.Doc);
        std::optional<PrintTarget> remembered =
            PrintAdapters::Remembered(targets, print.Media == "a4", size.Width, size.Height);
        state->Model = std::make_unique<PrintWindowModel>(std::move(input), sheetForm, state->Host, std::move(targets),
                                                          std::move(remembered), PrintPresets::Read(false),
                                                          services.Prepare);
        // The model may have settled on another media while it was made, so the print state is
        // brought into line before the window shows.
        state->SyncMedia();
        Task<void> running = Run(state);
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached whether the window printed, was cancelled or failed.
    print.Media = media;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace daduz
