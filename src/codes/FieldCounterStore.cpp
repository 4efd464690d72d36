/*
 * Keeps the next number of each counter in one JSON file, together with the reservations exports
 * hold on those numbers and the output files they write. An operation takes the process monitor
 * and then the lock file, reads the whole state, changes it in memory and writes it back whole.
 * Exchange adds reservations; SettleExport or recovery ends them, either leaving the numbers used
 * or stepping the counter back. Read, Set and Exchange first try to settle the output records
 * still in the file, so they work on recovered numbers.
 */
#include "codes/FieldCounterStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "codes/CrossProcessLock.h"
#include "codes/FileDigest.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/document/DocumentFields.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "core/storage/Publication.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

// One monitor and one active-output set for every store object of the process.
std::recursive_mutex& Monitor() {
    // Recursive because Compared holds it while Read takes it again on the same thread.
    static std::recursive_mutex monitor;
    return monitor;
}
std::map<std::string, int>& ActiveOutputs() {
    // Job id to the number of RunWithOutputLock calls now inside that job. Touched only with the
    // monitor held, so the map needs no lock of its own.
    static std::map<std::string, int> active;
    return active;
}

// Monitor first, then the lock file; released in the opposite order, also on errors.
class Locked {
  public:
    explicit Locked(const FieldCounterStore& store)
        : monitor_(Monitor()),
          file_(CrossProcessLock::Take(store.LockPath(),
                                       std::string(CrossProcessLock::kProgramOpen))) {}

  private:
    // The declaration order is the locking order: swapping these two members would take the lock
    // file first and release the monitor first.
    std::unique_lock<std::recursive_mutex> monitor_;
    CrossProcessLock::Release file_;
};

// True for empty text, so callers test the length as well: 64 for a digest, 32 for the GUID of a
// job id.
bool IsHexDigits(std::string_view text) {
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

bool IsStoredNumber(int64_t value) {
    return value >= 0 && value <= FieldCounterStore::kMaxNumber;
}

std::optional<int64_t> StoredNumber(const JsonValue& value) {
    if (!value.IsNumber()) {
        return std::nullopt;
    }
    const auto number = value.ToInt64();
    if (!number || !IsStoredNumber(*number)) {
        return std::nullopt;
    }
    return number;
}

const std::string& CounterIdOf(const JsonValue& field) {
    const std::string& id = ValueRules::S(field, "id");
    if (!FieldCounterStore::IsCounterId(id)) {
        throw std::invalid_argument("counter id is not a hyphenated GUID: " + id);
    }
    return id;
}

// Refuses before writing what StoredNumber would refuse on reading. Both go through
// IsStoredNumber, so a number accepted here cannot make the file count as damaged later.
void CheckNewNumber(int64_t value) {
    if (!IsStoredNumber(value)) {
        throw InvalidDataError("Номер счётчика " + std::to_string(value) +
                               " вне допустимых значений от 0 до 1 999 999 999 998.");
    }
}

// Accepts what TargetIdentity returns except its empty answer: "none" or device and inode as
// "2049:131". Twenty digits are enough for any unsigned 64-bit number. "2049:" fails on the empty
// second part, and "1:2:3" fails because the second colon is left in a part that must be all
// digits.
bool IsIdentity(std::string_view text) {
    if (text == "none") {
        return true;
    }
    const auto colon = text.find(':');
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.size() <= 20 &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return colon != std::string_view::npos && digits(text.substr(0, colon)) &&
           digits(text.substr(colon + 1));
}

// The staging file must lie in the target's own folder under a recognised staging name, because
// recovery deletes the path in this record. An empty Before is allowed and means the target's
// identity was not known.
bool IsValidOutput(const FieldCounterStore::Output& output) {
    const std::filesystem::path file(output.File);
    const std::filesystem::path stage(output.Stage);
    return file.is_absolute() && stage.is_absolute() && stage.parent_path() == file.parent_path() &&
           Paths::StagingName(stage.filename().string()) && output.Digest.size() == 64 &&
           IsHexDigits(output.Digest) && (output.Before.empty() || IsIdentity(output.Before));
}

// In memory: settles every reservation of `job`; true when a counter changed.
bool SettleRanges(FieldCounterStore::State& state, const std::string& job, bool commit) {
    // Pending runs from the oldest reservation to the newest, and each Previous is the number the
    // counter had before that reservation. The examples below use Next = 130 with A (Previous 100)
    // followed by B (Previous 120).
    bool changed = false;
    for (auto it = state.Counters.begin(); it != state.Counters.end();) {
        auto& pending = it->second.Pending;
        size_t i = 0;
        // The first match is enough: Exchange and ReadEntry both refuse a second reservation of
        // one counter by the same job.
        while (i < pending.size() && pending[i].Job != job) {
            ++i;
        }
        if (i == pending.size()) {
            ++it;
            continue;
        }
        changed = true;
        if (commit) {
            // Committing B drops A as well and leaves Next at 130. Once later numbers are used,
            // the counter must not step back below them, so a later cancel of A finds nothing to
            // undo.
            pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(i) + 1);
        } else if (i + 1 < pending.size()) {
            // A later reservation follows: the numbers stay used, but that reservation now
            // gives back to where this one started.
            pending[i + 1].Previous = pending[i].Previous;
            // Cancelling A leaves Next at 130 and gives B the Previous of 100. If B is cancelled
            // too, the counter returns to 100, not 120.
            pending.erase(pending.begin() + static_cast<ptrdiff_t>(i));
        } else if (pending[i].Previous) {
            // Only cancelling the newest reservation moves Next: cancelling B takes it from 130
            // back to 120, and A stays pending.
            it->second.Next = *pending[i].Previous;
            pending.erase(pending.begin() + static_cast<ptrdiff_t>(i));
        } else {
            // No Previous means the store had no entry before this reservation, so removing the
            // entry makes the counter show its document's start number again. erase already
            // returns the following iterator, so the increment below must be skipped.
            it = state.Counters.erase(it);
            continue;
        }
        ++it;
    }
    return changed;
}

JsonMember Member(std::string_view key, JsonValue value) {
    return {std::make_shared<const std::string>(key), std::move(value)};
}

// Members are appended in map order: the keys are unique already, and a lookup per
// member would cost quadratic time on a full store.
JsonValue StateJson(const FieldCounterStore::State& state) {
    JsonValue::Object counters;
    counters.reserve(state.Counters.size());
    for (const auto& [id, entry] : state.Counters) {
        // A counter without reservations is written as a bare number, such as 42; otherwise it
        // becomes an object with "next" and "pending". ReadEntry refuses an empty "pending", so
        // this choice must stay in step with it.
        if (entry.Pending.empty()) {
            counters.push_back(Member(id, JsonValue::Integer(entry.Next)));
            continue;
        }
        JsonValue::Array pending;
        for (const auto& range : entry.Pending) {
            pending.push_back(JsonValue::MakeObject(
                {Member("export", JsonValue::String(range.Job)),
                 Member("previous", range.Previous ? JsonValue::Integer(*range.Previous)
                                                   : JsonValue::Null())}));
        }
        counters.push_back(Member(
            id,
            JsonValue::MakeObject({Member("next", JsonValue::Integer(entry.Next)),
                                   Member("pending", JsonValue::MakeArray(std::move(pending)))})));
    }
    JsonValue::Object root;
    root.push_back(Member("version", JsonValue::Integer(1)));
    root.push_back(Member("counters", JsonValue::MakeObject(std::move(counters))));
    // Left out when empty. ReadState accepts a root of two members, or of three when the third is
    // "outputs".
    if (!state.Outputs.empty()) {
        JsonValue::Object outputs;
        for (const auto& [job, output] : state.Outputs) {
            JsonValue::Object record{Member("file", JsonValue::String(output.File)),
                                     Member("stage", JsonValue::String(output.Stage)),
                                     Member("digest", JsonValue::String(output.Digest)),
                                     Member("returning", JsonValue::Bool(output.Returning))};
            if (!output.Before.empty()) {
                record.push_back(Member("before", JsonValue::String(output.Before)));
            }
            outputs.push_back(Member(job, JsonValue::MakeObject(std::move(record))));
        }
        root.push_back(Member("outputs", JsonValue::MakeObject(std::move(outputs))));
    }
    return JsonValue::MakeObject(std::move(root));
}

// Reading the file: nullopt stands for any structural defect.
std::optional<FieldCounterStore::Range> ReadRange(const JsonValue& node) {
    // "previous" must be present even when it is null, since null has a meaning of its own: no
    // entry before the reservation. The member count is left to the caller because the older form
    // passes a node that also carries "next".
    if (!node.IsObject() || !node.Contains("previous")) {
        return std::nullopt;
    }
    const JsonValue* job = node.Find("export");
    if (job == nullptr || !job->IsString() || !FieldCounterStore::IsJobId(job->AsString())) {
        return std::nullopt;
    }
    FieldCounterStore::Range range{job->AsString(), std::nullopt};
    const JsonValue& previous = *node.Find("previous");
    if (!previous.IsNull()) {
        range.Previous = StoredNumber(previous);
        // A bad number is damage and must not be read as none, or cancelling the job would erase
        // the counter instead of restoring its number.
        if (!range.Previous) {
            return std::nullopt;
        }
    }
    return range;
}

// Tells three shapes apart: a bare number, an object of "next" and "pending", and the older object
// of three members. A node that fits none of them yields nullopt, which ReadState reports as a
// damaged file.
std::optional<FieldCounterStore::Entry> ReadEntry(const JsonValue& node) {
    if (node.IsNumber()) {
        const auto next = StoredNumber(node);
        if (!next) {
            return std::nullopt;
        }
        return FieldCounterStore::Entry{*next, {}};
    }
    if (!node.IsObject()) {
        return std::nullopt;
    }
    const JsonValue* next = node.Find("next");
    const JsonValue* pending = node.Find("pending");
    if (node.Size() == 2 && pending != nullptr && pending->IsArray()) {
        if (next == nullptr || pending->Size() == 0) {
            return std::nullopt;
        }
        FieldCounterStore::Entry entry;
        for (const auto& item : pending->Items()) {
            auto range = ReadRange(item);
            if (!range) {
                return std::nullopt;
            }
            // A job listed twice would be settled only once, leaving its second reservation behind
            // for good.
            for (const auto& earlier : entry.Pending) {
                if (earlier.Job == range->Job) {
                    return std::nullopt;
                }
            }
            entry.Pending.push_back(std::move(*range));
        }
        const auto number = StoredNumber(*next);
        if (!number) {
            return std::nullopt;
        }
        entry.Next = *number;
        return entry;
    }
    // The older single-reservation form: {"export", "previous", "next"}.
    if (node.Size() != 3 || next == nullptr) {
        return std::nullopt;
    }
    auto range = ReadRange(node);
    const auto number = StoredNumber(*next);
    if (!range || !number) {
        return std::nullopt;
    }
    return FieldCounterStore::Entry{*number, {std::move(*range)}};
}

// May leave some outputs in `state` when it returns false; the caller then throws and discards the
// whole state.
bool ReadOutputs(const JsonValue& node, FieldCounterStore::State& state) {
    if (!node.IsObject()) {
        return false;
    }
    for (const auto& [key, value] : node.Members()) {
        if (!FieldCounterStore::IsJobId(*key) || !value.IsObject()) {
            return false;
        }
        const JsonValue* file = value.Find("file");
        const JsonValue* stage = value.Find("stage");
        const JsonValue* digest = value.Find("digest");
        const JsonValue* returning = value.Find("returning");
        if (file == nullptr || !file->IsString() || stage == nullptr || !stage->IsString() ||
            digest == nullptr || !digest->IsString() || returning == nullptr ||
            !returning->IsBool()) {
            return false;
        }
        // Optional. Without it the record gets an empty Before, and Unpublished then treats a
        // missing staging file as a published export.
        const JsonValue* before = value.Find("before");
        if (before != nullptr && !before->IsString()) {
            return false;
        }
        FieldCounterStore::Output output{file->AsString(), stage->AsString(), digest->AsString(),
                                         returning->AsBool(),
                                         before != nullptr ? before->AsString() : std::string()};
        if (!IsValidOutput(output)) {
            return false;
        }
        state.Outputs[*key] = std::move(output);
    }
    return true;
}

}  // namespace

FieldCounterStore::FieldCounterStore(std::filesystem::path path) : path_(std::move(path)) {}

FieldCounterStore FieldCounterStore::Default() {
    return FieldCounterStore(Paths::At(kRelativePath));
}

std::filesystem::path FieldCounterStore::LockPath() const {
    std::filesystem::path lock = path_;
    // Appends to the file name itself, so "a.json" gives "a.json.lock" beside it; the path
    // operator /= would make it a child instead.
    lock += ".lock";
    return lock;
}

std::string FieldCounterStore::TargetIdentity(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, so putting a symbolic link in the target's place also
    // changes the identity. "none" means the target does not exist, while an empty result means
    // its state could not be learned.
    if (::lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? "none" : "";
    }
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

bool FieldCounterStore::IsCounterId(std::string_view text) {
    return Guid::ParseHyphenated(text).has_value();
}

// A known prefix followed by exactly 32 hexadecimal digits of either case, without hyphens.
// Counter ids, by contrast, need the hyphenated form.
bool FieldCounterStore::IsJobId(std::string_view text) {
    for (const std::string_view prefix :
         {std::string_view("print-"), std::string_view("market-")}) {
        if (text.starts_with(prefix)) {
            const auto guid = text.substr(prefix.size());
            return guid.size() == 32 && IsHexDigits(guid);
        }
    }
    return false;
}

// Never returns. ReadState relies on this when it dereferences a pointer or an optional right
// after the check.
void FieldCounterStore::Damaged() const {
    throw InvalidDataError("Файл памяти счётчиков повреждён: " + path_.string());
}

// Callers hold Locked, since the state they read is usually written back. When ReadBounded hands
// back no bytes the state is empty, and counters then start from their documents' numbers.
FieldCounterStore::State FieldCounterStore::ReadState() const {
    const auto damaged = [this] {
        return std::make_exception_ptr(
            InvalidDataError("Файл памяти счётчиков повреждён: " + path_.string()));
    };
    const auto tooLarge = [this] {
        return std::make_exception_ptr(InvalidDataError(
            "Файл сохранённых номеров больше 1 МиБ: " + path_.string() +
            ". Сохраните файл и обратитесь в поддержку, чтобы восстановить нумерацию."));
    };
    const auto bytes =
        Paths::ReadBounded(path_.string(), kMaxFileBytes, tooLarge, damaged, damaged, true);
    State state;
    if (!bytes) {
        return state;
    }
    JsonValue root;
    try {
        root = JsonReader::Parse(*bytes, JsonReader::Options{8});
    } catch (const JsonFormatError&) {
        Damaged();
    }
    // Two members of one name would let two readers see different numbers.
    if (StrictJson::FirstDuplicateKey(root)) {
        Damaged();
    }
    // Unknown members are refused, not ignored: Write rebuilds the file from State alone and would
    // silently drop them.
    if (!root.IsObject() || (root.Size() != 2 && root.Size() != 3)) {
        Damaged();
    }
    const JsonValue* version = root.Find("version");
    const JsonValue* counters = root.Find("counters");
    const JsonValue* outputs = root.Find("outputs");
    if (version == nullptr || counters == nullptr || (root.Size() == 3 && outputs == nullptr)) {
        Damaged();
    }
    // Compared as optionals, so a version that does not convert to an integer is refused as well.
    if (!version->IsNumber() || version->ToInt64() != std::optional<int64_t>(1) ||
        !counters->IsObject()) {
        Damaged();
    }
    for (const auto& [key, value] : counters->Members()) {
        if (!IsCounterId(*key)) {
            Damaged();
        }
        auto entry = ReadEntry(value);
        if (!entry) {
            Damaged();
        }
        // The writer keeps ids in order, so the hint makes each insertion constant time.
        state.Counters.insert_or_assign(state.Counters.end(), *key, std::move(*entry));
    }
    if (outputs != nullptr && !ReadOutputs(*outputs, state)) {
        Damaged();
    }
    return state;
}

// Replaces the whole file, so the caller must hold Locked since its ReadState; otherwise another
// process's change in between would be lost. The counter limit is checked before anything on disk
// is touched.
void FieldCounterStore::Write(const State& state) const {
    if (state.Counters.size() > kMaxCounters) {
        throw InvalidDataError("В файле сохранено " + std::to_string(state.Counters.size()) +
                               " счётчиков при пределе 10 000. Обратитесь в поддержку, чтобы "
                               "сохранить нумерацию.");
    }
    const std::string text = JsonWriter::Compact(StateJson(state));
    SafeFiles::CreateFolders(SafeFiles::Parent(path_.string()), 0700);
    Paths::Atomic(path_.string(), text, kMaxFileBytes);
}

// True when the numbers of `output` go back, false when the export counts as published. `own`
// marks the caller's own failed export. An exception means the case cannot be decided now.
bool FieldCounterStore::Unpublished(const Output& output, bool own) const {
    // Target bytes that match the digest prove publication. The test is skipped for a Returning
    // record, already judged unpublished, so that a target which happens to hold the same bytes
    // cannot reverse that decision halfway.
    if (!output.Returning && !own && FileDigest::Matches(output.File, output.Digest)) {
        return false;
    }
    Paths::NoLinks(output.Stage);
    // A missing folder is an I/O failure (FileMissingError): the record waits for it.
    const UniqueFd folder = SafeFiles::OpenFolder(SafeFiles::Parent(output.Stage));
    struct stat info {};
    if (!SafeFiles::StatAt(folder.Get(), SafeFiles::Name(output.Stage), info)) {
        if (errno == ENOENT) {
            // The staging file may already be gone: an earlier pass can have removed it after
            // setting Returning and stopped before settling.
            if (output.Returning || own) {
                return true;
            }
            // No staging file and not our bytes at the target: either the export ended
            // before its staging file was made, or it was published and the target changed
            // since. The staging file's move is the only thing that replaces the target, so
            // a target still as it was at the reservation was never published.
            return !output.Before.empty() && TargetIdentity(output.File) == output.Before;
        }
        SafeFiles::Fail(errno, "Не удалось открыть временный файл экспорта", output.Stage);
    }
    // The staging file is created only after its record, and it leaves its name only by
    // becoming the target: while it is there the export was never published, whatever it
    // holds (an export killed while writing it leaves it part-written).
    if (S_ISREG(info.st_mode)) {
        return true;
    }
    // Something other than a regular file under the staging name is left alone. RecoverOutputs
    // catches this and keeps both the record and the reservation.
    throw InvalidDataError("Временный файл экспорта изменился: " + output.Stage);
}

void FieldCounterStore::RecoverOutputs(State& state, const std::optional<std::string>& own) const {
    // A copy, because the loop erases from state.Outputs as it goes.
    const auto records = state.Outputs;
    for (const auto& [job, output] : records) {
        const bool isOwn = own && *own == job;
        if (ActiveOutputs().count(job) != 0 && !isOwn) {
            continue;  // this process is writing that export right now
        }
        bool unpublished = false;
        try {
            unpublished = Unpublished(output, isOwn);
            if (unpublished) {
                // The flag must reach the disk before the staging file is removed. After a stop
                // between the two, the next pass would find no staging file and, with an empty
                // Before, take the numbers as used.
                if (!output.Returning) {
                    // From here on a crash still gives the numbers back.
                    state.Outputs[job].Returning = true;
                    Write(state);
                }
                // A file that is already missing is fine, as when an earlier pass was interrupted
                // after this step.
                if (::unlink(output.Stage.c_str()) != 0 && errno != ENOENT) {
                    SafeFiles::Fail(errno, "Не удалось удалить временный файл экспорта",
                                    output.Stage);
                }
            }
        } catch (const IoError&) {
            continue;  // the record stays; the next caller tries again
        } catch (const InvalidDataError&) {
            continue;
        } catch (const PraloError&) {
            continue;
        }
        // Published commits the reservations, unpublished gives them back. The record goes in the
        // same Write, so a stop leaves both or neither.
        SettleRanges(state, job, !unpublished);
        state.Outputs.erase(job);
        // Saved record by record, so a failure at a later one does not undo those already settled.
        // An error here leaves the loop, unlike those caught above.
        Write(state);
    }
}

// Not a pure read: recovery may rewrite the file and delete staging files. The numbers returned
// already include reservations still pending.
std::map<std::string, int64_t> FieldCounterStore::Read() const {
    Locked locked(*this);
    State state = ReadState();
    RecoverOutputs(state, std::nullopt);
    std::map<std::string, int64_t> numbers;
    for (const auto& [id, entry] : state.Counters) {
        numbers.emplace_hint(numbers.end(), id, entry.Next);
    }
    return numbers;
}

// A counter the store does not know begins at the start number in its document. Store errors reach
// the caller, unlike in Shown.
int64_t FieldCounterStore::Next(const JsonValue& field) const {
    const std::string& id = ValueRules::S(field, "id");
    const auto numbers = Read();
    const auto it = numbers.find(id);
    return it != numbers.end() ? it->second : DocumentFields::Start(field);
}

// For display only: an unreadable store yields the start number instead of an error, so the result
// must not be used to reserve numbers. Exceptions of other types still pass through.
int64_t FieldCounterStore::Shown(const JsonValue& field) const {
    try {
        return Next(field);
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const PraloError&) {
    }
    return DocumentFields::Start(field);
}

std::function<int64_t(const JsonValue& field)> FieldCounterStore::ShownOnce() const {
    // Shared by every copy of the returned function, so copies read the store once between them
    // and agree on the numbers.
    struct Kept {
        std::once_flag once;
        // None: the store could not be read, and every counter shows its start.
        std::optional<std::map<std::string, int64_t>> numbers;
    };
    auto kept = std::make_shared<Kept>();
    // The store is captured by value, so the function may outlive the object it came from. Numbers
    // changed after the first call are not seen.
    return [store = *this, kept](const JsonValue& field) {
        // Errors caught inside count as done, so a failed read is not tried again. An exception
        // that escapes leaves the flag unset, and the next call reads again.
        std::call_once(kept->once, [&] {
            try {
                kept->numbers = store.Read();
            } catch (const IoError&) {
            } catch (const InvalidDataError&) {
            } catch (const PraloError&) {
            }
        });
        if (kept->numbers) {
            try {
                const auto it = kept->numbers->find(ValueRules::S(field, "id"));
                if (it != kept->numbers->end())
                    return it->second;
            } catch (const PraloError&) {
            }
        }
        return DocumentFields::Start(field);
    };
}

void FieldCounterStore::Set(const std::vector<std::pair<std::string, int64_t>>& values) const {
    // The whole list is checked before locking, so one bad entry means no counter is changed.
    for (const auto& [id, next] : values) {
        if (!IsCounterId(id)) {
            throw std::invalid_argument("counter id is not a hyphenated GUID: " + id);
        }
        CheckNewNumber(next);
    }
    Locked locked(*this);
    State state = ReadState();
    RecoverOutputs(state, std::nullopt);
    for (const auto& [id, next] : values) {
        // Also drops the counter's pending reservations. If a job had taken it from 100 to 120 and
        // it is set to 500, cancelling that job later leaves 500 in place.
        state.Counters[id] = Entry{next, {}};
    }
    Write(state);
}

// Gives the number Exchange will compare as Expected. Exchange uses the document's start for a
// counter without an entry, so `seen` is replaced by that start when the store has none.
int64_t FieldCounterStore::Compared(const JsonValue& field, int64_t seen) const {
    // Read takes the monitor again inside this one and only then the lock file, which keeps the
    // usual order.
    std::lock_guard monitor(Monitor());
    const std::string& id = ValueRules::S(field, "id");
    const auto numbers = Read();
    return numbers.count(id) != 0 ? seen : DocumentFields::Start(field);
}

// Compares and sets all changes together: either each counter still has its Expected number and
// all move to New, or nothing moves and the result is false. With a job the move is a reservation
// that can be given back; without one it is final.
bool FieldCounterStore::Exchange(const std::vector<Change>& changes, bool undo,
                                 const std::optional<std::string>& job,
                                 const std::optional<Output>& output) const {
    // Refuse anything the reader would later call damage: a bad write would stop every
    // print that uses counters.
    if (job && !IsJobId(*job)) {
        throw std::invalid_argument("not a job id: " + *job);
    }
    if (output && (!job || !IsValidOutput(*output))) {
        throw std::invalid_argument("an output record needs a job and valid paths and digest");
    }
    for (const auto& change : changes) {
        // Called only for its check.
        CounterIdOf(change.Field);
        CheckNewNumber(change.New);
    }
    Locked locked(*this);
    State state = ReadState();
    // Must come before the comparison. If an abandoned export had moved a counter from 100 to 120,
    // recovery puts it back to 100, and a caller expecting 120 gets false and has to look again.
    RecoverOutputs(state, std::nullopt);
    for (const auto& change : changes) {
        const auto it = state.Counters.find(ValueRules::S(change.Field, "id"));
        const int64_t current =
            it != state.Counters.end() ? it->second.Next : DocumentFields::Start(change.Field);
        if (current != change.Expected) {
            return false;
        }
    }
    // Kept unchanged as the source of each Previous and for the undo below.
    const auto before = state.Counters;
    for (const auto& change : changes) {
        const std::string& id = ValueRules::S(change.Field, "id");
        const auto old = before.find(id);
        // Without a job the entry keeps no reservations, so jobs still pending on this counter can
        // no longer move it back.
        Entry entry{change.New, {}};
        if (job) {
            if (old != before.end()) {
                entry.Pending = old->second.Pending;
                for (const auto& range : entry.Pending) {
                    if (range.Job == *job) {
                        throw std::logic_error("job " + *job + " already reserved counter " + id);
                    }
                }
            }
            // Goes last to keep the order from oldest to newest that SettleRanges needs. Moving
            // from 120 to 130 records Previous 120; a counter new to the store records none.
            entry.Pending.push_back(
                Range{*job, old != before.end() ? std::optional(old->second.Next) : std::nullopt});
        }
        state.Counters[id] = std::move(entry);
    }
    if (output) {
        if (state.Outputs.count(*job) != 0) {
            throw std::logic_error("job " + *job + " already has an output record");
        }
        state.Outputs[*job] = *output;
    }
    try {
        Write(state);
    } catch (const PublicationException& error) {
        // Only an uncertain outcome calls for an undo: the new file may already be in place
        // although Write failed. Other failures are passed on as they are.
        if (!undo || error.State() != PublicationState::Uncertain) {
            throw;
        }
        const auto first = std::current_exception();
        State again;
        try {
            // Shows which state is really on disk. The lock is still held, so no other process
            // using it has written in between.
            again = ReadState();
        } catch (...) {
            std::rethrow_exception(first);
        }
        bool ours = true;
        for (const auto& change : changes) {
            const std::string& id = ValueRules::S(change.Field, "id");
            const auto found = again.Counters.find(id);
            // Entries are compared with their reservations, so an equal number alone does not
            // count as this call's write.
            ours = ours && found != again.Counters.end() && found->second == state.Counters[id];
        }
        if (ours) {
            for (const auto& change : changes) {
                const std::string& id = ValueRules::S(change.Field, "id");
                const auto old = before.find(id);
                if (old != before.end()) {
                    again.Counters[id] = old->second;
                } else {
                    again.Counters.erase(id);
                }
            }
            if (output) {
                again.Outputs.erase(*job);
            }
            // Restores only the counters of this call and its output record, leaving the rest as
            // just read. If this Write fails, its error replaces the first one.
            Write(again);
        }
        // The caller gets the original error even after a successful undo, so true is returned
        // only for a write that was confirmed.
        std::rethrow_exception(first);
    }
    return true;
}

void FieldCounterStore::SettleExport(const std::string& job, bool commit) const {
    Locked locked(*this);
    State state = ReadState();
    // Both steps run before the test: joined in one || expression, a settled reservation would
    // skip erasing the output record. A second call for the same job finds neither and writes
    // nothing.
    const bool settled = SettleRanges(state, job, commit);
    const bool recorded = state.Outputs.erase(job) != 0;
    if (settled || recorded) {
        Write(state);
    }
}

// Call it only for an export known to have failed: for its own job the target's digest is not
// consulted and the numbers go back. Other jobs' records are recovered along the way, and a record
// that cannot be decided stays for a later call.
void FieldCounterStore::RecoverOwnOutput(const std::string& job) const {
    Locked locked(*this);
    State state = ReadState();
    RecoverOutputs(state, job);
}

// Both locks are held while `action` runs, so other threads and processes wait for the whole
// export. A recovery that sees the job as active is therefore a nested call made by `action`
// itself.
void FieldCounterStore::RunWithOutputLock(const std::string& job,
                                          const std::function<void()>& action) const {
    Locked locked(*this);
    // A count, not a flag, so that a nested run for the same job does not clear the mark when it
    // ends. Both exits below lower it, and the last one removes the entry, since RecoverOutputs
    // tests only for its presence.
    ++ActiveOutputs()[job];
    try {
        action();
    } catch (...) {
        if (--ActiveOutputs()[job] == 0) {
            ActiveOutputs().erase(job);
        }
        throw;
    }
    if (--ActiveOutputs()[job] == 0) {
        ActiveOutputs().erase(job);
    }
}

}  // namespace daduz
