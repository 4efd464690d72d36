#pragma once

#include <string>
#include <vector>

namespace daduz {

// `daduz-templates symbols …`: the personal symbol library of the data root, through the
// same store and publishing as the program's window.
class SymbolCommands {
  public:
    // The arguments after "symbols"; the exit code.
    static int Run(const std::vector<std::string>& args);
};

}  // namespace daduz
