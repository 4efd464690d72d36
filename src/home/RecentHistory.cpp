/*
 * Holds the recent documents in memory and mirrors them to two JSON files. An open window calls
 * LoadHistory first; Remember, Remove and Clear then change entries_ and dates_ together and end
 * in Persist, which writes both files. The first failed load or write clears usable_, nothing here
 * sets it again, and from then on those calls do nothing. ReadClosed and RememberClosed serve
 * callers without an instance: they use the same parser and ordering but only the list file, and
 * report no parse or I/O failure.
 */
#include "home/RecentHistory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <set>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/LinkCheck.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "home/ListedFile.h"

namespace daduz {

namespace {

// 0001-01-01 and 9999-12-31T23:59:59.999 as Unix milliseconds: the range of date-times.
constexpr double kFirstMs = -62'135'596'800'000.0;
constexpr double kLastMs = 253'402'300'799'999.0;

// Checks the form only, not whether the file exists. U+0085 (C2 85) is refused, while U+00A0 (C2
// A0) lies just past the C1 range and passes.
bool FullyQualified(std::string_view path) {
    if (path.empty() || path.front() != '/')
        return false;
    for (const unsigned char c : path)
        if (c < 0x20 || c == 0x7F)
            return false;
    // C1 controls, U+0080..U+009F, are C2 80..C2 9F in UTF-8.
    for (size_t i = 0; i + 1 < path.size(); ++i)
        if (static_cast<unsigned char>(path[i]) == 0xC2 &&
            static_cast<unsigned char>(path[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(path[i + 1]) <= 0x9F)
            return false;
    return true;
}

[[noreturn]] void Invalid(const std::string& why) {
    throw InvalidDataError("Список недавних документов повреждён: " + why);
}

// One bad path or date refuses the whole file; nothing is skipped or repaired.
std::map<std::string, double> ParseDates(std::string_view bytes) {
    const JsonValue root = StrictJson::ParseComposition(bytes);
    std::map<std::string, double> dates;
    for (const auto& [key, value] : root.Members()) {
        if (!FullyQualified(*key))
            Invalid("путь в датах открытия");
        const std::optional<double> seconds = value.IsNumber() ? value.ToDouble() : std::nullopt;
        if (!seconds || !std::isfinite(*seconds))
            Invalid("дата открытия");
        // Checks the same truncated product that OpenDate later casts to int64_t, so a loaded date
        // fits that cast. 1700000000.5 s becomes 1,700,000,000,500 ms, well inside the range.
        const double ms = std::trunc(*seconds * 1000.0);
        if (!std::isfinite(ms) || ms < kFirstMs || ms > kLastMs)
            Invalid("дата открытия");
        dates[*key] = *seconds;
    }
    return dates;
}

}  // namespace

RecentHistory::RecentHistory(std::string profileFolder) : folder_(std::move(profileFolder)) {}

std::string RecentHistory::ListPath() const { return SafeFiles::Join(folder_, kListName); }
std::string RecentHistory::DatesPath() const { return SafeFiles::Join(folder_, kDatesName); }

// Remember and RememberClosed both pass paths through here, so that PutFirst can compare them as
// plain strings.
std::string RecentHistory::Full(std::string_view path) { return LinkCheck::Absolute(path); }

// Only the last extension goes: "/a/b.tar.gz" gives "b.tar", and "/a/.label" stays ".label".
std::string RecentHistory::Title(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

// Callers treat an empty result as a list with no entries, not as a failure. The two lambdas only
// supply the exceptions for a file over the limit and for one that changed during the read.
std::optional<std::string> RecentHistory::ReadListFile(const std::string& path, size_t limit) {
    const auto tooLarge = [] {
        return std::make_exception_ptr(InvalidDataError("Список недавних документов слишком велик"));
    };
    const auto changed = [] {
        return std::make_exception_ptr(IoError("Файл изменился при чтении"));
    };
    return Paths::ReadBounded(path, limit, tooLarge, changed, {}, true);
}

// All or nothing: the first bad entry throws and no partial list is returned. Two entries may
// share a path as long as their ids differ; PutFirst merges them when that path is next opened.
std::vector<RecentHistory::Recent> RecentHistory::ParseHistory(std::string_view bytes) {
    const JsonValue root = JsonReader::Parse(bytes, JsonReader::Options{8});
    if (root.IsNull())
        Invalid("пустое значение");
    if (!root.IsArray())
        Invalid("ожидался список");
    if (root.Size() > kMaxEntries)
        Invalid("больше 12 записей");
    std::vector<Recent> out;
    std::set<std::string> ids;
    for (const JsonValue& item : root.Items()) {
        if (!item.IsObject())
            Invalid("запись не объект");
        const JsonValue* id = nullptr;
        const JsonValue* path = nullptr;
        for (const auto& [key, value] : item.Members()) {
            // Points at the variable to fill, or is null for an unknown property. A slot already
            // filled means the property came twice, and that is refused the same way.
            const JsonValue** slot = *key == "Id" ? &id : *key == "Path" ? &path : nullptr;
            if (!slot || *slot)
                Invalid("лишнее свойство " + *key);
            *slot = &value;
        }
        if (!id || !path || !id->IsString() || !path->IsString())
            Invalid("нет Id или Path");
        if (!Guid::ParseHyphenated(id->AsString()))
            Invalid("Id не GUID");
        if (!FullyQualified(path->AsString()))
            Invalid("путь не полный");
        if (!ids.insert(id->AsString()).second)
            Invalid("повторяется Id");
        out.push_back(Recent{id->AsString(), path->AsString()});
    }
    return out;
}

// The list is read before the dates, so a bad date file still leaves the entries to show, though
// the history can no longer be changed.
void RecentHistory::LoadHistory() {
    try {
        if (const auto bytes = ReadListFile(ListPath(), kListLimit))
            entries_ = ParseHistory(*bytes);
        if (const auto bytes = ReadListFile(DatesPath(), kDatesLimit))
            for (auto& [path, seconds] : ParseDates(*bytes))
                dates_[path] = seconds;
    } catch (...) {
        usable_ = false;
        problem_ = kUnreadable;
    }
}

// Copies the known entry out before erasing, so its id survives the move to the front; a new path
// gets a fresh GUID. A thirteenth entry pushes out the last one.
void RecentHistory::PutFirst(std::vector<Recent>& entries, const std::string& full) {
    std::optional<Recent> kept;
    for (const Recent& e : entries)
        if (e.Path == full) {
            kept = e;
            break;
        }
    // Erases every match, not just the one copied above, so the path ends up listed once.
    std::erase_if(entries, [&](const Recent& e) { return e.Path == full; });
    if (!kept)
        kept = Recent{Guid::New().Hyphenated(), full};
    entries.insert(entries.begin(), *kept);
    if (entries.size() > kMaxEntries)
        entries.resize(kMaxEntries);
}

void RecentHistory::Remember(std::string_view path, int64_t nowMs) {
    if (!usable_)
        return;
    const std::string full = Full(path);
    PutFirst(entries_, full);
    // Stored in seconds, as in the date file; OpenDate turns them back into milliseconds.
    dates_[full] = static_cast<double>(nowMs) / 1000.0;
    Persist();
}

std::optional<RecentHistory::Recent> RecentHistory::Remove(std::string_view id,
                                                            bool wasSelected) {
    if (!usable_)
        return std::nullopt;
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Recent& e) { return e.Id == id; });
    if (it == entries_.end())
        return std::nullopt;
    // Kept as an index because the erase below invalidates `it`. For A, B, C, D with B removed it
    // is 1 and A, C, D remain, so C and D are tried first, then A.
    const size_t position = static_cast<size_t>(it - entries_.begin());
    dates_.erase(it->Path);
    entries_.erase(it);
    std::optional<Recent> next;
    if (wasSelected) {
        for (size_t i = position; i < entries_.size() && !next; ++i)
            if (ListedFile::Exists(entries_[i].Path))
                next = entries_[i];
        // Walks back from just before the removed position; `i-- > 0` lets index 0 be tried
        // without the unsigned counter wrapping inside the loop.
        for (size_t i = std::min(position, entries_.size()); i-- > 0 && !next;)
            if (ListedFile::Exists(entries_[i].Path))
                next = entries_[i];
    }
    // The chosen entry is returned even if this write fails; the failure shows only in Usable and
    // Problem.
    Persist();
    return next;
}

void RecentHistory::Clear() {
    if (!usable_)
        return;
    entries_.clear();
    dates_.clear();
    Persist();
}

std::optional<int64_t> RecentHistory::OpenDate(const std::string& path) const {
    const auto it = dates_.find(path);
    if (it == dates_.end())
        return std::nullopt;
    return static_cast<int64_t>(std::trunc(it->second * 1000.0));
}

std::string RecentHistory::Serialize(const std::vector<Recent>& entries) {
    JsonValue::Array items;
    for (const Recent& e : entries)
        items.push_back(JsonValue::MakeObject(
            {{std::make_shared<const std::string>("Id"), JsonValue::String(e.Id)},
             {std::make_shared<const std::string>("Path"), JsonValue::String(e.Path)}}));
    return JsonWriter::Compact(JsonValue::MakeArray(std::move(items)));
}

void RecentHistory::Persist() {
    if (!usable_)
        return;
    try {
        // Drops dates whose path is no longer listed, such as that of an entry PutFirst pushed
        // out, so the date file does not grow with every document ever opened.
        std::erase_if(dates_, [&](const auto& pair) {
            return std::none_of(entries_.begin(), entries_.end(),
                                [&](const Recent& e) { return e.Path == pair.first; });
        });
        JsonValue::Object members;
        for (const auto& [path, seconds] : dates_)
            members.emplace_back(std::make_shared<const std::string>(path),
                                 JsonValue::Number(seconds));
        const std::string dates = JsonWriter::Compact(JsonValue::MakeObject(std::move(members)));
        const std::string list = Serialize(entries_);
        // Both sizes are checked before either file is written, so an oversized one leaves both
        // files on disk as they were.
        if (list.size() > kListLimit || dates.size() > kDatesLimit)
            throw IoError("Список недавних документов слишком велик");
        SafeFiles::CreateFolders(folder_, 0700);
        // Dates go first: if the list write then fails, the old list stays beside newer dates, and
        // a date without a listed path is dropped by the next successful Persist.
        Paths::Atomic(DatesPath(), dates, kDatesLimit);
        Paths::Atomic(ListPath(), list, kListLimit);
    } catch (...) {
        // The change stays in memory; only later changes and writes are blocked.
        usable_ = false;
        problem_ = kUnwritable;
    }
}

std::vector<RecentHistory::Recent> RecentHistory::ReadClosed(const std::string& profileFolder) {
    try {
        const auto bytes = ReadListFile(SafeFiles::Join(profileFolder, kListName), kListLimit);
        return bytes ? ParseHistory(*bytes) : std::vector<Recent>{};
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the file, so it is not reported as an empty
        // list.
        throw;
    } catch (...) {
        return {};
    }
}

// Reads, changes and rewrites the list in one go. A parse failure leaves the try block before the
// write, which is what keeps a damaged file as it is. Exceptions not named below, such as
// std::bad_alloc, still reach the caller.
void RecentHistory::RememberClosed(const std::string& profileFolder, std::string_view path) {
    try {
        const std::string full = Full(path);
        const std::string list = SafeFiles::Join(profileFolder, kListName);
        std::vector<Recent> entries;
        if (const auto bytes = ReadListFile(list, kListLimit))
            entries = ParseHistory(*bytes);
        PutFirst(entries, full);
        const std::string text = Serialize(entries);
        if (text.size() > kListLimit)
            return;
        SafeFiles::CreateFolders(profileFolder, 0700);
        Paths::Atomic(list, text, kListLimit);
    } catch (const PraloError&) {
    } catch (const JsonFormatError&) {
    } catch (const InvalidDataError&) {
    } catch (const IoError&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
}

// Two files of the same name in different folders get equal titles; the id tells them apart.
std::vector<std::pair<std::string, std::string>> RecentHistory::MenuRecents(
    const std::vector<Recent>& entries) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Recent& e : entries)
        out.emplace_back(e.Id, Title(e.Path));
    return out;
}

}  // namespace daduz
