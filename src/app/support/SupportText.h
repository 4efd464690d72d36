#pragma once

#include <string>
#include <string_view>

namespace daduz {

// Text measures of the reports and the feedback form, in the characters a user counts in
// the program's fields (UTF-16 units). A cut never splits a character: a pair that would be
// cut in two is left out whole.
class SupportText {
  public:
    static size_t Length(std::string_view text);
    // The first `units` units.
    static std::string Head(std::string_view text, size_t units);
    // The last `units` units.
    static std::string Tail(std::string_view text, size_t units);
    // Unicode white space removed at both ends.
    static std::string Trim(std::string_view text);
    static std::string TrimEnd(std::string_view text);
    static bool Blank(std::string_view text) { return Trim(text).empty(); }
};

}  // namespace daduz
