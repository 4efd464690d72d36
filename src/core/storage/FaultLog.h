#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// The fault log: "runtime/profile/faults.log" of the data root and the latest fault record
// in memory. Every writer of faults.log goes through here. A record is the local time
// "yyyy-MM-dd HH:mm:ss", a space, the failure's type and message (with its causes, as
// FailureText::Full gives them: the path that failed is what support needs), a line break
// and its call-stack text. The log lives in the user's own private profile.
class FaultLog {
  public:
    static constexpr size_t kMaxChars = 65'536;  // UTF-16 code units kept in the file
    static constexpr const char* kFile = "runtime/profile/faults.log";

    static std::string Record(std::chrono::system_clock::time_point when, std::string_view failure,
                              std::string_view stack);

    // Makes the record the latest and appends it and a line break to faults.log, written
    // through the atomic write (readers see the old or the new log whole). I/O, access,
    // path-rule and invalid-data failures of the file are swallowed: the record stays the
    // latest. Any thread; a call made while this thread is already writing the log (a
    // storage warning raised by the log's own write) only updates the latest record.
    static void Remember(std::string record);
    // The record of a failure caught now.
    static void Remember(const std::exception_ptr& failure, std::string_view stack = {});
    static std::optional<std::string> Last();

    // `log`, then `record` and "\n", cut to its last kMaxChars UTF-16 code units; a cut that
    // would split a surrogate pair keeps one unit fewer.
    static std::string Appended(std::string_view log, std::string_view record);

    // For tests only: forget the latest record.
    static void ResetForTesting();
};

}  // namespace daduz
