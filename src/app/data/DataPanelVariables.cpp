/*
 * Shows the label's variables as rows of the data panel, with a settings box under the highlighted
 * one, and turns adding, deleting and changing them into edits of the label. Most edits run inside
 * RunAction, which deals with errors, and go through EditLabel, which tries them on a copy first;
 * the state key is then cleared and the panel rebuilt. A counter's start also lives in a counter
 * store, so ChangeStart moves the store before the label. Rebuilding deletes the controls that
 * asked for it, so their handlers are put off to the event loop, and code that resumes after a
 * wait checks the shared alive flag before it touches the panel. Dropping codes onto the label is
 * handled here too, by way of EditLabel.
 */
#include "app/data/DataPanel.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

#include "app/data/DataWindowsHost.h"
#include "app/data/FieldDialogs.h"
#include "app/data/FieldRow.h"
#include "codes/FieldCounterStore.h"
#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/culture/PrintClock.h"
#include "core/culture/R.h"
#include "core/document/DocumentFields.h"
#include "core/json/JsonWriter.h"
#include "data/DataWindowState.h"
#include "datapanel/CodeDrop.h"
#include "datapanel/DataPanelState.h"
#include "datapanel/FieldUsers.h"
#include "datapanel/SourceCards.h"
#include "editor/EditableDocument.h"
#include "editor/EditorEngineBase.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

std::string TextOf(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.IsObject() ? object.Find(key) : nullptr;
    return v && v->IsString() ? v->AsString() : std::string();
}

// A fraction is cut towards zero, so 2.7 reads as 2. A missing key or a number written as text,
// such as "7", gives the fallback.
int64_t WholeOf(const JsonValue& object, std::string_view key, int64_t fallback) {
    const JsonValue* v = object.IsObject() ? object.Find(key) : nullptr;
    const std::optional<double> d = v && v->IsNumber() ? v->ToDouble() : std::nullopt;
    return d ? static_cast<int64_t>(*d) : fallback;
}

// The result points into the label's own tree, so it must not be kept across a wait or an edit;
// look the variable up again instead. With duplicate ids the first one wins.
const JsonValue* FindVariable(const JsonValue& label, std::string_view id) {
    for (const JsonValue* variable : DocumentFields::List(label))
        if (TextOf(*variable, "id") == id)
            return variable;
    return nullptr;
}

// A finished task for handlers that must return one but have nothing to do.
Task<void> Nothing() { co_return; }

// The menu of a variable's row: its one item deletes the variable.
Task<void> VariableMenu(DataPanel& panel, std::shared_ptr<bool> alive, QtWindow& owner,
                        QPointer<QWidget> anchor, std::string id) {
    if (!anchor)
        co_return;
    PickEntry::Choices choices;
    choices.emplace_back("delete", "Удалить");
    const std::optional<std::string> chosen = co_await DataWindowChrome::Pick(
        owner, *anchor, panel.Host().builder, VariableSettings::kRowMenuId, std::move(choices), std::nullopt);
    // The flag is read first, because the panel may have gone while the menu was open. A dismissed
    // menu gives an empty optional, which does not equal "delete".
    if (*alive && chosen == std::optional<std::string>("delete"))
        co_await panel.DeleteVariable(id);
}

}  // namespace

// The highlighted variable and the open one are the same thing: DefaultVariables puts the settings
// box under the row whose id is held here.
const std::optional<std::string>& DataPanel::OpenVariable() const { return state_->HighlightedVariable; }

// Throwing is how an action refuses. With a runner from the host the exception is left to it;
// without one the error text is shown as the panel's message, so callers need no handler of their
// own.
void DataPanel::RunAction(const std::function<void()>& action) {
    if (label_.run) {
        label_.run(action);
        return;
    }
    try {
        action();
    } catch (const std::exception& e) {
        ShowMessage(R::Error(&e));
    }
}

// The edit runs at least twice, first on the copy and then on the real tree, so it must depend
// only on the tree it is given. Results it writes to captured variables are those of the last run.
// Without a document or a view it does not run at all, and those variables keep their first
// values.
void DataPanel::EditLabel(const std::function<void(JsonValue&)>& edit, const std::string& select) {
    EditableDocumentBase* document = label_.document ? label_.document() : nullptr;
    if (!document || !document->View())
        return;
    // A trial on a copy: a refusal (thrown) leaves the history as it was.
    JsonValue trial = *document->View();
    edit(trial);
    EditorEngineBase* engine = label_.engine ? label_.engine() : nullptr;
    // Only the engine can select an element; without one the edit goes straight to the document
    // and the name in select is ignored.
    if (engine) {
        engine->Edit(edit);
        if (!select.empty())
            engine->Select(select);
    } else {
        document->Edit(edit, std::nullopt);
    }
}

QWidget* DataPanel::VariableAddButton(bool enabled) {
    std::shared_ptr<bool> alive = alive_;
    // The menu opens under the button itself, known once it is made.
    auto self = std::make_shared<QPointer<QWidget>>();
    UButton* add = host_.builder.Async(
        VariableSettings::kAddId, VariableSettings::kAddTip,
        [this, alive, self, enabled]() -> Task<void> {
            // The flag is a shared copy that outlives the panel, so it can be read even when the
            // panel is gone; it has to be tested before any member is used.
            if (!*alive || !enabled)
                return Nothing();
            return AddVariable(*self);
        },
        std::string("add"), "", "icon");
    *self = add;
    add->SetWidthValue(26);
    add->SetHeightValue(26);
    add->setToolTip(QString::fromUtf8(VariableSettings::kAddTip));
    add->setEnabled(enabled);
    return add;
}

Task<void> DataPanel::AddVariable(QPointer<QWidget> anchor) {
    const JsonValue* label = label_.tree ? label_.tree() : nullptr;
    auto* owner = dynamic_cast<QtWindow*>(&host_.owner);
    if (!label || !owner)
        co_return;
    // The button may already have been deleted by a rebuild; the menu then opens under the header
    // of the variables block.
    QWidget* at = anchor ? anchor.data() : varHeader_;
    if (!at)
        co_return;
    PickEntry::Choices choices;
    for (std::string_view kind : FieldDrop::FreeKinds())
        choices.emplace_back(std::string(kind), FieldDrop::DefaultName(kind));
    std::shared_ptr<bool> alive = alive_;
    const std::optional<std::string> kind = co_await DataWindowChrome::Pick(
        *owner, *at, host_.builder, VariableSettings::kAddMenuId, std::move(choices), std::nullopt);
    // The order counts: label_ belongs to the panel and may be read only once the flag says that
    // the panel is still there. The label is asked for again, as it may have been closed during
    // the pick.
    if (!*alive || !kind || !label_.tree || !label_.tree())
        co_return;
    RunAction([this, kind] {
        std::string made;
        EditLabel([&made, kind](JsonValue& tree) { made = VariableSettings::Add(tree, *kind); });
        // After EditLabel this is the id made in the real tree, not the one from the trial. It is
        // set before the rebuild so that the new row comes up with its settings open, and the
        // focus is moved last because it needs that row.
        state_->HighlightedVariable = made;
        state_->HighlightedField.reset();
        state_->StateKey.clear();
        Rebuild();
        FocusOpenVariable();
    });
}

Task<void> DataPanel::DeleteVariable(std::string id) {
    const JsonValue* label = label_.tree ? label_.tree() : nullptr;
    if (!label)
        co_return;
    const JsonValue* found = FindVariable(*label, id);
    if (!found)
        co_return;
    // A copy, because the pointer leads into a tree that may change while the question is open.
    const JsonValue variable = *found;
    const std::string name = TextOf(variable, "name");
    std::shared_ptr<bool> alive = alive_;
    // Only a variable that some object on the label uses is asked about; an unused one is deleted
    // at once.
    if (!FieldUsers::ObjectsUsingField(*label, id).empty()) {
        const bool yes = co_await Dialogs::Confirm(
            FlowContext(), host_.builder.Context(), host_.owner, VariableSettings::kDeleteId,
            VariableSettings::kDeleteQuestion, VariableSettings::kDeleteButton, true, std::nullopt);
        if (!*alive || !yes)
            co_return;
    }
    // Read again after the question. If the label was closed or the variable deleted meanwhile,
    // there is nothing left to do.
    label = label_.tree ? label_.tree() : nullptr;
    if (!label || !FindVariable(*label, id))
        co_return;
    // A barcode keeps what the variable shows now; a counter the number the store gives.
    std::string replacement;
    try {
        const FieldCounterStore store = FieldCounterStore::Default();
        const DocumentFields::ValueMap values = DocumentFields::Values(
            *label, SampleNow(), [&store](const JsonValue& counter) { return store.Shown(counter); });
        // The values are keyed by the variable's name, not its id. A name with no value, like a
        // failure while working the values out, leaves the replacement empty, and the deletion
        // still goes ahead.
        if (const auto at = values.find(name); at != values.end())
            replacement = at->second;
    } catch (const std::exception&) {
        replacement.clear();
    }
    RunAction([this, id, name, replacement] {
        EditLabel([&](JsonValue& tree) { VariableSettings::Delete(tree, id, replacement); });
        // If another variable is open, its settings stay open.
        if (state_->HighlightedVariable == id)
            state_->HighlightedVariable.reset();
        state_->StateKey.clear();
        if (later.RefreshDataCards)
            later.RefreshDataCards();
        Rebuild();
        ShowMessage(VariableSettings::DeletedMessage(name));
    });
}

// Takes the whole changed record, not a single setting, and finds the stored one by its id. A
// placeholder has no stored record yet, so it skips the comparison and goes on to Store.
void DataPanel::ChangeVariable(const JsonValue& changed) {
    RunAction([this, changed] {
        const JsonValue* label = label_.tree ? label_.tree() : nullptr;
        if (!label)
            return;
        const std::string id = TextOf(changed, "id");
        const JsonValue* stored = FindVariable(*label, id);
        // The same value again is no change and no undo step.
        if (stored && JsonWriter::Compact(*stored) == JsonWriter::Compact(changed))
            return;
        bool fresh = false;
        EditLabel([&](JsonValue& tree) { fresh = VariableSettings::Store(tree, changed); });
        // When Store answers true, the variable becomes the highlighted one, so its settings are
        // open after the rebuild.
        if (fresh)
            state_->HighlightedVariable = id;
        state_->StateKey.clear();
        Rebuild();
    });
}

// Sets the next number of a counter. For a stored counter the order is: ask, swap the number in
// the store, then write the label. A refusal or a failed swap therefore leaves the label
// untouched.
Task<void> DataPanel::ChangeStart(std::string rowId, JsonValue record, int64_t start) {
    if (start < 0)
        start = 0;
    // A row whose id begins with "new:" has no counter in the store yet, so there is nothing to
    // ask about or swap; the start goes into the record alone.
    if (rowId.rfind("new:", 0) == 0) {
        ChangeVariable(VariableSettings::With(record, ".start", JsonValue::Integer(start)));
        co_return;
    }
    // A second call while the question is open is dropped, so one counter question is open at a
    // time. Every way out below must clear the flag as long as the panel lives, or later changes
    // would be ignored.
    if (startBusy_)
        co_return;
    startBusy_ = true;
    std::shared_ptr<bool> alive = alive_;
    const FieldCounterStore store = FieldCounterStore::Default();
    // The number the store shows before the question. StoreStart gets it back as the expected
    // value, which is how a change made in between is noticed.
    const int64_t seen = store.Shown(record);
    bool allowed = false;
    try {
        allowed = co_await FieldDialogs::CounterBackAllowed(host_.builder, host_.owner, record, start, seen);
    } catch (...) {
        // The flag is a member of the panel, so it is cleared only if the panel still exists; the
        // exception goes on to the caller in either case.
        if (*alive)
            startBusy_ = false;
        throw;
    }
    if (!*alive)
        co_return;
    startBusy_ = false;
    if (!allowed) {
        // The rebuild puts the store's number back in place of the one that was typed.
        state_->StateKey.clear();
        Rebuild();
        co_return;
    }
    // Another copy may have printed while the question was open: the swap then fails and
    // the panel shows the store's number.
    if (const std::optional<std::string> failed = VariableSettings::StoreStart(store, record, start, seen)) {
        ShowMessage(*failed);
        state_->StateKey.clear();
        Rebuild();
        co_return;
    }
    const JsonValue changed = VariableSettings::With(record, ".start", JsonValue::Integer(start));
    const JsonValue* label = label_.tree ? label_.tree() : nullptr;
    const JsonValue* stored = label ? FindVariable(*label, TextOf(record, "id")) : nullptr;
    // Say the label has start 1, the store has reached 57 and the user types 1. The store goes
    // back to 1 but the record stays the same, so ChangeVariable would return early and the row
    // would go on showing 57. This branch rebuilds instead.
    if (stored && JsonWriter::Compact(*stored) == JsonWriter::Compact(changed)) {
        // "start" already says so; the store moved: the rows show its number.
        state_->StateKey.clear();
        Rebuild();
        co_return;
    }
    ChangeVariable(changed);
}

void DataPanel::FocusOpenVariable() {
    std::shared_ptr<bool> alive = alive_;
    // The zero timer waits until the current event is done. The block is its context object, so
    // the call is dropped if that widget is deleted first, and the highlighted id is read when the
    // timer fires, not now.
    QTimer::singleShot(0, varBlock_ ? varBlock_ : dataBlock_, [this, alive] {
        if (!*alive || !state_->HighlightedVariable || !varBlock_)
            return;
        const QString id = QString::fromStdString(VariableSettings::ControlId(*state_->HighlightedVariable));
        for (FieldRow* row : varBlock_->findChildren<FieldRow*>())
            if (row->objectName() == id && row->isVisible()) {
                row->setFocus(Qt::OtherFocusReason);
                return;
            }
    });
}

FieldRow* DataPanel::VariableRow(const JsonValue& label, const VariableSettings::Row& row,
                                 const VariableSettings::Numbers& shown, const PrintMoment& now) {
    FieldRow::Look look;
    look.Caption = SourceCards::Plain(row.Name);
    look.Value = SourceCards::Plain(VariableSettings::Value(label, row.Record, shown, now));
    look.Uses = row.Uses;
    look.NameWidth = 120;
    look.Variable = true;
    look.Selected = state_->HighlightedVariable == row.Id;
    // The name the row is dragged under: the variable prefix followed by the id.
    const std::string name = std::string(FieldDrop::kVariablePrefix) + row.Id;
    FieldRow::Actions actions = DragActions(name);
    std::shared_ptr<bool> alive = alive_;
    const std::string id = row.Id;
    // A placeholder keeps only what DragActions provides; editing, the menu and deletion need a
    // variable that is in the label.
    if (!row.Placeholder) {
        // This and the two actions below are put off, because each may lead to a rebuild that
        // deletes the row while it is still handling the click or key.
        actions.doubleClick = [this, alive, id] {
            QTimer::singleShot(0, varBlock_, [this, alive, id] {
                if (*alive && later.EditField)
                    Start(later.EditField(id));
            });
        };
        actions.menu = [this, alive, id] {
            QTimer::singleShot(0, varBlock_, [this, alive, id] {
                if (!*alive || !varBlock_)
                    return;
                auto* owner = dynamic_cast<QtWindow*>(&host_.owner);
                QWidget* anchor = nullptr;
                // The row is searched for by its object name when the timer fires, since the one
                // clicked may have been replaced by a rebuild.
                for (FieldRow* r : varBlock_->findChildren<FieldRow*>())
                    if (r->objectName() == QString::fromStdString(VariableSettings::ControlId(id)))
                        anchor = r;
                if (!owner || !anchor)
                    return;
                Start(VariableMenu(*this, alive, *owner, anchor, id));
            });
        };
        actions.remove = [this, alive, id] {
            QTimer::singleShot(0, varBlock_, [this, alive, id] {
                if (*alive)
                    Start(DeleteVariable(id));
            });
        };
    }
    auto* made = new FieldRow(host_.builder, name, look, std::move(actions));
    // FocusOpenVariable and the row menu find the row by this name, so all three must build it
    // with the same ControlId call.
    made->setObjectName(QString::fromStdString(VariableSettings::ControlId(row.Id)));
    // Placeholders hold nothing to delete or edit: they take no keyboard focus.
    made->setFocusPolicy(row.Placeholder ? Qt::NoFocus : Qt::ClickFocus);
    return made;
}

QWidget* DataPanel::VariableSettingsPanel(const JsonValue& label, const VariableSettings::Row& row) {
    auto* box = new QWidget;
    box->setObjectName(QString::fromStdString(VariableSettings::ControlId(row.Id, ".settings")));
    auto* column = new QVBoxLayout(box);
    // The sums give 14 pixels at the left and right, 10 above and 16 below.
    column->setContentsMargins(8 + 6, 2 + 8, 8 + 6, 8 + 8);
    column->setSpacing(0);
    std::shared_ptr<bool> alive = alive_;
    const std::string kind = TextOf(row.Record, "kind");
    // Copies for the handlers below, which run long after this call, when the row passed in no
    // longer exists.
    const JsonValue record = row.Record;
    const std::string rowId = row.Id;
    bool first = true;
    auto addRow = [&](const std::string& caption, QWidget* control) {
        // The caption is also part of the control's id, so two rows in one settings box must not
        // share a caption.
        UDaduz* title = host_.builder.Daduz(VariableSettings::ControlId(rowId, "." + caption), caption,
                                             "secondary", std::nullopt, "caption");
        if (!first)
            column->addSpacing(4);
        first = false;
        column->addWidget(title);
        column->addSpacing(4);
        column->addWidget(control);
    };
    // Makes a number field for one setting. The suffix, such as ".digits", serves three purposes:
    // it completes the control's id, names the field without its dot, and tells Refusal which
    // setting is being changed.
    auto number = [&](const std::string& suffix, int64_t shown,
                      std::function<void(int64_t)> changed) -> UField* {
        const std::string id = VariableSettings::ControlId(rowId, suffix);
        UField* field = host_.builder.Field(id, suffix.substr(1), std::to_string(shown), "numericField");
        field->setFixedWidth(76);
        // Guarded pointers, because the handler can still be called after a rebuild has deleted
        // the field or the block.
        QPointer<UField> self = field;
        QPointer<QWidget> block = varBlock_;
        auto take = [this, self, block, shown, changed, suffix, record] {
            if (!self || !block)
                return;
            // Take gets the typed text together with the number shown; an empty result means there
            // is no change to pass on.
            const std::optional<int64_t> typed = VariableSettings::Take(self->Text(), shown);
            if (!typed)
                return;
            // Said on the error line as a refused change is; the field keeps what was typed.
            if (std::optional<std::string> refused = VariableSettings::Refusal(record, suffix, *typed)) {
                RunAction([why = std::move(*refused)] { throw InvalidDataError(why); });
                return;
            }
            // The change rebuilds the panel and deletes this field: never inside the
            // field's own key or focus handling.
            QTimer::singleShot(0, block, [changed, number = *typed] { changed(number); });
        };
        field->Numeric(id, 1.0, nullptr, take);
        if (QLineEdit* line = field->LineEditor()) {
            line->setAlignment(Qt::AlignRight);
            // Return takes the number; it is not the window's default button's (the data
            // panel's "Выбрать источник").
            line->setProperty(UField::kAcceptsReturnProperty, true);
            // The same handler is given to Numeric above, so a number typed and finished in the
            // line editor takes the same checks as one reported by the field.
            QObject::connect(line, &QLineEdit::editingFinished, field, [take] { take(); });
        }
        return field;
    };
    // Builds the handler for a setting that lives in the label alone. It changes one value in the
    // record as it was when the box was made; the rebuild after a change makes a new box with the
    // new record.
    auto change = [this, alive, record](std::string suffix) {
        return [this, alive, record, suffix](int64_t typed) {
            if (*alive)
                ChangeVariable(VariableSettings::With(record, suffix, JsonValue::Integer(typed)));
        };
    };
    if (kind == "bestBefore") {
        auto* pair = new QWidget;
        auto* grid = new QtGridLayout("*,*", "Auto", pair);
        grid->SetTrackSpacing(6, 0);
        UField* amount = number(".amount", WholeOf(record, "offsetAmount", 0), change(".amount"));
        // Lifts the fixed width of 76 set by the number helper, so that the amount fills its half
        // of the row next to the unit.
        amount->setMinimumWidth(0);
        amount->setMaximumWidth(QWIDGETSIZE_MAX);
        grid->Add(amount, 0, 0);
        const WindowKit::Options units = {{"days", "дней"}, {"months", "месяцев"}, {"years", "лет"}};
        grid->Add(WindowKit::Dropdown(host_.builder, VariableSettings::ControlId(rowId, ".unit"), units,
                                      TextOf(record, "offsetUnit"),
                                      [this, alive, record](const std::string& unit) {
                                          if (*alive)
                                              ChangeVariable(VariableSettings::With(
                                                  record, ".unit", JsonValue::String(unit)));
                                      },
                                      0),
                  0, 1);
        addRow("Срок", pair);
    }
    if (kind == "printDate" || kind == "printTime" || kind == "bestBefore") {
        WindowKit::Options formats;
        // A best-before date is written like a print date, so it shares that list of formats; only
        // the print time has its own.
        for (std::string_view format : DocumentFields::Formats(kind == "printTime" ? "printTime" : "printDate")) {
            // Each format is tried on a copy of the record, so the list can show the title with a
            // sample value while the variable itself keeps its format.
            JsonValue sample = record;
            sample.Set("format", JsonValue::String(std::string(format)));
            formats.emplace_back(std::string(format),
                                 VariableSettings::FormatTitle(format) + " — " +
                                     VariableSettings::Value(label, sample, FieldCounterStore::Default(),
                                                             SampleNow()));
        }
        addRow("Формат", WindowKit::Dropdown(host_.builder, VariableSettings::ControlId(rowId, ".format"),
                                             formats, TextOf(record, "format"),
                                             [this, alive, record](const std::string& format) {
                                                 if (*alive)
                                                     ChangeVariable(VariableSettings::With(
                                                         record, ".format", JsonValue::String(format)));
                                             },
                                             0));
    }
    if (kind == "counter") {
        const bool placeholder = row.Placeholder;
        // A placeholder shows the start from its record, a stored counter the number from the
        // store: with start 1 in the label and 57 in the store, the field shows 57.
        const int64_t next = placeholder ? DocumentFields::Start(record)
                                         : FieldCounterStore::Default().Shown(record);
        // The start does not use the plain change handler, because the store has to be asked and
        // moved as well; that is ChangeStart's work.
        addRow("Начать с", number(".start", next, [this, alive, rowId, record](int64_t typed) {
                   if (*alive)
                       Start(ChangeStart(rowId, record, typed));
               }));
        // A record without these settings shows a step of 1 and 4 digits.
        addRow("Шаг", number(".step", WholeOf(record, "step", 1), change(".step")));
        addRow("Цифр", number(".digits", WholeOf(record, "digits", 4), change(".digits")));
    }
    return box;
}

// The label must not be null; it is used without a check. Rows are added in the order Rows gives
// them.
void DataPanel::DefaultVariables(const JsonValue* label, QVBoxLayout& rows) {
    // One read of the counters and one moment for the whole block.
    const VariableSettings::Numbers shown = VariableSettings::ShownNumbers(FieldCounterStore::Default());
    const PrintMoment now = SampleNow();
    for (const VariableSettings::Row& row : VariableSettings::Rows(*label)) {
        rows.addWidget(VariableRow(*label, row, shown, now));
        if (state_->HighlightedVariable == row.Id)
            rows.addWidget(VariableSettingsPanel(*label, row));
    }
}

// Returns true only when the drop changed the label. A missing document, a code store that cannot
// be read and a drop that CodeDrop turns down all return false.
bool DataPanel::DropCodesOn(const std::string& gtin, const FieldDrop::Target& target) {
    EditableDocumentBase* document = label_.document ? label_.document() : nullptr;
    if (!document || !document->View())
        return false;
    CodeDrop::Request request;
    request.gtin = gtin;
    try {
        request.matrixKind = HonestCodeStore(host_.state.ProfileFolder() + "/honest-codes.json").MatrixKind(gtin);
    } catch (const std::exception& e) {
        // A store that cannot be read says why; the label stays as it is.
        ShowMessage(R::Error(&e));
        return false;
    }
    request.element = target.element;
    request.xMM = target.xMM;
    request.yMM = target.yMM;
    EditorEngineBase* engine = label_.engine ? label_.engine() : nullptr;
    if (engine) {
        // The new element is made once, before any Apply. The request is applied to a trial here
        // and again inside EditLabel, and with the id fixed in advance each run adds the same
        // element; the selection, taken from the first run, then fits the real tree.
        request.newElement = engine->NewElement(request.matrixKind);
    } else {
        request.newElement = JsonValue::MakeObject();
        request.newElement.Set("id", JsonValue::String(Guid::New().Hyphenated()));
        request.newElement.Set("kind", JsonValue::String(request.matrixKind));
    }
    JsonValue trial = *document->View();
    const CodeDrop::Outcome outcome = CodeDrop::Apply(trial, request);
    // A drop without effect ends here, before EditLabel, so it leaves no edit behind; the
    // outcome's message is shown if it has one.
    if (!outcome.changed) {
        if (!outcome.message.empty())
            ShowMessage(outcome.message);
        return false;
    }
    EditLabel([&request](JsonValue& tree) { CodeDrop::Apply(tree, request); }, outcome.select);
    state_->StateKey.clear();
    Highlight();
    Rebuild();
    return true;
}

}  // namespace daduz
