/*
 * Packs width, fill rule, verbs and points into a byte string and looks it up in a map; on a miss
 * it strokes the path and stores the box.
 */
#include "render/build/StrokeBounds.h"

#include <cstdint>
#include <cstring>

#include "render/geometry/PathStroker.h"

namespace daduz {

namespace {

template <class T>
void Put(std::string& key, const T& value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    key.append(bytes, sizeof value);
}

RectF Stroked(const VectorPath& path, float width) {
    StrokeStyle style;
    style.Width = width;
    return PathStroker::Stroke(path, style).TightBounds();
}

}  // namespace

RectF StrokeBounds::Of(const VectorPath& path, float width) {
    const auto& verbs = path.Verbs();
    const auto& points = path.Points();
    if (points.size() > kMostPoints || verbs.size() > 2 * kMostPoints) {
        return Stroked(path, width);
    }
    // By bits: -0 and 0 are told apart, as the stroke may tell them.
    std::string key;
    // The 5 is one byte for the fill rule and four for the verb count: 5 verbs and 4 points
    // reserve 4 + 5 + 5 + 32 = 46 bytes.
    key.reserve(sizeof width + 5 + verbs.size() + 8 * points.size());
    Put(key, width);
    key.push_back(path.EvenOdd() ? '1' : '0');
    // The count marks where the verbs end, so verb bytes cannot be taken for point bytes.
    Put(key, static_cast<uint32_t>(verbs.size()));
    for (const PathVerb verb : verbs) {
        key.push_back(static_cast<char>(verb));
    }
    for (const PointF& p : points) {
        Put(key, p.X);
        Put(key, p.Y);
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (const auto it = known_.find(key); it != known_.end()) {
            return it->second;
        }
    }
    // Stroked without the lock, so two threads may both work out the same path; emplace then keeps
    // the first result.
    const RectF bounds = Stroked(path, width);
    std::lock_guard<std::mutex> guard(lock_);
    if (known_.size() >= kLimit) {
        known_.clear();
    }
    known_.emplace(std::move(key), bounds);
    return bounds;
}

size_t StrokeBounds::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return known_.size();
}

}  // namespace daduz
