#pragma once

#include <string>
#include <string_view>

#include "app/support/SupportClient.h"

namespace daduz {

// Where the support windows send: the server of the program's settings, unless a test
// points them at its own server and trust anchor.
class SendTarget {
  public:
    // Whether sending is offered at all.
    static bool Offered();
    // None: the settings' base and the shared clients.
    static const std::string* Base();
    static const SupportClient* ReportClient();
    static const SupportClient* FeedbackClient();
    static std::string ConsentPage(std::string_view anchor);

    static void SetForTesting(std::string base, std::string caPem);
    static void ResetForTesting();
};

}  // namespace daduz
