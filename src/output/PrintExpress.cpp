/*
 * Builds the print window's input for the open label and the check that tells whether that input
 * still matches the label. Input first refreshes the tables the label uses, then takes a draft of
 * the label and, when its source has rows, fills it with the current row. The callbacks it stores
 * share that one document, so preview, scene and delivery work on the same content. The callbacks
 * also keep a bare pointer or reference to the owner, which therefore has to outlive them.
 */
#include "output/PrintExpress.h"

#include "core/base/Errors.h"
#include "datapanel/DataPanelState.h"
#include "output/IOutputOwner.h"
#include "output/OutputData.h"
#include "output/OutputPreviews.h"
#include "output/OutputRows.h"
#include "output/OutputTables.h"
#include "render/text/TextShaperPool.h"

namespace daduz {

namespace {

// The table functions take a list of documents; this makes a list of the one label.
std::vector<JsonValue> One(const JsonValue& document) {
    return {document};
}

// A missing id or one that is not a string gives an empty text, not an error.
std::string LabelId(const JsonValue& document) {
    const JsonValue* id = document.Find("id");
    return id != nullptr && id->IsString() ? id->AsString() : "";
}

// Pictures and scenes of the label the window asks for, counters moved by the position.
void Drawn(PrintWindowInput& input, IOutputOwner& owner, std::shared_ptr<const JsonValue> filled) {
    // The callbacks run after this function has returned: they hold the owner by pointer and the
    // document by shared ownership. Their first argument goes unused, since the window has a
    // single label. Each call leases its own shaper for as long as it draws.
    IOutputOwner* o = &owner;
    input.Preview = [o, filled](int32_t, int32_t position) -> std::optional<PreviewPicture> {
        const TextShaperPool::Lease shaper = o->Shapers()->Take();
        return OutputPreviews::RenderPreview(*filled, position, *shaper, o->SceneBuilder());
    };
    input.SceneOf = [o, filled](int32_t, int32_t position) -> std::optional<Scene> {
        const TextShaperPool::Lease shaper = o->Shapers()->Take();
        return OutputPreviews::PreviewScene(*filled, position, *shaper, o->SceneBuilder());
    };
}

}  // namespace

// The change key, source ids and table version are recorded now, when the check is made; each
// later run of the check compares the owner's state at that time with this record.
std::function<Task<bool>()> PrintExpress::CurrentPreview(IOutputOwner& owner) {
    IOutputOwner* o = &owner;
    const std::string key = owner.ChangeKey();
    const JsonValue* open = owner.OpenLabel();
    std::vector<std::string> ids;
    std::string version;
    if (open != nullptr) {
        ids = OutputTables::OutputSourceIds(owner.Data(), One(*open));
        version = OutputTables::OutputVersion(owner.Data(), ids);
    }
    return [o, key, ids, version]() -> Task<bool> {
        // The coroutine is a lambda without captures that takes its values as parameters.
        // Parameters are copied into the coroutine's frame, while captures would stay in the
        // closure object, which may be gone when the coroutine resumes after polling.
        return [](IOutputOwner* o, std::string key, std::vector<std::string> ids, std::string version) -> Task<bool> {
            // Polling comes before the comparison so that the version is read after it. A label
            // without sources has nothing to poll.
            if (!ids.empty()) {
                Task<void> polling = OutputTables::PollOutputFiles(o->Data(), ids);
                co_await std::move(polling);
            }
            // The label is asked for again here because it may have been closed or changed while
            // the polling was awaited.
            co_return o->OpenLabel() != nullptr && o->ChangeKey() == key &&
                OutputTables::OutputVersion(o->Data(), ids) == version;
        }(o, key, ids, version);
    };
}

Task<std::optional<PrintWindowInput>> PrintExpress::Input(PrintRun::Context context) {
    IOutputOwner& owner = context.Owner;
    const JsonValue* open = owner.OpenLabel();
    if (open == nullptr) co_return std::nullopt;
    IOutputData& data = owner.Data();
    if (OutputTables::UsesTables(*open, false, std::nullopt)) {
        const std::string key = owner.ChangeKey();
        IOutputOwner* o = &owner;
        Task<bool> refreshing = OutputTables::RefreshOutputTables(
            FlowContext{}, owner.Context(), owner.PrintOwner(), data,
            [o, key] { return o->OpenLabel() != nullptr && o->ChangeKey() == key; }, One(*open),
            owner.AcceptedTables());
        if (!co_await std::move(refreshing)) co_return std::nullopt;
        // The label may have closed during the wait. The pointer taken before it is not used from
        // here on; the document comes from a new draft.
        if (owner.OpenLabel() == nullptr) co_return std::nullopt;
    }
    auto document = std::make_shared<const JsonValue>(owner.PrepareSaveDraft());
    // Set before the callbacks below copy the context, so that a delivery sees roll media and one
    // copy.
    context.State.Media = "roll";
    context.State.Copies = 1;
    PrintWindowInput input;
    input.Doc = document;
    input.Express = true;
    input.RowName = [](int32_t) { return std::string(); };
    const std::optional<JsonValue> source =
        DataPanelState::ChosenSource(data.Sources(LabelId(*document)), data.Library());
    std::optional<TableData> table;
    if (source) {
        Task<std::optional<TableData>> reading = data.ReadTableAsync(*source, *document);
        table = co_await std::move(reading);
    }
    // A table without rows is treated like no table: the label is printed as it stands.
    if (table && !table->Rows().empty()) {
        const int32_t row = data.CurrentRow(*document, *table);
        JsonValue filled = OutputRows::OutputRow(*document, *table, row);
        auto shared = std::make_shared<const JsonValue>(std::move(filled));
        // The row is chosen once, here. Moving to another row while the window is open does not
        // change what it shows or prints.
        input.DaduzRows = {row};
        Drawn(input, owner, shared);
        input.Row = [shared](int32_t) -> std::optional<JsonValue> { return *shared; };
        // The shown row: the filled label, one copy a label of the window's groups.
        input.Deliver = [context, shared](PrintWindowJob job, std::optional<PrintTarget> target,
                                          PrintGroupList groups,
                                          std::optional<Paths::Selection> pdf) -> Task<bool> {
            IOutputOwner* o = &context.Owner;
            // The key is read when the delivery starts, not when the window was built, so this
            // test covers changes made during the delivery; changes before it are the matter of
            // CurrentPreview.
            const std::string key = o->ChangeKey();
            std::function<bool()> still = [o, key] { return o->OpenLabel() != nullptr && o->ChangeKey() == key; };
            std::vector<PrintRow> rows{{shared, "daduz", 1}};
            return PrintRun::DeliverJob(context, std::move(rows), std::move(job), std::move(target),
                                        std::move(groups), std::move(pdf), {}, std::move(still), shared);
        };
    } else {
        // A row of −1 marks a label that no table row fills.
        input.DaduzRows = {-1};
        Drawn(input, owner, document);
        input.Deliver = [context](PrintWindowJob job, std::optional<PrintTarget> target, PrintGroupList groups,
                                  std::optional<Paths::Selection> pdf) {
            return PrintRun::PrintSingle(context, std::move(job), std::move(target), std::move(groups),
                                         std::move(pdf));
        };
    }
    co_return input;
}

}  // namespace daduz
