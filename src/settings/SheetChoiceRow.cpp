/*
 * Holds a pair of texts and hands comparison, hashing and text output to one static member table,
 * built on first use.
 */
#include "settings/SheetChoiceRow.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

// Both arguments are plain texts, so swapping them compiles without a word; `file` comes first, as
// in the table below. Neither is checked for being empty.
SheetChoiceRow::SheetChoiceRow(std::string file, std::string path)
    : file_(std::move(file)), path_(std::move(path)) {}

const HostJsonRecordEntry<SheetChoiceRow>& HostJsonShape<SheetChoiceRow>::Entry() {
    static const auto entry = HostJsonRecordOf<SheetChoiceRow>(
        "SheetChoiceRow", HostJsonMember("file", &SheetChoiceRow::file),
        HostJsonMember("path", &SheetChoiceRow::path));
    return entry;
}

bool operator==(const SheetChoiceRow& a, const SheetChoiceRow& b) {
    return HostJsonShape<SheetChoiceRow>::Entry().Same(a, b);
}

size_t SheetChoiceRow::Hash() const {
    return HostJsonShape<SheetChoiceRow>::Entry().Hash(*this);
}

std::string SheetChoiceRow::ToString() const {
    std::string out;
    HostJsonShape<SheetChoiceRow>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
