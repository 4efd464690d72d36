/*
 * Brings picked files into the symbol store as one change. Run passes the paths one at a time
 * through Prepare, which reads a file, judges its kind by content, tests it and makes its record,
 * while the running total of bytes travels from file to file. Only when every file has passed does
 * Run publish all of them together, so a refusal or a cancellation in the last file leaves the
 * earlier ones unpublished too. Refusals are thrown as InvalidDataError, cancellations as
 * OperationCancelled.
 */
#include "templates/SymbolImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/base/Errors.h"
#include "core/base/FromFuture.h"
#include "core/base/Sha256.h"
#include "core/storage/SafeFiles.h"
#include "render/pdf/PdfPages.h"
#include "templates/SymbolPictures.h"
#include "templates/SymbolCatalog.h"
#include "templates/SymbolStore.h"

namespace daduz {

namespace {

[[noreturn]] void Refuse(const std::string& message) {
    throw InvalidDataError(message);
}

std::string Quoted(std::string_view name) {
    return "Файл «" + std::string(name) + "»";
}

}  // namespace

void SymbolImport::CheckCount(size_t picked) {
    if (picked > kMaxFiles)
        Refuse(kTooMany);
}

// Returns the whole file or throws. The selection is revalidated before the open and after the
// last read, and the length must stay what it was at the open, so a file changed midway is
// refused.
std::vector<uint8_t> SymbolImport::ReadBounded(const Paths::Selection& selection, size_t limit) {
    selection.Revalidate(false);
    const std::string name = FileName(selection.Path);
    UniqueFd folder = SafeFiles::OpenFolder(SafeFiles::Parent(selection.Path));
    // Opened without waiting: a FIFO in the file's place would stall the reader for good.
    UniqueFd fd = SafeFiles::OpenAt(folder.Get(), name, O_RDONLY | O_NONBLOCK, 0, selection.Path);
    // Taken from the open descriptor, not the path, so kind and length belong to the very file
    // that is read below.
    const struct stat st = SafeFiles::Stat(fd.Get(), selection.Path);
    // A device reports a length that says nothing of what it holds.
    if (!S_ISREG(st.st_mode))
        Refuse(Quoted(name) + " не является обычным файлом, его нельзя добавить.");
    if (st.st_size <= 0)
        Refuse(Quoted(name) + " пустой, его нельзя добавить.");
    // The cast to unsigned is sound only because zero and negative sizes were refused just above.
    if (static_cast<uint64_t>(st.st_size) > limit)
        Refuse(Quoted(name) + " больше " + std::to_string(limit / 1'048'576) +
               " МБ, его нельзя добавить.");
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // read may deliver less than asked for, so it goes on from what has arrived. A signal only
    // repeats the call, and an early end means the file has shrunk.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SafeFiles::Fail(errno, "Не удалось прочитать файл", selection.Path);
        }
        if (n == 0)
            Refuse(kChangedWhileRead);
        got += static_cast<size_t>(n);
    }
    // Tries for one byte past the expected length: getting one means the file has grown since its
    // size was taken.
    uint8_t extra = 0;
    ssize_t more;
    do {
        more = ::read(fd.Get(), &extra, 1);
    } while (more < 0 && errno == EINTR);
    if (more < 0)
        SafeFiles::Fail(errno, "Не удалось прочитать файл", selection.Path);
    if (more > 0)
        Refuse(kChangedWhileRead);
    selection.Revalidate(false);
    return bytes;
}

// Returns the new sum instead of keeping it; Run carries it into the next file. A sum equal to the
// limit still passes.
int64_t SymbolImport::AddToTotal(int64_t total, size_t length) {
    total += static_cast<int64_t>(length);
    if (total > kTotalLimit)
        Refuse(kTotalTooLarge);
    return total;
}

bool SymbolImport::IsPdf(const std::vector<uint8_t>& bytes) {
    static constexpr uint8_t kSignature[] = {0x25, 0x50, 0x44, 0x46, 0x2D};
    // The signature must stand at the very start, and the length test comes first so that the
    // comparison stays inside the buffer.
    return bytes.size() > 4 && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

bool SymbolImport::IsPicture(const std::vector<uint8_t>& bytes) {
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const bool png = bytes.size() >= 8 && std::equal(kPng, kPng + 8, bytes.begin());
    const bool jpeg = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
    return png || jpeg;
}

// Meant for bytes that IsPicture has accepted, since whatever does not start like a PNG is called
// a JPEG here.
std::string SymbolImport::PictureMime(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 9 && bytes[0] == 0x89 ? "image/png" : "image/jpeg";
}

// Applies to PNG and JPEG only; a PDF is held to the file limit of ReadBounded and the total.
void SymbolImport::CheckPictureSize(const std::vector<uint8_t>& bytes, std::string_view fileName) {
    if (bytes.size() > kPictureLimit)
        Refuse("Картинка «" + std::string(fileName) + "» больше 2 МБ, её нельзя добавить.");
}

// "all" is a view of the window and not a place to store into, so files added there go in without
// a category.
std::string SymbolImport::Target(std::string_view selectedCategory) {
    return selectedCategory == "all" ? std::string(SymbolAsset::kUncategorized)
                                     : std::string(selectedCategory);
}

std::string SymbolImport::FileName(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Cuts only the last extension: "logo.v2.png" becomes "logo.v2". A name whose only dot comes
// first, such as ".png", is kept whole, or the symbol would have no name.
std::string SymbolImport::NameOf(std::string_view fileName) {
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string(fileName);
    return std::string(fileName.substr(0, dot));
}

SymbolAsset SymbolImport::Record(std::string_view fileName, const std::string& mime,
                                 std::string_view target, int32_t page, std::string hash) {
    SymbolAsset asset;
    asset.Id = Guid::New();
    asset.Name = NameOf(fileName);
    const char* extension = mime == "image/png" ? "png" : mime == "image/jpeg" ? "jpg" : "pdf";
    // The stored name comes from the fresh id, so two picked files both called "a.png" do not
    // collide in Run's map.
    asset.FileName = asset.Id.Hyphenated() + "." + extension;
    asset.Mime = mime;
    // At most one of the two category fields is set. For any other target both stay empty; Append
    // is where an unknown target is refused.
    if (std::optional<Guid> own = Guid::ParseHyphenated(target))
        asset.CategoryID = *own;
    else if (SymbolCatalog::BuiltinCategory(target))
        asset.BuiltinCategoryID = std::string(target);
    asset.Page = page;
    asset.Hash = std::move(hash);
    return asset;
}

// Runs on the index being published, not the one seen when the files were picked, because a
// category may disappear while files are read and pages chosen. The check comes before the insert,
// so a refusal leaves the images untouched.
void SymbolImport::Append(SymbolIndex& next, std::string_view target,
                          const std::vector<SymbolAsset>& records) {
    if (std::optional<Guid> own = Guid::ParseHyphenated(target)) {
        if (std::none_of(next.Categories.begin(), next.Categories.end(),
                         [&](const SymbolCategory& c) { return c.Id == *own; }))
            Refuse(SymbolStore::kCategoryChanged);
    } else if (target != SymbolAsset::kUncategorized && !SymbolCatalog::BuiltinCategory(target)) {
        Refuse(SymbolStore::kCategoryChanged);
    }
    next.Images.insert(next.Images.end(), records.begin(), records.end());
}

// The parameters are taken by value: the coroutine suspends several times, and references to a
// caller's temporaries could dangle by then.
Task<SymbolImport::Prepared> SymbolImport::Prepare(std::string path, std::string target,
                                                  int64_t total, PageChooser choose, Check ensure,
                                                  std::stop_token stop) {
    if (ensure)
        ensure();
    const Paths::Selection file = Paths::Selection::Make(path, false);
    const std::string name = FileName(file.Path);
    // Captures its own copy of the selection because it runs in the background, and is used a
    // second time for PDFs.
    auto read = [file] { return ReadBounded(file, kFileLimit); };
    Task<std::vector<uint8_t>> reading = Background(read);
    // Shared so that the background decoding can hold the same bytes without copying them.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(co_await std::move(reading));
    if (stop.stop_requested())
        throw OperationCancelled();
    Prepared prepared;
    // Checked before any page is rendered or picture decoded, so a selection that is too large
    // fails early.
    prepared.Total = AddToTotal(total, bytes->size());
    std::string mime;
    int32_t page = 1;
    if (IsPdf(*bytes)) {
        mime = "application/pdf";
        Task<PdfPages::PageInfo> inspecting = FromFuture(PdfPages::Inspect(file, 1, stop), stop);
        const PdfPages::PageInfo info = co_await std::move(inspecting);
        // A single page needs no question. With more pages, a closed chooser or none at all
        // cancels the import instead of quietly taking page 1.
        if (info.Count > 1) {
            Task<std::optional<int>> choosing = choose ? choose(file, info.Count) : NoChoice();
            const std::optional<int> chosen = co_await std::move(choosing);
            if (!chosen)
                throw OperationCancelled();
            page = *chosen;
        }
        Task<PdfPages::PageImage> rendering =
            FromFuture(PdfPages::Render(file, page, kPageLongest, stop), stop);
        const PdfPages::PageImage image = co_await std::move(rendering);
        // Inspect and Render work from the file, not from the bytes already in memory. Reading it
        // again and comparing hashes ties the rendered page to the bytes that will be stored; a
        // file replaced in between is refused.
        Task<std::vector<uint8_t>> again = Background(read);
        const std::vector<uint8_t> second = co_await std::move(again);
        const auto text = [](const std::vector<uint8_t>& b) {
            return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
        };
        if (Sha256::Hex(text(second)) != Sha256::Hex(text(*bytes)))
            Refuse(kPdfChanged);
        if (!image.Png)
            Refuse(kPdfChanged);
        // The rendered page is only tested here. What gets stored is the PDF itself, along with
        // the chosen page number.
        SymbolPictures::CheckPng(*image.Png);
    } else {
        // SVG, GIF and the rest: said plainly, not as a damaged picture.
        if (!IsPicture(*bytes))
            Refuse(Quoted(name) + std::string(kNotAPicture));
        mime = PictureMime(*bytes);
        CheckPictureSize(*bytes, name);
        Task<void> decoding = Background([bytes, mime] { SymbolPictures::DecodeTest(*bytes, mime); });
        co_await std::move(decoding);
    }
    // Asked again after the long steps, as the user may have cancelled or the caller's condition
    // changed while they ran.
    if (stop.stop_requested())
        throw OperationCancelled();
    if (ensure)
        ensure();
    // Taken over the picked file's own bytes; SymbolBrowser::ThumbnailKey uses this hash to
    // recognise equal files.
    const std::string hash = Sha256::Hex(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    prepared.Record = Record(name, mime, target, page, hash);
    prepared.Bytes = *bytes;
    co_return prepared;
}

// Gives the missing chooser the same Task type as a real one, so Prepare can await either in the
// same way.
Task<std::optional<int>> SymbolImport::NoChoice() {
    co_return std::nullopt;
}

Task<std::vector<SymbolAsset>> SymbolImport::Run(SymbolStore& store, int64_t expectedRevision,
                                                 std::vector<std::string> paths,
                                                 std::string target, PageChooser choose,
                                                 Check ensure, std::stop_token stop) {
    // A store that has already failed is reported before any file is opened.
    if (store.Failure())
        throw InvalidDataError(*store.Failure());
    CheckCount(paths.size());
    std::vector<SymbolAsset> records;
    SymbolStore::NewFiles files;
    int64_t total = 0;
    // One after another, not in parallel: each file needs the total of those before it, and page
    // questions come up one at a time.
    for (std::string& path : paths) {
        Task<Prepared> preparing = Prepare(std::move(path), target, total, choose, ensure, stop);
        Prepared prepared = co_await std::move(preparing);
        total = prepared.Total;
        // The bytes go in under the record's file name first, because the next line moves the
        // record away.
        files.emplace(prepared.Record.FileName, std::move(prepared.Bytes));
        records.push_back(std::move(prepared.Record));
    }
    if (ensure)
        ensure();
    // The change holds its own copies of target and records, since it may run after a suspension
    // and records is still returned below.
    Task<void> publishing = store.Publish(
        expectedRevision,
        [target, records](SymbolIndex& next) { Append(next, target, records); },
        std::move(files), stop);
    co_await std::move(publishing);
    co_return records;
}

}  // namespace daduz
