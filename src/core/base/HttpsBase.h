#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// The base addresses and trust files that the program's settings name for its remote
// services (the maker's server, the marketplaces, the marking system).
class HttpsBase {
  public:
    // "https://" (any case), a plain host and port (letters, digits, "-", ".", ":", "[]":
    // no user or password can ride along), then a path without query, fragment, white
    // space, controls or backslash. The path ("" when none) goes to `path`.
    static bool Plain(std::string_view base, std::string_view* path = nullptr);

    // A trust file named in settings: a plain name of a regular file in `folder`. Its full
    // path; "" for an empty name; none when refused, with the Russian reason in `reason`.
    static std::optional<std::string> TrustFile(const std::string& name,
                                                const std::filesystem::path& folder,
                                                std::string& reason);
};

}  // namespace daduz
