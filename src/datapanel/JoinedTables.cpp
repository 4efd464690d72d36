#include "datapanel/JoinedTables.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/culture/R.h"
#include "data/DataLibrary.h"
#include "data/HiddenColumns.h"
#include "data/TableJoin.h"

namespace daduz {

namespace {

// What the files of the sets read at once may hold together.
constexpr uint64_t kReadAtOnceBytes = 32 * 1024 * 1024;

std::string Text(const JsonValue& node, std::string_view key) {
    const JsonValue* value = node.Find(key);
    return value && value->IsString() ? value->AsString() : std::string();
}

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty())
            out += ',';
        out += name;
    }
    return out;
}

}  // namespace

std::vector<JsonValue> JoinedTables::Extras(const std::optional<DaduzChoice>& choice,
                                            const JsonValue& record,
                                            const std::vector<JsonValue>& library) {
    std::vector<JsonValue> extras;
    if (!choice || choice->Main.empty() || choice->Main != Text(record, "id") || !choice->Extra)
        return extras;
    // The main set named among its own extras is not joined to itself.
    for (const JsonValue& entry : library)
        if (Text(entry, "id") != choice->Main &&
            std::find(choice->Extra->begin(), choice->Extra->end(), Text(entry, "id")) !=
                choice->Extra->end())
            extras.push_back(entry);
    return extras;
}

std::string JoinedTables::CacheKey(const JsonValue& record, const std::vector<JsonValue>& extras,
                                   const HiddenOf& hidden) {
    std::string key = Text(record, "id") + "|" + Text(record, "sha256");
    for (const JsonValue& extra : extras)
        key += "+" + Text(extra, "id") + Text(extra, "sha256");
    key += "|" + Joined(hidden(Text(record, "id")));
    for (const JsonValue& extra : extras)
        key += "|" + Joined(hidden(Text(extra, "id")));
    return key;
}

std::string JoinedTables::JoinedVersion(const JsonValue& record,
                                        const std::vector<JsonValue>& extras) {
    std::string version = Text(record, "sha256");
    for (const JsonValue& extra : extras)
        version += "+" + Text(extra, "id") + Text(extra, "sha256");
    return version;
}

std::string JoinedTables::TableKey(const JsonValue& record) {
    return Text(record, "id") + "|" + Text(record, "sha256");
}

JoinedTables::Read JoinedTables::ReadJoined(const std::string& profileFolder,
                                            const Request& request) {
    Read read;
    read.Key = request.Key;
    try {
        // The sets not read before are read at once, each on a thread: three sets of
        // 100,000 rows take as long as the longest, not as the three.
        std::vector<const JsonValue*> records{&request.Record};
        for (const Request::Extra& extra : request.Extras)
            records.push_back(&extra.Record);
        std::vector<std::optional<TableData>> tables(records.size());
        std::vector<size_t> unread;
        for (size_t i = 0; i < records.size(); ++i) {
            if (const auto known = request.Read.find(TableKey(*records[i]));
                known != request.Read.end())
                tables[i] = known->second;
            else
                unread.push_back(i);
        }
        const auto keep = [&] {
            for (size_t i = 0; i < records.size(); ++i)
                if (tables[i])
                    read.Tables.insert_or_assign(TableKey(*records[i]), *tables[i]);
        };
        if (!unread.empty()) {
            const std::string folder = DataLibrary::FolderIn(profileFolder);
            // Read at once only while their files are small together: a read holds its file
            // and its parse, and three files at the cap read at once took a third of a
            // gigabyte more than one after another. A size not to be had counts as none; the
            // read itself tells what is wrong with the file.
            uint64_t bytes = 0;
            for (const size_t i : unread)
                bytes += DataLibrary::FileSizeIn(folder, *records[i]).value_or(0);
            const auto readOne = [&](size_t k) {
                tables[unread[k]] = DataLibrary::ReadIn(folder, *records[unread[k]]);
            };
            try {
                if (bytes <= kReadAtOnceBytes)
                    ParallelFor(unread.size(), readOne);
                else
                    for (size_t k = 0; k < unread.size(); ++k)
                        readOne(k);
            } catch (...) {
                // The sets that were read are kept for another join.
                keep();
                throw;
            }
        }
        keep();
        const TableData& main = *tables.front();
        std::vector<JoinSource> sources;
        for (size_t i = 0; i < request.Extras.size(); ++i) {
            const Request::Extra& extra = request.Extras[i];
            TableData& table = *tables[i + 1];
            std::vector<std::string> visible = HiddenColumns::Visible(extra.Hidden, table);
            sources.push_back(
                {std::move(table), extra.Title, Text(extra.Record, "id"), std::move(visible)});
        }
        JoinResult joined =
            TableJoin::JoinTables(main, HiddenColumns::Visible(request.Hidden, main), sources);
        read.Table = std::move(joined.Table);
        read.JoinMap = std::move(joined.JoinMap);
    } catch (const PraloError& failure) {
        read.Tables.clear();
        read.Failure = R::Error(&failure);
    } catch (const IoError& failure) {
        read.Failure = R::Error(&failure);
    } catch (const InvalidDataError& failure) {
        read.Failure = R::Error(&failure);
    } catch (const JsonFormatError& failure) {
        read.Failure = R::Error(&failure);
    }
    return read;
}

}  // namespace daduz
