#pragma once

// The sheet benchmarks' label: the 58 × 40 fixture with text and a Code 128 barcode.
#include <fstream>
#include <iterator>
#include <string>

#include "core/json/Json.h"
#include "core/json/StrictJson.h"

namespace daduz::bench {

inline JsonValue SheetLabel() {
    std::ifstream in(std::string(DADUZ_TEST_DATA) + "/sheets/label-58x40.qx", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return StrictJson::ParseDocument(bytes);
}

}  // namespace daduz::bench
