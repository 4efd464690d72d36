// Print jobs that take their codes from the pool, the workspace's printed history and the
// removal of loaded code files (HonestPool's second part).
#include <chrono>
#include <set>

#include "codes/HonestCodeRules.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/json/ValueRules.h"
#include "marking/HonestPool.h"
#include "marking/PoolWire.h"

namespace daduz {

namespace {

// RemoveFile throws this when the file's owner is not the organisation the store works for at that
// moment, for example after a switch of organisation between the choice of the file and its
// removal.
constexpr const char* kChanged = "Данные изменились. Повторите действие";

// System clock time in whole milliseconds since the Unix epoch, the form in which Prepare records
// "at" in the job.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A missing member and one that is not a string both read as empty, so an optional field such as
// "serial" in a history entry is no reason to reject the page.
std::string TextOr(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    return value != nullptr && value->IsString() ? value->AsString() : std::string();
}

// Missing, wrongly typed and empty all give null, which lets Recover skip a whole group of
// requests with one test. The pointer leads into the given object and holds only while that object
// is alive and unchanged.
const JsonValue* NonEmptyArray(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    return value != nullptr && value->IsArray() && value->Size() > 0 ? value : nullptr;
}

// Elements of an initializer list are const, so the values are copied into the object, not moved;
// a large nested array passed here is duplicated once more.
JsonValue Payload(std::initializer_list<std::pair<std::string_view, JsonValue>> members) {
    JsonValue object = JsonValue::MakeObject();
    for (const auto& [key, value] : members) {
        object.Set(key, value);
    }
    return object;
}

}  // namespace

std::string HonestPool::PrintedCode::Text() const {
    return "PrintedCode { Key = " + Key + ", Gtin = " + Gtin + ", Job = " + Job +
           ", At = " + std::to_string(At.time_since_epoch().count()) + " ms, Computer = " +
           Computer + ", Owner = " + Owner + ", OwnStation = " + (OwnStation ? "True" : "False") +
           ", Serial = " + Serial + " }";
}

// Records the job as pending and then runs it through Recover. The pool lock is held from Open to
// the end, so another Prepare on the same pool waits for the whole exchange.
HonestPool::JobResult HonestPool::Prepare(const std::vector<Item>& items,
                                          const std::vector<std::string>& literals,
                                          std::stop_token cancellation,
                                          const std::string& localJob) {
    OneHolderLock::Hold hold(lock_, cancellation);
    const Opened opened = Open(cancellation);
    // Without an opened pool nothing has been recorded or requested for the job, and the caller
    // gets a default result.
    if (!opened.Ok) {
        return {};
    }
    const PoolWire wire(opened.Salt);
    // The id is made here and not by the service, so the pending record and the requests for the
    // job name the same id, also when the job is resumed later.
    const std::string job = Guid::New().Hyphenated();
    JsonValue object = JsonValue::MakeObject();
    object.Set("job", JsonValue::String(job));
    object.Set("owner", JsonValue::String(store_.Organisation()));
    // A caller without a job of its own passes an empty name, and the pool job's id then serves as
    // the local one too.
    object.Set("localJob", JsonValue::String(localJob.empty() ? job : localJob));
    object.Set("at", JsonValue::Integer(NowMs()));
    // This array is sent unchanged by "take", and Recover later adds up its "n" members to check
    // the service's total, so the member names matter in both places.
    object.Set("items", ArrayOf(items, [&](const Item& item) {
                   return Payload({{"g", JsonValue::String(item.Gtin)},
                                   {"tag", JsonValue::String(wire.Tag(item.Remark))},
                                   {"n", JsonValue::Integer(item.Count)}});
               }));
    object.Set("literals", ArrayOf(literals, [](const std::string& code) {
                   return JsonValue::String(code);
               }));
    // Written before any request: a crash from here on leaves the job to the next pass.
    store_.PoolEdit(opened.Station, [&](JsonValue& pool) {
        JsonValue* pending = pool.Find("pending");
        // A missing "pending", or one that is not an array, gives way to an empty array, so the
        // job gets recorded whatever the pool object held before.
        if (pending == nullptr || !pending->IsArray()) {
            pending = &pool.Set("pending", JsonValue::MakeArray());
        }
        pending->Push(object);
    });
    // The object passed on has neither "stored" nor "received", so a new job goes through all the
    // steps below; a resumed one enters the same path with its flags set.
    return Recover(opened.Station, opened.Salt, object, cancellation);
}

// Carries a recorded job to its end. "stored" skips the requests that collect codes, "received"
// skips the acknowledgement, and both are read from the given object, not from the store. It takes
// no lock itself; Prepare calls it with the pool lock held.
HonestPool::JobResult HonestPool::Recover(const std::string& station, const std::string& salt,
                                          const JsonValue& object, std::stop_token cancellation) {
    const PoolWire wire(salt);
    const std::string job = ValueRules::S(object, "job");
    const std::string owner = ValueRules::S(object, "owner");
    if (!PoolWire::True(object, "stored")) {
        std::vector<HonestCodeStore::PoolCode> received;
        if (const JsonValue* items = NonEmptyArray(object, "items")) {
            const JsonValue taken = Op("take",
                                       Payload({{"job", JsonValue::String(job)},
                                                {"org", JsonValue::String(wire.D(owner))},
                                                {"items", *items}}),
                                       cancellation);
            // A shortage ends the job before any code is fetched: the record is dropped and the
            // list of what is short goes back with an empty job id.
            if (const JsonValue* short_ = taken.Find("short"); short_ != nullptr && short_->IsArray()) {
                Forget(station, job);
                return {"", *short_, false};
            }
            const int64_t total = PoolWire::Integer(taken, "total");
            int64_t needed = 0;
            for (const JsonValue& item : items->Items()) {
                needed += item.IsObject() ? PoolWire::Integer(item, "n") : 0;
            }
            // The service has to promise exactly what was asked. With items of 3 and 5 the needed
            // sum is 8, and a total of 7 or 9 is rejected before the first page is fetched.
            if (total != needed) {
                PoolWire::Invalid();
            }
            const std::string org = wire.D(owner);
            // "from" is the number of codes already received. With a total of 300 and a first page
            // of 120, the next request asks from 120 and may bring at most 180.
            while (static_cast<int64_t>(received.size()) < total) {
                const JsonValue page =
                    Op("fetch",
                       Payload({{"job", JsonValue::String(job)},
                                {"from", JsonValue::Integer(static_cast<int64_t>(received.size()))}}),
                       cancellation);
                const JsonValue& codes = PoolWire::Array(page, "codes");
                // An empty page would leave "from" where it was and repeat the same request for
                // ever, and a page running past the total would give the job more codes than it
                // asked for.
                if (codes.Size() == 0 ||
                    static_cast<int64_t>(received.size() + codes.Size()) > total) {
                    PoolWire::Invalid();
                }
                for (const JsonValue& code : codes.Items()) {
                    if (!code.IsObject()) {
                        PoolWire::Invalid();
                    }
                    const std::string& text = ValueRules::S(code, "c");
                    const std::string key = HonestCodeStore::StoredKey(text);
                    const std::string& gtin = ValueRules::S(code, "g");
                    // A code the service names for another organisation would go onto this
                    // one's labels.
                    const JsonValue* codeOrg = code.Find("org");
                    // The digest is recomputed from the code's text, so a text that does not match
                    // its "k" is rejected. The slash is part of the comparison: a "g" of 14
                    // characters must match the first 15 of the key, so a "g" that is merely the
                    // beginning of the product number fails. An entry without "org" passes.
                    if (wire.D(key) != ValueRules::S(code, "k") ||
                        key.compare(0, gtin.size() + 1, gtin + "/") != 0 ||
                        (codeOrg != nullptr && (!codeOrg->IsString() || codeOrg->AsString() != org))) {
                        PoolWire::Invalid();
                    }
                    // Only a tag equal to Tag(true) sets the flag; an unknown tag is no error and
                    // reads as false.
                    received.push_back({text, ValueRules::S(code, "tag") == wire.Tag(true)});
                }
            }
        }
        if (const JsonValue* literals = NonEmptyArray(object, "literals")) {
            std::vector<std::string> codes;
            for (const JsonValue& literal : literals->Items()) {
                codes.push_back(literal.IsString() ? literal.AsString() : std::string());
            }
            // The question goes out as digests and product numbers; the texts of the codes follow
            // in "add" only when none was refused.
            const JsonValue exact =
                Op("exact",
                   Payload({{"job", JsonValue::String(job)},
                            {"codes", ArrayOf(codes, [&](const std::string& code) {
                                 const std::string key = HonestCodeStore::StoredKey(code);
                                 // A stored key begins with the product number and a slash, so its
                                 // first 14 characters are sent as the product.
                                 return Payload({{"k", JsonValue::String(wire.D(key))},
                                                 {"g", JsonValue::String(key.substr(0, 14))}});
                             })}}),
                   cancellation);
            // Anything but a list here could hide a refusal: a refused code must not print.
            if (PoolWire::Array(exact, "refused").Size() > 0) {
                // One refused code ends the whole job, the accepted ones included. The result
                // keeps the job id, names no shortage and has its last member set.
                Forget(station, job);
                return {job, std::nullopt, true};
            }
            // With 400 codes the chunks hold 150, 150 and 100; the minimum keeps the last one from
            // running past the end of the list.
            for (size_t at = 0; at < codes.size(); at += kCodeChunk) {
                const std::vector<std::string> chunk(
                    codes.begin() + static_cast<std::ptrdiff_t>(at),
                    codes.begin() + static_cast<std::ptrdiff_t>(std::min(codes.size(), at + kCodeChunk)));
                // Fixed codes come from a label and not from a loaded file, so the digest of the
                // constant word "earlier" stands where a file's digest would go.
                Op("add",
                   Payload({{"job", JsonValue::String(job)},
                            {"org", JsonValue::String(wire.D(owner))},
                            {"file", JsonValue::String(wire.D("earlier"))},
                            {"codes", ArrayOf(chunk, [&](const std::string& code) {
                                 const std::string key = HonestCodeStore::StoredKey(code);
                                 return Payload({{"k", JsonValue::String(wire.D(key))},
                                                 {"g", JsonValue::String(key.substr(0, 14))},
                                                 {"tag", JsonValue::String(wire.Tag(false))},
                                                 {"c", JsonValue::String(code)}});
                             })}}),
                   cancellation);
            }
            for (const std::string& code : codes) {
                // The flag is false to agree with Tag(false), under which the same codes were just
                // added to the pool.
                received.push_back({code, false});
            }
        }
        // Pool codes and fixed codes are stored in one call, after the requests above have
        // succeeded. An exception before this point leaves the job pending, with nothing of it
        // stored by this call.
        store_.StorePoolJob(station, job, owner, received);
    }
    if (PoolWire::True(object, "received")) {
        return {job, std::nullopt, false};
    }
    // The acknowledgement follows the storing: sent earlier, it could tell the service that codes
    // had arrived which a crash then lost. The flag below is written after the answer, so a crash
    // in between merely repeats the acknowledgement.
    Op("received", Payload({{"job", JsonValue::String(job)}}), cancellation);
    store_.PoolEdit(station, [&](JsonValue& pool) {
        JsonValue* pending = pool.Find("pending");
        if (pending == nullptr || !pending->IsArray()) {
            return;
        }
        for (JsonValue& item : pending->Items()) {
            // The entry is marked and stays in the list; removing it is left to Forget.
            if (item.IsObject() && TextOr(item, "job") == job) {
                item.Set("received", JsonValue::Bool(true));
            }
        }
    });
    return {job, std::nullopt, false};
}

// Removes the job from the local list and tells the service nothing. Entries that are not objects
// stay, and a missing list is left missing.
void HonestPool::Forget(const std::string& station, const std::string& job) {
    store_.PoolEdit(station, [&](JsonValue& pool) {
        JsonValue* pending = pool.Find("pending");
        if (pending != nullptr && pending->IsArray()) {
            std::erase_if(pending->Items(), [&](const JsonValue& item) {
                return item.IsObject() && TextOr(item, "job") == job;
            });
        }
    });
}

void HonestPool::CoverLiterals(const std::vector<std::string>& literals,
                               std::stop_token cancellation) {
    if (!Active()) {
        return;
    }
    const std::shared_ptr<HonestPool> pool = Default();
    std::vector<std::string> candidates;
    std::set<std::string, std::less<>> seen;
    for (const std::string& code : literals) {
        // The set is asked first, so a code repeated on the label is parsed and looked up once:
        // three equal literals give at most one candidate.
        if (!seen.insert(code).second || !HonestCodeRules::Parse(code, false) ||
            pool->Store().CanUseLiteral(code)) {
            continue;
        }
        candidates.push_back(code);
    }
    // Without this return a label whose codes are all at hand would still open the pool and record
    // an empty job.
    if (candidates.empty()) {
        return;
    }
    // A refused code stays unusable; the print meets that through the store.
    (void)pool->Prepare({}, candidates, std::move(cancellation), "");
}

// Collects the history page by page; entries carry digests as keys, so a caller compares them with
// digests and not with stored keys.
std::vector<HonestPool::PrintedCode> HonestPool::Printed(std::stop_token cancellation) {
    Opened opened;
    {
        // The lock covers only the opening. The pages are read without it, so a long history does
        // not hold up print jobs.
        OneHolderLock::Hold hold(lock_, cancellation);
        opened = Open(cancellation);
    }
    std::vector<PrintedCode> printed;
    if (!opened.Ok) {
        return printed;
    }
    const PoolWire wire(opened.Salt);
    const std::string owner = store_.Organisation();
    const std::string org = wire.D(owner);
    const std::optional<std::string> own = client_->Station();
    std::set<std::string, std::less<>> seen;
    int64_t since = 0;
    while (true) {
        const JsonValue page = Op("printed",
                                  Payload({{"since", JsonValue::Integer(since)},
                                           {"org", JsonValue::String(org)}}),
                                  cancellation);
        const JsonValue& codes = PoolWire::Array(page, "codes");
        size_t added = 0;
        for (const JsonValue& code : codes.Items()) {
            if (!code.IsObject()) {
                PoolWire::Invalid();
            }
            const std::string& key = ValueRules::S(code, "k");
            // The first entry of a key wins, and later ones, on the same page or another, are
            // skipped.
            if (seen.contains(key)) {
                continue;
            }
            PrintedCode entry;
            entry.Key = key;
            entry.Gtin = ValueRules::S(code, "g");
            entry.Job = TextOr(code, "job");
            entry.At = std::chrono::sys_time<std::chrono::milliseconds>(
                std::chrono::milliseconds(PoolWire::Integer(code, "at")));
            entry.Computer = ValueRules::S(code, "computer");
            entry.Owner = owner;
            const JsonValue* station = code.Find("station");
            // While the client has no station of its own, no entry counts as printed here.
            entry.OwnStation = own && station != nullptr && station->IsString() &&
                               station->AsString() == *own;
            entry.Serial = TextOr(code, "serial");
            seen.insert(key);
            printed.push_back(std::move(entry));
            ++added;
        }
        // A full page that brought nothing new would be asked for again and again.
        if (codes.Size() < kHistoryPage || added == 0) {
            return printed;
        }
        // The position moves by the whole page, repeated entries included: a page of 2,000 with 10
        // repeats moves it by 2,000, not by 1,990, since it counts the service's entries and not
        // the ones kept.
        since += static_cast<int64_t>(codes.Size());
    }
}

// Asks the service first and touches the store last, so a refusal or a failed request leaves the
// local file in place.
bool HonestPool::RemoveFile(const HonestFile& file, bool confirmed, std::stop_token cancellation) {
    OneHolderLock::Hold hold(lock_, cancellation);
    if (file.Owner() != store_.Organisation()) {
        throw InvalidDataError(kChanged);
    }
    // Files marked as test never reach the service; a file without the mark counts as a real one.
    if (!file.Test.value_or(false)) {
        const Opened opened = Open(cancellation);
        if (opened.Ok) {
            // The upload goes first, so the service decides about the file with the store's free
            // codes already handed over.
            Upload(opened.Station, opened.Salt, cancellation);
            const PoolWire wire(opened.Salt);
            const JsonValue answer = Op("remove",
                                        Payload({{"org", JsonValue::String(wire.D(file.Owner()))},
                                                 {"file", JsonValue::String(wire.D(file.Id))},
                                                 {"confirmed", JsonValue::Bool(confirmed)}}),
                                        cancellation);
            // The caller is expected to ask the user and call again with the confirmation set.
            if (PoolWire::True(answer, "confirm")) {
                return false;
            }
        }
    }
    return store_.RemoveLoadedFile(file, confirmed);
}

}  // namespace daduz
