#pragma once

#include <functional>
#include <string>

namespace daduz {

// A PDF file the user picked, as the page reader needs it: the real path, and the check that
// the file may still be read there, run before the file is opened and again before a page
// picture is handed out (a user selection's revalidation for reading; it throws its own
// error, FILE_CAPABILITY when the path now resolves elsewhere).
struct PdfSelection {
    std::string Path;
    std::function<void()> RevalidateForReading;
};

}  // namespace daduz
