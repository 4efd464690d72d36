/*
 * Both fills return the size needed whether or not they copied, so a caller can ask with a null
 * buffer, allocate, and call again.
 */
#include "CallerBuffer.h"

#include <cstring>
#include <limits>

namespace labelpexton {

int32_t CallerBuffer::Fill(const void* data, size_t size, void* buf, int32_t cap) {
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return 0;
    }
    // The capacity is checked before anything is written, negative capacities included.
    if (buf != nullptr && cap >= 0 && static_cast<size_t>(cap) >= size) {
        std::memcpy(buf, data, size);
    }
    return static_cast<int32_t>(size);
}

int32_t CallerBuffer::FillText(std::string_view text, char* buf, int32_t cap) {
    // The test is >= because the NUL adds one: 2147483647 bytes of text would need 2147483648,
    // more than int32_t holds.
    if (text.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return 0;
    }
    const size_t size = text.size() + 1;
    if (buf != nullptr && cap >= 0 && static_cast<size_t>(cap) >= size) {
        std::memcpy(buf, text.data(), text.size());
        buf[text.size()] = '\0';
    }
    return static_cast<int32_t>(size);
}

}  // namespace labelpexton
