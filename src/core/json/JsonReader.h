#pragma once

#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// RFC 8259 reader: no comments, no trailing commas, no trailing data, well-formed UTF-8
// only, escapes checked (lone surrogates refused). Failures are JsonFormatError.
// Duplicate member names are kept as read; StrictJson refuses them.
class JsonReader {
public:
    struct Options {
        int maxDepth = 64;  // containers nested deeper than this are refused
    };

    static JsonValue Parse(std::string_view text);
    static JsonValue Parse(std::string_view text, const Options& options);
};

}  // namespace daduz
