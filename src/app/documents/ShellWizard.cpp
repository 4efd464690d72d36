/*
 * Offers the label wizard as a command part of the window and turns its result into a label. A
 * direct command first settles the drafts, then joins the other commands in one flow that reads
 * the printers on a worker, shows the window and either edits the open label or adds a new one.
 * The flows are coroutines that can outlive the wizard, so they carry a shared flag that the
 * destructor clears and test it after a wait before touching the wizard again. Two members, one
 * for the reading phase and one for the window, keep a second wizard from opening.
 */
#include "app/documents/ShellWizard.h"

#include <future>

#include "app/data/DataPanelHooks.h"
#include "app/documents/ShellDocuments.h"
#include "app/templates/WizardPrinterList.h"
#include "core/base/FromFuture.h"
#include "core/base/Guid.h"
#include "editor/StageEditor.h"
#include "output/PrintPresets.h"
#include "output/PrintWindowJob.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {

namespace {

constexpr const char* kStateName = "editor.new-label-wizard";

}  // namespace

// The flag comes by value, so each coroutine frame owns a share of it and can still read it once
// the wizard is gone. The wizard reference is usable after a wait only while the flag is true.
struct ShellWizard::Flows {
    static Task<void> Show(ShellWizard& s, std::shared_ptr<bool> alive, bool direct);
    static Task<void> Add(ShellWizard& s, std::shared_ptr<bool> alive, JsonValue record);
};

// Wraps the step already registered and runs it first, because the wizard needs the ShellDocuments
// looked up next; without one no wizard is made.
void ShellWizard::Install(PraloShell::Extensions& extensions) {
    PraloShell::Extensions::Step documents = extensions.SetupDocuments;
    extensions.SetupDocuments = [documents](PraloShell& shell) {
        if (documents)
            documents(shell);
        if (ShellDocuments* open = ShellDocuments::Of(shell))
            shell.AddCommandPart(std::make_unique<ShellWizard>(shell, *open));
    };
}

ShellWizard* ShellWizard::Of(PraloShell& shell) {
    // Matches the object name set in the constructor, among the shell's direct children.
    return ChildOf<ShellWizard>(shell, kStateName, Qt::FindDirectChildrenOnly);
}

ShellWizard::ShellWizard(PraloShell& shell, ShellDocuments& documents)
    : QObject(&shell), shell_(shell), documents_(documents) {
    setObjectName(kStateName);
}

ShellWizard::~ShellWizard() {
    *alive_ = false;
}

bool ShellWizard::Handles(const std::string& commandId) const {
    return commandId == "new" || commandId == "new-manual" || commandId == "wizard" ||
           commandId == "templates";
}

// False from the start of the printer reading until the window is destroyed, whichever command is
// asked about.
bool ShellWizard::Can(const std::string&) const {
    return !window_ && !opening_;
}

Task<void> ShellWizard::Run(std::string commandId) {
    const bool direct = commandId == "new" || commandId == "new-manual";
    if (direct) {
        // Copied before the wait: afterwards the member itself may no longer exist.
        std::shared_ptr<bool> alive = alive_;
        Task<bool> settling = documents_.SettleDrafts();
        const bool settled = co_await std::move(settling);
        if (!*alive || !settled)
            co_return;
    }
    // Another command may have opened the wizard during the settling; the flow checks for that
    // itself.
    Task<void> run = NewDaduzWizard(direct);
    co_await std::move(run);
}

UiBuilder& ShellWizard::WizardBuilder() {
    return shell_.Builder();
}

TemplateLibrary& ShellWizard::Templates() {
    return shell_.Templates();
}

std::string ShellWizard::MeasurementUnits() const {
    return shell_.MeasurementUnits();
}

bool ShellWizard::LabelOpen() const {
    return shell_.DocumentOpen() && documents_.Current() != nullptr;
}

std::string ShellWizard::ProfileFolder() const {
    return shell_.ProfileFolder();
}

void ShellWizard::ShowStatusError(const std::string& message) {
    shell_.SetErrorText(message);
}

Task<void> ShellWizard::NewDaduzWizard(bool direct) {
    return Flows::Show(*this, alive_, direct);
}

Task<void> ShellWizard::AddTemplateDocument(JsonValue record) {
    return Flows::Add(*this, alive_, std::move(record));
}

Task<void> ShellWizard::Flows::Show(ShellWizard& s, std::shared_ptr<bool> alive, bool direct) {
    if (s.window_ || s.opening_)
        co_return;
    // Set before the first wait, since the window pointer stays null until the printers are read.
    s.opening_ = true;
    const std::string workspace = s.documents_.CurrentWorkspace();
    const bool wasOpen = s.LabelOpen();
    // Notes which label the wizard opens over, to be compared once the window closes; -1 stands
    // for no open label.
    const int64_t generation = wasOpen ? s.shell_.author().CurrentDocument().Generation() : -1;
    // A hung scheduler costs at most the catalogue's wait, and the interface keeps answering.
    std::vector<WizardPrinter> printers;
    try {
        Task<std::vector<WizardPrinter>> reading =
            FromFuture(std::async(std::launch::async, &WizardPrinterList::Read));
        printers = co_await std::move(reading);
    } catch (const std::exception&) {
        // A failed reading leaves an empty list, and the wizard still opens.
        printers.clear();
    }
    if (!*alive)
        co_return;
    // No wait lies between this and setting the window pointer, so no second command can slip in.
    s.opening_ = false;
    const std::optional<std::string> last = direct ? PrintPresets::LastPrinter() : std::nullopt;
    UiWindow& over = AdditionalWindows::CommandOwner(s.shell_.Context());
    auto window = std::make_unique<NewLabelWizardWindow>(s, direct, std::move(printers), last);
    s.window_ = window.get();
    if (s.WindowMade)
        s.WindowMade(*window);
    const std::optional<JsonValue> result =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<JsonValue>>(*window, over);
    // Destroying the window also nulls the guarded pointer, so the commands are available again
    // before the result is acted on.
    window.reset();
    if (!*alive || !result)
        co_return;
    if (const JsonValue* apply = result->Find("$apply"); apply && !apply->IsNull()) {
        // The open label is changed only if workspace and generation are still those noted at the
        // start. Noted 7 and now 8, for example, ends the flow with nothing edited, as does a
        // wizard opened without a label.
        const bool same = s.LabelOpen() && s.documents_.CurrentWorkspace() == workspace &&
                          wasOpen && s.shell_.author().CurrentDocument().Generation() == generation;
        const JsonValue* document = result->Find("document");
        const JsonValue* daduz = document && document->IsObject() ? document->Find("daduz") : nullptr;
        if (!same || !daduz)
            co_return;
        const JsonValue label = *daduz;
        // Replaces just this member of the tree, inside a single edit; the label's other content
        // stays.
        s.shell_.author().Edit([label](JsonValue& tree) { tree.Set("daduz", label); });
        // The engine's change event refreshes the window.
        s.documents_.Fit();
        co_return;
    }
    Task<void> adding = s.AddTemplateDocument(*result);
    co_await std::move(adding);
}

Task<void> ShellWizard::Flows::Add(ShellWizard& s, std::shared_ptr<bool> alive, JsonValue record) {
    const JsonValue* source = record.Find("document");
    if (!source || !source->IsObject())
        co_return;
    JsonValue document = *source;
    // Labels made from one template get different ids, which also keeps their version histories
    // apart, as those are filed by id.
    document.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    const JsonValue* kind = record.Find("kind");
    const JsonValue* elements = document.Find("elements");
    // Blank means an empty "elements" array in a record whose kind is not "document"; a missing
    // array does not count. A record named "A" with no elements is thus titled "Без названия",
    // while one element makes the title "A".
    const bool blank = !(kind && kind->IsString() && kind->AsString() == "document") &&
                       elements && elements->IsArray() && elements->Size() == 0;
    const JsonValue* name = record.Find("name");
    document.Set("title", JsonValue::String(blank || !name || !name->IsString() ? std::string("Без названия")
                                                                                : name->AsString()));
    const JsonValue* id = record.Find("id");
    // Looks the sources up by the template's own id, not the new one, and must run before the
    // document is moved away. A failure is shown, but the label is still added.
    if (ProgramDataWindows* data = s.shell_.DataWindowsIfMade())
        if (id && id->IsString())
            if (const std::optional<std::string> failed =
                    data->Sources().TakeTemplateSources(id->AsString(), document))
                s.shell_.SetErrorText(*failed);
    std::optional<JsonValue> tree(std::move(document));
    std::optional<std::string> path;
    Task<bool> adding = s.documents_.AddDocument(std::move(tree), std::move(path), blank);
    co_await std::move(adding);
    (void)alive;
}

}  // namespace daduz
