#pragma once

#include <cstddef>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// The byte length of JsonWriter::Compact's text, counted without writing it, so a size
// limit can be checked before the text (up to six times the parsed size) is allocated.
class JsonLength {
  public:
    static size_t Compact(const JsonValue& value);
    static size_t String(std::string_view text);
};

}  // namespace daduz
