#pragma once

#include <string>

#include "core/json/Json.h"

namespace daduz {

// The key the drawing caches keep an element's work under: bytes that are equal exactly
// when two trees are equal to the letter (kinds, member order, names, string bytes and
// number texts). Lengths go before contents, so no two trees share a key; nothing is
// escaped or formatted, which keeps a drag over hundreds of unchanged elements cheap.
class ElementKey {
  public:
    static std::string Of(const JsonValue& value);
    static void Append(const JsonValue& value, std::string& out);
    // The keys of the two are equal (made without making them). Validation reads number
    // texts, so 1 and 1.0 are not the same here.
    static bool Same(const JsonValue& a, const JsonValue& b);
};

}  // namespace daduz
