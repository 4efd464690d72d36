#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// One row of a print: a label document, the key its source plan carries ("daduz" for the
// open label) and its copies (none at 0 or below).
struct PrintRow {
    std::shared_ptr<const JsonValue> Document;
    std::string Key;
    int32_t Copies = 1;
};

// The ordering and the questions of a delivery before anything is reserved or sent.
class PrintDelivery {
  public:
    static constexpr int32_t kLargeRun = 1000;
    static constexpr size_t kShownLines = 8;
    static constexpr const char* kNothing = "Нечего печатать.";
    static constexpr const char* kChoosePrinter = "Выберите принтер.";
    static constexpr const char* kNotStarted = "Печать не начата: ";
    static constexpr const char* kLargeId = "print-large";
    static constexpr const char* kNoSheets = "Выберите принтер и раскладку листа.";

    // Every row copies times, in row order: the row index of each label.
    static std::vector<int32_t> Expand(const std::vector<PrintRow>& rows);
    // Indices within 0 … count − 1 kept in order; groups left empty dropped.
    static std::vector<std::vector<int32_t>> Clean(const std::vector<std::vector<int32_t>>& groups,
                                                   int32_t count);
    // The labels group after group; an index in two groups comes twice.
    static std::vector<int32_t> Ordered(const std::vector<std::vector<int32_t>>& groups);
    // Above 1,000 labels: "Будет напечатано 1 001 этикетка.\nЭто больше 1000. …"; none up to it.
    static std::optional<std::string> LargeQuestion(int64_t count, bool pdf);
    // The warning's text with its first eight lines and "и ещё N" for the rest.
    static std::string WithLines(const std::string& text, const std::vector<std::string>& lines);
};

}  // namespace daduz
