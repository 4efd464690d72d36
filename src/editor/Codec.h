#pragma once

#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// Label documents read outside an editor.
class Codec {
  public:
    // Strict parse (64 MiB, depth 64, duplicate keys refused, an object at the root), what
    // this build does not support removed, then the full validation.
    static JsonValue Read(std::string_view bytes);
    static void Validate(const JsonValue& document);
    // MISSING_STRING when absent or null.
    static const std::string& S(const JsonValue& object, std::string_view key);
};

}  // namespace daduz
