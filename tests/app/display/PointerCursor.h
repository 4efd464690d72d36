#pragma once

#include <cstdint>
#include <vector>

namespace daduz::testing {

// The cursor the X server shows at the pointer now: its width, height and ARGB pixels;
// empty when the display cannot be read. Kept apart from the tests: Xlib's macros clash
// with Qt's and gtest's names.
std::vector<uint32_t> PointerCursor();

}  // namespace daduz::testing
