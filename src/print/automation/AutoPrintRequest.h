#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace daduz {

// One print request of the command-line client, as the serving copy reads it from the
// taken request file. The file is another program's output, so it is read strictly: a
// request that is not a regular file of at most 64 KiB holding exactly the client's keys
// with values in their ranges is refused before anything is printed.
struct AutoPrintRequest {
    static constexpr int32_t kMaxCopies = 1000;
    static constexpr size_t kMaxJobId = 256;
    // The result code of a refused request.
    static constexpr int32_t kRefused = 1;

    std::string Daduz;  // absolute path of the label file
    std::string Data;   // absolute path of the data file
    std::string Printer;
    int32_t Copies = 1;
    std::string JobId;
    std::optional<int64_t> At;  // UTC milliseconds when it was written

    struct Refusal {
        std::string Message;
        bool operator==(const Refusal&) const = default;
    };

    // The request at `path` (a ".request.json" file, taken or not): missing "copies" is 1,
    // missing "jobId" the request id (the file name up to its first "."). A refusal's
    // message is shown as the result of the request.
    static std::variant<AutoPrintRequest, Refusal> Read(const std::string& path);
    // The compact text the client writes, keys in the client's order.
    std::string Text() const;

    bool operator==(const AutoPrintRequest&) const = default;
};

}  // namespace daduz
