#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/culture/PrintMoment.h"
#include "core/json/Json.h"
#include "data/DataLibrary.h"
#include "datapanel/CodeStoreView.h"
#include "datapanel/DaduzCodes.h"
#include "datapanel/DataPanelPlan.h"
#include "datapanel/JoinedTables.h"
#include "datapanel/RowNavigator.h"
#include "datapanel/SourceCards.h"

namespace daduz {

class DaduzSourcesFile;
class DataWindowState;
class MarketSources;

// The data panel's state of one main window, beside its DataWindowState: what the panel
// was last built from, the preview rows, selections and highlights, the cached joined
// read, and the view of the marking-code store; with the shared reads of the label's table
// that the panel and the other windows use. Interface thread only.
class DataPanelState {
  public:
    DataPanelState(DataWindowState& data, DaduzSourcesFile& sources, MarketSources& markets);
    DataPanelState(const DataPanelState&) = delete;
    DataPanelState& operator=(const DataPanelState&) = delete;

    DataWindowState& Data() { return data_; }
    DaduzSourcesFile& Sources() { return sources_; }
    MarketSources& Markets() { return *markets_; }
    // The shop goods' own sources take the place of the ones given at construction.
    void SetMarkets(MarketSources& markets) { markets_ = &markets; }

    // The state key of the last build; empty forces the next refresh to build.
    std::string StateKey;
    // The document key and the chosen source's id and digest: the print queue follows it.
    std::string QueueKey;
    // The preview row of each label id; the exports of the window take the same row.
    PreviewRowMap PreviewRows;
    std::optional<std::string> SelectedSource;
    bool HonestSelected = false;
    std::optional<std::string> HighlightedField;
    std::optional<std::string> HighlightedVariable;
    // Not saved: both start expanded.
    bool DataExpanded = true;
    bool VariablesExpanded = true;
    // Column → whether any error note names it (the notes fill it).
    std::map<std::string, bool, std::less<>> ColumnNotes;
    // The chosen table's distinct columns, in table order, as the last build listed them.
    std::vector<std::string> ChosenColumns;
    // What the panel shows of the code store; not Readable until a read arrives.
    CodeStoreView Codes;

    // The data library's records; none when the library cannot be read.
    std::vector<JsonValue> Library();
    // The label's main data set in the library; none without a label, a record of it or
    // a main id.
    std::optional<JsonValue> ChosenSource(const JsonValue* label,
                                          const std::vector<JsonValue>& library);
    // The same over the label's sources read already.
    static std::optional<JsonValue> ChosenSource(const std::optional<DaduzChoice>& choice,
                                                 const std::vector<JsonValue>& library);
    // The label's sources; none without a label or a record of it.
    std::optional<DaduzChoice> Choice(const JsonValue* label);
    // The label's extra data sets when `record` is its main one, in library order.
    std::vector<JsonValue> ExtrasOf(const JsonValue* label, const JsonValue& record,
                                    const std::vector<JsonValue>& library);

    // The joined read's cache key for the record and its extras.
    std::string CacheKey(const JsonValue& record, const std::vector<JsonValue>& extras);
    // The read kept under the key (good or failed); null when the cache holds another.
    JoinedTables::Shared Cached(const std::string& key) const;
    // What reading the record with its extras needs, for a read on a worker.
    JoinedTables::Request RequestFor(const JsonValue& record, const std::vector<JsonValue>& extras);
    // A finished read becomes the cache the panel shows. Another label's read (a tab
    // print mode lists, a sheet's source) is kept beside it instead, the oldest of those
    // going first, so that reads of several labels do not push each other out.
    void Keep(JoinedTables::Read read, bool shown = true);
    // Everything read is dropped: the next read verifies the files again.
    void ClearReadCache();
    // The table of a data set just stored under `record`: the next read takes it instead of
    // reading the file back. Dropped with the rest by ClearReadCache.
    void KeepRead(const JsonValue& record, const TableData& table);
    // How many reads are kept beside the shown one.
    static constexpr size_t kAside = 3;
    // The last read, whatever its key; null when the cache is empty.
    const JoinedTables::Shared& LastRead() const { return cache_; }
    // The joined table of the record for the label: the cached read, else read now on this
    // thread and kept; null when it cannot be read. The windows take the pooled road of
    // their panel instead; this one serves work that has no loop to keep answering.
    // With `shown` false the read is kept beside the panel's own (Keep).
    const TableData* ReadTable(const JsonValue& record, const JsonValue* label, bool shown = true);
    // Which extra data set brought each column of the last read.
    const std::map<std::string, std::string>& JoinMap() const;
    // The version of the joined data of the record: its digest, with the extras' when it is
    // the open label's main data set.
    std::string JoinedVersion(const JsonValue& record, const JsonValue* openLabel);

    // The label's preview row in the table, held within it.
    int32_t CurrentRow(const JsonValue* label, const TableData* table) const;
    void SetCurrentRow(const JsonValue* label, int32_t row);

    // A source's card: the stored table's rows and update time, or why it cannot be
    // described; for a shop its name and goods.
    SourceCards::Card SourceCard(const JsonValue& record, const PrintMoment& now);
    std::string SourceName(const JsonValue& record);
    // Everything the source's row shows; the main source whose joined read failed says so.
    DataPanelPlan::Source SourceFor(const JsonValue& record, bool unreadable, const PrintMoment& now);
    // The table-problem text, else the missing-file text; none for a shop or without either.
    std::optional<std::string> ProblemOf(const JsonValue& record);

    // The label's code files as the store view gives them, in store order.
    std::vector<HonestFile> LabelFiles(const JsonValue& label);
    std::vector<HonestFile> LabelFiles(const JsonValue& label, const std::optional<DaduzChoice>& choice);
    std::vector<DaduzCodes::Row> CodeRows(const JsonValue* label);
    std::vector<DaduzCodes::Row> CodeRows(const JsonValue* label, const std::optional<DaduzChoice>& choice);

    // The state key of the label shown with this library, chosen source and preview row.
    // With `rowless`, also the key without the preview row: a step of the row alone leaves
    // it as it was.
    std::string BuildKey(const JsonValue* label, const std::vector<JsonValue>& library,
                         const std::optional<JsonValue>& source,
                         const std::vector<DaduzCodes::Row>& codes, int32_t row,
                         const std::string& documentKey, const PrintMoment& today,
                         std::string* rowless = nullptr);
    // The key without the row of the last build.
    std::string RowlessKey;

  private:
    struct Described {
        std::string Identity;
        DataLibrary::Metadata Metadata;
    };
    DataWindowState& data_;
    DaduzSourcesFile& sources_;
    MarketSources* markets_;
    JoinedTables::Shared cache_;
    // Newest first.
    std::vector<JoinedTables::Shared> aside_;
    // The data sets of the last read, by id and digest.
    std::map<std::string, TableData> read_;
    // Describing a data set hashes its whole file: kept while the file stays the same.
    std::map<std::string, Described, std::less<>> described_;
};

}  // namespace daduz
