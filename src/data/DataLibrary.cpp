/*
 * Keeps tables as JSON files in one folder, named by an index of records that a managed store
 * holds. A save prepares its records and bytes, writes the files, and only then changes the index;
 * files that neither the current nor the previous index names are cleared afterwards. Reads go
 * from a record to its file, check the name against the record's id and the content against the
 * recorded SHA-256, and only then parse. Two in-memory maps keyed by digest, shapes and file
 * stamps, spare repeated reading and hashing, and they hold only what was checked or written here.
 */
#include "data/DataLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <stdexcept>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/Sha256.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "core/storage/PrivateStorage.h"
#include "core/storage/Publication.h"
#include "core/storage/SafeFiles.h"
#include "data/DataJson.h"
#include "data/TableText.h"

namespace daduz {

const char DataLibrary::kBadName[] = "Неверное имя таблицы";
const char DataLibrary::kMissing[] =
    "Файл таблицы отсутствует или больше 64 МиБ. Подключите исходную таблицу заново. Если она "
    "слишком велика, разделите её на части.";
// Describe tells this case apart from a missing file, while ReadIn answers both with kMissing.
const char DataLibrary::kTooLargeToDescribe[] =
    "Файл таблицы больше 64 МиБ. Разделите таблицу на части и повторите подключение.";
// Covers a digest that differs from the record's and also a file that grows past the limit while
// it is being read.
const char DataLibrary::kDamaged[] = "Таблица повреждена";
const char DataLibrary::kUnknownFields[] = "Неизвестные поля набора данных";
const char DataLibrary::kBadRecord[] = "Неверная запись таблицы";
const char DataLibrary::kTooManyInCall[] =
    "За один раз можно выбрать до 512 наборов данных. Остальные выберите отдельно.";
const char DataLibrary::kBlankName[] = "Введите название набора";
const char DataLibrary::kRepeated[] = "Набор повторяется в одной операции";
// Raised when a record to be replaced no longer equals the one in the index, and when PutMany
// finds that the index change could not be applied.
const char DataLibrary::kRecordChanged[] = "Таблица изменилась. Повторите действие";
const char DataLibrary::kTooMuchData[] =
    "Слишком много данных: до 64 МиБ на одну таблицу и до 128 МиБ для выбранных таблиц вместе. "
    "Выберите меньше строк или разделите таблицы.";
const char DataLibrary::kNothingChosen[] = "Выберите хотя бы один набор";
const char DataLibrary::kLibraryFull[] =
    "В библиотеке можно хранить до 512 наборов данных. Уберите ненужные наборы и повторите "
    "сохранение.";
const char DataLibrary::kAlreadyRemoved[] = "Один из наборов уже удалён. Выберите наборы заново";

namespace {

// Capital letters are refused, since digests are compared as plain text and one value must have
// one spelling.
bool LowerHex(std::string_view text, size_t count) {
    if (text.size() != count)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The three readers below give an empty string for an absent or non-text member. An empty id is
// then refused by OwnedFile, so a malformed record leads to no file.
std::string FileName(const JsonValue& record) {
    const JsonValue* file = record.Find("file");
    return file && file->IsString() ? file->AsString() : std::string();
}

std::string IdOf(const JsonValue& record) {
    const JsonValue* id = record.Find("id");
    return id && id->IsString() ? id->AsString() : std::string();
}

std::string Text(const JsonValue& record, std::string_view key) {
    const JsonValue* value = record.Find(key);
    return value && value->IsString() ? value->AsString() : std::string();
}

// The open data-set file, or none when it is not there. Links, FIFOs and folders in its place
// are refused without waiting on them.
struct OpenFile {
    UniqueFd fd;
    struct stat st {};
};

// Only a missing file gives none; other failures are thrown to the caller. The caller owns the
// descriptor, so later reads stay on this same file even if its name is given to another.
std::optional<OpenFile> Open(const std::string& folder, const std::string& name) {
    const std::string path = SafeFiles::Join(folder, name);
    Paths::NoLinks(path);
    OpenFile file;
    try {
        UniqueFd dir = SafeFiles::OpenFolder(folder);
        file.fd = SafeFiles::OpenAt(dir.Get(), name, O_RDONLY | O_NONBLOCK, 0, path);
    } catch (const FileMissingError&) {
        return std::nullopt;
    }
    // The size and type come from the open descriptor, not from the path, so they describe the
    // file that will be read.
    file.st = SafeFiles::Stat(file.fd.Get(), path);
    if (!S_ISREG(file.st.st_mode))
        SafeFiles::NotRegular("Не удалось прочитать файл", path);
    return file;
}

// Reads at most `limit` + 1 bytes, feeding the hash as it goes.
std::string ReadUpTo(int fd, size_t limit, const std::string& path, Sha256* hash, bool keep) {
    std::string bytes;
    std::string piece(1 << 16, '\0');
    size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0) {
            // A signal interrupted the read before any data came; this is no failure, and the read
            // is tried again.
            if (errno == EINTR)
                continue;
            SafeFiles::Fail(errno, "Не удалось прочитать файл", path);
        }
        if (n == 0)
            break;
        total += static_cast<size_t>(n);
        // The size seen at opening may be out of date by now, so the limit is held here too,
        // before the excess is hashed or kept.
        if (total > limit)
            throw InvalidDataError(DataLibrary::kDamaged);
        const std::string_view got(piece.data(), static_cast<size_t>(n));
        if (hash)
            hash->Update(got);
        if (keep)
            bytes.append(got);
    }
    return bytes;
}

// Identifies a file's state without reading it: device, inode, size, and both times to the
// nanosecond. The change time is there because a program can set the modification time back after
// editing, but doing so moves the change time.
std::string StampOf(const struct stat& st) {
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) +
           ":" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

// The save time is left unset: the shape belongs to the content and is shared by digest, while the
// time belongs to one file and is filled in by Describe.
DataLibrary::Metadata ShapeOf(const TableData& table) {
    return {table.Sheet(), static_cast<int64_t>(table.Rows().size()), static_cast<int64_t>(table.Columns().size()), {}};
}

// True when a publication failed without its outcome being known. The new index may then be in
// place, so the files it names must not be deleted. Any other exception counts as a change that
// did not happen.
bool IsUnconfirmed(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PublicationException& e) {
        return e.State() == PublicationState::Uncertain;
    } catch (...) {
        return false;
    }
}

}  // namespace

// The store is built from folder_, so folder_ must be declared before store_ in the class.
// CheckRecord is handed over as the store's rule for records.
DataLibrary::DataLibrary(const std::string& profileFolder)
    : folder_(FolderIn(profileFolder)),
      store_(folder_, kMaxRecords, &DataLibrary::CheckRecord, kMaxIndexBytes) {}

// Ties a file name to its record: the id, a hyphen, 32 lower-case hex digits and ".json". For a
// 36-character id that makes 36 + 1 + 32 + 5 = 74 characters, with the hyphen at index 36, the
// digits at 37 to 68 and the ending from 69. The id comes from the same record, so matching it is
// not enough: separators are refused first, or an id containing them could lead out of the folder.
bool DataLibrary::OwnedFile(std::string_view file, std::string_view id) {
    if (id.empty() || file.find('/') != std::string_view::npos ||
        file.find('\\') != std::string_view::npos)
        return false;
    if (file.size() != id.size() + 1 + 32 + 5 || file.substr(0, id.size()) != id ||
        file[id.size()] != '-')
        return false;
    return LowerHex(file.substr(id.size() + 1, 32), 32) && file.substr(id.size() + 33) == ".json";
}

// Exactly five members, each with a known name, stand for all five being present, provided that
// names do not repeat within the object. The lookups of "name" and "sha256" below rely on this and
// do not test for null. A new field must be added to kKeys and to the count together, and also
// where PreparePut builds the record.
void DataLibrary::CheckRecord(const JsonValue& record) {
    static const char* const kKeys[] = {"id", "name", "file", "sourcePath", "sha256"};
    if (!record.IsObject() || record.Size() != 5)
        throw InvalidDataError(kUnknownFields);
    for (const JsonMember& member : record.Members()) {
        if (std::find(std::begin(kKeys), std::end(kKeys), *member.first) == std::end(kKeys))
            throw InvalidDataError(kUnknownFields);
    }
    const std::string& file = ValueRules::S(record, "file");
    const std::string& id = ValueRules::S(record, "id");
    // The value is not used here; the call is made for its check alone.
    ValueRules::S(record, "sourcePath");
    const JsonValue* name = record.Find("name");
    if (!name->IsString() || TableText::Blank(name->AsString()) || !OwnedFile(file, id))
        throw InvalidDataError(kBadRecord);
    const JsonValue* digest = record.Find("sha256");
    if (!digest->IsString() || !LowerHex(digest->AsString(), 64))
        throw InvalidDataError(kBadRecord);
    // The file itself is checked where it is read: one missing file must not take the whole
    // index, and with it every other table, down.
}

// Gives the bare file name, not a full path; the caller joins it to the folder.
std::string DataLibrary::PathOf(const JsonValue& record) const {
    const std::string file = FileName(record);
    if (!OwnedFile(file, IdOf(record)))
        throw InvalidDataError(kBadName);
    return file;
}

// When a map is full and the digest is new, the whole map is emptied instead of dropping one
// entry. That costs only later rereading, as both maps can be rebuilt from the files. An empty
// stamp means the file's state is unknown, so no stamp is recorded.
void DataLibrary::Remember(const std::string& digest, const Metadata& shape, const std::string& stamp) {
    if (cache_.size() >= kCacheEntries && !cache_.contains(digest))
        cache_.clear();
    cache_[digest] = shape;
    if (verified_.size() >= kCacheEntries && !verified_.contains(digest))
        verified_.clear();
    if (!stamp.empty())
        verified_[digest] = stamp;
}

// Passes no stamp, so reading a table fills in its shape but does not mark the file as verified.
TableData DataLibrary::Read(const JsonValue& record) {
    TableData table = ReadIn(folder_, record);
    Remember(Text(record, "sha256"), ShapeOf(table));
    return table;
}

std::string DataLibrary::FolderIn(const std::string& profileFolder) {
    return SafeFiles::Join(profileFolder, "data");
}

// A quick answer from the directory entry alone, with no content check. lstat does not follow a
// link, so a link fails the regular-file test and gives none, as does any failure.
std::optional<uint64_t> DataLibrary::FileSizeIn(const std::string& folder,
                                                const JsonValue& record) noexcept {
    try {
        const std::string name = FileName(record);
        struct stat st {};
        if (!OwnedFile(name, IdOf(record)) || ::lstat(SafeFiles::Join(folder, name).c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            return std::nullopt;
        return static_cast<uint64_t>(st.st_size);
    } catch (...) {
        return std::nullopt;
    }
}

// Needs no library object, only the folder, and leaves the in-memory maps alone. The order
// matters: name, size, digest, then parsing, so JSON is parsed only from bytes that match the
// record.
TableData DataLibrary::ReadIn(const std::string& folder, const JsonValue& record) {
    const std::string name = FileName(record);
    if (!OwnedFile(name, IdOf(record)))
        throw InvalidDataError(kBadName);
    std::optional<OpenFile> file = Open(folder, name);
    if (!file || static_cast<uint64_t>(file->st.st_size) > kMaxFileBytes)
        throw InvalidDataError(kMissing);
    Sha256 hash;
    const std::string bytes =
        ReadUpTo(file->fd.Get(), kMaxFileBytes, SafeFiles::Join(folder, name), &hash, true);
    if (hash.HexDigest() != Text(record, "sha256"))
        throw InvalidDataError(kDamaged);
    return DataJson::Read(bytes);
}

// Hashes the file only if its stamp differs from the remembered one, and parses it only if its
// shape is unknown. Records with equal content share a digest but not a file, so describing them
// in turn replaces the stamp each time: that costs another hash, not a wrong match.
DataLibrary::Metadata DataLibrary::Describe(const JsonValue& record) {
    const std::string name = PathOf(record);
    std::optional<OpenFile> file = Open(folder_, name);
    if (!file)
        throw InvalidDataError(kMissing);
    if (static_cast<uint64_t>(file->st.st_size) > kMaxFileBytes)
        throw InvalidDataError(kTooLargeToDescribe);
    const std::string digest = Text(record, "sha256");
    // A file this library wrote or checked, untouched since, is not read again.
    const auto verified = verified_.find(digest);
    if (verified == verified_.end() || verified->second != StampOf(file->st)) {
        Sha256 hash;
        ReadUpTo(file->fd.Get(), kMaxFileBytes, SafeFiles::Join(folder_, name), &hash, false);
        if (hash.HexDigest() != digest)
            throw InvalidDataError(kDamaged);
        if (verified_.size() >= kCacheEntries)
            verified_.clear();
        verified_[digest] = StampOf(file->st);
    }
    // The shape can be missing even when the stamp matches, because the two maps are emptied
    // separately. Read puts it into cache_, which the lookup below depends on.
    if (!cache_.contains(digest))
        Read(record);
    // A copy, so the time set next does not get into the shared entry.
    Metadata metadata = cache_.at(digest);
    metadata.Saved = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(file->st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(file->st.st_mtim.tv_nsec)));
    return metadata;
}

// Does the slow part of a save ahead of time: checking, serialising and hashing, plus writing the
// file when a folder is given. Without a folder the file name stays empty, and PreparePut chooses
// one.
DataLibrary::Staged DataLibrary::Stage(const TableData& table, const std::string& folder, std::string id) {
    table.Validate();
    Staged staged;
    staged.shape = ShapeOf(table);
    staged.bytes = DataJson::Write(table);
    if (staged.bytes.size() > kMaxFileBytes)
        throw InvalidDataError(kTooMuchData);
    staged.sha256 = Sha256::Hex(staged.bytes);
    staged.id = id.empty() ? Guid::New().Hyphenated() : std::move(id);
    if (!folder.empty()) {
        // The second identifier is new for each save, so a replacement gets its own file and the
        // one named by the older record stays intact.
        const std::string file = staged.id + "-" + Guid::New().Hex() + ".json";
        Paths::NoLinks(folder);
        SafeFiles::CreateFolders(folder, 0700);
        Paths::Atomic(SafeFiles::Join(folder, file), staged.bytes, kMaxFileBytes);
        staged.file = file;
        // If the file is already gone, the stamp stays empty and Files::Write will write the bytes
        // again.
        if (const std::optional<OpenFile> written = Open(folder, file))
            staged.stamp = StampOf(written->st);
    }
    return staged;
}

JsonValue DataLibrary::Put(const TableData& table, const std::string& sourcePath,
                           const std::string& name, const std::optional<JsonValue>& existing) {
    return PutMany({Entry{table, sourcePath, name, existing}}).front();
}

std::vector<JsonValue> DataLibrary::PutMany(const std::vector<Entry>& entries) {
    return PutMany(entries, nullptr);
}

// What the write of a store needs, away from the library: each record with its file's bytes
// and the stamp of a file staged for it; what it leaves, for the library to read back.
struct DataLibrary::PreparedPut::Files {
    struct Item {
        JsonValue record;
        std::shared_ptr<const std::string> bytes;
        std::string stagedStamp;
        std::string stamp;  // as written or found by the write
    };
    std::string folder;
    std::vector<Item> items;

    // Under the index's lock: a staged file still there as it was written stays; one a sweep
    // took meanwhile, or anything else at its name, is written again.
    void Write() {
        Paths::NoLinks(folder);
        SafeFiles::CreateFolders(folder, 0700);
        for (Item& item : items) {
            const std::string name = FileName(item.record);
            std::optional<OpenFile> there = Open(folder, name);
            // An empty staged stamp means that nothing was written ahead under this name, so the
            // file is always written.
            if (!there || item.stagedStamp.empty() || StampOf(there->st) != item.stagedStamp) {
                Paths::Atomic(SafeFiles::Join(folder, name), *item.bytes, kMaxFileBytes);
                // Opened again because the stamp must describe the file just written, not the one
                // looked at before.
                there = Open(folder, name);
            }
            if (there)
                item.stamp = StampOf(there->st);
        }
    }
};

// The order is fixed: prepare, write the files, then apply the index change. An index applied
// first could name files that do not exist yet.
std::vector<JsonValue> DataLibrary::PutMany(const std::vector<Entry>& entries, std::vector<JsonValue>* retired) {
    const std::shared_ptr<PreparedPut> prepared = PreparePut(entries);
    prepared->Write();
    std::optional<std::vector<JsonValue>> stored = ApplyPut(*prepared, retired);
    if (!stored)
        throw InvalidDataError(kRecordChanged);
    return std::move(*stored);
}

// Checks the entries and builds the records against one snapshot of the index, without changing
// it. The snapshot's revision goes to the store with the change, as names and the free space were
// worked out from that snapshot.
std::shared_ptr<DataLibrary::PreparedPut> DataLibrary::PreparePut(const std::vector<Entry>& entries) {
    store_.Settle();
    if (const auto& error = store_.LoadError())
        throw InvalidDataError(*error);
    // Taken before any file of this call is written, because the later sweep spares files that are
    // not older than this moment.
    const auto started = std::chrono::system_clock::now();
    const int64_t revision = store_.Revision();
    const std::vector<JsonValue> current = Records();

    auto prepared = std::make_shared<PreparedPut>();
    prepared->started = started;
    prepared->files = std::make_shared<PreparedPut::Files>();
    prepared->files->folder = folder_;
    std::vector<PreparedPut::Files::Item>& staged = prepared->files->items;
    std::set<std::string, std::less<>> ids;
    size_t total = 0;
    size_t added = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i >= static_cast<size_t>(kMaxRecords))
            throw InvalidDataError(kTooManyInCall);
        const Entry& entry = entries[i];
        // A mistake in the calling code, not in the user's data, hence a different exception type.
        if (!entry.staged && !entry.table)
            throw std::invalid_argument("DataLibrary::PutMany: an entry with neither its table nor its file");
        if (!entry.staged)
            entry.table->Validate();
        if (TableText::Blank(entry.name))
            throw InvalidDataError(kBlankName);
        // A replacement keeps its record's id, even over a staged one; otherwise the staged id is
        // used, and failing that a new one.
        const std::string id = entry.existing           ? Text(*entry.existing, "id")
                               : entry.staged && !entry.staged->id.empty() ? entry.staged->id
                                                                          : Guid::New().Hyphenated();
        if (!ids.insert(id).second)
            throw InvalidDataError(kRepeated);
        if (entry.existing) {
            // The whole record is compared, not just the id, so a rename or a new file since the
            // caller read it refuses the save instead of being overwritten.
            const bool present = std::any_of(current.begin(), current.end(), [&](const JsonValue& r) {
                return JsonValue::DeepEquals(r, *entry.existing);
            });
            if (!present)
                throw InvalidDataError(kRecordChanged);
        }
        // Names in use are those of other records plus those given earlier in this call. Records
        // already being replaced are left out, so saving a table under its own name adds no
        // number.
        std::set<std::string, std::less<>> taken;
        for (const JsonValue& record : current)
            if (!ids.contains(IdOf(record)))
                taken.insert(Text(record, "name"));
        for (const PreparedPut::Files::Item& earlier : staged)
            taken.insert(Text(earlier.record, "name"));
        std::string unique = entry.name;
        // Numbers are added to the requested name, not to the last attempt: with "A" and "A (2)"
        // taken, the result is "A (3)".
        for (int n = 2; taken.contains(unique); ++n)
            unique = entry.name + " (" + std::to_string(n) + ")";

        // A staged file's bytes are shared, not copied.
        std::shared_ptr<const std::string> bytes =
            entry.staged ? std::shared_ptr<const std::string>(entry.staged, &entry.staged->bytes)
                         : std::make_shared<const std::string>(DataJson::Write(*entry.table));
        // The sum is checked after each entry, so an oversized call stops before the remaining
        // tables are serialised.
        total += bytes->size();
        if (bytes->size() > kMaxFileBytes || total > kMaxCallBytes)
            throw InvalidDataError(kTooMuchData);
        JsonValue record = JsonValue::MakeObject();
        record.Set("id", JsonValue::String(id));
        record.Set("name", JsonValue::String(unique));
        // A file staged for this very id is taken as written.
        const bool prewritten = entry.staged && !entry.staged->file.empty() && OwnedFile(entry.staged->file, id);
        record.Set("file", JsonValue::String(prewritten ? entry.staged->file : id + "-" + Guid::New().Hex() + ".json"));
        record.Set("sourcePath", JsonValue::String(entry.sourcePath));
        record.Set("sha256", JsonValue::String(entry.staged ? entry.staged->sha256 : Sha256::Hex(*bytes)));
        if (!entry.existing)
            ++added;
        prepared->shapes.push_back(entry.staged ? entry.staged->shape : ShapeOf(*entry.table));
        staged.push_back({std::move(record), std::move(bytes), prewritten ? entry.staged->stamp : std::string(), {}});
    }
    if (staged.empty())
        throw InvalidDataError(kNothingChosen);
    // Only new records count, so a full library still accepts replacements.
    if (current.size() + added > static_cast<size_t>(kMaxRecords))
        throw InvalidDataError(kLibraryFull);

    for (const PreparedPut::Files::Item& item : staged)
        prepared->records.push_back(item.record);
    const std::shared_ptr<PreparedPut::Files> files = prepared->files;
    prepared->store = store_.Prepare(
        [&](JsonValue::Array& items) {
            for (const PreparedPut::Files::Item& item : staged) {
                const std::string id = IdOf(item.record);
                auto same = std::find_if(items.begin(), items.end(),
                                         [&](const JsonValue& r) { return IdOf(r) == id; });
                // A replaced record keeps its place in the list; new ones go to the end.
                if (same != items.end())
                    *same = item.record;
                else
                    items.push_back(item.record);
            }
        },
        true, revision, [files] { files->Write(); });
    return prepared;
}

// None means that the store did not apply the change. After a failure with a known outcome the new
// files are removed, since no index names them; after an uncertain one they are kept. The
// exception goes on to the caller either way.
std::optional<std::vector<JsonValue>> DataLibrary::ApplyPut(PreparedPut& prepared,
                                                           std::vector<JsonValue>* retired) {
    try {
        if (!store_.Apply(*prepared.store))
            return std::nullopt;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!IsUnconfirmed(failure)) {
            for (const JsonValue& record : prepared.records)
                RemoveOwned(record);
        }
        throw;
    }
    Retire(prepared.started, prepared.store->retired, retired);
    // The stamps of the files just written are remembered, so the first Describe need not hash
    // them. Shapes, records and items are matched by position and must stay in the same order.
    for (size_t i = 0; i < prepared.records.size(); ++i)
        Remember(Text(prepared.records[i], "sha256"), prepared.shapes[i], prepared.files->items[i].stamp);
    return prepared.records;
}

// Removes all the given records or none. Repeated ids count once: for a, a, b the set holds 2, and
// if only a is present, 1 < 2 refuses the call before anything is erased.
void DataLibrary::RemoveMany(const std::vector<std::string>& ids) {
    const std::set<std::string, std::less<>> set(ids.begin(), ids.end());
    if (set.empty())
        return;
    const auto started = std::chrono::system_clock::now();
    store_.Mutate([&](JsonValue::Array& items) {
        const size_t found = static_cast<size_t>(std::count_if(
            items.begin(), items.end(), [&](const JsonValue& r) { return set.contains(IdOf(r)); }));
        if (found < set.size())
            throw InvalidDataError(kAlreadyRemoved);
        std::erase_if(items, [&](const JsonValue& r) { return set.contains(IdOf(r)); });
    });
    Retire(started, store_.RetiredItems());
}

std::vector<JsonValue> DataLibrary::Records() const {
    // Returns copies in a list of their own, which callers can hold while the index changes.
    return ManagedStore::SnapshotRows(store_.Index());
}

std::optional<JsonValue> DataLibrary::Find(std::string_view id) const {
    for (const JsonValue* row : ManagedStore::Rows(store_.Index()))
        if (IdOf(*row) == id)
            return *row;
    return std::nullopt;
}

void DataLibrary::RemoveOwned(const JsonValue& record) noexcept {
    RemoveOwnedIn(folder_, record);
}

void DataLibrary::RemoveRetired(const std::string& folder, const std::vector<JsonValue>& records) noexcept {
    for (const JsonValue& record : records)
        RemoveOwnedIn(folder, record);
}

// Deletes a file only if its name belongs to the record and its content still has the recorded
// digest; a changed or oversized file stays. Failures are swallowed, because this is cleanup and
// must not turn a finished save into an error.
void DataLibrary::RemoveOwnedIn(const std::string& folder, const JsonValue& record) noexcept {
    try {
        const std::string file = FileName(record);
        if (!OwnedFile(file, IdOf(record)))
            return;
        std::optional<OpenFile> open = Open(folder, file);
        if (!open || static_cast<uint64_t>(open->st.st_size) > kMaxFileBytes)
            return;
        Sha256 hash;
        ReadUpTo(open->fd.Get(), kMaxFileBytes, SafeFiles::Join(folder, file), &hash, false);
        if (hash.HexDigest() != Text(record, "sha256"))
            return;
        UniqueFd dir = SafeFiles::OpenFolder(folder);
        struct stat now {};
        // Only the very file that was checked goes.
        if (SafeFiles::StatAt(dir.Get(), file, now) && SafeFiles::SameFile(now, open->st))
            ::unlinkat(dir.Get(), file.c_str(), 0);
    } catch (...) {
    }
}

// Runs after the index has changed. Files named by the current or the previous records are kept,
// so the previous index remains usable. With `later` given, the other retired records are handed
// to the caller, who can pass them to RemoveRetired.
void DataLibrary::Retire(std::chrono::system_clock::time_point callStarted,
                         const std::vector<JsonValue>& retiredRows,
                         std::vector<JsonValue>* later) noexcept {
    std::unordered_set<std::string> kept;
    for (const JsonValue& record : Records())
        kept.insert(FileName(record));
    for (const JsonValue& record : store_.PreviousItems())
        kept.insert(FileName(record));
    // Files removed later are the caller's: unlinking a large file is slow, so the sweep
    // leaves them too.
    std::unordered_set<std::string> leftToCaller;
    for (const JsonValue& record : retiredRows)
        if (!kept.contains(FileName(record))) {
            try {
                if (later) {
                    later->push_back(record);
                    leftToCaller.insert(FileName(record));
                    continue;
                }
            } catch (...) {
            }
            RemoveOwned(record);
        }
    // A store whose write is on its way holds the lock meanwhile, and would find it taken:
    // the sweep is left to a later change.
    const std::shared_ptr<ManagedStore::Prepared>& pending = store_.Pending();
    if (pending && !pending->write.Ended())
        return;
    try {
        SweepUnnamed(callStarted, leftToCaller);
    } catch (...) {
    }
}

// Data-set files that neither generation names are what a writer killed between writing its
// files and changing the index left behind. Only files older than this call are taken: a
// writer that read the index after this change may be storing its own files right now, and
// one that read it before will fail its change anyway.
void DataLibrary::SweepUnnamed(std::chrono::system_clock::time_point callStarted,
                               const std::unordered_set<std::string>& skip) {
    // The lock comes before the indexes are read, so the names stay current for as long as files
    // are being deleted.
    const FileLock lock = PrivateStorage::TakeWriteLock(folder_, ".write.lock");
    // Names are taken from the index files on disk, not from this object's memory, since another
    // process may have changed them. An exception here ends the sweep before any file is deleted.
    const auto namesIn = [&](const char* index) {
        std::unordered_set<std::string> names;
        const std::optional<std::string> bytes = PrivateStorage::Read(
            SafeFiles::Join(folder_, index), kMaxIndexBytes, {"", "", nullptr});
        if (!bytes)
            return names;
        const JsonValue parsed = PrivateStorage::ParseObject(*bytes, kMaxIndexBytes, "", "", "");
        for (const JsonValue* row : ManagedStore::Rows(parsed))
            names.insert(FileName(*row));
        return names;
    };
    std::unordered_set<std::string> named = namesIn("index.json");
    named.merge(namesIn("previous.json"));
    UniqueFd dir = SafeFiles::OpenFolder(folder_);
    for (const std::string& name : SafeFiles::List(dir.Get(), folder_)) {
        // There is no record to supply the id, so it is taken from the name: 36 characters of id
        // and 38 for the rest, 74 in all. It must also parse as an identifier, which leaves the
        // index files and anything foreign alone.
        if (named.contains(name) || skip.contains(name) || name.size() < 36 + 38 ||
            !OwnedFile(name, std::string_view(name).substr(0, 36)) ||
            !Guid::ParseHyphenated(std::string_view(name).substr(0, 36)))
            continue;
        struct stat st {};
        if (!SafeFiles::StatAt(dir.Get(), name, st) || !S_ISREG(st.st_mode))
            continue;
        const auto written = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st.st_mtim.tv_sec) +
                std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        // A file stamped exactly at the start of the call is kept: in doubt it may belong to a
        // save still under way, and a later sweep can take it.
        if (written < callStarted)
            ::unlinkat(dir.Get(), name.c_str(), 0);
    }
}

}  // namespace daduz
