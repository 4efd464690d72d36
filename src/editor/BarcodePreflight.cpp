#include "editor/BarcodePreflight.h"

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "codes/FieldCounterStore.h"
#include "core/culture/PrintClock.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentFields.h"
#include "core/document/DocumentValues.h"
#include "render/build/BarcodePolicy.h"
#include "render/build/BarcodeVisibleContent.h"
#include "render/build/SceneBuilder.h"
#include "render/build/SceneQuality.h"

namespace daduz {

namespace {

// One shaper's last answer, by its document and resolution; its own lock. The document is
// kept, not its digest: a run's labels differ from the first members on, so comparing them
// ends at once, where a digest wrote and hashed every label whole.
struct Entry {
    std::mutex lock;
    std::optional<JsonValue> document;
    int32_t dpi = 0;
    std::optional<std::string> only;
    std::vector<BarcodeIssue> issues;
};

// The cache by shaper. A shaper is not shared-owned, so its entry cannot expire with it:
// owners forget it on disposal, and only the most recent shapers are kept meanwhile.
constexpr size_t kShapers = 16;
std::mutex gCacheLock;
std::list<std::pair<const TextShaper*, std::shared_ptr<Entry>>> gCache;
std::atomic<int64_t> gComputed{0};

// Counts the shapers forgotten, so that a thread's remembered entry of a forgotten one is
// not taken again.
std::atomic<uint64_t> gForgotten{0};

std::shared_ptr<Entry> EntryOf(const TextShaper* shaper) {
    // The entry this thread asked for last: drawing threads each keep to their own shaper,
    // and all of them taking the one lock for every label waited on each other there.
    thread_local const TextShaper* lastShaper = nullptr;
    thread_local std::weak_ptr<Entry> lastEntry;
    thread_local uint64_t lastForgotten = 0;
    const uint64_t forgotten = gForgotten.load(std::memory_order_acquire);
    if (shaper == lastShaper && forgotten == lastForgotten)
        if (std::shared_ptr<Entry> entry = lastEntry.lock())
            return entry;
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard guard(gCacheLock);
        for (auto it = gCache.begin(); it != gCache.end() && !entry; ++it) {
            if (it->first == shaper) {
                gCache.splice(gCache.begin(), gCache, it);
                entry = gCache.front().second;
            }
        }
        if (!entry) {
            gCache.emplace_front(shaper, std::make_shared<Entry>());
            if (gCache.size() > kShapers) {
                gCache.pop_back();
            }
            entry = gCache.front().second;
        }
    }
    lastShaper = shaper;
    lastEntry = entry;
    lastForgotten = forgotten;
    return entry;
}

bool HasVisibleBarcode(const JsonValue& document) {
    const JsonValue* elements = document.IsObject() ? document.Find("elements") : nullptr;
    if (!elements || !elements->IsArray()) {
        return false;
    }
    for (const JsonValue& e : elements->Items()) {
        const JsonValue* kind = e.IsObject() ? e.Find("kind") : nullptr;
        if (kind && kind->IsString() && DocumentValues::IsBarcodeKind(kind->AsString()) &&
            !AuthoringValues::Flag(e, "hidden", false)) {
            return true;
        }
    }
    return false;
}

// The numbers the counters show now; a data root or store that cannot be read shows each
// counter's start, as the store's own reading does.
DocumentFields::CounterSupplier Counters() {
    std::shared_ptr<FieldCounterStore> store;
    try {
        store = std::make_shared<FieldCounterStore>(FieldCounterStore::Default());
    } catch (const std::exception&) {
    }
    return [store](const JsonValue& variable) {
        return store ? store->Shown(variable) : DocumentFields::Start(variable);
    };
}

}  // namespace

std::vector<BarcodeIssue> BarcodePreflight::Issues(const JsonValue& document, int32_t dpi,
                                                   TextShaper* shaper, const std::optional<std::string>& only) {
    // The clock and the counter store only for a label with fields left: a print's labels
    // come with theirs filled, and every label read the zone and the store here.
    const std::optional<JsonValue> resolved =
        DocumentFields::Resolves(document)
            ? DocumentFields::Resolve(document, PrintClock::Now(), Counters())
            : std::nullopt;
    const JsonValue& doc = resolved ? *resolved : document;
    if (!HasVisibleBarcode(doc)) {
        return {};
    }
    if (shaper == nullptr) {
        TextShaper temporary;
        struct Release {
            TextShaper& shaper;
            ~Release() {
                Forget(&shaper);
                shaper.Dispose();
            }
        } release{temporary};
        return Issues(document, dpi, &temporary, only);
    }
    const std::shared_ptr<Entry> entry = EntryOf(shaper);
    std::lock_guard guard(entry->lock);
    if (entry->document && entry->dpi == dpi && entry->only == only && *entry->document == doc) {
        return entry->issues;
    }
    BarcodeVisibleContent content(doc, shaper);
    struct Release {
        BarcodeVisibleContent& content;
        ~Release() { content.Dispose(); }
    } release{content};
    std::vector<BarcodeIssue> issues = SceneQuality::Issues(
        doc, dpi, shaper->Engine(), &content, BarcodePolicy::Title, SceneBuilder::NewBudget, only);
    ++gComputed;
    entry->document = doc;
    entry->dpi = dpi;
    entry->only = only;
    entry->issues = issues;
    return issues;
}

void BarcodePreflight::Forget(const TextShaper* shaper) {
    std::lock_guard guard(gCacheLock);
    gCache.remove_if([&](const auto& item) { return item.first == shaper; });
    gForgotten.fetch_add(1, std::memory_order_acq_rel);
}

int64_t BarcodePreflight::Computed() {
    return gComputed.load();
}

}  // namespace daduz
