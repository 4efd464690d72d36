#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace daduz {

// How a table was read, so that the same file can be read again the same way. An
// immutable value: every change is a copy with a field replaced.
struct TableImportOptions {
    static constexpr int32_t kMaxSourceRow = 1'048'576;

    std::optional<std::string> Kind;       // "csv" or "xlsx"
    std::optional<std::string> SheetPath;  // xlsx: the sheet's part below "xl/"
    std::optional<std::string> SheetName;  // xlsx: the sheet's name in the book
    std::optional<std::string> Encoding;   // csv: "utf8", "utf16" or "windows1251"
    std::optional<std::string> Delimiter;  // csv: "comma", "semicolon" or "tab"
    bool Header = true;
    int32_t FirstRow = 1;

    static TableImportOptions Csv(std::string encoding, std::string delimiter, bool header,
                                  int32_t firstRow);
    static TableImportOptions Xlsx(std::string sheetPath, std::string sheetName, bool header,
                                   int32_t firstRow);

    // InvalidDataError with the message of the first rule broken.
    void Validate() const;

    bool operator==(const TableImportOptions&) const = default;
    size_t Hash() const;
    // "TableImportOptions { Kind = csv, ... }", for diagnostics only.
    std::string ToString() const;
};

}  // namespace daduz

template <>
struct std::hash<daduz::TableImportOptions> {
    size_t operator()(const daduz::TableImportOptions& options) const { return options.Hash(); }
};
