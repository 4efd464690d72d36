#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codes/ReprintJob.h"

namespace daduz {

// An export under way that holds marking codes: its target, the digest of the exact bytes,
// the export as a reprint job, and its staging file beside the target.
struct HonestExportReservation {
    std::string File;
    std::string Digest;  // SHA-256, 64 upper-case hex digits
    ReprintJob History;  // Id is the export id
    std::optional<std::string> Staging;
    bool Returning = false;
    std::vector<std::string> RetryFiles;

    bool operator==(const HonestExportReservation&) const = default;
};

}  // namespace daduz
