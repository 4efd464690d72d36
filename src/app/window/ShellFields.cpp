/*
 * Ties the field flows to the main window: inserting a field, editing bound ones and removing a
 * token from an object. Install hooks into the shell's extension steps; canvas setup then makes
 * one ShellFields as a named child of the shell, and later refreshes find it by that name. The
 * constructor fills the callbacks through which flows_ reaches the document, and Build adds the
 * buttons and the hooks into the inline editor and data panel. Most callbacks hold a guarded
 * pointer, because a flow may still be running when the shell goes away.
 */
#include "app/window/ShellFields.h"

#include <QPointer>
#include <QWidget>

#include "app/authoring/InspectorPanel.h"
#include "app/canvas/InlineTextEditor.h"
#include "app/data/DataPanelHooks.h"
#include "app/window/CanvasAuthoring.h"
#include "codes/FieldCounterNumbers.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"
#include "datapanel/FieldUnbinding.h"
#include "editor/StageEditor.h"
#include "output/IOutputOwner.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {

namespace {

constexpr const char* kStateName = "editor.fields";
constexpr const char* kTextTip = "Вставить поле: дата, счётчик, «годен до», столбец";
constexpr const char* kBarcodeTip = "Данные штрихкода из поля (счётчик, «годен до» в виде ГГММДД)";

}  // namespace

void ShellFields::Install(PraloShell::Extensions& extensions) {
    extensions.RemoveField = [](PraloShell& shell, const std::string& elementId, const std::string& fieldId) {
        RemoveTokenFromObject(shell, elementId, fieldId);
    };
    // After the canvas authoring: the inline editor and the inspector are there.
    PraloShell::Extensions::Step canvas = extensions.SetupCanvasAuthoring;
    // The earlier step is copied out first and run first; calling the member from inside the
    // lambda would call the lambda itself. The new object has the shell as its parent, so Qt
    // deletes it with the shell.
    extensions.SetupCanvasAuthoring = [canvas](PraloShell& shell) {
        if (canvas)
            canvas(shell);
        (new ShellFields(shell))->Build();
    };
    PraloShell::Extensions::Step refresh = extensions.Refresh;
    extensions.Refresh = [refresh](PraloShell& shell) {
        if (refresh)
            refresh(shell);
        // A refresh can come before canvas setup has made the object; then there is nothing to
        // update.
        if (ShellFields* fields = Find(shell))
            fields->RefreshFieldControls();
    };
}

ShellFields* ShellFields::Find(PraloShell& shell) {
    return ChildOf<ShellFields>(shell, kStateName, Qt::FindDirectChildrenOnly);
}

ShellFields::ShellFields(PraloShell& shell)
    : QObject(&shell), shell_(shell), host_{shell.Builder(), shell} {
    setObjectName(kStateName);
    // QPointer turns null when the shell is destroyed, so each callback below tests it before use.
    QPointer<PraloShell> alive(&shell);
    host_.focusCanvas = [alive] {
        if (alive && alive->isVisible())
            if (QWidget* canvas = alive->CanvasControl())
                canvas->setFocus(Qt::OtherFocusReason);
    };
    // The cast gives null both for a missing output and for one that isn't an IOutputOwner, so one
    // test covers both.
    host_.refreshCounterView = [alive] {
        if (auto* output = alive ? dynamic_cast<IOutputOwner*>(alive->Output()) : nullptr)
            output->RefreshCounterView();
    };
    host_.labelKinds = [alive] {
        std::vector<std::string> kinds;
        if (alive && alive->DocumentOpen())
            if (const JsonValue* tree = alive->author().DocumentBase().View())
                kinds = FieldInsertion::FieldKinds(*tree);
        return kinds;
    };
    FieldFlows::Owner owner;
    owner.document = [alive]() -> const JsonValue* {
        return alive && alive->DocumentOpen() ? alive->author().DocumentBase().View() : nullptr;
    };
    // Both numbers are -1 once the shell is gone.
    owner.generation = [alive] { return alive ? alive->author().DocumentBase().Generation() : int64_t(-1); };
    owner.changes = [alive] { return alive ? alive->author().DocumentBase().Version() : int64_t(-1); };
    owner.edit = [alive](const std::function<void(JsonValue&)>& edit) {
        if (alive)
            alive->author().Edit(edit);
    };
    // Captures this, unlike its neighbours, because the target is worked out by a member; the
    // callback is kept by flows_, which this object owns.
    owner.target = [this] { return FieldTarget(); };
    owner.inlineActive = [alive] {
        CanvasAuthoring* authoring = alive ? CanvasAuthoring::Of(*alive) : nullptr;
        return authoring && authoring->Inline().Open();
    };
    // True means the flow may go on: either there is no canvas authoring, or the inline editor
    // agreed to end.
    owner.endInline = [alive] {
        CanvasAuthoring* authoring = alive ? CanvasAuthoring::Of(*alive) : nullptr;
        return !authoring || authoring->Inline().End(false);
    };
    owner.failed = [alive](std::exception_ptr failure) {
        if (alive)
            alive->Error(failure);
    };
    owner.window = &shell;
    flows_ = std::make_unique<FieldFlows>(host_, std::move(owner));
    host_.numberReprints = true;
    host_.reprints = true;
    // The guard belongs to the lambda object and not to the coroutine's frame, so the stored hook
    // must stay in place until the body has read it. Without an output the task simply finishes.
    flows_->Hooks().ShowReprint = [alive]() -> Task<void> {
        if (alive && alive->Output())
            co_await alive->Output()->ShowReprint();
    };
    flows_->Hooks().ReprintNumbers = [alive](std::string fieldId) -> Task<void> {
        if (alive && alive->Output())
            co_await alive->Output()->ReprintNumbers(std::move(fieldId));
    };
}

// Gives the id of the object that can take a field, or nothing. It needs an open document and
// exactly one selected object, so selecting two gives nothing.
std::optional<std::string> ShellFields::FieldTarget() const {
    if (!shell_.DocumentOpen())
        return std::nullopt;
    const StageEditor& editor = shell_.author();
    if (editor.SelectedIds().size() != 1)
        return std::nullopt;
    const std::string& id = *editor.SelectedIds().begin();
    const JsonValue* tree = editor.DocumentBase().View();
    const JsonValue* elements = tree ? tree->Find("elements") : nullptr;
    if (!elements || !elements->IsArray())
        return std::nullopt;
    for (const JsonValue& e : elements->Items()) {
        if (!e.IsObject() || ValueRules::S(e, "id") != id)
            continue;
        // Only a boolean true locks the object; a missing value or one of another type leaves it
        // open to fields.
        const JsonValue* locked = e.Find("locked");
        if (!DocumentFields::Slot(e) || (locked && locked->IsBool() && locked->AsBool()))
            return std::nullopt;
        return id;
    }
    // The selected id was not among the direct items of the elements array; nested objects are not
    // searched.
    return std::nullopt;
}

void ShellFields::RemoveTokenFromObject(PraloShell& shell, const std::string& elementId,
                                        const std::string& fieldId) {
    if (!shell.DocumentOpen())
        return;
    // An open inline editor has to end before the tree changes under it. If it refuses, the
    // removal is dropped and the document stays as it was.
    if (CanvasAuthoring* authoring = CanvasAuthoring::Of(shell))
        if (authoring->Inline().Open() && !authoring->Inline().End(false))
            return;
    shell.Run([&] {
        // Values still waiting in the inspector go into the document first, so the copy read below
        // already contains them.
        if (InspectorPanel* inspector = shell.Inspector())
            inspector->ApplyFields();
        StageEditor& editor = shell.author();
        std::optional<std::string> name;
        const std::optional<JsonValue> doc = editor.DocumentBase().Current();
        if (!doc)
            return;
        // Worked out from the held copy before Edit starts, so the texts put in for the token
        // don't depend on a tree that is half changed.
        const auto values = DocumentFields::Values(*doc, PrintClock::Now(), FieldCounterNumbers::Shown());
        // An empty name afterwards means nothing was removed, and the panels are then neither
        // rebuilt nor given a message.
        editor.Edit([&](JsonValue& tree) { name = FieldUnbinding::Remove(tree, elementId, fieldId, values); });
        if (!name)
            return;
        // Built again once this click has ended: the card's own button may be what asked.
        ProgramDataWindows& data = shell.DataWindows();
        data.Panel().Rebuild();
        data.Cards().ClearKey();
        data.Panel().RefreshPropertiesSoon();
        data.Panel().ShowMessage(FieldUnbinding::Message(*name));
    });
}

void ShellFields::RefreshFieldControls() {
    // The buttons exist only once Build has made them.
    if (!textButton_ || !barcodeButton_)
        return;
    const FieldFlows::Enabled on = flows_->FieldControls();
    textButton_->setEnabled(on.Text);
    barcodeButton_->setEnabled(on.Barcode);
}

void ShellFields::Build() {
    UiBuilder& builder = shell_.Builder();
    QPointer<PraloShell> alive(&shell_);
    // The inner lambda reads the button member when clicked, not when it is made. It has to: the
    // member is assigned from the very Async call that receives the lambda.
    const auto insert = [this, alive](bool barcode) {
        return [this, alive, barcode]() -> Task<void> {
            if (!alive)
                co_return;
            co_await flows_->InsertField(barcode ? barcodeButton_ : textButton_, barcode);
        };
    };
    textButton_ = builder.Async("editor.property.fields.insert", "Вставить", insert(false));
    textButton_->setToolTip(QString::fromStdString(kTextTip).toHtmlEscaped());
    barcodeButton_ = builder.Async("editor.property.fields.insert.barcode", "Вставить", insert(true));
    barcodeButton_->setToolTip(QString::fromStdString(kBarcodeTip).toHtmlEscaped());
    if (InspectorPanel* inspector = shell_.Inspector()) {
        inspector->AddPropertyRow("text", "editor.property.fields.insert", "Поле", textButton_);
        inspector->AddPropertyRow("barcode", "editor.property.fields.insert.barcode", "Поле", barcodeButton_);
    }
    if (CanvasAuthoring* authoring = CanvasAuthoring::Of(shell_)) {
        // The caret is lost when inline editing ends, so its place is handed to the flows at that
        // moment for a later insertion.
        authoring->Inline().Ended = [this](const std::string& elementId, int caret) {
            flows_->RememberInlineCaret(elementId, caret);
        };
    }
    if (CanvasAuthoring* authoring = CanvasAuthoring::Of(shell_)) {
        // False tells the caller that no document is open or the object has no bound field; true
        // tells it that editing has been started here.
        authoring->BoundValueEdit = [this, alive](const std::string& id, std::function<Task<void>()> editor) {
            const JsonValue* tree = alive && alive->DocumentOpen() ? alive->author().DocumentBase().View() : nullptr;
            if (!tree)
                return false;
            const FieldInsertion::Bound bound = FieldInsertion::BoundFields(*tree, id);
            if (bound.Fields.empty())
                return false;
            // The callback must answer at once, so the task is started and not awaited. The
            // caller's own editor goes along unless the value is only a token; then null is
            // passed.
            Start(flows_->EditBoundFields(alive->CanvasControl(), bound.Fields,
                                          bound.OnlyToken ? nullptr : std::move(editor)));
            return true;
        };
    }
    // Asks only for data windows that already exist, so that setup doesn't create them.
    if (ProgramDataWindows* data = shell_.DataWindowsIfMade()) {
        DataPanel::Later& later = data->Panel().later;
        later.EditField = [this, alive](std::string id) -> Task<void> {
            if (alive)
                co_await flows_->EditField(std::move(id));
        };
        // The panel has no editor of its own to offer here, hence the null.
        later.EditBoundFields = [this, alive](std::vector<std::string> ids) -> Task<void> {
            if (alive)
                co_await flows_->EditBoundFields(alive->CanvasControl(), std::move(ids), nullptr);
        };
    }
    // Gives the new buttons their right state at once instead of waiting for the next refresh.
    RefreshFieldControls();
}

}  // namespace daduz
