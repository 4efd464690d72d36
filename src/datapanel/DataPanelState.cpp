/*
 * Gathers what the data panel shows from the library, the label's source choice, the markets and
 * the code store, and keeps the joined tables already read. A read is looked up by CacheKey in the
 * shown read and then in those set aside; on a miss, RequestFor describes the work and Keep stores
 * the result. Source cards are built from descriptions that are cached until the data set's file
 * changes. BuildKey condenses the panel's inputs into one key, so that an unchanged state can be
 * recognised.
 */
#include "datapanel/DataPanelState.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/PoolFreed.h"
#include "core/storage/SafeFiles.h"
#include "core/culture/PrintClock.h"
#include "core/culture/R.h"
#include "core/json/JsonWriter.h"
#include "data/DaduzSourcesFile.h"
#include "data/DataWindowState.h"
#include "data/GoogleSheets.h"
#include "data/TableRefresh.h"
#include "datapanel/DataPanelKey.h"
#include "datapanel/MarketSources.h"
#include "datapanel/RowNavigator.h"

namespace daduz {

namespace {

std::string Text(const JsonValue& node, std::string_view key) {
    const JsonValue* value = node.IsObject() ? node.Find(key) : nullptr;
    return value && value->IsString() ? value->AsString() : std::string();
}

// Empty both for a null label and for one without a text id; the callers treat the two alike.
std::string LabelId(const JsonValue* label) { return label ? Text(*label, "id") : std::string(); }

PrintMoment Local(std::chrono::system_clock::time_point at) {
    return PrintClock::LocalAt(std::chrono::floor<std::chrono::seconds>(at));
}

// The file's length, change time and inode: a data set file that keeps them keeps its
// description.
std::string Identity(const std::string& path) {
    // lstat describes a symbolic link itself, not its target. A size of 2048, a change time of 100
    // s and 5 ns and inode 77 give "2048/100.5/77"; a failed call gives an empty text.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_size) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_ino);
}

}  // namespace

void DataPanelState::ClearReadCache() {
    // Everything dropped is collected in one object and handed to FreeOnPool, so large tables are
    // not destroyed here one by one.
    auto doomed = std::make_shared<std::pair<std::vector<JoinedTables::Shared>, std::map<std::string, TableData>>>();
    doomed->first = std::move(aside_);
    doomed->first.push_back(std::move(cache_));
    doomed->second = std::move(read_);
    // A moved-from container has no promised content, so each is emptied explicitly. The file
    // descriptions in described_ are not touched.
    aside_.clear();
    cache_.reset();
    read_.clear();
    FreeOnPool(std::move(doomed));
}

void DataPanelState::KeepRead(const JsonValue& record, const TableData& table) {
    // A table already held under the same key is replaced. RequestFor passes read_ along with the
    // next request.
    read_.insert_or_assign(JoinedTables::TableKey(record), table);
}

// None of the three is owned, so they must outlive this object. Markets is held by pointer because
// SetMarkets can exchange it.
DataPanelState::DataPanelState(DataWindowState& data, DaduzSourcesFile& sources,
                               MarketSources& markets)
    : data_(data), sources_(sources), markets_(&markets) {}

std::vector<JsonValue> DataPanelState::Library() {
    try {
        return data_.Library().Records();
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    }
    // Reached only after one of the two caught failures, which makes an unreadable library look
    // like an empty one.
    return {};
}

std::optional<DaduzChoice> DataPanelState::Choice(const JsonValue* label) {
    const std::string id = LabelId(label);
    return id.empty() ? std::nullopt : sources_.DaduzSources(id);
}

std::optional<JsonValue> DataPanelState::ChosenSource(const JsonValue* label,
                                                      const std::vector<JsonValue>& library) {
    // With no records nothing can match, so the label's choice is not even looked up.
    if (library.empty())
        return std::nullopt;
    return ChosenSource(Choice(label), library);
}

std::optional<JsonValue> DataPanelState::ChosenSource(const std::optional<DaduzChoice>& choice,
                                                      const std::vector<JsonValue>& library) {
    if (!choice || choice->Main.empty())
        return std::nullopt;
    // The first record with the chosen id is returned, as a copy. An id that is no longer in the
    // library gives none.
    for (const JsonValue& record : library)
        if (Text(record, "id") == choice->Main)
            return record;
    return std::nullopt;
}

std::vector<JsonValue> DataPanelState::ExtrasOf(const JsonValue* label, const JsonValue& record,
                                                const std::vector<JsonValue>& library) {
    const std::string id = LabelId(label);
    if (id.empty())
        return {};
    return JoinedTables::Extras(sources_.DaduzSources(id), record, library);
}

std::string DataPanelState::CacheKey(const JsonValue& record, const std::vector<JsonValue>& extras) {
    // The lookup of what is hidden is passed in, so that the key can take it into account for the
    // record and its extras.
    return JoinedTables::CacheKey(record, extras,
                                  [this](const std::string& id) { return data_.Hidden().Hidden(id); });
}

JoinedTables::Shared DataPanelState::Cached(const std::string& key) const {
    // The shown read is tried first, then those set aside. A hit in aside_ is returned without
    // becoming the shown read or moving forward.
    if (cache_ && cache_->Key == key)
        return cache_;
    for (const JoinedTables::Shared& read : aside_)
        if (read->Key == key)
            return read;
    return nullptr;
}

JoinedTables::Request DataPanelState::RequestFor(const JsonValue& record,
                                                 const std::vector<JsonValue>& extras) {
    JoinedTables::Request request;
    // The key is made from the same record and extras as the rest of the request, so the finished
    // read can be found again under it.
    request.Key = CacheKey(record, extras);
    request.Record = record;
    request.Hidden = data_.Hidden().Hidden(Text(record, "id"));
    for (const JsonValue& extra : extras)
        request.Extras.push_back({extra, SourceName(extra), data_.Hidden().Hidden(Text(extra, "id"))});
    // Data sets that are already at hand travel with the request, including one stored by
    // KeepRead.
    request.Read = read_;
    return request;
}

void DataPanelState::Keep(JoinedTables::Read read, bool shown) {
    // The sets read are kept apart from the join: only they are needed for another join.
    auto doomed = std::make_shared<std::pair<std::vector<JoinedTables::Shared>, std::map<std::string, TableData>>>();
    // Only a shown read replaces the data sets in read_; the old ones go to the discard pile. A
    // read kept aside leaves read_ alone.
    if (shown) {
        doomed->second = std::move(read_);
        read_ = std::move(read.Tables);
    }
    // For a read kept aside this discards all its separate tables, leaving just the join. For a
    // shown read they have already moved into read_.
    doomed->second.merge(read.Tables);
    read.Tables.clear();
    auto kept = std::make_shared<const JoinedTables::Read>(std::move(read));
    // An older read with this key goes first, so that a lookup in aside_ cannot find it in place
    // of the new one.
    std::erase_if(aside_, [&kept](const JoinedTables::Shared& r) { return r->Key == kept->Key; });
    if (shown) {
        // The read shown before stays at hand: switching back to its tab reads nothing.
        if (cache_ && cache_->Key != kept->Key)
            aside_.insert(aside_.begin(), cache_);
        cache_ = std::move(kept);
    } else {
        aside_.insert(aside_.begin(), std::move(kept));
    }
    // The newest are in front, so the oldest fall off the back. With D shown and A, B, C aside,
    // showing E leaves D, A, B aside and drops C.
    while (aside_.size() > kAside) {
        doomed->first.push_back(std::move(aside_.back()));
        aside_.pop_back();
    }
    FreeOnPool(std::move(doomed));
}

// The returned pointer leads into a read held by cache_ or aside_. It is valid until that read is
// dropped, which a later Keep or ClearReadCache can do.
const TableData* DataPanelState::ReadTable(const JsonValue& record, const JsonValue* label, bool shown) {
    const std::vector<JsonValue> library = Library();
    const std::vector<JsonValue> extras = ExtrasOf(label, record, library);
    const std::string key = CacheKey(record, extras);
    JoinedTables::Shared read = Cached(key);
    if (!read) {
        Keep(JoinedTables::ReadJoined(data_.ProfileFolder(), RequestFor(record, extras)), shown);
        // Looked up again because Keep has taken the read over. A new read goes to the front of
        // aside_ or into cache_, so the trimming in Keep cannot remove it.
        read = Cached(key);
    }
    // A failed read is cached as well: asking again under the same key gives null without another
    // try at the files.
    return read->Table ? &*read->Table : nullptr;
}

const std::map<std::string, std::string>& DataPanelState::JoinMap() const {
    // Gives the returned reference something to refer to while nothing is cached. Reads set aside
    // are not consulted, only the shown one.
    static const std::map<std::string, std::string> kNone;
    return cache_ ? cache_->JoinMap : kNone;
}

std::string DataPanelState::JoinedVersion(const JsonValue& record, const JsonValue* openLabel) {
    return JoinedTables::JoinedVersion(record, ExtrasOf(openLabel, record, Library()));
}

int32_t DataPanelState::CurrentRow(const JsonValue* label, const TableData* table) const {
    if (!label || !table)
        return 0;
    return RowNavigator::CurrentRow(PreviewRows, LabelId(label), table->Rows().size());
}

void DataPanelState::SetCurrentRow(const JsonValue* label, int32_t row) {
    // The row is stored as given; CurrentRow fits it to the table when it is asked for. A label
    // without an id is skipped, since all such labels would share one entry.
    if (const std::string id = LabelId(label); !id.empty())
        PreviewRows[id] = row;
}

std::string DataPanelState::SourceName(const JsonValue& record) {
    const std::string id = Text(record, "id");
    if (const std::optional<MarketSources::Info> market = markets_->MarketOf(id))
        return SourceCards::Plain(markets_->OwnShopName(id).value_or(markets_->MarketTitle(market->Service)));
    return SourceCards::Plain(Text(record, "name"));
}

SourceCards::Card DataPanelState::SourceCard(const JsonValue& record, const PrintMoment& now) {
    const std::string id = Text(record, "id");
    // Shops are answered from the market's own information, before any file is looked at.
    if (const std::optional<MarketSources::Info> market = markets_->MarketOf(id))
        return SourceCards::Market(SourceName(record), market->Updated, market->Products,
                                   market->SwitchedOff);
    const std::string name = Text(record, "name");
    try {
        // The recorded digest and the file's identity together decide whether the description
        // still holds. If the file disappears, the second part becomes empty, the match fails and
        // Describe runs again.
        const std::string identity =
            Text(record, "sha256") + "|" +
            Identity(SafeFiles::Join(data_.Library().Folder(), Text(record, "file")));
        auto found = described_.find(id);
        if (found == described_.end() || found->second.Identity != identity) {
            // Kept per data set; a library of 512 sets holds 512 of them at most.
            found = described_.insert_or_assign(id, Described{identity, data_.Library().Describe(record)}).first;
        }
        const DataLibrary::Metadata& metadata = found->second.Metadata;
        std::chrono::system_clock::time_point when = metadata.Saved;
        // This has its own try so that a failure to get the live time costs only that time, not
        // the whole card.
        try {
            if (const auto live = data_.Live().LiveTime(id))
                when = *live;
        } catch (const std::exception&) {
            // An unreadable live-tables file reads as empty: the saved time stands.
        }
        return SourceCards::Table(name, metadata.Rows, Local(when), now);
    } catch (const PraloError& failure) {
        // This and the handlers below turn a failure into a card that gives the reason, so one bad
        // data set does not stop the panel from being built.
        return SourceCards::Undescribed(name, R::Error(&failure));
    } catch (const IoError& failure) {
        return SourceCards::Undescribed(name, R::Error(&failure));
    } catch (const InvalidDataError& failure) {
        return SourceCards::Undescribed(name, R::Error(&failure));
    } catch (const JsonFormatError& failure) {
        return SourceCards::Undescribed(name, R::Error(&failure));
    }
}

std::optional<std::string> DataPanelState::ProblemOf(const JsonValue& record) {
    const std::string id = Text(record, "id");
    if (markets_->MarketOf(id))
        return std::nullopt;
    try {
        if (std::optional<std::string> problem = TableRefresh::TableFileProblem(data_, id))
            return SourceCards::Plain(*problem);
    } catch (const std::exception& failure) {
        // A check that fails is itself reported as the problem, with the error's text.
        return SourceCards::Plain(R::Error(&failure));
    }
    return std::nullopt;
}

DataPanelPlan::Source DataPanelState::SourceFor(const JsonValue& record, bool unreadable,
                                                const PrintMoment& now) {
    DataPanelPlan::Source source;
    source.Id = Text(record, "id");
    source.Market = markets_->MarketOf(source.Id).has_value();
    source.Icon = SourceCards::Icon(source.Market);
    // When the joined read has failed, the card says so and the file is not described at all.
    source.Card = unreadable ? SourceCards::Unreadable(SourceName(record)) : SourceCard(record, now);
    if (!source.Market)
        source.Problem = ProblemOf(record);
    std::optional<std::string> link, path;
    try {
        // The link is fetched first: if only the path lookup throws, the link is kept and still
        // counts for the refresh caption.
        link = GoogleSheets::GoogleLink(data_, source.Id);
        path = TableRefresh::TableFilePath(data_, source.Id);
    } catch (const std::exception&) {
        // No link and no file to refresh from: the row offers none.
    }
    source.RefreshCaption = SourceCards::RefreshCaption(source.Market, link.has_value(), path.has_value());
    if (path)
        source.Path = SourceCards::Plain(*path);
    return source;
}

std::vector<HonestFile> DataPanelState::LabelFiles(const JsonValue& label) {
    return LabelFiles(label, Choice(&label));
}

std::vector<HonestFile> DataPanelState::LabelFiles(const JsonValue& label,
                                                   const std::optional<DaduzChoice>& choice) {
    // The choice and the label first decide which of the store's files belong to the label, then
    // FilesOf turns that into the list of files.
    return Codes.FilesOf(DaduzSourcesFile::DaduzFiles(choice, label, Codes.SourceFiles()));
}

std::vector<DaduzCodes::Row> DataPanelState::CodeRows(const JsonValue* label) {
    // Looks the choice up itself; a caller that already holds it can use the other form and spare
    // the lookup.
    return CodeRows(label, label ? Choice(label) : std::nullopt);
}

std::vector<DaduzCodes::Row> DataPanelState::CodeRows(const JsonValue* label,
                                                      const std::optional<DaduzChoice>& choice) {
    if (!label)
        return {};
    return DaduzCodes::Rows(*label, LabelFiles(*label, choice), Codes.Products);
}

std::string DataPanelState::BuildKey(const JsonValue* label, const std::vector<JsonValue>& library,
                                     const std::optional<JsonValue>& source,
                                     const std::vector<DaduzCodes::Row>& codes, int32_t row,
                                     const std::string& documentKey, const PrintMoment& today,
                                     std::string* rowless) {
    // A change to something the panel shows is noticed only if it alters a piece here, so a new
    // input of the panel needs a piece of its own.
    DataPanelKey::Pieces pieces;
    for (const JsonValue& record : library) {
        DataPanelKey::Record r;
        r.Id = Text(record, "id");
        r.Name = Text(record, "name");
        r.Sha256 = Text(record, "sha256");
        try {
            // One try covers both calls. If the live time cannot be had, LiveMs stays unset and
            // the error text takes the place of the problem, so failure and recovery both change
            // the record.
            if (const auto live = data_.Live().LiveTime(r.Id))
                r.LiveMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               live->time_since_epoch())
                               .count();
            r.Problem = TableRefresh::TableFileProblem(data_, r.Id).value_or("");
        } catch (const std::exception& failure) {
            r.Problem = R::Error(&failure);
        }
        pieces.Library.push_back(std::move(r));
    }
    pieces.Chosen = source ? Text(*source, "id") : std::string();
    pieces.Codes = DaduzCodes::KeyText(codes);
    pieces.Sources = JsonWriter::Compact(sources_.DaduzData());
    pieces.Today = today;
    pieces.Row = row;
    pieces.HighlightedField = HighlightedField.value_or("");
    pieces.HighlightedVariable = HighlightedVariable.value_or("");
    // Without a label the document key is left out, so a stray value cannot change the key.
    pieces.Document = label ? documentKey : std::string();
    // Build also gets the caller's rowless pointer, which is null when that second key is not
    // wanted.
    return DataPanelKey::Build(pieces, rowless);
}

}  // namespace daduz
