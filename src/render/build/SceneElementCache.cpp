/*
 * Keeps drawn entries in one list ordered by use, with three indexes holding iterators into it: by
 * key hash, by the address of an element's shared list and by element id. A find goes through one
 * index, moves the entry to the front and hands out a shared pointer, so an entry pushed out
 * meanwhile stays alive for its reader. Keep adds at the front and trims from the back until the
 * entry limit and the point limit both hold. Nodes are only spliced between lists, which leaves
 * the iterators in the indexes valid.
 */
#include "render/build/SceneElementCache.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "core/document/DocumentValues.h"

namespace daduz {

namespace {

// Outline points, and a point for each rectangle, glyph and event, so that an entry with
// no outlines still weighs something.
size_t PointsOf(const SceneElementCache::Entry& entry) {
    size_t points = entry.Glyphs.size() + entry.Events.size() + 1;
    for (const ScenePath& p : entry.Paths) {
        const VectorPath* outline = p.Svg.Outline();
        // With no parsed outline, the size of the SVG stands in for its points: a size of 800
        // counts as 100.
        points += outline != nullptr ? outline->Points().size() : p.Svg.size() / 8;
    }
    for (const BarcodeRecord& code : entry.Codes) {
        points += code.Rects().size();
    }
    if (entry.Local) {
        for (const SceneElementCache::Placed& placed : *entry.Local) {
            points += placed.Local.Points().size();
        }
    }
    return points;
}

}  // namespace

std::optional<SceneElementCache::Place> SceneElementCache::At(const std::string& key, size_t hash) const {
    // Different keys can share a hash, so the full key is compared before a place is taken.
    const auto [from, to] = byKey_.equal_range(hash);
    for (auto it = from; it != to; ++it)
        if (it->second->Key == key) return it->second;
    return std::nullopt;
}

// Clears the index rows and the point total but leaves the node in the list. The callers splice it
// out afterwards, as this needs its key hash, id and element still in place.
void SceneElementCache::Forget(Place place) {
    // An entry that is not keyed never got a row in byKey_, so it gets an empty range.
    const auto [from, to] = place->Keyed ? byKey_.equal_range(place->Hash)
                                         : std::make_pair(byKey_.end(), byKey_.end());
    for (auto it = from; it != to; ++it) {
        if (it->second == place) {
            byKey_.erase(it);
            break;
        }
    }
    if (!place->Id.empty()) {
        const auto it = byId_.find(place->Id);
        // A later Keep may have taken this row over for a newer entry with the same id; only a row
        // that still points here is erased.
        if (it != byId_.end() && it->second == place) {
            byId_.erase(it);
        }
    }
    if (const void* token = place->Element.SharedList()) {
        const auto it = byList_.find(token);
        if (it != byList_.end() && it->second == place) {
            byList_.erase(it);
        }
    }
    points_ -= place->Points;
}

std::shared_ptr<const SceneElementCache::Entry> SceneElementCache::Find(const std::string& key) {
    const size_t hash = std::hash<std::string>()(key);
    std::lock_guard<std::mutex> guard(lock_);
    const std::optional<Place> place = At(key, hash);
    if (!place) {
        return nullptr;
    }
    order_.splice(order_.begin(), order_, *place);
    ++hits_;
    return (*place)->Value;
}

std::shared_ptr<const SceneElementCache::Entry> SceneElementCache::FindShared(const JsonValue& element,
                                                                              std::string_view prefix) {
    const void* token = element.SharedList();
    if (!token) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = byList_.find(token);
    if (it == byList_.end() || it->second->Key.compare(0, prefix.size(), prefix) != 0) {
        return nullptr;
    }
    order_.splice(order_.begin(), order_, it->second);
    ++hits_;
    return it->second->Value;
}

std::shared_ptr<const SceneElementCache::Entry> SceneElementCache::FindMoved(
    const JsonValue& element, std::string_view id, std::string_view prefix) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = byId_.find(id);
    if (it == byId_.end()) {
        return nullptr;
    }
    const Kept& kept = *it->second;
    // Local is tested first, so the elements are compared only for an entry that can be placed
    // again.
    if (!kept.Value->Local || kept.Key.compare(0, prefix.size(), prefix) != 0 ||
        DocumentValues::ElementChange(kept.Element, element) == DocumentValues::Change::Other) {
        return nullptr;
    }
    order_.splice(order_.begin(), order_, it->second);
    ++hits_;
    return kept.Value;
}

void SceneElementCache::Keep(const std::string& key, std::shared_ptr<const Entry> entry,
                             const JsonValue* element, std::string_view id, bool keyed) {
    // The key (the element's text) weighs as points too: a label of thousands of elements
    // keeps as many keys.
    const size_t points = PointsOf(*entry) + key.size() / 8;
    // Letting it in would make the trimming loop at the end push out every entry, this one
    // included.
    if (points > kPointLimit) {
        return;
    }
    const size_t hash = keyed ? std::hash<std::string>()(key) : 0;
    // The node is built in a list of its own before the lock, so copying the key and the element
    // holds up no other thread.
    std::list<Kept> kept{Kept{key, std::move(entry), points, hash, {}, {}, keyed}};
    if (element && element->SharedList()) {
        kept.front().Element = *element;
        kept.front().Id = id;
    }
    // The entries pushed out are let go after the lock, not while every build waits.
    std::list<Kept> gone;
    // Declared after gone and so destroyed before it: the lock is released first, then the entries
    // are freed.
    std::lock_guard<std::mutex> guard(lock_);
    if (keyed) {
        // byKey_ is a multimap and would hold both entries, so the old one has to go first.
        if (const std::optional<Place> place = At(key, hash)) {
            Forget(*place);
            gone.splice(gone.end(), order_, *place);
        }
    } else if (!order_.empty() && !kept.front().Id.empty()) {
        // A state put in place replaces the last one put in place for its id: a run of moves
        // would otherwise push out what was drawn, which an undo takes again.
        const auto it = byId_.find(kept.front().Id);
        // A keyed entry of the same id stays in the list and can still be found by its key; it
        // only loses its row in byId_ below.
        if (it != byId_.end() && !it->second->Keyed) {
            const Place place = it->second;
            Forget(place);
            gone.splice(gone.end(), order_, place);
        }
    }
    order_.splice(order_.begin(), kept);
    if (keyed) {
        byKey_.emplace(hash, order_.begin());
    }
    if (const void* token = order_.front().Element.SharedList()) {
        byList_[token] = order_.begin();
    }
    if (!order_.front().Id.empty()) {
        // Keyed by a view into the place's own id: the one it replaces may own the old view.
        byId_.erase(order_.front().Id);
        byId_.emplace(order_.front().Id, order_.begin());
    }
    points_ += points;
    // The new entry alone fits both limits, so the loop stops before it reaches the front.
    while (order_.size() > entryLimit_ || points_ > kPointLimit) {
        Forget(std::prev(order_.end()));
        gone.splice(gone.end(), order_, std::prev(order_.end()));
    }
}

void SceneElementCache::Hold(size_t elements) {
    // Compared with half the cap before doubling, so a huge count cannot overflow: 3,000 elements
    // ask for 6,000 entries, 20,000 get 32,768.
    const size_t wanted = elements > kMostEntries / 2 ? kMostEntries : 2 * elements;
    std::lock_guard<std::mutex> guard(lock_);
    entryLimit_ = std::max(entryLimit_, wanted);
}

size_t SceneElementCache::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return order_.size();
}

size_t SceneElementCache::Hits() const {
    std::lock_guard<std::mutex> guard(lock_);
    return hits_;
}

size_t SceneElementCache::Points() const {
    std::lock_guard<std::mutex> guard(lock_);
    return points_;
}

}  // namespace daduz
