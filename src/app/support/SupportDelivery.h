#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "app/support/SupportClient.h"

namespace daduz {

// What error reports and feedback share on their way to the maker's server: the client,
// the fingerprint of the content, an id that stays the same while the same content is
// retried, and the rule by which the server's answer counts as accepted.
class SupportDelivery {
  public:
    static constexpr std::chrono::seconds kReportTimeout{20};
    static constexpr std::chrono::seconds kFeedbackTimeout{180};
    static constexpr const char* kReport = "report";
    static constexpr const char* kFeedback = "feedback";
    // "1.0.10 (1128)"
    static std::string Version();
    static constexpr const char* kPlatform = "Linux";

    // A client with the trust file of the server settings.
    static SupportClient NewClient(std::chrono::milliseconds timeout);
    // The shared clients, made on first use.
    static const SupportClient& ReportClient();
    static const SupportClient& FeedbackClient();

    // SHA-256 of the parts joined with U+0001, as 64 upper-case hex digits.
    static std::string Key(const std::vector<std::string>& parts);
    // The id to send for this content: the pending one while the fingerprint is unchanged,
    // else a new one (the kind's older id forgotten). Never written to disk.
    static std::string IdFor(std::string_view kind, const std::string& fingerprint);
    // Forgets the kind's pending id after an accepted delivery of that content.
    static void Delivered(std::string_view kind, const std::string& fingerprint);
    // A JSON object holding "received": true and "id" equal to `id`. The status is the
    // caller's to test.
    static bool Accepted(std::string_view body, std::string_view id);

    // The base with every trailing "/" removed, then `path`; none (empty) for a base the
    // program may not send to (not https, a user or password in it, another path).
    static std::string Address(std::string_view base, std::string_view path);

    // Whether the windows offer sending at all: a server is configured. Without one the
    // report window says kNotConfigured and saving still works; the feedback window, with
    // nothing to save, says kFeedbackNotConfigured.
    static bool Offered();
    static constexpr const char* kNotConfigured = "Отправка не настроена. Сохраните отчёт в файл.";
    // The feedback window has nothing to save: it says so before anything is typed.
    static constexpr const char* kFeedbackNotConfigured =
        "Отправка отзывов не настроена в этой копии программы.";

    // The consent page the consent row links to: the site root (the base cut before its last
    // "/api/") followed by "/legal/consent/#" and the anchor ("report", "feedback"); empty
    // when no base is configured.
    static std::string ConsentPage(std::string_view anchor, const std::string* base = nullptr);

    // The base to use: the given one, else the server settings' "api".
    static std::string BaseOr(const std::string* base);

    static void ResetForTesting();
};

}  // namespace daduz
