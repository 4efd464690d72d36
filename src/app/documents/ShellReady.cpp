/*
 * Shows the window of ready templates, opens the chosen one as a new tab, saves the current label
 * as a template and draws the templates' pictures. Install hooks the part into the window's steps,
 * and commands then reach it through Handles, Can and Run. The two dialog flows are coroutines
 * that look at the shared alive flag after a wait before they touch the part again. Pictures reach
 * one cache by two ways: one per idle step on the interface thread ahead of time, or on the pool
 * when a card asks for one that is not there yet.
 */
#include "app/documents/ShellReady.h"

#include <QTimer>

#include "app/data/DataPanelHooks.h"
#include "app/documents/ShellDocuments.h"
#include "app/templates/ReadySaveDialog.h"
#include "authoring/BuiltInTables.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/Guid.h"
#include "core/json/ValueRules.h"
#include "core/storage/ManagedStore.h"
#include "editor/DocumentSession.h"
#include "editor/StageEditor.h"
#include "render/text/TextShaperPool.h"
#include "templates/DocumentThumbnail.h"
#include "templates/TemplateLibrary.h"
#include "ui/model/text/UiDispatcher.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {

namespace {

// The constructor sets this as the object name and Of searches by it, so both must use the same
// constant.
constexpr const char* kStateName = "editor.ready-templates";

// The first QImage only borrows the bitmap's pixels. The deep copy lets the result outlive the
// bitmap, which the pool job drops as soon as its drawing block ends.
QImage ImageOf(const Bitmap& picture) {
    QImage image(picture.Pixels(), picture.Width(), picture.Height(), picture.Stride(),
                 QImage::Format_ARGB32_Premultiplied);
    return image.copy();
}

// Wraps just the document of a template record for the thumbnail code. A record without one gives
// an explicit null, so the "document" key is present either way.
JsonValue Holder(const JsonValue& record) {
    JsonValue holder = JsonValue::MakeObject();
    const JsonValue* document = record.Find("document");
    holder.Set("document", document ? *document : JsonValue::Null());
    return holder;
}

// Background priority lets more urgent interface work go first. An interface executor that is not
// a UiDispatcher still runs the work, just without that priority.
void PostIdle(std::function<void()> work) {
    Executor& queue = QtExecutor::Interface();
    if (auto* dispatcher = dynamic_cast<UiDispatcher*>(&queue))
        dispatcher->Post(UiPriority::Background, std::move(work));
    else
        queue.Post(std::move(work));
}

std::vector<ReadyTemplates::Goods> SampleRows() {
    const std::vector<SampleGoods>& table = BuiltInTables::SampleGoodsList();
    return {table.begin(), table.end()};
}

}  // namespace

// The flows, as static functions: braced lists and lambdas stay out of their bodies.
struct ShellReady::Flows {
    // The flag is passed by value so the coroutine frame holds its own share: it can still be read
    // after the part is destroyed, while r does not keep the part alive.
    static Task<void> Show(ShellReady& r, std::shared_ptr<bool> alive);
    static Task<std::optional<std::string>> Save(ShellReady& r, std::shared_ptr<bool> alive,
                                                 UiWindow& owner,
                                                 std::optional<std::string> preferred);
};

void ShellReady::Install(PraloShell::Extensions& extensions) {
    PraloShell::Extensions::Step documents = extensions.SetupDocuments;
    // The step installed earlier runs first, because the lookup below needs the documents part to
    // be there already. Without one, no ready-templates part is added.
    extensions.SetupDocuments = [documents](PraloShell& shell) {
        if (documents)
            documents(shell);
        if (ShellDocuments* open = ShellDocuments::Of(shell))
            shell.AddCommandPart(std::make_unique<ShellReady>(shell, *open));
    };
    // The toolbar's "Готовые шаблоны" runs the command as the router does.
    extensions.Actions["ready-templates"] = [](PraloShell& shell) {
        Start(shell.RouteCommand("choose-format"), QtExecutor::Interface());
    };
    PraloShell::Extensions::Step before = extensions.WarmUps;
    // Chained in the same way. Of gives null in a window where the part was not added, and the
    // warm-up is then skipped.
    extensions.WarmUps = [before](PraloShell& shell) {
        if (before)
            before(shell);
        if (ShellReady* ready = Of(shell))
            ready->MakeReadyThumbnailsAhead();
    };
}

ShellReady* ShellReady::Of(PraloShell& shell) {
    return ChildOf<ShellReady>(shell, kStateName, Qt::FindDirectChildrenOnly);
}

ShellReady::ShellReady(PraloShell& shell, ShellDocuments& documents)
    : QObject(&shell),
      shell_(shell),
      documents_(documents),
      shapers_(std::make_shared<TextShaperPool>()) {
    setObjectName(kStateName);
}

// Pool jobs, posted steps, the timer and waiting coroutines hold copies of this flag; clearing it
// tells them that their pointer or reference to the part is no longer usable.
ShellReady::~ShellReady() {
    *alive_ = false;
}

bool ShellReady::Handles(const std::string& commandId) const {
    return commandId == "choose-format" || commandId == "template-save";
}

bool ShellReady::Can(const std::string& commandId) const {
    // Saving needs a current label, while choosing is refused as long as window_ holds the window
    // made by Show, so a second one is not opened over it.
    if (commandId == "template-save")
        return LabelOpen();
    return !window_;
}

Task<void> ShellReady::Run(std::string commandId) {
    if (commandId == "choose-format") {
        Task<void> show = ShowReadyTemplates();
        co_await std::move(show);
        co_return;
    }
    // "template-save": the label saved as a template with the main window as owner.
    Task<std::optional<std::string>> save = SaveAsReadyTemplate(shell_, std::nullopt);
    co_await std::move(save);
}

UiBuilder& ShellReady::ReadyBuilder() {
    return shell_.Builder();
}

TemplateLibrary& ShellReady::Templates() {
    return shell_.Templates();
}

ReadyCategories& ShellReady::Categories() {
    if (!categories_)
        categories_ = std::make_unique<ReadyCategories>(shell_.ProfileFolder());
    return *categories_;
}

// Built from the sample goods on first use and then kept; later calls return the same list.
const std::vector<JsonValue>& ShellReady::ReadyBuiltins() {
    if (!builtins_)
        builtins_ = ReadyTemplates::BuildBuiltins(SampleRows());
    return *builtins_;
}

std::string ShellReady::MeasurementUnits() const {
    return shell_.MeasurementUnits();
}

QSize ShellReady::MainSize() const {
    return shell_.size();
}

bool ShellReady::LabelOpen() const {
    return shell_.DocumentOpen() && documents_.Current() != nullptr;
}

// Own templates come before the built-in ones. Show takes the first record with the chosen id, so
// an own template would win over a built-in with an equal id.
std::vector<JsonValue> ShellReady::AllReady() {
    std::vector<JsonValue> all =
        ReadyTemplates::Mine(ManagedStore::SnapshotRows(Templates().Store().Index()));
    const std::vector<JsonValue>& builtins = ReadyBuiltins();
    all.insert(all.end(), builtins.begin(), builtins.end());
    return all;
}

// ---- thumbnails ----------------------------------------------------------------------------

bool ShellReady::Cached(const JsonValue& record) const {
    return cache_.Find(cache_.Key(record)) != nullptr;
}

// Draws at once on the calling thread when the cache has no picture. A failure of the listed kinds
// gives none and is not remembered, so the next call tries again.
std::optional<QImage> ShellReady::ReadyThumbnail(const JsonValue& record) {
    const std::string key = cache_.Key(record);
    if (const QImage* hit = cache_.Find(key))
        return *hit;
    try {
        const QImage image = shell_.DocumentThumbnail(
            Holder(record), ReadyTemplates::kThumbnailWidth, ReadyTemplates::kThumbnailHeight,
            ReadyTemplates::kThumbnailMargin, ReadyTemplates::kThumbnailMargin);
        return cache_.Store(ReadyTemplates::Id(record), key, image);
    } catch (const PraloError&) {
    } catch (const InvalidDataError&) {
    } catch (const std::logic_error&) {
    }
    return std::nullopt;
}

Task<std::optional<std::string>> ShellReady::PickSetting(
    UiWindow& owner, std::string title, std::vector<std::pair<std::string, std::string>> choices) {
    return shell_.PickSetting(owner, std::move(title), std::move(choices));
}

// A cached picture is returned directly and the callback is dropped unused. Otherwise the result
// is none and the callback runs later on the interface thread, but only if the drawing succeeds.
std::optional<QImage> ShellReady::Thumbnail(const JsonValue& record,
                                            std::function<void(QImage)> arrived) {
    const std::string key = cache_.Key(record);
    if (const QImage* hit = cache_.Find(key))
        return *hit;
    // Only the first request for a key starts a drawing; later ones just join its list. If three
    // cards ask for one key, the first posts the job, the second and third see sizes 2 and 3 and
    // return, and Arrived then calls all three.
    std::vector<std::function<void(QImage)>>& waiting = waiting_[key];
    waiting.push_back(std::move(arrived));
    if (waiting.size() > 1)
        return std::nullopt;
    // Drawn on the pool, so a window opened before the pictures made ahead are done (or
    // with many own templates) paints at once and takes each picture when it comes.
    const DocumentSession::OffThreadBuilder build = shell_.author().OwnSession().OffThread();
    std::shared_ptr<TextShaperPool> shapers = shapers_;
    Executor* ui = &QtExecutor::Interface();
    std::shared_ptr<bool> alive = alive_;
    const std::string id = ReadyTemplates::Id(record);
    JsonValue holder = Holder(record);
    Executor::Pool().Post([this, ui, alive, build, shapers, holder, id, key] {
        std::optional<QImage> image;
        try {
            TextShaperPool::Lease shaper = shapers->Take();
            const Bitmap picture = daduz::DocumentThumbnail::Make(
                holder, ReadyTemplates::kThumbnailWidth, ReadyTemplates::kThumbnailHeight,
                ReadyTemplates::kThumbnailMargin, ReadyTemplates::kThumbnailMargin,
                [&](const JsonValue& document) { return build(document, *shaper); });
            image = ImageOf(picture);
        } catch (...) {
            // A template whose picture cannot be drawn keeps an empty card.
            image.reset();
        }
        // Posted after a failure as well: Arrived has to remove the key's waiting list, or later
        // requests would join a list that no job serves.
        ui->Post([this, alive, id, key, image] {
            if (*alive)
                EventGuard::Run("ready picture", [&] { Arrived(id, key, image); });
        });
    });
    return std::nullopt;
}

void ShellReady::Arrived(const std::string& id, const std::string& key,
                         std::optional<QImage> image) {
    // The list is moved out and its entry erased before any callback runs, since a callback may
    // call Thumbnail again and change waiting_.
    std::vector<std::function<void(QImage)>> waiting;
    if (const auto found = waiting_.find(key); found != waiting_.end()) {
        waiting = std::move(found->second);
        waiting_.erase(found);
    }
    // On failure the callbacks are dropped without a call, and a later request for the key starts
    // a new drawing.
    if (!image)
        return;
    // Stored before the callbacks, so one that asks for the picture again can find it in the
    // cache.
    cache_.Store(id, key, *image);
    for (const std::function<void(QImage)>& arrived : waiting)
        if (arrived)
            arrived(*image);
}

void ShellReady::MakeReadyThumbnailsAhead() {
    // The warm-up is scheduled once for each part, however often the step is called.
    if (aheadStarted_)
        return;
    aheadStarted_ = true;
    std::shared_ptr<bool> alive = alive_;
    QTimer::singleShot(kAheadDelayMs, this, EventGuard::Wrap("ready pictures ahead", [this, alive] {
                           if (*alive)
                               Ahead();
                       }));
}

void ShellReady::Ahead() {
    // A queue that is not empty means a chain of steps is already running; filling it again would
    // start a second chain over the same records.
    if (!shell_.isVisible() || !queue_.empty())
        return;
    for (JsonValue& record : AllReady())
        queue_.push_back(std::move(record));
    if (queue_.empty())
        return;
    std::shared_ptr<bool> alive = alive_;
    PostIdle([this, alive] {
        if (*alive)
            EventGuard::Run("ready pictures step", [&] { AheadStep(); });
    });
}

// Draws one picture and posts the next step, so other interface work can run in between. With
// three records queued, three steps draw and the fourth finds the queue empty and ends the chain.
// Hiding the window drops the rest, which Thumbnail can still draw on request.
void ShellReady::AheadStep() {
    if (!shell_.isVisible() || queue_.empty()) {
        queue_.clear();
        return;
    }
    const JsonValue record = std::move(queue_.front());
    queue_.pop_front();
    // The returned picture is not needed here; the call is made to fill the cache.
    ReadyThumbnail(record);
    std::shared_ptr<bool> alive = alive_;
    PostIdle([this, alive] {
        if (*alive)
            EventGuard::Run("ready pictures step", [&] { AheadStep(); });
    });
}

// ---- the window ----------------------------------------------------------------------------

Task<void> ShellReady::ShowReadyTemplates() {
    return Flows::Show(*this, alive_);
}

Task<void> ShellReady::Flows::Show(ShellReady& r, std::shared_ptr<bool> alive) {
    UiWindow& over = AdditionalWindows::CommandOwner(r.shell_.Context());
    // The coroutine owns the window; window_ only refers to it, for Can.
    auto window = std::make_unique<ReadyTemplatesWindow>(r);
    r.window_ = window.get();
    if (r.WindowMade)
        r.WindowMade(*window);
    const std::optional<std::string> chosen =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*window, over);
    // The window is destroyed before the flag is checked, so it goes on every path and is gone
    // before the new tab is made.
    window.reset();
    if (!*alive || !chosen)
        co_return;
    // The list is read afresh because templates may have changed while the window was open. If the
    // chosen one is no longer there, nothing opens.
    std::optional<JsonValue> found;
    for (const JsonValue& record : r.AllReady())
        if (!found && ReadyTemplates::Id(record) == *chosen)
            found = record;
    if (!found)
        co_return;
    // A record without "section" counts as the user's own. Only its tab remembers the template id,
    // so a later save proposes replacing it; a tab from a built-in template has no such target.
    const bool own = found->Find("section") == nullptr;
    JsonValue document = *found->Find("document");
    // The document is a copy with a fresh id, so opening one template twice gives two distinct
    // documents.
    document.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    document.Set("title", JsonValue::String(ReadyTemplates::Name(*found)));
    // Must run before the document is moved into the tree below. A failure is shown as error text,
    // but the label still opens.
    if (ProgramDataWindows* data = r.shell_.DataWindowsIfMade())
        if (const std::optional<std::string> failed =
                data->Sources().TakeTemplateSources(*chosen, document))
            r.shell_.SetErrorText(*failed);
    std::optional<JsonValue> tree(std::move(document));
    std::optional<std::string> path;
    Task<bool> adding = r.documents_.AddDocument(std::move(tree), std::move(path), false);
    const bool opened = co_await std::move(adding);
    if (!*alive || !opened)
        co_return;
    if (EditorWorkspace* tab = r.documents_.Current(); tab && own)
        tab->ReadyTemplate = *chosen;
}

// ---- saving --------------------------------------------------------------------------------

Task<std::optional<std::string>> ShellReady::SaveAsReadyTemplate(
    UiWindow& owner, std::optional<std::string> preferred) {
    return Flows::Save(*this, alive_, owner, std::move(preferred));
}

Task<std::optional<std::string>> ShellReady::Flows::Save(ShellReady& r, std::shared_ptr<bool> alive,
                                                         UiWindow& owner,
                                                         std::optional<std::string> preferred) {
    EditorWorkspace* tab = r.documents_.Current();
    if (!r.shell_.DocumentOpen() || !tab)
        co_return std::nullopt;
    // The raw tab pointer is not used after the first wait, as the tab may close meanwhile. Its id
    // and the save context are kept instead, to tell whether the label is still the one in the
    // snapshot.
    const std::string tabId = tab->Identifier;
    const std::string context = r.documents_.SaveContext();
    const JsonValue snapshot = r.documents_.WorkspaceSnapshot(*tab);
    const std::vector<JsonValue> own =
        ReadyTemplates::Mine(ManagedStore::SnapshotRows(r.Templates().Store().Index()));
    std::vector<JsonValue> categories = r.Categories().Read();
    // A target named by the caller goes before the template this tab was opened from or last saved
    // as.
    const std::optional<std::string> defaultTarget = preferred ? preferred : tab->ReadyTemplate;
    std::string title = ValueRules::S(snapshot, "title");
    // The owner may be closed during the first question, and the second one needs it again; the
    // pointer then reads null and the save ends with no result.
    QPointer<QWidget> ownerAlive(dynamic_cast<QWidget*>(&owner));
    Task<std::optional<ReadySaveDialog::Answer>> asking = ReadySaveDialog::Ask(
        r.shell_.Builder(), owner, std::move(title), own, std::move(categories), defaultTarget);
    const std::optional<ReadySaveDialog::Answer> answer = co_await std::move(asking);
    if (!*alive || !answer)
        co_return std::nullopt;
    // The snapshot was taken before the question, so saving stops with an error if another tab is
    // current or the context differs. The same check follows the second question.
    if (r.documents_.CurrentWorkspace() != tabId || r.documents_.SaveContext() != context)
        throw InvalidDataError(ReadySave::kChanged);
    ReadySave::Match match = ReadySave::Find(own, answer->Name, defaultTarget);
    // Asks only when the name settles no target and at least two records match it.
    if (!match.Target && match.Matches.size() >= 2) {
        if (!ownerAlive)
            co_return std::nullopt;
        Dialogs::Choices choices;
        // The id is added to the caption because the matching records may share one name.
        for (const JsonValue& record : match.Matches)
            choices.emplace_back(ReadyTemplates::Id(record),
                                 ReadyTemplates::Name(record) + " · " + ReadyTemplates::Id(record));
        std::string dialog("ready-save.record");
        std::string pickTitle("Какой шаблон заменить?");
        std::string text = answer->Name;
        Task<std::string> picking = Dialogs::Pick(FlowContext(), r.shell_.Context(), owner,
                                                  std::move(dialog), std::move(pickTitle),
                                                  std::move(text), std::move(choices));
        const std::string picked = co_await std::move(picking);
        if (!*alive)
            co_return std::nullopt;
        // The answer counts only if it is the id of a listed record. Anything else leaves the
        // target empty, and the save ends with nothing written.
        for (const JsonValue& record : match.Matches)
            if (!match.Target && ReadyTemplates::Id(record) == picked)
                match.Target = record;
        if (!match.Target)
            co_return std::nullopt;
        if (r.documents_.CurrentWorkspace() != tabId || r.documents_.SaveContext() != context)
            throw InvalidDataError(ReadySave::kChanged);
    }
    // Null means a new template. Otherwise it points into match, which has to stay unchanged until
    // Put has returned.
    const JsonValue* replaced = match.Target ? &*match.Target : nullptr;
    const JsonValue record = ReadySave::Record(answer->Name, snapshot, answer->Category, replaced);
    r.Templates().Put(record, replaced);
    const std::string id = ReadyTemplates::Id(record);
    // The template is already stored here, so a failure to keep its data sources only shows an
    // error text and the id is still returned.
    if (ProgramDataWindows* data = r.shell_.DataWindowsIfMade())
        if (const std::optional<std::string> failed =
                data->Sources().KeepTemplateSources(snapshot, id, std::vector<DaduzCodeFile>()))
            r.shell_.SetErrorText(*failed);
    // The tab is looked up again and marked only if it is still current; its next save then
    // proposes this record as the target.
    if (EditorWorkspace* now = r.documents_.Current(); now && now->Identifier == tabId)
        now->ReadyTemplate = id;
    co_return id;
}

}  // namespace daduz
