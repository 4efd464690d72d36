#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// RFC 8259 reader: no comments, no trailing commas, no trailing data, well-formed UTF-8
// only, escapes checked (lone surrogates refused). Failures are JsonFormatError.
// Duplicate member names are kept as read; StrictJson refuses them. The reader does not
// recurse, and builds every container once at its final size.
class JsonReader {
public:
    // Every walk of a tree (copies, writers, comparisons, its destructor) recurses once
    // per level, so no option reads deeper than a thread's stack can take these walks.
    static constexpr int kDeepestLimit = 1000;

    struct Options {
        int maxDepth = 64;  // containers nested deeper than this (or kDeepestLimit) are refused
        // For readers that look only at the top of a tree: containers nested deeper than
        // `keepDepth` (the root is 0) stand as null, and an array keeps only its first
        // `keepItems` items. What is left out is checked like the rest of the text.
        int keepDepth = kDeepestLimit;
        size_t keepItems = SIZE_MAX;
        // When set, a string is kept only where it takes the name of the member it is the
        // value of (an array's items are asked with ""); the others stand as null.
        std::function<bool(std::string_view member)> keepString = {};
    };

    static JsonValue Parse(std::string_view text);
    static JsonValue Parse(std::string_view text, const Options& options);
};

}  // namespace daduz
