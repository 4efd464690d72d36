#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "settings/TextMap.h"

namespace daduz {

// The plain lists and maps of the serializer context, by the names it gives them. Maps keep
// their keys in the order they were added.
using DictionaryStringBoolean = TextMap<bool>;
using DictionaryStringDouble = TextMap<double>;
using DictionaryStringString = TextMap<std::string>;
using DictionaryStringStringArray = TextMap<std::vector<std::string>>;
// Any JSON value, null included, per key: the template parameter form's values.
using NodeMap = TextMap<JsonValue>;
// Page numbers per key: the pages of a loaded marking-code file.
using PageMap = TextMap<std::vector<int32_t>>;
using ListString = std::vector<std::string>;
using StringArray = std::vector<std::string>;
using DoubleArray = std::vector<double>;
using Int32Array = std::vector<int32_t>;

}  // namespace daduz
