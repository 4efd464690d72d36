// Hostile bytes as a service's answer: the body a refused request carries and the wait its
// headers ask for, read into the user's message; and a service's date. None of them may
// fail, and the service's message stays one line of at most 200 characters and "…", cut
// between whole characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/Utf8.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationRecords.h"

using namespace daduz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string message = IntegrationHttp::ServiceMessage(bytes);
    if (message.find('\n') != std::string::npos || Utf8::Utf16Length(message) > 201 ||
        !Utf8::IsValid(message)) {
        std::abort();
    }
    // The first line is a header's value, the rest the body.
    const size_t end = std::min(bytes.find('\n'), bytes.size());
    const std::string header(bytes.substr(0, end));
    const std::string_view body = bytes.substr(std::min(end + 1, bytes.size()));
    for (const long status : {401L, 403L, 429L, 503L}) {
        const IntegrationAnswer answer(status, {{"Retry-After", header}, {"X-Ratelimit-Retry", header}});
        if (IntegrationHttp::Problem(answer, "Ozon", body).empty()) {
            std::abort();
        }
    }
    (void)IntegrationHttp::WildberriesRetry(IntegrationAnswer(429, {{"X-Ratelimit-Retry", header}}));
    (void)IntegrationShipment::Date(header);
    return 0;
}
