#include "render/build/SceneElementCache.h"

namespace daduz {

namespace {

// Outline points, and a point for each rectangle, glyph and event, so that an entry with
// no outlines still weighs something.
size_t PointsOf(const SceneElementCache::Entry& entry) {
    size_t points = entry.Glyphs.size() + entry.Events.size() + 1;
    for (const ScenePath& p : entry.Paths) {
        const VectorPath* outline = p.Svg.Outline();
        points += outline != nullptr ? outline->Points().size() : p.Svg.size() / 8;
    }
    for (const BarcodeRecord& code : entry.Codes) {
        points += code.Rects().size();
    }
    return points;
}

}  // namespace

std::shared_ptr<const SceneElementCache::Entry> SceneElementCache::Find(const std::string& key) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = byKey_.find(key);
    if (it == byKey_.end()) {
        return nullptr;
    }
    order_.splice(order_.begin(), order_, it->second);
    return it->second->Value;
}

void SceneElementCache::Keep(const std::string& key, std::shared_ptr<const Entry> entry) {
    const size_t points = PointsOf(*entry);
    if (points > kPointLimit) {
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (const auto it = byKey_.find(key); it != byKey_.end()) {
        points_ -= it->second->Points;
        order_.erase(it->second);
        byKey_.erase(it);
    }
    order_.push_front(Kept{key, std::move(entry), points});
    byKey_.emplace(order_.front().Key, order_.begin());
    points_ += points;
    while (order_.size() > kEntryLimit || points_ > kPointLimit) {
        points_ -= order_.back().Points;
        byKey_.erase(order_.back().Key);
        order_.pop_back();
    }
}

size_t SceneElementCache::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return order_.size();
}

size_t SceneElementCache::Points() const {
    std::lock_guard<std::mutex> guard(lock_);
    return points_;
}

}  // namespace daduz
