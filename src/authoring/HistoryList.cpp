/*
 * Builds the list of a label's saved versions and turns a chosen entry back into something that
 * can be opened. LooseFiles collects paths from a folder, and Items merges them with the store's
 * rows, formatting the dates through Date. The key of an entry tells the two kinds apart:
 * ManagedId strips the prefix from a stored version's key, and a key without the prefix is a path
 * for ReadLoose.
 */
#include "authoring/HistoryList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/storage/DocumentHistory.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "editor/Codec.h"

namespace daduz {

namespace {

// Checks nothing: the caller must know that the range lies inside the text and holds only ASCII
// digits. Date ensures this with IsTimestamp.
int Digits(std::string_view s, size_t at, size_t count) {
    int v = 0;
    for (size_t i = 0; i < count; ++i)
        v = v * 10 + (s[at + i] - '0');
    return v;
}

// The name must be longer than the extension, so a file called just ".qx" does not count.
bool EndsWithQx(std::string_view name) {
    return name.size() > 3 && name.substr(name.size() - 3) == ".qx";
}

// Local time of a UTC instant in the named zone; the process's own zone stays as it was.
bool ToZone(time_t utc, const char* zone, struct tm& out) {
    if (!zone)
        return localtime_r(&utc, &out) != nullptr;
    const char* before = std::getenv("TZ");
    // Copied before setenv, which may invalidate the text getenv points to.
    const std::string kept = before ? before : "";
    ::setenv("TZ", zone, 1);
    ::tzset();
    const bool ok = localtime_r(&utc, &out) != nullptr;
    // An unset TZ and an empty one mean different zones, so a variable that was absent is removed
    // again and not set to "".
    if (before)
        ::setenv("TZ", kept.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    return ok;
}

}  // namespace

bool HistoryList::HasHistory(std::string_view documentId) { return Guid::IsGuid(documentId); }

std::optional<std::string> HistoryList::Date(const std::optional<std::string>& stored,
                                             const char* zone) {
    if (!stored)
        return std::nullopt;
    const std::string& t = *stored;
    if (!DocumentHistory::IsTimestamp(t))
        return t;
    struct tm fields {};
    fields.tm_year = Digits(t, 0, 4) - 1900;
    fields.tm_mon = Digits(t, 5, 2) - 1;
    fields.tm_mday = Digits(t, 8, 2);
    fields.tm_hour = Digits(t, 11, 2);
    fields.tm_min = Digits(t, 14, 2);
    fields.tm_sec = Digits(t, 17, 2);
    // timegm normalises its argument in place, so the check below needs the fields as they were
    // read.
    struct tm asGiven = fields;
    const time_t wall = timegm(&fields);
    // 31 February and its kind are not dates: timegm would roll them into the next month.
    if (fields.tm_mday != asGiven.tm_mday || fields.tm_mon != asGiven.tm_mon)
        return t;
    long offset = 0;
    // For a numeric offset these six characters are sign, hours, colon and minutes, as in
    // "+03:00".
    const std::string_view rest = std::string_view(t).substr(t.size() - 6);
    if (t.back() != 'Z') {
        offset = (Digits(rest, 1, 2) * 60 + Digits(rest, 4, 2)) * 60;
        if (rest[0] == '-')
            offset = -offset;
    }
    struct tm local {};
    // The offset is subtracted to get UTC. 01:30 on 1 January 2024 at +03:00 has an offset of
    // 10800 seconds, giving 22:30 UTC on 31 December 2023; with the zone "UTC" the text is
    // "31.12.2023 22:30".
    if (!ToZone(wall - offset, zone, local))
        return t;
    return fmt::format("{:02}.{:02}.{:04} {:02}:{:02}", local.tm_mday, local.tm_mon + 1,
                       local.tm_year + 1900, local.tm_hour, local.tm_min);
}

std::vector<HistoryItem> HistoryList::Items(const std::vector<const JsonValue*>& rowsOldestFirst,
                                            const std::vector<std::string>& loosePaths,
                                            const char* zone) {
    std::vector<HistoryItem> items;
    for (auto row = rowsOldestFirst.rbegin(); row != rowsOldestFirst.rend(); ++row) {
        const JsonValue* id = (*row)->Find("id");
        // A row without a string id cannot be given a key, so it is left out. A missing date or
        // title only leaves its side of the dot empty.
        if (!id || !id->IsString())
            continue;
        const JsonValue* created = (*row)->Find("createdAt");
        const JsonValue* title = (*row)->Find("title");
        std::optional<std::string> date;
        if (created && created->IsString())
            date = Date(created->AsString(), zone);
        items.push_back({kManaged + id->AsString(),
                         date.value_or("") + " · " +
                             (title && title->IsString() ? title->AsString() : "")});
    }
    // Loose files keep the order they arrive in; the newest-first reversal applies to the rows
    // alone.
    for (const std::string& path : loosePaths) {
        const size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (EndsWithQx(name))
            name.resize(name.size() - 3);
        items.push_back({path, name});
    }
    return items;
}

std::vector<std::string> HistoryList::LooseFiles(const std::string& folder) {
    std::vector<std::string> paths;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return paths;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        // A file named by an identifier is skipped here, so LooseFiles returns only files with
        // other names.
        if (!EndsWithQx(name) || Guid::IsGuid(name.substr(0, name.size() - 3)))
            continue;
        paths.push_back(SafeFiles::Join(folder, name));
    }
    // readdir promises no order, so the sort must come before the cut: the limit then keeps the
    // greatest paths, not whichever were read first.
    std::sort(paths.begin(), paths.end(), std::greater<>());
    if (paths.size() > static_cast<size_t>(kLimit))
        paths.resize(kLimit);
    return paths;
}

std::optional<std::string> HistoryList::ManagedId(std::string_view key) {
    const std::string_view prefix = kManaged;
    if (key.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    return std::string(key.substr(prefix.size()));
}

JsonValue HistoryList::ReadLoose(const std::string& path) {
    // The link check precedes the read, so a refused path is never opened by ReadBounded.
    Paths::NoLinks(path);
    const std::optional<std::string> bytes = Paths::ReadBounded(
        path, kFileLimit,
        [] { return std::make_exception_ptr(InvalidDataError("Слишком много данных")); },
        [] { return std::make_exception_ptr(IoError("Файл изменился при чтении")); },
        [] { return std::make_exception_ptr(InvalidDataError("Это не файл этикетки")); }, false);
    return Codec::Read(*bytes);
}

}  // namespace daduz
