/*
 * Builds the dialogs that insert or change a label's field and returns the outcome as a
 * FieldAnswer. FieldSettings picks a dialog by the field's kind; each one fills a FieldForm, and
 * three of them run the texts through FieldChecks as they are edited. The done button checks once
 * more and closes with the finished field, while other controls can close with a small command
 * object such as delete, reprint or switchKind, or with no answer at all. Handlers read the
 * dialog's state through raw pointers, so that state is created before the window and goes after
 * it.
 */
#include "app/data/FieldDialogs.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/FieldForm.h"
#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentFields.h"
#include "core/document/FieldRecords.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "datapanel/FieldChecks.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

using Names = std::vector<std::string>;

// Makes a command answer such as {"delete": true}. It travels the same way as a finished field, so
// a reader tells the two apart by looking for the key.
JsonValue Flag(const char* key) {
    JsonValue answer = JsonValue::MakeObject();
    answer.Set(key, JsonValue::Bool(true));
    return answer;
}

// Casting a reference throws std::bad_cast when the window is of another type, so the callers need
// no null check.
QtDialogWindow& Qt(DialogWindow& made) {
    return dynamic_cast<QtDialogWindow&>(made);
}

UButton* FooterButton(UiBuilder& builder, const std::string& id, const std::string& caption,
                      bool primary, std::function<void()> action) {
    UButton* button = builder.Button(id, caption, std::move(action), std::nullopt, "button",
                                     primary ? "primary" : "", 28);
    button->setMinimumWidth(88);
    if (primary) {
        button->SetPrimaryAction(true);
        QtWindow::MarkDefault(*button, true);
    }
    return button;
}

UButton* CancelButton(UiBuilder& builder, QtDialogWindow& window, const std::string& prefix) {
    // The QPointer turns null when the window is destroyed, so the handler doesn't call into a
    // window that is gone.
    QPointer<QtDialogWindow> guard(&window);
    return FooterButton(builder, prefix + "cancel", "Отмена", false, [guard] {
        if (guard)
            guard->Close();
    });
}

void CloseWith(QtDialogWindow& window, JsonValue answer) {
    window.Close(FieldAnswer(std::move(answer)));
}

// Opens the dialog over the main window, the first input focused with its text selected.
Task<FieldAnswer> Await(FieldDialogHost& host, DialogWindow& made, UField* focus) {
    QPointer<UField> first(focus);
    made.OnOpened([first](UiWindow&) {
        // A zero timer waits for the event loop's next turn, so focus is set after the opening
        // handlers have returned. The pointer is tested there because the field may be gone by
        // then.
        QTimer::singleShot(0, [first] {
            if (first)
                first->FocusAndSelect();
        });
    });
    FieldAnswer answer = co_await AdditionalWindows::OpenAdditionalDialog<FieldAnswer>(made, host.owner);
    if (host.focusCanvas)
        host.focusCanvas();
    co_return answer;
}

// A numeric field of the form takes the row's width, not the stepper's own: a counter's
// twelve digits must show whole.
void RowWide(UField& field) {
    field.setMinimumWidth(0);
    field.setMaximumWidth(QWIDGETSIZE_MAX);
}

// changed goes both to the stepper and to the text signal, so one edit may run it more than once;
// it has to bear repeating.
UField* NumericField(FieldForm& form, const std::string& key, const std::string& label,
                     const std::string& text, std::function<void()> changed) {
    UField* field = form.Field(key, label, text);
    field->Numeric(form.Prefix() + key, 1.0, nullptr, changed, true);
    // After Numeric, so that these width limits are the last ones set.
    RowWide(*field);
    QObject::connect(field, &UField::TextPropertyChanged, field, [changed] { changed(); });
    return field;
}

// A missing key, or a value ToInt64 can't convert, gives an empty text and not a 0 that the field
// doesn't hold.
std::string WholeText(const JsonValue& field, const char* key) {
    const JsonValue* v = field.Find(key);
    const std::optional<int64_t> n = v ? v->ToInt64() : std::nullopt;
    return n ? std::to_string(*n) : std::string();
}

}  // namespace

FieldCounterStore FieldDialogHost::Counters() const {
    return counters ? counters() : FieldCounterStore::Default();
}

std::vector<HonestProduct> FieldDialogHost::Products() const {
    try {
        if (products)
            return products();
        return HonestCodeStore(Paths::At(HonestCodeStore::kRelativePath)).Products();
    } catch (const std::exception&) {
        // An unreadable store offers no products; the dialog still works by GTIN.
        return {};
    }
}

// A task suspended in a dialog keeps only a reference to the host, which must live until the task
// ends; field and others are taken by value and belong to the task.
Task<FieldAnswer> FieldDialogs::FieldSettings(FieldDialogHost& host, JsonValue field, bool fresh,
                                              Names others) {
    const std::string kind = ValueRules::S(field, "kind");
    if (kind == "counter")
        co_return co_await CounterSettings(host, std::move(field), fresh, std::move(others));
    if (kind == "column")
        co_return co_await ColumnSettings(host, std::move(field), fresh, std::move(others));
    if (kind == "honestSign")
        co_return co_await HonestSettings(host, std::move(field), fresh, std::move(others));
    // The date dialog also takes each kind not named above, an empty one included.
    co_return co_await DateSettings(host, std::move(field), fresh, std::move(others));
}

// Asks before deleting and closes the dialog with the delete command; the field itself is not
// touched here.
UButton* FieldDialogs::DeleteFieldButton(UiBuilder& builder, QtDialogWindow& window,
                                         const std::string& prefix, const JsonValue& field) {
    QPointer<QtDialogWindow> guard(&window);
    const std::string name = ValueRules::S(field, "name");
    UButton* button = builder.Async(prefix + "delete", "Удалить поле", [&builder, guard, prefix, name]() -> Task<void> {
        if (!guard)
            co_return;
        const bool yes = co_await Dialogs::Confirm(FlowContext(), builder.Context(), *guard,
                                                   prefix + "delete.confirm",
                                                   FieldChecks::DeleteQuestion(name), "Удалить", true,
                                                   std::nullopt);
        if (yes && guard)
            CloseWith(*guard, Flag("delete"));
    }, std::nullopt, "productDialogSecondary");
    button->setFixedHeight(28);
    button->setMinimumWidth(88);
    return button;
}

// Returns true at once when CounterBackQuestion has nothing to ask; otherwise the user's reply
// decides. It only asks and writes nothing to the counter.
Task<bool> FieldDialogs::CounterBackAllowed(UiBuilder& builder, UiWindow& owner, JsonValue counter,
                                            int64_t number, int64_t current) {
    const std::optional<std::string> question = FieldRecords::CounterBackQuestion(counter, number, current);
    if (!question)
        co_return true;
    const bool allowed = co_await Dialogs::Confirm(FlowContext(), builder.Context(), owner, "counter-back",
                                                   *question, "Уменьшить номер", true, std::nullopt);
    co_return allowed;
}

// ---- dates and times -------------------------------------------------------------------

namespace {

// What the date dialog's handlers share. format and unit hold the choices because Lists rebuilds
// the dropdowns; amount and unitHost stay null unless the kind is bestBefore.
struct DateDialog {
    FieldDialogHost& host;
    JsonValue field;
    bool fresh;
    Names others;
    std::string kind, format, unit;
    std::unique_ptr<FieldForm> form;
    QtDialogWindow* window = nullptr;
    UField* name = nullptr;
    UField* amount = nullptr;
    QWidget* formatHost = nullptr;
    QWidget* unitHost = nullptr;
    TokenText* example = nullptr;

    FieldChecks::Candidate Candidate() const {
        return FieldChecks::Date(field, others, name->Text(), format, amount ? amount->Text() : "", unit);
    }
    // Rebuilds the format list so that each choice reads as the value it would print, worked out
    // on a copy of the field with the typed offset in it. The field itself stays as it was opened.
    void Lists() {
        JsonValue copy = field;
        if (kind == "bestBefore") {
            copy.Set("offsetUnit", JsonValue::String(unit));
            // The copy takes the amount only if Whole accepts it within the chosen unit's limit.
            // With 6 in the field and letters typed, the list goes on showing values for 6.
            if (const auto n = FieldChecks::Whole(amount->Text(), DocumentFields::MaxOffsetIn(unit)))
                copy.Set("offsetAmount", JsonValue::Integer(*n));
        }
        // One moment for the whole list, so the choices differ by format and not by the time each
        // was made.
        const PrintMoment now = PrintClock::Now();
        WindowKit::Options options;
        for (std::string_view f : DocumentFields::Formats(kind)) {
            copy.Set("format", JsonValue::String(std::string(f)));
            options.emplace_back(std::string(f), DocumentFields::Value(copy, now));
        }
        WindowKit::Swap(*formatHost, [this, options] {
            UButton* list = WindowKit::Dropdown(form->Builder(), "field-settings.format", options, format,
                                                [this](const std::string& f) {
                                                    format = f;
                                                    Update();
                                                }, 260);
            return static_cast<QWidget*>(list);
        });
        if (unitHost) {
            WindowKit::Swap(*unitHost, [this] {
                UButton* list = WindowKit::Dropdown(
                    form->Builder(), "field-settings.unit",
                    {{"days", "дней"}, {"months", "месяцев"}, {"years", "лет"}}, unit,
                    [this](const std::string& u) {
                        unit = u;
                        Update();
                    }, 120);
                return static_cast<QWidget*>(list);
            });
        }
    }
    // The common reaction to an edit: new lists, then the example, then the problem note. It uses
    // name, formatHost and example without a null test, so it must not run before the form is
    // complete.
    void Update() {
        Lists();
        const FieldChecks::Candidate c = Candidate();
        example->SetText(c.Field ? DocumentFields::Value(*c.Field, PrintClock::Now()) : FieldChecks::kNoValue);
        form->Problem(c.Trouble, false);
    }
};

}  // namespace

Task<FieldAnswer> FieldDialogs::DateSettings(FieldDialogHost& host, JsonValue field, bool fresh,
                                             Names others) {
    // Declared before the window and so destroyed after it: locals go in reverse order, and the
    // handlers hold a raw pointer to this state.
    auto d = std::make_shared<DateDialog>(DateDialog{host, field, fresh, std::move(others)});
    d->kind = ValueRules::S(field, "kind");
    d->format = ValueRules::S(field, "format");
    d->unit = d->kind == "bestBefore" ? ValueRules::S(field, "offsetUnit") : "days";
    if (d->unit.empty())
        d->unit = "days";
    UiBuilder& builder = host.builder;
    const std::string title = FieldChecks::Title(d->kind, fresh, ValueRules::S(field, "name"));
    std::unique_ptr<DialogWindow> made = FieldForm::Create(builder, kDateId, title);
    d->window = &Qt(*made);
    d->form = std::make_unique<FieldForm>(builder, "field-settings.", *d->window);
    FieldForm& form = *d->form;
    if (fresh)
        form.Tabs("date");
    const std::vector<std::string> labelKinds = host.labelKinds ? host.labelKinds() : std::vector<std::string>{};
    QPointer<QtDialogWindow> guard(d->window);
    const std::string own = d->kind;
    UButton* kinds = WindowKit::Dropdown(builder, "field-settings.kind", FieldChecks::DateKinds(own, labelKinds),
                                         own, [guard, own](const std::string& k) {
                                             // Another kind isn't handled within this dialog.
                                             // Picking one closes it with {"switchKind": kind},
                                             // which leaves the next step to the opener; picking
                                             // the same kind does nothing.
                                             if (!guard || k == own)
                                                 return;
                                             JsonValue answer = JsonValue::MakeObject();
                                             answer.Set("switchKind", JsonValue::String(k));
                                             // Closed on the event loop's next turn, so the
                                             // dropdown's own callback returns first. With the
                                             // window as context, Qt drops the call if the window
                                             // is destroyed before that.
                                             QTimer::singleShot(0, guard.data(), [guard, answer] {
                                                 if (guard)
                                                     CloseWith(*guard, answer);
                                             });
                                         }, 260);
    kinds->setEnabled(fresh);
    if (!fresh)
        kinds->setToolTip(QString::fromStdString("Вид поля не меняется. Удалите поле и вставьте новое.").toHtmlEscaped());
    form.Row("kind", "Что вставить", kinds);
    d->name = form.Field("name", "Название", ValueRules::S(field, "name"));
    DateDialog* raw = d.get();
    QObject::connect(d->name, &UField::TextPropertyChanged, d->name, [raw] { raw->Update(); });
    d->formatHost = new QWidget;
    (new QHBoxLayout(d->formatHost))->setContentsMargins(0, 0, 0, 0);
    form.Row("format", "Формат", d->formatHost);
    if (d->kind == "bestBefore") {
        // Made by the builder and not by form.Field, as it shares its row with the unit list; that
        // is why its handler calls the form's Changed itself and Note is given the field.
        d->amount = builder.Field("field-settings.amount", "Срок", WholeText(field, "offsetAmount"));
        d->amount->setFixedHeight(28);
        d->amount->Numeric("field-settings.amount", 1.0, nullptr, [raw] { raw->Update(); }, true);
        QObject::connect(d->amount, &UField::TextPropertyChanged, d->amount, [raw] {
            raw->form->Changed();
            raw->Update();
        });
        d->unitHost = new QWidget;
        (new QHBoxLayout(d->unitHost))->setContentsMargins(0, 0, 0, 0);
        d->unitHost->setFixedWidth(120);
        auto* grid = new QWidget;
        auto* line = new QHBoxLayout(grid);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(d->amount, 1);
        line->addWidget(d->unitHost);
        form.Row("amount", "Срок", grid);
        form.Note("amount", d->amount, true);
    }
    d->example = form.Pair("Пример");
    UButton* done = FooterButton(builder, "field-settings.done", fresh ? "Вставить" : "Готово", true, [raw, guard] {
        const FieldChecks::Candidate c = raw->Candidate();
        if (!c.Field) {
            raw->form->Problem(c.Trouble, true);
            return;
        }
        if (guard)
            CloseWith(*guard, *c.Field);
    });
    UButton* remove = fresh ? nullptr : DeleteFieldButton(builder, *d->window, "field-settings.", field);
    form.Finish(form.Page(remove, CancelButton(builder, *d->window, "field-settings."), done), title);
    // Fills the empty format and unit hosts and the example before the window opens.
    d->Update();
    // The coroutine's frame owns the window and its state until the dialog is answered.
    co_return co_await Await(host, *made, d->name);
}

// ---- counters --------------------------------------------------------------------------

namespace {

// What the counter dialog's handlers share. shown is the next number the store gave when the
// dialog opened: the base for the question about going back and for StoreNext.
struct CounterDialog {
    FieldDialogHost& host;
    JsonValue field;
    bool fresh;
    Names others;
    FieldCounterStore store;
    int64_t shown = 0;
    bool built = false;
    std::string lastStart;
    std::unique_ptr<FieldForm> form;
    QtDialogWindow* window = nullptr;
    UField* name = nullptr;
    UField* start = nullptr;
    UField* step = nullptr;
    UField* digits = nullptr;
    UField* next = nullptr;
    TokenText* preview = nullptr;

    FieldChecks::Candidate Candidate() const {
        return FieldChecks::Counter(field, others, name->Text(), start->Text(), step->Text(),
                                    digits->Text(), next->Text());
    }
    void Update() {
        // Setting up the fields may already send change signals, at a time when some of the
        // pointers are still null.
        if (!built)
            return;
        const FieldChecks::Candidate c = Candidate();
        preview->SetText(FieldChecks::CounterPreview(c));
        form->Problem(c.Trouble, false);
    }
    // Lets the next number follow the start while a new counter is typed in. The signal comes
    // after the change, so lastStart still holds the earlier text: going from 1 to 10, next is
    // tested against 1 and, if it follows, becomes 10, and then lastStart turns 10. An existing
    // counter's next number is left alone.
    void StartChanged() {
        const std::string now = start->Text();
        if (built && fresh && FieldChecks::NextFollowsStart(next->Text(), lastStart))
            next->SetText(now);
        lastStart = now;
    }
};

// Takes the shared pointer by value, so the coroutine itself keeps the state alive through the
// question. The order is check, ask, store, close, and a problem or a refusal leaves the dialog
// open.
Task<void> CounterDone(std::shared_ptr<CounterDialog> d) {
    const FieldChecks::Candidate c = d->Candidate();
    if (!c.Field) {
        d->form->Problem(c.Trouble, true);
        co_return;
    }
    QPointer<QtDialogWindow> guard(d->window);
    // With 120 shown and 100 typed, number is 100 and current is 120, and CounterBackQuestion
    // decides whether that needs a yes.
    const bool allowed = co_await FieldDialogs::CounterBackAllowed(d->host.builder, *d->window, *c.Field,
                                                                    c.Next, d->shown);
    if (!allowed || !guard)
        co_return;
    // Stored before the close: if this fails, the reason appears in the form and the user can try
    // again with the texts still there.
    if (const std::optional<std::string> failed = FieldChecks::StoreNext(d->store, *c.Field, c.Next, d->shown)) {
        d->form->GeneralProblem(*failed);
        co_return;
    }
    CloseWith(*d->window, *c.Field);
}

}  // namespace

Task<FieldAnswer> FieldDialogs::CounterSettings(FieldDialogHost& host, JsonValue field, bool fresh,
                                                Names others) {
    auto d = std::make_shared<CounterDialog>(CounterDialog{host, field, fresh, std::move(others), host.Counters()});
    d->shown = d->store.Shown(field);
    UiBuilder& builder = host.builder;
    const std::string title = FieldChecks::Title("counter", fresh, ValueRules::S(field, "name"));
    std::unique_ptr<DialogWindow> made = FieldForm::Create(builder, kCounterId, title);
    d->window = &Qt(*made);
    d->form = std::make_unique<FieldForm>(builder, "field-counter.", *d->window);
    FieldForm& form = *d->form;
    if (fresh)
        form.Tabs("counter");
    CounterDialog* raw = d.get();
    const auto changed = [raw] { raw->Update(); };
    d->name = form.Field("name", "Имя счётчика", ValueRules::S(field, "name"));
    QObject::connect(d->name, &UField::TextPropertyChanged, d->name, changed);
    d->lastStart = WholeText(field, "start");
    d->start = form.Field("start", "Начальный номер", d->lastStart);
    // Before the numeric row's own change action: the next number follows first.
    QObject::connect(d->start, &UField::TextPropertyChanged, d->start, [raw] { raw->StartChanged(); });
    d->start->Numeric("field-counter.start", 1.0, nullptr, changed, true);
    RowWide(*d->start);
    // Qt calls slots in the order they were connected, so this one runs after StartChanged and
    // checks a next number that has already followed.
    QObject::connect(d->start, &UField::TextPropertyChanged, d->start, changed);
    d->step = NumericField(form, "step", "Шаг", WholeText(field, "step"), changed);
    d->digits = NumericField(form, "digits", "Число цифр с ведущими нулями", WholeText(field, "digits"), changed);
    // Filled with the number the store gave, while start, step and digits come from the field
    // itself.
    d->next = NumericField(form, "next", "Следующий номер", std::to_string(d->shown), changed);
    d->preview = form.Pair("Следующие номера");
    // Three twelve-digit numbers, or the ceiling's words, are wider than the row: they wrap.
    d->preview->SetWrap(true);

    auto* buttons = new QWidget;
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addStretch(1);
    // Only the text changes here; the store is written when the done button is pressed, after the
    // same check and question as for a typed number.
    UButton* reset = FooterButton(builder, "field-counter.reset", "Начать заново", false, [raw] {
        raw->next->SetText(raw->start->Text());
        raw->Update();
    });
    reset->setToolTip(QString::fromStdString("Следующая этикетка получит начальный номер").toHtmlEscaped());
    line->addWidget(reset);
    QPointer<QtDialogWindow> guard(d->window);
    if (!fresh) {
        UButton* reprint = FooterButton(builder, "field-counter.reprint", "Повторить печать номеров", false, [guard] {
            if (guard)
                CloseWith(*guard, Flag("reprint"));
        });
        reprint->setToolTip(QString::fromStdString("Напечатать испорченные этикетки ещё раз с теми же номерами").toHtmlEscaped());
        reprint->setEnabled(host.numberReprints);
        line->addWidget(reprint);
    }
    form.Add(buttons);
    form.Hint("Копии из системного окна печати повторяют номер.");
    // The button holds a weak pointer so that it doesn't keep the dialog's state alive; once
    // locked, the strong one is handed to CounterDone for as long as that runs.
    UButton* done = builder.Async("field-counter.done", fresh ? "Вставить" : "Готово",
                                  [weak = std::weak_ptr<CounterDialog>(d)]() -> Task<void> {
                                      if (std::shared_ptr<CounterDialog> self = weak.lock())
                                          co_await CounterDone(std::move(self));
                                  }, std::nullopt, "primary");
    // An Async button doesn't pass through FooterButton, so its size and default mark are set here
    // by hand.
    done->setFixedHeight(28);
    done->setMinimumWidth(88);
    done->SetPrimaryAction(true);
    QtWindow::MarkDefault(*done, true);
    UButton* remove = fresh ? nullptr : DeleteFieldButton(builder, *d->window, "field-counter.", field);
    form.Finish(form.Page(remove, CancelButton(builder, *d->window, "field-counter."), done), title);
    d->built = true;
    d->Update();
    FieldAnswer answer = co_await Await(host, *made, d->name);
    // True when a field came back, not a command and not a cancel. Delete and reprint skip the
    // refresh, as the store is not written on those paths.
    const bool stored = answer && !answer->Find("delete") && !answer->Find("reprint") &&
                        !answer->Find("switchKind");
    if (!fresh && stored && host.refreshCounterView)
        host.refreshCounterView();
    co_return answer;
}

// ---- table columns ---------------------------------------------------------------------

Task<FieldAnswer> FieldDialogs::ColumnSettings(FieldDialogHost& host, JsonValue field, bool fresh,
                                               Names others) {
    struct State {
        UField* name = nullptr;
        UField* column = nullptr;
        UField* sample = nullptr;
        std::string lastFilled;
        std::unique_ptr<FieldForm> form;
    };
    auto s = std::make_shared<State>();
    UiBuilder& builder = host.builder;
    const std::string title = FieldChecks::Title("column", fresh, ValueRules::S(field, "name"));
    std::unique_ptr<DialogWindow> made = FieldForm::Create(builder, kColumnId, title);
    QtDialogWindow& window = Qt(*made);
    s->form = std::make_unique<FieldForm>(builder, "field-column.", window);
    FieldForm& form = *s->form;
    if (fresh)
        form.Tabs("column");
    // The name a new field opens with counts as filled in by the dialog, not typed. NameFromColumn
    // gets it beside the current name, so the two can be told apart. An existing field starts with
    // none, and its name doesn't follow the column.
    s->lastFilled = fresh ? ValueRules::S(field, "name") : std::string();
    s->name = form.Field("name", "Имя поля", ValueRules::S(field, "name"));
    s->column = form.Field("column", "Столбец в таблице", ValueRules::S(field, "column"));
    s->sample = form.Field("sample", "Пример на этикетке", ValueRules::S(field, "sample"));
    form.Hint("Название столбца — как в первой строке таблицы");
    State* raw = s.get();
    const auto candidate = [raw, field, others] {
        return FieldChecks::Column(field, others, raw->name->Text(), raw->column->Text(), raw->sample->Text());
    };
    const auto live = [raw, candidate] { raw->form->Problem(candidate().Trouble, false); };
    if (fresh) {
        QObject::connect(s->column, &UField::TextPropertyChanged, s->column, [raw, others] {
            if (const auto t = FieldChecks::NameFromColumn(raw->column->Text(), raw->name->Text(),
                                                           raw->lastFilled, others)) {
                // Noted first, as SetText may set off further handlers.
                raw->lastFilled = *t;
                raw->name->SetText(*t);
            }
        });
    }
    // Connected after the name filler, and Qt runs slots in that order, so an edited column is
    // checked with the name already filled in.
    for (UField* f : {s->name, s->column, s->sample})
        QObject::connect(f, &UField::TextPropertyChanged, f, live);
    QPointer<QtDialogWindow> guard(&window);
    UButton* done = FooterButton(builder, "field-column.done", fresh ? "Вставить" : "Готово", true, [raw, guard, candidate] {
        const FieldChecks::Candidate c = candidate();
        if (!c.Field) {
            raw->form->Problem(c.Trouble, true);
            return;
        }
        if (guard)
            CloseWith(*guard, *c.Field);
    });
    UButton* remove = fresh ? nullptr : DeleteFieldButton(builder, window, "field-column.", field);
    form.Finish(form.Page(remove, CancelButton(builder, window, "field-column."), done), title);
    // A new field begins at the column, since its name can follow from it; an existing one begins
    // at the name.
    co_return co_await Await(host, *made, fresh ? s->column : s->name);
}

// ---- marking codes ---------------------------------------------------------------------

Task<FieldAnswer> FieldDialogs::HonestSettings(FieldDialogHost& host, JsonValue field, bool fresh,
                                               Names others) {
    // remark has no control of its own: it comes from the field or from a product in the list.
    struct State {
        UField* name = nullptr;
        UField* gtin = nullptr;
        UDaduz* error = nullptr;
        bool remark = false;
        std::unique_ptr<FieldForm> form;
    };
    auto s = std::make_shared<State>();
    UiBuilder& builder = host.builder;
    const std::string title = FieldChecks::Title("honestSign", fresh, ValueRules::S(field, "name"));
    std::unique_ptr<DialogWindow> made = FieldForm::Create(builder, kHonestId, title);
    QtDialogWindow& window = Qt(*made);
    s->form = std::make_unique<FieldForm>(builder, "field-honest.", window);
    FieldForm& form = *s->form;
    s->name = form.Field("name", "Название", ValueRules::S(field, "name"));
    s->gtin = builder.Field("field-honest.gtin", "Номер товара (GTIN)", ValueRules::S(field, "gtin"));
    s->gtin->SetPlaceholder("Номер товара (GTIN)");
    s->gtin->setFixedHeight(28);
    // Counts only as a JSON true; a missing key or a value of another type reads as false.
    const JsonValue* remark = field.Find("remark");
    s->remark = remark && remark->IsBool() && remark->AsBool();
    const std::vector<HonestProduct> products = host.Products();
    State* raw = s.get();
    // When there is no product to start from, the list row is left out and the GTIN is typed by
    // hand.
    if (const std::optional<size_t> initial = FieldChecks::InitialProduct(products, ValueRules::S(field, "gtin"), s->remark)) {
        const HonestProduct& first = products[*initial];
        // Only a new field takes over the product's values; an existing one keeps its own GTIN and
        // remark until the user picks from the list.
        if (fresh) {
            s->gtin->SetText(first.Gtin);
            s->remark = first.Remark;
        }
        // The same index serves both lists, so ProductItems has to keep the products' order and
        // count.
        const auto items = FieldChecks::ProductItems(products);
        UButton* list = WindowKit::Dropdown(builder, "field-honest.product", items, items[*initial].first,
                                            [raw](const std::string& key) {
                                                // The key is the GTIN, with /remark after it when
                                                // remark is set. For 0123/remark the slash is at 4,
                                                // so the GTIN is 0123, and the last 7 of the 11
                                                // characters match. A key without a slash is taken
                                                // whole, as substr accepts npos for a length.
                                                raw->gtin->SetText(key.substr(0, key.find('/')));
                                                // The size test keeps size() - 7 from wrapping round
                                                // on a shorter key.
                                                raw->remark = key.size() > 7 &&
                                                              key.compare(key.size() - 7, 7, "/remark") == 0;
                                            }, 120);
        form.Row("product", "Товар", list);
    }
    form.Row("gtin", "Номер товара (GTIN)", s->gtin);
    // This dialog has no live check: the label stays hidden until the done button finds a problem.
    s->error = builder.Daduz("field-honest.error", "", "secondary", std::nullopt, "caption");
    s->error->hide();
    form.Add(s->error);
    QPointer<QtDialogWindow> guard(&window);
    if (!fresh) {
        UButton* reprint = builder.Button("field-honest.reprint", "Повторить печать испорченной этикетки", [guard] {
            if (guard)
                CloseWith(*guard, Flag("reprint"));
        }, std::nullopt, "button", "link", 28);
        reprint->setContentsMargins(140, 4, 0, 0);
        reprint->setEnabled(host.reprints);
        form.Add(reprint);
    }
    UButton* done = FooterButton(builder, "field-honest.done", fresh ? "Вставить" : "Готово", true, [raw, guard, field, others] {
        const FieldChecks::Candidate c =
            FieldChecks::Honest(field, others, raw->name->Text(), raw->gtin->Text(), raw->remark);
        if (!c.Field) {
            raw->error->SetText(c.Trouble->Message);
            raw->error->show();
            return;
        }
        if (guard)
            CloseWith(*guard, *c.Field);
    });
    done->setMinimumWidth(92);
    UButton* remove = fresh ? nullptr : DeleteFieldButton(builder, window, "field-honest.", field);
    form.Finish(form.Page(remove, CancelButton(builder, window, "field-honest."), done), title);
    co_return co_await Await(host, *made, s->name);
}

}  // namespace daduz
