#pragma once

#include <cstdint>
#include <map>

#include "queue/SharedMap.h"

namespace daduz {

// The copies of a table's rows by row index (a large table's choices hold a hundred
// thousand), shared between copies of the choices until one is written.
class RowCopyMap : public SharedMap<std::map<int32_t, int32_t>> {
  public:
    using SharedMap::SharedMap;

    // Rows [0, rows) set to `copies`, other rows kept: one ordered pass into a new map, not
    // a search down the tree for each of a hundred thousand rows.
    void Fill(int32_t rows, int32_t copies) {
        Map out;
        const Map& was = View();
        auto at = was.begin();
        for (; at != was.end() && at->first < 0; ++at)
            out.emplace_hint(out.end(), *at);
        for (int32_t row = 0; row < rows; ++row)
            out.emplace_hint(out.end(), row, copies);
        for (at = was.lower_bound(rows < 0 ? 0 : rows); at != was.end(); ++at)
            out.emplace_hint(out.end(), *at);
        Replace(std::move(out));
    }
};

}  // namespace daduz
