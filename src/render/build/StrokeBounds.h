#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "render/geometry/Affine.h"
#include "render/geometry/VectorPath.h"

namespace daduz {

// The tight bounds of a path's solid stroke of the given width (miter joins, butt caps),
// remembered by the path's exact verbs and point bits and the width's: the shapes of a label
// share a few outlines before they are placed, and the union of the stroke's rings was most
// of what drawing a pasted or moved shape took. Outlines of more than kMostPoints points
// are not kept; past kLimit outlines the memo starts again. Safe to use from several threads.
class StrokeBounds {
  public:
    static constexpr size_t kLimit = 4096;
    static constexpr size_t kMostPoints = 64;

    // PathStroker::Stroke(path, {width}).TightBounds().
    RectF Of(const VectorPath& path, float width);
    size_t Count() const;

  private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, RectF> known_;
};

}  // namespace daduz
