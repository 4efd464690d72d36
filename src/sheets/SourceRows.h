#pragma once

#include <cstdint>

#include "core/json/Json.h"

namespace daduz {

// The table rows behind a data-bound source, as its owner (the editor's workspace) reads
// them: a count, and one filled-in label document per row made only when asked for, so a
// layout of a few sheets over a long table fills in only the rows it places.
class SourceRows {
  public:
    virtual ~SourceRows() = default;
    // Rows of the table; 0 when it has none.
    virtual int32_t Count() const = 0;
    // The source's label with its fields filled from row `row` (0 to Count() − 1).
    virtual JsonValue Document(int32_t row) const = 0;
};

}  // namespace daduz
