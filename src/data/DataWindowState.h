#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Task.h"
#include "data/DataLibrary.h"
#include "data/GoogleSheetsNetwork.h"
#include "data/HiddenColumns.h"
#include "data/LiveTables.h"

namespace daduz {

// What the data state asks of the window that owns it. Every hook may be left empty.
struct DataHooks {
    // The cached read of the label's table joined with its extras.
    std::function<void()> clearReadCache;
    // A data set just stored, with its record: the next read of the set takes this table
    // instead of reading it back from its file.
    std::function<void(const JsonValue& record, const TableData& table)> keepRead;
    // Resets the data panel's state key and rebuilds it.
    std::function<void()> rebuildPanel;
    // The short data message of the status bar.
    std::function<void(const std::string&)> showDataMessage;
    // Everything worked out from a table's columns (hidden columns changed).
    std::function<void()> resetColumnCaches;
    // Makes the data set the current label's main source.
    std::function<void(const std::string& id)> setMainSource;
    // True for a label's marketplace goods source: it has no file of its own.
    std::function<bool(const std::string& id)> isMarketplaceSource;
    // The current label's main data set followed by its extra ones; none without a label or
    // without sources.
    std::function<std::optional<std::vector<std::string>>()> currentLabelSources;
};

// One watched file as the last poll saw it. Stage 0: changed, waiting for writes to stop;
// 1: unchanged through one poll, to be read; 2: read.
struct WatchSnapshot {
    std::string digest;
    int64_t length = 0;
    std::chrono::system_clock::time_point written;
    int stage = 0;
};

// The data state of one main window: the data library, the live-tables and hidden-columns
// files, the problem texts the data panel shows beside data sets, the refreshes in flight and
// the watched files' snapshots. Used on the window's thread only.
class DataWindowState {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    DataWindowState(std::string profileFolder, DataHooks hooks = {},
                    Clock clock = [] { return std::chrono::system_clock::now(); });
    // Its files and hooks refer to it: it stays where the window made it.
    DataWindowState(const DataWindowState&) = delete;
    DataWindowState& operator=(const DataWindowState&) = delete;
    ~DataWindowState() { *alive_ = false; }

    // False once the state is gone: a flow that waited on the pool checks it before it
    // touches the state again.
    std::shared_ptr<const bool> Alive() const { return alive_; }

    // Opened on first use and kept for the life of the window.
    DataLibrary& Library();
    LiveTables& Live() { return live_; }
    HiddenColumns& Hidden() { return hidden_; }
    const std::string& ProfileFolder() const { return profileFolder_; }

    std::optional<std::string> ProblemOf(std::string_view id) const;
    // Sets (a text) or clears (none) a data set's problem; a change rebuilds the panel.
    void Problem(const std::string& id, std::optional<std::string> text);
    const std::map<std::string, std::string, std::less<>>& Problems() const { return problems_; }

    DataHooks hooks;
    Clock clock;
    // How downloads reach Google; the program keeps the defaults.
    GoogleSheetsNetwork network;

    // Refreshes of Google data sets in flight: the flows waiting for each one's end.
    std::map<std::string, std::vector<CompletionSource<void>>, std::less<>> googleRefreshes;
    std::map<std::string, WatchSnapshot, std::less<>> snapshots;
    std::map<std::string, std::chrono::system_clock::time_point, std::less<>> retryAt;
    // The digest of the watched file's content whose last read failed: the same content failing
    // again is not a file still being written, and its own reason is shown.
    std::map<std::string, std::string, std::less<>> failedReads;
    // The latest re-read of each data set's file: an earlier one that lands later is dropped.
    std::map<std::string, int64_t, std::less<>> fileReads;
    // The poll in flight: those waiting for its end; none when no poll runs.
    std::optional<std::vector<CompletionSource<void>>> poll;

    void Message(const std::string& text) const {
        if (hooks.showDataMessage)
            hooks.showDataMessage(text);
    }
    void KeepRead(const JsonValue& record, const TableData& table) const {
        if (hooks.keepRead)
            hooks.keepRead(record, table);
    }
    void ClearReadCache() const {
        if (hooks.clearReadCache)
            hooks.clearReadCache();
    }
    void RebuildPanel() const {
        if (hooks.rebuildPanel)
            hooks.rebuildPanel();
    }

  private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::string profileFolder_;
    std::unique_ptr<DataLibrary> library_;
    LiveTables live_;
    HiddenColumns hidden_;
    std::map<std::string, std::string, std::less<>> problems_;
};

// The part of a failure's text before its first ". ", trailing full stops dropped, + ".".
std::string FirstSentence(std::string_view text);
// The text without its trailing full stops.
std::string WithoutFinalStops(std::string_view text);

}  // namespace daduz
