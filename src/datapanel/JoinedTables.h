#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "data/DaduzSourcesFile.h"
#include "data/TableData.h"

namespace daduz {

// A label's table as the data panel and the other readers take it: its main data set
// joined with its extra ones, cached under a key of their ids, digests and hidden columns.
class JoinedTables {
  public:
    // One finished read: the joined table and which extra data set brought each column,
    // or the failure's user text. A failed read is kept like a good one, so a damaged data
    // set is not read again on every edit.
    struct Read {
        std::string Key;
        std::optional<TableData> Table;
        std::map<std::string, std::string> JoinMap;
        std::string Failure;
        // The data sets as read, by id and digest: a join over the same sets with other
        // hidden columns reads none of them again.
        std::map<std::string, TableData> Tables;
    };
    using Shared = std::shared_ptr<const Read>;

    // The label's extra data sets when `record` is its main one: the library records named
    // in its "extra", in library order; none otherwise.
    static std::vector<JsonValue> Extras(const std::optional<DaduzChoice>& choice,
                                         const JsonValue& record,
                                         const std::vector<JsonValue>& library);

    using HiddenOf = std::function<std::vector<std::string>(const std::string& id)>;
    // id "|" sha256, then "+" id sha256 per extra, then "|" and the hidden columns joined by
    // "," of the record and of each extra.
    static std::string CacheKey(const JsonValue& record, const std::vector<JsonValue>& extras,
                                const HiddenOf& hidden);
    // The record's "sha256", then "+" id sha256 of each extra (none when the record is not
    // the open label's main data set).
    static std::string JoinedVersion(const JsonValue& record, const std::vector<JsonValue>& extras);

    // What one read needs, gathered on the interface thread.
    struct Request {
        std::string Key;
        JsonValue Record;
        std::vector<std::string> Hidden;
        struct Extra {
            JsonValue Record;
            std::string Title;
            std::vector<std::string> Hidden;
        };
        std::vector<Extra> Extras;
        // Sets read before, by TableKey; their lists are shared, never changed.
        std::map<std::string, TableData> Read;
    };
    // A data set's content: its id and digest.
    static std::string TableKey(const JsonValue& record);
    // Reads the data sets through a library of the profile's own, at once on threads of its
    // own, and joins them on the calling thread; safe on a worker, since it shares nothing
    // with the window's library.
    // Input, access and invalid-data failures and refusals give a failed read.
    static Read ReadJoined(const std::string& profileFolder, const Request& request);
};

}  // namespace daduz
