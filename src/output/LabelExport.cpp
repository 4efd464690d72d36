/*
 * Exports the open label, or only its selected barcode, to a file the user picks. ExportDaduz
 * records the label's state, refreshes its tables, prepares numbers and dates, asks for format and
 * confirmations, and builds the scene before the save panel opens. CurrentSource then compares the
 * label and its data with the recorded state, and a difference means nothing is written. Drawing,
 * writing and accounting run on workers, which use plain pointers into suspended coroutines, so
 * each task must be awaited before its data goes away.
 */
#include "output/LabelExport.h"

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "codes/FieldNumbering.h"
#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentFields.h"
#include "datapanel/DataPanelState.h"
#include "editor/BarcodePreflight.h"
#include "export/DaduzFileExport.h"
#include "output/IOutputOwner.h"
#include "output/OutputData.h"
#include "output/OutputJson.h"
#include "output/OutputNames.h"
#include "output/OutputNumbering.h"
#include "output/OutputRows.h"
#include "output/OutputScene.h"
#include "output/OutputTables.h"
#include "output/OutputWork.h"
#include "render/output/OutputFormats.h"
#include "render/text/TextShaperPool.h"

namespace daduz {

namespace {

namespace fs = std::filesystem;

using output::TextOf;

// What one export remembers from its start, to tell whether the label or its data changed
// while the user picked the file.
struct ExportRun {
    bool BarcodeOnly = false;
    std::optional<std::string> Selected;
    std::string ChangeKey;
    bool UsesTables = false;
    std::vector<std::string> Ids;
    std::string Version;
    // Maps each watched source to the file problem reported at the start, so a problem that
    // appears, clears or changes later counts as a difference.
    std::map<std::string, std::optional<std::string>> Watched;
};

// The selection matters only for a barcode export; a whole label may be reselected freely.
bool SameLabel(IOutputOwner& owner, const ExportRun& run) {
    return owner.OpenLabel() && owner.ChangeKey() == run.ChangeKey &&
           (!run.BarcodeOnly || owner.SelectedId() == run.Selected);
}

// The function keeps plain pointers, so both the owner and the run must outlive it. The run lives
// in ExportDaduz's frame, which awaits the refresh that uses it.
std::function<bool()> StillCurrent(IOutputOwner* owner, const ExportRun* run) {
    return [owner, run] { return SameLabel(*owner, *run); };
}

std::vector<JsonValue> OneDocument(const JsonValue& document) {
    std::vector<JsonValue> documents;
    documents.push_back(document);
    return documents;
}

// Whether the export still writes what the user set out to: the same label and selection,
// and for a label that reads tables, the same sources at the same versions and problems.
Task<bool> CurrentSource(IOutputOwner& owner, const ExportRun& run) {
    if (!SameLabel(owner, run))
        co_return false;
    // A label that read no tables at the start must still read none; there are no recorded
    // versions to compare.
    if (!run.UsesTables)
        co_return !OutputTables::UsesTables(*owner.OpenLabel(), run.BarcodeOnly, run.Selected);
    // Polling comes before the comparison so that file changes made while the save panel was open
    // are noticed.
    Task<void> polling = OutputTables::PollOutputFiles(owner.Data(), run.Ids);
    co_await std::move(polling);
    // The label may have changed or closed while polling waited, and the lines below dereference
    // OpenLabel.
    if (!SameLabel(owner, run))
        co_return false;
    IOutputData& data = owner.Data();
    if (OutputTables::OutputSourceIds(data, OneDocument(*owner.OpenLabel())) != run.Ids ||
        OutputTables::OutputVersion(data, run.Ids) != run.Version)
        co_return false;
    for (const auto& [id, problem] : run.Watched)
        if (data.FileProblem(id) != problem)
            co_return false;
    co_return true;
}

// The builder is a parameter stored in this coroutine's frame, so its address holds while the work
// runs. The document belongs to the caller, which must keep it unchanged until the scene is
// returned.
Task<Scene> SceneOnPool(std::shared_ptr<TextShaperPool> shapers, OutputScene::Builder build,
                        const JsonValue* document) {
    TextShaperPool* pool = shapers.get();
    const OutputScene::Builder* builder = &build;
    std::function<Scene()> work = [pool, builder, document] {
        const TextShaperPool::Lease shaper = pool->Take();
        return OutputScene::Build(*document, 0, *shaper, *builder);
    };
    Task<Scene> building = Background(std::move(work));
    co_return co_await std::move(building);
}

// The bytes of the picked file and their publication, both off the interface thread: a PDF
// or a 600 dpi picture takes longer than a frame, and the publication waits for the disk.
Task<int> WriteOnPool(FieldNumbering* numbering, const Paths::Selection* selection,
                      const Scene* scene, std::string format, int32_t dpi) {
    // The format was taken by value, so this pointer refers to the coroutine's own copy and not to
    // the caller's string.
    const std::string* word = &format;
    std::function<int()> work = [numbering, selection, scene, word, dpi] {
        const std::vector<uint8_t> bytes = OutputFormats::Bytes(*scene, *word, dpi);
        // The view does not copy the bytes; they stay alive because the vector is destroyed only
        // after WritePrepared returns.
        return DaduzFileExport::WritePrepared(
            *numbering, *selection,
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    Task<int> writing = Background(std::move(work));
    co_return co_await std::move(writing);
}

// Takes up the number accounting after a write that ended as kUnsettled.
Task<int> SettleOnPool(FieldNumbering* numbering) {
    std::function<int()> work = [numbering] {
        return DaduzFileExport::FinishAccounting(*numbering);
    };
    Task<int> settling = Background(std::move(work));
    co_return co_await std::move(settling);
}

OutputNumbering::ShowCodes CodesOf(IOutputOwner* owner) {
    return [owner](UiWindow& window) { owner->ShowHonestCodes(window); };
}

}  // namespace

// Prefers the folder of the label's own file, then the user's documents folder. None means that
// neither is an existing directory, and the panel opens without a suggestion.
std::optional<std::string> LabelExport::StartFolder(IOutputOwner& owner) {
    try {
        std::optional<std::string> folder;
        if (const std::optional<std::string> file = owner.DocumentFile()) {
            const fs::path parent = fs::path(*file).parent_path();
            std::error_code error;
            // The error_code form reports an unreachable path as false instead of throwing, so the
            // documents folder still gets its turn.
            if (!parent.empty() && fs::is_directory(parent, error))
                folder = parent.string();
        }
        if (!folder)
            folder = owner.DocumentsFolder();
        std::error_code error;
        if (!folder || folder->empty() || !fs::is_directory(*folder, error))
            return std::nullopt;
        return folder;
    } catch (const std::filesystem::filesystem_error&) {
    } catch (const std::invalid_argument&) {
    } catch (const IoError&) {
    }
    // Reached after one of the caught errors: a bad path costs only the suggested folder, not the
    // export.
    return std::nullopt;
}

Task<std::optional<Paths::Selection>> LabelExport::ChooseExportFile(IOutputOwner& owner,
                                                                    UiWindow& window,
                                                                    std::string name,
                                                                    std::string extension) {
    std::optional<std::string> folder = StartFolder(owner);
    Task<std::optional<std::string>> asking =
        owner.SavePanel(window, kTitle, std::move(folder), std::move(name), std::move(extension));
    const std::optional<std::string> picked = co_await std::move(asking);
    // No value means the user cancelled and ends quietly, whereas an empty path means an item was
    // chosen that has no local path, which is an error.
    if (!picked)
        co_return std::nullopt;
    if (picked->empty())
        throw InvalidDataError(kNotLocal);
    // The selection resolves links in the folders above the file (a documents folder may
    // be one); a link at the file's own name would have the export replace whatever it
    // points to.
    co_return Paths::Selection::ForOutput(*picked);
}

// Returns kEnded when there is no label or the user stops at a question, and kNotChosen when no
// file is picked or the label changed before writing. Failures are thrown.
Task<int> LabelExport::ExportDaduz(IOutputOwner& owner, bool barcodeOnly) {
    const JsonValue* open = owner.OpenLabel();
    if (!open)
        co_return kEnded;
    FlowContext flow;
    UiWindow& window = owner.PrintOwner();
    ExportRun run;
    run.BarcodeOnly = barcodeOnly;
    // The key is taken before the first wait, so it stands for the label the user started from.
    run.ChangeKey = owner.ChangeKey();
    if (barcodeOnly)
        run.Selected = owner.SelectedId();
    run.UsesTables = OutputTables::UsesTables(*open, barcodeOnly, run.Selected);
    IOutputData& data = owner.Data();
    if (run.UsesTables) {
        Task<bool> refreshing = OutputTables::RefreshOutputTables(
            flow, owner.Context(), window, data, StillCurrent(&owner, &run), OneDocument(*open),
            owner.AcceptedTables());
        if (!co_await std::move(refreshing))
            co_return kEnded;
        // The refresh may have waited on the user, so the earlier pointer is not reused and the
        // label is asked for again.
        open = owner.OpenLabel();
        if (!open)
            co_return kEnded;
        // Ids and versions are recorded after the refresh, otherwise the refresh itself would look
        // like a later change.
        run.Ids = OutputTables::OutputSourceIds(data, OneDocument(*open));
        run.Version = OutputTables::OutputVersion(data, run.Ids);
        for (const std::string& id : run.Ids)
            if (data.Watched(id))
                run.Watched[id] = data.FileProblem(id);
    }

    JsonValue document = owner.PrepareSaveDraft();
    const std::string labelId = TextOf(document, "id");
    if (run.UsesTables) {
        const std::optional<JsonValue> source =
            DataPanelState::ChosenSource(data.Sources(labelId), data.Library());
        if (source) {
            Task<std::optional<TableData>> reading = data.ReadTableAsync(*source, document);
            const std::optional<TableData> table = co_await std::move(reading);
            // The current row's values replace the document's when the table has rows. Without a
            // table or rows a whole label cannot be exported, while a barcode export goes on with
            // the document as it is.
            if (table && !table->Rows().empty())
                document =
                    OutputRows::OutputRow(document, *table, data.CurrentRow(document, *table));
            else if (!barcodeOnly)
                throw InvalidDataError(kNoRow);
        }
    }
    // Dates are fixed once from a single clock reading, so time spent on the questions below does
    // not change what the file shows.
    if (std::optional<JsonValue> dated = DocumentFields::FixDates(document, PrintClock::Now()))
        document = std::move(*dated);

    Task<bool> pooling = OutputWork::PoolActiveOnPool();
    const bool pooled = co_await std::move(pooling);
    OutputNumbering::Choices choices;
    choices[labelId] = data.Sources(labelId);
    std::unique_ptr<FieldNumbering> numbering = OutputNumbering::NewNumbering(pooled, choices);
    // The store's free codes are read on a worker; the numbering then takes them here.
    Task<void> prefetching = numbering->Prefetch(document);
    co_await std::move(prefetching);
    std::shared_ptr<TextShaperPool> shapers = owner.Shapers();
    std::optional<JsonValue> prepared;
    {
        // The inner block returns the lease before any question is asked, so a shaper is not held
        // while the user decides.
        const TextShaperPool::Lease shaper = shapers->Take();
        const std::optional<std::string> barcodeId =
            barcodeOnly ? std::optional<std::string>(run.Selected.value_or("")) : std::nullopt;
        prepared = DaduzFileExport::Prepare(document, barcodeId, *numbering, shaper.get());
    }
    // When Prepare gives nothing back, the plain document takes its place, so prepared holds a
    // value from here on.
    if (!prepared)
        prepared = document;

    Task<std::optional<ExportChoice::Result>> choosing =
        owner.ChooseFormat(window, kTitle, ExportChoice(true));
    const std::optional<ExportChoice::Result> choice = co_await std::move(choosing);
    if (!choice)
        co_return kEnded;
    // The check needs the chosen resolution, which is why it follows the format question.
    Task<bool> checking = OutputPreflight::One(flow, owner.Context(), window, *prepared, true,
                                               choice->Dpi, owner.Preflight(), OutputWork::PoolIssues(shapers));
    if (!co_await std::move(checking))
        co_return kEnded;
    if (numbering->Any()) {
        Task<bool> confirming = OutputNumbering::ConfirmNumbers(
            flow, owner.Context(), window, *numbering, true, pooled, CodesOf(&owner));
        if (!co_await std::move(confirming))
            co_return kEnded;
    }

    // The worker reads prepared through this pointer, so it must not be reassigned before the
    // scene is back.
    Task<Scene> building = SceneOnPool(shapers, owner.SceneBuilder(), &*prepared);
    Scene scene = co_await std::move(building);
    // This value stands when the panel is cancelled or the source has changed, because neither
    // path reaches the writer.
    int result = DaduzFileExport::kNotChosen;
    // The error is held so that the counters are redrawn and the scene is disposed on failure too.
    std::exception_ptr failure;
    try {
        Task<std::optional<Paths::Selection>> picking = ChooseExportFile(
            owner, window, OutputNames::ExportName(document, choice->Format, barcodeOnly),
            OutputNames::Extension(choice->Format));
        std::optional<Paths::Selection> selection = co_await std::move(picking);
        if (selection) {
            // Edited, reselected or its data changed meanwhile: nothing is written, nothing
            // said.
            Task<bool> checkingSource = CurrentSource(owner, run);
            if (!co_await std::move(checkingSource))
                selection.reset();
        }
        if (selection) {
            Task<int> writing =
                WriteOnPool(numbering.get(), &*selection, &scene, choice->Format, choice->Dpi);
            result = co_await std::move(writing);
        }
        if (result == DaduzFileExport::kWritten || result == DaduzFileExport::kUnsettled)
            owner.SetStatus("");
        // The second accounting attempt does not alter result, so the caller still receives
        // kUnsettled.
        if (result == DaduzFileExport::kUnsettled) {
            Task<int> settling = SettleOnPool(numbering.get());
            co_await std::move(settling);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after a failure as well, since counters may have moved before the error was thrown.
    if (numbering->Any())
        owner.RefreshCounterView();
    scene.Dispose();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

}  // namespace daduz
