/*
 * Writes numbers and name-value pairs as debugging text, putting a separator before every field
 * but the first.
 */
#include "barcode/RecordFields.h"

#include <charconv>

namespace daduz {

std::string RecordFields::Number(double v) {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v > 0 ? "Infinity" : "-Infinity";
    }
    // A double's shortest form takes at most 24 characters, so it always fits.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

RecordFields::Text& RecordFields::Text::Field(std::string_view name, std::string_view value) {
    if (!first_) {
        out_ += ", ";
    }
    first_ = false;
    out_ += name;
    out_ += " = ";
    out_ += value;
    return *this;
}

}  // namespace daduz
