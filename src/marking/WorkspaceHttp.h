#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace daduz {

// Where the maker's workspace service is: the maker's API base ("https://host/api/v1") and
// the trust file its settings name (empty: the system's store).
struct WorkspaceService {
    std::string Api;
    std::string Trust;
    bool operator==(const WorkspaceService&) const = default;
};

// The HTTP exchanges of the workspace service: one libcurl share for the process
// (connections, names and TLS sessions reused by every client, from any thread), HTTPS only
// with certificate checks, 10 s a request, at most 2 MiB of answer, redirects not followed,
// no cookies, "X-Client: desktop" on every request.
class WorkspaceHttp {
  public:
    static constexpr size_t kMaxAnswer = 2'097'152;
    static constexpr std::chrono::milliseconds kTimeout{10'000};

    struct Exchange {
        long Status = 0;
        std::string Body;
    };

    // POST of `body` (compact JSON) when given, else GET, of the service's "/workspace/" +
    // `path`; `token` goes as "Authorization: Device <token>". A transport failure, the
    // time-out or an answer over the cap is WorkspaceFailure "UNAVAILABLE"; the caller's
    // cancellation is OperationCancelled. A token that could add a header line of its own
    // is std::invalid_argument.
    static Exchange Send(const WorkspaceService& service, std::string_view path,
                         const std::optional<std::string>& body,
                         const std::optional<std::string>& token, std::stop_token cancellation);

    // The request address: the base without trailing "/", "/workspace/", the path.
    static std::string Address(std::string_view api, std::string_view path);
};

}  // namespace daduz
