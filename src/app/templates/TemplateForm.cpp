// The parameter form of the sheet layouts window: the loaded layout's numbers in the display
// unit, the draft they make, its live diagram, unsaved changes and saving.
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "app/templates/ITemplateWindowOwner.h"
#include "app/templates/TemplateDiagramView.h"
#include "app/templates/TemplateWindow.h"
#include "app/templates/TemplateWindowParts.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "core/document/AuthoringValues.h"
#include "core/json/ValueRules.h"
#include "templates/TemplateLibrary.h"
#include "templates/TemplateSections.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/PropertyRow.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"

namespace daduz {

namespace {

constexpr const char* kChoose = "Выберите доступный шаблон";
constexpr const char* kStoreLocked = "Личная библиотека не изменяется: ";
// The width of the parameters' column.
constexpr int kParametersWidth = 300;
using templates_window::kFormLeastHeight;

}  // namespace

bool TemplateWindow::Builtin() const {
    return current_ && AuthoringValues::Flag(*current_, "builtin", false);
}

// Ids are compared because temporary_ alone does not say that the new layout is the one in the
// form.
bool TemplateWindow::Temporary() const {
    return current_ && temporary_ &&
           TemplateSections::Id(*current_) == TemplateSections::Id(*temporary_);
}

double TemplateWindow::Unit() const {
    return TemplateDraft::Unit(owner_.MeasurementUnits());
}

// Returns null for a key without an entry field. That covers every key of a built-in layout, whose
// values are shown as labels, and the centring toggle, which is kept in centring_.
UField* TemplateWindow::Field(const std::string& key) const {
    for (const auto& [k, field] : fields_)
        if (k == key)
            return field;
    return nullptr;
}

UButton* TemplateWindow::CentringToggle() const {
    return centring_;
}

// Collects what the form shows now. Given pairs each field's starting text with the exact number
// behind it, because the text is a converted form of that number.
TemplateDraft::Inputs TemplateWindow::Inputs() const {
    TemplateDraft::Inputs in;
    in.Name = nameField_ ? nameField_->Text() : std::string();
    for (const auto& [key, field] : fields_)
        in.Texts.emplace_back(key, field->Text());
    in.Given = given_;
    if (centring_)
        in.Toggles["automaticallyCentersGrid"] = centring_->Selected();
    return in;
}

std::string TemplateWindow::Signature() const {
    return TemplateDraft::Signature(current_ ? &*current_ : nullptr, Inputs());
}

// Compares the present inputs with the signature taken at the last load or save, so typing a value
// back to its first text makes the form unchanged again. A built-in layout is never dirty.
bool TemplateWindow::Dirty() const {
    return current_ && !Builtin() && Signature() != savedSignature_;
}

// Throws when the inputs do not make a valid layout. Update turns that into the error line, while
// Persist and Copy let it pass to their callers.
JsonValue TemplateWindow::ReadDraft() const {
    return TemplateDraft::Read(current_ ? &*current_ : nullptr, Inputs(), Unit(), Builtin());
}

// Makes a record the loaded layout, or empties the form for null. current_ and base_ start out
// equal; base_ stays as the version a later save or discard refers to.
void TemplateWindow::Load(const JsonValue* record) {
    ++loadGeneration_;
    if (record) {
        current_ = *record;
        base_ = *record;
    } else {
        current_.reset();
        base_.reset();
    }
    BuildForm();
    // Taken after BuildForm, because its Update may have written centred margins into the fields.
    // An earlier signature would make a freshly loaded layout look changed.
    savedSignature_ = Signature();
    // Update has already refreshed the actions inside BuildForm, but against the previous
    // signature, so they are refreshed again.
    RefreshActions();
}

void TemplateWindow::BuildForm() {
    // Field handlers and Update do nothing while this is set, so the half-built form is never
    // read.
    suppress_ = true;
    // The diagram and the error line stay; the rows are made again.
    if (preview_)
        preview_->TakeChild();
    preview_ = nullptr;
    // A Qt parent deletes its children, so the two lasting widgets are moved out before the old
    // form goes.
    diagram_->setParent(parked_);
    error_->setParent(parked_);
    fields_.clear();
    given_.clear();
    centring_ = nullptr;
    if (form_) {
        form_->hide();
        // Deletion waits for the event loop, because this may run inside a handler of one of the
        // old form's widgets.
        form_->deleteLater();
        form_ = nullptr;
    }
    const std::string name =
        current_ && current_->Find("name") && current_->Find("name")->IsString()
            ? current_->Find("name")->AsString()
            : std::string();
    nameField_->SetText(name);
    if (QLineEdit* line = nameField_->LineEditor())
        line->setReadOnly(!current_ || Builtin());
    title_->SetText(name);
    form_ = new QWidget;
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    formLayout_->addWidget(form_);
    form_->show();
    // With nothing loaded the form holds only the prompt. This branch leaves early, so it has to
    // lift suppress_ itself.
    if (!current_) {
        diagram_->SetTemplate(std::nullopt);
        draft_.reset();
        error_->SetText(kChoose);
        column->addWidget(error_);
        column->addStretch(1);
        suppress_ = false;
        return;
    }
    const bool builtin = Builtin();
    const JsonValue* sheet = current_->Find("sheet");
    if (!sheet || !sheet->IsObject())
        throw InvalidDataError("В шаблоне листа нет раскладки");
    const double unit = Unit();
    const std::string unitCaption = TemplateDraft::UnitCaption(owner_.MeasurementUnits());

    auto* grid = new QWidget;
    // The columns are 300 for the parameters, an 18 gap and the rest for the preview, which is why
    // the two widgets go into columns 0 and 2.
    auto* body = new QtGridLayout(std::to_string(kParametersWidth) + ",18,*", "*", grid);
    body->setContentsMargins(0, 0, 0, 0);
    auto* parameters = new QWidget;
    parameters->setFixedWidth(kParametersWidth);
    // The kit's stack: it gives the caption/value rows the height their width asks for.
    auto* stack = new QtStackLayout(Qt::Vertical, parameters);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->SetGap(6);
    std::shared_ptr<bool> alive = alive_;
    for (const TemplateDraft::Group& group : TemplateDraft::Groups()) {
        const std::string groupId(group.Id);
        stack->Add(builder_.Daduz("templates.parameters." + groupId, group.Heading, "group"));
        for (const TemplateDraft::Field& param : TemplateDraft::Fields()) {
            if (param.Group != group.Id)
                continue;
            const std::string key(param.Key);
            const std::string caption(param.Caption);
            const bool count = param.Type == TemplateDraft::Kind::Count;
            if (param.Type == TemplateDraft::Kind::Toggle) {
                const bool on = AuthoringValues::Flag(*sheet, param.Key, false);
                // A built-in layout gets a plain yes or no label and leaves centring_ null, so
                // Inputs reports no toggle for it.
                if (builtin) {
                    auto* row = new QWidget;
                    row->setFixedWidth(285);
                    auto* line = new QtGridLayout("*,Auto", "*", row);
                    line->setContentsMargins(0, 0, 24, 0);
                    line->Add(builder_.Daduz("templates.labels." + key, caption), 0, 0);
                    line->Add(builder_.Daduz("templates.values." + key, on ? "да" : "нет"), 0, 1);
                    stack->Add(row);
                } else {
                    centring_ = builder_.Button(
                        "templates.fields." + key, caption,
                        [this, alive] {
                            // BuildForm clears centring_ when it remakes the rows, so a late click
                            // from an old button cannot reach a missing one.
                            if (!*alive || !centring_)
                                return;
                            centring_->SetSelected(!centring_->Selected());
                            Update();
                        },
                        std::nullopt, "toggle", "checkbox", 32);
                    centring_->SetSelected(on);
                    stack->Add(centring_);
                }
                continue;
            }
            const double value = ValueRules::N(*sheet, param.Key);
            // Counts are shown with a factor of 1, so the display unit never changes them.
            const std::string shown = TemplateDraft::Shown(value, count ? 1 : unit);
            if (builtin) {
                auto* row = new QWidget;
                row->setFixedWidth(285);
                auto* line = new QtGridLayout("132,4,*,4,70,4,Auto", "*", row);
                line->setContentsMargins(0, 0, 0, 0);
                line->Add(builder_.Daduz("templates.labels." + key, caption), 0, 0);
                UDaduz* valueLabel = builder_.Daduz("templates.values." + key, shown);
                valueLabel->setFixedWidth(70);
                line->Add(valueLabel, 0, 4, 1, 1, LayoutCell{{}, Qt::AlignRight | Qt::AlignVCenter});
                line->Add(builder_.Daduz("templates.units." + key, count ? "" : unitCaption,
                                         "secondary"),
                          0, 6);
                stack->Add(row);
                continue;
            }
            UField* field = builder_.Field("templates.fields." + key, caption, shown, "numericField");
            field->Numeric("templates.fields." + key, count || unit == 1 ? 1.0 : 0.1);
            if (QLineEdit* line = field->LineEditor())
                line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            fields_.emplace_back(key, field);
            // Remembers the first text together with the unrounded value; Inputs hands both on as
            // Given.
            given_[key] = {shown, value};
            QObject::connect(field, &UField::TextPropertyChanged, field,
                             EventGuard::Wrap("templates field", [this, alive, key, field](const QString&) {
                                 // An old field can still signal while it waits for deletion. The
                                 // lookup by key then finds the new field or none, and the change
                                 // is ignored.
                                 if (!*alive || suppress_ || !open_ || !current_ || Field(key) != field)
                                     return;
                                 Update();
                             }));
            UDaduz* label = builder_.Daduz("templates.labels." + key, caption);
            UDaduz* unitLabel =
                count ? nullptr : builder_.Daduz("templates.units." + key, unitCaption, "secondary");
            stack->Add(new PropertyRow(builder_, label, field, !count, unitLabel, false));
        }
        if (builtin && groupId != "count")
            stack->Add(builder_.Line("templates.parameters." + groupId + ".divider", false));
    }
    body->Add(parameters, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignTop});
    // The unit is written straight into the model, which does not repaint. It has to be there
    // before the Update at the end sets the template and draws.
    diagram_->Model().Unit = unit;
    diagram_->Model().UnitText = unitCaption;
    preview_ = builder_.Panel("templates.preview", "Предпросмотр", diagram_, "preview",
                              QMarginsF(12, 12, 12, 12));
    preview_->setMinimumHeight(kFormLeastHeight);
    body->Add(preview_, 0, 2);
    // The grid's star row asks for no height of its own: without the column's, the lower
    // fields would be cut off below the view instead of scrolled to. The rows know their
    // heights once laid out with the window's fonts.
    grid->setMinimumHeight(kFormLeastHeight);
    // Keeps the grid at least as tall as the rows need at a width of 300, and never below
    // kFormLeastHeight. If the rows ask for more than that, their height wins.
    new templates_window::PressWatch(parameters, nullptr, [grid, stack](QEvent& event) {
        if (event.type() == QEvent::LayoutRequest || event.type() == QEvent::Resize) {
            const int fields = std::max(kFormLeastHeight, stack->heightForWidth(kParametersWidth));
            // Setting the height can bring on another layout pass, so it is set only when it
            // differs; otherwise the two could keep triggering each other.
            if (grid->minimumHeight() != fields)
                grid->setMinimumHeight(fields);
        }
        return false;
    });
    column->addWidget(grid, 1);
    column->addWidget(error_);
    // Update returns at once while suppress_ is set, so the flag has to be lifted before the first
    // call.
    suppress_ = false;
    Update();
}

// Brings the form into line with its inputs after a change: field marks, draft, error line,
// centred margins, diagram and actions. A draft that cannot be read ends in the catch block, not
// with the caller.
void TemplateWindow::Update() {
    if (suppress_ || !current_)
        return;
    for (const auto& [key, field] : fields_) {
        const bool marked = TemplateDraft::Marked(key, field->Text());
        if (field->Invalid() != marked)
            field->SetInvalid(marked);
    }
    try {
        draft_ = ReadDraft();
        const std::optional<std::string>& storeError = library_.Store().LoadError();
        error_->SetText(storeError ? kStoreLocked + *storeError : std::string());
        const JsonValue* sheet = draft_->Find("sheet");
        if (!Builtin() && sheet && sheet->IsObject() && centring_) {
            // SetText on a margin field signals a change, which would call Update again from
            // within itself. With centring on, the margins are filled in and locked; with it off,
            // they are only unlocked and keep their text.
            suppress_ = true;
            const bool on = centring_->Selected();
            const auto centred = TemplateDraft::CentredMargins(*draft_, Unit());
            for (const auto& [key, text] : centred) {
                if (UField* field = Field(key)) {
                    field->setEnabled(!on);
                    if (on)
                        field->SetText(text);
                }
            }
            suppress_ = false;
        }
        if (!storeError && !Builtin()) {
            error_->Bound().Binding().SetRole(std::string("templateValid"));
            error_->SetText("");
        }
        if (diagram_->Model().Invalid)
            diagram_->SetInvalid(false);
        diagram_->SetTemplate(open_ ? draft_ : std::nullopt);
    } catch (...) {
        // The exception may come from the centring step with suppress_ still set. Left on, it
        // would make the form ignore all further typing.
        suppress_ = false;
        // An empty draft_ marks the form as invalid, and Resolve then offers no saving. The
        // diagram is not given a new template, so it keeps the last one under the invalid mark.
        draft_.reset();
        error_->Bound().Binding().SetRole(std::string("templateInvalid"));
        error_->SetText(R::Error(std::current_exception()));
        diagram_->SetInvalid(true);
    }
    builder_.Styles().Queue({"templates.error"}, false);
    RefreshActions();
}

// Stores the draft and makes it the new starting point. The members change only after Put has
// returned, so an exception leaves the form dirty with its old base_. The list is left to the
// caller.
JsonValue TemplateWindow::Persist() {
    const JsonValue draft = ReadDraft();
    if (Builtin())
        throw InvalidDataError("Встроенный шаблон нельзя заменить");
    // Has to be read before temporary_ is reset, since Temporary() depends on it. A new layout is
    // stored with no previous version, a known one with base_.
    const bool temporary = Temporary();
    library_.Put(draft, temporary || !base_ ? nullptr : &*base_);
    temporary_.reset();
    current_ = draft;
    base_ = draft;
    savedSignature_ = Signature();
    return draft;
}

Task<bool> TemplateWindow::ResolveDirty() {
    return Flows::ResolveDirty(*this, alive_);
}

// Returns true when the caller may leave the loaded layout: nothing was changed, or the changes
// were saved or discarded. False means stay, or that the window has gone.
Task<bool> TemplateWindow::Flows::ResolveDirty(TemplateWindow& w, Alive alive) {
    if (!*alive)
        co_return false;
    // A second caller joins the question already on screen instead of opening another, and gets
    // the same answer.
    if (w.pending_) {
        CompletionSource<bool> waiter;
        w.pending_->Waiters.push_back(waiter);
        const bool shared = co_await waiter.Wait();
        co_return shared;
    }
    if (!w.Dirty()) {
        // An untouched new layout goes without a question.
        if (w.Temporary()) {
            w.temporary_.reset();
            w.current_.reset();
            w.base_.reset();
            w.draft_.reset();
        }
        co_return true;
    }
    // The shared pointer keeps the waiters reachable from this coroutine even if the window is
    // destroyed during the question.
    auto pending = std::make_shared<Pending>();
    w.pending_ = pending;
    bool answer = false;
    std::exception_ptr failure;
    try {
        Task<bool> ask = Resolve(w, alive);
        answer = co_await std::move(ask);
    } catch (...) {
        // The exception is kept because the waiters must receive it too; thrown on from here, it
        // would leave them waiting for good.
        failure = std::current_exception();
    }
    // Released before the waiters are answered, so that one which resumes and asks again opens a
    // new question instead of joining the finished one. The window is touched only if it is still
    // alive.
    if (*alive && w.pending_ == pending)
        w.pending_.reset();
    for (CompletionSource<bool>& waiter : pending->Waiters) {
        if (failure)
            waiter.SetException(failure);
        else
            waiter.SetResult(answer);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

// Asks about the unsaved changes and carries out the answer. An exception from Persist passes
// through ResolveDirty to everyone who waits.
Task<bool> TemplateWindow::Flows::Resolve(TemplateWindow& w, Alive alive) {
    UiContext& context = w.builder_.Context();
    std::string id("templates-dirty");
    std::string title("Несохранённые изменения");
    std::string answer;
    // A readable draft can be saved, discarded or kept open. Without one there is nothing to save,
    // so the question offers only to discard or to go back.
    if (w.draft_) {
        Dialogs::Choices choices;
        choices.emplace_back(std::string("save"), std::string("Сохранить"));
        choices.emplace_back(std::string("discard"), std::string("Не сохранять"));
        choices.emplace_back(std::string("cancel"), std::string("Отмена"));
        std::string text("Сохранить изменения шаблона?");
        answer = co_await Dialogs::Choice(FlowContext(), context, w, std::move(id), std::move(title),
                                          std::move(text), std::move(choices));
    } else {
        std::string text("В шаблоне есть ошибка.\nОтменить изменения?");
        std::string key("discard");
        std::string confirm("Отменить изменения");
        std::string back("Вернуться к правке");
        answer = co_await Dialogs::Careful(FlowContext(), context, w, std::move(id), std::move(title),
                                           std::move(text), std::move(key), std::move(confirm),
                                           std::move(back));
    }
    if (!*alive || !w.open_)
        co_return false;
    if (answer == "save") {
        w.Persist();
        co_return true;
    }
    // Any answer other than "save" or "discard" leaves the form and its changes as they are.
    if (answer != "discard")
        co_return false;
    // Read before the reset, as in Persist. A stored layout goes back to base_, while a new one
    // has no stored state to return to and is dropped.
    const bool temporary = w.Temporary();
    w.temporary_.reset();
    if (!temporary && w.base_) {
        // Load writes base_ itself, so it is given a copy and not a pointer into that member.
        const JsonValue base = *w.base_;
        w.Load(&base);
    } else {
        w.current_.reset();
        w.base_.reset();
        w.draft_.reset();
    }
    co_return true;
}

}  // namespace daduz
