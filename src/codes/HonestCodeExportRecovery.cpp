// Settling code exports: as used once the file exists under its name, as returned when it
// never got there, and after a crash from what the target, staging and replay files show.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "codes/FieldCounterStore.h"
#include "codes/FileDigest.h"
#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

// Exports whose labels carry no numbers leave the counter store untouched.
bool HasCounters(const HonestExportReservation& record) {
    return std::any_of(record.History.Labels.begin(), record.History.Labels.end(),
                       [](const ReprintDaduz& l) { return !l.Numbers.empty(); });
}

FieldCounterStore CountersOr(const std::optional<FieldCounterStore>& counters) {
    return counters ? *counters : FieldCounterStore::Default();
}

[[noreturn]] void StageChanged(const std::string& path) {
    throw InvalidDataError("Временный файл экспорта изменился: " + path);
}

}  // namespace

bool HonestCodeStore::MatchesFile(const std::string& path, const std::string& digest) {
    return FileDigest::Matches(path, digest);
}

// The staging file lies in the target's own folder. Callers make sure that Staging is set, since
// without it the path would have an empty name.
std::string HonestCodeStore::StagingPath(const ExportReservation& record) {
    return SafeFiles::Join(SafeFiles::Parent(record.File), record.Staging.value_or(""));
}

// True when the staging file is there and belongs to this export, whole or cut short; false when
// there is none. Any other content throws, which keeps ReturnExport from deleting a file that is
// not the export's own.
bool HonestCodeStore::HasUnpublishedStage(const ExportReservation& record) const {
    if (!record.Staging) {
        return false;
    }
    const std::string path = StagingPath(record);
    Paths::NoLinks(path);
    const UniqueFd folder = SafeFiles::OpenFolder(SafeFiles::Parent(path));
    struct stat info {};
    if (!SafeFiles::StatAt(folder.Get(), SafeFiles::Name(path), info)) {
        if (errno == ENOENT) {
            return false;
        }
        SafeFiles::Fail(errno, "Не удалось открыть временный файл экспорта", path);
    }
    const std::optional<std::string> digest = FileDigest::Sha256(path, FileDigest::kExportLimit);
    // No digest means that the file is longer than the export limit.
    if (!digest) {
        StageChanged(path);
    }
    if (*digest == record.Digest) {
        return true;
    }
    // A stage cut short by the crash is still ours when it is the start of the exact bytes.
    const std::string replay = ReadReplay(record);
    const auto changed = [&] {
        return std::make_exception_ptr(InvalidDataError("Временный файл экспорта изменился: " + path));
    };
    const std::optional<std::string> stage =
        Paths::ReadBounded(path, FileDigest::kExportLimit, changed, changed, changed, true);
    if (!stage) {
        return false;
    }
    // With replay bytes ABCDE a stage of ABC is accepted and ABX is refused. An empty stage is
    // accepted as well. One of full length is refused, because its digest has already failed to
    // match.
    if (stage->size() >= replay.size() || !replay.starts_with(*stage)) {
        StageChanged(path);
    }
    return true;
}

// Either trace is enough: the job in the reprint history, or a printed code bearing the export's
// id. This lets FinishExport answer true when it is called again for an export already finished.
bool HonestCodeStore::ExportSettled(const Data& data, std::string_view id) {
    if (std::any_of(data.Reprint.begin(), data.Reprint.end(),
                    [&](const ReprintJob& job) { return job.Id == id; })) {
        return true;
    }
    const std::optional<uint32_t> text = data.Texts.Find(id);
    // Id 0 stands for the empty text, which codes never exported also carry, so an empty id must
    // not reach the comparison below.
    if (!text || *text == 0) {
        return false;
    }
    for (const Product& product : data.Products) {
        for (const Entry& e : product.Entries()) {
            if (e.State == HonestCodeState::Printed && e.ExportId == *text) {
                return true;
            }
        }
    }
    return false;
}

// Moves the codes held by an export to printed or back to free. The check comes before the first
// change, so a mismatch throws with the data still as it was.
void HonestCodeStore::SettleExport(Data& data, const ExportReservation& record, bool used) {
    const std::string& id = record.History.Id;
    std::unordered_set<std::string> codes;
    for (const ReprintDaduz& label : record.History.Labels) {
        for (const auto& [variable, code] : label.Codes) {
            // A set, so a code that stands on several labels counts as one mark.
            codes.insert(code);
        }
    }
    const std::optional<uint32_t> job = data.Texts.Find(id);
    std::vector<Entry*> held;
    if (job && *job != 0) {
        for (Product& product : data.Products) {
            for (Entry& e : product.Entries()) {
                if (!e.Removed && e.Job == *job) {
                    held.push_back(&e);
                }
            }
        }
    }
    // Equal counts alone would let a foreign code pass, and membership alone would miss a code
    // that is no longer held.
    const bool matches =
        held.size() == codes.size() && std::all_of(held.begin(), held.end(), [&](const Entry* e) {
            return e->State == HonestCodeState::Reserved && codes.contains(e->Code);
        });
    if (!matches) {
        throw InvalidDataError("Резерв марки для этого экспорта не совпадает с записью учёта");
    }
    // The id is interned just for a used export; a returned one leaves 0, meaning no export.
    const uint32_t exportId = used ? data.Texts.Intern(id) : 0;
    for (Entry* e : held) {
        SetState(data, *e, used ? HonestCodeState::Printed : HonestCodeState::Free);
        e->ExportId = exportId;
        e->Job = 0;
    }
    const std::string count = std::to_string(codes.size());
    if (used) {
        data.Reprint.push_back(record.History);
        Log(data, "Экспорт: использовано марок " + count);
    } else {
        Log(data, "Прерванный экспорт: возвращено марок " + count);
    }
    // Comes last, and `id` refers into `record`: callers pass a copy, because the stored record is
    // destroyed here.
    data.RemoveExport(id);
}

// True when the export is used now or was before; false when it is unknown or its return has
// begun.
bool HonestCodeStore::FinishExport(const std::string& id,
                                   const std::optional<FieldCounterStore>& counters) const {
    return WithLock([&] {
        DataPtr data = Read(true);
        const ExportReservation* found = data->FindExport(id);
        if (found == nullptr) {
            return ExportSettled(*data, id);
        }
        if (found->Returning) {
            return false;  // returning wins
        }
        const ExportReservation record = *found;
        // The counters are settled before the store is written. A crash in between leaves the
        // record in place, and the next attempt calls them again with the same id, so that call
        // has to bear repeating.
        if (HasCounters(record)) {
            CountersOr(counters).SettleExport(id, true);
        }
        SettleExport(*data, record, true);
        Write(data, false);
        // Dropped after the write: while the record is stored, its replay is needed to recognise a
        // stage cut short.
        DropReplay(id);
        return true;
    });
}

// Works in steps that can be taken up again after a crash: mark as returning, delete the stage,
// settle the counters, free the codes, drop the replay. `data` is replaced along the way, so the
// caller's pointers into the old data end here.
bool HonestCodeStore::ReturnExport(DataPtr& data, const ExportReservation& found,
                                   const std::optional<FieldCounterStore>& counters) const {
    ExportReservation record = found;
    const std::string id = record.History.Id;
    if (!record.Returning) {
        // Written before anything is deleted: from here on the export can no longer be
        // finished as used, even after a crash.
        record.Returning = true;
        for (auto& [key, stored] : data->Exports) {
            if (key == id) {
                stored = record;
            }
        }
        Write(data, false);
        data = Read(true);
    }
    if (HasUnpublishedStage(record)) {
        const std::string stage = StagingPath(record);
        Paths::NoLinks(stage);
        const UniqueFd folder = SafeFiles::OpenFolder(SafeFiles::Parent(stage));
        // A stage that has vanished meanwhile is as good as deleted.
        if (::unlinkat(folder.Get(), SafeFiles::Name(stage).c_str(), 0) != 0 && errno != ENOENT) {
            SafeFiles::Fail(errno, "Не удалось удалить временный файл экспорта", stage);
        }
    }
    if (HasCounters(record)) {
        CountersOr(counters).SettleExport(id, false);
    }
    SettleExport(*data, record, false);
    Write(data, false);
    DropReplay(id);
    return true;
}

// Does not look at the target file, so the caller has to know that the export was not published.
// An unknown or already settled id gives false.
bool HonestCodeStore::CancelExport(const std::string& id,
                                   const std::optional<FieldCounterStore>& counters) const {
    return WithLock([&] {
        DataPtr data = Read(true);
        const ExportReservation* found = data->FindExport(id);
        if (found == nullptr) {
            return false;
        }
        const ExportReservation record = *found;
        return ReturnExport(data, record, counters);
    });
}

// Finishes exports whose file is found, returns those that plainly never got there, and hands back
// the rest untouched for the caller to decide. FinishExport takes the lock again inside this one,
// so WithLock must allow nesting.
std::vector<HonestCodeStore::ExportReservation> HonestCodeStore::RecoverExports(
    std::vector<std::string>* problems) const {
    return WithLock([&] {
        std::vector<ExportReservation> records;
        {
            // The records are copied out first, because each settlement below rewrites the store.
            DataPtr data = Read(false);
            PruneReplays(*data);
            for (const auto& [id, record] : data->Exports) {
                records.push_back(record);
            }
        }
        std::vector<ExportReservation> undecided;
        for (const ExportReservation& record : records) {
            try {
                if (!record.Returning) {
                    // An unreadable file counts as no match here, so a missing match alone does
                    // not cause a return.
                    const bool published =
                        MatchesFile(record.File, record.Digest) ||
                        std::any_of(record.RetryFiles.begin(), record.RetryFiles.end(),
                                    [&](const std::string& f) { return MatchesFile(f, record.Digest); });
                    if (published) {
                        FinishExport(record.History.Id, std::nullopt);
                        continue;
                    }
                    // A stage still in place is the evidence that the file was never published.
                    // With no stage, or with retry files whose outcome is unclear, the codes may
                    // already be in use and stay reserved.
                    if (!record.RetryFiles.empty() || !record.Staging ||
                        !HasUnpublishedStage(record)) {
                        undecided.push_back(record);
                        continue;
                    }
                }
                // Read afresh, since earlier rounds may have changed the store. A record already
                // gone needs nothing more.
                DataPtr data = Read(true);
                const ExportReservation* current = data->FindExport(record.History.Id);
                if (current != nullptr) {
                    const ExportReservation copy = *current;
                    ReturnExport(data, copy, std::nullopt);
                }
            } catch (const std::exception& error) {
                // One failing record does not stop the others. It is reported through `problems`,
                // when given, and not among the undecided.
                if (problems != nullptr) {
                    problems->push_back(record.File + " — " + error.what());
                }
            }
        }
        return undecided;
    });
}

}  // namespace daduz
