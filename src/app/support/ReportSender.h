#pragma once

#include <string>

#include "app/support/SupportClient.h"
#include "core/base/Task.h"

namespace daduz {

// Sends the support report with the user's comment to "/support/reports" as one JSON object.
class ReportSender {
  public:
    static constexpr size_t kCommentUnits = 2'000;
    static constexpr const char* kPath = "/support/reports";

    // {"id","text","comment","version","platform","consent"}, compact; the comment cut to its
    // first 2,000 characters.
    static std::string Payload(const std::string& id, const std::string& text,
                               const std::string& comment);

    // True when the server accepted the report under the id sent. False, with nothing sent,
    // for no base or one the program may not send to; false after any transport failure
    // (the pending id stays for a retry). `base` none: the server settings' "api"; `client`
    // none: the shared report client.
    static Task<bool> Send(FlowContext flow, std::string text, std::string comment,
                           const std::string* base = nullptr,
                           const SupportClient* client = nullptr);
};

}  // namespace daduz
