#include "app/window/ObjectFlows.h"

#include <QContextMenuEvent>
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
#include "app/window/ShellPictures.h"
#include "app/window/PraloShell.h"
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

namespace daduz {

namespace {

void FocusCanvas(PraloShell& shell) {
    if (QWidget* canvas = shell.CanvasControl())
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

Task<void> Reported(PraloShell& shell, Task<void> flow) {
    try {
        co_await std::move(flow);
    } catch (...) {
        shell.Error(std::current_exception());
    }
}

class CanvasWatch final : public QObject {
  public:
    CanvasWatch(PraloShell& shell, QObject* parent) : QObject(parent), shell_(shell) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu)
            return false;
        auto* menu = static_cast<QContextMenuEvent*>(event);
        // A secondary click on an element that is not selected selects it alone first.
        if (auto* canvas = dynamic_cast<PaperCanvas*>(shell_.CanvasControl());
            canvas && menu->reason() == QContextMenuEvent::Mouse && shell_.DocumentOpen()) {
            const std::optional<std::string> hit =
                canvas->Gesture().HitElementAt(menu->pos().x(), menu->pos().y());
            StageEditor& editor = shell_.author();
            if (hit && !editor.SelectedIds().count(*hit))
                editor.Select(*hit);
        }
        return ObjectFlows::OpenObjectMenu(shell_, menu->globalPos());
    }

  private:
    PraloShell& shell_;
};

std::vector<std::string> SortedSelection(const StageEditor& editor) {
    std::vector<std::string> ids(editor.SelectedIds().begin(), editor.SelectedIds().end());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// What an item of the object menu does, on the selection of the moment it is chosen.
Task<void> RunItem(PraloShell* owner, ObjectMenu::Item chosen) {
    PraloShell& shell = *owner;
    StageEditor& editor = shell.author();
    const std::vector<std::string> ids = SortedSelection(editor);
    switch (chosen.Does) {
    case ObjectMenu::Action::Command: {
        Task<int> run = shell.Commands().Invoke(chosen.Id, &shell, "route");
        co_await std::move(run);
        break;
    }
    case ObjectMenu::Action::FrameAuto:
    case ObjectMenu::Action::FrameFixed:
        shell.Run([&] {
            editor.Edit([&](JsonValue& tree) {
                ObjectMenu::SetFrameMode(tree, ids, chosen.Does == ObjectMenu::Action::FrameAuto);
            });
        });
        break;
    case ObjectMenu::Action::Unbind:
        if (const auto& remove = PraloShell::Extend().RemoveField)
            remove(shell, ids.front(), chosen.Variable);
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

void ObjectFlows::Install(PraloShell::Extensions& extensions) {
    extensions.Actions["tool.barcode"] = [](PraloShell& shell) {
        Launch(shell, AddBarcode(shell));
    };
    extensions.RunTool = [](PraloShell& shell, std::string tool) {
        return Tool(shell, std::move(tool));
    };
    extensions.ClipboardObjects = [](PraloShell& shell, std::string id) {
        return Clipboard(shell, std::move(id));
    };
    extensions.InsertObject = [](PraloShell& shell, std::string kind) {
        return InsertObject(shell, std::move(kind));
    };
    extensions.SetupObjectMenu = [](PraloShell& shell) { WatchCanvas(shell); };
    static const PraloShell::Extensions* installed = nullptr;
    if (installed == &extensions)
        return;
    installed = &extensions;
    PraloShell::Extensions::Step before = extensions.WarmUps;
    extensions.WarmUps = [before](PraloShell& shell) {
        if (before)
            before(shell);
        MakeSamplesAhead(shell);
    };
}

void ObjectFlows::WatchCanvas(PraloShell& shell) {
    if (QWidget* canvas = shell.CanvasControl())
        canvas->installEventFilter(new CanvasWatch(shell, canvas));
}

bool ObjectFlows::OpenObjectMenu(PraloShell& shell, const QPoint& global) {
    if (!shell.DocumentOpen())
        return false;
    FocusCanvas(shell);
    StageEditor& editor = shell.author();
    const std::optional<JsonValue> document = editor.DocumentBase().Current();
    if (!document)
        return false;
    const std::vector<ObjectMenu::Item> items = ObjectMenu::Build(editor.Selection(), *document);
    const std::vector<std::string> selection = SortedSelection(editor);
    QPointer<QWidget> guard(&shell);
    // For the tab and the version of its label it opened on, with the same selection.
    auto current = [guard, &shell, unchanged = shell.WhileUnchanged(), selection] {
        return guard && unchanged() && SortedSelection(shell.author()) == selection;
    };
    std::vector<LocalMenuRow> rows;
    std::set<std::string> checked;
    std::set<std::string> keyed;
    for (const ObjectMenu::Item& item : items) {
        if (item.Checked)
            checked.insert(item.Id);
        if (item.Shortcut)
            keyed.insert(item.Id);
        PraloShell* owner = &shell;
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
        const AppCommand* command = shell.Commands().Commands().Find(id);
        return command ? AppCommand::Display(*command, false) : "";
    };
    QWidget* anchor = shell.CanvasControl() ? shell.CanvasControl() : &shell;
    LocalMenu::Open(shell.Builder(), shell, anchor, "editor.objects.context", std::move(rows),
                    current, options);
    return true;
}

void ObjectFlows::Launch(PraloShell& shell, Task<void> flow) {
    Start(Reported(shell, std::move(flow)), QtExecutor::Interface());
}

Task<void> ObjectFlows::AddBarcode(PraloShell& shell) {
    if (!shell.DocumentOpen())
        co_return;
    Task<std::optional<std::string>> picking =
        BarcodeKindWindow::Pick(shell.Builder(), shell, std::nullopt);
    const std::optional<std::string> kind = co_await std::move(picking);
    if (!shell.DocumentOpen())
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
    auto* canvas = dynamic_cast<PaperCanvas*>(shell.CanvasControl());
    if (canvas)
        canvas->SwallowPressFor();
    const std::optional<std::string> noted =
        shell.DocumentOpen() ? shell.author().Primary() : std::nullopt;
    QPointer<QWidget> guard(&shell);
    // Once the chooser's window has gone: the canvas takes the keyboard and the new barcode
    // is the selection the inspector shows.
    QtExecutor::Interface().Post(UiPriority::Background, [guard, &shell, noted] {
        if (!guard)
            return;
        FocusCanvas(shell);
        if (!noted || !shell.DocumentOpen())
            return;
        StageEditor& editor = shell.author();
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

Task<void> ObjectFlows::AddBarcodeOf(PraloShell& shell, std::string kind) {
    if (kind == "opc") {
        // Offered in the chooser so users find it, but there is no encoder for it.
        Task<void> told = Dialogs::Message(FlowContext{}, shell.Context(), shell,
                                           "Этот вид штрихкода пока не поддерживается.\n"
                                           "Выберите другой вид.",
                                           std::string("Тип штрихкода"), "Понятно");
        co_await std::move(told);
        co_return;
    }
    shell.author().AddCentred(kind);
}

Task<void> ObjectFlows::InsertObject(PraloShell& shell, std::string kind) {
    if (!shell.DocumentOpen())
        co_return;
    if (kind == "qrTemplate") {
        Task<void> adding = AddQrFromTemplate(shell);
        co_await std::move(adding);
    } else if (ElementKinds::IsBarcodeKind(kind)) {
        Task<void> adding = AddBarcodeOf(shell, kind);
        co_await std::move(adding);
        FocusCanvas(shell);
    } else if (kind == "image") {
        Task<void> inserting = PictureFlows::InsertEditorImage(ShellPictures::Owner(shell));
        co_await std::move(inserting);
    } else {
        // The drawing tools are the canvas's own toolbar actions.
        shell.RunAction("tool." + kind, kind);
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

Task<void> ObjectFlows::EditBarcodeValue(PraloShell& shell, std::string id) {
    if (!shell.DocumentOpen())
        co_return;
    StageEditor& editor = shell.author();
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
    Task<BarcodeValueWindow::Result> shown = window.Show(shell);
    const BarcodeValueWindow::Result result = co_await std::move(shown);
    if (shell.isVisible())
        FocusCanvas(shell);
    const auto same = [&] {
        return shell.DocumentOpen() && editor.DocumentBase().Generation() == generation &&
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

Task<bool> ObjectFlows::CounterBackAllowed(PraloShell& shell, JsonValue variable, int64_t number,
                                           int64_t current) {
    const std::optional<std::string> question =
        BarcodeValueCheck::CounterBackQuestion(variable, number, current);
    if (!question)
        co_return true;
    Task<bool> asked = Dialogs::Confirm(FlowContext{}, shell.Context(), shell, "counter-back",
                                        *question, "Уменьшить номер", false, std::nullopt);
    const bool allowed = co_await std::move(asked);
    co_return allowed;
}

Task<void> ObjectFlows::SetCounterNumber(PraloShell& shell, JsonValue variable,
                                         std::string typed) {
    const std::optional<int64_t> number = BarcodeValueCheck::CounterNumber(typed);
    const FieldCounterStore store = FieldCounterStore::Default();
    const int64_t shown = store.Shown(variable);
    if (!number || *number == shown || !shell.DocumentOpen())
        co_return;
    StageEditor& editor = shell.author();
    const int64_t generation = editor.DocumentBase().Generation();
    Task<bool> asking = CounterBackAllowed(shell, variable, *number, shown);
    const bool allowed = co_await std::move(asking);
    if (!allowed || !shell.DocumentOpen() || editor.DocumentBase().Generation() != generation)
        co_return;
    const std::string variableId = ValueRules::S(variable, "id");
    editor.Edit([&](JsonValue& tree) {
        BarcodeValueCheck::SetCounterStart(tree, variableId, *number);
    });
    store.Set({{variableId, *number}});
    if (QWidget* canvas = shell.CanvasControl())
        canvas->update();
}

Task<void> ObjectFlows::AddQrFromTemplate(PraloShell& shell) {
    if (!shell.DocumentOpen())
        co_return;
    StageEditor& editor = shell.author();
    Task<std::optional<std::string>> editing = QrTemplateWindow::Edit(
        shell.Builder(), shell, std::nullopt, "Вставить на этикетку", QrEncoder(editor));
    const std::optional<std::string> content = co_await std::move(editing);
    if (!content || !shell.DocumentOpen())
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

Task<void> ObjectFlows::EditQrByTemplate(PraloShell& shell, std::string id) {
    if (!shell.DocumentOpen())
        co_return;
    StageEditor& editor = shell.author();
    const std::optional<JsonValue> copy = ElementNow(editor, id);
    if (!copy || ValueRules::S(*copy, "kind") != "qr" || !AuthoringValues::Editable(*copy))
        co_return;
    const int64_t generation = editor.DocumentBase().Generation();
    const JsonValue* value = copy->Find("barcodeValue");
    const std::string before = value && value->IsString() ? value->AsString() : "";
    Task<std::optional<std::string>> editing =
        QrTemplateWindow::Edit(shell.Builder(), shell, before, "Сохранить", QrEncoder(editor));
    const std::optional<std::string> content = co_await std::move(editing);
    if (!content || *content == before || !shell.DocumentOpen() ||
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

Task<void> ObjectFlows::Tool(PraloShell& shell, std::string tool) {
    if (!shell.DocumentOpen())
        co_return;
    // A tool taken up puts down the drawing tool the canvas held.
    if (auto* canvas = dynamic_cast<PaperCanvas*>(shell.CanvasControl()))
        canvas->Gesture().ChooseCreation(std::nullopt);
    if (tool == "barcode") {
        Task<void> adding = AddBarcode(shell);
        co_await std::move(adding);
    } else if (tool == "image") {
        Task<void> inserting = PictureFlows::InsertEditorImage(ShellPictures::Owner(shell));
        co_await std::move(inserting);
    } else if (tool == "fill") {
        Task<void> filling = PictureFlows::EditDaduzFill(ShellPictures::Owner(shell));
        co_await std::move(filling);
    }
}

Task<void> ObjectFlows::Clipboard(PraloShell& shell, std::string id) {
    if (!shell.DocumentOpen())
        co_return;
    StageEditor& editor = shell.author();
    const std::string context = editor.Context();
    if (id == "paste") {
        Task<std::optional<std::string>> reading = NativeObjectClipboard::ReadAsync();
        const std::optional<std::string> payload = co_await std::move(reading);
        ClipboardCommands::Paste(editor, shell.Pastes(), payload, context);
        FocusCanvas(shell);
        co_return;
    }
    const bool cut = id == "cut";
    const std::optional<ClipboardCommands::Copied> copied =
        ClipboardCommands::Copy(editor, shell.Pastes(), cut);
    if (!copied)
        co_return;
    NativeObjectClipboard::Write(copied->Payload, copied->Text);
    if (cut)
        ClipboardCommands::FinishCut(editor, context);
    FocusCanvas(shell);
}

void ObjectFlows::MakeSamplesAhead(PraloShell& shell) {
    QPointer<QWidget> guard(&shell);
    QTimer::singleShot(3000, &shell, [guard, &shell] {
        static BackgroundQueue background;
        BarcodeSamples::MakeAhead(
            BarcodeSamples::AheadOrder(), Executor::Pool(), background,
            [guard, &shell] { return guard && shell.Visible(); },
            [](const std::string&, BarcodeSamples::Png) {});
    });
}

}  // namespace daduz
