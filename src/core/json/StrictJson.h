#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// The one reader for JSON that a user or another program could have written: the size
// is capped before parsing, nesting is at most 64 deep, duplicate member names are
// refused anywhere in the tree (two readers must never see different values), and the
// top level must be an object. Syntax failures are JsonFormatError.
class StrictJson {
public:
    static constexpr size_t kDefaultLimit = 67'108'864;  // 64 MiB
    static constexpr int kMaxDepth = 64;

    using ErrorFactory = std::function<std::exception_ptr()>;
    using KeyErrorFactory = std::function<std::exception_ptr(const std::string& key)>;

    struct Errors {
        ErrorFactory tooLarge;
        KeyErrorFactory duplicateKey;
        ErrorFactory notObject;
    };

    static JsonValue ParseObject(std::string_view bytes, size_t limit, const Errors& errors);
    // Label documents: PraloError INPUT_LIMIT, DUPLICATE_KEY (field = key), ROOT_OBJECT.
    static JsonValue ParseDocument(std::string_view bytes);
    // Compositions, settings, private files, resources: InvalidDataError with Russian text.
    static JsonValue ParseComposition(std::string_view bytes);

    // Depth first: an object's own names are checked before its members' values.
    static void RejectDuplicateKeys(const JsonValue& value, const KeyErrorFactory& error);
    static std::optional<std::string> FirstDuplicateKey(const JsonValue& value);
};

}  // namespace daduz
