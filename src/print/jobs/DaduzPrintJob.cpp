/*
 * Builds a raw job together with the digest of its bytes, so the two agree at creation.
 */
#include "print/jobs/DaduzPrintJob.h"

#include <string_view>

#include "core/json/ValueRules.h"

namespace daduz {

DaduzPrintJob DaduzPrintJob::Make(std::string jobId, DaduzPrinterProfile profile, int32_t copies,
                                  std::vector<uint8_t> bytes) {
    DaduzPrintJob job{std::move(jobId), std::move(profile), copies, std::move(bytes), {}};
    // Hashes job.Bytes, since the parameter has already been moved from.
    job.Sha256 = Sha256Of(job.Bytes);
    return job;
}

std::string DaduzPrintJob::Sha256Of(const std::vector<uint8_t>& bytes) {
    return ValueRules::Hash(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace daduz
