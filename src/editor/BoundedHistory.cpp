/*
 * Prices a payload by its UTF-16 length, so "abc" costs 6, and throws for empty histories.
 */
#include "editor/BoundedHistory.h"

#include "core/base/Utf8.h"

namespace daduz {

int64_t HistoryCosts::Cost(const std::string& payload) {
    return 2 * static_cast<int64_t>(Utf8::Utf16Length(payload));
}

void HistoryCosts::Empty() {
    throw std::logic_error("Empty history");
}

}  // namespace daduz
