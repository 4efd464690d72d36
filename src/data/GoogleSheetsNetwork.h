#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace daduz {

// How the download client is reached. The program uses the defaults; tests point the Google
// host at a local server (connect-to entries as libcurl takes them, "HOST:443:127.0.0.1:PORT")
// that a certificate of their own authority (`caFile`) vouches for. Certificate checks stay on.
struct GoogleSheetsNetwork {
    std::string caFile;
    std::vector<std::string> connectTo;
    std::chrono::milliseconds requestTimeout{30'000};
    std::chrono::milliseconds downloadBudget{60'000};
};

}  // namespace daduz
