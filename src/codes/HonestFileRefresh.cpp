// Reloading a loaded code file from its source (HonestFiles::Refresh and its helpers).
#include <mutex>
#include <set>

#include "codes/CrossProcessLock.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "codes/HonestPageMap.h"
#include "codes/HonestPdfCodes.h"
#include "core/base/Errors.h"
#include "core/base/TextScan.h"
#include "core/storage/Paths.h"

namespace daduz {

namespace {

// Threads of this process take the list lock one at a time, as the lock file asks.
std::recursive_mutex& ListMonitor() {
    static std::recursive_mutex monitor;
    return monitor;
}

bool Blank(const std::string& line) {
    for (unsigned char c : line) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool HonestFiles::RemovedWholePages(const HonestFile& file, const Pages& pages,
                                    std::optional<int32_t> pageCount) {
    return HonestPageMap::RemovedWholePages(file.Pages.value_or(Pages{}), file.PageCount, pages,
                                            pageCount);
}

HonestFiles::Refreshed HonestFiles::Refresh(
    const std::string& id, const std::string& source, const std::vector<std::string>& lines,
    const HonestCodeStore& store, const std::function<void(int32_t)>& printedSeen,
    const std::optional<Pages>& pages, std::optional<int32_t> pageCount,
    const std::function<void(const HonestImport&)>& importSeen) {
    // The list lock first, then the store's (inside the import): every copy takes them in
    // this order, so a refresh and a print run never wait on each other in a circle.
    std::lock_guard monitor(ListMonitor());
    CrossProcessLock::Release list = CrossProcessLock::Take(
        store.LegacyFilesPath() + ".lock", std::string(CrossProcessLock::kProgramOpen));
    const std::vector<HonestFile> all = store.AllFiles();
    const HonestFile* old = nullptr;
    for (const HonestFile& f : all) {
        if (f.Id == id) {
            old = &f;
            break;
        }
    }
    if (old == nullptr) {
        throw InvalidDataError("Файл кодов не найден в списке");
    }
    if (!old->Refreshable()) {
        return {};
    }
    if (old->Pages && pages) {
        if (const std::optional<int32_t> unread = HonestPageMap::FirstUnreadPage(*old->Pages, *pages);
            unread && !RemovedWholePages(*old, *pages, pageCount)) {
            throw InvalidDataError("Не прочитана страница PDF " + std::to_string(*unread));
        }
    }
    bool empty = true;
    for (const std::string& line : lines) {
        if (!Blank(line)) {
            empty = false;
            break;
        }
    }
    if (empty) {
        throw InvalidDataError("Файл «" + old->Name + "» не обновлён: в нём нет кодов.");
    }
    if (Read(store.LegacyFilesPath()).second) {
        throw InvalidDataError("Список файлов кодов не читается; коды не тронуты");
    }
    std::set<std::string, std::less<>> others;
    for (const HonestFile& f : all) {
        if (f.Id == old->Id) {
            continue;
        }
        for (const auto& [gtin, keys] : f.Keys) {
            others.insert(keys.begin(), keys.end());
        }
    }
    HonestFile copy = *old;
    copy.Source = source;
    copy.Pages = pages;
    copy.PageCount = pageCount;
    copy.Loaded = DateTimeOffset::Now();
    Refreshed result;
    const HonestImport imported = store.Import(
        old->Name, lines, copy, {},
        [&](int32_t removed, int32_t kept) {
            result.Removed = removed;
            result.Kept = kept;
        },
        &others, false);
    if (printedSeen) {
        printedSeen(imported.Printed);
    }
    if (importSeen) {
        importSeen(imported);
    }
    result.Accepted = imported.AcceptedTotal();
    list.Dispose();
    return result;
}

HonestFiles::Refreshed HonestFiles::RefreshFrom(const std::string& id, const std::string& source,
                                                const HonestCodeStore& store) {
    // The path kept in the record is read as a file the user chose, and no link on it is
    // followed: a link, FIFO or folder in its place is refused with its own message
    // before anything is read.
    Paths::NoLinks(source);
    const Paths::Selection selection = Paths::Selection::Make(source, false);
    if (HonestPdfCodes::IsPdf(selection.Path)) {
        const HonestPdfCodes::Contents contents = HonestPdfCodes::Read(selection).get();
        Pages pages(contents.Pages.begin(), contents.Pages.end());
        return Refresh(id, selection.Path, contents.Lines, store, {}, pages, contents.PageCount);
    }
    return Refresh(id, selection.Path, HonestCodeStore::ReadCodeFile(selection.Path), store);
}

}  // namespace daduz
