#include "queue/QueueRunPrepare.h"

#include <memory>
#include <set>
#include <utility>

#include "output/OutputJson.h"
#include "output/OutputNumbering.h"
#include "output/OutputWork.h"
#include "output/PreparedLabels.h"
#include "output/PrintRun.h"
#include "queue/QueueRunFlow.h"

namespace daduz {

namespace {

Task<bool> CheckTables(IOutputOwner* output, UiWindow* owner, std::function<bool()> stillCurrent,
                       std::vector<JsonValue> documents, OutputTables::Accepted* accepted) {
    if (documents.empty())
        co_return true;
    Task<bool> checking =
        OutputTables::RefreshOutputTables(FlowContext{}, output->Context(), *owner, output->Data(),
                                          stillCurrent, std::move(documents), accepted);
    const bool checked = co_await std::move(checking);
    co_return checked && stillCurrent();
}

// The entries were made from their tables when the start was pressed; a table read again
// since (while a question waited for the user) would print their old rows.
bool EntriesCurrent(IOutputOwner* output, const QueueRunRules::Entries& entries) {
    // The rows of one table share its record and come together: each record is asked once.
    std::set<const JsonValue*> seen;
    const JsonValue* last = nullptr;
    for (const QueueDaduz& entry : *entries) {
        const JsonValue* source = entry.Source.get();
        if (source == nullptr || source == last || !seen.insert(source).second)
            continue;
        last = source;
        const std::string id = output::TextOf(*source, "id");
        if (OutputTables::OutputVersion(output->Data(), {id}) !=
            id + ":" + output::TextOf(*source, "sha256"))
            return false;
    }
    return true;
}

Task<bool> TablesAndEntries(Task<bool> checking, IOutputOwner* output, QueueRunRules::Entries entries) {
    const bool checked = co_await std::move(checking);
    co_return checked && EntriesCurrent(output, entries);
}

// The codes the run lacks, asked about with what the shared pool can cover.
Task<bool> ConfirmShortage(IOutputOwner* output, UiWindow* owner,
                           std::shared_ptr<FieldNumbering> numbering) {
    Task<bool> pooling = OutputWork::PoolActiveOnPool();
    const bool pooled = co_await std::move(pooling);
    Task<bool> confirming = OutputNumbering::ConfirmNumbers(
        FlowContext{}, output->Context(), *owner, *numbering, false, pooled,
        [output](UiWindow& window) { output->ShowHonestCodes(window); });
    co_return co_await std::move(confirming);
}

// The run's snapshot, made on the worker pool: a long run's labels and numbers held the
// window for as long as they took. Labels held by reference print the rows of the tables as
// they were before the making: a table changed meanwhile makes the run's first send refuse.
Task<bool> SnapshotOnPool(std::shared_ptr<QueueRunPages> candidate, QueueState state,
                          std::shared_ptr<const std::vector<QueueDaduz>> entries, IOutputOwner* output,
                          std::vector<std::string> ids) {
    const std::string version = OutputTables::OutputVersion(output->Data(), ids);
    std::function<QueueRunPages()> making = [state = std::move(state), entries] {
        return RunPages::Of(state, *entries, PrintRun::PrepareLabels);
    };
    Task<QueueRunPages> made = Background(std::move(making));
    *candidate = co_await std::move(made);
    if (candidate->labels->ByReference()) {
        candidate->current = [output, ids, version] {
            return OutputTables::OutputVersion(output->Data(), ids) == version;
        };
    }
    const FieldNumbering* numbering = candidate->labels->Numbering.get();
    co_return numbering != nullptr && !numbering->Shortage().empty();
}

}  // namespace

Task<std::optional<QueueRunPages>> QueueRunPrepare::Prepare(IOutputOwner* output, UiWindow* owner,
                                                            QueueState state,
                                                            QueueRunRules::Entries entries,
                                                            std::function<bool()> stillCurrent,
                                                            OutputTables::Accepted* accepted) {
    // Each distinct label once: the rows of a table share their tab's, and the checks read
    // only its sources.
    std::vector<JsonValue> labels;
    std::vector<JsonValue> tabled;
    std::set<const JsonValue*> seen;
    const JsonValue* last = nullptr;
    for (const QueueDaduz& entry : *entries) {
        // A table's rows come together: their label is looked up once.
        if (!entry.Doc || entry.Doc.get() == last)
            continue;
        last = entry.Doc.get();
        if (!seen.insert(last).second)
            continue;
        labels.push_back(*entry.Doc);
        if (OutputTables::UsesTables(*entry.Doc, false, std::nullopt))
            tabled.push_back(*entry.Doc);
    }
    const std::vector<std::string> ids = OutputTables::OutputSourceIds(output->Data(), labels);
    auto candidate = std::make_shared<QueueRunPages>();
    auto accepted_pages = std::make_shared<std::optional<QueueRunPages>>();
    QueueRunFlow::PrepareHooks hooks;
    hooks.version = [output, ids] { return OutputTables::OutputVersion(output->Data(), ids); };
    hooks.refreshTables = [output, owner, stillCurrent, tabled, accepted, entries] {
        return TablesAndEntries(CheckTables(output, owner, stillCurrent, tabled, accepted), output,
                                entries);
    };
    hooks.snapshotLacksCodes = [candidate, state, entries, output, ids] {
        return SnapshotOnPool(candidate, state, entries, output, ids);
    };
    hooks.confirmNumbers = [output, owner, candidate] {
        return ConfirmShortage(output, owner, candidate->labels->Numbering);
    };
    hooks.accept = [candidate, accepted_pages] { *accepted_pages = std::move(*candidate); };
    hooks.drop = [] {};
    Task<bool> preparing = QueueRunFlow::Prepare(std::move(hooks));
    if (!co_await std::move(preparing))
        co_return std::nullopt;
    co_return std::move(*accepted_pages);
}

Task<QueueRunPages> QueueRunPrepare::SendPages(const QueueState& state,
                                               std::vector<QueueDaduz> printed) {
    // Of the state only what counts a document entry's labels: a long queue's switches and
    // kept states are not copied for it.
    QueueState counts;
    counts.tabCopies = state.tabCopies;
    std::function<QueueRunPages()> making = [counts = std::move(counts),
                                             printed = std::move(printed)] {
        return RunPages::Of(counts, printed, PrintRun::PrepareLabels);
    };
    return Background(std::move(making));
}

Task<bool> QueueRunPrepare::Recheck(IOutputOwner* output, UiWindow* owner,
                                    std::function<bool()> stillCurrent,
                                    OutputTables::Accepted* accepted) {
    const JsonValue* open = output->OpenLabel();
    if (open == nullptr)
        co_return false;
    std::vector<JsonValue> documents{*open};
    const std::string key = output->ChangeKey();
    const std::vector<std::string> ids = OutputTables::OutputSourceIds(output->Data(), documents);
    const std::string version = OutputTables::OutputVersion(output->Data(), ids);
    std::function<bool()> same = [output, key, stillCurrent] {
        return output->OpenLabel() != nullptr && output->ChangeKey() == key && stillCurrent();
    };
    Task<bool> checking = CheckTables(output, owner, same, std::move(documents), accepted);
    if (!co_await std::move(checking))
        co_return false;
    co_return same() && OutputTables::OutputVersion(output->Data(), ids) == version;
}

}  // namespace daduz
