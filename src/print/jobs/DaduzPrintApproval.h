#pragma once

#include <cstdint>
#include <string>

namespace daduz {

// Exactly what may be sent: this job's bytes, for this profile revision, to this queue.
struct DaduzPrintApproval {
    std::string JobId;
    std::string Sha256;
    std::string ProfileId;
    int32_t ProfileRevision = 0;
    std::string Queue;
    int32_t Copies = 0;

    bool operator==(const DaduzPrintApproval&) const = default;
};

}  // namespace daduz
