#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// Makes the documents of a table's rows again, the same each time and on any thread, so
// that a long run holds its rows and each label's document lives only where it is used.
struct PrintRowSource {
    // The label the rows fill: every row's document has its size.
    std::shared_ptr<const JsonValue> Label;
    std::function<JsonValue(int32_t row)> Make;
};

// One row of a print: a label document (or the row of a source that makes it), the key its
// source plan carries ("daduz" for the open label) and its copies (none at 0 or below).
struct PrintRow {
    std::shared_ptr<const JsonValue> Document;  // none when Source makes it
    std::string Key;
    int32_t Copies = 1;
    std::shared_ptr<const PrintRowSource> Source;
    int32_t Row = -1;

    // The held document, else the one the source makes.
    JsonValue Made() const { return Document ? *Document : Source->Make(Row); }
    // A document of the row's size: the held one, else the source's label.
    const JsonValue& Shape() const { return Document ? *Document : *Source->Label; }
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
    static std::vector<std::vector<int32_t>> Clean(std::vector<std::vector<int32_t>> groups,
                                                   int32_t count);
    // The labels group after group; an index in two groups comes twice.
    static std::vector<int32_t> Ordered(const std::vector<std::vector<int32_t>>& groups);
    // Above 1,000 labels: "Будет напечатано 1 001 этикетка.\nЭто больше 1000. …"; none up to it.
    static std::optional<std::string> LargeQuestion(int64_t count, bool pdf);
    // The warning's text with its first eight lines and "и ещё N" for the rest.
    static std::string WithLines(const std::string& text, const std::vector<std::string>& lines);
};

}  // namespace daduz
