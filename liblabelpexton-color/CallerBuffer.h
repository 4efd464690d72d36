#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace labelpexton {

// The buffer rule of every export that fills a caller's buffer: the result is computed
// whole, its size returned, and the buffer written only when it holds all of it.
class CallerBuffer {
  public:
    // Bytes as they are (no terminator). 0 when the size does not fit the result type.
    static int32_t Fill(const void* data, size_t size, void* buf, int32_t cap);
    // Text and its NUL; the returned size counts the NUL.
    static int32_t FillText(std::string_view text, char* buf, int32_t cap);
};

}  // namespace labelpexton
