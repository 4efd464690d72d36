#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// A settings file of the program's Resources that holds string members only: one object
// with exactly the names given, each once, each a string (addresses, keys that are public,
// file names). Refusals are InvalidDataError in Russian, "<title>: …" for the shape of the
// file and "<title> (<file>): <what>." for its members.
class StringSettings {
  public:
    // The members' values in the order of `names`.
    static std::vector<std::string> Read(std::string_view bytes, size_t limit,
                                         std::string_view title, std::string_view file,
                                         const std::vector<std::string_view>& names);
    [[noreturn]] static void Refuse(std::string_view title, std::string_view file,
                                    const std::string& what);
};

}  // namespace daduz
