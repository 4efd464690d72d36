// The local side of a shared code pool: the "pool" section of the code store and the pool
// marks of its entries (HonestCodeStore's pool operations).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "codes/HonestCodeRules.h"
#include "codes/HonestCodeStore.h"
#include "codes/ReprintDocs.h"
#include "codes/WorkspaceFailure.h"
#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/Sha256.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

using Entry = HonestCodeEntry;
using Data = HonestCodeData;

// Thrown when stored codes no longer fit what an operation expects. StorePoolJob and
// ParseOrChanged raise it inside a PoolWrite edit, so the store file stays as it was.
constexpr const char* kChanged = "Данные изменились. Повторите действие";

// These words reach the caller as a field of each PoolEntry built by PoolEntries, next to the mark
// words of MarkText, so changing one changes what PoolEntries reports.
const char* StateText(HonestCodeState state) {
    switch (state) {
        case HonestCodeState::Free:
            return "free";
        case HonestCodeState::Reserved:
            return "reserved";
        case HonestCodeState::Printed:
            return "printed";
    }
    // Reached only by a value outside the enumerators, which then reads as free.
    return "free";
}

// An entry without a mark gives an empty string, not a word of its own, so a reader of PoolEntries
// must treat empty as "not in the pool's hands".
const char* MarkText(HonestPoolMark mark) {
    switch (mark) {
        case HonestPoolMark::None:
            return "";
        case HonestPoolMark::Out:
            return "out";
        case HonestPoolMark::Taken:
            return "taken";
        case HonestPoolMark::Returning:
            return "returning";
    }
    return "";
}

// Takes the pointer straight from Find, so a missing member and a member of another type are
// handled alike and AsString is reached only on a real string.
bool IsString(const JsonValue* value) {
    return value != nullptr && value->IsString();
}

// The section of this station, else WorkspaceFailure "STATION_MOVED".
JsonValue& StationSection(Data& data, const std::string& station) {
    if (!data.Pool || !data.Pool->IsObject()) {
        throw WorkspaceFailure("STATION_MOVED");
    }
    const JsonValue* own = data.Pool->Find("station");
    // PoolStation replaces the stored id when the machine differs or a renewal is asked for. A
    // caller still holding the earlier id then fails here before it can change anything.
    if (!IsString(own) || own->AsString() != station) {
        throw WorkspaceFailure("STATION_MOVED");
    }
    return *data.Pool;
}

// An array member, made (or replacing a null or other value) when asked.
JsonValue& ArrayOf(JsonValue& section, std::string_view key) {
    JsonValue* value = section.Find(key);
    if (value == nullptr || !value->IsArray()) {
        // Set replaces whatever stood under the key, so a damaged value is lost and the queue
        // starts empty.
        value = &section.Set(key, JsonValue::MakeArray());
    }
    return *value;
}

// Strict on purpose of counts and epochs: a missing member, a non-number and a number that has no
// int64 form all throw, and the message names the key. No default of 0 is ever passed on.
int64_t RequiredInteger(const JsonValue& node, std::string_view key) {
    const JsonValue* value = node.Find(key);
    const std::optional<int64_t> number =
        value != nullptr && value->IsNumber() ? value->ToInt64() : std::nullopt;
    if (!number) {
        throw InvalidDataError("Неполный ответ сервера: нет числа «" + std::string(key) + "»");
    }
    return *number;
}

// Used for code texts handed in by callers. One unreadable text throws out of the surrounding
// PoolWrite edit, so a batch is stored whole or not at all.
HonestCodeRules::Code ParseOrChanged(const std::string& text) {
    HonestCodeRules::Result parsed = HonestCodeRules::Parse(text, false);
    if (!parsed) {
        throw InvalidDataError(kChanged);
    }
    return std::move(*parsed.Value);
}

// Wall clock in milliseconds since the system clock's epoch, not a steady clock: it is compared
// with the "at" time kept in the file, which must still mean something after a restart.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Turns a text into a short tag: SHA-256 over the decoded salt bytes followed by the text, written
// as 22 characters of URL-safe Base64. The same salt and text give the same tag, so PoolProducts
// and DrainPool match organisations by hashing the names they know and comparing, as a tag cannot
// be turned back into a name.
std::string HonestCodeStore::PoolDigest(std::string_view salt, std::string_view text) {
    std::string standard(salt);
    for (char& c : standard) {
        if (c == '-') {
            c = '+';
        } else if (c == '_') {
            c = '/';
        }
    }
    // Restores the padding that URL-safe Base64 usually drops: a salt of 22 characters gets two
    // "=" and becomes 24, a multiple of four.
    while (standard.size() % 4 != 0) {
        standard += '=';
    }
    const std::optional<std::vector<uint8_t>> bytes = Base64::Decode(standard);
    if (!bytes) {
        throw InvalidDataError("Неверная соль пула кодов");
    }
    // The raw salt bytes are hashed, not their Base64 spelling, so a salt written with "-" and one
    // written with "+" give the same digest.
    std::string input(bytes->begin(), bytes->end());
    input.append(text);
    const std::string hex = Sha256::Hex(input);
    std::vector<uint8_t> digest;
    // Reads the hex text back two digits at a time, so "ff" becomes the byte 255 and 64 digits
    // become 32 bytes.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        digest.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    // 32 bytes encode to 44 characters with one "=" at the end. The first 22 carry 132 bits of the
    // hash and never reach the padding.
    std::string out = Base64::Encode(digest).substr(0, 22);
    for (char& c : out) {
        if (c == '+') {
            c = '-';
        } else if (c == '/') {
            c = '_';
        }
    }
    return out;
}

// Gives the id under which this machine works with the pool. The stored id is returned without a
// write while the machine matches; otherwise a new id is made, and the queues and marks of the old
// one are cleared in the same write. The other operations take this id and check it against the
// section.
std::string HonestCodeStore::PoolStation(const std::string& machine, bool renew) const {
    return WithLock([&] {
        DataPtr data = Read(true);
        if (!data->Pool || !data->Pool->IsObject()) {
            data->Pool = JsonValue::MakeObject();
        }
        JsonValue& pool = *data->Pool;
        const JsonValue* known = pool.Find("machine");
        const JsonValue* station = pool.Find("station");
        // Both members must be present. With "A" stored as the machine and a call for "B", as
        // after copying the store to another computer, the test fails and a fresh id follows.
        if (!renew && IsString(known) && known->AsString() == machine && IsString(station)) {
            return station->AsString();
        }
        const std::string fresh = Guid::New().Hyphenated();
        pool.Set("station", JsonValue::String(fresh));
        pool.Set("machine", JsonValue::String(machine));
        // Jobs and events waiting under the old id are dropped with it. The workspace, salt and
        // epoch members are not touched, so BindPool still compares against them.
        pool.Set("pending", JsonValue::MakeArray());
        pool.Set("unsent", JsonValue::MakeArray());
        pool.Set("adopted", JsonValue::Bool(false));
        // What the old station took from the pool is not this one's: free codes go back
        // with it, the others stay unmarked.
        for (Product& product : data->Products) {
            product.RemoveIf([](Entry& e) {
                // Entries marked Out or not marked at all belong to the store itself and pass
                // through unchanged.
                if (e.Pool != HonestPoolMark::Taken && e.Pool != HonestPoolMark::Returning) {
                    return false;
                }
                if (e.State == HonestCodeState::Free) {
                    return true;
                }
                e.Pool = HonestPoolMark::None;
                e.PoolJob = 0;
                return false;
            });
        }
        Write(data, false);
        return fresh;
    });
}

// Switches only the "active" flag. Marks, queues, workspace and salt stay, so a later BindPool can
// still tell whether it meets the same pool. A store that is not pooled is not rewritten.
void HonestCodeStore::PoolLocalFallback() const {
    WithLock([&] {
        DataPtr data = Read(true);
        if (data->Pool && data->Pooled()) {
            data->Pool->Set("active", JsonValue::Bool(false));
            Write(data, false);
        }
    });
}

bool HonestCodeStore::Pooled() const {
    return WithLock([&] { return Read(false)->Pooled(); });
}

// Empty when the store has no pool section. This is for reading; changes go through PoolEdit,
// which checks the station and saves under the lock.
std::optional<JsonValue> HonestCodeStore::PoolSnapshot() const {
    return WithLock([&] { return Read(false)->Pool; });
}

// Maps the key of each code with a waiting "spend" event to the id of the label layout it was
// printed with, in hex form. It goes from the unsent events to the reprint jobs, whose labels name
// a saved document, and takes the layout id from that document. Keys whose document or id cannot
// be read are left out.
std::map<std::string, std::string> HonestCodeStore::PrintedLayouts() const {
    return WithLock([&] {
        std::map<std::string, std::string> layouts;
        DataPtr data = Read(false);
        std::set<std::string, std::less<>> spent;
        if (data->Pool && data->Pool->IsObject()) {
            if (const JsonValue* unsent = data->Pool->Find("unsent");
                unsent != nullptr && unsent->IsArray()) {
                for (const JsonValue& event : unsent->Items()) {
                    const JsonValue* type = event.IsObject() ? event.Find("type") : nullptr;
                    const JsonValue* key = event.IsObject() ? event.Find("key") : nullptr;
                    if (IsString(type) && type->AsString() == "spend" && IsString(key)) {
                        spent.insert(key->AsString());
                    }
                }
            }
        }
        // Without waiting spends no label document is loaded from disk.
        if (spent.empty()) {
            return layouts;
        }
        const std::string folder =
            (std::filesystem::path(Path()).parent_path() / "reprint-labels").string();
        // A failed lookup is remembered too, as an empty optional. A document shared by 500 labels
        // is therefore loaded once, even when it is missing or broken.
        std::map<std::string, std::optional<std::string>> layoutOf;  // per snapshot key
        for (const ReprintJob& job : data->Reprint) {
            for (const ReprintDaduz& label : job.Labels) {
                for (const auto& [field, code] : label.Codes) {
                    // Labels hold the code itself while events hold its key, so the code has to be
                    // converted before the two can be compared.
                    const std::string key = StoredKey(code);
                    if (spent.find(key) == spent.end()) {
                        continue;
                    }
                    auto found = layoutOf.find(label.Doc);
                    if (found == layoutOf.end()) {
                        std::optional<std::string> layout;
                        if (std::optional<JsonValue> doc = ReprintDocs::Load(label.Doc, folder)) {
                            const JsonValue* id = doc->IsObject() ? doc->Find("id") : nullptr;
                            if (IsString(id)) {
                                if (std::optional<Guid> guid = Guid::Parse(id->AsString())) {
                                    layout = guid->Hex();
                                }
                            }
                        }
                        found = layoutOf.emplace(label.Doc, layout).first;
                    }
                    if (found->second) {
                        // If one code stands on several labels, the last one with a readable
                        // layout wins.
                        layouts[key] = *found->second;
                    }
                }
            }
        }
        return layouts;
    });
}

// Builds the product list from the counts saved in the pool section, not from local entries.
// Missing counts or salt give an empty list, while a matching row without its numbers throws.
std::vector<HonestProduct> HonestCodeStore::PoolProducts(const Data& data) {
    std::vector<HonestProduct> products;
    if (!data.Pool || !data.Pool->IsObject()) {
        return products;
    }
    const JsonValue* counts = data.Pool->Find("counts");
    const JsonValue* salt = data.Pool->Find("salt");
    if (counts == nullptr || !counts->IsArray() || !IsString(salt)) {
        return products;
    }
    // Rows carry digests in place of the organisation name and the remark word, so both are hashed
    // once with the pool's salt and compared as text. Rows of other organisations are skipped.
    const std::string org = PoolDigest(salt->AsString(), data.Organisation);
    const std::string remarkTag = PoolDigest(salt->AsString(), "remark");
    for (const JsonValue& item : counts->Items()) {
        if (ValueRules::S(item, "org") != org) {
            continue;
        }
        const std::string& gtin = ValueRules::S(item, "g");
        // Ordinary and remark codes of one GTIN come as separate rows and stay separate products,
        // told apart by the flag and the name suffix.
        const bool remark = ValueRules::S(item, "tag") == remarkTag;
        const int64_t free = RequiredInteger(item, "free");
        const int64_t issued = RequiredInteger(item, "issued");
        // The pool may hold a GTIN this store has never loaded; it then gets the default name.
        const Product* known = data.FindProduct(gtin);
        std::string name = known != nullptr ? known->Name : std::string(Product::kDefaultName);
        if (remark) {
            name += " · перемаркировка";
        }
        HonestProduct p;
        p.Gtin = gtin;
        p.Name = std::move(name);
        // The total is derived: 40 free and 10 issued show as 50 loaded, 40 free, 10 printed.
        // Issued codes count as printed, and none show as reserved.
        p.Loaded = static_cast<int32_t>(free + issued);
        p.Free = static_cast<int32_t>(free);
        p.Printed = static_cast<int32_t>(issued);
        p.Reserved = 0;
        p.Remark = remark;
        products.push_back(std::move(p));
    }
    return products;
}

// Ties the store to the workspace named in the server's answer and marks its free codes for
// upload. Those marks are what PoolEntries(false) picks up and Uploaded later clears away by
// deleting the entries.
void HonestCodeStore::BindPool(const std::string& station, const JsonValue& answer) const {
    const std::string& id = ValueRules::S(answer, "id");
    const std::string& salt = ValueRules::S(answer, "salt");
    // The answer is read in full before the lock is taken, so an incomplete one fails before the
    // store is opened.
    const int64_t epoch = RequiredInteger(answer, "epoch");
    WithLock([&] {
        DataPtr data = Read(true);
        JsonValue& pool = StationSection(*data, station);
        const JsonValue* workspace = pool.Find("workspace");
        const JsonValue* ownSalt = pool.Find("salt");
        // A missing workspace or salt passes, which lets the first binding through. Once stored,
        // either one differing stops the call: digests made with another salt would no longer
        // match.
        if ((IsString(workspace) && workspace->AsString() != id) ||
            (IsString(ownSalt) && ownSalt->AsString() != salt)) {
            throw WorkspaceFailure("WORKSPACE_CHANGED");
        }
        const JsonValue* ownEpoch = pool.Find("epoch");
        // Repeating the call with a known epoch changes nothing and writes nothing. A new epoch,
        // or a store switched to local work, goes on to bind again.
        if (data->Pooled() && IsString(workspace) && ownEpoch != nullptr &&
            ownEpoch->IsNumber() && ownEpoch->ToInt64() == epoch) {
            return;
        }
        pool.Set("active", JsonValue::Bool(true));
        pool.Set("workspace", JsonValue::String(id));
        pool.Set("salt", JsonValue::String(salt));
        pool.Set("epoch", JsonValue::Integer(epoch));
        pool.Set("adopted", JsonValue::Bool(false));
        for (Product& product : data->Products) {
            for (Entry& e : product.Entries()) {
                // Reserved and printed codes stay out, as do removed, test and conflicting ones.
                // Codes marked Taken or Returning keep their mark, since they came from the pool
                // and have a job behind them.
                if (!e.Removed && e.State == HonestCodeState::Free &&
                    e.Pool == HonestPoolMark::None && !e.Test && !e.Conflict) {
                    e.Pool = HonestPoolMark::Out;
                }
            }
        }
        Write(data, false);
    });
}

// Lists entries for the exchange with the pool. With held false these are the free codes marked
// Out, ready to upload; with held true, the reserved and printed ones whatever their mark. Removed
// and test entries appear in neither list.
std::vector<HonestCodeStore::PoolEntry> HonestCodeStore::PoolEntries(bool held) const {
    return WithLock([&] {
        DataPtr data = Read(false);
        // Keyed by owner and code key together, so a file of one organisation is not credited with
        // the same key held by another.
        std::map<std::pair<std::string, std::string>, std::string> fileOf;
        if (!held) {
            // The files of the store and of the legacy list, as the windows list them.
            for (const HonestFile& file : AllFiles()) {
                if (file.Test.value_or(false)) {
                    continue;
                }
                const std::string owner = file.Owner();
                for (const auto& [gtin, keys] : file.Keys) {
                    for (const std::string& key : keys) {
                        // emplace keeps the first file found when a key is listed in two.
                        fileOf.emplace(std::make_pair(owner, key), file.Id);
                    }
                }
            }
        }
        std::vector<PoolEntry> entries;
        for (const Product& product : data->Products) {
            for (const Entry& e : product.Entries()) {
                if (e.Removed || e.Test) {
                    continue;
                }
                const bool take = held ? e.State != HonestCodeState::Free
                                       : e.State == HonestCodeState::Free &&
                                             e.Pool == HonestPoolMark::Out && !e.Conflict;
                if (!take) {
                    continue;
                }
                const std::string& owner = data->Text(e.Owner);
                const auto file = fileOf.find({owner, e.Key});
                entries.push_back({e.Key, product.Gtin, e.Code, owner,
                                   file != fileOf.end() ? file->second : "earlier", e.Remark,
                                   StateText(e.State), MarkText(e.Pool)});
            }
        }
        return entries;
    });
}

// The common path for edits of the pool section: lock, read, check the station, run the edit,
// save. The edit returns true to save and false to leave the file alone; an exception also skips
// the save. It gets the whole data, so entries and queues change in one write.
void HonestCodeStore::PoolWrite(const std::string& station, const PoolChange& edit) const {
    WithLock([&] {
        DataPtr data = Read(true);
        JsonValue& pool = StationSection(*data, station);
        // The edit works on this copy only: a failure leaves the file as it was.
        if (edit(*data, pool)) {
            Write(data, false);
        }
    });
}

// For changes confined to the section. It saves even if the edit altered nothing, so a caller that
// may have nothing to do should use PoolWrite and return false.
void HonestCodeStore::PoolEdit(const std::string& station,
                               const std::function<void(JsonValue& pool)>& edit) const {
    PoolWrite(station, [&](Data&, JsonValue& pool) {
        edit(pool);
        return true;
    });
}

// Deletes local codes once the pool has them. The items were listed under an earlier lock, so each
// entry is looked up again and compared in full.
void HonestCodeStore::Uploaded(const std::string& station,
                               const std::vector<PoolEntry>& items) const {
    PoolWrite(station, [&](Data& data, JsonValue&) {
        // Deleted entries are only marked: the writer leaves them out, and this copy of the
        // store is dropped after the write, so no product needs compacting.
        for (const PoolEntry& item : items) {
            Product* product = data.FindProduct(item.Gtin);
            Entry* e = product != nullptr ? product->Find(item.Key) : nullptr;
            // A code reserved, printed, unmarked or given another owner since the listing fails
            // this test and stays in the store.
            if (e != nullptr && !e->Removed && e->Pool == HonestPoolMark::Out &&
                e->State == HonestCodeState::Free && !e->Test && !e->Conflict &&
                e->Code == item.Text && data.Text(e->Owner) == item.Owner) {
                e->Removed = true;
            }
        }
        return true;
    });
}

// Drops pending jobs that nothing refers to any more. Unlike the PoolWrite operations it returns
// quietly when the station differs or the section is missing, as there is then nothing of this
// station to tidy.
void HonestCodeStore::ForgetSettledPoolJobs(const std::string& station) const {
    WithLock([&] {
        DataPtr data = Read(true);
        if (!data->Pool || !data->Pool->IsObject()) {
            return;
        }
        JsonValue& pool = *data->Pool;
        const JsonValue* own = pool.Find("station");
        JsonValue* pending = pool.Find("pending");
        if (!IsString(own) || own->AsString() != station || pending == nullptr ||
            !pending->IsArray()) {
            return;
        }
        // Ids of jobs still needed. A job of three codes with two printed and one reserved stays
        // busy because of the third.
        std::set<std::string, std::less<>> busy;
        for (const Product& product : data->Products) {
            for (const Entry& e : product.Entries()) {
                if (!e.Removed && e.PoolJob != 0 && e.State != HonestCodeState::Printed) {
                    busy.insert(data->Text(e.PoolJob));
                }
            }
        }
        // An event that has not gone out still names its job, so the job must outlive it even when
        // its codes are all printed.
        if (const JsonValue* unsent = pool.Find("unsent"); unsent != nullptr && unsent->IsArray()) {
            for (const JsonValue& event : unsent->Items()) {
                const JsonValue* job = event.IsObject() ? event.Find("job") : nullptr;
                if (IsString(job)) {
                    busy.insert(job->AsString());
                }
            }
        }
        auto& jobs = pending->Items();
        const size_t before = jobs.size();
        jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                                  [&](const JsonValue& job) {
                                      const JsonValue* received =
                                          job.IsObject() ? job.Find("received") : nullptr;
                                      // A job not flagged as received is kept even if no entry
                                      // names it. Its codes may not be stored yet, and
                                      // StorePoolJob throws when it cannot find the job among the
                                      // pending ones.
                                      if (received == nullptr || !received->IsBool() ||
                                          !received->AsBool()) {
                                          return false;
                                      }
                                      return busy.find(ValueRules::S(job, "job")) == busy.end();
                                  }),
                   jobs.end());
        if (jobs.size() != before) {
            Write(data, false);
        }
    });
}

// Starts the return of codes taken from the pool but still free. Each is marked Returning and gets
// a "return" event in the unsent queue; the entry itself stays until PoolReturned confirms that
// event by id.
void HonestCodeStore::QueueUnusedPoolReturns(const std::string& station,
                                             std::chrono::milliseconds grace) const {
    PoolWrite(station, [&](Data& data, JsonValue& pool) {
        const int64_t now = NowMs();
        std::set<std::string, std::less<>> recent;
        if (const JsonValue* pending = pool.Find("pending");
            pending != nullptr && pending->IsArray()) {
            for (const JsonValue& job : pending->Items()) {
                const JsonValue* at = job.IsObject() ? job.Find("at") : nullptr;
                const int64_t when = at != nullptr && at->IsNumber() ? at->ToInt64().value_or(0) : 0;
                // With now at 10,000,000 and a grace of 600,000, a job stamped after 9,400,000 is
                // recent and its codes are left alone. A job without a usable time counts as 0, so
                // it is old.
                if (when > now - grace.count()) {
                    recent.insert(ValueRules::S(job, "job"));
                }
            }
        }
        JsonValue* unsent = nullptr;
        bool queued = false;
        for (Product& product : data.Products) {
            for (Entry& e : product.Entries()) {
                // Only Taken entries qualify, so a code already marked Returning is not queued a
                // second time on the next pass.
                if (e.Removed || e.Pool != HonestPoolMark::Taken ||
                    e.State != HonestCodeState::Free || e.Test ||
                    recent.find(data.Text(e.PoolJob)) != recent.end()) {
                    continue;
                }
                e.Pool = HonestPoolMark::Returning;
                queued = true;
                if (unsent == nullptr) {
                    // The array is fetched once, at the first code to return. The section gets no
                    // other member during the loop, so the pointer stays good.
                    unsent = &ArrayOf(pool, "unsent");
                }
                JsonValue event = JsonValue::MakeObject();
                event.Set("id", JsonValue::String(Guid::New().Hyphenated()));
                event.Set("type", JsonValue::String("return"));
                event.Set("key", JsonValue::String(e.Key));
                // PoolReturned compares this job with the entry's own before deleting, so the
                // event has to record the job as it is now.
                event.Set("job", e.PoolJob != 0 ? JsonValue::String(data.Text(e.PoolJob))
                                                : JsonValue::Null());
                event.Set("remark", JsonValue::Bool(e.Remark));
                event.Set("c", JsonValue::String(e.Code));
                unsent->Push(std::move(event));
            }
        }
        // A pass with nothing to return leaves the file as it is.
        return queued;
    });
}

// Settles events confirmed by id: each one leaves the queue, and the local entry of a returned
// code is deleted with it.
void HonestCodeStore::PoolReturned(const std::string& station,
                                   const std::set<std::string, std::less<>>& ids) const {
    PoolWrite(station, [&](Data& data, JsonValue& pool) {
        JsonValue* unsent = pool.Find("unsent");
        if (unsent == nullptr || !unsent->IsArray()) {
            return true;
        }
        auto& events = unsent->Items();
        // remove_if applies its predicate once to each event, which is why the entry can be marked
        // inside it.
        events.erase(
            std::remove_if(events.begin(), events.end(),
                           [&](const JsonValue& event) {
                               const JsonValue* id = event.IsObject() ? event.Find("id") : nullptr;
                               if (!IsString(id) || ids.find(id->AsString()) == ids.end()) {
                                   return false;
                               }
                               const std::string& key = ValueRules::S(event, "key");
                               const JsonValue* job = event.Find("job");
                               // A null job compares as an empty string, so it can match only an
                               // entry whose job text is empty.
                               const std::string jobText = IsString(job) ? job->AsString() : "";
                               // The first 14 characters of a key are its GTIN, which is enough to
                               // find the product.
                               Product* product = data.FindProduct(key.substr(0, 14));
                               Entry* e = product != nullptr ? product->Find(key) : nullptr;
                               // The event is dropped in any case, but the entry goes only if it
                               // is still the returned one. One since taken under another job has
                               // a different mark or job and is kept.
                               if (e != nullptr && !e->Removed &&
                                   e->Pool == HonestPoolMark::Returning &&
                                   e->State == HonestCodeState::Free &&
                                   data.Text(e->PoolJob) == jobText) {
                                   // Left out when written, as in Uploaded.
                                   e->Removed = true;
                               }
                               return true;
                           }),
            events.end());
        return true;
    });
}

// Ends pooled work: codes handed back by the pool become ordinary local entries, all marks and
// queues are cleared, and the store turns inactive, in one write. A single unreadable code throws
// and leaves the store pooled as before.
void HonestCodeStore::DrainPool(const std::string& station, const std::string& salt,
                                const std::vector<DrainedCode>& codes) const {
    PoolWrite(station, [&](Data& data, JsonValue& pool) {
        // Drained codes name their organisation only by digest, so candidates are gathered from
        // the files, the selected organisation and the owners of live entries. Empty names and
        // repeats are skipped.
        std::vector<std::string> organisations;
        std::unordered_set<std::string> seen;
        auto add = [&](const std::string& org) {
            if (!org.empty() && seen.insert(org).second) {
                organisations.push_back(org);
            }
        };
        for (const HonestFile& file : AllFiles()) {
            add(file.Owner());
        }
        add(data.Organisation);
        for (const Product& product : data.Products) {
            for (const Entry& e : product.Entries()) {
                if (!e.Removed) {
                    add(data.Text(e.Owner));
                }
            }
        }
        std::unordered_map<std::string, std::string> byDigest;
        for (const std::string& org : organisations) {
            byDigest.emplace(PoolDigest(salt, org), org);
        }
        int32_t strangers = 0;
        for (const DrainedCode& drained : codes) {
            const HonestCodeRules::Code code = ParseOrChanged(drained.Text);
            Product& product = data.ProductFor(code.Gtin);
            const std::string key = code.Key();
            // A code already in the store keeps its local entry with its state and owner, which
            // also makes a repeated code in the list harmless.
            if (product.Find(key) != nullptr) {
                continue;
            }
            Entry entry;
            entry.Code = code.Text;
            entry.Key = key;
            entry.State = HonestCodeState::Free;
            entry.Remark = drained.Remark;
            const auto owner = byDigest.find(drained.Organisation);
            if (owner != byDigest.end()) {
                entry.Owner = data.Texts.Intern(owner->second);
            } else {
                // A code of an organisation this store does not know is kept, never handed
                // out: given to the selected organisation it could go onto another legal
                // entity's labels.
                entry.Conflict = true;
                ++strangers;
            }
            product.Add(std::move(entry));
        }
        // Runs over all entries, not just the new ones. A leftover Taken mark would let
        // QueueUnusedPoolReturns queue codes for a pool the store has left.
        for (Product& product : data.Products) {
            for (Entry& e : product.Entries()) {
                e.Pool = HonestPoolMark::None;
                e.PoolJob = 0;
            }
        }
        pool.Set("active", JsonValue::Bool(false));
        pool.Remove("drain");
        pool.Set("pending", JsonValue::MakeArray());
        pool.Set("unsent", JsonValue::MakeArray());
        if (strangers > 0) {
            Log(data, "Из пула вернулись коды неизвестной организации: " +
                          std::to_string(strangers) + "; они отложены и не выдаются для печати");
        }
        return true;
    });
}

// Saves the codes of one pending job as free entries marked Taken. The job must already stand in
// "pending", and exactly once; none or two matches throw. The codes and the "stored" flag are
// saved in the same write.
void HonestCodeStore::StorePoolJob(const std::string& station, const std::string& job,
                                   const std::string& owner,
                                   const std::vector<PoolCode>& codes) const {
    PoolWrite(station, [&](Data& data, JsonValue& pool) {
        JsonValue* pending = pool.Find("pending");
        JsonValue* found = nullptr;
        int32_t matches = 0;
        if (pending != nullptr && pending->IsArray()) {
            for (JsonValue& item : pending->Items()) {
                if (ValueRules::S(item, "job") == job) {
                    found = &item;
                    ++matches;
                }
            }
        }
        if (matches != 1) {
            throw InvalidDataError(kChanged);
        }
        // A repeated call for a stored job changes nothing. Without this check, codes reserved or
        // printed since the first call would fail the state test below and throw.
        if (const JsonValue* stored = found->Find("stored");
            stored != nullptr && stored->IsBool() && stored->AsBool()) {
            return false;
        }
        const uint32_t jobId = data.Texts.Intern(job);
        const uint32_t ownerId = data.Texts.Intern(owner);
        for (const PoolCode& pooled : codes) {
            const HonestCodeRules::Code code = ParseOrChanged(pooled.Text);
            Product& product = data.ProductFor(code.Gtin);
            const std::string key = code.Key();
            // A live entry with this key is reused only if its text is identical and it is free,
            // not a test and not in conflict. It keeps its own owner and remark flag. Otherwise
            // the whole job is refused, so no code is handed over twice.
            if (Entry* e = product.Find(key); e != nullptr && !e->Removed) {
                if (e->Code != code.Text || e->State != HonestCodeState::Free || e->Test ||
                    e->Conflict) {
                    throw InvalidDataError(kChanged);
                }
                e->Pool = HonestPoolMark::Taken;
                e->PoolJob = jobId;
                continue;
            }
            Entry entry;
            entry.Code = code.Text;
            entry.Key = key;
            entry.State = HonestCodeState::Free;
            entry.Owner = ownerId;
            entry.Remark = pooled.Remark;
            entry.Pool = HonestPoolMark::Taken;
            entry.PoolJob = jobId;
            product.Add(std::move(entry));
        }
        // Set last, after each code has been accepted. The pointer is still valid because the loop
        // adds to products and not to the pending array.
        found->Set("stored", JsonValue::Bool(true));
        found->Remove("literals");
        return true;
    });
}

}  // namespace daduz
