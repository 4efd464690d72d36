#pragma once

#include <string>

namespace daduz {

// The gallery's window pages: "dialogs <kind> [Light|Dark]", "pick", "tooltips",
// "kit [Light|Dark]" and "windowkit". False when the
// page is none of them.
bool IsWindowPage(const std::string& page);
int RunWindowPage(int argc, char** argv);

}  // namespace daduz
