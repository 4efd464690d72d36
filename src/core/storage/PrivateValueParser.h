#pragma once

#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// The default reader of single-value files: the strict composition parse.
class PrivateValueParser {
  public:
    static JsonValue Parse(std::string_view bytes);
};

}  // namespace daduz
