#include "output/OutputData.h"

#include "core/base/Errors.h"
#include "data/DataWindowState.h"
#include "data/GoogleSheets.h"
#include "data/TableRefresh.h"
#include "data/WatchedFiles.h"
#include "datapanel/DataPanelReads.h"

namespace daduz {

WindowOutputData::WindowOutputData(DataWindowState& state, DaduzSourcesFile& sources,
                                   PreviewRows& rows, TableReader read)
    : state_(state), sources_(sources), rows_(rows), read_(std::move(read)) {}

std::vector<JsonValue> WindowOutputData::Library() {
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

int32_t WindowOutputData::CurrentRow(const JsonValue& document, const TableData& table) {
    return DataPanelReads::CurrentRow(rows_, document, table);
}

std::string WindowOutputData::SourceName(const JsonValue& record) {
    return DataPanelReads::SourceName(record);
}

}  // namespace daduz
