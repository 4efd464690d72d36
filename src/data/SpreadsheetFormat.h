#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// The text a spreadsheet showed for a numeric cell, as far as a label needs it: dates and
// times in Russian conventions, elapsed times, numbers with the cell's own pattern, and the
// stored text wherever rendering would lose information. Always ru-RU (decimal comma,
// digits grouped by three), never the process locale, so a cell reads the same on every
// machine. Conditions, colours, fractions and text sections are not evaluated.
class SpreadsheetFormat {
  public:
    // The stored text of the cell, its number-format id, the book's custom code for that
    // id (if any) and the book's 1904 flag. Never fails: what cannot be rendered falls
    // back to the general form or the stored text.
    static std::string Show(std::string_view stored, int32_t id,
                            const std::optional<std::string>& code, bool date1904);
    static std::optional<std::string> Show(const std::optional<std::string>& stored, int32_t id,
                                           const std::optional<std::string>& code,
                                           bool date1904);

    // The built-in format code of an id; "General" for every id it does not define.
    static std::string_view Builtin(int32_t id);

    // The code split at semicolons outside quotes and brackets.
    static std::vector<std::string> Sections(std::string_view code);
    // The numeric pattern of a code, none where it asks for what is not rendered.
    static std::optional<std::string> Pattern(std::string_view code);
};

}  // namespace daduz
