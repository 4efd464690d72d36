/*
 * Answers an output's questions from the window's state, sources file and row map, which are held
 * by reference and must outlive this object. Table reads fall back step by step: a reader not
 * given hands over to ReadTable, and that to the library.
 */
#include "output/OutputData.h"

#include "core/base/Errors.h"
#include "data/DataWindowState.h"
#include "data/GoogleSheets.h"
#include "data/TableRefresh.h"
#include "data/WatchedFiles.h"
#include "datapanel/SourceCards.h"

namespace daduz {

Task<std::optional<TableData>> IOutputData::ReadTableAsync(JsonValue record, JsonValue document) {
    // The arguments are taken by value, so they live in the coroutine's frame; the read itself is
    // synchronous.
    co_return ReadTable(record, document);
}

std::optional<TableData> IOutputData::ReadTableIfReady(const JsonValue& record,
                                                       const JsonValue& document, bool& pending) {
    // The read below gives a final answer, so none here means unreadable, not still under way.
    pending = false;
    return ReadTable(record, document);
}

WindowOutputData::WindowOutputData(DataWindowState& state, DaduzSourcesFile& sources,
                                   PreviewRowMap& rows, TableReader read,
                                   AsyncTableReader readAsync, ReadyTableReader readReady)
    : state_(state),
      sources_(sources),
      rows_(rows),
      read_(std::move(read)),
      readAsync_(std::move(readAsync)),
      readReady_(std::move(readReady)) {}

std::vector<JsonValue> WindowOutputData::Library() {
    // Only these three kinds of error turn into an empty list; any other passes on to the caller.
    try {
        return state_.Library().Records();
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const PraloError&) {
    }
    return {};
}

std::optional<DaduzChoice> WindowOutputData::Sources(const std::string& labelId) {
    return sources_.DaduzSources(labelId);
}

std::optional<std::string> WindowOutputData::FileProblem(const std::string& id) {
    return TableRefresh::TableFileProblem(state_, id);
}

bool WindowOutputData::Watched(const std::string& id) {
    return WatchedFiles::Watched(state_, id);
}

Task<void> WindowOutputData::WatchPass() {
    Task<void> pass = WatchedFiles::PollWatched(state_);
    co_await std::move(pass);
}

bool WindowOutputData::GoogleLink(const std::string& id) {
    return GoogleSheets::GoogleLink(state_, id).has_value();
}

Task<void> WindowOutputData::RefreshGoogle(const std::string& id) {
    Task<void> download = GoogleSheets::RefreshGoogle(state_, id);
    co_await std::move(download);
}

std::optional<TableData> WindowOutputData::ReadTable(const JsonValue& record,
                                                     const JsonValue& document) {
    // A given reader's exceptions are not caught here, unlike those of the library's read below.
    if (read_)
        return read_(record, document);
    try {
        return state_.Library().Read(record);
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const PraloError&) {
    }
    return std::nullopt;
}

Task<std::optional<TableData>> WindowOutputData::ReadTableAsync(JsonValue record, JsonValue document) {
    if (!readAsync_)
        co_return ReadTable(record, document);
    // The reader gets references to this coroutine's own copies, which stay alive until the
    // awaited read ends.
    Task<std::optional<TableData>> reading = readAsync_(record, document);
    co_return co_await std::move(reading);
}

std::optional<TableData> WindowOutputData::ReadTableIfReady(const JsonValue& record,
                                                            const JsonValue& document, bool& pending) {
    if (!readReady_)
        return IOutputData::ReadTableIfReady(record, document, pending);
    // The outer optional tells whether the read is at hand, the inner whether it gave a table.
    // Outer empty returns none with pending true; outer filled with an empty inner returns none
    // with pending false, so callers must look at pending before taking none as unreadable.
    std::optional<std::optional<TableData>> ready = readReady_(record, document);
    pending = !ready.has_value();
    return ready ? std::move(*ready) : std::nullopt;
}

int32_t WindowOutputData::CurrentRow(const JsonValue& document, const TableData& table) {
    const JsonValue* id = document.IsObject() ? document.Find("id") : nullptr;
    // A label without a text id is looked up under the empty id. The row count goes along, as the
    // remembered row has to be matched to this table.
    return RowNavigator::CurrentRow(rows_, id && id->IsString() ? id->AsString() : std::string(),
                                    table.Rows().size());
}

std::string WindowOutputData::SourceName(const JsonValue& record) {
    const JsonValue* name = record.IsObject() ? record.Find("name") : nullptr;
    return SourceCards::Plain(name && name->IsString() ? name->AsString() : std::string());
}

}  // namespace daduz
