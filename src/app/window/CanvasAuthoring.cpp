/*
 * Connects the shell, the stage editor and the paper canvas so that gestures and tool buttons lead
 * to text editing and new elements. Install registers a setup step that creates the
 * CanvasAuthoring object and one action per tool; the actions find that object again through Of.
 * The constructor does most of the work by storing callbacks in the editor, canvas, gesture and
 * shell. Many of these callbacks point back into this object, which is why the destructor takes
 * callbacks out again before the inline editor goes.
 */
#include "app/window/CanvasAuthoring.h"

#include <QWidget>

#include "app/canvas/InlineTextEditor.h"
#include "app/canvas/PaperCanvas.h"
#include "app/commands/MainCommands.h"
#include "app/window/ObjectFlows.h"
#include "app/window/ShellObjects.h"
#include "authoring/CanvasCreation.h"
#include "app/data/DataPanelHooks.h"
#include "authoring/CanvasTextProblems.h"
#include "authoring/TextFrames.h"
#include "codes/FieldCounterNumbers.h"
#include "core/base/Errors.h"
#include "core/json/ValueRules.h"
#include "datapanel/RowScenes.h"
#include "editor/StageEditor.h"

namespace daduz {

namespace {

// Each name becomes an action "tool.<name>". RunTool treats "select" and "rotate" as modes and
// hands any other name to the gesture as the kind of element to create.
constexpr const char* kCanvasTools[] = {"select", "rotate", "text", "rectangle", "oval", "line"};

// Dynamic property that holds a widget's former focus policy. Its presence also marks the widget
// as guarded.
constexpr const char* kKeptPolicy = "daduz.inlineFocusPolicy";

}  // namespace

// Repeated calls are harmless to the stored policy: a first `on` saves StrongFocus (11) and sets
// NoFocus, and a second skips the widget because the property exists, so NoFocus is never saved as
// the original. Widgets created after `on` are not covered until the next call.
void CanvasAuthoring::GuardFocus(QWidget* window, bool on) {
    if (!window) {
        return;
    }
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (!name.startsWith("editor.left.data.field.") && name != "editor.property.data.add") {
            continue;
        }
        if (on && !w->property(kKeptPolicy).isValid()) {
            w->setProperty(kKeptPolicy, int(w->focusPolicy()));
            w->setFocusPolicy(Qt::NoFocus);
        } else if (!on && w->property(kKeptPolicy).isValid()) {
            w->setFocusPolicy(Qt::FocusPolicy(w->property(kKeptPolicy).toInt()));
            // Setting an invalid QVariant removes a dynamic property, so the next `on` saves the
            // policy afresh.
            w->setProperty(kKeptPolicy, QVariant());
        }
    }
}

void CanvasAuthoring::Install(PraloShell::Extensions& extensions) {
    extensions.SetupCanvasAuthoring = [](PraloShell& shell) {
        // With any other canvas widget no authoring object is made; Of then finds none and the
        // tool actions do nothing.
        if (auto* canvas = dynamic_cast<PaperCanvas*>(shell.CanvasControl())) {
            shell.SetCanvasAuthoring(std::make_unique<CanvasAuthoring>(shell, *canvas));
        }
    };
    for (const char* tool : kCanvasTools) {
        // The name is copied into the action, which runs long after this loop has ended.
        extensions.Actions[std::string("tool.") + tool] = [name = std::string(tool)](PraloShell& shell) {
            if (CanvasAuthoring* authoring = Of(shell)) {
                authoring->RunTool(name);
            }
        };
    }
}

// Null when the shell holds no authoring part or one of another type, so callers have to test the
// result.
CanvasAuthoring* CanvasAuthoring::Of(PraloShell& shell) {
    return dynamic_cast<CanvasAuthoring*>(shell.CanvasAuthoringPart());
}

CanvasAuthoring::CanvasAuthoring(PraloShell& shell, PaperCanvas& canvas)
    : shell_(shell), canvas_(canvas), problems_(std::make_unique<CanvasTextProblems>()) {
    inline_ = std::make_unique<InlineEditing>(
        canvas_, [this](std::exception_ptr failure) { shell_.Error(failure); });
    // Every edit keeps automatic text frames fitted to the text they show, counters at the
    // number they print next.
    StageEditor& editor = shell_.author();
    // Only the shaper is captured, by reference, so it has to live as long as this callback is
    // installed.
    editor.AfterEdit = [&shaper = editor.Shaper()](JsonValue& tree, const JsonValue& before) {
        TextFrames::Fit(tree, before, shaper, FieldCounterNumbers::Shown());
    };
    // ... and, while a text is typed in place, its frame follows the typing.
    inline_->FollowText = [&shaper = editor.Shaper()](const JsonValue& document, const JsonValue& element,
                                                      std::u16string_view typed) {
        return TextFrames::FollowTyped(document, element, typed, shaper, FieldCounterNumbers::Shown());
    };
    inline_->DataMessage = [this](const std::string& text) { shell_.ShowDataMessage(text); };
    // The canvas's frame chip and overflow markers ask about the texts they mark.
    canvas_.FrameMode = [](const JsonValue& element) { return TextFrames::FrameAutoOf(element); };
    // While the canvas shows the label filled with a table row, the texts are judged as
    // that row fills them. The answers are kept until the label, its revision or the row
    // shown changes; the document's serial keeps two tabs of one label id apart.
    canvas_.TextProblem = [this, &editor](const std::string& id) -> std::optional<std::string> {
        const auto& document = editor.CurrentDocument();
        if (!document.CurrentTree())
            return std::nullopt;
        ProgramDataWindows* data = shell_.DataWindowsIfMade();
        const bool showsRow = canvas_.ShowsRowScene();
        // A row counts only while the canvas really shows its scene; otherwise the label's own
        // tree is examined, even if the data windows have a row selected.
        std::shared_ptr<const JsonValue> row = data && showsRow ? data->RowDocument() : nullptr;
        const JsonValue& examined = row ? *row : *document.CurrentTree();
        // The dot keeps serial and version apart: serial 1 with version 23 gives "1.23" and serial
        // 12 with version 3 gives "12.3". The last argument separates answers for the filled row
        // from those for the plain label.
        const std::string key = RowScenes::ProblemKey(
            ValueRules::S(examined, "id"),
            std::to_string(document.Serial()) + "." + std::to_string(document.Version()),
            data ? data->Scenes().CurrentKey() : std::string(), showsRow && row);
        const std::optional<std::string_view> problem =
            problems_->For(key, examined, id, editor.Shaper(), FieldCounterNumbers::Shown());
        // The view is copied into a string, so the answer doesn't depend on text kept by the
        // problem cache.
        return problem ? std::optional<std::string>(*problem) : std::nullopt;
    };
    inline_->FocusGuards = [this](bool on) { GuardFocus(canvas_.window(), on); };
    CanvasGesture& gesture = canvas_.Gesture();
    gesture.Report = [this](const std::string& message) {
        shell_.Error(std::make_exception_ptr(InvalidDataError(message)));
    };
    // A double click on a value that shows fields first asks which field, or the value.
    gesture.TextEditRequested.Subscribe([this](std::string id) {
        auto begin = [this, id]() -> Task<void> {
            shell_.Run([this, &id] { inline_->Begin(id); });
            co_return;
        };
        // BoundValueEdit is looked up at each double click, so it may be set after construction or
        // left empty. When it returns true it has taken over and may run `begin` later; otherwise
        // the text editor opens right away.
        if (BoundValueEdit && BoundValueEdit(id, begin))
            return;
        // The lambda borrows `id` by reference, which relies on Run calling it before returning.
        shell_.Run([this, &id] { inline_->Begin(id); });
    });
    // A double click on a barcode edits its value in the value dialog.
    gesture.BarcodeEditRequested.Subscribe([this](std::string id) {
        // This form leaves starting the edit to whoever receives it; without a takeover, the same
        // flow is launched directly below.
        auto edit = [this, id]() { return ObjectFlows::EditBarcodeValue(ShellObjects::Owner(shell_), id); };
        if (BoundValueEdit && BoundValueEdit(id, edit))
            return;
        IObjectFlowsOwner& flows = ShellObjects::Owner(shell_);
        ObjectFlows::Launch(flows, ObjectFlows::EditBarcodeValue(flows, std::move(id)));
    });
    // An empty string stands for no armed tool.
    shell_.SetArmedTool([&gesture] { return gesture.PendingCreation().value_or(""); });
    // What Escape ends on the canvas.
    MainCommands::CanvasKeys keys;
    keys.Inline = [this] { return inline_->Open(); };
    // Focus goes back to the canvas once the editor has handled Escape, so that further keys reach
    // the canvas.
    keys.EndInline = [this] {
        inline_->Escape();
        canvas_.setFocus(Qt::OtherFocusReason);
    };
    keys.Armed = [&gesture] { return gesture.PendingCreation().has_value(); };
    // Three separate states count as ongoing: a running gesture, a selected guide and rotate mode.
    keys.Ongoing = [this, &gesture] {
        return gesture.Active() || gesture.SelectedGuide().has_value() ||
               shell_.author().RotateMode;
    };
    keys.Disarm = [&gesture] {
        gesture.SelectGuide(std::nullopt);
        gesture.ChooseCreation(std::nullopt);
    };
    keys.StopPanning = [this] {
        if (canvas_.View().Panning())
            canvas_.SetPanning(false);
    };
    shell_.Own().SetCanvasKeys(std::move(keys));
    gesture.CreationCompleted.Subscribe([this](CanvasGesture::Creation made) {
        shell_.Run([this, &made] {
            // Create returns the new element's id, which a text needs at once to open its editor.
            // Both steps run inside one Run call, so if creation throws, no editor is opened.
            const std::string id = CanvasCreation::Create(
                shell_.author(), {made.Kind, made.X, made.Y, made.Width, made.Height, made.Rises},
                &shell_.Working());
            if (made.Kind == "text") {
                inline_->Begin(id, true);
            }
        });
    });
}

// The canvas keys and the text-problem callback use members of this object, so they are taken out
// first and inline_ is destroyed last. AfterEdit is cleared as well, since the editor belongs to
// the shell and not to this object.
CanvasAuthoring::~CanvasAuthoring() {
    shell_.author().AfterEdit = nullptr;
    shell_.SetArmedTool(nullptr);
    shell_.Own().SetCanvasKeys({});
    canvas_.FrameMode = nullptr;
    canvas_.TextProblem = nullptr;
    canvas_.Gesture().Report = nullptr;
    inline_.reset();
}

void CanvasAuthoring::RunTool(const std::string& tool) {
    if (!shell_.DocumentOpen()) {
        return;
    }
    // An open text edit has to end before the tool changes. If End reports false, the current tool
    // and mode stay as they were.
    if (!inline_->End(false)) {
        return;
    }
    CanvasGesture& gesture = canvas_.Gesture();
    // Dropping the pending creation first means that "select" and "rotate" leave no drawing tool
    // armed.
    gesture.ChooseCreation(std::nullopt);
    StageEditor& editor = shell_.author();
    if (tool == "rotate" || tool == "select") {
        editor.RotateMode = tool == "rotate";
    } else {
        gesture.ChooseCreation(tool);
    }
    canvas_.setFocus(Qt::OtherFocusReason);
    // Comes after the mode and the pending tool are set, so whoever is notified reads the new
    // state.
    editor.Notify();
}

}  // namespace daduz
