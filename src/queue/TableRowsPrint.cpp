#include "queue/TableRowsPrint.h"

#include <algorithm>
#include <ctime>
#include <stop_token>
#include <utility>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/Guid.h"
#include "core/document/DocumentValues.h"
#include "core/json/JsonOwnCopy.h"
#include "data/BatchPreparation.h"
#include "data/TableJoin.h"
#include "datapanel/DataPanelState.h"
#include "datapanel/FieldUsers.h"
#include "datapanel/GtinColumns.h"
#include "editor/DocumentSession.h"
#include "output/IOutputOwner.h"
#include "output/OutputData.h"
#include "output/OutputPreparation.h"
#include "output/OutputPreviews.h"
#include "output/OutputRows.h"
#include "queue/QueueSendRules.h"
#include "render/text/TextShaperPool.h"

namespace daduz {

namespace {

// Rows' documents let go together, on a worker.
constexpr size_t kPreparedTogether = 512;

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// The label filled with a row for a picture; the label itself for -1 or a row that cannot
// be filled.
JsonValue Filled(const JsonValue& document, const TableData& table, int32_t row) {
    if (row < 0)
        return document;
    try {
        return OutputRows::OutputRow(document, table, row);
    } catch (const InvalidDataError&) {
        return document;
    }
}

// The copies of the run's rows, planned on the worker pool: 100,000 rows took 8 ms on the
// interface thread. Of the choices it holds what counts copies, copied: the print screen may
// change them meanwhile.
struct RowsPlanning {
    PrintChoices counting;
    std::shared_ptr<const TableData> table;
    std::vector<int32_t> rows;

    static PrintChoices Counting(const PrintChoices& choices) {
        PrintChoices counting;
        counting.CopiesMode = choices.CopiesMode;
        counting.CopiesColumn = choices.CopiesColumn;
        counting.Repeat = choices.Repeat;
        if (choices.CopiesMode == "row")
            counting.RowCopies = choices.RowCopies;
        return counting;
    }
    PrintRowsPlan operator()() const { return TableRowsPlan::RowsPlan(counting, *table, rows); }
};

// The run's labels, one a row in print order: on sheets each with its document kept (its
// row's GTIN put in), otherwise made by `made` when drawn.
struct RowLabels {
    std::vector<int32_t> quantities;
    std::vector<JsonValue> kept;
    bool sheets = false;
    std::shared_ptr<const PrintRowSource> made;
    int32_t gtinColumn = -1;
    std::shared_ptr<const TableData> table;
    std::vector<int32_t> runRows;

    std::vector<PrintRow> operator()() {
        std::vector<PrintRow> labels;
        labels.reserve(quantities.size());
        for (size_t i = 0; i < quantities.size(); ++i) {
            if (!sheets) {
                labels.push_back({nullptr, "daduz", quantities[i], made, int32_t(i)});
                continue;
            }
            JsonValue filled = gtinColumn >= 0
                                   ? OutputRows::WithRowGtin(
                                         kept[i], GtinColumns::RowGtin(*table, runRows[i], gtinColumn))
                                   : std::move(kept[i]);
            labels.push_back(
                {std::make_shared<const JsonValue>(std::move(filled)), "daduz", quantities[i]});
        }
        return labels;
    }
};

}  // namespace

std::string TableRowsPrint::Progress(int32_t done, int32_t total) {
    return "Подготовлено " + std::to_string(done) + " из " + std::to_string(total);
}

PrintWindowInput TableRowsPrint::TableInput(PrintRun::Context context,
                                            std::shared_ptr<const JsonValue> document,
                                            std::shared_ptr<const JsonValue> source,
                                            std::shared_ptr<const TableData> table,
                                            std::shared_ptr<PrintChoices> choices,
                                            const TableInputRows& rows,
                                            std::shared_ptr<QueueRunReport> report) {
    PrintWindowInput input;
    input.Doc = document;
    input.DaduzRows = rows.labels;
    input.SelectedRows = choices->Selected;
    input.RowName = [table](int32_t row) -> std::string {
        if (row < 0)
            return "";
        return FieldUsers::Article(TableJoin::RowValues(*table, row)).value_or("");
    };
    IOutputOwner* owner = &context.Owner;
    input.Preview = [owner, document, table](int32_t row,
                                             int32_t position) -> std::optional<PreviewPicture> {
        const TextShaperPool::Lease shaper = owner->Shapers()->Take();
        return OutputPreviews::RenderPreview(Filled(*document, *table, row), position, *shaper,
                                             owner->SceneBuilder());
    };
    input.SceneOf = [owner, document, table](int32_t row, int32_t position) -> std::optional<Scene> {
        const TextShaperPool::Lease shaper = owner->Shapers()->Take();
        return OutputPreviews::PreviewScene(Filled(*document, *table, row), position, *shaper,
                                            owner->SceneBuilder());
    };
    input.Row = [document, table](int32_t row) -> std::optional<JsonValue> {
        if (row < 0)
            return *document;
        return OutputRows::OutputRow(*document, *table, row);
    };
    std::vector<int32_t> printable = rows.printable;
    PrintRun::Context delivery = context;
    delivery.RowsLaidOut = rows.laidOut;
    input.Deliver = [context = delivery, document, source, table, choices, printable, report](
                        PrintWindowJob job, std::optional<PrintTarget> target, PrintGroupList groups,
                        std::optional<Paths::Selection> pdf) {
        return PrintRows(context, document, source, table, choices, printable, std::move(job),
                         std::move(target), std::move(groups), std::move(pdf), report);
    };
    return input;
}

std::optional<PrintWindowInput> TableRowsPrint::QueueInput(
    PrintRun::Context context, const QueueDaduz& entry, const std::optional<std::set<int32_t>>& rows) {
    // A tab's entry whose label is filled from its table prints the tab's row; a tab's label
    // without one (no table, or a table without rows) prints as a document.
    if (!entry.Choices || !QueueSendRules::PrintsRow(entry))
        return std::nullopt;
    IOutputOwner& owner = context.Owner;
    const JsonValue* open = owner.OpenLabel();
    if (open == nullptr)
        return std::nullopt;
    IOutputData& data = owner.Data();
    const JsonValue* id = open->Find("id");
    const std::optional<JsonValue> source = DataPanelState::ChosenSource(
        data.Sources(id != nullptr && id->IsString() ? id->AsString() : ""), data.Library());
    if (!source)
        return std::nullopt;
    std::optional<TableData> read = data.ReadTable(*source, *open);
    if (!read)
        return std::nullopt;
    auto table = std::make_shared<const TableData>(std::move(*read));
    // On sheets the labels are laid out once, here: the list, the preview and the range
    // follow the sheet plan, and the delivery prints them as given.
    const TableInputRows labels = QueueSendRules::TableRows(*entry.Choices, *table, entry, rows,
                                                            PrintRun::SheetOrder(context.State, *open));
    // A run's job stops when the seller stops the run, between two of its printer jobs, and
    // tells the run what the printer took.
    std::shared_ptr<QueueRunReport> report;
    // Only the job the run's send builds first: a reprint built while the run's job is at
    // the printer is neither stopped with the run nor counted in its report.
    if (QueueRunControl* run = QueueRunControl::Current(); run && !run->Report()->claimed) {
        run->Report()->claimed = true;
        context.Flow = context.Flow.WithStop(run->Stop());
        context.Ui.Totals = std::make_shared<DirectPrintProgress::Handed>();
        context.Begins = QueueRunControl::Beginning();
        report = run->Report();
    }
    return TableInput(context, std::make_shared<const JsonValue>(*open),
                      std::make_shared<const JsonValue>(*source), table, entry.Choices, labels,
                      std::move(report));
}

Task<bool> TableRowsPrint::PrintRows(PrintRun::Context context,
                                     std::shared_ptr<const JsonValue> document,
                                     std::shared_ptr<const JsonValue> source,
                                     std::shared_ptr<const TableData> table,
                                     std::shared_ptr<PrintChoices> choices,
                                     std::vector<int32_t> rows, PrintWindowJob job,
                                     std::optional<PrintTarget> target, PrintGroupList groups,
                                     std::optional<Paths::Selection> pdf,
                                     std::shared_ptr<QueueRunReport> report) {
    IOutputOwner* owner = &context.Owner;
    // The copies and the run's rows first: a problem or nothing to print stops before any
    // document is made.
    std::function<PrintRowsPlan()> planning =
        RowsPlanning{RowsPlanning::Counting(*choices), table, std::move(rows)};
    Task<PrintRowsPlan> planned = Background(std::move(planning));
    PrintRowsPlan plan = co_await std::move(planned);

    BatchRequest request;
    request.Table = *table;
    request.Template = *document;
    request.Title = source ? owner->Data().SourceName(*source) : std::string();
    for (const std::string& id : TableRowsPlan::SkipMappings(*document))
        request.Bindings[id] = "skip";
    request.QuantityMode = "row";
    request.FixedQuantity = "1";
    request.Tag = "redesign";
    request.RowDaduz = [table](int32_t row) -> std::optional<std::string> {
        return TableRowsPlan::RowTitle(*table, row);
    };

    // The run's own stop: the rows' preparation and the delivery end with it.
    const std::stop_token stop = context.Flow.Stop();
    BatchCallbacks callbacks;
    callbacks.sameContext = [] { return true; };
    callbacks.encodeBarcode = [](JsonValue& element) { DocumentSession::CheckBarcode(element); };
    callbacks.validateDocument = [](const JsonValue& filled) {
        DocumentValues::Validate(filled, [](const JsonValue&) {});
    };
    // The print road's preflight looks at every label's barcodes with its numbers in, before
    // anything prints: looking at the rows' here as well drew each barcode twice.
    callbacks.barcodeErrors = [](const JsonValue&) { return std::vector<std::string>{}; };
    callbacks.onPool = true;
    callbacks.nextId = [] { return Guid::New().Hyphenated(); };
    callbacks.modifiedAt = [] { return UtcNow(); };
    // The rows are checked in one pass, the pool kept busy throughout, and their documents
    // let go as they come: the run holds rows, and each label's document is made again, the
    // same, where it is numbered and drawn.
    const size_t total = plan.runRows.size();
    // Labels on sheets are laid out from their documents: those are kept, made on the pool.
    const bool sheets = context.State.Media == "a4";
    struct Taken {
        std::vector<int32_t> quantities;
        std::vector<JsonValue> kept, done;
    };
    auto taken = std::make_shared<Taken>();
    taken->quantities.reserve(total);
    callbacks.take = [taken, sheets](BatchItem&& item) {
        taken->quantities.push_back(item.Quantity);
        if (sheets) {
            taken->kept.push_back(std::move(item.Document));
            return;
        }
        taken->done.push_back(std::move(item.Document));
        if (taken->done.size() < kPreparedTogether)
            return;
        // Let go on a worker, as they were made.
        Executor::Pool().Post([done = std::move(taken->done)] {});
        taken->done.clear();
    };
    callbacks.progress = [owner, total](int32_t done, int32_t) {
        owner->SetStatus(Progress(done, int32_t(total)));
    };
    {
        BatchRequest all = request;
        all.Rows = plan.runRows;
        all.RowQuantities = std::move(plan.copies);
        Task<BatchResult> preparing = BatchPreparation::PrepareAsync(std::move(all), stop, std::move(callbacks));
        (void)co_await std::move(preparing);
    }
    Executor::Pool().Post([done = std::move(taken->done)] {});
    std::vector<int32_t> quantities = std::move(taken->quantities);
    std::vector<JsonValue> kept = std::move(taken->kept);
    owner->SetStatus("");
    // The copies are in the quantities now: a long run does not hold them twice.
    std::map<int32_t, std::string>().swap(plan.copies);

    const int32_t gtinColumn = OutputRows::RowGtinIndex(*document, *table);
    if (gtinColumn >= 0)
        TableRowsPlan::RequireGtinMatch(quantities.size(), plan.runRows.size());
    // The job lays each row's copies out in turn, in the rows' order; printed last page
    // first, what the printer took is the end of the rows, and none is told.
    std::optional<std::vector<QueueRunReport::Laid>> laid;
    if (report && context.Ui.Totals && quantities.size() == plan.runRows.size() &&
        job.SheetOrder != "reverse") {
        laid.emplace();
        laid->reserve(quantities.size());
        for (size_t i = 0; i < quantities.size(); ++i)
            laid->push_back({plan.runRows[i], quantities[i]});
    }
    // Each row's document keeps one id and time however often it is made.
    // Kept as their bytes, a long run's texts made only when a document is.
    auto ids = std::make_shared<std::vector<Guid>>();
    ids->reserve(total);
    for (size_t i = 0; i < total; ++i) ids->push_back(Guid::New());
    auto held = std::make_shared<const BatchRequest>(std::move(request));
    auto made = std::make_shared<PrintRowSource>();
    made->Label = document;
    // The preparation above checked every row's barcodes and document; a row made again is
    // the same document, so its checks are not paid again for every making.
    // Each drawing thread fills its own copy of the label, as the preparation does.
    auto own = std::make_shared<JsonThreadCopies<int>>();
    made->Make = [held, own, ids, modified = UtcNow(), runRows = plan.runRows, gtinColumn, table](int32_t k) {
        const int32_t row = runRows.at(size_t(k));
        JsonValue filled = BatchRules::Generate(
            *held, own->Of(0, held->Template), row, [](JsonValue&) {}, [](const JsonValue&) {},
            [&] { return ids->at(size_t(k)).Hyphenated(); }, [&] { return modified; });
        // Returned by name: through a conditional, every row made was copied once more.
        if (gtinColumn < 0)
            return filled;
        return OutputRows::WithRowGtin(filled, GtinColumns::RowGtin(*table, row, gtinColumn));
    };
    // The label as it was when its rows were prepared.
    const std::string key = owner->ChangeKey();
    // Listed on the worker pool: the entries of 100,000 labels held the window for 8 ms.
    std::function<std::vector<PrintRow>()> listing =
        RowLabels{std::move(quantities), std::move(kept), sheets, made, gtinColumn, table,
                  plan.runRows};
    Task<std::vector<PrintRow>> listed = Background(std::move(listing));
    std::vector<PrintRow> labels = co_await std::move(listed);

    std::function<bool()> stillCurrent = [owner, key] {
        return owner->OpenLabel() != nullptr && owner->ChangeKey() == key;
    };
    std::shared_ptr<DirectPrintProgress::Handed> totals = context.Ui.Totals;
    Task<bool> delivering =
        PrintRun::DeliverJob(context, std::move(labels), std::move(job), std::move(target),
                             std::move(groups), std::move(pdf), stop,
                             std::move(stillCurrent), document, table);
    bool delivered = false;
    std::exception_ptr failure;
    try {
        delivered = co_await std::move(delivering);
    } catch (...) {
        failure = std::current_exception();
    }
    // Told however the job ended: a failure after its first printer jobs printed them too.
    if (laid && totals) {
        report->laid = std::move(laid);
        report->handed = totals->Sent();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return delivered;
}

}  // namespace daduz
