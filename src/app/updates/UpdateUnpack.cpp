/*
 * Turns a zip archive held in memory into a program folder under the staging folder, or throws.
 * Unpack works in passes over one list of entries: it inspects each entry's name and kind,
 * requires a shared top folder, writes the files through folder descriptors, then reads the
 * identity file back from disk and validates it. The order matters, since nothing is created until
 * the whole list has passed. A byte budget and the cache of open folders are shared by all entries
 * of one run. A throw after writing has begun leaves what was written so far in staging.
 */
#include "app/updates/UpdateUnpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "app/updates/ReleaseKey.h"
#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/json/StrictJson.h"
#include "core/storage/SafeFiles.h"
#include "core/base/SystemErrors.h"

namespace daduz {

namespace {

constexpr const char* kRefused = "Обновление не распаковано";

[[noreturn]] void Refuse() { throw InvalidDataError(kRefused); }

// What Inspect keeps of one archive entry for the writing pass. `index` leads back to its data,
// `size` is the declared inflated size that the stream must match exactly, and `mode` is used for
// files alone, because folders are made with 0755.
struct Entry {
    zip_uint64_t index = 0;
    std::vector<std::string> parts;
    bool folder = false;
    mode_t mode = 0644;
    zip_uint64_t size = 0;
};

// Names are relative, "/"-separated, valid UTF-8, without empty, "." or ".." parts and
// without backslashes (another system's separator).
std::vector<std::string> Parts(std::string_view name, bool& folder) {
    // Parts returns at least one part or throws, so callers may use front() and back() unchecked.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        !Utf8::IsValid(name))
        Refuse();
    // Just one trailing slash is taken off: "App/lib/" gives {"App", "lib"} with `folder` set,
    // while "App//" still ends in an empty part and is refused.
    folder = name.back() == '/';
    if (folder)
        name.remove_suffix(1);
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t slash = name.find('/', start);
        // For the last part `slash` is npos, and substr cuts the oversized length to the rest of
        // the name.
        const std::string_view part = name.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            Refuse();
        parts.emplace_back(part);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// Reads names, sizes and attributes from the archive's directory without inflating anything, so a
// refusal here costs no disk writes.
Entry Inspect(zip_t* archive, zip_uint64_t index) {
    Entry entry;
    entry.index = index;
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (!name)
        Refuse();
    entry.parts = Parts(name, entry.folder);
    zip_stat_t st;
    zip_stat_init(&st);
    // The declared size is required because the writing loop measures the inflated stream against
    // it.
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        Refuse();
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        Refuse();
    entry.size = st.size;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        Refuse();
    // Unix writers store st_mode in the upper 16 bits: 0x81ED0000 >> 16 is 0100755, a regular file
    // with execute bits. Entries from other systems keep the default 0644.
    if (system == ZIP_OPSYS_UNIX) {
        const mode_t mode = attributes >> 16;
        const mode_t type = mode & S_IFMT;
        // A type of 0 passes: the mode then carries permission bits only, and the trailing slash
        // of the name alone decides whether the entry is a folder.
        if (type != 0 && type != S_IFREG && type != S_IFDIR)
            Refuse();  // links, devices, FIFOs, sockets
        if (type == S_IFDIR && !entry.folder)
            Refuse();
        if (type == S_IFREG && entry.folder)
            Refuse();
        if (mode & (S_ISUID | S_ISGID | S_ISVTX))
            Refuse();
        // The archive's permissions are reduced to two cases: 0700 or 0775 becomes 0755, and 0600
        // or 0666 becomes 0644.
        entry.mode = (mode & 0111) ? 0755 : 0644;
    }
    if (entry.folder && entry.size != 0)
        Refuse();
    return entry;
}

// write may take less than it was given: if 60 of 100 bytes go out, the next round offers the
// remaining 40 from data + 60. An interrupted call is repeated.
void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw IoError(std::string(kRefused) + ": " + SystemErrors::Text(errno));
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Open folders below the staging folder by their path, made as they are first needed.
class Folders {
  public:
    explicit Folders(int root) : root_(root) {}

    // Returns the descriptor of the folder named by the first `count` parts, walking down one
    // level at a time; a count of 0 gives the root. The descriptor stays owned by this object, so
    // callers must not close it or use it after the object is gone.
    int Open(const std::vector<std::string>& parts, size_t count) {
        int parent = root_;
        std::string key;
        for (size_t i = 0; i < count; ++i) {
            // Keys are whole prefixes: {"App", "lib"} looks up "App/" and then "App/lib/", so
            // equal folder names under different parents stay apart.
            key += parts[i];
            key += '/';
            auto found = open_.find(key);
            if (found != open_.end()) {
                parent = found->second.Get();
                continue;
            }
            // An existing name is accepted here because the openat below decides: with O_DIRECTORY
            // and O_NOFOLLOW it fails on a file or a link of that name.
            if (::mkdirat(parent, parts[i].c_str(), 0755) != 0 && errno != EEXIST)
                Refuse();
            const int fd = ::openat(parent, parts[i].c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                Refuse();
            parent = fd;
            open_.emplace(key, UniqueFd(fd));
        }
        return parent;
    }

  private:
    int root_;
    std::map<std::string, UniqueFd> open_;
};

std::string ReadIdentity(int folder) {
    // O_NONBLOCK keeps the open from hanging if the name is a FIFO; the S_ISREG check then refuses
    // it.
    const int raw = ::openat(folder, UpdateUnpack::kIdentity,
                             O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (raw < 0)
        throw InvalidDataError("Обновление неполное");
    UniqueFd fd(raw);
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw InvalidDataError("Обновление неполное");
    // One byte more than the limit is requested so that an oversized file shows itself: 8192 bytes
    // pass, while reading 8193 is a refusal. The size comes from the bytes read, not from fstat.
    std::string text(UpdateUnpack::kIdentityLimit + 1, '\0');
    size_t have = 0;
    while (have < text.size()) {
        const ssize_t n = ::read(fd.Get(), text.data() + have, text.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw IoError(std::string("Обновление неполное: ") + SystemErrors::Text(errno));
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    if (have > UpdateUnpack::kIdentityLimit)
        throw InvalidDataError("Обновление для другой программы");
    text.resize(have);
    return text;
}

}  // namespace

std::string UpdateUnpack::Unpack(std::string_view bytes, const std::string& staging,
                                 std::string_view offeredVersion,
                                 std::string_view installedVersion) {
    UniqueFd root = SafeFiles::OpenFolder(staging);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads straight from `bytes`, which must stay
    // valid until the archive is discarded.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source)
        Refuse();
    // ZIP_CHECKCONS adds libzip's stricter consistency checks on opening. The deleter is
    // zip_discard, which closes the archive without writing anything back.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error), &zip_discard);
    zip_error_fini(&error);
    if (!archive) {
        // An opened archive takes over the source, but after a failed open it still belongs to the
        // caller and has to be freed here.
        zip_source_free(source);
        Refuse();
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 1 || static_cast<size_t>(count) > kMaxEntries)
        Refuse();

    // Every name and kind is checked before the first byte is written.
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i)
        entries.push_back(Inspect(archive.get(), static_cast<zip_uint64_t>(i)));
    const std::string top = entries.front().parts.front();
    for (const Entry& entry : entries) {
        // A file needs at least two parts: "App/run" passes and a bare "run" is refused. That also
        // keeps size() - 1 at 1 or more when the file's parent folder is opened below.
        if (entry.parts.front() != top || (entry.parts.size() == 1 && !entry.folder))
            throw InvalidDataError("В обновлении не одна программа");
    }

    struct statvfs volume;
    // One budget covers all files together. With 300 MiB free it starts at 300 MiB instead of the
    // 1 GiB cap; if the volume can't be queried, the cap alone applies.
    int64_t budget = kMaxInflated;
    if (::fstatvfs(root.Get(), &volume) == 0)
        budget = std::min<int64_t>(budget, static_cast<int64_t>(volume.f_bavail) *
                                               static_cast<int64_t>(volume.f_frsize));
    Folders folders(root.Get());
    std::vector<char> buffer(256 * 1024);
    for (const Entry& entry : entries) {
        if (entry.folder) {
            // Opening the folder is what creates it, so empty folders of the archive appear too.
            // Files whose folders have no entry of their own get them the same way.
            folders.Open(entry.parts, entry.parts.size());
            continue;
        }
        const int parent = folders.Open(entry.parts, entry.parts.size() - 1);
        const int raw = ::openat(parent, entry.parts.back().c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.mode);
        if (raw < 0)
            Refuse();  // a second entry of one name, or a name taken by a folder
        UniqueFd out(raw);
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(
            zip_fopen_index(archive.get(), entry.index, 0), &zip_fclose);
        if (!in)
            Refuse();
        zip_uint64_t inflated = 0;
        while (true) {
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
            if (n < 0)
                Refuse();  // a damaged stream or a checksum that does not match
            if (n == 0)
                break;
            inflated += static_cast<zip_uint64_t>(n);
            budget -= n;
            // Checked before the write, so bytes beyond the declared size or the budget never
            // reach the disk. With a declared size of 10, a chunk that brings the total to 12 is
            // refused.
            if (inflated > entry.size || budget < 0)
                Refuse();
            WriteAll(out.Get(), buffer.data(), static_cast<size_t>(n));
        }
        // Catches a stream that ends early; a longer one was stopped inside the loop.
        if (inflated != entry.size)
            Refuse();
        // The mode passed to openat is cut by the process umask (077 would turn 0755 into 0700),
        // so the intended mode is set again.
        if (::fchmod(out.Get(), entry.mode) != 0)
            Refuse();
        out.Close(staging);
    }

    const int program = folders.Open({top}, 1);
    struct stat st;
    // The link itself is examined rather than its target, so a symbolic link with the executable's
    // name does not count as a regular file.
    if (::fstatat(program, kExecutable, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        throw InvalidDataError("Обновление неполное");
    ::fchmodat(program, kExecutable, 0755, 0);
    const JsonValue identity = StrictJson::ParseComposition(ReadIdentity(program));
    ValidateIdentity(identity, offeredVersion, CurrentRid(), installedVersion);
    return SafeFiles::Join(staging, top);
}

int64_t UpdateUnpack::ValidateIdentity(const JsonValue& document, std::string_view offeredVersion,
                                       std::string_view rid, std::string_view installedVersion) {
    // Builds the exception without throwing it; every refusal below carries the same message, so
    // the caller can't tell which check failed.
    const auto foreign = [] { return InvalidDataError("Обновление для другой программы"); };
    if (!document.IsObject())
        throw foreign();
    const JsonValue* product = document.Find("productId");
    const JsonValue* runtime = document.Find("rid");
    const JsonValue* build = document.Find("build");
    if (!product || !product->IsString() || product->AsString() != kProductId)
        throw foreign();
    if (!runtime || !runtime->IsString() || runtime->AsString() != rid)
        throw foreign();
    // The build has to be a JSON number with an int64 value; the string "120" is refused.
    if (!build || !build->IsNumber() || !build->ToInt64())
        throw foreign();
    const auto offered = ReleaseKey::ReleaseOrder(offeredVersion);
    if (!ReleaseKey::NewerRelease(offered, ReleaseKey::ReleaseOrder(installedVersion)))
        throw foreign();
    // Ties the archive's content to the offer: if the offered version's revision is 120, an
    // identity with build 119 is refused although the offer itself is newer.
    if (offered->revision != *build->ToInt64())
        throw foreign();
    return *build->ToInt64();
}

}  // namespace daduz
