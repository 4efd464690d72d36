#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Task.h"
#include "data/GoogleSheetsNetwork.h"

namespace daduz {

class DataWindowState;

// A web answer outside 2xx that is neither a redirect nor one of the statuses with their own
// text; it travels as the cause of the user's I/O error.
class HttpStatusError : public std::runtime_error {
  public:
    explicit HttpStatusError(long status)
        : std::runtime_error("Google answered " + std::to_string(status)), status_(status) {}
    long Status() const noexcept { return status_; }

  private:
    long status_;
};

// Links to Google Sheets tables shared by link or published to the web, their CSV export
// address and the download of that CSV under fixed limits. The sheet is only ever read.
class GoogleSheets {
  public:
    static constexpr std::string_view kHost = "docs.google.com";
    static constexpr std::string_view kContentDomain = "googleusercontent.com";
    static constexpr size_t kLargest = 20 * 1024 * 1024;
    static constexpr size_t kPiece = 81'920;
    static constexpr int kRequests = 6;
    static constexpr std::string_view kUserAgent = "DaduzDorvane/1.0";

    static const std::string kNotALink;
    static const std::string kNoSheetId;
    static const std::string kNoAccess;
    static const std::string kNotFound;
    static const std::string kFailed;
    static const std::string kTooLarge;
    static const std::string kEmpty;
    static const std::string kOffline;

    struct Address {
        std::optional<std::string> address;
        std::string error;  // set when `address` is none
    };

    static bool IsLink(std::string_view text);
    static Address CsvAddress(std::string_view link);

    // The sheet as CSV bytes, at most 20 MiB and never blank. Blocks the calling thread; `stop` cancels with OperationCancelled, the 60 s budget running out is
    // the offline I/O error. Other failures are InvalidDataError or IoError with the texts above.
    static std::string DownloadWithin(std::string_view link, std::stop_token stop,
                                      const GoogleSheetsNetwork& network = {});
    // DownloadWithin on the worker pool; the awaiting flow goes on on its own executor.
    static Task<std::string> Download(std::string link, std::stop_token stop,
                                      GoogleSheetsNetwork network = {});

    static const std::string kGone;

    // The data set's "sourcePath" when it is a Google Sheets link; none otherwise or when the
    // data set is not in the library.
    static std::optional<std::string> GoogleLink(DataWindowState& state, std::string_view id);
    // Downloads the data set's sheet again and replaces its table; a refresh of the same data
    // set already running is joined instead, so one download serves both.
    static Task<void> RefreshGoogle(DataWindowState& state, std::string id);
    // One refresh. Its failures become the data set's problem text, with the time of the data
    // shown instead; the stored table changes only when download, reading and storing all
    // succeeded.
    static Task<void> ReadGoogle(DataWindowState& state, std::string id);
};

}  // namespace daduz
