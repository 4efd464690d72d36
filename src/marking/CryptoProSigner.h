#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Task.h"
#include "core/culture/DateTimeOffset.h"

namespace daduz {

// The one bridge to electronic signatures: it signs nothing itself, but starts the
// signing provider's command-line tools ("certmgr" lists the user's certificates,
// "csptest" signs) as child processes and reads what they print. The folders the tools are
// looked for in are the "signingTools" list of the hosts settings. Its own failures are
// IntegrationProblem with a Russian sentence; file-system errors pass unchanged.
class CryptoProSigner {
  public:
    struct Certificate {
        std::string Owner;       // the subject's CN without its quotes, or "Без имени"
        std::string Thumbprint;  // SHA-1, 40 hexadecimal digits, lower case
        DateTimeOffset NotAfter;  // UTC; 0001-01-01 when the tool's date does not read
        bool HasKey = false;
        std::string Inn;  // empty when none passes the INN check

        // "Certificate { Owner = …, Thumbprint = …, NotAfter = …, HasKey = …, Inn = … }".
        std::string Text() const;
        bool operator==(const Certificate&) const = default;
    };

    // What a tool printed (standard output, then standard error) and its exit code (128 +
    // the signal for a tool a signal ended).
    struct Output {
        std::string Text;
        int ExitCode = 0;
        bool operator==(const Output&) const = default;
    };

    struct Timeouts {
        std::chrono::milliseconds List{30'000};
        std::chrono::milliseconds Sign{120'000};
    };

    static constexpr std::string_view kFolderPrefix = "qx-sign-";
    // Each stream is kept to its first MiB and drained on; a signature file over a MiB is a
    // failed signature.
    static constexpr size_t kMaxStream = 1 << 20;
    static constexpr size_t kMaxSignature = 1 << 20;

    static constexpr std::string_view kNotStarted = "КриптоПро не запустилась.";
    static constexpr std::string_view kNoAnswer =
        "КриптоПро не отвечает. Проверьте, не ждёт ли программа ввода ПИН-кода.";
    static constexpr std::string_view kBadThumbprint = "Неверный отпечаток сертификата.";
    static constexpr std::string_view kOrderNotSigned =
        "Не удалось подписать заказ. Проверьте носитель электронной подписи и ПИН-код.";

    // The certificates of the user's personal store, in the order the tool printed them.
    static Task<std::vector<Certificate>> Certificates(std::stop_token cancel);
    // Base64 (with padding) of the signature the tool writes for `data`.
    static Task<std::string> SignAttached(std::string data, std::string thumbprint,
                                          std::stop_token cancel);
    static Task<std::string> SignDetached(std::string data, std::string thumbprint,
                                          std::stop_token cancel);
    // The same, blocking the calling thread.
    static std::vector<Certificate> CertificatesNow(std::stop_token cancel);
    static std::string SignAttachedNow(std::string_view data, std::string_view thumbprint,
                                          std::stop_token cancel);
    static std::string SignDetachedNow(std::string_view data, std::string_view thumbprint,
                                          std::stop_token cancel);

    // The listing of "certmgr -list": blocks between separator lines, one certificate each.
    static std::vector<Certificate> Parse(std::string_view text);
    // Starts the tool without a shell, each argument as it is, in a process group of its
    // own, and drains both pipes while it waits. On the time-out (kNoAnswer) or the caller's
    // cancellation (OperationCancelled) the whole group is killed and reaped.
    static Output Run(std::string_view tool, const std::vector<std::string>& arguments,
                      std::stop_token cancel, std::chrono::milliseconds timeout);
    // The tool's full path: the first of the "signingTools" folders that holds it.
    static std::string Tool(std::string_view name);
    static std::string_view ToolEncoding() { return "UTF-8"; }
    // The user's text for a failed attached signature.
    static std::string Reason(std::string_view text);
    // The tool's "ErrorCode: 0x…", or "no code".
    static std::string Code(std::string_view text);

    static Timeouts CurrentTimeouts();
    // Tests shorten the waits; none: the real ones.
    static void SetTimeoutsForTesting(std::optional<Timeouts> timeouts);

  private:
    static std::string Sign(std::string_view data, std::string_view thumbprint, bool detached,
                            std::stop_token cancel);
};

}  // namespace daduz
