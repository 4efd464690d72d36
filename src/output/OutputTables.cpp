/*
 * Decides whether output may go ahead with the data tables its labels use. RefreshOutputTables
 * collects the source ids, runs the watch passes, downloads the linked Google tables and then asks
 * about the sources that still have a problem. Each await lets other things happen, so the state
 * is compared again after the question: the caller's own check, the sources' versions and their
 * problems must all still hold. Answers are remembered by content hash and problem text in the
 * caller's map.
 */
#include "output/OutputTables.h"

#include <algorithm>

#include "core/document/DocumentFields.h"
#include "data/WatchedFiles.h"
#include "output/OutputData.h"
#include "output/OutputJson.h"
#include "ui/model/windows/Dialogs.h"

namespace daduz {

namespace {

using output::TextOf;

// The result points into the given library, so it is valid only while that vector lives unchanged.
const JsonValue* RecordOf(const std::vector<JsonValue>& library, const std::string& id) {
    for (const JsonValue& record : library)
        if (TextOf(record, "id") == id)
            return &record;
    return nullptr;
}

// What the user is asked about, per source: its acceptance key and its line.
struct Problems {
    std::map<std::string, std::string> Keys;
    std::vector<std::string> Lines;
};

// With a null `accepted` it reports the problems of all given ids that the library holds; with a
// map it leaves out those already accepted and also prunes the map.
Problems ProblemsOf(IOutputData& data, const std::vector<std::string>& ids,
                    OutputTables::Accepted* accepted) {
    Problems out;
    const std::vector<JsonValue> library = data.Library();
    for (const std::string& id : ids) {
        const std::optional<std::string> problem = data.FileProblem(id);
        const JsonValue* record = RecordOf(library, id);
        if (!problem || !record) {
            // A problem that went away takes its acceptance with it, so the same problem coming
            // back later is asked about again.
            if (accepted)
                accepted->erase(id);
            continue;
        }
        // Both parts count: new file contents or another problem make a different key, and the
        // earlier acceptance no longer matches.
        const std::string key = TextOf(*record, "sha256") + "|" + *problem;
        if (accepted) {
            const auto known = accepted->find(id);
            if (known != accepted->end() && known->second == key)
                continue;
        }
        out.Keys[id] = key;
        out.Lines.push_back(data.SourceName(*record) + ": " + *problem);
    }
    return out;
}

}  // namespace

bool OutputTables::UsesTables(const JsonValue& document, bool barcodeOnly,
                              const std::optional<std::string>& selectedId) {
    // Decided before the selection is looked at, so a whole label needs no selected id.
    if (!barcodeOnly)
        return true;
    if (!selectedId)
        return false;
    const JsonValue* elements = document.Find("elements");
    const JsonValue* element = nullptr;
    if (elements && elements->IsArray())
        for (const JsonValue& e : elements->Items())
            if (e.IsObject() && TextOf(e, "id") == *selectedId) {
                element = &e;
                break;
            }
    if (!element)
        return false;
    if (const JsonValue* bindings = document.Find("dataColumnBindings");
        bindings && bindings->IsArray())
        for (const JsonValue& binding : bindings->Items())
            if (TextOf(binding, "elementID") == *selectedId)
                return true;
    const std::optional<std::string_view> slot = DocumentFields::Slot(*element);
    if (!slot)
        return false;
    // A binding was not found, so the element's own text decides: the token of a column or
    // marking-code field anywhere inside it is enough.
    const std::string value = TextOf(*element, *slot);
    for (const JsonValue* variable : DocumentFields::List(document)) {
        if (!DocumentFields::IsColumn(*variable) && !DocumentFields::IsHonestSign(*variable))
            continue;
        const std::string name = TextOf(*variable, "name");
        if (value.find(DocumentFields::Token(name)) != std::string::npos)
            return true;
    }
    return false;
}

std::vector<std::string> OutputTables::OutputSourceIds(IOutputData& data,
                                                       const std::vector<JsonValue>& documents) {
    std::vector<std::string> ids;
    for (const JsonValue& document : documents) {
        const std::optional<DaduzChoice> choice = data.Sources(TextOf(document, "id"));
        if (!choice)
            continue;
        ids.push_back(choice->Main);
        if (choice->Extra)
            ids.insert(ids.end(), choice->Extra->begin(), choice->Extra->end());
    }
    // Empty ids go first; the sort then puts equal ids side by side for unique, and gives the same
    // version string whatever the order of the documents.
    ids.erase(std::remove(ids.begin(), ids.end(), std::string()), ids.end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::string OutputTables::OutputVersion(IOutputData& data, const std::vector<std::string>& ids) {
    if (ids.empty())
        return "";
    const std::vector<JsonValue> library = data.Library();
    std::string version;
    for (size_t i = 0; i < ids.size(); ++i) {
        const JsonValue* record = RecordOf(library, ids[i]);
        // For ids a and b, where a has hash 12 and b is not in the library, this gives "a:12|b:".
        version += (i ? "|" : "") + ids[i] + ":" + (record ? TextOf(*record, "sha256") : "");
    }
    return version;
}

bool OutputTables::Waiting(IOutputData& data, const std::vector<std::string>& ids) {
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
        return data.FileProblem(id) == std::string(WatchedFiles::kWaiting);
    });
}

// The first pass always runs. A second follows if a file still waits, and two more if it waits
// even then; the state after the last one is left for the caller to read. The ids are taken by
// value because the coroutine needs them after its awaits.
Task<void> OutputTables::PollOutputFiles(IOutputData& data, std::vector<std::string> ids) {
    // The files as they are now: the watch's timer looks every few seconds, and a table
    // saved just before the start would print its old rows without a word.
    Task<void> look = data.WatchPass();
    co_await std::move(look);
    if (!Waiting(data, ids))
        co_return;
    Task<void> first = data.WatchPass();
    co_await std::move(first);
    if (!Waiting(data, ids))
        co_return;
    // A file settles once it stayed the same through two passes.
    Task<void> second = data.WatchPass();
    co_await std::move(second);
    Task<void> third = data.WatchPass();
    co_await std::move(third);
}

Task<bool> OutputTables::RefreshOutputTables(FlowContext flow, UiContext& context, UiWindow& owner,
                                             IOutputData& data, std::function<bool()> stillCurrent,
                                             std::vector<JsonValue> documents, Accepted* accepted) {
    if (documents.empty())
        co_return stillCurrent();
    const std::vector<std::string> ids = OutputSourceIds(data, documents);
    if (ids.empty())
        co_return stillCurrent();
    Task<void> polling = PollOutputFiles(data, ids);
    co_await std::move(polling);
    // Downloads run one after another, and only for sources with a link; their outcome shows up in
    // the problems read below.
    for (const std::string& id : ids) {
        if (!data.GoogleLink(id))
            continue;
        Task<void> download = data.RefreshGoogle(id);
        co_await std::move(download);
    }
    if (!stillCurrent())
        co_return false;
    // Taken without the accepted answers, so a change in a problem accepted earlier is noticed
    // too, not only in those asked about now.
    const std::map<std::string, std::string> before = ProblemsOf(data, ids, nullptr).Keys;
    const Problems asked = ProblemsOf(data, ids, accepted);
    // Nothing new to ask: there is no problem, or each was accepted before with the same contents.
    if (asked.Lines.empty())
        co_return true;
    const std::string version = OutputVersion(data, ids);
    std::string text;
    for (const std::string& line : asked.Lines)
        text += line + "\n";
    text += kSavedTableQuestion;
    Task<bool> asking = Dialogs::Confirm(flow, context, owner, kSavedTableId, std::move(text), kUse,
                                         false, std::nullopt);
    const bool yes = co_await std::move(asking);
    if (!yes || !stillCurrent() || OutputVersion(data, ids) != version)
        co_return false;
    // A file that went away or changed its problem meanwhile was not what the user accepted.
    if (ProblemsOf(data, ids, nullptr).Keys != before)
        co_return false;
    // Stored only after all checks passed, so a refused or outdated answer leaves no acceptance
    // behind.
    if (accepted)
        for (const auto& [id, key] : asked.Keys)
            (*accepted)[id] = key;
    co_return true;
}

}  // namespace daduz
