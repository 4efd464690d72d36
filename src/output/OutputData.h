#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codes/HonestFile.h"
#include "core/base/Task.h"
#include "core/json/Json.h"
#include "data/DaduzSourcesFile.h"
#include "data/TableData.h"
#include "datapanel/RowNavigator.h"

namespace daduz {

class DataWindowState;

// What an output asks of the window's data: the library, the label sources, the problems of
// the table files and their watch, the joined table of a source and the previewed row.
// Interface thread only.
class IOutputData {
  public:
    virtual ~IOutputData() = default;

    // The library's records; empty when it cannot be read.
    virtual std::vector<JsonValue> Library() = 0;
    virtual std::optional<DaduzChoice> Sources(const std::string& labelId) = 0;
    // The recorded problem of a data set's file, else its missing-file text.
    virtual std::optional<std::string> FileProblem(const std::string& id) = 0;
    // Watched and with a local file.
    virtual bool Watched(const std::string& id) = 0;
    // One pass of the watched files.
    virtual Task<void> WatchPass() = 0;
    virtual bool GoogleLink(const std::string& id) = 0;
    virtual Task<void> RefreshGoogle(const std::string& id) = 0;
    // The source's table with its joins and visible columns; none when unreadable.
    virtual std::optional<TableData> ReadTable(const JsonValue& record,
                                               const JsonValue& document) = 0;
    // The same read with the loop answering meanwhile: a window's reads run on its pool.
    // Without a road of its own, the read above.
    virtual Task<std::optional<TableData>> ReadTableAsync(JsonValue record, JsonValue document);
    // The read when the window has it at hand, else none with `pending` set: it is read
    // meanwhile and ReadTableAsync gives it. Without a road of its own, the read above.
    virtual std::optional<TableData> ReadTableIfReady(const JsonValue& record,
                                                      const JsonValue& document, bool& pending);
    virtual int32_t CurrentRow(const JsonValue& document, const TableData& table) = 0;
    virtual std::string SourceName(const JsonValue& record) = 0;
};

// The window's data state as an output reads it.
class WindowOutputData : public IOutputData {
  public:
    using TableReader =
        std::function<std::optional<TableData>(const JsonValue& record, const JsonValue& document)>;
    using AsyncTableReader = std::function<Task<std::optional<TableData>>(const JsonValue& record,
                                                                         const JsonValue& document)>;
    // The read at hand (a table or none when it cannot be read); none while it is read.
    using ReadyTableReader = std::function<std::optional<std::optional<TableData>>(
        const JsonValue& record, const JsonValue& document)>;

    // Without a reader, a source's table is the library's stored copy; without an async
    // one or one for the read at hand, the reader's.
    WindowOutputData(DataWindowState& state, DaduzSourcesFile& sources, PreviewRowMap& rows,
                     TableReader read = {}, AsyncTableReader readAsync = {},
                     ReadyTableReader readReady = {});

    std::vector<JsonValue> Library() override;
    std::optional<DaduzChoice> Sources(const std::string& labelId) override;
    std::optional<std::string> FileProblem(const std::string& id) override;
    bool Watched(const std::string& id) override;
    Task<void> WatchPass() override;
    bool GoogleLink(const std::string& id) override;
    Task<void> RefreshGoogle(const std::string& id) override;
    std::optional<TableData> ReadTable(const JsonValue& record, const JsonValue& document) override;
    Task<std::optional<TableData>> ReadTableAsync(JsonValue record, JsonValue document) override;
    std::optional<TableData> ReadTableIfReady(const JsonValue& record, const JsonValue& document,
                                              bool& pending) override;
    int32_t CurrentRow(const JsonValue& document, const TableData& table) override;
    std::string SourceName(const JsonValue& record) override;

  private:
    DataWindowState& state_;
    DaduzSourcesFile& sources_;
    PreviewRowMap& rows_;
    TableReader read_;
    AsyncTableReader readAsync_;
    ReadyTableReader readReady_;
};

}  // namespace daduz
