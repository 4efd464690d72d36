#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "codes/HonestCodeStore.h"
#include "codes/WorkspaceFailure.h"
#include "core/json/Json.h"
#include "marking/OneHolderLock.h"
#include "marking/WorkspaceHttp.h"
#include "marking/WorkspaceIdentity.h"

namespace daduz {

// The client of the maker's workspace service: one device session (kept 59 min 50 s on the
// monotonic clock), operations sent to a stream, a stream's change feed. Every failure is
// WorkspaceClient::Failure with a code, except the caller's cancellation and the store's own
// failures. A 404 or 405 to the session request means the service is not offered here: the
// store goes back to local codes and no session is asked for an hour. The client knows
// nothing of codes; the store keeps this computer's station.
//
// The calls block; they run on workers. Session and Request are serialised by one lock,
// held across the exchange, taken before any store lock.
class WorkspaceClient {
  public:
    using Failure = WorkspaceFailure;
    // Monotonic milliseconds.
    using Clock = std::function<int64_t()>;

    static constexpr int64_t kTokenLife = 3'590'000;
    static constexpr int64_t kLocalFallback = 3'600'000;
    static constexpr std::string_view kUnknownDevice = "Устройство не найдено";
    static constexpr std::string_view kPlatform = "Linux";
    // Longer tokens, or ones with other than visible ASCII, are refused: a token goes into a
    // header line of every request.
    static constexpr size_t kMaxToken = 4096;

    struct Options {
        std::optional<WorkspaceService> Service;  // none: the service is not offered
        WorkspaceIdentity* Identity = nullptr;    // none: this profile's (Device)
        Clock Now;                                // none: the system's monotonic clock
    };
    struct Answer {
        std::optional<JsonValue> Body;  // none unless the body is one JSON object
        long Status = 0;
    };

    // The service configured for the process (Configure), this profile's identity.
    explicit WorkspaceClient(HonestCodeStore store);
    WorkspaceClient(HonestCodeStore store, Options options);

    // The maker's server of the program, or none when it is not configured.
    static void Configure(std::optional<WorkspaceService> service);
    static std::optional<WorkspaceService> Configured();

    // One exchange; no lock, no session.
    Answer Send(std::string_view path, const std::optional<JsonValue>& body,
                const std::optional<std::string>& token, std::stop_token cancellation);
    // The caller holds the lock: true with a session, false in the local fallback.
    bool Connect(std::stop_token cancellation);
    bool Session(std::stop_token cancellation);
    // Under the lock, with a session; one new session and one resend after a 401.
    JsonValue Request(std::string_view path, const std::optional<JsonValue>& body,
                      std::stop_token cancellation);
    JsonValue Changes(std::string_view stream, int64_t since, std::stop_token cancellation);
    JsonValue Ops(std::string_view stream, const JsonValue& ops, std::stop_token cancellation);

    std::optional<JsonValue> Workspace() const;
    std::optional<std::string> Station() const;
    std::string StationName() const;
    const HonestCodeStore& Store() const { return store_; }
    bool Offered() const { return service_.has_value(); }
    WorkspaceIdentity& Identity() const { return *identity_; }

    // The failure's code for a failing answer: its error.code, or "UNAVAILABLE".
    static std::string CodeOf(const Answer& answer);
    // "%XX" for every byte but letters, digits and "-._~".
    static std::string Escape(std::string_view text);

  private:
    // The store's station for the machine key, made when there is none.
    std::string StationOf(const std::string& machine);
    bool Accept(const Answer& answer, const std::string& workspace, const std::string& station);

    HonestCodeStore store_;
    std::optional<WorkspaceService> service_;
    WorkspaceIdentity* identity_;
    Clock now_;
    OneHolderLock lock_;
    mutable std::mutex state_;  // the views below, read without the lock
    std::optional<std::string> token_;
    std::optional<std::string> device_;
    std::optional<std::string> station_;
    std::string stationName_;
    std::optional<JsonValue> workspace_;
    int64_t tokenUntil_ = 0;
    int64_t localUntil_ = 0;
};

}  // namespace daduz
