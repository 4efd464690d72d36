#pragma once

#include <chrono>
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
    // The refusal of a file whose JSON is not an object.
    static constexpr const char* kNotObject = "пустой запрос";
    // How long the client waits for its request to be taken, and the slack allowed between
    // its clock and ours: an older request, or one dated later than that, has nobody
    // waiting for it (or was never written by a client) and is never served.
    static constexpr std::chrono::seconds kTakeWait{120};
    static constexpr std::chrono::seconds kClockSlack{5};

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
    // missing "jobId" the request id (the file name up to its first "."); the label and data
    // paths and the time "at" are required, the paths absolute. A refusal's message is shown
    // as the result of the request.
    static std::variant<AutoPrintRequest, Refusal> Read(const std::string& path);

    struct Taken;
    // Takes the untaken request at `path` for serving at `now` and reads it. None when
    // another copy took it or the client withdrew it, and when it is older than the client's
    // wait (with the slack) or dated in the future: such a request is set aside, its reason
    // in the automation log, and never served.
    static std::optional<Taken> Take(const std::string& path,
                                     std::chrono::system_clock::time_point now);
    // The compact text the client writes, keys in the client's order.
    std::string Text() const;

    bool operator==(const AutoPrintRequest&) const = default;
};

struct AutoPrintRequest::Taken {
    std::string Path;  // the taken file
    std::variant<AutoPrintRequest, Refusal> Request;
};

}  // namespace daduz
