/*
 * Keeps each print job as a JSON file in one folder, next to a lock file that shows other
 * processes the job is in use. Save validates a job, shortens the codes of sent labels to their
 * stored keys and seals the file while whole codes remain; Read opens either form and validates
 * again through PrintJob::FromJson. Load gathers the readable jobs, and Offer, Prune and
 * ForgetPrinted all start from its result. The locks taken by Hold sit in one process-wide table
 * until Drop removes them.
 */
#include "codes/PrintJobStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <stdexcept>

#include "codes/CodeVault.h"
#include "codes/CrossProcessLock.h"
#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

std::mutex holdMonitor;
// Shared by all stores in the process and used only under holdMonitor. The key is the lock's path,
// not the job id, because stores on different folders may use equal ids.
std::map<std::string, CrossProcessLock::Release, std::less<>>& Holds() {
    static std::map<std::string, CrossProcessLock::Release, std::less<>> holds;
    return holds;
}

// Ids come from job files (checked) and from the program's own print attempts; a name
// that could leave the folder is a programming fault, never a path.
void CheckId(std::string_view id) {
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string_view::npos ||
        id.find('\0') != std::string_view::npos) {
        throw std::invalid_argument("not a job id: " + std::string(id));
    }
}

bool JobFileName(std::string_view name) {
    // Nine is the length of "job-" plus ".json"; a shorter name would make the second substr wrap
    // around. Lock files are left out by their ending.
    return name.size() >= 9 && name.substr(0, 4) == "job-" &&
           name.substr(name.size() - 5) == ".json";
}

// Not the opposite of Unfinished: a "running" job with all labels sent is neither.
bool Finished(const PrintJob& job) {
    return job.State == "done" || job.State == "closed";
}

}  // namespace

PrintJobStore::PrintJobStore(std::string folder) : folder_(std::move(folder)) {}

PrintJobStore PrintJobStore::Default() {
    return PrintJobStore(Paths::At(kFolder));
}

std::string PrintJobStore::FileOf(std::string_view id) const {
    CheckId(id);
    return SafeFiles::Join(folder_, "job-" + std::string(id) + ".json");
}

std::string PrintJobStore::LockOf(std::string_view id) const {
    CheckId(id);
    return SafeFiles::Join(folder_, "job-" + std::string(id) + ".lock");
}

bool PrintJobStore::RunHeldElsewhere(const std::string& id) const {
    // The code tool of an earlier version named the lock without the dashes.
    std::string legacy = id;
    std::erase(legacy, '-');
    try {
        // For the id "ab-12" this asks about job-ab-12.lock and then job-ab12.lock.
        return CrossProcessLock::HeldElsewhere(LockOf(id)) || CrossProcessLock::HeldElsewhere(LockOf(legacy));
    } catch (const std::invalid_argument&) {
        return false;  // a store id no lock can be named by has none
    }
}

void PrintJobStore::Hold(const std::string& id) const {
    const std::string lock = LockOf(id);
    // Stays locked while the process lock is taken, so two threads cannot both find the entry
    // missing and take it.
    std::lock_guard guard(holdMonitor);
    // Holds are not counted: after several calls for one id, a single Drop lets go.
    if (Holds().count(lock) != 0) {
        return;
    }
    Holds().emplace(lock,
                    CrossProcessLock::Take(lock, std::string(CrossProcessLock::kProgramOpen)));
}

void PrintJobStore::Drop(const std::string& id) const {
    const std::string lock = LockOf(id);
    // Declared before the guard and therefore destroyed after it, so the lock is let go once
    // holdMonitor is free again.
    std::optional<CrossProcessLock::Release> released;
    std::lock_guard guard(holdMonitor);
    const auto it = Holds().find(lock);
    if (it != Holds().end()) {
        released.emplace(std::move(it->second));
        Holds().erase(it);
    }
}

FileLock PrintJobStore::HoldPhysical(const std::string& id) const {
    const std::string lock = LockOf(id);
    Paths::NoLinks(lock);
    // Creates the folder if need be, so a job can be locked before its first Save.
    const UniqueFd dir = SafeFiles::CreateFolders(folder_, 0700);
    return FileLock::Take(dir.Get(), SafeFiles::Name(lock), lock, O_RDWR, 0600, true);
}

void PrintJobStore::Save(PrintJob& job) const {
    // Changes the caller's job as well as the file: a finished job loses its codes for good. This
    // has to come before Validate, which accepts the CodesRemoved flag only together with an empty
    // map.
    if (!job.Unfinished() && Finished(job) && !job.Codes.empty()) {
        job.Codes.clear();
        job.CodesRemoved = true;
    }
    job.Validate();
    Paths::NoLinks(folder_);
    SafeFiles::CreateFolders(folder_, 0700);
    JsonValue tree = job.ToJson();
    bool whole = false;
    for (auto& [id, list] : tree.Find("codes")->Members()) {
        JsonValue::Array& items = list.Items();
        for (size_t i = 0; i < items.size(); ++i) {
            // Only the tree is shortened; the job in memory keeps its texts. With 2 of 5 labels
            // sent, items 0 and 1 become keys and items 2 to 4 stay whole. After a reload the sent
            // items already are keys, so StoredKey is also applied to its own results.
            if (i < static_cast<size_t>(job.Sent)) {
                items[i] = JsonValue::String(HonestCodeStore::StoredKey(items[i].AsString()));
            } else {
                whole = true;
            }
        }
    }
    std::string bytes = JsonWriter::Compact(tree);
    // The limit applies to the plain JSON; the write below allows the vault's header on top of it.
    if (bytes.size() > kMaxFileBytes) {
        throw PraloError("OUTPUT_LIMIT", "");
    }
    // Without an unsent code, and so also for jobs that have no codes at all, the file is written
    // as plain JSON.
    if (whole) {
        bytes = CodeVault::Seal(bytes);
    }
    Paths::Atomic(FileOf(job.Id), bytes, kMaxFileBytes + CodeVault::kHeaderSize);
}

PrintJob PrintJobStore::Read(const std::string& name) const {
    const std::string path = SafeFiles::Join(folder_, name);
    const auto tooLarge = [] {
        return std::make_exception_ptr(InvalidDataError("слишком большой файл"));
    };
    const auto bytes = Paths::ReadBounded(
        path, kMaxFileBytes + CodeVault::kHeaderSize, tooLarge,
        [&] { return std::make_exception_ptr(IoError("Файл изменился при чтении: " + path)); },
        [] { return std::make_exception_ptr(InvalidDataError("это папка")); }, false);
    const std::string plain = CodeVault::Open(*bytes, path);
    const JsonValue node = StrictJson::ParseObject(
        plain, kMaxFileBytes,
        {tooLarge,
         [](const std::string& key) {
             return std::make_exception_ptr(InvalidDataError("повторяется ключ «" + key + "»"));
         },
         [] { return std::make_exception_ptr(InvalidDataError("не объект")); }});
    PrintJob job = PrintJob::FromJson(node);
    // A file copied under another name would otherwise list the same job twice, and saving it
    // would write to the file named after the id.
    if (name != "job-" + job.Id + ".json") {
        throw InvalidDataError("имя файла не совпадает с заданием " + job.Id);
    }
    return job;
}

PrintJobStore::Loaded PrintJobStore::Load() const {
    Loaded out;
    UniqueFd dir;
    try {
        dir = SafeFiles::OpenFolder(folder_);
    } catch (const FileMissingError&) {
        // A folder that does not exist yet simply means no jobs.
        return out;
    }
    std::vector<std::string> names = SafeFiles::List(dir.Get(), folder_);
    // Gives a fixed order, which the stable sort below keeps for jobs created at the same moment.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!JobFileName(name)) {
            continue;
        }
        struct stat st {};
        if (SafeFiles::StatAt(dir.Get(), name, st) && S_ISDIR(st.st_mode)) {
            continue;  // a folder is not a file of the folder
        }
        // A file that cannot be read becomes a line in Problems, so it does not hide the other
        // jobs.
        try {
            out.Jobs.push_back(Read(name));
        } catch (const InvalidDataError& e) {
            out.Problems.push_back(name + ": " + e.what());
        } catch (const IoError& e) {
            out.Problems.push_back(name + ": " + e.what());
        } catch (const JsonFormatError& e) {
            out.Problems.push_back(name + ": " + e.what());
        } catch (const PraloError& e) {
            out.Problems.push_back(name + ": " + e.what());
        } catch (const std::logic_error& e) {  // a value of the wrong JSON kind
            out.Problems.push_back(name + ": " + e.what());
        }
    }
    // Newest first, compared as UTC instants so that differing offsets do not matter. Prune relies
    // on this order to choose what it keeps.
    std::stable_sort(out.Jobs.begin(), out.Jobs.end(), [](const PrintJob& a, const PrintJob& b) {
        return a.Created.UtcTicks() > b.Created.UtcTicks();
    });
    return out;
}

PrintJobStore::Loaded PrintJobStore::Offer() const {
    Loaded loaded = Load();
    Loaded out;
    // Problems are passed on in full, even when no job is left to offer.
    out.Problems = std::move(loaded.Problems);
    for (PrintJob& job : loaded.Jobs) {
        if (job.Unfinished() && !CrossProcessLock::HeldElsewhere(LockOf(job.Id))) {
            out.Jobs.push_back(std::move(job));
        }
    }
    return out;
}

void PrintJobStore::Prune() const {
    for (PrintJob& job : Load().Jobs) {
        if (!job.Unfinished() && Finished(job) && !job.Codes.empty() &&
            !CrossProcessLock::HeldElsewhere(LockOf(job.Id))) {
            try {
                // Save itself drops the codes of a finished job. The failures caught here leave
                // that file as it was, and the remaining jobs still get their turn.
                Save(job);
            } catch (const InvalidDataError&) {
            } catch (const IoError&) {
            } catch (const PraloError&) {
            }
        }
    }
    size_t kept = 0;
    UniqueFd dir;
    for (const PrintJob& job : Load().Jobs) {
        // Unfinished jobs are passed over before the counter moves, so they take up none of the
        // kept places. The list runs from newest to oldest, so the oldest finished jobs are the
        // ones deleted.
        if (job.Unfinished() || ++kept <= kKeptFinished) {
            continue;
        }
        if (!dir) {
            dir = SafeFiles::OpenFolder(folder_);
        }
        const std::string file = SafeFiles::Name(FileOf(job.Id));
        // ENOENT means that the file is already gone, which is the wanted result; any other error
        // ends the pruning.
        if (::unlinkat(dir.Get(), file.c_str(), 0) != 0 && errno != ENOENT) {
            SafeFiles::Fail(errno, "Не удалось удалить файл задания", FileOf(job.Id));
        }
        // Deleted only while we hold it: a copy that holds or waits for it keeps its lock.
        const std::string lock = LockOf(job.Id);
        struct stat st {};
        if (SafeFiles::StatAt(dir.Get(), SafeFiles::Name(lock), st) && S_ISREG(st.st_mode)) {
            // A busy lock stays where it is, and the loop goes on with the next job.
            try {
                FileLock::Take(dir.Get(), SafeFiles::Name(lock), lock, O_RDWR, 0600, true);
            } catch (const LockBusyError&) {
            }
        }
    }
}

void PrintJobStore::ForgetPrinted(const std::map<std::string, std::string>& replacements) const {
    if (replacements.empty()) {
        return;
    }
    for (const PrintJob& loaded : Load().Jobs) {
        // Looks through a list loaded without any lock, merely to find out which jobs are worth
        // locking.
        const bool any = std::any_of(loaded.Codes.begin(), loaded.Codes.end(), [&](const auto& f) {
            return std::any_of(f.second.begin(), f.second.end(), [&](const std::string& code) {
                return replacements.count(code) != 0;
            });
        });
        if (!any) {
            continue;
        }
        const std::string lock = LockOf(loaded.Id);
        Paths::NoLinks(lock);
        const UniqueFd dir = SafeFiles::OpenFolder(folder_);
        const FileLock held =
            FileLock::Take(dir.Get(), SafeFiles::Name(lock), lock, O_RDWR, 0600, false);
        // Read again now that the lock is held: the file may have moved on since Load, and saving
        // the earlier copy would undo, for example, a higher Sent count.
        PrintJob job = Read(SafeFiles::Name(FileOf(loaded.Id)));
        for (auto& [id, list] : job.Codes) {
            for (std::string& code : list) {
                // Only a whole, exact text is replaced. Each code changes at most once, even if
                // its replacement is itself a key of the map.
                const auto it = replacements.find(code);
                if (it != replacements.end()) {
                    code = it->second;
                }
            }
        }
        // Still under the lock, which is released at the end of this round. An exception ends the
        // loop, and the jobs already saved keep their replacements.
        Save(job);
    }
}

}  // namespace daduz
