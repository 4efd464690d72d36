#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace daduz {

// What one import of code lines did.
struct HonestImport {
    std::string File;
    int32_t Lines = 0;
    std::map<std::string, int32_t> Accepted;                // GTIN -> new codes
    std::vector<std::pair<int32_t, std::string>> Errors;  // 1-based line, problem
    int32_t Repeated = 0;
    int32_t Printed = 0;

    int32_t AcceptedTotal() const;
    // "Пропущены 3 строки (4–5, 9): пустая строка." per problem, joined with a blank.
    std::string SkippedLines() const;

    bool operator==(const HonestImport&) const = default;
};

}  // namespace daduz
