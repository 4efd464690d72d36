/*
 * Gives value records their shared equality rule for numbers and a chainable builder for their
 * debugging text. Calls run from the constructor through any number of Field calls to Done.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// Field equality for value records: NaN equals NaN, otherwise ==.
inline bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
inline bool SameNumber(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The debugging text of a value record: "Type { A = 1, B = text }". Nothing parses it.
class RecordText {
public:
    explicit RecordText(std::string_view type);
    RecordText& Field(std::string_view name, std::string_view value);
    RecordText& Field(std::string_view name, const std::optional<std::string>& value);
    // Without this overload a string literal would go to the bool one, since pointer to bool is a
    // standard conversion and string_view a user-defined one.
    RecordText& Field(std::string_view name, const char* value) {
        return Field(name, std::string_view(value));
    }
    // Without this one a std::string would be ambiguous between string_view and optional.
    RecordText& Field(std::string_view name, const std::string& value) {
        return Field(name, std::string_view(value));
    }
    RecordText& Field(std::string_view name, double value);
    // Kept apart from double so that 0.1f prints as 0.1, not 0.10000000149011612.
    RecordText& Field(std::string_view name, float value);
    RecordText& Field(std::string_view name, int64_t value);
    RecordText& Field(std::string_view name, int32_t value) { return Field(name, int64_t(value)); }
    RecordText& Field(std::string_view name, uint32_t value) { return Field(name, int64_t(value)); }
    RecordText& Field(std::string_view name, bool value);
    std::string Done();

private:
    std::string text_;
    bool first_ = true;
};

}  // namespace daduz
