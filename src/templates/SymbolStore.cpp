/*
 * Keeps the personal symbol library on disk as an index file, the index before it, and one asset
 * folder per generation. The constructor loads and checks both indexes; a failure there is
 * remembered and thrown by later reads and publishes. A change goes through Publish, which edits a
 * copy, and Write, which fills a new generation folder and only then replaces the index. The
 * members describing the library are updated after Write has succeeded, so a failed publish leaves
 * them as they were. The generation of the index just replaced stays on disk, and the one before
 * that is cleaned up.
 */
#include "templates/SymbolStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <utility>

#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/base/TextForms.h"
#include "core/culture/R.h"
#include "core/json/JsonReader.h"
#include "core/json/StrictJson.h"
#include "core/storage/FileLock.h"
#include "core/storage/PrivateStorage.h"
#include "core/storage/Publication.h"
#include "core/storage/SafeFiles.h"
#include "templates/SymbolCatalog.h"
#include "templates/SymbolText.h"

namespace daduz {

namespace {

constexpr const char* kIndexName = "index.json";
constexpr const char* kPreviousName = "previous-index.json";
constexpr const char* kLockName = "writer.lock";
constexpr const char* kAssetsName = "Assets";

[[noreturn]] void Refuse(const char* message) {
    throw InvalidDataError(message);
}

void CheckStop(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw OperationCancelled();
}

// What a failure says to the user: our own refusals as they stand, coded ones and the
// reader's through the message catalogue.
std::string Message(const std::exception& failure) {
    if (dynamic_cast<const PraloError*>(&failure) || dynamic_cast<const JsonFormatError*>(&failure))
        return R::Error(&failure);
    return failure.what();
}


// True when a write ended without it being known whether the new file is in place. Write then
// neither restores the previous index nor removes the new folder, as either could break an index
// that did get through. An exception_ptr can be looked into only by throwing it again.
bool Unconfirmed(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PublicationException& e) {
        return e.State() == PublicationState::Uncertain;
    } catch (...) {
        return false;
    }
}

// The file's status without following a link at its name; none when it is not there.
std::optional<struct stat> StatOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return st;
    // ENOTDIR counts as absent too: a part of the path above the name is not a folder, so the file
    // cannot be there. Other errors are thrown, so an unreadable file is not taken for a missing
    // one.
    if (errno == ENOENT || errno == ENOTDIR)
        return std::nullopt;
    SafeFiles::Fail(errno, "Не удалось прочитать свойства файла", path);
}

// An index file: none when absent; longer than the limit is kTooMuch before it is read.
std::optional<std::string> ReadIndexFile(const std::string& path) {
    Paths::NoLinks(path);
    const std::optional<struct stat> st = StatOf(path);
    if (!st)
        return std::nullopt;
    // Only a regular file has a size worth comparing; other kinds go on to the read below, which
    // has its own message for a folder.
    if (S_ISREG(st->st_mode) && st->st_size > static_cast<off_t>(SymbolStore::kIndexLimit))
        Refuse(SymbolStore::kTooMuch);
    return PrivateStorage::Read(path, SymbolStore::kIndexLimit,
                                {"Настройки превышают предел", "Настройки изменились при чтении",
                                 "Вместо настроек обнаружена папка"});
}

// Hashes from the descriptor's current position to the end, one chunk in memory at a time, so a
// large PDF is not loaded whole. A read interrupted by a signal is repeated.
std::string HashOfFd(int fd, const std::string& shown) {
    Sha256 hash;
    std::string chunk(SymbolStore::kCopyChunk, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SafeFiles::Fail(errno, "Не удалось прочитать файл", shown);
        }
        if (n == 0)
            break;
        hash.Update(std::string_view(chunk.data(), static_cast<size_t>(n)));
    }
    return hash.HexDigest();
}

// Opened for reading only when it is a regular file: a FIFO put in its place never blocks.
UniqueFd OpenRegular(int dirFd, const std::string& name, const std::string& shown) {
    UniqueFd fd = SafeFiles::OpenAt(dirFd, name, O_RDONLY | O_NONBLOCK, 0, shown);
    // Asked of the open descriptor and not of the name, so the answer holds for the very file that
    // is read afterwards, even if the name is replaced meanwhile.
    if (!S_ISREG(SafeFiles::Stat(fd.Get(), shown).st_mode))
        SafeFiles::NotRegular("Не удалось прочитать файл", shown);
    return fd;
}

// Any type but PDF gets the picture limit. Validate and ReadAsset call AssetPath first, which has
// already refused types that are neither PNG, JPEG nor PDF.
int64_t LimitFor(const std::string& mime) {
    return mime == "application/pdf" ? SymbolStore::kPdfLimit : SymbolStore::kPictureLimit;
}

// The whole list of types a symbol file can have. No result makes AssetPath refuse the record, so
// a new type has to be added here before it can be stored.
std::optional<std::string> Extension(const std::string& mime) {
    if (mime == "image/png")
        return "png";
    if (mime == "image/jpeg")
        return "jpg";
    if (mime == "application/pdf")
        return "pdf";
    return std::nullopt;
}

// A new file, created only where nothing is, written and flushed to the disk.
void WriteNew(int dirFd, const std::string& name, const std::string& shown,
              const std::vector<uint8_t>& bytes) {
    UniqueFd fd = SafeFiles::OpenAt(dirFd, name, O_WRONLY | O_CREAT | O_EXCL, 0600, shown);
    SafeFiles::WriteAll(fd.Get(),
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        shown);
    SafeFiles::Sync(fd.Get(), shown);
    fd.Close(shown);
}

void CopyNew(const std::string& source, int dirFd, const std::string& name,
             const std::string& shown, const std::stop_token& stop) {
    UniqueFd sourceFolder = SafeFiles::OpenFolder(SafeFiles::Parent(source));
    UniqueFd in = OpenRegular(sourceFolder.Get(), SafeFiles::Name(source), source);
    UniqueFd out = SafeFiles::OpenAt(dirFd, name, O_WRONLY | O_CREAT | O_EXCL, 0600, shown);
    std::string chunk(SymbolStore::kCopyChunk, '\0');
    for (;;) {
        // Asked before each chunk, so a cancel does not wait for the end of a large file. The
        // partly written copy goes when Write removes the generation folder.
        CheckStop(stop);
        const ssize_t n = ::read(in.Get(), chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SafeFiles::Fail(errno, "Не удалось прочитать файл", source);
        }
        if (n == 0)
            break;
        SafeFiles::WriteAll(out.Get(), std::string_view(chunk.data(), static_cast<size_t>(n)), shown);
    }
    SafeFiles::Sync(out.Get(), shown);
    out.Close(shown);
}

// Strict reading of the index shape: exact names, no others, values of their kind.
class IndexReader {
  public:
    static SymbolIndex Index(const JsonValue& root) {
        // Read has already made sure that the root is an object, the version a number and both
        // lists arrays; the unchecked Find results below rely on that.
        Only(root, {"version", "generation", "categories", "images"});
        SymbolIndex index;
        index.Version = Int(*root.Find("version"));
        if (const JsonValue* generation = root.Find("generation"))
            index.Generation = Id(*generation);
        for (const JsonValue& entry : root.Find("categories")->Items())
            index.Categories.push_back(Category(entry));
        for (const JsonValue& entry : root.Find("images")->Items())
            index.Images.push_back(Asset(entry));
        return index;
    }

  private:
    [[noreturn]] static void Bad() { Refuse(SymbolStore::kBadIndex); }

    // Refuses unknown members but not missing ones: those fall to the readers of the single
    // values, which use a default or leave an empty value for Validate to refuse.
    static void Only(const JsonValue& object, std::initializer_list<std::string_view> names) {
        if (!object.IsObject())
            Bad();
        for (const auto& member : object.Members()) {
            bool known = false;
            for (std::string_view name : names)
                known = known || *member.first == name;
            if (!known)
                Bad();
        }
    }
    static int32_t Int(const JsonValue& value) {
        const std::optional<int64_t> number = value.IsNumber() ? value.ToInt64() : std::nullopt;
        // Refused rather than cut down: 2147483648 would otherwise turn into a negative number in
        // the cast.
        if (!number || *number < INT32_MIN || *number > INT32_MAX)
            Bad();
        return static_cast<int32_t>(*number);
    }
    static Guid Id(const JsonValue& value) {
        std::optional<Guid> id = value.IsString() ? Guid::ParseHyphenated(value.AsString()) : std::nullopt;
        if (!id)
            Bad();
        return *id;
    }
    static std::optional<Guid> OptionalId(const JsonValue* value) {
        if (!value || value->IsNull())
            return std::nullopt;
        return Id(*value);
    }
    // Absent and null both read as empty text. Validate then refuses it, since names need at least
    // one character, an empty type has no extension, and an empty file name does not match the id.
    static std::string Text(const JsonValue* value) {
        if (!value || value->IsNull())
            return {};
        if (!value->IsString())
            Bad();
        return value->AsString();
    }
    static std::optional<std::string> OptionalText(const JsonValue* value) {
        if (!value || value->IsNull())
            return std::nullopt;
        return Text(value);
    }
    static SymbolCategory Category(const JsonValue& entry) {
        Only(entry, {"id", "name"});
        SymbolCategory category;
        if (const JsonValue* id = entry.Find("id"))
            category.Id = Id(*id);
        category.Name = Text(entry.Find("name"));
        return category;
    }
    static SymbolAsset Asset(const JsonValue& entry) {
        Only(entry, {"id", "name", "fileName", "mime", "categoryID", "builtinCategoryID", "page",
                     "hash"});
        SymbolAsset asset;
        // A missing id leaves the empty one, which AssetPath refuses when the index is validated.
        if (const JsonValue* id = entry.Find("id"))
            asset.Id = Id(*id);
        asset.Name = Text(entry.Find("name"));
        asset.FileName = Text(entry.Find("fileName"));
        asset.Mime = Text(entry.Find("mime"));
        asset.CategoryID = OptionalId(entry.Find("categoryID"));
        asset.BuiltinCategoryID = OptionalText(entry.Find("builtinCategoryID"));
        if (const JsonValue* page = entry.Find("page"))
            asset.Page = Int(*page);
        asset.Hash = OptionalText(entry.Find("hash"));
        return asset;
    }
};

}  // namespace

// ---- Opening and reading ----------------------------------------------------------------

std::string SymbolStore::RootIn(const std::string& profileFolder) {
    return SafeFiles::Join(SafeFiles::Join(profileFolder, "Symbols"), "v1");
}

// Loads the library without letting a failure out: a damaged index still gives a usable object
// with an empty library. ReadAsset and Publish then throw the stored failure, so nothing is
// written over the damaged files.
SymbolStore::SymbolStore(std::string root, AtomicWriter writer)
    : root_(std::filesystem::absolute(root).lexically_normal().string()),
      writer_(writer ? std::move(writer) : AtomicWriter([](const std::string& path,
                                                            std::string_view bytes, size_t limit) {
          Paths::Atomic(path, bytes, limit);
      })) {
    // Normalising keeps the last slash of a path such as "/a/b/", so it is cut here. The size
    // check leaves the root "/" itself alone.
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
    try {
        Paths::NoLinks(root_);
        SymbolIndex index;
        std::optional<std::string> indexBytes = ReadIndexFile(IndexPath());
        // No index file is the normal state of a new library: the empty index stands and there is
        // nothing to check.
        if (indexBytes) {
            index = Read(*indexBytes);
            Validate(index, true);
        }
        std::optional<std::string> previousBytes = ReadIndexFile(PreviousPath());
        // The previous index is checked for its records alone; whether its files are still there
        // does not matter for opening.
        if (previousBytes)
            Validate(Read(*previousBytes), false);
        // Set only after both files have passed, so a failure in the second does not leave the
        // first half loaded.
        index_ = std::move(index);
        indexBytes_ = std::move(indexBytes);
        previousBytes_ = std::move(previousBytes);
    } catch (const std::exception& e) {
        index_ = SymbolIndex{};
        failure_ = kFailurePrefix + Message(e);
    }
}

std::string SymbolStore::IndexPath() const {
    return SafeFiles::Join(root_, kIndexName);
}

std::string SymbolStore::PreviousPath() const {
    return SafeFiles::Join(root_, kPreviousName);
}

// Turns index text into records, with the checks that concern its form. Whether the records make
// sense together is left to Validate, so callers that take the text from disk run both.
SymbolIndex SymbolStore::Read(std::string_view bytes) {
    if (bytes.size() > kIndexLimit)
        Refuse(kTooMuch);
    JsonReader::Options options;
    options.maxDepth = kIndexDepth;
    const JsonValue root = JsonReader::Parse(bytes, options);
    // Looked for before any member is used: with two members of one name, a lookup by name would
    // quietly settle for one of them.
    if (StrictJson::FirstDuplicateKey(root))
        Refuse(kDuplicateKey);
    if (root.IsNull())
        Refuse(kEmpty);
    const JsonValue* version = root.IsObject() ? root.Find("version") : nullptr;
    const JsonValue* categories = root.IsObject() ? root.Find("categories") : nullptr;
    const JsonValue* images = root.IsObject() ? root.Find("images") : nullptr;
    // These three must be present and of the right kind, as IndexReader uses them without asking
    // again. The generation may be missing and then stays the empty id.
    if (!version || !version->IsNumber() || !categories || !categories->IsArray() || !images ||
        !images->IsArray())
        Refuse(kIncomplete);
    return IndexReader::Index(root);
}

// Checks the rules an index must keep, throwing at the first broken one. With checkFiles the asset
// files are examined as well, which reads each hashed file whole; without it the records and their
// paths are checked, but missing files go unnoticed.
void SymbolStore::Validate(const SymbolIndex& index, bool checkFiles, std::stop_token stop) const {
    if (index.Version != 1 || index.Categories.size() > kMaxCategories ||
        index.Images.size() > kMaxSymbols)
        Refuse(kLimit);
    std::set<std::string> ids;
    for (const SymbolCategory& category : index.Categories)
        if (!ids.insert(category.Id.Hex()).second)
            Refuse(kLimit);
    // Cleared between the lists: ids must be unique among categories and among symbols, but a
    // category and a symbol may share one.
    ids.clear();
    for (const SymbolAsset& asset : index.Images)
        if (!ids.insert(asset.Id.Hex()).second)
            Refuse(kLimit);

    // Holds the names already passed. Comparing each category with those before it covers every
    // pair once, and a category is not compared with itself.
    std::vector<std::string> names;
    for (const SymbolCategory& category : index.Categories) {
        bool same = false;
        try {
            // Name returns the trimmed form, so a stored name with a space at either end differs
            // from it and is refused. Its own refusals are caught to give the index message
            // instead of the one meant for typing.
            same = category.Id != EmptyGuid() && Name(category.Name, names) == category.Name;
        } catch (const InvalidDataError&) {
        }
        if (!same)
            Refuse(kBadCategory);
        names.push_back(category.Name);
    }

    int64_t total = 0;
    for (const SymbolAsset& asset : index.Images) {
        const size_t length = SymbolText::ScalarCount(asset.Name);
        const bool ownCategory =
            asset.CategoryID && std::any_of(index.Categories.begin(), index.Categories.end(),
                                            [&](const SymbolCategory& c) { return c.Id == *asset.CategoryID; });
        // A symbol has an own category, a built-in one or neither, and an own one must be in this
        // same index. Only a PDF may have a page other than 1.
        if (length < 1 || length > kSymbolNameMax || SymbolText::HasControl(asset.Name) ||
            (asset.CategoryID && asset.BuiltinCategoryID) || (asset.CategoryID && !ownCategory) ||
            (asset.BuiltinCategoryID && !SymbolCatalog::BuiltinCategory(*asset.BuiltinCategoryID)) ||
            asset.Page < 1 || asset.Page > kMaxPage ||
            (asset.Page != 1 && asset.Mime != "application/pdf"))
            Refuse(kBadSymbol);
        // Called even when files are not checked, because it also verifies the type, the file name
        // and that the path has no links.
        const std::string path = AssetPath(index, asset);
        if (!checkFiles)
            continue;
        CheckStop(stop);
        const std::optional<struct stat> st = StatOf(path);
        if (!st || !S_ISREG(st->st_mode))
            Refuse(kFileMissing);
        if (st->st_size <= 0 || st->st_size > LimitFor(asset.Mime))
            Refuse(kFileSize);
        // Hashing comes after the size check, so a file that has grown past its limit is not read.
        // A record without a hash is checked for size alone.
        if (asset.Hash && HashFile(path) != *asset.Hash)
            Refuse(kChangedOutside);
        total += st->st_size;
    }
    if (checkFiles && total > kTotalLimit)
        Refuse(kTooMuch);
}

// Gives the name in the form to store, or refuses it. Trimming comes first, so the length counts
// what is kept and a name of nothing but spaces is refused as empty. The built-in titles and the
// title for uncategorised symbols are taken as well as the names in `others`.
std::string SymbolStore::Name(std::string_view name, const std::vector<std::string>& others) {
    std::string trimmed = TextForms::TrimWhiteSpace(name);
    const size_t length = SymbolText::ScalarCount(trimmed);
    if (length < 1 || length > kCategoryNameMax || SymbolText::HasControl(trimmed))
        Refuse(kNameRule);
    for (const std::string& other : others)
        if (EqualName(trimmed, other))
            Refuse(kNameRule);
    for (const SymbolCatalog::Category& builtin : SymbolCatalog::Categories())
        if (EqualName(trimmed, builtin.Title))
            Refuse(kNameRule);
    if (EqualName(trimmed, kUncategorizedTitle))
        Refuse(kNameRule);
    return trimmed;
}

bool SymbolStore::EqualName(std::string_view a, std::string_view b) {
    return SymbolText::EqualName(a, b);
}

// The empty generation is the "Assets" folder itself, which also holds the folders of the other
// generations. It must therefore not be removed as if it were one of them, and CleanUp leaves it
// out.
std::string SymbolStore::GenerationRoot(const Guid& generation) const {
    const std::string assets = SafeFiles::Join(root_, kAssetsName);
    return generation == EmptyGuid() ? assets : SafeFiles::Join(assets, generation.Hyphenated());
}

std::string SymbolStore::AssetPath(const SymbolIndex& index, const SymbolAsset& asset) const {
    const std::optional<std::string> extension = Extension(asset.Mime);
    if (!extension)
        Refuse(kBadMime);
    // The file name must be exactly the one built from the id and type, so text from the index
    // such as "../x.png" cannot lead out of the generation folder.
    if (asset.Id == EmptyGuid() || asset.FileName != asset.Id.Hyphenated() + "." + *extension)
        Refuse(kBadFileName);
    std::string path = SafeFiles::Join(GenerationRoot(index.Generation), asset.FileName);
    Paths::NoLinks(path);
    return path;
}

std::string SymbolStore::HashFile(const std::string& path) {
    UniqueFd folder = SafeFiles::OpenFolder(SafeFiles::Parent(path));
    UniqueFd fd = OpenRegular(folder.Get(), SafeFiles::Name(path), path);
    return HashOfFd(fd.Get(), path);
}

std::vector<uint8_t> SymbolStore::ReadAsset(const SymbolAsset& asset) const {
    if (failure_)
        throw InvalidDataError(*failure_);
    // Compared as a whole record: one the caller kept from before a move to another category is
    // refused, although its id is still in the library.
    if (std::find(index_.Images.begin(), index_.Images.end(), asset) == index_.Images.end())
        Refuse(kAssetChanged);
    const std::string path = AssetPath(index_, asset);
    const size_t limit = static_cast<size_t>(LimitFor(asset.Mime));
    const std::optional<struct stat> st = StatOf(path);
    // Gives the size message before anything is read; the bounded read below keeps the same limit
    // if the file grows after this.
    if (st && S_ISREG(st->st_mode) && st->st_size > static_cast<off_t>(limit))
        Refuse(kAssetTooLarge);
    const std::optional<std::string> bytes = Paths::ReadBounded(
        path, limit, [] { return std::make_exception_ptr(InvalidDataError(kAssetTooLarge)); },
        [] { return std::make_exception_ptr(InvalidDataError(kAssetModified)); }, {}, false);
    // The hash is taken from the bytes just read, so what is returned is what the index describes,
    // not merely what the file held at some earlier check.
    if (asset.Hash && Sha256::Hex(*bytes) != *asset.Hash)
        Refuse(kAssetModified);
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

// The full read is done for its checks and the bytes are dropped, so a missing, changed or
// oversized file is refused before its path is handed out.
Paths::Selection SymbolStore::SelectedAsset(const SymbolAsset& asset) const {
    (void)ReadAsset(asset);
    return Paths::Selection::Make(AssetPath(index_, asset), false);
}

// ---- Publishing -----------------------------------------------------------------------------

struct SymbolStore::WriteInput {
    SymbolIndex Current;
    SymbolIndex Next;
    std::optional<NewFiles> Files;
    std::optional<std::string> LoadedIndex;
    // Kept twice: as text, to put back unchanged if the index cannot be replaced, and as records
    // below, to know which old files may be cleaned up.
    std::optional<std::string> PreviousOnDisk;
    std::optional<SymbolIndex> OldPrevious;
    std::stop_token Stop;
};

// What Publish takes over into the members. PreviousWritten stays false for the first index of a
// library, when there was nothing to keep as the previous one. A warning belongs to a publish that
// succeeded.
struct SymbolStore::WriteResult {
    std::string IndexBytes;
    bool PreviousWritten = false;
    std::optional<std::string> Warning;
};

Task<void> SymbolStore::Publish(int64_t expectedRevision, Change change,
                                std::optional<NewFiles> newFiles, std::stop_token cancel) {
    // Kept alive by the shared owner, when there is one, until the workers are done.
    const std::shared_ptr<SymbolStore> self = weak_from_this().lock();
    if (failure_)
        throw InvalidDataError(*failure_);
    CheckStop(cancel);
    bool idle = false;
    // A second publish is refused at once instead of waiting. The flag stays set across the awaits
    // below, and the destructor of Gate clears it on every way out, exceptions included.
    if (!publishing_.compare_exchange_strong(idle, true))
        Refuse(kBusy);
    struct Gate {
        std::atomic<bool>& held;
        ~Gate() { held.store(false); }
    } gate{publishing_};

    // The worker checks a copy of its own, not the member. A file changed outside is found here,
    // before any of it is copied into a new generation.
    const SymbolIndex current = index_;
    Task<void> checking = Background([this, self, current, cancel] { Validate(current, true, cancel); });
    co_await std::move(checking);
    // The caller decided on its change while looking at a certain revision; if the library has
    // moved on since, the change is refused rather than applied to something the caller has not
    // seen.
    if (expectedRevision != revision_)
        Refuse(kRevision);

    const std::string currentText = current.Serialize();
    // Reading the text back gives a separate copy for the change to edit. If the change throws or
    // breaks a rule, the members still hold the old library.
    SymbolIndex next = Read(currentText);
    change(next);
    Validate(next, false);
    // No difference and no new files means nothing is written and the revision stays. The
    // comparison has to come before the new generation id, which would make the texts differ.
    if ((!newFiles || newFiles->empty()) && next.Serialize() == currentText)
        co_return;

    next.Generation = Guid::New();
    Paths::NoLinks(PreviousPath());
    Paths::NoLinks(root_);
    SafeFiles::CreateFolders(root_, 0700);
    const std::string lockPath = SafeFiles::Join(root_, kLockName);
    Paths::NoLinks(lockPath);
    // Declared outside the block, so the lock is held until the publish ends, through the writing
    // and the update of the members. A busy lock is refused like a publish running in this store.
    FileLock lock;
    {
        UniqueFd folder = SafeFiles::OpenFolder(root_);
        try {
            lock = FileLock::Take(folder.Get(), kLockName, lockPath, O_RDWR, 0600, false);
        } catch (const LockBusyError&) {
            Refuse(kBusy);
        }
    }

    std::optional<std::string> previousOnDisk = ReadIndexFile(PreviousPath());
    // Compared under the lock with the text this store last knew. A difference means something
    // else wrote here, and going on would replace that index and clean up by the wrong records.
    if (previousOnDisk != previousBytes_)
        Refuse(kPreviousChanged);
    std::optional<SymbolIndex> oldPrevious;
    if (previousOnDisk) {
        oldPrevious = Read(*previousOnDisk);
        Validate(*oldPrevious, false);
    }

    auto input = std::make_shared<const WriteInput>(
        WriteInput{current, next, std::move(newFiles), indexBytes_, std::move(previousOnDisk),
                   std::move(oldPrevious), cancel});
    Task<WriteResult> writing = Background([this, self, input] { return Write(*input); });
    const WriteResult written = co_await std::move(writing);

    // Must come before the next assignment: the text that was the current index is now the
    // previous one, and indexBytes_ is about to be replaced.
    if (written.PreviousWritten)
        previousBytes_ = indexBytes_;
    indexBytes_ = written.IndexBytes;
    if (written.Warning)
        recoveryWarning_ = written.Warning;
    index_ = std::move(next);
    // Raised only on success, so a caller still holding the older number is refused by the check
    // above.
    ++revision_;
}

// Does the disk work of a publish: fill a new folder, check it, keep the old index as the previous
// one, replace the index. Until that last step the index names the old folder, which is left
// untouched, so stopping earlier loses no symbol. The handler undoes what it can, and clean-up of
// old files begins only after success.
SymbolStore::WriteResult SymbolStore::Write(const WriteInput& in) const {
    Paths::NoLinks(root_);
    const std::string folder = GenerationRoot(in.Next.Generation);
    bool previousWritten = false;
    bool indexWritten = false;
    WriteResult result;
    try {
        UniqueFd target = SafeFiles::CreateFolders(folder, 0700);
        // Counts the newly given files alone; the limit for the whole library is applied by
        // Validate further down.
        int64_t total = 0;
        for (const SymbolAsset& asset : in.Next.Images) {
            CheckStop(in.Stop);
            const std::string path = AssetPath(in.Next, asset);
            const auto given = in.Files ? in.Files->find(asset.FileName) : NewFiles::const_iterator();
            // A given file is used even when the current index has a symbol of the same name.
            // Without one, the data must come from the symbol with the same id in the current
            // generation.
            if (in.Files && given != in.Files->end()) {
                total += static_cast<int64_t>(given->second.size());
                if (total > kNewFilesLimit)
                    Refuse(kTooMuch);
                WriteNew(target.Get(), asset.FileName, path, given->second);
                continue;
            }
            const auto old = std::find_if(in.Current.Images.begin(), in.Current.Images.end(),
                                          [&](const SymbolAsset& a) { return a.Id == asset.Id; });
            if (old == in.Current.Images.end())
                Refuse(kNoAssetData);
            CopyNew(AssetPath(in.Current, *old), target.Get(), asset.FileName, path, in.Stop);
        }
        // The new names are on the disk before an index names them.
        SafeFiles::Sync(target.Get(), folder);
        // Reads the finished folder back, so the copies are measured and hashed on disk before an
        // index can point to them.
        Validate(in.Next, true, in.Stop);
        result.IndexBytes = in.Next.Serialize();
        if (result.IndexBytes.size() > kIndexLimit)
            Refuse(kTooMuch);
        CheckStop(in.Stop);
        const std::optional<std::string> onDisk = ReadIndexFile(IndexPath());
        // Compared as late as possible, just before the first replacement. For a new library both
        // sides are empty and therefore equal.
        if (onDisk != in.LoadedIndex)
            Refuse(kIndexChanged);
        if (in.LoadedIndex) {
            // The previous index is written first. If the program ends between the two writes,
            // both files hold the same text and name a folder that is still complete.
            writer_(PreviousPath(), *in.LoadedIndex, kIndexLimit);
            previousWritten = true;
        }
        writer_(IndexPath(), result.IndexBytes, kIndexLimit);
        indexWritten = true;
    } catch (...) {
        const std::exception_ptr first = std::current_exception();
        const bool unconfirmed = Unconfirmed(first);
        std::exception_ptr failure = first;
        // Only a publish that surely ended between the two writes needs the previous index put
        // back. After an uncertain index write it must stay, as the new index may already be in
        // force.
        if (previousWritten && !indexWritten && !unconfirmed) {
            try {
                const std::optional<std::string> now = ReadIndexFile(PreviousPath());
                // Put back only while the file still holds what was written here; anything else
                // came from another writer and is reported, not overwritten. If there was no
                // previous index before, the file is removed instead.
                if (now == in.LoadedIndex) {
                    if (in.PreviousOnDisk)
                        writer_(PreviousPath(), *in.PreviousOnDisk, kIndexLimit);
                    else if (::unlink(PreviousPath().c_str()) != 0 && errno != ENOENT)
                        SafeFiles::Fail(errno, "Не удалось удалить", PreviousPath());
                } else {
                    failure = std::make_exception_ptr(
                        IoError(std::string(kNotPublished) + PrivateStorage::kAlreadyOpen, first));
                }
            } catch (const std::exception& e) {
                // A failed restoration gets its own message, with the first failure passed along
                // so the original cause is not lost.
                failure = std::make_exception_ptr(IoError(kNotPublished + Message(e), first));
            }
        }
        // "index.json" may already name the folder after an unconfirmed replacement.
        if (!indexWritten && !unconfirmed) {
            try {
                UniqueFd assets = SafeFiles::OpenFolder(SafeFiles::Parent(folder));
                SafeFiles::RemoveTree(assets.Get(), SafeFiles::Name(folder), folder);
            } catch (const std::exception&) {
                // Left for a later clean-up; the publish failure is what counts.
            }
        }
        std::rethrow_exception(failure);
    }
    result.PreviousWritten = previousWritten;
    // By now the publish stands, so trouble with old files becomes a warning and not an exception.
    // With no earlier previous index there is no generation to clean.
    if (in.OldPrevious)
        result.Warning = CleanUp(*in.OldPrevious, in.Current, in.Next);
    return result;
}

// Removes the generation that neither index names any more. With generations A, B and C as old
// previous, current and next, the indexes now name B and C, and A can go. Files are deleted singly
// and only when they match their record.
std::optional<std::string> SymbolStore::CleanUp(const SymbolIndex& oldPrevious,
                                                const SymbolIndex& current,
                                                const SymbolIndex& next) const {
    const Guid& generation = oldPrevious.Generation;
    // A previous index can name the same generation as the current one, as after an interrupted
    // publish; its files are then still needed.
    if (generation == EmptyGuid() || generation == current.Generation ||
        generation == next.Generation)
        return std::nullopt;
    try {
        const std::string folder = GenerationRoot(generation);
        Paths::NoLinks(folder);
        if (!StatOf(folder))
            return std::nullopt;
        UniqueFd dir = SafeFiles::OpenFolder(folder);
        for (const SymbolAsset& asset : oldPrevious.Images) {
            struct stat st {};
            // Already gone is fine: an earlier clean-up may have stopped halfway, and this one
            // carries on with the rest.
            if (!SafeFiles::StatAt(dir.Get(), asset.FileName, st))
                continue;
            // Without a hash the file cannot be recognised as the recorded one, so it stays, as do
            // other kinds of entry and files above the largest limit.
            if (!asset.Hash || !S_ISREG(st.st_mode) || st.st_size > kPdfLimit)
                continue;
            const std::string shown = SafeFiles::Join(folder, asset.FileName);
            UniqueFd fd = OpenRegular(dir.Get(), asset.FileName, shown);
            if (HashOfFd(fd.Get(), shown) != *asset.Hash)
                continue;
            if (::unlinkat(dir.Get(), asset.FileName.c_str(), 0) != 0)
                SafeFiles::Fail(errno, "Не удалось удалить", shown);
        }
        // Whatever was skipped above, or was put there by someone else, keeps the folder alive and
        // is reported to the caller.
        if (!SafeFiles::List(dir.Get(), folder).empty())
            return std::string(kUnknownOldFiles);
        dir.Reset();
        UniqueFd assets = SafeFiles::OpenFolder(SafeFiles::Parent(folder));
        // With AT_REMOVEDIR the system refuses a folder that is not empty, so a file that appeared
        // after the listing is not lost.
        if (::unlinkat(assets.Get(), SafeFiles::Name(folder).c_str(), AT_REMOVEDIR) != 0)
            SafeFiles::Fail(errno, "Не удалось удалить", folder);
        return std::nullopt;
    } catch (const std::exception&) {
        return std::string(kCleanUpFailed);
    }
}

// ---- The named changes --------------------------------------------------------------------

namespace {

// The names a new or changed category must differ from. A renamed category is left out by its id,
// since its own old name would otherwise count as taken.
std::vector<std::string> NamesBut(const SymbolIndex& index, const std::optional<Guid>& except) {
    std::vector<std::string> names;
    for (const SymbolCategory& category : index.Categories)
        if (!except || category.Id != *except)
            names.push_back(category.Name);
    return names;
}

}  // namespace

Task<void> SymbolStore::CreateCategory(std::string name) {
    Task<void> publish = Publish(
        revision_,
        [name](SymbolIndex& next) {
            // The name is checked inside the change, against the copy being edited; a refusal
            // there ends the publish before anything is written.
            next.Categories.push_back(SymbolCategory{Guid::New(), Name(name, NamesBut(next, std::nullopt))});
        },
        std::nullopt, {});
    co_await std::move(publish);
}

Task<void> SymbolStore::RenameCategory(Guid id, std::string name) {
    Task<void> publish = Publish(
        revision_,
        [id, name](SymbolIndex& next) {
            auto found = std::find_if(next.Categories.begin(), next.Categories.end(),
                                      [&](const SymbolCategory& c) { return c.Id == id; });
            // The category can have been deleted since the caller picked it. The id is kept on
            // renaming, so the symbols pointing to it need no change.
            if (found == next.Categories.end())
                Refuse(kCategoryChanged);
            *found = SymbolCategory{id, Name(name, NamesBut(next, id))};
        },
        std::nullopt, {});
    co_await std::move(publish);
}

Task<void> SymbolStore::DeleteCategory(Guid id) {
    Task<void> publish = Publish(
        revision_,
        [id](SymbolIndex& next) {
            const auto before = next.Categories.size();
            std::erase_if(next.Categories, [&](const SymbolCategory& c) { return c.Id == id; });
            // Nothing removed means the id is not that of an own category, and the whole change is
            // refused.
            if (next.Categories.size() == before)
                Refuse(kBuiltinCategory);
            // The symbols of the category go with it: left in place, they would name a missing
            // category and Validate would refuse the index. Their files are not copied into the
            // new generation.
            std::erase_if(next.Images, [&](const SymbolAsset& a) { return a.CategoryID == id; });
        },
        std::nullopt, {});
    co_await std::move(publish);
}

Task<void> SymbolStore::DeleteAsset(Guid id) {
    Task<void> publish = Publish(
        revision_,
        [id](SymbolIndex& next) {
            // Ids are unique in a valid index, so the count is 1 or 0, and 0 means the symbol was
            // already gone.
            if (std::erase_if(next.Images, [&](const SymbolAsset& a) { return a.Id == id; }) != 1)
                Refuse(kAssetGone);
        },
        std::nullopt, {});
    co_await std::move(publish);
}

Task<void> SymbolStore::MoveAsset(Guid id, Guid category) {
    Task<void> publish = Publish(
        revision_,
        [id, category](SymbolIndex& next) {
            if (std::none_of(next.Categories.begin(), next.Categories.end(),
                             [&](const SymbolCategory& c) { return c.Id == category; }))
                Refuse(kCategoryChanged);
            auto found = std::find_if(next.Images.begin(), next.Images.end(),
                                      [&](const SymbolAsset& a) { return a.Id == id; });
            if (found == next.Images.end())
                Refuse(kAssetGone);
            // The two kinds of category exclude each other, so the built-in one is cleared; with
            // both set, Validate would refuse the result.
            found->CategoryID = category;
            found->BuiltinCategoryID.reset();
        },
        std::nullopt, {});
    co_await std::move(publish);
}

}  // namespace daduz
