/*
 * Builds the request frame and checks the parts of a received one, with the same cap on both
 * sides, so a reader can refuse a length before making room for the text.
 */
#include "app/shell/ChannelFrame.h"

#include "core/base/Errors.h"
#include "core/base/Utf8.h"

namespace daduz {

std::string ChannelFrame::Request(std::string_view text) {
    if (text.size() > kMaxText) {
        throw InvalidDataError("Слишком длинный запрос на открытие файла");
    }
    const auto n = static_cast<uint32_t>(text.size());
    std::string out;
    out.reserve(4 + text.size());
    // Lowest byte first, whatever the machine's own byte order: a length of 300 goes out as 2C 01
    // 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((n >> shift) & 0xFF));
    }
    out.append(text);
    return out;
}

std::optional<uint32_t> ChannelFrame::Length(const std::array<unsigned char, 4>& bytes) {
    const uint32_t n = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                       uint32_t(bytes[3]) << 24;
    if (n > kMaxText) {
        return std::nullopt;
    }
    return n;
}

std::string ChannelFrame::Text(std::string_view bytes) {
    if (bytes.size() > kMaxText) {
        throw InvalidDataError("Слишком длинный запрос на открытие файла");
    }
    if (!Utf8::IsValid(bytes)) {
        throw InvalidDataError("Запрос на открытие файла не в кодировке UTF-8");
    }
    return std::string(bytes);
}

}  // namespace daduz
