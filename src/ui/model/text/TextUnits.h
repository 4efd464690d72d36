#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace daduz {

// Texts measured the way users count them: in UTF-16 units.
class TextUnits {
  public:
    // The longest start of `text` within `limit` UTF-16 units that ends between two code
    // points, so no surrogate pair is ever cut in half (a pair that does not fit is left
    // out whole). Bytes that are no UTF-8 count one unit each and stay as they are.
    static std::string Cut(std::string_view text, size_t limit);
};

}  // namespace daduz
