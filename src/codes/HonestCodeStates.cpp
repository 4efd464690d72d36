// Code states, reservations and print attempts: each code is handed out once.
#include "codes/HonestCodeStore.h"

#include <algorithm>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/base/Guid.h"

namespace daduz {

namespace {

// Knows the three spellings that Move accepts. Any other name gives nullopt, which Move answers
// with false.
std::optional<HonestCodeState> StateNamed(std::string_view name) {
    if (name == "free") return HonestCodeState::Free;
    if (name == "reserved") return HonestCodeState::Reserved;
    if (name == "printed") return HonestCodeState::Printed;
    return std::nullopt;
}

// Reached from Attempt before its Write, so the store file stays as it was when this throws.
[[noreturn]] void Changed() { throw InvalidDataError("Данные изменились. Повторите действие"); }

// Collects the code texts of the labels up to and including position `upTo`: with 3, a label at 3
// is in and one at 4 is out. The views point into `job`, so the job must outlive the set and keep
// its labels unchanged while the set is in use.
std::unordered_set<std::string_view> LabelCodes(const ReprintJob& job, int32_t upTo) {
    std::unordered_set<std::string_view> texts;
    for (const ReprintDaduz& label : job.Labels) {
        if (label.Position <= upTo) {
            for (const auto& [field, code] : label.Codes) {
                texts.insert(code);
            }
        }
    }
    return texts;
}

constexpr int64_t kRetentionTicks = HonestCodeData::kRetentionTicks;

}  // namespace

// Moves one entry to a new state with the bookkeeping that goes with it: a pool event when a
// reservation ends, and the print stamp on the first printing. `entry.Job` is read here but not
// cleared. Callers overwrite it afterwards, since both the stamp and the pool event are taken from
// the entry as it was.
void HonestCodeStore::SetState(Data& data, Entry& entry, HonestCodeState state) {
    // An event is queued only when a reserved code that is not a test leaves its reservation. A
    // Taken code reports both outcomes. A code with another mark reports only being printed, and
    // only in a pooled store; freeing it queues nothing.
    if (data.Pool && entry.State == HonestCodeState::Reserved && !entry.Test &&
        state != HonestCodeState::Reserved &&
        (entry.Pool == HonestPoolMark::Taken ||
         (data.Pooled() && state == HonestCodeState::Printed))) {
        // Find and Set below need an object, so a pool value of another kind is replaced by an
        // empty one first.
        if (!data.Pool->IsObject()) {
            data.Pool = JsonValue::MakeObject();
        }
        // The list is created with the first event. `unsent` points into data.Pool, so the pool
        // value must not be replaced between here and the Push.
        JsonValue* unsent = data.Pool->Find("unsent");
        if (unsent == nullptr || !unsent->IsArray()) {
            unsent = &data.Pool->Set("unsent", JsonValue::MakeArray());
        }
        const bool returning = state == HonestCodeState::Free;
        JsonValue event = JsonValue::MakeObject();
        event.Set("id", JsonValue::String(Guid::New().Hyphenated()));
        // Freed gives "return", printed from Taken gives "spend", printed with another mark gives
        // "adopt".
        event.Set("type", JsonValue::String(returning                            ? "return"
                                            : entry.Pool == HonestPoolMark::Taken ? "spend"
                                                                                  : "adopt"));
        event.Set("key", JsonValue::String(StoredKey(entry.Code)));
        event.Set("job", JsonValue::String(data.Text(entry.PoolJob)));
        event.Set("remark", JsonValue::Bool(entry.Remark));
        event.Set("owner", JsonValue::String(data.Text(entry.Owner)));
        // A return also carries the full code text, as the key alone holds only GTIN and serial.
        // The mark Returning matches neither Taken nor None, so Move will not reserve the code
        // again while it stands.
        if (returning) {
            event.Set("c", JsonValue::String(entry.Code));
            entry.Pool = HonestPoolMark::Returning;
        }
        unsent->Push(std::move(event));
    }
    // Stamped only on the way into Printed: setting Printed again keeps the first time, job and
    // computer.
    if (state == HonestCodeState::Printed && entry.State != HonestCodeState::Printed) {
        const int64_t now = DateTimeOffset::Now().UtcTicks();
        entry.PrintedAt = HonestCodeData::FromUtcTicks(now);
        // Copied now because the callers set Job to 0 right after this call.
        entry.PrintedJob = entry.Job;
        static const std::string computer = ComputerName();
        entry.Computer = data.Texts.Intern(computer);
        // NextExpiry only ever moves earlier here. If this code expires at 500 and NextExpiry is
        // 700, it becomes 500; if it is 400, it stays. Read stops using its snapshot after that
        // moment, so a value that is too late would delay retention.
        if (now + kRetentionTicks < data.NextExpiry.UtcTicks()) {
            data.NextExpiry = HonestCodeData::FromUtcTicks(now + kRetentionTicks);
        }
    }
    entry.State = state;
}

// The plain form: no export, no replay and no pending print go with the change.
bool HonestCodeStore::Move(const std::vector<std::string>& codes, std::string_view from,
                           std::string_view to, const std::string& job,
                           const std::optional<std::string>& note) const {
    return Move(codes, from, to, job, note, std::nullopt, std::nullopt, std::nullopt);
}

// Moves all the codes or none. Every code is checked before the first one changes, and the work is
// done on the private data of Read(true), so each `return false` drops the changes simply by not
// calling Write. False means that the request does not fit the present state; exceptions are left
// for failures.
bool HonestCodeStore::Move(const std::vector<std::string>& codes, std::string_view from,
                           std::string_view to, const std::string& job,
                           const std::optional<std::string>& note,
                           const std::optional<ExportReservation>& reservation,
                           const std::optional<std::string>& replay,
                           const std::optional<ReprintJob>& pendingJob) const {
    // Nothing to move counts as done, even before the state names are looked at.
    if (codes.empty()) {
        return true;
    }
    const auto source = StateNamed(from);
    const auto target = StateNamed(to);
    // Printed is final for this method: a printed code can't be freed or reserved again.
    if (from == "printed" || !source || !target) {
        return false;
    }
    return WithLock([&] {
        DataPtr data = Read(true);
        // The job id is the only link from a reserved entry back to its print or export, so a
        // reservation without one is refused.
        if (*target == HonestCodeState::Reserved && job.empty()) {
            return false;
        }
        // One id names one print under way: a second record under it would be settled, and
        // its codes freed, with the first.
        if (pendingJob && data->FindPending(pendingJob->Id)) {
            return false;
        }
        const bool pooled = data->Pooled();
        // Find, not Intern: an id the store has never seen can't be on an entry, and a refused
        // call adds no text.
        const std::optional<uint32_t> jobId = data->Texts.Find(job);
        const std::optional<uint32_t> owner = data->Texts.Find(data->Organisation);
        std::vector<Entry*> entries;
        entries.reserve(codes.size());
        std::unordered_set<const Entry*> named;
        named.reserve(codes.size());
        // Remembers the product of the previous code, so a run of codes with the same GTIN looks
        // it up once.
        Product* last = nullptr;
        for (const std::string& text : codes) {
            const std::string key = StoredKey(text);
            // The shortest usable key is 16 characters: 14 of the GTIN, the slash and one of the
            // serial. StoredKey gives back an unrecognised text as it is, and a short one stops
            // here.
            if (key.size() < 16) {
                return false;
            }
            const std::string_view gtin = std::string_view(key).substr(0, 14);
            Product* product = last != nullptr && last->Gtin == gtin ? last : data->FindProduct(gtin);
            last = product;
            Entry* entry = product != nullptr ? product->Find(key) : nullptr;
            // Two different texts can share a key, since the key leaves out everything after the
            // serial. The full text must match as well.
            if (entry == nullptr || entry->Code != text || entry->State != *source) {
                return false;
            }
            // A free code must belong to the current organisation and be neither a test nor in
            // conflict. A pooled store hands out only Taken codes, any other store only those with
            // no pool mark.
            if (*source == HonestCodeState::Free) {
                const bool available =
                    !entry->Test && !entry->Conflict &&
                    (pooled ? entry->Pool == HonestPoolMark::Taken
                            : entry->Pool == HonestPoolMark::None);
                if (!available || !owner || entry->Owner != *owner) {
                    return false;
                }
            }
            // Only the job that holds a reservation may end or change it.
            if (*source == HonestCodeState::Reserved && (!jobId || entry->Job != *jobId)) {
                return false;
            }
            // The same code listed twice would pass the checks above both times, because no state
            // has changed yet. Refusing it keeps one code from going onto two labels.
            if (!named.insert(entry).second) {
                return false;
            }
            entries.push_back(entry);
        }
        // Interned only now that every code has passed. 0 stands for no job.
        const uint32_t newJob =
            *target == HonestCodeState::Reserved ? data->Texts.Intern(job) : 0;
        // SetState must come first, as it copies the old Job into PrintedJob and into the pool
        // event.
        for (Entry* entry : entries) {
            SetState(*data, *entry, *target);
            entry->Job = newJob;
        }
        // A new pending print is stored in the same Write as its reservations. Otherwise, when
        // reservations end, the job's pending record may be ready to close.
        if (pendingJob) {
            data->PendingPrints.push_back(*pendingJob);
        } else if (*source == HonestCodeState::Reserved) {
            FinishPhysicalHistory(*data, job);
        }
        bool dropped = false;
        // A reservation without its replay is a caller's mistake, not a state of the data, hence
        // logic_error.
        if (reservation) {
            if (!replay) {
                throw std::logic_error("Отсутствуют данные экспорта");
            }
            // A job id names at most one export. The entries were already changed, but only in
            // this private copy.
            if (data->FindExport(job) != nullptr) {
                return false;
            }
            // The replay is on disk before the store names it.
            SaveReplay(job, *replay);
            data->Exports.emplace_back(job, *reservation);
        } else if (*source == HonestCodeState::Reserved && *target == HonestCodeState::Free) {
            // Freeing the codes of an export also cancels its record.
            dropped = data->RemoveExport(job);
        }
        if (note) {
            Log(*data, *note);
        }
        Write(data, false);
        // Dropped after Write has returned: if Write throws, the replay is still there for the
        // export that the file names.
        if (dropped) {
            DropReplay(job);
        }
        return true;
    });
}

// Lists the current organisation's entries of one product with the given remark flag, in every
// state; callers filter with Available. The pointers lead into `data`, so they are good only while
// the caller keeps it.
std::vector<std::pair<std::string, const HonestCodeStore::Entry*>> HonestCodeStore::SelectedCodes(
    const Data& data, std::string_view gtin, bool remark) const {
    std::vector<std::pair<std::string, const Entry*>> out;
    const Product* product = data.FindProduct(gtin);
    const std::optional<uint32_t> owner = data.Texts.Find(data.Organisation);
    if (product == nullptr || !owner) {
        return out;
    }
    for (const Entry& e : product->Entries()) {
        if (e.Owner == *owner && e.Remark == remark) {
            out.emplace_back(e.Key, &e);
        }
    }
    return out;
}

std::vector<std::string> HonestCodeStore::FreeCodes(std::string_view gtin, bool remark) const {
    return WithLock([&] {
        DataPtr data = Read(false);
        std::vector<std::string> out;
        for (const auto& [key, e] : SelectedCodes(*data, gtin, remark)) {
            if (data->Available(*e)) {
                out.push_back(e->Code);
            }
        }
        return out;
    });
}

// Gives keys (GTIN, slash, serial) where FreeCodes gives full texts, so the result can be compared
// with codes known only by key.
std::set<std::string, std::less<>> HonestCodeStore::FreeKeys(std::string_view gtin,
                                                            bool remark) const {
    return WithLock([&] {
        DataPtr data = Read(false);
        std::set<std::string, std::less<>> out;
        for (const auto& [key, e] : SelectedCodes(*data, gtin, remark)) {
            if (data->Available(*e)) {
                out.insert(key);
            }
        }
        return out;
    });
}

// Returns exactly `count` codes or throws; a count of 0 or less gives an empty list. Nothing is
// reserved: another print may take the same codes before the caller does, and Move checks each of
// them again.
std::vector<std::string> HonestCodeStore::Peek(std::string_view gtin, int32_t count) const {
    return WithLock([&] {
        DataPtr data = Read(false);
        std::vector<std::string> out;
        for (const auto& [key, e] : SelectedCodes(*data, gtin, false)) {
            if (static_cast<int32_t>(out.size()) >= count) {
                break;
            }
            if (data->Available(*e)) {
                out.push_back(e->Code);
            }
        }
        // The loop stops early only once it has enough, so here out.size() is the full number
        // available. With 5 wanted and 3 free, the message names 5 and 3.
        if (static_cast<int32_t>(out.size()) < count) {
            throw InvalidDataError("Для товара " + std::string(gtin) + " нужно " +
                                   std::to_string(count) + " кодов маркировки, доступно " +
                                   std::to_string(out.size()) +
                                   ". Загрузите недостающие коды или уменьшите тираж.");
        }
        return out;
    });
}

// Keys in every state, printed and reserved included. A product without entries still gets its
// empty list.
std::map<std::string, std::vector<std::string>> HonestCodeStore::KeysByProduct() const {
    return WithLock([&] {
        DataPtr data = Read(false);
        std::map<std::string, std::vector<std::string>> out;
        for (const Product& p : data->Products) {
            auto& keys = out[p.Gtin];
            for (const Entry& e : p.Entries()) {
                keys.push_back(e.Key);
            }
        }
        return out;
    });
}

// Decides whether a code given as plain text may be used. An unknown code is allowed only outside
// a pooled store. A known one must have the same text and be available, not a remark and owned by
// the current organisation. A free entry with the same key but another text is marked as a
// conflict and refused.
bool HonestCodeStore::CanUseLiteral(std::string_view text) const {
    return WithLock([&] {
        DataPtr data = Read(false);
        const std::string key = StoredKey(text);
        // Used on two separate reads, as an Entry pointer belongs to the Data it was found in.
        const auto find = [&](Data& d) -> Entry* {
            Product* p = key.size() >= 14 ? d.FindProduct(std::string_view(key).substr(0, 14))
                                          : nullptr;
            return p != nullptr ? p->Find(key) : nullptr;
        };
        const Entry* entry = find(*data);
        if (entry == nullptr) {
            return !data->Pooled();
        }
        if (entry->Code == text || entry->Conflict || entry->State != HonestCodeState::Free) {
            return data->Available(*entry) && !entry->Remark &&
                   data->Text(entry->Owner) == data->Organisation && entry->Code == text;
        }
        // `data` may be the shared snapshot, which must not be changed. The entry is looked up and
        // tested again in a private copy before it is marked.
        DataPtr fresh = Read(true);
        if (Entry* again = find(*fresh);
            again != nullptr && again->Code != text && !again->Conflict &&
            again->State == HonestCodeState::Free) {
            again->Conflict = true;
            Write(fresh, false);
        }
        return false;
    });
}

// Records how far a pending print has got, which Orphans later uses to settle a job that is no
// longer live. The number may not go back or exceed Total: with 5 recorded and a Total of 10, 5 to
// 10 are accepted, 4 and 11 are not.
void HonestCodeStore::Attempt(const std::string& jobId, int32_t attempt) const {
    WithLock([&] {
        DataPtr data = Read(true);
        auto it = std::find_if(data->PendingPrints.begin(), data->PendingPrints.end(),
                               [&](const ReprintJob& j) { return j.Id == jobId; });
        if (it == data->PendingPrints.end() || (it->Attempted && attempt < *it->Attempted) ||
            attempt > it->Total) {
            Changed();
        }
        // The job's codes are checked once more: one that is now a test, in conflict or owned by
        // another organisation stops the attempt before it is recorded.
        const std::optional<uint32_t> id = data->Texts.Find(jobId);
        for (const Product& p : data->Products) {
            for (const Entry& e : p.Entries()) {
                if (id && e.Job == *id &&
                    (e.Test || e.Conflict || data->Text(e.Owner) != data->Organisation)) {
                    Changed();
                }
            }
        }
        it->Attempted = attempt;
        Write(data, false);
    });
}

// Closes a pending print at `count`. With labels at positions 1 to 5 and a count of 3, the codes
// of 1 to 3 become printed and those of 4 and 5 free. Codes held by the job that no label up to
// `count` names are freed too. The caller must Write.
void HonestCodeStore::SettleAttempt(Data& data, const ReprintJob& job, int32_t count) {
    const ReprintJob settled = job;  // `job` may live in the list this changes
    const auto printed = LabelCodes(settled, count);
    if (const auto id = data.Texts.Find(settled.Id)) {
        for (Product& p : data.Products) {
            for (Entry& e : p.Entries()) {
                if (e.Job == *id) {
                    SetState(data, e,
                             printed.contains(e.Code) ? HonestCodeState::Printed
                                                      : HonestCodeState::Free);
                    e.Job = 0;
                }
            }
        }
    }
    // A second copy, because it loses labels and is then moved away, while settled.Id is still
    // needed for the last erase.
    ReprintJob history = settled;
    std::erase_if(history.Labels, [&](const ReprintDaduz& l) { return l.Position > count; });
    history.Attempted.reset();
    // A print with no label up to `count` leaves no history.
    if (!history.Labels.empty()) {
        data.Reprint.push_back(std::move(history));
    }
    std::erase_if(data.PendingPrints, [&](const ReprintJob& j) { return j.Id == settled.Id; });
}

// A job that is not pending is left alone without a write, so finishing it twice does no harm.
void HonestCodeStore::FinishAttempt(const std::string& jobId, int32_t count) const {
    WithLock([&] {
        DataPtr data = Read(true);
        if (const ReprintJob* job = data->FindPending(jobId)) {
            SettleAttempt(*data, *job, count);
            Write(data, false);
        }
    });
}

// Turns a pending print into history once none of its codes is reserved. Until then it returns
// without a change, so it can be called after every partial move.
void HonestCodeStore::FinishPhysicalHistory(Data& data, const std::string& jobId) {
    const ReprintJob* found = data.FindPending(jobId);
    if (found == nullptr) {
        return;
    }
    std::unordered_set<std::string_view> printed;
    const std::optional<uint32_t> id = data.Texts.Find(jobId);
    for (const Product& p : data.Products) {
        for (const Entry& e : p.Entries()) {
            if (id && e.Job == *id && e.State == HonestCodeState::Reserved) {
                return;
            }
            // Printed codes are gathered from the whole store, not by job, because their Job is
            // already 0 at this point.
            if (e.State == HonestCodeState::Printed) {
                printed.insert(e.Code);
            }
        }
    }
    ReprintJob history = *found;
    // A label stays only if all its codes were printed; one freed code removes it. A label without
    // codes stays.
    std::erase_if(history.Labels, [&](const ReprintDaduz& l) {
        return std::any_of(l.Codes.begin(), l.Codes.end(),
                           [&](const auto& c) { return !printed.contains(c.second); });
    });
    if (!history.Labels.empty()) {
        data.Reprint.push_back(std::move(history));
    }
    std::erase_if(data.PendingPrints, [&](const ReprintJob& j) { return j.Id == jobId; });
}

// Settles reservations whose job is neither a stored export nor live according to `isLive`, and
// returns how many such codes it found. With none it returns 0 and writes nothing.
int32_t HonestCodeStore::Orphans(const std::function<bool(const std::string&)>& isLive) const {
    return WithLock([&] {
        DataPtr data = Read(true);
        std::vector<Entry*> orphans;
        std::vector<std::string> jobs;
        std::map<uint32_t, bool> live;
        for (Product& p : data->Products) {
            for (Entry& e : p.Entries()) {
                if (e.State != HonestCodeState::Reserved) {
                    continue;
                }
                const std::string& job = data->Text(e.Job);
                // The answer is kept per job, so isLive is asked at most once for each and a dead
                // job enters `jobs` once.
                auto it = live.find(e.Job);
                if (it == live.end()) {
                    it = live.emplace(e.Job, data->FindExport(job) != nullptr || isLive(job)).first;
                    if (!it->second) {
                        jobs.push_back(job);
                    }
                }
                if (!it->second) {
                    orphans.push_back(&e);
                }
            }
        }
        if (orphans.empty()) {
            return 0;
        }
        // Jobs with a recorded attempt go first, as for them it is known where to divide printed
        // from free.
        for (const std::string& job : jobs) {
            if (const ReprintJob* pending = data->FindPending(job);
                pending != nullptr && pending->Attempted) {
                SettleAttempt(*data, *pending, *pending->Attempted);
            }
        }
        for (Entry* e : orphans) {
            // Codes settled just above are no longer reserved and are skipped. The rest count as
            // printed, which keeps them from being handed out again.
            if (e->State == HonestCodeState::Reserved) {
                SetState(*data, *e, HonestCodeState::Printed);
                e->Job = 0;
            }
        }
        // Comes after the states have changed, since a code still reserved would keep the job
        // pending.
        for (const std::string& job : jobs) {
            FinishPhysicalHistory(*data, job);
        }
        const auto count = static_cast<int32_t>(orphans.size());
        Log(*data, "Отправлено на печать: " + std::to_string(count) + ".");
        Write(data, false);
        return count;
    });
}

// Adds to the journal in memory only; the line reaches the file with the caller's Write.
void HonestCodeStore::Log(Data& data, std::string text) {
    data.Journal.push_back({DateTimeOffset::Now(), std::move(text)});
}

void HonestCodeStore::Note(std::string text) const {
    WithLock([&] {
        DataPtr data = Read(true);
        Log(*data, std::move(text));
        Write(data, false);
    });
}

}  // namespace daduz
