/*
 * Numbered sheets are drawn to picture bytes and written one file per sheet, with the numbers
 * checked again before they are published. Write first runs SeriesCheck over all sheets and
 * targets, then draws through Pictures in sheet order. Without marking codes each picture is
 * published as soon as it is drawn. With them, all pictures are first sealed into a Staging
 * folder, then checked again and published under the code store's lock. Staging and
 * RemoveStaleStaging share the folder prefix and lock name, which is how folders of ended runs are
 * told from those still in use.
 */
#include "output/SheetPictures.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <future>
#include <thread>

#include "codes/CodeShortageError.h"
#include "codes/CodeVault.h"
#include "codes/FieldNumbering.h"
#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "export/DaduzFileExport.h"
#include "output/BarcodeSequence.h"
#include "output/OutputNumbering.h"
#include "output/SheetOutput.h"
#include "print/sheets/SheetRendering.h"
#include "core/base/Executor.h"
#include "render/output/OutputFormats.h"
#include "render/text/TextShaperPool.h"

namespace daduz {

namespace {

namespace fs = std::filesystem;

// RemoveStaleStaging recognises folders by this prefix followed by a Guid, so it must match the
// name Staging builds.
constexpr const char* kStagingPrefix = "sheet-export-";

// A view without a copy: the vector has to outlive it, which is why callers hold the bytes in a
// local until Publish returns.
std::string_view View(const std::vector<uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::unique_ptr<FieldNumbering> Numbering() { return OutputNumbering::NewNumbering(false, {}); }

// Every sheet numbered afresh together must come out as numbered for the preflight, and
// every target must still take its file.
void SeriesCheck(const SheetPictures::Run& run) {
    if (run.Unnumbered) {
        // Numbered on a copy, since the unnumbered sheets are needed again by later checks and by
        // Publish.
        std::vector<JsonValue> copies = *run.Unnumbered;
        std::unique_ptr<FieldNumbering> numbering = Numbering();
        SheetOutput::NumberSheets(copies, *numbering);
        // Looked at before the comparison, so that missing codes are reported as a shortage and
        // not as changed data.
        if (!numbering->Shortage().empty()) {
            throw CodeShortageError(numbering->Summary() + "\n" + numbering->ShortageProduct());
        }
        for (size_t i = 0; i < copies.size(); ++i) {
            if (!(copies[i] == run.Sheets[i])) throw InvalidDataError(std::string(FieldNumbering::kChanged));
        }
    }
    // Runs for sheets without numbers too, so an unusable target stops the run before the first
    // picture is drawn.
    for (const Paths::Selection& target : run.Targets) SheetPictures::CheckTarget(target);
}

// The scene is disposed on both paths, after the bytes are made or when making them throws.
std::vector<uint8_t> Draw(const SheetPictures::Run& run, size_t i, TextShaper* shaper) {
    Scene scene = SheetRendering::Build(run.Sheets[i], shaper, false);
    try {
        std::vector<uint8_t> bytes = OutputFormats::Bytes(scene, run.Format, run.Dpi);
        scene.Dispose();
        return bytes;
    } catch (...) {
        scene.Dispose();
        throw;
    }
}

// The pictures in sheet order: drawn on this thread, or ahead on the worker pool within a
// window of twice the cores, so memory stays bounded however many sheets there are.
class Pictures {
  public:
    Pictures(const SheetPictures::Run& run, TextShaper* shaper) : run_(run), shaper_(shaper) {
        // hardware_concurrency may report 0, which then counts as one core. With 8 cores the
        // window is 16: the first Take launches sheets 0 to 15, the next one adds sheet 16.
        window_ = 2 * std::max<size_t>(std::thread::hardware_concurrency(), 1);
    }
    ~Pictures() {
        // Queued tasks use this object and the run through captured references, so none may be
        // left running when it goes. wait, unlike get, does not rethrow a task's error.
        for (std::future<std::vector<uint8_t>>& f : ahead_) f.wait();
    }
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    // Must be called with i = 0, 1, 2 and so on without gaps: with a pool the front of the queue
    // is taken as sheet i, whatever i says.
    std::vector<uint8_t> Take(size_t i, const std::stop_token& cancel) {
        if (cancel.stop_requested() || (run_.OwnerVisible && !run_.OwnerVisible())) throw OperationCancelled();
        // Without a pool the sheet is drawn right here with the caller's own shaper.
        if (run_.Shapers == nullptr) return Draw(run_, i, shaper_);
        while (next_ < run_.Sheets.size() && next_ < i + window_) Launch(next_++, cancel);
        std::future<std::vector<uint8_t>> mine = std::move(ahead_.front());
        ahead_.pop_front();
        // get rethrows an error from drawing, so a failed picture surfaces at its own sheet, after
        // the earlier ones were handed out.
        std::vector<uint8_t> bytes = mine.get();
        // A picture skipped because the run was stopped meanwhile is never published.
        if (cancel.stop_requested()) throw OperationCancelled();
        return bytes;
    }

  private:
    void Launch(size_t k, std::stop_token cancel) {
        // A packaged_task can only be moved; holding it through a shared pointer keeps the posted
        // lambda copyable and the task alive until it has run.
        auto task = std::make_shared<std::packaged_task<std::vector<uint8_t>()>>(
            [this, k, cancel]() -> std::vector<uint8_t> {
                // The empty result never reaches a file: a stop request is not taken back, so Take
                // sees it too after get.
                if (cancel.stop_requested()) return {};
                const TextShaperPool::Lease shaper = run_.Shapers->Take();
                return Draw(run_, k, shaper.get());
            });
        // Queued in launch order, so pictures leave in sheet order however the workers finish.
        ahead_.push_back(task->get_future());
        Executor::Pool().Post([task] { (*task)(); });
    }

    // Held by reference, so the run has to outlive this object and its tasks.
    const SheetPictures::Run& run_;
    TextShaper* shaper_;
    size_t window_ = 2;
    // The first sheet not launched yet; the futures in ahead_ belong to the sheets just before it.
    size_t next_ = 0;
    std::deque<std::future<std::vector<uint8_t>>> ahead_;
};

// Checks stop, target and numbers in turn, then writes. The path joins written last, so a failed
// sheet is not listed there.
void Publish(const SheetPictures::Run& run, size_t i, std::string_view bytes,
             const std::stop_token& cancel, std::vector<std::string>& written) {
    if (cancel.stop_requested()) throw OperationCancelled();
    const Paths::Selection& target = run.Targets[i];
    SheetPictures::CheckTarget(target);
    if (run.Unnumbered) {
        // Only this sheet is numbered, as the sheets before it have been written and accounted. If
        // sheet 0 took 5 and 6 from a counter stepping by one, sheet 1 has to come out starting at
        // 7, or the run ends as changed.
        std::vector<JsonValue> one{(*run.Unnumbered)[i]};
        std::unique_ptr<FieldNumbering> numbering = Numbering();
        SheetOutput::NumberSheets(one, *numbering);
        if (!numbering->Shortage().empty() || !(one[0] == run.Sheets[i])) {
            throw InvalidDataError(std::string(FieldNumbering::kChanged));
        }
        DaduzFileExport::WritePrepared(*numbering, target, bytes);
    } else {
        if (bytes.size() > SheetPictures::kMaxFile) throw PraloError("OUTPUT_LIMIT", "");
        Paths::AtomicUserFile(target.Path, bytes, SheetPictures::kMaxFile);
    }
    written.push_back(target.Path);
}

// Decides between direct and staged writing. One marked document on one sheet is enough to send
// the whole run through staging.
bool CarriesMarks(const std::vector<JsonValue>& sheets) {
    for (const JsonValue& sheet : sheets) {
        const JsonValue* placements = sheet.IsObject() ? sheet.Find("placements") : nullptr;
        if (placements == nullptr || !placements->IsObject()) continue;
        for (const auto& member : placements->Members()) {
            const JsonValue* document = member.second.IsObject() ? member.second.Find("document") : nullptr;
            if (document != nullptr && FieldNumbering::HasMarks(*document)) return true;
        }
    }
    return false;
}

// Staged pictures are named by plain numbers, so this name cannot clash with one of them.
constexpr const char* kLockName = "lock";

// The staging folder, gone with everything in it when the run ends on any path. Its lock
// file is held while the run lasts, so another copy starting meanwhile leaves it alone.
class Staging {
  public:
    Staging() : path_(Paths::At(std::string("runtime/temp/") + kStagingPrefix + Guid::New().Hex())) {
        fs::create_directories(fs::path(path_).parent_path());
        fs::create_directory(path_);
        // Replaces the mode outright, leaving access to the owner alone whatever the umask gave.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace);
        lock_ = ::open((path_ + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) {
            // A constructor that throws does not get its destructor run, so the folder is cleared
            // by hand.
            Remove();
            throw IoError("Не удалось подготовить экспорт листов");
        }
    }
    ~Staging() { Remove(); }
    // The folder goes while the lock is still held; closing the descriptor then releases it.
    // Setting -1 makes a second call harmless to descriptors reused since.
    void Remove() noexcept {
        std::error_code e;
        fs::remove_all(path_, e);
        if (lock_ >= 0) ::close(lock_);
        lock_ = -1;
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    std::string File(size_t i) const { return path_ + "/" + std::to_string(i); }

  private:
    std::string path_;
    int lock_ = -1;
};

}  // namespace

void SheetPictures::CheckTarget(const Paths::Selection& target) {
    target.Revalidate(true);
    struct stat st{};
    // A name that does not exist passes, as the file will be created. For an existing one lstat
    // shows a link as a link, so the regular file test refuses it.
    if (::lstat(target.Path.c_str(), &st) == 0) {
        const fs::path path(target.Path);
        if (!S_ISREG(st.st_mode) ||
            BarcodeSequence::ReplaceAccess(path.parent_path().string(), path.filename().string()) != 0) {
            throw PraloError("LOCAL_FILE_REQUIRED", target.Path);
        }
    }
}

void SheetPictures::Write(const Run& run, TextShaper* shaper, std::stop_token cancel,
                          std::vector<std::string>& written) {
    // Equal counts are required because sheets, targets and unnumbered sheets are all read with
    // the same index.
    SheetOutput::CheckRasterPlan(run.Sheets.size(), run.Targets.size(), run.Format);
    if (run.Unnumbered && run.Unnumbered->size() != run.Sheets.size()) {
        throw InvalidDataError("Неверный план растрового экспорта");
    }
    SeriesCheck(run);
    Pictures pictures(run, shaper);
    // On this path a later failure leaves the earlier files in place, and written names them.
    if (!run.Unnumbered || !CarriesMarks(*run.Unnumbered)) {
        for (size_t i = 0; i < run.Sheets.size(); ++i) {
            const std::vector<uint8_t> bytes = pictures.Take(i, cancel);
            Publish(run, i, View(bytes), cancel, written);
            if (run.Progress) run.Progress(int32_t(i + 1));
        }
        return;
    }
    // Marking codes never lie on disk in the clear before they are accounted.
    Staging staging;
    // All sheets are drawn before the first is published, so a drawing error or a stop here leaves
    // no target touched.
    for (size_t i = 0; i < run.Sheets.size(); ++i) {
        const std::vector<uint8_t> bytes = pictures.Take(i, cancel);
        if (cancel.stop_requested()) throw OperationCancelled();
        Paths::Atomic(staging.File(i), CodeVault::Seal(View(bytes)), kMaxFile * 2);
        // Counts pictures drawn and sealed; the publishing loop below reports no further progress.
        if (run.Progress) run.Progress(int32_t(i + 1));
    }
    const HonestCodeStore store(run.Codes.empty() ? Paths::At(HonestCodeStore::kRelativePath) : run.Codes);
    store.WithLock([&] {
        // Drawing may have taken long, so the whole series is checked again now that the lock is
        // held, and the lock stays held until the last file is written.
        SeriesCheck(run);
        for (size_t i = 0; i < run.Sheets.size(); ++i) {
            const Paths::Failure changed = [] {
                return std::make_exception_ptr(InvalidDataError(std::string(FieldNumbering::kChanged)));
            };
            const std::optional<std::string> sealed =
                Paths::ReadBounded(staging.File(i), kMaxFile * 2, changed, changed, changed, false);
            // The opened picture exists in memory only until Publish writes it to its target.
            const std::string plain = CodeVault::Open(*sealed, std::to_string(i));
            Publish(run, i, plain, cancel, written);
        }
    });
}

// Walks runtime/temp and removes staging folders whose run has ended. Reading errors go into e, so
// a missing temp folder simply means nothing to do.
void SheetPictures::RemoveStaleStaging() {
    std::error_code e;
    const std::string temp = Paths::At("runtime/temp");
    for (const auto& entry : fs::directory_iterator(temp, e)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kStagingPrefix) || !Guid::Parse(name.substr(std::string(kStagingPrefix).size()))) {
            continue;
        }
        // A run of another copy still holds its lock.
        const int lock = ::open((entry.path().string() + "/" + kLockName).c_str(),
                                O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        // LOCK_NB answers at once instead of waiting for a living run to finish. The system drops
        // the lock of a killed process, so its folder can be locked and removed here.
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock);
            continue;
        }
        fs::remove_all(entry.path(), e);
        if (lock >= 0) ::close(lock);
    }
}

}  // namespace daduz
