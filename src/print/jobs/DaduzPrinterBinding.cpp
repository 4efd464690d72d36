/*
 * Checks a queue name against a fixed set of ASCII characters and throws when it does not fit.
 */
#include "print/jobs/DaduzPrinterBinding.h"

#include "core/base/Errors.h"

namespace daduz {

void DaduzPrinterBinding::Validate(const DaduzPrinterBinding& binding) {
    const std::string& q = binding.Queue;
    bool ok = !q.empty() && q.size() <= 127 && q.front() != '-';
    // An empty or overlong name skips the scan, since ok is already false.
    for (size_t i = 0; ok && i < q.size(); ++i) {
        const char c = q[i];
        ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
             c == '-' || c == '.' || c == '_';
    }
    if (!ok) {
        throw PraloError("PRINTER_BINDING", "queue");
    }
}

}  // namespace daduz
