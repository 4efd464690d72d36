#pragma once

#include <string>

namespace daduz {

// The gallery's window pages: "dialogs <kind> [Light|Dark]", "pick" and "tooltips". False when the
// page is none of them.
bool IsWindowPage(const std::string& page);
int RunWindowPage(int argc, char** argv);

}  // namespace daduz
