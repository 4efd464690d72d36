#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "print/jobs/DaduzPrinterProfile.h"

namespace daduz {

// One raw label job: the printer commands and what they were made for.
struct DaduzPrintJob {
    std::string JobId;
    DaduzPrinterProfile Profile;
    int32_t Copies = 0;
    std::vector<uint8_t> Bytes;
    std::string Sha256;  // of Bytes, 64 lower-case hexadecimal digits

    // The job with the digest of its bytes filled in.
    static DaduzPrintJob Make(std::string jobId, DaduzPrinterProfile profile, int32_t copies,
                              std::vector<uint8_t> bytes);
    static std::string Sha256Of(const std::vector<uint8_t>& bytes);

    bool operator==(const DaduzPrintJob&) const = default;
};

}  // namespace daduz
