#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/geometry/VectorPath.h"

namespace daduz {

// One filled outline of a compiled icon, in icon coordinates after every transform of its
// file. Compared by value (outline text, colour, fill rule); the parsed geometry is a cache.
class VectorIconPart {
  public:
    // The geometry is parsed from the text on first use.
    VectorIconPart(std::string pathData, uint32_t color, bool evenOdd);
    // The compiler's form: `geometry` is the outline that `pathData` was written from.
    VectorIconPart(std::string pathData, uint32_t color, bool evenOdd, VectorPath geometry);

    // SVG path data.
    const std::string& PathData() const { return pathData_; }
    // 0xAARRGGBB; the alpha carries every opacity that applied.
    uint32_t Color() const { return color_; }
    bool EvenOdd() const { return evenOdd_; }
    // The outline with its fill rule, parsed once and kept (an unparsable text is the empty
    // outline: it draws nothing).
    const VectorPath& Geometry() const;

    bool operator==(const VectorIconPart& o) const {
        return pathData_ == o.pathData_ && color_ == o.color_ && evenOdd_ == o.evenOdd_;
    }

  private:
    struct Cell;  // the parsed outline, shared by copies; defined in the .cpp

    std::string pathData_;
    uint32_t color_;
    bool evenOdd_;
    std::shared_ptr<Cell> cell_;
};

}  // namespace daduz
