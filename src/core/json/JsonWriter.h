#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// Writes trees with the escaping the program's files use: every character outside
// printable ASCII and each of " & ' + < > ` as \uXXXX with upper-case hex digits;
// backslash and the common controls (\b \f \n \r \t) in their short forms. Numbers are
// written in their stored text.
class JsonWriter {
public:
    // No whitespace at all.
    static std::string Compact(const JsonValue& value);
    static void Compact(const JsonValue& value, std::string& out);
    // The compact text handed out in pieces, for hashing large trees without holding
    // their whole text.
    static void CompactChunks(const JsonValue& value,
                              const std::function<void(std::string_view)>& sink);
    // Two-space indentation, "name": value, '\n' line ends, empty containers as {} and [].
    static std::string Indented(const JsonValue& value);
    static void String(std::string_view text, std::string& out);
};

}  // namespace daduz
