#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "data/DaduzSourcesFile.h"
#include "data/DataWindowState.h"
#include "data/TableReader.h"
#include "data/TableRefresh.h"

namespace daduz::testing {

// The CSV file `csv` connected as the main source "Товары" of the label file `label`, every
// column of it, in the program's profile under the data root `root`, as the table windows
// store it; `watch` turns on the watch of the file. A test that links daduz_data uses it
// before the program starts. The data set's id; empty when the label was not taken.
inline std::string ConnectMainTable(const std::string& root, const std::string& label,
                                    const std::string& csv, bool watch) {
    const auto text = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string profile = root + "/runtime/profile";
    Paths::ResetRootForTesting();
    std::filesystem::create_directories(profile);
    DataWindowState state(profile);
    const TableData table = TableReader::CSV(text(csv), std::nullopt, "auto", true, {}, nullptr, 1);
    std::set<int32_t> columns;
    for (int32_t i = 0; i < static_cast<int32_t>(table.Columns().size()); ++i)
        columns.insert(i);
    std::string id = TableRefresh::StoreConnectedTable(state, table, csv, "Товары", columns, watch, false);
    DaduzSourcesFile sources(profile + "/daduz-data.json");
    const std::string labelId = StrictJson::ParseDocument(text(label)).Find("id")->AsString();
    if (sources.SetDaduzSources(labelId, id, {}, {}) != std::nullopt)
        id.clear();
    Paths::ResetRootForTesting();
    return id;
}

}  // namespace daduz::testing
