/*
 * Keeps one outline per icon part in a cell that is filled exactly once, either in the constructor
 * that is handed the geometry or by parsing the path text on the first Geometry() call.
 */
#include "ui/model/icons/VectorIconPart.h"

#include <mutex>
#include <optional>

namespace daduz {

struct VectorIconPart::Cell {
    std::once_flag once;
    std::optional<VectorPath> path;
};

VectorIconPart::VectorIconPart(std::string pathData, uint32_t color, bool evenOdd)
    : pathData_(std::move(pathData)),
      color_(color),
      evenOdd_(evenOdd),
      cell_(std::make_shared<Cell>()) {}

VectorIconPart::VectorIconPart(std::string pathData, uint32_t color, bool evenOdd,
                               VectorPath geometry)
    : VectorIconPart(std::move(pathData), color, evenOdd) {
    geometry.SetEvenOdd(evenOdd);
    // Using up the once-flag here means Geometry() finds the path set and does not parse the text.
    std::call_once(cell_->once, [&] { cell_->path = std::move(geometry); });
}

const VectorPath& VectorIconPart::Geometry() const {
    std::call_once(cell_->once, [&] {
        cell_->path = VectorPath::FromSvg(pathData_, evenOdd_).value_or(VectorPath{});
    });
    return *cell_->path;
}

}  // namespace daduz
