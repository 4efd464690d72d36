#pragma once

#include <string>
#include <string_view>

#include "data/TableData.h"

namespace daduz {

// The stored form of a table in the data library: one compact JSON object whose property
// names and order are fixed here. Reading is strict: an unknown property, a wrong type or a
// null where a value is required refuses the whole file.
class DataJson {
  public:
    static constexpr size_t kLargest = 67'108'864;  // 64 MiB

    static const char kUnknownProperty[];
    static const char kMalformed[];

    static std::string Write(const TableData& table);
    // Whether Read(Write(table)) gives `table` back: not when a text is ill-formed UTF-8
    // (written as U+FFFD) or cells are withheld (never written).
    static bool ReadsBackAsWritten(const TableData& table);
    // InvalidDataError kMalformed / kUnknownProperty; then TableData::Validate's own failure.
    static TableData Read(std::string_view bytes);
};

}  // namespace daduz
