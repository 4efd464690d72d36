#pragma once

#include <exception>
#include <string>

namespace daduz {

// The process-wide start-up state: the failure that replaces the main window with the
// start-up error window or the hung-copy dialog. Written on the main thread during start-up
// only, read afterwards.
class ProgramState {
  public:
    static constexpr const char* kStartErrorLog = "Daduz Dorvane start error.log";

    static std::exception_ptr StartupFailure();
    static void SetStartupFailure(std::exception_ptr failure);
    // Writes the start error log (the failure's full text; a write failure is ignored) and
    // returns the failure's code. A copy found already open writes nothing.
    static std::string StartupCode();
    // A PraloError's code; the class name without its prefix for any other failure;
    // "UNKNOWN" for none.
    static std::string CodeOf(const std::exception_ptr& failure);
    // The start-up failure's field when it is a PraloError, else empty.
    static std::string StartupDetail();
    // The start error log in the process's temporary folder ($TMPDIR, else /tmp).
    static std::string StartErrorLogPath();
    // Writes the text to standard error and whole as the start error log: in the temporary
    // folder when that lies inside the data root, else in the first of "runtime/temp",
    // "runtime" and the data root itself that takes it (the working folders may be what
    // failed). Never outside the data root, never through a link; failures are ignored.
    static void WriteStartLog(const std::string& text);
};

}  // namespace daduz
