#include "output/SheetExport.h"

#include <filesystem>
#include <memory>

#include "codes/CodeShortageError.h"
#include "core/base/Errors.h"
#include "core/base/FromFuture.h"
#include "core/culture/CountWords.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentFields.h"
#include "export/DaduzFileExport.h"
#include "output/IOutputOwner.h"
#include "output/OutputNumbering.h"
#include "output/OutputProgress.h"
#include "output/OutputWork.h"
#include "output/PrintRun.h"
#include "output/SheetOutput.h"
#include "output/SheetPictures.h"
#include "print/sheets/SheetRendering.h"
#include "render/output/OutputFormats.h"
#include "render/text/TextShaperPool.h"
#include "ui/model/windows/Dialogs.h"

namespace daduz {

namespace {

// Every placed label's document, sheet by sheet in cell order.
std::vector<JsonValue*> Documents(std::vector<JsonValue>& sheets) {
    std::vector<JsonValue*> documents;
    for (JsonValue& sheet : sheets) {
        JsonValue* placements = sheet.IsObject() ? sheet.Find("placements") : nullptr;
        if (placements == nullptr) continue;
        for (const std::string& key : SheetOutput::CellOrder(*placements)) {
            JsonValue* document = placements->Find(key)->Find("document");
            if (document != nullptr && document->IsObject()) documents.push_back(document);
        }
    }
    return documents;
}

using Pictures = std::shared_ptr<SheetPictures::Run>;
using Written = std::shared_ptr<std::vector<std::string>>;

OutputProgress::Work<int32_t> PictureWork(Pictures run, Written written) {
    return [run, written](std::stop_token cancel, OutputProgress::Report report) -> Task<std::optional<int32_t>> {
        Executor* home = &Executor::Current();
        run->Progress = [home, report](int32_t n) { home->Post([report, n] { report(n); }); };
        std::function<int32_t()> work = [run, written, cancel] {
            // The worker writes into its own list; the caller reads it once the work ended.
            SheetPictures::Write(*run, nullptr, cancel, *written);
            return int32_t(written->size());
        };
        return [](std::function<int32_t()> work) -> Task<std::optional<int32_t>> {
            Task<int32_t> running = Background(std::move(work));
            co_return co_await std::move(running);
        }(std::move(work));
    };
}

// The sheets drawn on the worker pool, a shaper each from the owner's pool, and the file
// published there with the numbers settled: true once it is written.
OutputProgress::Work<bool> PdfWork(std::shared_ptr<const std::vector<JsonValue>> sheets,
                                   std::shared_ptr<TextShaperPool> shapers,
                                   std::shared_ptr<FieldNumbering> numbering, Paths::Selection destination) {
    return [sheets, shapers, numbering, destination](std::stop_token cancel,
                                                      OutputProgress::Report report) -> Task<std::optional<bool>> {
        return [](std::shared_ptr<const std::vector<JsonValue>> sheets, std::shared_ptr<TextShaperPool> shapers,
                  std::shared_ptr<FieldNumbering> numbering, Paths::Selection destination, std::stop_token cancel,
                  OutputProgress::Report report) -> Task<std::optional<bool>> {
            Task<bool> writing = PrintRun::WritePdf(
                std::move(numbering), std::move(destination), int32_t(sheets->size()),
                [sheets, shapers](int32_t i) {
                    const TextShaperPool::Lease shaper = shapers->Take();
                    return SheetRendering::Build((*sheets)[size_t(i)], shaper.get(), false);
                },
                cancel, std::move(report));
            co_return co_await std::move(writing);
        }(sheets, shapers, numbering, destination, cancel, report);
    };
}

std::string Lines(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) text += (text.empty() ? "" : "\n") + path;
    return text;
}

// The composition file as it stands, its labels' missing pictures drawn on the pool while
// the window keeps answering; the same for the write of up to 64 MiB.
Task<void> ExportComposition(IOutputOwner& owner, UiWindow& window, SheetExport::CompositionScope scope) {
    auto shared = std::make_shared<SheetExport::CompositionScope>(std::move(scope));
    std::string bytes;
    {
        std::function<std::string()> draw = [shared] {
            const std::string encoded = shared->Encode();
            return shared->Picture ? SheetOutput::WithDaduzPictures(encoded, shared->Picture) : encoded;
        };
        Task<std::string> drawing = Background(std::move(draw));
        bytes = co_await std::move(drawing);
    }
    std::optional<std::string> path;
    {
        Task<std::optional<std::string>> saving = owner.SavePanel(
            window, "Экспорт компоновки", owner.DocumentsFolder(), "Компоновка.qxsheet", "qxsheet");
        path = co_await std::move(saving);
    }
    if (!path) co_return;
    std::function<void()> write = [picked = *path, bytes = std::move(bytes)] {
        SheetExport::WriteComposition(picked, bytes);
    };
    Task<void> writing = Background(std::move(write));
    co_await std::move(writing);
}

}  // namespace

std::vector<JsonValue> SheetExport::Prepare(std::vector<JsonValue>& sheets, FieldNumbering& numbering,
                                            const PrintMoment& moment, bool keepUnnumbered) {
    for (JsonValue* document : Documents(sheets)) {
        if (std::optional<JsonValue> fixed = DocumentFields::FixDates(*document, moment)) *document = std::move(*fixed);
    }
    std::vector<JsonValue> unnumbered = keepUnnumbered ? sheets : std::vector<JsonValue>();
    SheetOutput::NumberSheets(sheets, numbering);
    return unnumbered;
}

void SheetExport::WriteComposition(const std::string& picked, std::string_view bytes) {
    if (picked.empty()) throw InvalidDataError("Локальный файл");
    const Paths::Selection target{SheetOutput::WriteTarget(picked), true};
    SheetPictures::CheckTarget(target);
    Paths::AtomicUserFile(target.Path, bytes, kMaxComposition);
}

Task<void> SheetExport::Export(IOutputOwner& owner, std::vector<JsonValue> sheets,
                               std::vector<int32_t> indices, bool all, int32_t marked,
                               CompositionScope scope) {
    UiWindow& window = owner.PrintOwner();
    if (!all && marked > 1) {
        Task<bool> asking = Dialogs::Confirm(
            FlowContext(), owner.Context(), window, "sheet-export-count",
            "Экспортировать отмеченные листы (" + std::to_string(indices.size()) + ")?", "Экспортировать",
            false, std::nullopt);
        if (!co_await std::move(asking)) co_return;
    }
    std::optional<ExportChoice::Result> choice;
    {
        Task<std::optional<ExportChoice::Result>> choosing = owner.ChooseFormat(
            window, kTitle, ExportChoice(false, ExportChoice::Entries{{"pdf", "PDF (.pdf)"},
                                                        {"png", "PNG (.png)"},
                                                        {"jpeg", "JPEG (.jpg)"},
                                                        {"qxsheet", "Компоновка листов (.qxsheet)"}}));
        choice = co_await std::move(choosing);
    }
    if (!choice) co_return;
    if (choice->Format == "qxsheet") {
        Task<void> writing = ExportComposition(owner, window, std::move(scope));
        co_await std::move(writing);
        co_return;
    }
    // The sheets' labels are looked at, dated, numbered and copied on the pool: thousands of
    // them held the window for tens of milliseconds. Nothing else touches the sheets meanwhile.
    auto held = std::make_shared<std::vector<JsonValue>>(std::move(sheets));
    std::shared_ptr<const std::vector<JsonValue*>> documents;
    {
        Task<std::vector<JsonValue*>> listing = Background([held] { return Documents(*held); });
        documents = std::make_shared<const std::vector<JsonValue*>>(co_await std::move(listing));
    }
    const OutputPreflight::DocumentOf documentOf = [held, documents](size_t i) { return *(*documents)[i]; };
    const OutputPreflight::Settings settings = owner.Preflight();
    {
        Task<bool> checking = OutputPreflight::Many(FlowContext(), owner.Context(), window, documents->size(),
                                                    documentOf, std::nullopt, true, settings,
                                                    OutputWork::PoolIssues(owner.Shapers()), nullptr);
        if (!co_await std::move(checking)) co_return;
    }
    const PrintMoment moment = PrintClock::Now();
    std::shared_ptr<FieldNumbering> numbering(OutputNumbering::NewNumbering(false, {}).release());
    const bool pictures = choice->Format != "pdf";
    std::vector<JsonValue> unnumbered;
    {
        Task<std::vector<JsonValue>> preparing = Background([held, numbering, moment, pictures] {
            return SheetExport::Prepare(*held, *numbering, moment, pictures);
        });
        unnumbered = co_await std::move(preparing);
    }
    IOutputOwner* ownerPtr = &owner;
    const OutputNumbering::ShowCodes showCodes = [ownerPtr](UiWindow& w) { ownerPtr->ShowHonestCodes(w); };
    if (numbering->Any()) {
        Task<bool> confirming = OutputNumbering::ConfirmNumbers(FlowContext(), owner.Context(), window, *numbering,
                                                                true, false, showCodes);
        if (!co_await std::move(confirming)) co_return;
    }
    {
        Task<bool> checking = OutputPreflight::Many(FlowContext(), owner.Context(), window, documents->size(),
                                                    documentOf, choice->Dpi, true, settings,
                                                    OutputWork::PoolIssues(owner.Shapers()), nullptr);
        if (!co_await std::move(checking)) co_return;
    }
    const auto status = [ownerPtr](const std::string& text) { ownerPtr->SetStatus(text); };
    const int32_t count = static_cast<int32_t>(held->size());
    if (choice->Format == "pdf") {
        std::optional<std::string> path;
        {
            Task<std::optional<std::string>> saving =
                owner.SavePanel(window, "Экспорт листов PDF", owner.DocumentsFolder(), "Листы.pdf", "pdf");
            path = co_await std::move(saving);
        }
        if (!path) co_return;
        if (path->empty()) throw InvalidDataError("");
        const Paths::Selection destination{SheetOutput::WriteTarget(*path), true};
        Task<std::optional<bool>> drawing = OutputProgress::WithOutputProgress<bool>(
            FlowContext(), owner.Context(), window, "Экспорт листов PDF", count,
            PdfWork(held, owner.Shapers(), numbering, destination), {}, status);
        std::exception_ptr failure;
        try {
            (void)co_await std::move(drawing);
        } catch (...) {
            failure = std::current_exception();
        }
        // The counters and codes the sheets took are shown as taken, as after a print.
        if (numbering->Any()) owner.RefreshCounterView();
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
    std::optional<std::string> folder;
    {
        Task<std::optional<std::string>> picking = owner.FolderPanel(window, "Папка для листов");
        folder = co_await std::move(picking);
    }
    if (!folder) co_return;
    if (folder->empty()) throw InvalidDataError("");
    auto run = std::make_shared<SheetPictures::Run>();
    std::vector<std::string> paths = SheetOutput::PictureTargets(*folder, indices, choice->Format);
    const std::vector<std::string> conflicts = SheetOutput::Conflicts(paths);
    if (!conflicts.empty()) {
        Task<bool> asking = Dialogs::Confirm(FlowContext(), owner.Context(), window, "sheet-output-conflicts",
                                             Dialogs::WithList("Заменить файлы с такими же именами?", conflicts),
                                             "Заменить", true, std::nullopt);
        if (!co_await std::move(asking)) co_return;
    }
    for (const std::string& path : paths) run->Targets.push_back(Paths::Selection{path, true});
    run->Sheets = std::move(*held);
    run->Unnumbered = std::move(unnumbered);
    run->Format = choice->Format;
    run->Dpi = choice->Dpi;
    std::shared_ptr<TextShaperPool> shapers = owner.Shapers();
    run->Shapers = shapers.get();
    Written written = std::make_shared<std::vector<std::string>>();
    std::optional<std::string> shortage;
    std::optional<int32_t> result;
    try {
        Task<std::optional<int32_t>> writing = OutputProgress::WithOutputProgress<int32_t>(
            FlowContext(), owner.Context(), window, kTitle, count, PictureWork(run, written),
            [written, count]() -> std::optional<std::string> {
                return "Отменено; записано " + std::to_string(written->size()) + " из " + std::to_string(count) +
                       " файлов:\n" + Lines(*written);
            },
            status);
        result = co_await std::move(writing);
    } catch (const CodeShortageError& e) {
        shortage = e.what();
    } catch (const std::bad_alloc&) {
        if (numbering->Any()) owner.RefreshCounterView();
        throw;
    } catch (const std::exception& e) {
        if (numbering->Any()) owner.RefreshCounterView();
        throw InvalidDataError("Экспорт прерван. Записано " + std::to_string(written->size()) + " файлов:\n" +
                               Lines(*written) + "\n" + e.what());
    }
    if (numbering->Any()) owner.RefreshCounterView();
    if (result) {
        owner.SetStatus("Экспорт завершён: " + std::to_string(*result) + " " +
                        std::string(CountWords::Word(*result, "файл", "файла", "файлов")));
    }
    if (shortage) {
        Task<void> showing = OutputNumbering::ShowMarkShortage(FlowContext(), owner.Context(), window, *shortage, showCodes);
        co_await std::move(showing);
    }
}

}  // namespace daduz
