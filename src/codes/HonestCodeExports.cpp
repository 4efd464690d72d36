// Export records and their replay files: the part the store file and the code move need.
#include "codes/HonestCodeStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/Sha256.h"
#include "core/base/SystemErrors.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

[[noreturn]] void BadRecord() { throw InvalidDataError("Повреждена запись об экспорте марки"); }

// The cast matters: std::isxdigit is undefined for negative char values. Empty text passes, so
// both callers check the length themselves.
bool HexDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

// Accepts "print-" or "market-" followed by exactly 32 hex digits in either case. The id becomes a
// file name in ReplayFile, so this check also keeps slashes and dots out of the path.
bool HonestCodeStore::ExportId(std::string_view text) {
    std::string_view rest;
    if (text.starts_with("print-")) {
        rest = text.substr(6);
    } else if (text.starts_with("market-")) {
        rest = text.substr(7);
    } else {
        return false;
    }
    return rest.size() == 32 && HexDigits(rest);
}

// Fills data.Exports from the root object's "exports" member. An absent member leaves the list as
// it is, while any value that is not an array, null included, is refused.
void HonestCodeStore::ReadExports(const JsonValue& root, Data& data) {
    const JsonValue* exports = root.Find("exports");
    if (exports == nullptr) {
        return;
    }
    if (!exports->IsArray()) {
        BadRecord();
    }
    const std::vector<ReprintJob> jobs = ParseReprint(*exports);
    // Jobs and nodes are paired by index below, so a single job lost in parsing would attach files
    // and digests to the wrong export. Unequal counts refuse the whole section.
    if (jobs.size() != exports->Size()) {
        throw InvalidDataError("Повреждена история экспортированной этикетки");
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        const JsonValue& node = (*exports)[i];
        ExportReservation record;
        record.History = jobs[i];
        record.File = ValueRules::S(node, "file");
        record.Digest = ValueRules::S(node, "sha256");
        // The three optional members treat null like absence, but a value of the wrong type is an
        // error rather than being ignored.
        if (const JsonValue* staging = node.Find("staging"); staging && !staging->IsNull()) {
            if (!staging->IsString()) {
                BadRecord();
            }
            if (!Paths::StagingName(staging->AsString())) {
                throw InvalidDataError("Неверное имя временного файла экспорта");
            }
            record.Staging = staging->AsString();
        }
        if (const JsonValue* returning = node.Find("returning"); returning && !returning->IsNull()) {
            if (!returning->IsBool()) {
                BadRecord();
            }
            record.Returning = returning->AsBool();
        }
        if (const JsonValue* retry = node.Find("retryFiles"); retry && !retry->IsNull()) {
            if (!retry->IsArray()) {
                BadRecord();
            }
            for (const JsonValue& file : retry->Items()) {
                if (!file.IsString()) {
                    BadRecord();
                }
                record.RetryFiles.push_back(file.AsString());
            }
        }
        const auto absolute = [](const std::string& p) {
            return !p.empty() && std::filesystem::path(p).is_absolute();
        };
        const bool anyCodes =
            std::any_of(record.History.Labels.begin(), record.History.Labels.end(),
                        [](const ReprintDaduz& l) { return !l.Codes.empty(); });
        // A returning record must name a staging file and may have no retry files. Each record
        // needs absolute paths, a digest of 64 hex digits and at least one label with codes. The
        // FindExport test sees the records added in earlier rounds, so it catches an id used twice
        // in the section.
        if ((record.Returning && (!record.Staging || !record.RetryFiles.empty())) ||
            !absolute(record.File) ||
            !std::all_of(record.RetryFiles.begin(), record.RetryFiles.end(), absolute) ||
            record.Digest.size() != 64 || !HexDigits(record.Digest) ||
            record.History.Labels.empty() || !anyCodes ||
            data.FindExport(record.History.Id) != nullptr) {
            BadRecord();
        }
        data.Exports.emplace_back(record.History.Id, std::move(record));
    }
}

// Walks data.Exports twice in the same order: first to collect the histories for WriteReprint,
// then to add the file members to the matching array element. Skipping a record in one loop only
// would shift all the later ones.
JsonValue HonestCodeStore::WriteExports(const Data& data) {
    std::vector<ReprintJob> jobs;
    for (const auto& [id, record] : data.Exports) {
        jobs.push_back(record.History);
    }
    JsonValue array = WriteReprint(jobs);
    size_t i = 0;
    for (const auto& [id, record] : data.Exports) {
        JsonValue& node = array[i++];
        node.Set("file", JsonValue::String(record.File));
        node.Set("sha256", JsonValue::String(record.Digest));
        // Staging, returning and retryFiles are written only when set. ReadExports gives absent
        // members the same defaults, so the record survives a round trip.
        if (record.Staging) {
            node.Set("staging", JsonValue::String(*record.Staging));
        }
        if (record.Returning) {
            node.Set("returning", JsonValue::Bool(true));
        }
        if (!record.RetryFiles.empty()) {
            JsonValue files = JsonValue::MakeArray();
            for (const std::string& f : record.RetryFiles) {
                files.Push(JsonValue::String(f));
            }
            node.Set("retryFiles", std::move(files));
        }
    }
    return array;
}

// The id is checked before it is joined to the folder, and a malformed one throws. SaveReplay,
// DropReplay and ReadReplay all take their path from here.
std::string HonestCodeStore::ReplayFile(std::string_view id) const {
    if (!ExportId(id)) {
        throw InvalidDataError("Неверный номер экспорта");
    }
    return ReplayFolder() + "/" + std::string(id);
}

void HonestCodeStore::SaveReplay(std::string_view id, std::string_view bytes) const {
    const std::string file = ReplayFile(id);
    Paths::NoLinks(ReplayFolder());
    // Private like every folder of the store, whatever the umask; one an earlier version
    // made open to all is closed.
    const UniqueFd folder = SafeFiles::CreateFolders(ReplayFolder(), 0700);
    // The mode is set through the open descriptor, so it applies to the folder that was just
    // opened whatever the path names by then.
    if (::fchmod(folder.Get(), 0700) != 0)
        throw IoError("Не удалось закрыть папку для других: " + ReplayFolder() + " (" +
                      SystemErrors::Text(errno) + ")");
    Paths::NoLinks(file);
    // Written whole under a temporary name and renamed: a crash mid-write never leaves a
    // torn replay that recovery would then refuse, keeping the export's codes reserved.
    Paths::Atomic(file, CodeVault::Seal(bytes), kMaxFileBytes);
}

// Best effort: a failed removal or a refused link is swallowed and the file stays for PruneReplays
// to try again. A malformed id still throws, because ReplayFile runs outside the try block.
void HonestCodeStore::DropReplay(std::string_view id) const {
    const std::string file = ReplayFile(id);
    try {
        Paths::NoLinks(file);
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    } catch (const IoError&) {
    } catch (const PraloError&) {
    }
}

// Deletes replays whose export is no longer in data, so data must already hold every export still
// wanted. A folder that does not exist means nothing to do.
void HonestCodeStore::PruneReplays(const Data& data) const {
    Paths::NoLinks(ReplayFolder());
    std::error_code error;
    if (!std::filesystem::is_directory(ReplayFolder(), error)) {
        return;
    }
    for (const auto& item : std::filesystem::directory_iterator(ReplayFolder(), error)) {
        const std::string name = item.path().filename().string();
        // Names that are not export ids are left alone. The test also keeps DropReplay from
        // throwing on a foreign file name.
        if (ExportId(name) && data.FindExport(name) == nullptr) {
            DropReplay(name);
        }
    }
}

// Returns the opened replay bytes, or throws if the file is too large, changes while being read or
// does not match the record.
std::string HonestCodeStore::ReadReplay(const ExportReservation& record) const {
    const std::string file = ReplayFile(record.History.Id);
    constexpr size_t kMaxReplay = CodeVault::kHeaderSize + 67'108'864 + 28;
    const auto tooLarge = [] {
        return std::make_exception_ptr(InvalidDataError("Файл восстановления слишком большой"));
    };
    const auto changed = [] {
        return std::make_exception_ptr(IoError("Файл восстановления изменился"));
    };
    const auto raw = Paths::ReadBounded(file, kMaxReplay, tooLarge, changed, changed, false);
    const std::string opened = CodeVault::Open(*raw, file);
    Sha256 hash;
    hash.Update(opened);
    // The digest covers the opened bytes, not the sealed ones on disk, and is compared as
    // upper-case hex text. The header test refuses a file without the sealed format's mark even
    // when its content has the right digest.
    if (!raw->starts_with(CodeVault::kMagic) ||
        hash.HexDigest(HexText::Case::Upper) != record.Digest) {
        throw InvalidDataError("Файл восстановления не совпадает с исходным экспортом");
    }
    return opened;
}

}  // namespace daduz
