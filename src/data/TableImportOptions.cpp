/*
 * Describes how a table was read from a CSV or XLSX source, and checks, hashes and prints that
 * description. Csv and Xlsx fill the fields of their own kind and leave the others absent;
 * Validate then insists on exactly that split, so a mixed set of options is refused. The factories
 * check nothing themselves.
 */
#include "data/TableImportOptions.h"

#include <functional>
#include <string_view>

#include "core/base/Errors.h"

namespace daduz {

namespace {

// An absent value fails, and the comparison is exact, so "UTF8" does not pass for "utf8".
bool OneOf(const std::optional<std::string>& value, std::initializer_list<std::string_view> set) {
    if (!value)
        return false;
    for (std::string_view item : set)
        if (*value == item)
            return true;
    return false;
}

// Below "xl/" and nowhere else: no root, no drive, no backslash, no empty or dot segment.
bool SafePartPath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
        path.find(':') != std::string::npos)
        return false;
    // Walks the path segment by segment: "worksheets/sheet1.xml" gives "worksheets", then
    // "sheet1.xml", and passes. "a//b" and a trailing slash both yield an empty segment and fail.
    size_t start = 0;
    while (true) {
        const size_t end = path.find('/', start);
        const std::string_view segment =
            std::string_view(path).substr(start, end == std::string::npos ? std::string::npos
                                                                          : end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

void Mix(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

size_t HashOptional(const std::optional<std::string>& value) {
    // An absent field still mixes in a fixed number, so each field keeps its place in the
    // sequence.
    return value ? std::hash<std::string>{}(*value) : 0x51ed270b;
}

// Ends with a separator, so another field has to follow. Absent and empty values print alike.
void Field(std::string& out, std::string_view name, const std::optional<std::string>& value) {
    out += name;
    out += " = ";
    out += value ? *value : std::string();
    out += ", ";
}

}  // namespace

// The braces fill the struct in declaration order. Most of its text fields share one type, so
// reordering them there would swap values here without a compile error.
TableImportOptions TableImportOptions::Csv(std::string encoding, std::string delimiter,
                                           bool header, int32_t firstRow) {
    return TableImportOptions{"csv", std::nullopt, std::nullopt, std::move(encoding),
                              std::move(delimiter), header, firstRow};
}

TableImportOptions TableImportOptions::Xlsx(std::string sheetPath, std::string sheetName,
                                            bool header, int32_t firstRow) {
    return TableImportOptions{"xlsx", std::move(sheetPath), std::move(sheetName), std::nullopt,
                              std::nullopt, header, firstRow};
}

void TableImportOptions::Validate() const {
    // The first row is checked before the kind, so a bad row number is reported even when the kind
    // is unknown.
    if (FirstRow < 1 || FirstRow > kMaxSourceRow)
        throw InvalidDataError("Неверная первая строка таблицы");
    if (Kind && *Kind == "csv") {
        if (SheetPath || SheetName || !OneOf(Encoding, {"utf8", "utf16", "windows1251"}) ||
            !OneOf(Delimiter, {"comma", "semicolon", "tab"}))
            throw InvalidDataError("Несовместимые сохранённые параметры CSV");
        return;
    }
    if (Kind && *Kind == "xlsx") {
        // SheetPath is tested for presence first, because the last condition dereferences it. An
        // empty sheet name is refused as well as an absent one.
        if (!SheetPath || !SheetName || SheetName->empty() || Encoding || Delimiter ||
            !SafePartPath(*SheetPath))
            throw InvalidDataError("Несовместимые сохранённые параметры листа XLSX");
        return;
    }
    throw InvalidDataError("Неизвестный вид источника таблицы");
}

size_t TableImportOptions::Hash() const {
    size_t seed = 0;
    // Loops over pointers so that no string is copied. The fields hashed here and below are those
    // the defaulted operator== compares.
    for (const auto* field : {&Kind, &SheetPath, &SheetName, &Encoding, &Delimiter})
        Mix(seed, HashOptional(*field));
    Mix(seed, Header ? 1 : 2);
    Mix(seed, std::hash<int32_t>{}(FirstRow));
    return seed;
}

std::string TableImportOptions::ToString() const {
    std::string out = "TableImportOptions { ";
    Field(out, "Kind", Kind);
    Field(out, "SheetPath", SheetPath);
    Field(out, "SheetName", SheetName);
    Field(out, "Encoding", Encoding);
    Field(out, "Delimiter", Delimiter);
    out += "Header = ";
    out += Header ? "True" : "False";
    out += ", FirstRow = " + std::to_string(FirstRow) + " }";
    return out;
}

}  // namespace daduz
