/*
 * Every edit of a control ends in Form::Read, which gathers the control state, has the rules parse
 * and validate it, and then refreshes the error note, the apply button and the preview. Build
 * creates the window, one control per field and the handlers; Edit awaits the dialog and cleans up
 * after it. The handlers keep a raw Form pointer, so the Form has to outlive the window.
 * Coroutines that may resume late hold a copy of the Form's alive flag and test it before touching
 * anything else.
 */
#include "app/templates/ValueForms.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "app/commands/AppCommands.h"
#include "app/templates/TemplateWindowParts.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "editor/ElementOperations.h"
#include "print/sheets/SheetRendering.h"
#include "render/build/SceneBuilder.h"
#include "render/draw/SceneDrawing.h"
#include "render/text/TextShaper.h"
#include "sheets/SheetLayout.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/PropertyRow.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

using Rules = ValueFormRules;

// One open form: what it was given, its controls and the state the rules read.
struct Form {
    UiBuilder& builder;
    std::string id;
    // The values as given. Read hands them to the rules afresh each time, so edits never pile up
    // on an earlier result.
    JsonValue values;
    std::vector<Rules::Field> fields;
    Rules::Validate validate;
    double scale = 1;
    bool wide = false;
    bool templateForm = false;

    // Turns null by itself when Qt destroys the window, and Edit also clears it once the dialog
    // has ended; code that runs later tests it first.
    QPointer<QtDialogWindow> window;
    std::vector<std::pair<std::string, UField*>> texts;
    // Current values of the switches and choices by field name; an empty optional means the field
    // has no value. Text fields are not kept here, State asks the controls for them.
    std::map<std::string, std::optional<JsonValue>> nodes;
    std::map<std::string, std::pair<std::string, double>> remembered;
    // The result of the latest Read, or empty while the input does not validate. AskBeforeClosing
    // uses it to decide whether saving can be offered.
    std::optional<JsonValue> lastGood;
    // Signature of the state right after Build; MayClose compares the current state with it to
    // find unsaved changes.
    std::string signature;
    // Set just before the form closes its own window, so that the resulting close event is let
    // through without a question.
    bool closingAllowed = false;
    // True while the closing question is open, so that further close attempts do not open a second
    // one.
    bool asking = false;
    FieldNote* note = nullptr;
    UButton* apply = nullptr;
    QLabel* preview = nullptr;
    // Made at the first preview and reused by later ones, until Edit disposes of it.
    std::unique_ptr<TextShaper> shaper;
    // Shared so that it outlives the Form: a coroutine copies the pointer before it waits and
    // learns from the flag whether the Form still exists.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    Form(UiBuilder& b, std::string i, JsonValue v, std::vector<Rules::Field> f, Rules::Validate check,
         double s)
        : builder(b), id(std::move(i)), values(std::move(v)), fields(std::move(f)),
          validate(std::move(check)), scale(s) {}
    ~Form() { *alive = false; }

    Rules::State State() const {
        Rules::State state;
        for (const auto& [name, field] : texts)
            state.Texts.emplace_back(name, field->Text());
        state.Nodes = nodes;
        state.Remembered = remembered;
        return state;
    }

    void UpdatePreview(const JsonValue& v) {
        if (!shaper)
            shaper = std::make_unique<TextShaper>();
        // A label is drawn by putting the values under "daduz" in a blank document; anything else
        // is taken as a sheet layout. The cut border is switched on only in the sheet made for
        // drawing, not in the values the form returns.
        Scene scene = [&] {
            if (v.Contains("widthMM")) {
                JsonValue document = ElementOperations::Blank(58, 40);
                document.Set("daduz", v);
                return SceneBuilder().Build(document, shaper.get());
            }
            JsonValue sheet = SheetLayout::Empty(&v);
            sheet.Set("printsCutBorder", JsonValue::Bool(true));
            return SheetRendering::Build(sheet, shaper.get(), true);
        }();
        // The resolution follows from the scene's size, so it is worked out anew for each picture.
        // The label then takes the picture's exact size, which shows it neither scaled nor
        // cropped.
        const double dpi = Rules::PreviewDpi(scene.WidthPt(), scene.HeightPt());
        const std::vector<uint8_t> png = SceneDrawing::Raster(scene, false, false, dpi, dpi);
        QPixmap picture;
        picture.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG");
        preview->setPixmap(picture);
        preview->setFixedSize(picture.size());
    }

    // Reads the values; with `close` the window closes with them when they read.
    void Read(bool close) {
        try {
            // Throws when a value cannot be read or fails validation; the outer handler then shows
            // the reason and disables the apply button. The note and the button must exist by now,
            // so Build calls Read only after making them.
            JsonValue read = Rules::Read(values, fields, State(), scale, validate);
            lastGood = read;
            note->Show("", "", "", "");
            note->hide();
            apply->setEnabled(true);
            if (wide && preview) {
                // Has its own try because the values have already been accepted: a drawing failure
                // must not reach the outer handler, which would drop lastGood and block applying.
                try {
                    UpdatePreview(read);
                } catch (const std::exception&) {
                    // A preview that cannot be drawn keeps the last one; the values stand.
                }
            }
            if (close && window) {
                // Must come before Close: the close event asks MayClose, which would otherwise
                // find the changes and hold the window open.
                closingAllowed = true;
                window->Close(read);
            }
        } catch (const std::exception& e) {
            // Without the reset the closing question would offer to save values that no longer
            // match what the controls show.
            lastGood.reset();
            note->Error(R::Error(&e));
            note->show();
            apply->setEnabled(false);
        }
    }

    Task<void> AskBeforeClosing() {
        // Copied into the coroutine's frame before the first wait, because `this` may be gone when
        // the answer arrives.
        std::shared_ptr<bool> guard = alive;
        asking = true;
        UiContext& context = builder.Context();
        std::string answer;
        // Texts named first: GCC 12 mishandles braced lists and literals in a co_await.
        std::string dialog = id + "-dirty";
        std::string title("Несохранённые изменения");
        // Input that validates can be saved, discarded or kept open. Input with an error has
        // nothing to save, so the only choice is between discarding and going back.
        if (lastGood) {
            Dialogs::Choices choices;
            choices.emplace_back(std::string("save"), std::string("Сохранить"));
            choices.emplace_back(std::string("discard"), std::string("Не сохранять"));
            choices.emplace_back(std::string("cancel"), std::string("Отмена"));
            std::string text("Сохранить параметры шаблона?");
            answer = co_await Dialogs::Choice(FlowContext(), context, *window, std::move(dialog),
                                              std::move(title), std::move(text), std::move(choices));
        } else {
            std::string text("В параметрах есть ошибка.\nОтменить изменения?");
            // The same key as in the three-way dialog, so one check below serves both.
            std::string key("discard");
            std::string confirm("Отменить изменения");
            std::string back("Вернуться к правке");
            answer = co_await Dialogs::Careful(FlowContext(), context, *window, std::move(dialog),
                                               std::move(title), std::move(text), std::move(key),
                                               std::move(confirm), std::move(back));
        }
        // The flag is tested first, since reading `window` already needs a living Form.
        if (!*guard || !window)
            co_return;
        asking = false;
        // Reads the controls again rather than returning lastGood; if that fails, the error is
        // shown and the window stays open. An answer other than "save" or "discard" also leaves it
        // open.
        if (answer == "save") {
            Read(true);
        } else if (answer == "discard") {
            closingAllowed = true;
            window->Close();
        }
    }

    // Before the window closes: a template form with changes asks first.
    bool MayClose() {
        // Compares states instead of noting that something was edited: changing a text from 40 to
        // 41 and back to 40 lets the window close without a question.
        if (closingAllowed || !templateForm || Rules::Signature(State()) == signature)
            return true;
        if (!asking)
            Start(AskBeforeClosing());
        // The close is refused at once, as the answer comes later; AskBeforeClosing then closes
        // the window itself if the answer calls for it.
        return false;
    }
};

UButton* ToggleOf(Form& form, const Rules::Field& field, const std::string& caption) {
    Form* f = &form;
    const std::string name = field.Name;
    // The click handler is created before the button it has to update, so it gets a shared holder
    // that is filled once the button exists.
    auto self = std::make_shared<QPointer<UButton>>();
    UButton* button = form.builder.Button(
        form.id + ".fields." + name, caption,
        [f, name, self] {
            // A missing or non-boolean value counts as off, so the first click on it stores true.
            // `on` has to be computed before the assignment, because `node` refers to the very
            // entry being replaced.
            const std::optional<JsonValue>& node = f->nodes[name];
            const bool on = node && node->IsBool() && node->AsBool();
            f->nodes[name] = JsonValue::Bool(!on);
            if (*self)
                (*self)->SetSelected(!on);
            f->Read(false);
        },
        std::nullopt, "toggle", "", 32);
    *self = button;
    const std::optional<JsonValue>& node = form.nodes[name];
    button->SetSelected(node && node->IsBool() && node->AsBool());
    return button;
}

// Makes a drop-down button. The options are copied into the handler, so the caller's `choices`
// need not live on after this call.
UButton* ChoiceOf(Form& form, const Rules::Field& field, const Rules::Choices& choices) {
    Form* f = &form;
    const std::string name = field.Name;
    auto self = std::make_shared<QPointer<UButton>>();
    std::shared_ptr<bool> alive = form.alive;
    UButton* button = form.builder.Button(
        form.id + ".fields." + name, Rules::ChoiceCaption(choices, form.nodes[name]),
        [f, name, self, choices, alive] {
            if (!*self || !f->window)
                return;
            // The coroutine lambda captures nothing and takes all it needs as parameters.
            // Parameters are copied into the coroutine's frame, while captures would vanish with
            // the temporary lambda at the first wait.
            Start([](Form* form, std::string key, QPointer<UButton> anchor, Rules::Choices options,
                     std::shared_ptr<bool> live) -> Task<void> {
                const std::optional<std::string> chosen = co_await DataWindowChrome::Pick(
                    *form->window, *anchor, form->builder, form->id + "-choice", options,
                    std::nullopt);
                // The form may have gone while the list was open, so `live` is tested before
                // `form` is used. An empty `chosen` leaves the old value in place.
                if (!*live || !chosen || !anchor)
                    co_return;
                form->nodes[key] = JsonValue::String(*chosen);
                anchor->SetDaduz(Rules::ChoiceCaption(options, form->nodes[key]));
                form->Read(false);
            }(f, name, *self, choices, alive));
        });
    *self = button;
    button->ChangeLook([](UButton::Look& look) { look.Dropdown = true; });
    button->setMinimumHeight(32);
    return button;
}

// The form and its window, made outside the coroutine: GCC 12 mishandles the lambdas made
// inside one.
struct Opened {
    // Declared before the window on purpose: members are destroyed in reverse order, so the window
    // and the handlers that point into the Form go first.
    std::shared_ptr<Form> form;
    std::unique_ptr<DialogWindow> window;
};

// Order matters here: the starting state is stored before the controls that display it, the
// controls exist before the first Read, and the signature is taken last.
Opened Build(UiBuilder& ui, const std::string& id, const std::string& title,
             const JsonValue& values, const std::vector<ValueForms::Field>& fields,
             ValueFormRules::Validate validate, const std::optional<std::string>& unit,
             double scale) {
    using Field = ValueForms::Field;
    auto form = std::make_shared<Form>(ui, id, values, fields, std::move(validate), scale);
    form->wide = Rules::Wide(values);
    form->templateForm = Rules::TemplateForm(id);
    std::unique_ptr<DialogWindow> made =
        Dialogs::Create(ui.Context(), id, title, false, form->wide ? 900 : 620, form->wide ? 590 : 650);
    // The form adds layouts and key handlers directly to the Qt window, so another DialogWindow
    // implementation cannot be used and is refused.
    auto* window = dynamic_cast<QtDialogWindow*>(made.get());
    if (!window)
        throw std::logic_error("the value form needs the toolkit's windows");
    form->window = window;
    if (form->wide)
        window->SetMinimum(560, 440);

    // The toggle and choice builders below look up their first value in form->nodes, so it has to
    // be filled before the loop. The texts go into the fields, which own them from then on.
    const Rules::State initial = Rules::Initial(values, fields, scale);
    form->nodes = initial.Nodes;
    form->remembered = initial.Remembered;
    auto* rows = new QWidget;
    // The kit's stack: it gives the caption/value rows the height their width asks for.
    auto* stack = new QtStackLayout(Qt::Vertical, rows);
    stack->SetGap(7);
    UField* firstText = nullptr;
    Form* f = form.get();
    for (const Field& field : fields) {
        const std::string caption = Rules::Caption(field, unit);
        const Rules::Control control = Rules::ControlOf(field);
        // A toggle carries its caption on the button itself, so it is added without the label row
        // the other controls get.
        if (control == Rules::Control::Toggle) {
            stack->Add(ToggleOf(*form, field, caption));
            continue;
        }
        QWidget* value = nullptr;
        if (control == Rules::Control::Choice) {
            value = ChoiceOf(*form, field, *Rules::ChoicesOf(field.Name));
        } else {
            // Stays empty when the rules give no starting text for this field.
            std::string text;
            for (const auto& [name, t] : initial.Texts)
                if (name == field.Name)
                    text = t;
            UField* edit = ui.Field(id + ".fields." + field.Name, caption, text);
            form->texts.emplace_back(field.Name, edit);
            // Connected only after the field has received its starting text, so creating it does
            // not call Read while the note and the apply button are still null.
            QObject::connect(edit, &UField::TextPropertyChanged, edit,
                             EventGuard::Wrap("value form field", [f](const QString&) { f->Read(false); }));
            if (!firstText)
                firstText = edit;
            value = edit;
        }
        UDaduz* label = ui.Daduz(id + ".labels." + field.Name, caption, "", std::nullopt, "caption");
        stack->Add(new PropertyRow(ui, label, value, false, nullptr, false));
    }
    form->note = new FieldNote(ui.Styles());
    form->note->hide();
    stack->Add(form->note);

    QPointer<QtDialogWindow> guard(window);
    form->apply = ui.Button(id + ".apply", form->templateForm ? "Сохранить" : "Применить",
                            [f] { f->Read(true); }, std::nullopt, "button", "primary", 32);
    form->apply->SetPrimaryAction(true);
    QtWindow::MarkDefault(*form->apply, true);
    // Closes without a result and takes the same route as the window's own close, so a template
    // form with changes asks here too.
    UButton* cancel = ui.Button(id + ".cancel", "Отмена", [guard] {
        if (guard)
            guard->Close();
    }, std::nullopt, "button", "productDialogSecondary", 32);

    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    if (form->wide) {
        for (UButton* b : {cancel, form->apply}) {
            b->SetHeightValue(28);
            b->SetMinWidthValue(88);
        }
        stack->setContentsMargins(20, 16, 16, 16);
        auto* scroll = new UScroll(ui, id + ".scroll");
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(rows);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* grid = new QWidget;
        // Two equal columns with a divider of width 1 between them: the scrolling fields on the
        // left, the preview on the right.
        auto* split = new QtGridLayout("*,1,*", "*", grid);
        split->setContentsMargins(0, 0, 0, 0);
        split->Add(scroll, 0, 0);
        split->Add(DesignKit::Divider(ui.Styles(), true), 0, 1);
        auto* right = new QWidget;
        auto* side = new QVBoxLayout(right);
        side->setContentsMargins(16, 16, 16, 16);
        side->setSpacing(0);
        auto* heading = new TokenText(ui.Styles(), "Text", "Предварительный просмотр", 13);
        heading->SetBold(true);
        side->addWidget(heading);
        side->addSpacing(8);
        form->preview = new QLabel;
        form->preview->setObjectName(QString::fromStdString(id + ".preview"));
        auto* deskInner = new QWidget;
        auto* deskLayout = new QVBoxLayout(deskInner);
        deskLayout->setContentsMargins(18, 18, 18, 18);
        deskLayout->addWidget(DesignKit::DaduzOnDesk(form->preview, 0), 0, Qt::AlignCenter);
        side->addWidget(new TokenBox(ui.Styles(), "Desk", std::nullopt, 8, deskInner), 1);
        split->Add(right, 0, 2);
        column->addWidget(grid, 1);
        column->addWidget(DesignKit::Divider(ui.Styles(), false));
        column->addWidget(DesignKit::Footer(nullptr, cancel, form->apply));
        UPanel* root = ui.Panel(id + ".root", title, content, "body");
        outer->addWidget(DataWindowChrome::Wrap(*window, ui, id, title, root, false));
    } else {
        stack->setContentsMargins(20, 16, 20, 16);
        auto* scroll = new UScroll(ui, id + ".scroll");
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(rows);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(scroll, 1);
        column->addWidget(DesignKit::Divider(ui.Styles(), false));
        column->addWidget(DesignKit::Footer(nullptr, cancel, form->apply));
        UPanel* root = ui.Panel(id + ".root", title, content, "body");
        outer->addWidget(DataWindowChrome::Wrap(*window, ui, id, title, root, false));
        // Fits the height to the rows within 200 to 650: rows of 100 give 196 and become 200, rows
        // of 300 give 396, and rows of 700 give 796 and become 650, where the scroll area takes
        // over.
        window->resize(460, std::min(650, std::max(rows->sizeHint().height() + 56 + 40, 200)));
        if (firstText) {
            // Edit opens the window only after Build returns, so the focus waits for the event
            // loop. The pointer guards against a field that is gone by then.
            QPointer<UField> focus(firstText);
            QTimer::singleShot(0, firstText, [focus] {
                if (focus)
                    focus->setFocus(Qt::OtherFocusReason);
            });
        }
    }

    // Checks the starting values, so a form opened with invalid ones shows the error at once, and
    // a wide form gets its first picture.
    form->Read(false);
    // Taken from the finished controls rather than from `initial`, so the baseline is made the
    // same way as the states MayClose compares with it.
    form->signature = Rules::Signature(form->State());

    // Closing asks first in template forms; Ctrl+S saves them.
    new templates_window::PressWatch(window, nullptr, [f](QEvent& event) {
        // Events other than a close pass through untouched. A refused close is marked ignored and
        // consumed, which keeps the window open while the question is shown.
        if (event.type() != QEvent::Close || f->MayClose())
            return false;
        event.ignore();
        return true;
    });
    if (form->templateForm) {
        QPointer<QtDialogWindow> keys(window);
        window->AddTunnelHandler([f, keys](RoutedEvent& routed) {
            if (!keys || routed.Handled || !routed.Event || routed.Event->type() != QEvent::KeyPress)
                return;
            auto* key = static_cast<QKeyEvent*>(routed.Event);
            // The modifiers must be exactly Ctrl, so Ctrl+Shift+S is left to other handlers.
            if (key->key() != Qt::Key_S || key->modifiers() != Qt::ControlModifier ||
                AppCommands::Composing(*keys))
                return;
            // The key counts as handled even if Read then finds an error and the window stays
            // open.
            routed.Handled = true;
            f->Read(true);
        });
    }
    return Opened{form, std::move(made)};
}

}  // namespace

Task<std::optional<JsonValue>> ValueForms::Edit(UiBuilder& ui, UiWindow& owner, std::string id,
                                                std::string title, JsonValue values,
                                                std::vector<Field> fields,
                                                ValueFormRules::Validate validate,
                                                std::optional<std::string> unit, double scale) {
    // The arguments taken by value live in the coroutine's frame, while `ui` and `owner` are
    // references and must stay valid until the dialog has ended.
    Opened opened = Build(ui, id, title, values, fields, std::move(validate), unit, scale);
    std::optional<JsonValue> result =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<JsonValue>>(*opened.window,
                                                                                   owner);
    Form& form = *opened.form;
    // Cleared first, so a handler or coroutine that still runs finds the form closed. `opened`
    // keeps the window's widgets alive until this coroutine ends, so the preview label can still
    // be emptied here.
    form.window = nullptr;
    if (form.preview)
        form.preview->clear();
    if (form.shaper)
        form.shaper->Dispose();
    co_return result;
}

}  // namespace daduz
