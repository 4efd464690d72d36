#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// Costs shared by every history, outside the template.
class HistoryCosts {
  public:
    static constexpr size_t kMaxEntries = 128;
    static constexpr int64_t kMaxBytes = 67'108'864;

    // 2 bytes per UTF-16 code unit of the string.
    static int64_t Cost(const std::string& payload);
    // The invalid-operation error of Pop and Peek on an empty history.
    [[noreturn]] static void Empty();
    // a + b, held at the largest value instead of overflowing (both are not negative).
    static int64_t Add(int64_t a, int64_t b) {
        return a > std::numeric_limits<int64_t>::max() - b ? std::numeric_limits<int64_t>::max()
                                                           : a + b;
    }
};

// The stack of earlier states behind undo and redo: whole snapshots, newest on top,
// bounded by count and by an estimate of their memory. Large strings that many snapshots
// share (the pictures of a label) are charged once however many snapshots hold them:
// payloads are told apart by identity (the same string object), never by content.
template <class T>
class BoundedHistory {
  public:
    static constexpr size_t kMaxEntries = HistoryCosts::kMaxEntries;
    static constexpr int64_t kMaxBytes = HistoryCosts::kMaxBytes;

    // The estimated own size of a snapshot in bytes, payloads excluded.
    using CostFunction = std::function<int64_t(const T&)>;
    // The large shared strings a snapshot holds.
    using PayloadFunction = std::function<std::vector<JsonString>(const T&)>;

    // std::invalid_argument("cost") without a cost function.
    explicit BoundedHistory(CostFunction cost, PayloadFunction payloads = nullptr)
        : cost_(std::move(cost)), payloads_(std::move(payloads)) {
        if (!cost_) {
            throw std::invalid_argument("cost");
        }
    }

    // Adds a snapshot on top, evicting the oldest ones while the count or the memory is
    // over its bound. A snapshot too large on its own empties the history and is not kept.
    // Failures of the cost and payload functions leave the history as it was.
    void Push(T value) {
        Entry entry = Measure(std::move(value));
        int64_t alone = entry.own;
        for (const Payload& p : entry.payloads) {
            alone = HistoryCosts::Add(alone, p.cost);
        }
        if (alone > kMaxBytes) {
            Clear();
            ++shortenings_;
            return;
        }
        while (!entries_.empty()) {
            int64_t added = 0;
            for (const Payload& p : entry.payloads) {
                if (!counts_.contains(p.text.get())) {
                    added = HistoryCosts::Add(added, p.cost);
                }
            }
            const bool roomy = entries_.size() < kMaxEntries;
            if (roomy &&
                HistoryCosts::Add(HistoryCosts::Add(total_, entry.own), added) <= kMaxBytes) {
                break;
            }
            if (roomy) {
                ++shortenings_;  // evicted for memory, not for the count
            }
            Release(entries_.back());
            entries_.pop_back();
        }
        Hold(entry);
        entries_.push_front(std::move(entry));
    }

    // The newest snapshot, removed; std::logic_error("Empty history") when there is none.
    T Pop() {
        if (entries_.empty()) {
            HistoryCosts::Empty();
        }
        Release(entries_.front());
        T value = std::move(entries_.front().value);
        entries_.pop_front();
        return value;
    }

    const T& Peek() const {
        if (entries_.empty()) {
            HistoryCosts::Empty();
        }
        return entries_.front().value;
    }

    // Empties the history; the shortenings counter keeps its value.
    void Clear() noexcept {
        entries_.clear();
        counts_.clear();
        total_ = 0;
    }

    // Replaces every snapshot by what `change` makes of it, in place in the order, and
    // charges the new values; nothing is evicted. A failure leaves every snapshot as it was.
    void Rewrite(const std::function<T(const T&)>& change) {
        std::list<Entry> fresh;
        for (const Entry& e : entries_) {
            fresh.push_back(Measure(change(e.value)));
        }
        Clear();
        for (Entry& e : fresh) {
            Hold(e);
        }
        entries_ = std::move(fresh);
    }

    size_t Count() const noexcept { return entries_.size(); }
    bool Empty() const noexcept { return entries_.empty(); }
    int32_t Shortenings() const noexcept { return shortenings_; }
    int64_t Total() const noexcept { return total_; }
    // Distinct payload strings held, and how many snapshots hold the given one.
    size_t PayloadCount() const noexcept { return counts_.size(); }
    int32_t Holders(const JsonString& payload) const {
        auto it = counts_.find(payload.get());
        return it == counts_.end() ? 0 : it->second.count;
    }

    static int64_t Cost(const std::string& payload) { return HistoryCosts::Cost(payload); }

    // Newest to oldest.
    template <class F>
    void ForEach(F&& f) const {
        for (const Entry& e : entries_) {
            f(e.value);
        }
    }
    std::vector<T> Values() const {
        std::vector<T> out;
        out.reserve(entries_.size());
        ForEach([&](const T& v) { out.push_back(v); });
        return out;
    }

  private:
    struct Payload {
        JsonString text;
        int64_t cost = 0;
    };
    struct Entry {
        std::vector<Payload> payloads;  // each string object once
        int64_t own = 0;
        T value;
    };
    struct Counted {
        JsonString text;  // keeps the key's address valid
        int32_t count = 0;
        int64_t cost = 0;
    };

    Entry Measure(T value) const {
        const int64_t own = cost_(value);
        if (own < 0) {
            throw std::invalid_argument("cost");
        }
        std::vector<Payload> payloads;
        if (payloads_) {
            std::unordered_set<const std::string*> seen;
            for (JsonString& text : payloads_(value)) {
                if (!text || !seen.insert(text.get()).second) {
                    continue;
                }
                auto it = counts_.find(text.get());
                // A string already held was measured when it came in.
                const int64_t cost = it != counts_.end() ? it->second.cost : Cost(*text);
                payloads.push_back(Payload{std::move(text), cost});
            }
        }
        return Entry{std::move(payloads), own, std::move(value)};
    }

    void Hold(const Entry& entry) {
        for (const Payload& p : entry.payloads) {
            auto [it, added] = counts_.try_emplace(p.text.get(), Counted{p.text, 0, p.cost});
            if (added) {
                total_ = HistoryCosts::Add(total_, p.cost);
            }
            ++it->second.count;
        }
        total_ = HistoryCosts::Add(total_, entry.own);
    }

    void Release(const Entry& entry) {
        total_ -= entry.own;
        for (const Payload& p : entry.payloads) {
            auto it = counts_.find(p.text.get());
            if (it->second.count > 1) {
                --it->second.count;
            } else {
                total_ -= it->second.cost;
                counts_.erase(it);
            }
        }
    }

    CostFunction cost_;
    PayloadFunction payloads_;
    std::list<Entry> entries_;
    std::unordered_map<const std::string*, Counted> counts_;
    int64_t total_ = 0;
    int32_t shortenings_ = 0;
};

}  // namespace daduz
