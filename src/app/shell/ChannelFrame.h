#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// A request between copies: a 4-byte little-endian signed length, then that many bytes of
// UTF-8 (a label file's full path; nothing asks the copy to come to the front). The answer
// is one byte: 1 when the request was carried out, 2 when the copy is ending and hands the
// request back (the asking copy takes over once it has ended).
class ChannelFrame {
  public:
    static constexpr uint32_t kMaxText = 131'072;
    static constexpr unsigned char kAnswer = 1;
    static constexpr unsigned char kEnding = 2;

    static std::string Request(std::string_view text);
    // The length when it is within the cap; a negative one read unsigned is past it.
    static std::optional<uint32_t> Length(const std::array<unsigned char, 4>& bytes);
    // InvalidDataError "Слишком длинный запрос на открытие файла" past the cap;
    // InvalidDataError for bytes that are not UTF-8.
    static std::string Text(std::string_view bytes);
};

}  // namespace daduz
