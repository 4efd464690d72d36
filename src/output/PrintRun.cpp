#include "output/PrintRun.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <numeric>
#include <set>
#include <unordered_set>

#include "codes/FieldCounterStore.h"
#include "core/base/Errors.h"
#include "core/base/FromFuture.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentFields.h"
#include "export/DaduzFileExport.h"
#include "datapanel/DataNotes.h"
#include "datapanel/DataPanelState.h"
#include "output/IOutputOwner.h"
#include "output/OutputData.h"
#include "output/NumberedPrint.h"
#include "output/OutputNumbering.h"
#include "output/OutputScene.h"
#include "output/OutputWork.h"
#include "output/PreparedLabels.h"
#include "print/runs/PrintersView.h"
#include "print/sheets/PrintAdapters.h"
#include "print/sheets/PrintPageLayout.h"
#include "print/sheets/PrintSourcePlan.h"
#include "render/budget/OperationBudget.h"
#include "render/output/OutputFormats.h"
#include "render/pdf/PdfCancelled.h"
#include "render/text/TextFit.h"
#include "render/text/TextShaperPool.h"
#include "settings/HostJsonRecord.h"
#include "settings/PrintPagePlan.h"
#include "ui/model/windows/Dialogs.h"

namespace daduz {

namespace {

constexpr size_t kTextFitDocuments = 500;

// The numbers a counter would show now, read from the counter store once for the check.
DocumentFields::CounterSupplier ShownCounters() {
    return FieldCounterStore(Paths::At(FieldCounterStore::kRelativePath)).ShownOnce();
}

// The text-fit problems of the first distinct documents, with a shaper of the pool; the
// counters as `counters` shows them (one reading shared by every part of a check).
std::vector<std::string> FitLines(TextShaperPool& shapers, const std::vector<const JsonValue*>& documents,
                                  const PrintMoment& moment,
                                  const DocumentFields::CounterSupplier& counters);

// The label's chosen table when it can be read; none otherwise. Read off the loop.
Task<std::optional<TableData>> NotesTable(IOutputOwner& owner, JsonValue document) {
    try {
        IOutputData& data = owner.Data();
        const JsonValue* id = document.Find("id");
        const std::optional<JsonValue> source = DataPanelState::ChosenSource(
            data.Sources(id != nullptr && id->IsString() ? id->AsString() : ""), data.Library());
        if (source) {
            Task<std::optional<TableData>> reading = data.ReadTableAsync(*source, document);
            co_return co_await std::move(reading);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::logic_error&) {
        throw;
    } catch (const OperationCancelled&) {
        throw;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

Scene LabelScene(TextShaperPool& shapers, const OutputScene::Builder& builder,
                 const JsonValue& document, int32_t dpi) {
    const TextShaperPool::Lease shaper = shapers.Take();
    return OutputScene::Build(document, dpi, *shaper, builder);
}

}  // namespace

PrintHooks& PrintHooks::Get() {
    static PrintHooks hooks;
    return hooks;
}

std::optional<std::string> PrintRun::PrintBlockFor(const PrintTarget* target,
                                                   const std::string& media, bool sheetTemplate) {
    if (target == nullptr) return std::string(PrintDelivery::kChoosePrinter);
    const bool a4 = media == "a4";
    const std::string name = PrintersView::Plain(target->Printer.DisplayName);
    if (!a4 && target->Office) {
        return name + " печатает на листах. Выберите «Лист A4» или принтер этикеток.";
    }
    if (a4 && target->Direct) {
        return name + " печатает на рулоне. Для листа A4 выберите листовой принтер.";
    }
    if (a4 && !sheetTemplate) return std::string("Нет ни одной раскладки листа. Добавьте её в «Шаблоны».");
    return std::nullopt;
}

namespace {

// A file's output, after which the views of the counters show the numbers the next label
// takes, as after a print: the labels it wrote took theirs, a failure gave them back.
Task<bool> Numbered(IOutputOwner& owner, const FieldNumbering& numbering, Task<bool> output) {
    std::exception_ptr failure;
    bool result = false;
    try {
        result = co_await std::move(output);
    } catch (...) {
        failure = std::current_exception();
    }
    if (numbering.Any()) owner.RefreshCounterView();
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

}  // namespace

Task<bool> PrintRun::WritePdf(std::shared_ptr<FieldNumbering> numbering, Paths::Selection pdf, int32_t pages,
                              std::function<Scene(int32_t)> page, std::stop_token stop,
                              std::function<void(int32_t)> progress) {
    auto written = std::make_shared<int>(DaduzFileExport::kNotChosen);
    // The consumer holds the numbering as long as the drawing may call it.
    std::future<std::vector<uint8_t>> drawing = OutputFormats::PDFFileOnPool(
        pages, std::move(page), stop, [numbering, pdf, stop, written](int fd, int64_t length) {
            // A run stopped while its file was finished publishes nothing.
            PdfCancelled::ThrowIfRequested(stop);
            *written = DaduzFileExport::WritePreparedFile(*numbering, pdf, fd, length);
        },
        std::move(progress));
    Task<std::vector<uint8_t>> waiting = FromFuture(std::move(drawing), stop);
    (void)co_await std::move(waiting);
    co_return *written != DaduzFileExport::kNotChosen;
}

std::shared_ptr<PreparedLabels> PrintRun::PrepareLabels(const std::vector<const JsonValue*>& documents) {
    std::shared_ptr<FieldNumbering> numbering(OutputNumbering::NewNumbering(false, {}).release());
    return PreparedLabels::Prepare(documents, std::move(numbering), PrintClock::Now());
}

void PrintRun::OwnPrintCommand(bool documentOpen) {
    const PrintHooks& hooks = PrintHooks::Get();
    if (documentOpen && hooks.TogglePrintMode) hooks.TogglePrintMode();
}

void PrintRun::OwnTestPrint(PrintState& state, bool documentOpen) {
    state.Copies = 1;
    const PrintHooks& hooks = PrintHooks::Get();
    if (hooks.PrintModeShown && hooks.PrintModeShown()) {
        if (hooks.BuildQueue) hooks.BuildQueue();
        return;
    }
    if (documentOpen && hooks.TogglePrintMode) hooks.TogglePrintMode();
}

void PrintRun::OwnPreview(bool documentOpen) {
    const PrintHooks& hooks = PrintHooks::Get();
    if (!documentOpen || (hooks.PrintModeShown && hooks.PrintModeShown())) return;
    if (hooks.TogglePrintMode) hooks.TogglePrintMode();
}

bool PrintRun::PrintingNow(IOutputOwner& owner) {
    return owner.QueueWarnings() != nullptr || PrintAdapters::ActiveSends() > 0;
}

std::vector<std::string> PrintRun::TextFitLines(IOutputOwner& owner,
                                                const std::vector<const JsonValue*>& documents) {
    return FitLines(*owner.Shapers(), documents, PrintClock::Now(), ShownCounters());
}

namespace {

// A roll job's labels in print order, each once; the rows are let go with the work. Made on
// the worker pool: for 100,000 labels both took 8 ms of the interface thread.
struct RollOrder {
    std::vector<PrintRow> rows;
    std::vector<int32_t> labels;
    std::vector<int32_t> order;

    std::vector<PrintRow> operator()() {
        std::vector<PrintRow> ordered;
        ordered.reserve(order.size());
        for (const int32_t i : order) {
            const PrintRow& row = rows[size_t(labels[size_t(i)])];
            ordered.push_back({row.Document, row.Key, 1, row.Source, row.Row});
        }
        // The rows live on in the labels: a long run holds them once.
        std::vector<PrintRow>().swap(rows);
        return ordered;
    }
};

std::vector<std::string> FitLines(TextShaperPool& shapers, const std::vector<const JsonValue*>& documents,
                                  const PrintMoment& moment, const DocumentFields::CounterSupplier& counters) {
    std::vector<std::string> lines;
    std::unordered_set<const JsonValue*> seen;
    const TextShaperPool::Lease shaper = shapers.Take();
    for (const JsonValue* document : documents) {
        if (seen.size() >= kTextFitDocuments) break;
        if (!seen.insert(document).second) continue;
        try {
            std::optional<JsonValue> resolved = DocumentFields::Resolve(*document, moment, counters);
            JsonValue checked = resolved ? std::move(*resolved) : *document;
            if (std::optional<JsonValue> grown = TextFit::GrowAuto(checked, shaper.get())) checked = std::move(*grown);
            if (std::optional<JsonValue> shrunk = TextFit::ShrinkFixed(checked, shaper.get())) checked = std::move(*shrunk);
            for (const std::string& problem : TextFit::Problems(checked, *shaper)) {
                if (std::find(lines.begin(), lines.end(), problem) == lines.end()) lines.push_back(problem);
            }
        } catch (const PraloError&) {
        } catch (const InvalidDataError&) {
        } catch (const std::invalid_argument&) {
        }
    }
    return lines;
}

// The rows of a fit and each part's lines and failure, until every part is done.
struct FitParts {
    std::vector<PrintRow> Rows;
    std::vector<std::vector<std::string>> Lines;
    std::vector<std::exception_ptr> Failures;
    std::atomic<size_t> Left{0};
    CompletionSource<> Done;
};

// The parts' lines in part order, each once, once every part is done.
Task<std::vector<std::string>> FitLinesOf(std::shared_ptr<FitParts> parts) {
    co_await parts->Done.Wait();
    std::vector<std::string> lines;
    for (size_t k = 0; k < parts->Lines.size(); ++k) {
        if (parts->Failures[k]) std::rethrow_exception(parts->Failures[k]);
        for (std::string& line : parts->Lines[k]) {
            if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
        }
    }
    co_return lines;
}

// The text-fit problems of the rows, a part on each pool thread (rows of a table made
// there), joined in row order: the lines one check after another would give. Posted now,
// not at the first await: the run reads its table's notes meanwhile.
Task<std::vector<std::string>> FitLinesOnPool(std::shared_ptr<TextShaperPool> shapers, std::vector<PrintRow> rows) {
    auto parts = std::make_shared<FitParts>();
    parts->Rows = std::move(rows);
    const size_t count = parts->Rows.size();
    // A few rows a part at least: each part leases a shaper of its own.
    const size_t n = std::clamp<size_t>(count / 8, 1, Executor::PoolThreads());
    parts->Lines.resize(n);
    parts->Failures.resize(n);
    parts->Left = n;
    const PrintMoment moment = PrintClock::Now();
    const DocumentFields::CounterSupplier counters = ShownCounters();
    for (size_t k = 0; k < n; ++k) {
        Executor::Pool().Post([parts, shapers, moment, counters, k, begin = count * k / n, end = count * (k + 1) / n] {
            try {
                std::deque<JsonValue> made;
                std::vector<const JsonValue*> documents;
                for (size_t i = begin; i < end; ++i) {
                    const PrintRow& row = parts->Rows[i];
                    documents.push_back(row.Document ? row.Document.get() : &made.emplace_back(row.Made()));
                }
                parts->Lines[k] = FitLines(*shapers, documents, moment, counters);
            } catch (...) {
                parts->Failures[k] = std::current_exception();
            }
            if (--parts->Left == 0) parts->Done.SetResult();
        });
    }
    return FitLinesOf(std::move(parts));
}

// Past this many pages a run's page list is made on the pool: 100,000 took the interface
// thread 8 ms.
constexpr size_t kPagesAtOnce = 8'192;

// Made outside a coroutine: GCC 12 mishandles lambdas made inside one.
std::function<PrintPagePlanArray()> SheetPagesOf(double width, double height, size_t count) {
    return [width, height, count] {
        PrintPagePlanArray pages;
        pages.reserve(count);
        for (size_t g = 0; g < count; ++g)
            pages.emplace_back(width, height, "sheet-" + std::to_string(g), 1);
        return pages;
    };
}

}  // namespace

Task<bool> PrintRun::Warn(Context context, std::vector<std::string> lines, std::string id,
                          std::string text, std::string button) {
    if (!context.Owner.Preflight().OutputWarnings) co_return true;
    OutputPreflight::Accepted* accepted = context.Owner.QueueWarnings();
    if (accepted != nullptr) {
        std::erase_if(lines, [&](const std::string& line) { return accepted->contains(line); });
    }
    if (lines.empty()) co_return true;
    Task<bool> asking =
        Dialogs::Confirm(context.Flow, context.Owner.Context(), context.Owner.PrintOwner(), std::move(id),
                         PrintDelivery::WithLines(text, lines), std::move(button), false, std::nullopt);
    const bool yes = co_await std::move(asking);
    if (yes && accepted != nullptr) accepted->insert(lines.begin(), lines.end());
    co_return yes;
}

Task<bool> PrintRun::ConfirmSamples(Context context, std::vector<const JsonValue*> documents) {
    bool columns = false;
    for (const JsonValue* document : documents) {
        for (const JsonValue* variable : DocumentFields::List(*document)) {
            if (DocumentFields::IsColumn(*variable)) columns = true;
        }
    }
    if (!columns) co_return true;
    Task<bool> asking = Dialogs::Confirm(context.Flow, context.Owner.Context(), context.Owner.PrintOwner(),
                                         kSamplesId, "Нет данных для печати. Подключите таблицу.",
                                         "Подключить таблицу", false, std::nullopt);
    if (co_await std::move(asking)) {
        if (PrintHooks::Get().OpenTableConnection) PrintHooks::Get().OpenTableConnection();
    }
    co_return false;
}

std::function<std::vector<int32_t>(int32_t count)> PrintRun::SheetOrder(PrintState& state,
                                                                        const JsonValue& document) {
    if (state.Media != "a4") return {};
    std::vector<JsonValue> templates = state.SheetTemplates ? state.SheetTemplates() : std::vector<JsonValue>{};
    const JsonValue* chosen = PrintGroups::PrintSheetTemplate(templates, state.SheetTemplateId);
    if (chosen == nullptr) return {};
    const JsonValue* id = document.Find("id");
    std::string documentId = id != nullptr && id->IsString() ? id->AsString() : "";
    PrintState* at = &state;
    return [at, documentId, templ = *chosen](int32_t count) {
        SheetPlan& plan = PrintGroups::PlanFor(at->Plan, count, documentId, &templ, at->SheetTurn);
        std::vector<int32_t> order;
        for (const int32_t position : plan.Printed()) order.push_back(plan.Source(position));
        return order;
    };
}

Task<bool> PrintRun::DeliverJob(Context context, std::vector<PrintRow> rows, PrintWindowJob job,
                                std::optional<PrintTarget> target,
                                std::vector<std::vector<int32_t>> groups,
                                std::optional<Paths::Selection> pdf, std::stop_token stop,
                                std::function<bool()> stillCurrent,
                                std::shared_ptr<const JsonValue> document,
                                std::shared_ptr<const TableData> rowsTable) {
    PrintState& state = context.State;
    const bool a4 = state.Media == "a4";
    std::vector<int32_t> labels = PrintDelivery::Expand(rows);
    std::vector<int32_t> printed;
    std::vector<JsonValue> templates = state.SheetTemplates ? state.SheetTemplates() : std::vector<JsonValue>{};
    if (a4) {
        const JsonValue* templ = PrintGroups::PrintSheetTemplate(templates, state.SheetTemplateId);
        const JsonValue* id = document->Find("id");
        SheetPlan& plan = PrintGroups::PlanFor(state.Plan, int64_t(labels.size()),
                                               id != nullptr && id->IsString() ? id->AsString() : "",
                                               templ, state.SheetTurn);
        printed = plan.Printed();
        if (context.RowsLaidOut) {
            if (labels.size() > printed.size()) labels.resize(printed.size());
        } else {
            std::vector<int32_t> rebuilt;
            for (const int32_t position : printed) {
                if (size_t(plan.Source(position)) < labels.size()) rebuilt.push_back(labels[size_t(plan.Source(position))]);
            }
            labels = std::move(rebuilt);
        }
    }
    const std::vector<std::vector<int32_t>> cleaned =
        PrintDelivery::Clean(std::move(groups), static_cast<int32_t>(labels.size()));
    const std::vector<int32_t> order = PrintDelivery::Ordered(cleaned);
    if (order.empty()) throw InvalidDataError(PrintDelivery::kNothing);
    if (!pdf) {
        if (!target) throw InvalidDataError(PrintDelivery::kChoosePrinter);
        if (const std::optional<std::string> reason = PrintBlockFor(
                &*target, state.Media,
                PrintGroups::PrintSheetTemplate(templates, state.SheetTemplateId) != nullptr)) {
            throw InvalidDataError(PrintDelivery::kNotStarted + *reason);
        }
    }
    if (const std::optional<std::string> question = PrintDelivery::LargeQuestion(int64_t(order.size()), bool(pdf))) {
        Task<bool> asking = Dialogs::Confirm(context.Flow, context.Owner.Context(), context.Owner.PrintOwner(),
                                             PrintDelivery::kLargeId, *question,
                                             pdf ? "Сохранить" : "Напечатать", false, std::nullopt);
        if (!co_await std::move(asking)) co_return false;
    }
    // The rows' own table, when they come from one, is the one their notes are about: read
    // again, it took a 100,000-row run a tenth of a second, and a file changed since the rows
    // were read would be noted instead of the rows printed.
    std::shared_ptr<const TableData> noted = std::move(rowsTable);
    // Both table notes read every row of the table: found on the pool, side by side, not in
    // the loop, and asked about after the fit's question. A table at hand is read ahead of
    // the fit's parts, which would otherwise hold every pool thread first.
    using Found = CompletionSource<std::vector<std::string>>::Awaiter;
    std::optional<Found> repeated, empty;
    const bool many = rows.size() > 1;
    const auto note = [&] {
        repeated.emplace(BackgroundNow(std::function<std::vector<std::string>()>(
            [document, table = noted, many] {
                // No source is a shop's until the shop goods come.
                return table && many ? DataNotes::DuplicateBarcodeNotes(*document, *table, false)
                                     : std::vector<std::string>{};
            })));
        empty.emplace(BackgroundNow(std::function<std::vector<std::string>()>(
            [document, table = noted] {
                return table ? DataNotes::EmptyValueNotes(*document, *table) : std::vector<std::string>{};
            })));
        noted.reset();
    };
    if (noted) note();
    // The first distinct labels are checked on the pool, a table's rows made there.
    Task<std::vector<std::string>> checking = [&] {
        std::vector<PrintRow> checked;
        std::set<std::pair<const void*, int32_t>> seen;
        for (const int32_t i : order) {
            if (checked.size() >= kTextFitDocuments) break;
            const PrintRow& row = rows[size_t(labels[size_t(i)])];
            const std::pair<const void*, int32_t> identity =
                row.Document ? std::pair<const void*, int32_t>{row.Document.get(), -1}
                             : std::pair<const void*, int32_t>{row.Source.get(), row.Row};
            if (seen.insert(identity).second) checked.push_back(row);
        }
        return FitLinesOnPool(context.Owner.Shapers(), std::move(checked));
    }();
    if (!repeated) {
        // Else the label's chosen table is read once, while the texts are fitted.
        Task<std::optional<TableData>> notes = NotesTable(context.Owner, *document);
        std::optional<TableData> read = co_await std::move(notes);
        if (read) noted = std::make_shared<const TableData>(std::move(*read));
        note();
    }
    {
        std::vector<std::string> lines = co_await std::move(checking);
        Task<bool> fitting = Warn(context, std::move(lines), kTextFitId,
                                  "Часть текста не напечатается. Продолжить печать?", "Продолжить печать");
        if (!co_await std::move(fitting)) co_return false;
    }
    PrintHooks& hooks = PrintHooks::Get();
    {
        std::vector<std::string> repeats = co_await std::move(*repeated);
        std::vector<std::string> blanks = co_await std::move(*empty);
        if (many) {
            Task<bool> asking = Warn(context, std::move(repeats), kDuplicatesId,
                                     "Одинаковые штрихкоды у разных товаров.\nПродолжить печать?", "Продолжить");
            if (!co_await std::move(asking)) co_return false;
        }
        Task<bool> asking = Warn(context, std::move(blanks), kEmptyId,
                                 "Пустые значения полей.\nПродолжить печать?", "Продолжить печать");
        if (!co_await std::move(asking)) co_return false;
    }
    PrintAdapters::ClearSent();
    if (target) state.LastTarget = target;
    std::shared_ptr<PreparedLabels> prepared = job.Prepared;
    bool result = false;
    if (a4) {
        if (!hooks.PrintOnSheets) throw InvalidDataError(PrintDelivery::kNoSheets);
        SheetPrintRequest request;
        for (size_t k = 0; k < order.size(); ++k) {
            const PrintRow& row = rows[size_t(labels[size_t(order[k])])];
            request.Labels.push_back(prepared && int32_t(k) < prepared->Count()
                                         ? std::make_shared<const JsonValue>(prepared->Daduz(int32_t(k)))
                                     : row.Document ? row.Document
                                                    : std::make_shared<const JsonValue>(row.Made()));
            request.Positions.push_back(printed.at(size_t(order[k])));
        }
        request.Stop = stop;
        request.Pdf = pdf;
        request.Prepared = prepared;
        if (context.Begins) context.Begins();
        Task<bool> sheets = hooks.PrintOnSheets(std::move(request));
        result = co_await std::move(sheets);
    } else {
        std::function<std::vector<PrintRow>()> ordering = RollOrder{std::move(rows), labels, order};
        Task<std::vector<PrintRow>> inOrder = Background(std::move(ordering));
        std::vector<PrintRow> ordered = co_await std::move(inOrder);
        std::vector<int32_t> counts;
        for (const std::vector<int32_t>& group : cleaned) counts.push_back(static_cast<int32_t>(group.size()));
        PrintWindowJob adjusted;
        const PrintWindowJob& effective = PrintWindowJob::For(job, target ? &*target : nullptr, adjusted);
        const PrintSheetOptions options = PrintGroups::SheetOptions(PrintGroups::LabelSize(*document), effective);
        Task<bool> generating = PrintGenerated(context, std::move(ordered), stop, stillCurrent, target,
                                               options, counts, pdf, prepared, {});
        result = co_await std::move(generating);
    }
    if (result) {
        const std::string status = pdf ? "" : PrintAdapters::LastStatus();
        if (!status.empty()) context.Owner.SetStatus(status);
    }
    if (hooks.BuildQueue) hooks.BuildQueue();
    co_return result;
}

Task<bool> PrintRun::PrintSingle(Context context, PrintWindowJob job, std::optional<PrintTarget> target,
                                 std::vector<std::vector<int32_t>> groups,
                                 std::optional<Paths::Selection> pdf) {
    if (context.Owner.OpenLabel() == nullptr) co_return false;
    auto document = std::make_shared<const JsonValue>(context.Owner.PrepareSaveDraft());
    std::stop_source cancel;
    IOutputOwner* owner = &context.Owner;
    const std::string key = owner->ChangeKey();
    std::function<bool()> stillCurrent = [owner, key] {
        return owner->OpenLabel() != nullptr && owner->ChangeKey() == key;
    };
    if (context.State.Media != "a4") {
        Task<bool> samples = ConfirmSamples(context, {document.get()});
        if (!co_await std::move(samples)) co_return false;
    }
    std::vector<PrintRow> rows{{document, "daduz", context.State.Copies}};
    Task<bool> delivering = DeliverJob(context, std::move(rows), std::move(job), std::move(target),
                                       std::move(groups), std::move(pdf), cancel.get_token(),
                                       std::move(stillCurrent), document);
    co_return co_await std::move(delivering);
}

Task<bool> PrintRun::PrintGenerated(Context context, std::vector<PrintRow> rows, std::stop_token stop,
                                    std::function<bool()> stillCurrent,
                                    std::optional<PrintTarget> target,
                                    std::optional<PrintSheetOptions> options,
                                    std::optional<std::vector<int32_t>> groupCounts,
                                    std::optional<Paths::Selection> pdf,
                                    std::shared_ptr<PreparedLabels> prepared,
                                    std::function<void(int32_t)> observer) {
    IOutputOwner& owner = context.Owner;
    if (!stillCurrent()) throw InvalidDataError(std::string(FieldNumbering::kChanged));
    std::vector<int32_t> quantities;
    for (const PrintRow& row : rows) quantities.push_back(std::max(row.Copies, 1));
    IOutputOwner* ownerPtr = &owner;
    const std::vector<PrintRow>* rowsPtr = &rows;
    // Sizes only: every label's scene is built once, on the pool, where its page is drawn.
    // The rows of a source share its label: its size is read once for all of them.
    Task<PreparedSourcePrint> planning = PrintSourcePlan::Build(
        quantities,
        [rowsPtr, last = static_cast<const JsonValue*>(nullptr), size = DaduzSize{}](int32_t index) mutable {
            const JsonValue& shape = (*rowsPtr)[size_t(index)].Shape();
            if (&shape != last) {
                size = PrintGroups::LabelSize(shape);
                last = &shape;
            }
            return PrintSourcePlan::PageSize{size.Width, size.Height};
        },
        stop);
    const PreparedSourcePrint plan = co_await std::move(planning);
    const std::vector<int32_t>& sources = *plan.SourceIndices();
    const int32_t pages = static_cast<int32_t>(sources.size());
    if (!prepared) {
        // Dated and numbered on the pool: a table's rows are made there, and only the
        // numbers stay, not the documents.
        std::shared_ptr<FieldNumbering> numbering(OutputNumbering::NewNumbering(false, {}).release());
        Task<std::shared_ptr<PreparedLabels>> preparing = PreparedLabels::PrepareOnPool(
            std::make_shared<const std::vector<PrintRow>>(std::move(rows)), sources, std::move(numbering),
            PrintClock::Now(), stop);
        prepared = co_await std::move(preparing);
    }
    if (prepared->Count() != pages || !stillCurrent()) {
        throw InvalidDataError(std::string(FieldNumbering::kChanged));
    }
    FieldNumbering& numbering = *prepared->Numbering;
    const bool physical = target.has_value() && !pdf;
    numbering.SetPrinter(target ? target->Printer.DisplayName : "");
    numbering.SetPhysical(physical);
    // A PDF carries its target too (the window's printer): its numbers are asked about as
    // every file's are; only a run straight to a printer asks nothing.
    if (numbering.Any() && (!physical || !numbering.Shortage().empty())) {
        Task<bool> pooling = OutputWork::PoolActiveOnPool();
        const bool pooled = co_await std::move(pooling);
        // A PDF is asked about as a file export: "Напечатать" saved a file.
        Task<bool> confirming = OutputNumbering::ConfirmNumbers(
            context.Flow.WithStop(stop), owner.Context(), owner.PrintOwner(), numbering, pdf.has_value(), pooled,
            [ownerPtr](UiWindow& window) { ownerPtr->ShowHonestCodes(window); });
        if (!co_await std::move(confirming)) co_return false;
    }
    const DaduzSize first = PrintGroups::LabelSize(prepared->Template(0));
    int32_t dpi = 0;
    if (target && target->Direct) {
        dpi = PrintTarget::Route(*target, first.Width, first.Height).Profile.Dpi;
    } else if (!target && !pdf) {
        DaduzPrinterRoute::Sizes sizes;
        for (const PrintPagePlan& page : plan.Plan().Pages()->Value()) sizes.emplace_back(page.WidthMM(), page.HeightMM());
        if (std::optional<DaduzPrinterRoute> route = PrintAdapters::FindRoute(sizes)) dpi = route->Profile.Dpi;
    }
    {
        // The labels are made for the check a slice at a time, not all held at once.
        const OutputPreflight::Settings settings = owner.Preflight();
        Task<bool> checking = OutputPreflight::Many(
            context.Flow.WithStop(stop), owner.Context(), owner.PrintOwner(), size_t(pages),
            [prepared](size_t i) { return prepared->Daduz(int32_t(i)); },
            dpi >= 1 ? std::optional<int32_t>(dpi) : std::nullopt, true, settings,
            OutputWork::PoolIssues(owner.Shapers()), owner.QueueWarnings());
        if (!co_await std::move(checking) || !stillCurrent()) co_return false;
    }
    // The last question was answered: the labels go out from here.
    if (context.Begins) context.Begins();
    const int32_t printerDots = dpi;
    NumberedPrint::UsedCodes used = [prepared](int32_t n) {
        return std::function<int64_t(const std::string&)>(
            [prepared, n](const std::string& id) { return prepared->Handed(n, id); });
    };
    NumberedPrint::Hooks hooks;
    hooks.RefreshCounterView = [ownerPtr] { ownerPtr->RefreshCounterView(); };
    int64_t countSum = 0;
    if (groupCounts) countSum = std::accumulate(groupCounts->begin(), groupCounts->end(), int64_t{0});
    if ((target || pdf) && options && groupCounts && countSum == pages) {
        // Each page's labels and its first label, shared by the functions below: a run
        // copies them for every job, and a long run has a page a label.
        const auto counts = std::make_shared<const std::vector<int32_t>>(*groupCounts);
        std::vector<int32_t> starts{0};
        starts.reserve(counts->size() + 1);
        for (const int32_t c : *counts) starts.push_back(starts.back() + c);
        const auto offsets = std::make_shared<const std::vector<int32_t>>(std::move(starts));
        if (numbering.ExportsMarks()) {
            std::vector<int32_t> cells;
            for (const int32_t c : *counts) {
                for (int32_t k = 0; k < c; ++k) cells.push_back(k);
            }
            numbering.SetSheet(HostJsonShape<PrintSheetOptions>::Entry().Tree(*options), std::move(cells));
        }
        const auto [pageW, pageH] = options->PageMm();
        std::function<PrintPagePlanArray()> paging = SheetPagesOf(pageW, pageH, counts->size());
        PrintPagePlanArray sheetPages;
        if (counts->size() > kPagesAtOnce) {
            Task<PrintPagePlanArray> made = Background(std::move(paging));
            sheetPages = co_await std::move(made);
        } else {
            sheetPages = paging();
        }
        const PrintSheetOptions sheetOptions = *options;
        // Taken here, so that the pages may be composed on the worker pool, each with a
        // shaper of its own.
        std::shared_ptr<TextShaperPool> shapers = owner.Shapers();
        const OutputScene::Builder builder = owner.SceneBuilder();
        // Only a sheet printer's pages read their digest: a PDF page and a label printer's
        // commands are not made for one, and its digest was a seventh of a label run's work.
        const bool digested = !pdf && !(target && target->Direct);
        auto compose = [shapers, builder, prepared, offsets, counts, sheetOptions, printerDots,
                        digested](int32_t g) {
            std::vector<Scene> scenes;
            std::string digests;
            for (int32_t i = (*offsets)[size_t(g)]; i < (*offsets)[size_t(g)] + (*counts)[size_t(g)]; ++i) {
                scenes.push_back(LabelScene(*shapers, builder, prepared->Daduz(i), printerDots));
                if (!digested) continue;
                if (!digests.empty()) digests += "|";
                digests += scenes.back().Digest();
            }
            OperationBudget budget;
            Scene page = PrintPageLayout::Compose(scenes, sheetOptions, &budget, digests, 0);
            for (Scene& scene : scenes) scene.Dispose();
            return page;
        };
        if (pdf) {
            Task<bool> writing = WritePdf(prepared->Numbering, *pdf, static_cast<int32_t>(counts->size()), compose, stop);
            co_return co_await Numbered(owner, numbering, std::move(writing));
        }
        PrintAdapters::Run run;
        run.Target = *target;
        run.Plan = SoftwarePrintPlan(Shared<PrintPagePlanArray>(std::move(sheetPages)), "100%", 0, "daduz");
        run.PageScene = compose;
        run.PagesOnPool = true;
        run.Token = stop;
        run.StillCurrent = stillCurrent;
        FieldNumbering* numberingPtr = &numbering;
        run.Sending = [numberingPtr, offsets](int32_t last) {
            numberingPtr->Attempt((*offsets)[size_t(std::clamp<int32_t>(last, 0, int32_t(offsets->size()) - 1))]);
        };
        DirectPrintProgress::Ui ui = context.Ui;
        NumberedPrint::Send send = [ui, run, counts](NumberedPrint::Progress progress) mutable {
            run.Progress = [progress, counts](int32_t p) { progress(NumberedPrint::SheetLabels(*counts, p)); };
            return PrintAdapters::Send(ui, run);
        };
        Task<bool> printing = NumberedPrint::Run(numbering, physical, std::move(send), used, {}, hooks);
        co_return co_await std::move(printing);
    }
    std::shared_ptr<TextShaperPool> shapers = owner.Shapers();
    const OutputScene::Builder builder = owner.SceneBuilder();
    PdfPipeline::PageFactory labelPage = [shapers, builder, prepared, printerDots](int32_t i) {
        return LabelScene(*shapers, builder, prepared->Daduz(i), printerDots);
    };
    if (pdf) {
        // A label a page, without the sheet options of the window's job.
        Task<bool> writing = WritePdf(prepared->Numbering, *pdf, pages, std::move(labelPage), stop);
        co_return co_await Numbered(owner, numbering, std::move(writing));
    }
    PrintAdapters::Run run;
    if (target) run.Target = *target;
    run.Plan = plan.Plan();
    run.PageScene = std::move(labelPage);
    run.PagesOnPool = true;
    run.Token = stop;
    run.StillCurrent = stillCurrent;
    FieldNumbering* numberingPtr = &numbering;
    run.Sending = [numberingPtr](int32_t last) { numberingPtr->Attempt(last); };
    DirectPrintProgress::Ui ui = context.Ui;
    const bool direct = target.has_value();
    NumberedPrint::Send send = [ui, run, direct](NumberedPrint::Progress progress) mutable {
        run.Progress = progress;
        return direct ? PrintAdapters::Send(ui, run) : PrintAdapters::Show(ui, run, true);
    };
    Task<bool> printing = NumberedPrint::Run(numbering, physical, std::move(send), used, observer, hooks);
    co_return co_await std::move(printing);
}

}  // namespace daduz
