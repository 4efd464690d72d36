// The pool itself: its default object and periodic pass, opening (binding, the first
// adoption, the upload), the reports sent back, draining and the hand-back before sign-out.
// The print jobs, the history and the removal of code files are in HonestPoolJobs.cpp.
#include "marking/HonestPool.h"

#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/FaultHook.h"
#include "core/base/Guid.h"
#include "core/base/Task.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "marking/PoolWire.h"

namespace daduz {

namespace {

// One flag for the whole process, not one for each pool: Tick sets it to 1 with an atomic exchange
// and the posted work puts it back to 0, so two callers cannot both start a pass even when Default
// changes its pool between them.
std::atomic<int> running{0};
// Guards defaultPool alone, for the check and the replacement in Default and for the reset in
// tests. The work done with a pool runs outside it, on a shared_ptr of its own.
std::mutex defaultLock;
std::shared_ptr<HonestPool> defaultPool;

// Runs `work`, dropping the failures a pass or a hand-back expects: the service's and the
// network's, the store's and the data's, a cancellation. Others go on.
template <class F>
void Expected(F&& work) {
    // A failure leaves `work` at the step that threw and nothing here retries it; what was
    // recorded before that step stays recorded. What is not listed passes through to the caller:
    // Tick hands it to FaultHook, BeforeSignOut carries it in its promise.
    try {
        work();
    } catch (const IoError&) {  // WorkspaceFailure and AccessError among them
    } catch (const InvalidDataError&) {
    } catch (const PraloError&) {
    } catch (const OperationCancelled&) {
    } catch (const JsonFormatError&) {
    }
}

// The chunks of `items`, `size` at a time, in order.
template <class T>
std::vector<std::vector<T>> Chunks(const std::vector<T>& items, size_t size) {
    std::vector<std::vector<T>> chunks;
    // `size` must be above zero, or `at` would not advance. Five items by two give 2, 2 and 1, the
    // last end clipped by std::min; no items give no chunks, so the callers then send no request.
    for (size_t at = 0; at < items.size(); at += size) {
        chunks.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(at),
                            items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), at + size)));
    }
    return chunks;
}

// Groups in the order of their first member.
template <class T, class K>
std::vector<std::vector<T>> GroupBy(const std::vector<T>& items, K key) {
    std::vector<std::vector<T>> groups;
    // Maps a key to its position in `groups`, so the map's sorting does not show in the result:
    // keys b, a, b give the groups {b, b} and {a}. The items.front() inside decltype is not
    // evaluated, so an empty list is fine here.
    std::map<decltype(key(items.front())), size_t> index;
    for (const T& item : items) {
        const auto k = key(item);
        auto found = index.find(k);
        if (found == index.end()) {
            found = index.emplace(k, groups.size()).first;
            groups.emplace_back();
        }
        groups[found->second].push_back(item);
    }
    return groups;
}

// Absent and not a string both read as empty text, which callers use as "not set": an empty
// "drain" means no drain is under way, an empty "job" a return that belongs to no job.
std::string TextOr(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    return value != nullptr && value->IsString() ? value->AsString() : std::string();
}

// The reports of "unsent" of the given types, each a copy.
std::vector<JsonValue> Reports(const JsonValue& snapshot, std::initializer_list<std::string_view> types) {
    // Copies, because the snapshot they come from is only a picture of the store: the flushes
    // change the stored "unsent" while they are still walking this list.
    std::vector<JsonValue> reports;
    const JsonValue* unsent = snapshot.Find("unsent");
    if (unsent == nullptr || !unsent->IsArray()) {
        return reports;
    }
    for (const JsonValue& report : unsent->Items()) {
        if (!report.IsObject()) {
            continue;
        }
        const std::string type = TextOr(report, "type");
        for (const std::string_view wanted : types) {
            if (type == wanted) {
                reports.push_back(report);
                break;
            }
        }
    }
    return reports;
}

// The ids of one chunk, taken so that just the reports that were sent are struck from the store
// afterwards. std::less<> permits lookups by other string types.
std::set<std::string, std::less<>> Ids(const std::vector<JsonValue>& reports) {
    std::set<std::string, std::less<>> ids;
    for (const JsonValue& report : reports) {
        ids.insert(ValueRules::S(report, "id"));
    }
    return ids;
}

// A products array as the store's product list reads it, and its position.
bool ValidCounts(const JsonValue& products) {
    // The caller has already made sure that this is an array; an empty one passes. A single bad
    // item refuses the whole list, so half-read counts are not stored.
    for (const JsonValue& item : products.Items()) {
        if (!item.IsObject()) {
            return false;
        }
        for (const char* key : {"org", "g", "tag"}) {
            const JsonValue* text = item.Find(key);
            if (text == nullptr || !text->IsString()) {
                return false;
            }
        }
        for (const char* key : {"free", "issued"}) {
            const JsonValue* number = item.Find(key);
            const std::optional<int64_t> n =
                number != nullptr && number->IsNumber() ? number->ToInt64() : std::nullopt;
            // The range is 0 to INT32_MAX inclusive: 2147483647 passes and 2147483648 is refused,
            // as is a number for which ToInt64 gives no value.
            if (!n || *n < 0 || *n > INT32_MAX) {
                return false;
            }
        }
    }
    return true;
}

// The numbering's pool service while the program works with the maker's server.
class DefaultService final : public HonestPoolService {
  public:
    JobResult Prepare(const std::vector<Item>& needs, const std::vector<std::string>& literals,
                      std::stop_token cancellation, const std::string& jobId) override {
        // Default is asked on each call instead of once at registration, so the numbering follows
        // when the store's path changes.
        return HonestPool::Default()->Prepare(needs, literals, std::move(cancellation), jobId);
    }
};

}  // namespace

HonestPool::HonestPool(HonestCodeStore store)
    : HonestPool(store, std::make_shared<WorkspaceClient>(store)) {}

HonestPool::HonestPool(HonestCodeStore store, std::shared_ptr<WorkspaceClient> client)
    : store_(std::move(store)), client_(std::move(client)) {}

std::shared_ptr<HonestPool> HonestPool::Default() {
    const std::string path = Paths::At(HonestCodeStore::kRelativePath);
    std::lock_guard guard(defaultLock);
    // The pool is tied to the path it was made for. When Paths gives another one, a new pool
    // replaces it, while work that still holds the old shared_ptr finishes on the old store.
    if (!defaultPool || defaultPool->Store().Path() != path) {
        defaultPool = std::make_shared<HonestPool>(HonestCodeStore(path));
    }
    return defaultPool;
}

void HonestPool::ResetDefaultForTesting() {
    std::lock_guard guard(defaultLock);
    defaultPool.reset();
}

bool HonestPool::Active() { return Default()->Store().Pooled(); }

void HonestPool::UseAsNumberingPool() {
    // Made once and not deleted, so the registered pointer stays valid to the end of the process,
    // static destruction included; calling this again registers the same object.
    static DefaultService* const service = new DefaultService;
    HonestPoolService::SetDefault(service);
}

bool HonestPool::Ticking() { return running.load() != 0; }

void HonestPool::Tick(bool withChanges) {
    if (running.exchange(1) != 0) {
        return;  // one pass at a time; this request is dropped, not queued
    }
    std::shared_ptr<HonestPool> pool;
    try {
        pool = Default();
    } catch (...) {
        // The flag is already taken and no work will be posted to release it. Without this line
        // one failed Default would stop the passes until a restart.
        running = 0;
        FaultHook::Report(std::current_exception(), "shared code pool");
        return;
    }
    // The work owns a reference to the pool, so a change or reset of the default while it waits in
    // the queue or runs does not destroy the object under it.
    Executor::Pool().Post([pool = std::move(pool), withChanges] {
        try {
            Expected([&] {
                // Retention comes first and inside the same Expected, so an expected failure in it
                // skips the exchange of this pass too. The empty stop token below means that a
                // periodic pass is not cancelled from here.
                pool->Store().MaintainRetention();
                pool->Synchronize(withChanges, {});
            });
        } catch (...) {
            FaultHook::Report(std::current_exception(), "shared code pool");
        }
        // Reached after a failure as well, since both kinds of failure are caught above; only now
        // can the next Tick start a pass.
        running = 0;
    });
}

// Sends one operation as a list of one and gives back a copy of its result: kind "adopt" goes out
// with the type "pool.adopt". Each call makes a new id, so sending the same payload again is a new
// operation; what has to survive a repeat, such as the drain's job, must be in the payload itself.
JsonValue HonestPool::Op(std::string_view kind, JsonValue payload, std::stop_token cancellation) {
    payload.Set("type", JsonValue::String("pool." + std::string(kind)));
    payload.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    JsonValue ops = JsonValue::MakeArray();
    ops.Push(std::move(payload));
    const JsonValue answer = client_->Ops("pool", ops, cancellation);
    const JsonValue* results = answer.Find("results");
    // The first result must be there and be an object, because callers read its members straight
    // away.
    if (results == nullptr || !results->IsArray() || results->Size() == 0 ||
        !(*results)[0].IsObject()) {
        PoolWire::Invalid();
    }
    return (*results)[0];
}

HonestPool::Opened HonestPool::Open(std::stop_token cancellation) {
    // Having no session is not a failure: an empty Opened goes back, and Synchronize goes on only
    // when Ok is set.
    if (!client_->Session(cancellation)) {
        return {};
    }
    const std::optional<JsonValue> workspace = client_->Workspace();
    if (!workspace) {
        // The code below reads *workspace without another check, so it relies on Invalid not
        // returning.
        PoolWire::Invalid();
    }
    const std::optional<JsonValue> snapshot = store_.PoolSnapshot();
    if (!snapshot || !snapshot->IsObject()) {
        throw Failure("STATION_MOVED");
    }
    const std::string station = ValueRules::S(*snapshot, "station");
    // A salt that is not base64url fails here, before the store is bound to it.
    const PoolWire wire(ValueRules::S(*workspace, "salt"));
    // BindPool is called only when something differs, which spares a store already bound to this
    // workspace the write on each pass.
    if (!BoundTo(*snapshot, *workspace)) {
        store_.BindPool(station, *workspace);
    }
    // The snapshot is read again because BindPool may just have changed it; the one above would
    // show the state before binding.
    if (!PoolWire::True(store_.PoolSnapshot().value_or(JsonValue()), "adopted")) {
        // First adoption: the keys of the used codes go first, in chunks, and then the free codes
        // through Upload. Keys and owners pass through wire.D and the remark through wire.Tag,
        // while the GTIN goes as it is.
        const std::vector<HonestCodeStore::PoolEntry> used = store_.PoolEntries(true);
        for (const auto& chunk : Chunks(used, kAdoptChunk)) {
            JsonValue payload = JsonValue::MakeObject();
            payload.Set("keys", ArrayOf(chunk, [&](const HonestCodeStore::PoolEntry& e) {
                            JsonValue key = JsonValue::MakeObject();
                            key.Set("k", JsonValue::String(wire.D(e.Key)));
                            key.Set("g", JsonValue::String(e.Gtin));
                            key.Set("org", JsonValue::String(wire.D(e.Owner)));
                            key.Set("tag", JsonValue::String(wire.Tag(e.Remark)));
                            return key;
                        }));
            Op("adopt", std::move(payload), cancellation);
        }
        Upload(station, wire.Salt(), cancellation);
        // An adopt with an empty list goes last, even when there were no used codes. "adopted" is
        // stored only after its answer, so a failure anywhere in this block makes the next Open
        // start the adoption again from the used keys.
        JsonValue done = JsonValue::MakeObject();
        done.Set("keys", JsonValue::MakeArray());
        Op("adopt", std::move(done), cancellation);
        store_.PoolEdit(station, [](JsonValue& pool) { pool.Set("adopted", JsonValue::Bool(true)); });
    }
    return {true, station, wire.Salt()};
}

// Answers two questions in one reading under the store's lock: is there a free code taken from the
// pool that might be due back, and is there a free code outside it that might be uploaded.
// Synchronize and Upload use the answers to skip dearer store calls.
HonestPool::Held HonestPool::Scan() const {
    return store_.WithLock([&] {
        Held held;
        for (const HonestCodeProduct& product : store_.Read(false)->Products) {
            for (const HonestCodeEntry& e : product.Entries()) {
                if (e.Removed || e.Test || e.State != HonestCodeState::Free) {
                    continue;
                }
                held.Taken = held.Taken || e.Pool == HonestPoolMark::Taken;
                // A code outside the pool that is in conflict sets neither flag; if only such
                // codes are left, Upload ends before it builds its list.
                held.Out = held.Out || (e.Pool == HonestPoolMark::Out && !e.Conflict);
            }
        }
        return held;
    });
}

bool HonestPool::BoundTo(const JsonValue& snapshot, const JsonValue& workspace) {
    // What BindPool leaves as it is: pool mode on, the same workspace, salt and epoch.
    const JsonValue* active = snapshot.Find("active");
    const JsonValue* epoch = snapshot.Find("epoch");
    const JsonValue* theirs = workspace.Find("epoch");
    // An absent or null "active" counts as on; false or a value of another type does not. TextOr
    // and ToInt64 would make two missing values look equal, so the salt must be present, the
    // workspace id must not be empty and the epoch must hold a value before the comparisons count.
    return (active == nullptr || active->IsNull() || (active->IsBool() && active->AsBool())) &&
           snapshot.Contains("salt") && TextOr(snapshot, "salt") == TextOr(workspace, "salt") &&
           !TextOr(snapshot, "workspace").empty() &&
           TextOr(snapshot, "workspace") == TextOr(workspace, "id") && epoch != nullptr &&
           theirs != nullptr && epoch->IsNumber() && theirs->IsNumber() &&
           epoch->ToInt64().has_value() && epoch->ToInt64() == theirs->ToInt64();
}

void HonestPool::Upload(const std::string& station, const std::string& salt,
                        std::stop_token cancellation) {
    if (!Scan().Out) {
        return;  // nothing to give: the list of files and codes is not built
    }
    const PoolWire wire(salt);
    const std::vector<HonestCodeStore::PoolEntry> free = store_.PoolEntries(false);
    if (free.empty()) {
        return;
    }
    // One "add" names a single owner and file, so the codes are split by that pair before they are
    // cut into chunks: two files of one owner never share a request.
    const auto groups = GroupBy(free, [](const HonestCodeStore::PoolEntry& e) {
        return std::make_pair(e.Owner, e.File);
    });
    for (const auto& group : groups) {
        const std::string org = wire.D(group.front().Owner);
        const std::string file = wire.D(group.front().File);
        for (const auto& chunk : Chunks(group, kCodeChunk)) {
            JsonValue payload = JsonValue::MakeObject();
            payload.Set("org", JsonValue::String(org));
            payload.Set("file", JsonValue::String(file));
            payload.Set("codes", ArrayOf(chunk, [&](const HonestCodeStore::PoolEntry& e) {
                            JsonValue code = JsonValue::MakeObject();
                            code.Set("g", JsonValue::String(e.Gtin));
                            code.Set("k", JsonValue::String(wire.D(e.Key)));
                            code.Set("tag", JsonValue::String(wire.Tag(e.Remark)));
                            // The full text of the code travels here, beside the key that went
                            // through wire.D, since the pool must be able to hand the code out
                            // again.
                            code.Set("c", JsonValue::String(e.Text));
                            return code;
                        }));
            // If this throws, the chunk stays unrecorded and a later upload offers it again; the
            // chunks before it are already recorded.
            Op("add", std::move(payload), cancellation);
            // Recorded before the next chunk goes: these codes now live in the pool.
            store_.Uploaded(station, chunk);
        }
    }
}

void HonestPool::Synchronize(bool withChanges, std::stop_token cancellation) {
    // Held for the whole pass, network exchanges included, so a Drain on the same pool cannot run
    // between its steps.
    OneHolderLock::Hold hold(lock_, cancellation);
    const Opened opened = Open(cancellation);
    if (!opened.Ok) {
        return;
    }
    // A drain cut short holds the pool's codes under its job, here and nowhere else: the
    // pass brings them home as the drain would have.
    if (const std::optional<JsonValue> started = store_.PoolSnapshot();
        started && !TextOr(*started, "drain").empty()) {
        DrainLocked(opened.Station, opened.Salt, TextOr(*started, "drain"), cancellation);
        return;
    }
    // Printed codes are reported before returns, as in DrainLocked.
    FlushPrinted(opened.Station, opened.Salt, cancellation);
    // Each store call below rewrites the whole store when it changes something, and reads it
    // for writing when called: a pass with nothing to do asks the shared snapshot first.
    if (Scan().Taken) {
        // Queues only; the FlushReturns right after sends what was queued, so a return made due
        // here leaves in the same pass. kReturnAge keeps back codes that were taken recently,
        // where a drain passes zero.
        store_.QueueUnusedPoolReturns(opened.Station, kReturnAge);
    }
    FlushReturns(opened.Station, opened.Salt, cancellation);
    // Read again, as the flushes above have changed the store. The loop walks this copy, so
    // Recover can write to the store without disturbing the iteration.
    const std::optional<JsonValue> snapshot = store_.PoolSnapshot();
    bool pendingJobs = false;
    if (snapshot) {
        if (const JsonValue* pending = snapshot->Find("pending");
            pending != nullptr && pending->IsArray()) {
            for (const JsonValue& job : pending->Items()) {
                Recover(opened.Station, opened.Salt, job, cancellation);
                pendingJobs = true;
            }
        }
    }
    // Comes after the loop, so that no job is forgotten before Recover has dealt with it; if one
    // Recover throws, this step is left to a later pass.
    if (pendingJobs) {
        store_.ForgetSettledPoolJobs(opened.Station);
    }
    Upload(opened.Station, opened.Salt, cancellation);
    if (withChanges) {
        Changes(opened.Station, snapshot, cancellation);
    }
}

void HonestPool::Changes(const std::string& station, const std::optional<JsonValue>& snapshot,
                         std::stop_token cancellation) {
    const JsonValue* held = snapshot ? snapshot->Find("seq") : nullptr;
    // -1 stands for "no position held yet". As it is below any position from zero up, the first
    // answer passes the check for an older position.
    const int64_t known = held != nullptr && held->IsNumber() ? held->ToInt64().value_or(-1) : -1;
    const JsonValue answer = client_->Changes("pool", known, cancellation);
    const JsonValue* products = answer.Find("products");
    if (products == nullptr || !products->IsArray()) {
        return;
    }
    const int64_t seq = PoolWire::Integer(answer, "seq");
    // The product list reads these counts on every call: a malformed one, or a position
    // older than the one held, is refused whole.
    if (!ValidCounts(*products) || seq < known) {
        PoolWire::Invalid();
    }
    if (snapshot) {
        const JsonValue* counts = snapshot->Find("counts");
        if (counts != nullptr && *counts == *products && known == seq) {
            return;  // nothing new: the store is not even read for writing
        }
    }
    store_.PoolWrite(station, [&](HonestCodeStore::Data&, JsonValue& pool) {
        // Compared once more against the stored values, because the snapshot was taken before the
        // exchange and the store may have moved on since.
        const JsonValue* counts = pool.Find("counts");
        const JsonValue* position = pool.Find("seq");
        if (counts != nullptr && *counts == *products && position != nullptr &&
            position->IsNumber() && position->ToInt64() == seq) {
            return false;  // nothing new: the file stays as it is
        }
        // Counts and position are set in one write, so the held position always describes the held
        // counts.
        pool.Set("counts", *products);
        pool.Set("seq", JsonValue::Integer(seq));
        return true;
    });
}

void HonestPool::FlushPrinted(const std::string& station, const std::string& salt,
                              std::stop_token cancellation) {
    const std::optional<JsonValue> snapshot = store_.PoolSnapshot();
    if (!snapshot) {
        return;
    }
    const std::vector<JsonValue> reports = Reports(*snapshot, {"spend", "adopt"});
    if (reports.empty()) {
        return;
    }
    const PoolWire wire(salt);
    const std::map<std::string, std::string> layouts = store_.PrintedLayouts();
    // An operation has one type, so "spend" and "adopt" reports go in separate requests, and the
    // report's type serves directly as the operation's kind.
    for (const auto& group : GroupBy(reports, [](const JsonValue& r) { return TextOr(r, "type"); })) {
        const std::string kind = TextOr(group.front(), "type");
        for (const auto& chunk : Chunks(group, kReportChunk)) {
            JsonValue payload = JsonValue::MakeObject();
            payload.Set("keys", ArrayOf(chunk, [&](const JsonValue& report) {
                            const std::string& key = ValueRules::S(report, "key");
                            if (kind == "adopt") {
                                JsonValue item = JsonValue::MakeObject();
                                item.Set("k", JsonValue::String(wire.D(key)));
                                // The first 14 characters of the key are its GTIN, sent in the
                                // clear beside the converted key.
                                item.Set("g", JsonValue::String(key.substr(0, 14)));
                                item.Set("org", JsonValue::String(wire.D(ValueRules::S(report, "owner"))));
                                item.Set("tag", JsonValue::String(wire.Tag(PoolWire::True(report, "remark"))));
                                return item;
                            }
                            const auto layout = layouts.find(key);
                            // A printed code without a known layout goes as a bare string and one
                            // with a layout as an object, so a single "keys" array can mix both
                            // forms.
                            if (layout == layouts.end()) {
                                return JsonValue::String(wire.D(key));
                            }
                            JsonValue item = JsonValue::MakeObject();
                            item.Set("k", JsonValue::String(wire.D(key)));
                            item.Set("layout", JsonValue::String(layout->second));
                            return item;
                        }));
            const auto ids = Ids(chunk);
            Op(kind, std::move(payload), cancellation);
            // Only after the answer: if Op throws, the reports stay in "unsent" for the next
            // flush. They are struck by id and not by position, since reports may have been added
            // during the exchange; an entry without a text id is left alone.
            store_.PoolEdit(station, [&](JsonValue& pool) {
                JsonValue* unsent = pool.Find("unsent");
                if (unsent == nullptr || !unsent->IsArray()) {
                    return;
                }
                auto& items = unsent->Items();
                std::erase_if(items, [&](const JsonValue& report) {
                    const JsonValue* id = report.IsObject() ? report.Find("id") : nullptr;
                    return id != nullptr && id->IsString() && ids.contains(id->AsString());
                });
            });
        }
    }
}

void HonestPool::FlushReturns(const std::string& station, const std::string& salt,
                              std::stop_token cancellation) {
    const std::optional<JsonValue> snapshot = store_.PoolSnapshot();
    if (!snapshot) {
        return;
    }
    const std::vector<JsonValue> reports = Reports(*snapshot, {"return"});
    if (reports.empty()) {
        return;
    }
    const PoolWire wire(salt);
    // A "return" names the job the codes were taken under, so reports of different jobs cannot
    // share a request.
    for (const auto& group : GroupBy(reports, [](const JsonValue& r) { return TextOr(r, "job"); })) {
        const std::string job = TextOr(group.front(), "job");
        for (const auto& chunk : Chunks(group, kCodeChunk)) {
            // Returns without a job are not sent at all; they are only settled in the store below.
            if (!job.empty()) {
                JsonValue payload = JsonValue::MakeObject();
                payload.Set("job", JsonValue::String(job));
                payload.Set("codes", ArrayOf(chunk, [&](const JsonValue& report) {
                                const std::string& key = ValueRules::S(report, "key");
                                JsonValue code = JsonValue::MakeObject();
                                code.Set("k", JsonValue::String(wire.D(key)));
                                code.Set("g", JsonValue::String(key.substr(0, 14)));
                                code.Set("tag", JsonValue::String(wire.Tag(PoolWire::True(report, "remark"))));
                                code.Set("c", JsonValue::String(ValueRules::S(report, "c")));
                                return code;
                            }));
                Op("return", std::move(payload), cancellation);
            }
            // For returns that were sent this follows the answer, so a failed chunk stays queued
            // while the chunks before it are settled.
            store_.PoolReturned(station, Ids(chunk));
        }
    }
}

// How many more entries the store can take. Used, test and conflicting entries count as well; only
// removed ones do not.
size_t HonestPool::Room() const {
    return store_.WithLock([&] {
        const auto data = store_.Read(false);
        size_t entries = 0;
        for (const HonestCodeProduct& product : data->Products) {
            for (const HonestCodeEntry& e : product.Entries()) {
                entries += e.Removed ? 0 : 1;
            }
        }
        // The subtraction is unsigned, so a store already past the limit must give 0 here;
        // otherwise the result would wrap to a huge number and let any total through in
        // DrainLocked.
        return entries < HonestCodeStore::kMaxCodes ? HonestCodeStore::kMaxCodes - entries : 0;
    });
}

// Brings the pool's codes home. It does not go through Open, so nothing is bound, adopted or
// uploaded on the way; without a session or a snapshot it ends quietly.
void HonestPool::Drain(std::stop_token cancellation) {
    OneHolderLock::Hold hold(lock_, cancellation);
    if (!client_->Session(cancellation)) {
        return;
    }
    const std::optional<JsonValue> snapshot = store_.PoolSnapshot();
    if (!snapshot || !snapshot->IsObject()) {
        return;
    }
    const std::optional<JsonValue> workspace = client_->Workspace();
    if (!workspace) {
        PoolWire::Invalid();
    }
    // The salt is the workspace's current one, not the stored one. An empty "drain" makes
    // DrainLocked start a new job, any other value resumes that job.
    DrainLocked(ValueRules::S(*snapshot, "station"), ValueRules::S(*workspace, "salt"),
                TextOr(*snapshot, "drain"), cancellation);
}

// The caller must hold lock_; Synchronize and Drain both take it before they come here.
void HonestPool::DrainLocked(const std::string& station, const std::string& salt,
                             std::string job, std::stop_token cancellation) {
    const PoolWire wire(salt);
    FlushPrinted(station, wire.Salt(), cancellation);
    // Age zero: unused codes go back however recently they were taken, and both flushes are done
    // before takeAll is asked.
    store_.QueueUnusedPoolReturns(station, std::chrono::milliseconds(0));
    FlushReturns(station, wire.Salt(), cancellation);
    // Kept in the store before it is used: an interrupted drain asks for the same job.
    if (job.empty()) {
        job = Guid::New().Hyphenated();
        store_.PoolEdit(station, [&](JsonValue& pool) { pool.Set("drain", JsonValue::String(job)); });
    }
    JsonValue take = JsonValue::MakeObject();
    take.Set("job", JsonValue::String(job));
    const int64_t total = PoolWire::Integer(Op("takeAll", std::move(take), cancellation), "total");
    // A total the store cannot take would be fetched page after page to no end.
    if (total < 0 || static_cast<uint64_t>(total) > Room()) {
        PoolWire::Invalid();
    }
    std::vector<HonestCodeStore::DrainedCode> received;
    // "from" is the number of codes already received: a total of 250 in pages of 100, 100 and 50
    // asks from 0, 100 and 200. A total of 0 fetches nothing and still goes through the closing
    // steps.
    while (static_cast<int64_t>(received.size()) < total) {
        JsonValue fetch = JsonValue::MakeObject();
        fetch.Set("job", JsonValue::String(job));
        fetch.Set("from", JsonValue::Integer(static_cast<int64_t>(received.size())));
        const JsonValue page = Op("fetch", std::move(fetch), cancellation);
        const JsonValue& codes = PoolWire::Array(page, "codes");
        // An empty page would repeat the same request for ever, and one that runs past the total
        // would bring more codes than Room was checked for.
        if (codes.Size() == 0 || static_cast<int64_t>(received.size() + codes.Size()) > total) {
            PoolWire::Invalid();
        }
        for (const JsonValue& code : codes.Items()) {
            if (!code.IsObject()) {
                PoolWire::Invalid();
            }
            const std::string& text = ValueRules::S(code, "c");
            // The key is worked out again from the text and must match the one sent with it, so a
            // code cannot be stored under a key that belongs to another.
            if (wire.D(HonestCodeStore::StoredKey(text)) != ValueRules::S(code, "k")) {
                PoolWire::Invalid();
            }
            received.push_back({text, ValueRules::S(code, "org"),
                                ValueRules::S(code, "tag") == wire.Tag(true)});
        }
    }
    // The codes are gathered in memory and stored in one call, and only then is "received" sent. A
    // failure while fetching therefore stores none of them, and the server does not hear that they
    // arrived before they are kept here.
    store_.DrainPool(station, wire.Salt(), received);
    JsonValue done = JsonValue::MakeObject();
    done.Set("job", JsonValue::String(job));
    Op("received", std::move(done), cancellation);
    // Last of all, after the server has answered "received"; a failure before this point leaves
    // the fallback undone.
    store_.PoolLocalFallback();
}

// Hands unused codes and pending reports back on a worker thread, while the caller waits no longer
// than kSignOutLimit.
void HonestPool::BeforeSignOut() {
    std::stop_source limit;
    // Shared with the work, which may outlive this call after a timeout. For the same reason the
    // path and the stop token are captured by value; the token stays usable after `limit` is gone.
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    const std::string path = Paths::At(HonestCodeStore::kRelativePath);
    Executor::Pool().Post([finished, path, cancellation = limit.get_token()] {
        try {
            Expected([&] {
                const HonestCodeStore store(path);
                const std::optional<JsonValue> snapshot = store.PoolSnapshot();
                if (!snapshot || !snapshot->IsObject()) {
                    return;
                }
                const std::optional<WorkspaceIdentity::Identity> identity =
                    WorkspaceIdentity::Device().Get();
                // The store must belong to the workspace this device is signed in to; otherwise
                // its codes would be reported to a workspace they did not come from.
                if (!identity || TextOr(*snapshot, "workspace") != identity->Workspace) {
                    return;
                }
                // The flushes are called directly on a pool made for this work, without Open, so
                // the station and salt come from the stored snapshot and nothing is bound or
                // uploaded during sign-out.
                HonestPool pool(store);
                const std::string& station = ValueRules::S(*snapshot, "station");
                const std::string& salt = ValueRules::S(*snapshot, "salt");
                store.QueueUnusedPoolReturns(station, std::chrono::milliseconds(0));
                pool.FlushPrinted(station, salt, cancellation);
                pool.FlushReturns(station, salt, cancellation);
            });
            // Reached on the early returns and after the failures that Expected drops, so in those
            // cases sign-out simply goes on.
            finished->set_value();
        } catch (...) {
            finished->set_exception(std::current_exception());
        }
    });
    if (done.wait_for(kSignOutLimit) != std::future_status::ready) {
        limit.request_stop();  // the work ends at its next exchange; nobody waits for it
        return;
    }
    // Rethrows in the caller's thread what Expected let through; after a timeout such a failure is
    // not seen here.
    done.get();
}

}  // namespace daduz
