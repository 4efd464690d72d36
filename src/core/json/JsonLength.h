#pragma once

#include <cstddef>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// The byte lengths of JsonWriter's texts, counted without writing them, so a size limit
// can be checked before the text (up to six times the parsed size) is allocated.
class JsonLength {
  public:
    static size_t Compact(const JsonValue& value);
    // Compact(value), given that `known` measures `knownLength`: only where the two differ
    // is measured, so an edit of one object of thousands measures that object.
    static size_t CompactBeside(const JsonValue& value, const JsonValue& known, size_t knownLength);
    // JsonWriter::Indented's text, the form label files are saved in.
    static size_t Indented(const JsonValue& value, size_t level = 0);
    static size_t String(std::string_view text);
};

}  // namespace daduz
