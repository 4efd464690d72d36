#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "integrations/base/IntegrationDaduzFile.h"

namespace daduz::examples {

// A label file on disk as a marketplace hands one over: a PDF, a PNG, or a ZIP of PNG
// pictures in entry order. InvalidDataError for anything else.
IntegrationDaduzFile ReadLabelFile(const std::string& path);

// Prints the file's pages on queue `queue` (its saved profile, or `profile`'s) one label a
// page, with the headless print dialogs; prints "передано принтеру: N из M" ("от N до K из
// M" when K may have reached the printer). 0 when every label went, 1 otherwise.
int PrintLabelFile(const IntegrationDaduzFile& file, const std::string& queue,
                   const std::optional<std::string>& profile, const std::string& title);
// Saves the file as `target` with its codes accounted and its history recorded.
int SaveLabelFile(const IntegrationDaduzFile& file, const std::string& target,
                  const std::string& title);

}  // namespace daduz::examples
