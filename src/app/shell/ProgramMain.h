#pragma once

#include <array>
#include <exception>
#include <string>
#include <vector>

#include "app/shell/ProgramHost.h"

namespace daduz {

// The spine of the process: the print path or the window path in their fixed order, and
// the fatal path (standard error, the fatal-error log under "evidence", exit code 1).
class ProgramMain {
  public:
    static constexpr std::array<const char*, 4> kWorkingFolders = {
        "runtime/profile", "runtime/documents", "runtime/temp", "evidence"};

    // `args` without the program's path; returns the process's exit code.
    static int Main(const std::vector<std::string>& args, ProgramHost& host);

    // "evidence/fatal-build" and the build number with at least four digits, ".log".
    static std::string FatalLog();
    static int Fatal(const std::exception_ptr& failure);
};

}  // namespace daduz
