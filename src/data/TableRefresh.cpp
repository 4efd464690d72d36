#include "data/TableRefresh.h"

#include <algorithm>

#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/PoolFreed.h"
#include "core/culture/R.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "data/DataJson.h"
#include "data/DataWindowState.h"
#include "data/GoogleSheets.h"
#include "data/TableReader.h"
#include "data/Workbook.h"

namespace daduz {

const char TableRefresh::kMissingPrefix[] = "Файл не найден: ";

namespace {

bool EndsWithCsv(const std::string& path) {
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".csv";
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string FileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// A table read again as its data-set file, written beside the library's, and its note.
struct Landing {
    std::shared_ptr<const DataLibrary::Staged> staged;
    std::optional<std::string> note;
    // The table as its file reads back, for the panel's next read; none when the file may
    // read back otherwise. Freed on the pool.
    std::shared_ptr<const TableData> table;
};

// A landing the library will not take: its file goes unless the index names it.
void Drop(const std::string& folder, const std::string& id, const Landing& landing) {
    JsonValue record = JsonValue::MakeObject();
    record.Set("id", JsonValue::String(id));
    record.Set("file", JsonValue::String(landing.staged->file));
    record.Set("sha256", JsonValue::String(landing.staged->sha256));
    Executor::Pool().Post([folder, record = std::move(record)] { DataLibrary::RemoveRetired(folder, {record}); });
}

// Until no store of the library is still being written; one that ended is taken in.
Task<void> SettledStore(DataWindowState& state, std::shared_ptr<const bool> alive) {
    for (;;) {
        const std::shared_ptr<ManagedStore::Prepared> pending = state.Library().Store().Pending();
        if (!pending || pending->write.Ended()) {
            state.Library().Store().Settle();
            co_return;
        }
        co_await pending->write.WhenEnded().Wait();
        if (!*alive)
            throw OperationCancelled();
    }
}

}  // namespace

std::string TableRefresh::StoreConnectedTable(DataWindowState& state, const TableData& table,
                                              const std::string& recordedPath,
                                              const std::string& name,
                                              const std::set<int32_t>& connected, bool watch,
                                              bool main) {
    const JsonValue record = state.Library().Put(table, recordedPath, name, std::nullopt);
    const std::string id = record.Find("id")->AsString();
    state.Live().SetLive(id, watch, true);
    std::vector<std::string> hidden;
    for (size_t i = 0; i < table.Columns().size(); ++i)
        if (!connected.contains(static_cast<int32_t>(i)))
            hidden.push_back(table.Columns()[i]);
    state.Hidden().SetHidden(id, hidden);
    state.ClearReadCache();
    if (main && state.hooks.setMainSource)
        state.hooks.setMainSource(id);
    state.RebuildPanel();
    state.Message("Таблица «" + record.Find("name")->AsString() + "» подключена");
    return id;
}

std::string TableRefresh::RelinkTitle(const std::string& name) {
    return "Связать «" + name + "» с файлом: CSV или XLSX";
}

TableData TableRefresh::ReadAgain(const std::string& path, const TableData& stored,
                                  const std::string& name, bool relink) {
    return ReadAgain(path, [&stored]() -> const TableData& { return stored; }, name, relink);
}

TableData TableRefresh::ReadAgain(const std::string& path,
                                  const std::function<const TableData&()>& storedTable,
                                  const std::string& name, bool relink) {
    const std::string checked = Paths::ValidateSelected(path, false);
    if (EndsWithCsv(checked))
        return TableReader::CSV(TableReader::ReadCsvFile(checked), std::nullopt, "auto", true,
                                {}, nullptr, 1);
    Workbook book(Paths::Selection::Make(checked, false));
    const TableData& stored = storedTable();
    std::string wanted;
    if (stored.Import() && stored.Import()->SheetName)
        wanted = *stored.Import()->SheetName;
    if (wanted.empty())
        wanted = stored.Sheet();
    const Workbook::Sheet* chosen = nullptr;
    for (const Workbook::Sheet& sheet : book.Sheets()) {
        const std::string suffix = " — " + sheet.Name;
        const bool match = wanted.empty()
                               ? name.size() >= suffix.size() &&
                                     name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0
                               : sheet.Name == wanted;
        if (match) {
            chosen = &sheet;
            break;
        }
    }
    if (!chosen && relink) {
        // Another file for the same table: the first sheet that still has every column.
        for (const Workbook::Sheet& sheet : book.Sheets()) {
            TableData read = book.Read(sheet.Path, {}, nullptr, true, 1);
            const std::unordered_set<std::string_view> have(read.Columns().begin(),
                                                             read.Columns().end());
            const bool all = std::all_of(
                stored.Columns().begin(), stored.Columns().end(),
                [&have](const std::string& c) { return have.contains(c); });
            if (all)
                return read;
        }
        return book.Read(book.Sheets().front().Path, {}, nullptr, true, 1);
    }
    if (!chosen) {
        if (!wanted.empty())
            throw InvalidDataError("В файле нет листа «" + wanted + "»");
        if (book.Sheets().size() > 1)
            throw InvalidDataError(
                "В файле несколько листов. Свяжите таблицу с файлом заново и выберите лист");
        chosen = &book.Sheets().front();
    }
    return book.Read(chosen->Path, {}, nullptr, true, 1);
}

Task<void> TableRefresh::RefreshTableFile(DataWindowState& state, std::string id,
                                          std::optional<std::string> relinkTo) {
    const bool relink = relinkTo.has_value();
    if (!relink && GoogleSheets::GoogleLink(state, id)) {
        co_await GoogleSheets::RefreshGoogle(state, id);
        co_return;
    }
    const std::optional<JsonValue> record = state.Library().Find(id);
    if (!record)
        co_return;
    std::optional<std::string> path = TableFilePath(state, id);
    if (!path)
        co_return;
    if (relink)
        path = *relinkTo;
    const std::string name = record->Find("name")->AsString();
    const std::shared_ptr<const bool> alive = state.Alive();
    const int64_t serial = ++state.fileReads[id];
    std::exception_ptr failure;
    try {
        // Read, checked, written and synced on the pool: a table of 100,000 rows takes
        // longer than a frame at every step. The library itself stays this thread's.
        const std::string folder = state.Library().Folder();
        const std::string file = *path;
        // The tables are freed there too: the store needs only the file and its shape, and
        // the panel a copy of the new table, which is freed on the pool as well.
        const Landing landing = co_await Background([&record, &folder, &file, &name, &id, relink] {
            // The stored copy is read only for a book: a CSV file does not need its rows.
            std::optional<TableData> stored;
            const TableData table = ReadAgain(
                file,
                [&]() -> const TableData& {
                    if (!stored)
                        stored.emplace(DataLibrary::ReadIn(folder, *record));
                    return *stored;
                },
                name, relink);
            Landing landing{std::make_shared<const DataLibrary::Staged>(DataLibrary::Stage(table, folder, id)),
                            FormulaNote(table), nullptr};
            if (DataJson::ReadsBackAsWritten(table))
                landing.table = PoolFreed(new const TableData(table));
            return landing;
        });
        if (!*alive)
            throw OperationCancelled();
        const auto latest = state.fileReads.find(id);
        if (latest == state.fileReads.end() || latest->second != serial) {
            // A later re-read of the same file is under way: its table is the newer one.
            Drop(folder, id, landing);
            co_return;
        }
        state.fileReads.erase(latest);
        // The index is written and synced on the pool too; the library takes the result in
        // here. A change made here meanwhile makes that write stale: it is made again.
        std::vector<JsonValue> retired;
        for (int attempt = 0;; ++attempt) {
            co_await SettledStore(state, alive);
            const std::optional<JsonValue> again = state.Library().Find(id);
            if (!again) {
                Drop(folder, id, landing);
                throw InvalidDataError(GoogleSheets::kGone);
            }
            const std::shared_ptr<DataLibrary::PreparedPut> prepared = state.Library().PreparePut(
                {DataLibrary::Entry{std::nullopt, *path, name, again, landing.staged}});
            Executor::Pool().Post([prepared] { prepared->Write(); });
            co_await prepared->store->write.WhenEnded().Wait();
            if (!*alive)
                throw OperationCancelled();
            // A failed store removes what it wrote unless the index may name it; a file it
            // never reached is swept by a later store.
            if (state.Library().ApplyPut(*prepared, &retired))
                break;
            if (attempt == 2)
                throw InvalidDataError(DataLibrary::kRecordChanged);
        }
        // The replaced file is read for its digest before it goes: on the pool.
        if (!retired.empty())
            Executor::Pool().Post([folder, retired = std::move(retired)] { DataLibrary::RemoveRetired(folder, retired); });
        // The live-tables file is synced on the pool as well; the time is in memory at once.
        const std::shared_ptr<PrivateValueFile::Prepared> save = state.Live().PrepareLive(id, std::nullopt, true);
        if (save)
            Executor::Pool().Post([save] { save->write.Run(); });
        state.Problem(id, std::nullopt);
        state.ClearReadCache();
        // The panel shows the table it stored without reading its file back.
        if (landing.table)
            if (const std::optional<JsonValue> stored = state.Library().Find(id))
                state.KeepRead(*stored, *landing.table);
        state.RebuildPanel();
        if (landing.note)
            state.Message(*landing.note);
        if (save) {
            co_await save->write.WhenEnded().Wait();
            if (*alive)
                state.Live().ApplyLive(*save);
        }
        co_return;
    } catch (const PraloError&) {
        failure = std::current_exception();
    } catch (const IoError&) {
        failure = std::current_exception();
    } catch (const InvalidDataError&) {
        failure = std::current_exception();
    }
    if (!*alive)
        throw OperationCancelled();
    // Only the latest re-read reports; an earlier one that failed says nothing of the file now.
    if (const auto latest = state.fileReads.find(id); latest != state.fileReads.end()) {
        if (latest->second != serial)
            co_return;
        state.fileReads.erase(latest);
    }
    bool missing = false;
    try {
        std::rethrow_exception(failure);
    } catch (const PraloError& e) {
        missing = e.Code() == "DIRECTORY_MISSING";
    } catch (const FileMissingError&) {
        missing = true;
    } catch (const IoError& e) {
        missing = !Exists(*path);
    } catch (...) {
    }
    if (!relink && missing && !Exists(*path)) {
        state.Problem(id, std::nullopt);
    } else {
        state.Problem(id, "Не удалось прочитать «" + FileNameOf(*path) + "»: " +
                              WithoutFinalStops(R::Error(failure)) + ". Таблица осталась прежней.");
    }
    state.RebuildPanel();
}

std::optional<std::string> TableRefresh::TableFilePath(DataWindowState& state,
                                                       std::string_view id) {
    const std::optional<JsonValue> record = state.Library().Find(id);
    const JsonValue* source = record ? record->Find("sourcePath") : nullptr;
    const std::string path = source && source->IsString() ? source->AsString() : std::string();
    if (state.hooks.isMarketplaceSource && state.hooks.isMarketplaceSource(std::string(id)))
        return std::nullopt;
    if (path.empty() || path == "integrations" || path.front() != '/')
        return std::nullopt;
    return path;
}

std::optional<std::string> TableRefresh::TableFileMissing(DataWindowState& state,
                                                          std::string_view id) {
    const std::optional<std::string> path = TableFilePath(state, id);
    if (!path || Exists(*path))
        return std::nullopt;
    return kMissingPrefix + FileNameOf(*path);
}

std::optional<std::string> TableRefresh::TableFileProblem(DataWindowState& state,
                                                          std::string_view id) {
    if (std::optional<std::string> problem = state.ProblemOf(id))
        return problem;
    return TableFileMissing(state, id);
}

std::optional<std::string> TableRefresh::FormulaNote(const TableData& table) {
    std::string note;
    if (table.MissingFormulaValues() > 0)
        note = "Формулы без значений: " + std::to_string(table.MissingFormulaValues()) +
               ", ячейки пусты. Откройте книгу в Excel и сохраните её.";
    if (table.ErrorCells() > 0)
        note += (note.empty() ? "" : " ") + std::string("Ячеек с ошибками формул (например, #Н/Д): ") +
                std::to_string(table.ErrorCells()) + ", ячейки пусты.";
    if (note.empty())
        return std::nullopt;
    return note;
}

}  // namespace daduz
