#pragma once

#include <cstdint>

namespace daduz {

// The numbers are a contract: the main window marks every value from 4 to 7 as a failure.
enum class UpdateStatus : int32_t {
    None = 0,
    Available = 1,
    Downloading = 2,
    Ready = 3,
    DownloadFailed = 4,
    VerifyFailed = 5,
    InstallFailed = 6,
    NoSpace = 7,
};

}  // namespace daduz
