#pragma once

#include <string>
#include <vector>

namespace daduz {

// `daduz-templates list|put|copy|remove|favorite|categories|recover`: the template library of
// the data root (built-in catalogue, own templates, categories, favourites), through the same
// library as the sheet layouts window.
class TemplateCommands {
  public:
    // The arguments after the program name; the exit code.
    static int Run(const std::vector<std::string>& args);
};

}  // namespace daduz
