#include "app/window/ObjectFlows.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "app/authoring/BarcodeKindWindow.h"
#include "app/authoring/BarcodeValueWindow.h"
#include "app/authoring/QrTemplateWindow.h"
#include "app/canvas/PaperCanvas.h"
#include "app/commands/AppCommands.h"
#include "app/commands/LocalMenu.h"
#include "app/window/PictureFlows.h"
#include "authoring/BarcodeChooser.h"
#include "authoring/BarcodeSamples.h"
#include "authoring/BarcodeValueCheck.h"
#include "authoring/ClipboardCommands.h"
#include "authoring/ObjectMenu.h"
#include "barcode/BarcodeRules.h"
#include "codes/FieldCounterNumbers.h"
#include "codes/FieldCounterStore.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/culture/PrintClock.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentFields.h"
#include "core/document/ElementKinds.h"
#include "core/json/ValueRules.h"
#include "editor/ElementOperations.h"
#include "editor/StageEditor.h"
#include "render/build/BarcodePolicy.h"
#include "ui/model/commands/AppCommand.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/NativeObjectClipboard.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtWindow.h"

namespace daduz {

namespace {

void FocusCanvas(IObjectFlowsOwner& shell) {
    if (QWidget* canvas = shell.CanvasWidget())
        canvas->setFocus(Qt::OtherFocusReason);
}

// The interface queue at background priority, for the samples' hand-over.
class BackgroundQueue final : public Executor {
  public:
    // Made on the interface thread, whose queue it keeps.
    BackgroundQueue() : queue_(QtExecutor::Interface()) {}
    void Post(std::function<void()> work) override {
        queue_.Post(UiPriority::Background, std::move(work));
    }

  private:
    QtExecutor& queue_;
};

Task<void> Reported(IObjectFlowsOwner& shell, Task<void> flow) {
    try {
        co_await std::move(flow);
    } catch (...) {
        shell.ShowFailure(std::current_exception());
    }
}

std::vector<std::string> SortedSelection(const StageEditor& editor) {
    std::vector<std::string> ids(editor.SelectedIds().begin(), editor.SelectedIds().end());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// What an item of the object menu does, on the selection of the moment it is chosen.
Task<void> RunItem(IObjectFlowsOwner* owner, ObjectMenu::Item chosen) {
    IObjectFlowsOwner& shell = *owner;
    StageEditor& editor = shell.Editor();
    const std::vector<std::string> ids = SortedSelection(editor);
    switch (chosen.Does) {
    case ObjectMenu::Action::Command: {
        Task<int> run = shell.CommandRouter().Invoke(chosen.Id, &shell.ObjectWindow(), "route");
        co_await std::move(run);
        break;
    }
    case ObjectMenu::Action::FrameAuto:
    case ObjectMenu::Action::FrameFixed:
        shell.RunShown([&] {
            editor.Edit([&](JsonValue& tree) {
                ObjectMenu::SetFrameMode(tree, ids, chosen.Does == ObjectMenu::Action::FrameAuto);
            });
        });
        break;
    case ObjectMenu::Action::Unbind:
        shell.UnbindField(ids.front(), chosen.Variable);
        break;
    case ObjectMenu::Action::BarcodeValue:
        ObjectFlows::Launch(shell, ObjectFlows::EditBarcodeValue(shell, ids.front()));
        break;
    case ObjectMenu::Action::QrTemplate:
        ObjectFlows::Launch(shell, ObjectFlows::EditQrByTemplate(shell, ids.front()));
        break;
    case ObjectMenu::Action::None:
        break;
    }
}

}  // namespace

bool ObjectFlows::OpenObjectMenu(IObjectFlowsOwner& shell, const QPoint& global) {
    if (!shell.LabelOpen())
        return false;
    FocusCanvas(shell);
    StageEditor& editor = shell.Editor();
    const std::optional<JsonValue> document = editor.DocumentBase().Current();
    if (!document)
        return false;
    const std::vector<ObjectMenu::Item> items = ObjectMenu::Build(editor.Selection(), *document);
    const std::vector<std::string> selection = SortedSelection(editor);
    QPointer<QWidget> guard(&shell.ObjectWindow());
    // For the tab and the version of its label it opened on, with the same selection.
    auto current = [guard, &shell, unchanged = shell.WhileUnchanged(), selection] {
        return guard && unchanged() && SortedSelection(shell.Editor()) == selection;
    };
    std::vector<LocalMenuRow> rows;
    std::set<std::string> checked;
    std::set<std::string> keyed;
    for (const ObjectMenu::Item& item : items) {
        if (item.Checked)
            checked.insert(item.Id);
        if (item.Shortcut)
            keyed.insert(item.Id);
        IObjectFlowsOwner* owner = &shell;
        rows.push_back({item.Id, item.Title,
                        item.Separator() ? std::function<Task<void>()>()
                                         : [owner, item] { return RunItem(owner, item); },
                        item.Enabled});
    }
    LocalMenu::Options options;
    options.At = global;
    options.Checked = [checked](const std::string& id) { return checked.count(id) > 0; };
    options.Shortcut = [guard, &shell, keyed](const std::string& id) -> std::string {
        if (!guard || !keyed.count(id))
            return "";
        const AppCommand* command = shell.CommandRouter().Commands().Find(id);
        return command ? AppCommand::Display(*command, false) : "";
    };
    QWidget* anchor = shell.CanvasWidget() ? shell.CanvasWidget() : &shell.ObjectWindow();
    LocalMenu::Open(shell.Builder(), shell.ObjectWindow(), anchor, "editor.objects.context", std::move(rows),
                    current, options);
    return true;
}

void ObjectFlows::Launch(IObjectFlowsOwner& shell, Task<void> flow) {
    Start(Reported(shell, std::move(flow)), QtExecutor::Interface());
}

Task<void> ObjectFlows::AddBarcode(IObjectFlowsOwner& shell) {
    if (!shell.LabelOpen())
        co_return;
    Task<std::optional<std::string>> picking =
        BarcodeKindWindow::Pick(shell.Builder(), shell.ObjectWindow(), std::nullopt);
    const std::optional<std::string> kind = co_await std::move(picking);
    if (!shell.LabelOpen())
        co_return;
    if (kind == std::string(BarcodeChooser::kTemplateResult)) {
        Task<void> adding = AddQrFromTemplate(shell);
        co_await std::move(adding);
    } else if (kind) {
        Task<void> adding = AddBarcodeOf(shell, *kind);
        co_await std::move(adding);
    }
    if (!kind) {
        FocusCanvas(shell);
        co_return;
    }
    // The click that closed the chooser must not reach the canvas as well.
    auto* canvas = dynamic_cast<PaperCanvas*>(shell.CanvasWidget());
    if (canvas)
        canvas->SwallowPressFor();
    const std::optional<std::string> noted =
        shell.LabelOpen() ? shell.Editor().Primary() : std::nullopt;
    QPointer<QWidget> guard(&shell.ObjectWindow());
    // Once the chooser's window has gone: the canvas takes the keyboard and the new barcode
    // is the selection the inspector shows.
    QtExecutor::Interface().Post(UiPriority::Background, [guard, &shell, noted] {
        if (!guard)
            return;
        FocusCanvas(shell);
        if (!noted || !shell.LabelOpen())
            return;
        StageEditor& editor = shell.Editor();
        const std::vector<JsonValue> shown = editor.Elements();
        if (std::none_of(shown.begin(), shown.end(),
                         [&](const JsonValue& e) { return ElementOperations::IdOf(e) == *noted; }))
            return;
        if (editor.Primary() != noted)
            editor.Select(*noted);
        else
            editor.Notify();
    });
}

Task<void> ObjectFlows::AddBarcodeOf(IObjectFlowsOwner& shell, std::string kind) {
    if (kind == "opc") {
        // Offered in the chooser so users find it, but there is no encoder for it.
        Task<void> told = Dialogs::Message(FlowContext{}, shell.Context(), shell.ObjectWindow(),
                                           "Этот вид штрихкода пока не поддерживается.\n"
                                           "Выберите другой вид.",
                                           std::string("Тип штрихкода"), "Понятно");
        co_await std::move(told);
        co_return;
    }
    shell.Editor().AddCentred(kind);
}

Task<void> ObjectFlows::InsertObject(IObjectFlowsOwner& shell, std::string kind) {
    if (!shell.LabelOpen())
        co_return;
    if (kind == "qrTemplate") {
        Task<void> adding = AddQrFromTemplate(shell);
        co_await std::move(adding);
    } else if (ElementKinds::IsBarcodeKind(kind)) {
        Task<void> adding = AddBarcodeOf(shell, kind);
        co_await std::move(adding);
        FocusCanvas(shell);
    } else if (kind == "image") {
        Task<void> inserting = PictureFlows::InsertEditorImage(shell.Pictures());
        co_await std::move(inserting);
    } else {
        // The drawing tools are the canvas's own toolbar actions.
        shell.RunToolAction("tool." + kind, kind);
    }
}

namespace {

QrTemplateWindow::Encode QrEncoder(StageEditor& editor) {
    return [&editor](const std::string& content) -> std::optional<BarcodeRecord> {
        JsonValue element = editor.NewElement("qr");
        element.Set("barcodeValue", JsonValue::String(content));
        try {
            const std::optional<JsonValue> shown = BarcodePolicy::Shown(element);
            return BarcodeRules::Encode(shown ? *shown : element);
        } catch (const PraloError&) {
        } catch (const std::invalid_argument&) {
        } catch (const std::logic_error&) {
        }
        return std::nullopt;
    };
}

// A copy of the element as the label holds it now.
std::optional<JsonValue> ElementNow(const StageEditor& editor, const std::string& id) {
    for (JsonValue& e : editor.Elements()) {
        if (ElementOperations::IdOf(e) == id)
            return std::move(e);
    }
    return std::nullopt;
}

std::string DocumentId(const StageEditor& editor) {
    const JsonValue* view = editor.DocumentBase().View();
    return view ? ValueRules::S(*view, "id") : "";
}

JsonValue* ById(JsonValue& tree, const std::string& id) {
    for (JsonValue& e : tree.Find("elements")->Items()) {
        const JsonValue* own = e.Find("id");
        if (own && own->IsString() && own->AsString() == id)
            return &e;
    }
    return nullptr;
}

}  // namespace

Task<void> ObjectFlows::EditBarcodeValue(IObjectFlowsOwner& shell, std::string id) {
    if (!shell.LabelOpen())
        co_return;
    StageEditor& editor = shell.Editor();
    const std::optional<JsonValue> snapshot = ElementNow(editor, id);
    if (!snapshot || !ElementKinds::IsBarcodeKind(ValueRules::S(*snapshot, "kind")) ||
        !AuthoringValues::Editable(*snapshot))
        co_return;
    const int64_t generation = editor.DocumentBase().Generation();
    const std::string documentId = DocumentId(editor);
    const std::optional<JsonValue> document = editor.DocumentBase().Current();
    const JsonValue* initial = snapshot->Find("barcodeValue");
    std::optional<BarcodeValueCheck::Binding> binding;
    if (document && initial && initial->IsString()) {
        binding = BarcodeValueCheck::Bound(*document, initial->AsString(), PrintClock::Now(),
                                           FieldCounterNumbers::Shown());
    }
    BarcodeValueWindow window(shell.Builder(), *snapshot, binding);
    Task<BarcodeValueWindow::Result> shown = window.Show(shell.ObjectWindow());
    const BarcodeValueWindow::Result result = co_await std::move(shown);
    if (shell.ObjectWindow().isVisible())
        FocusCanvas(shell);
    const auto same = [&] {
        return shell.LabelOpen() && editor.DocumentBase().Generation() == generation &&
               DocumentId(editor) == documentId;
    };
    if (!same())
        co_return;
    if (result.Template) {
        Task<void> templated = EditQrByTemplate(shell, id);
        co_await std::move(templated);
        co_return;
    }
    if (result.Bound && result.Candidate && binding && binding->Counter) {
        Task<void> numbering = SetCounterNumber(shell, binding->Variable, result.CounterText);
        co_await std::move(numbering);
        if (!same())
            co_return;
    }
    const JsonValue* before = snapshot->Find("barcodeValue");
    if (!result.Candidate ||
        (before && JsonValue::DeepEquals(*result.Candidate->Find("barcodeValue"), *before)))
        co_return;
    const JsonValue candidate = *result.Candidate;
    editor.Edit([&](JsonValue& tree) {
        JsonValue* element = ById(tree, id);
        // Edited elsewhere while the dialog was open: nothing is written.
        if (!element || !JsonValue::DeepEquals(*element, *snapshot))
            return;
        element->Set("barcodeValue", *candidate.Find("barcodeValue"));
        BarcodePolicy::CustomFrame(*element);
    });
    FocusCanvas(shell);
}

Task<bool> ObjectFlows::CounterBackAllowed(IObjectFlowsOwner& shell, JsonValue variable, int64_t number,
                                           int64_t current) {
    const std::optional<std::string> question =
        BarcodeValueCheck::CounterBackQuestion(variable, number, current);
    if (!question)
        co_return true;
    Task<bool> asked = Dialogs::Confirm(FlowContext{}, shell.Context(), shell.ObjectWindow(), "counter-back",
                                        *question, "Уменьшить номер", false, std::nullopt);
    const bool allowed = co_await std::move(asked);
    co_return allowed;
}

Task<void> ObjectFlows::SetCounterNumber(IObjectFlowsOwner& shell, JsonValue variable,
                                         std::string typed) {
    const std::optional<int64_t> number = BarcodeValueCheck::CounterNumber(typed);
    const FieldCounterStore store = FieldCounterStore::Default();
    const int64_t shown = store.Shown(variable);
    if (!number || *number == shown || !shell.LabelOpen())
        co_return;
    StageEditor& editor = shell.Editor();
    const int64_t generation = editor.DocumentBase().Generation();
    Task<bool> asking = CounterBackAllowed(shell, variable, *number, shown);
    const bool allowed = co_await std::move(asking);
    if (!allowed || !shell.LabelOpen() || editor.DocumentBase().Generation() != generation)
        co_return;
    const std::string variableId = ValueRules::S(variable, "id");
    editor.Edit([&](JsonValue& tree) {
        BarcodeValueCheck::SetCounterStart(tree, variableId, *number);
    });
    store.Set({{variableId, *number}});
    if (QWidget* canvas = shell.CanvasWidget())
        canvas->update();
}

Task<void> ObjectFlows::AddQrFromTemplate(IObjectFlowsOwner& shell) {
    if (!shell.LabelOpen())
        co_return;
    StageEditor& editor = shell.Editor();
    Task<std::optional<std::string>> editing = QrTemplateWindow::Edit(
        shell.Builder(), shell.ObjectWindow(), std::nullopt, "Вставить на этикетку", QrEncoder(editor));
    const std::optional<std::string> content = co_await std::move(editing);
    if (!content || !shell.LabelOpen())
        co_return;
    JsonValue element = editor.NewElement("qr");
    element.Set("barcodeValue", JsonValue::String(*content));
    BarcodePolicy::CustomFrame(element);
    const std::string id = element.Find("id")->AsString();
    editor.Edit([&](JsonValue& tree) {
        const JsonValue& label = *tree.Find("daduz");
        element.Set("xMM", JsonValue::Number(ElementOperations::Round2(
                               (ValueRules::N(label, "widthMM") - ValueRules::N(element, "widthMM")) / 2)));
        element.Set("yMM", JsonValue::Number(ElementOperations::Round2(
                               (ValueRules::N(label, "heightMM") - ValueRules::N(element, "heightMM")) / 2)));
        tree.Find("elements")->Push(element);
    });
    editor.RotateMode = false;
    editor.Select(id);
}

Task<void> ObjectFlows::EditQrByTemplate(IObjectFlowsOwner& shell, std::string id) {
    if (!shell.LabelOpen())
        co_return;
    StageEditor& editor = shell.Editor();
    const std::optional<JsonValue> copy = ElementNow(editor, id);
    if (!copy || ValueRules::S(*copy, "kind") != "qr" || !AuthoringValues::Editable(*copy))
        co_return;
    const int64_t generation = editor.DocumentBase().Generation();
    const JsonValue* value = copy->Find("barcodeValue");
    const std::string before = value && value->IsString() ? value->AsString() : "";
    Task<std::optional<std::string>> editing =
        QrTemplateWindow::Edit(shell.Builder(), shell.ObjectWindow(), before, "Сохранить", QrEncoder(editor));
    const std::optional<std::string> content = co_await std::move(editing);
    if (!content || *content == before || !shell.LabelOpen() ||
        editor.DocumentBase().Generation() != generation)
        co_return;
    // Only when nobody changed the code while the window was open.
    editor.Edit([&](JsonValue& tree) {
        JsonValue* element = ById(tree, id);
        if (!element || !JsonValue::DeepEquals(*element, *copy))
            return;
        element->Set("barcodeValue", JsonValue::String(*content));
        BarcodePolicy::CustomFrame(*element);
    });
}

Task<void> ObjectFlows::Tool(IObjectFlowsOwner& shell, std::string tool) {
    if (!shell.LabelOpen())
        co_return;
    // A tool taken up puts down the drawing tool the canvas held.
    if (auto* canvas = dynamic_cast<PaperCanvas*>(shell.CanvasWidget()))
        canvas->Gesture().ChooseCreation(std::nullopt);
    if (tool == "barcode") {
        Task<void> adding = AddBarcode(shell);
        co_await std::move(adding);
    } else if (tool == "image") {
        Task<void> inserting = PictureFlows::InsertEditorImage(shell.Pictures());
        co_await std::move(inserting);
    } else if (tool == "fill") {
        Task<void> filling = PictureFlows::EditDaduzFill(shell.Pictures());
        co_await std::move(filling);
    }
}

Task<void> ObjectFlows::Clipboard(IObjectFlowsOwner& shell, std::string id) {
    if (!shell.LabelOpen())
        co_return;
    StageEditor& editor = shell.Editor();
    const std::string context = editor.Context();
    if (id == "paste") {
        Task<std::optional<std::string>> reading = NativeObjectClipboard::ReadAsync();
        const std::optional<std::string> payload = co_await std::move(reading);
        ClipboardCommands::Paste(editor, shell.PasteCounts(), payload, context);
        FocusCanvas(shell);
        co_return;
    }
    const bool cut = id == "cut";
    const std::optional<ClipboardCommands::Copied> copied =
        ClipboardCommands::Copy(editor, shell.PasteCounts(), cut);
    if (!copied)
        co_return;
    NativeObjectClipboard::Write(copied->Payload, copied->Text);
    if (cut)
        ClipboardCommands::FinishCut(editor, context);
    FocusCanvas(shell);
}

void ObjectFlows::MakeSamplesAhead(IObjectFlowsOwner& shell) {
    QPointer<QWidget> guard(&shell.ObjectWindow());
    QTimer::singleShot(3000, &shell.ObjectWindow(), [guard, &shell] {
        static BackgroundQueue background;
        BarcodeSamples::MakeAhead(
            BarcodeSamples::AheadOrder(), Executor::Pool(), background,
            [guard, &shell] { return guard && shell.ObjectWindow().Visible(); },
            [](const std::string&, BarcodeSamples::Png) {});
    });
}

}  // namespace daduz
