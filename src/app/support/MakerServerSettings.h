#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace daduz {

// Where the maker's server is: read once from Resources/maker-server.json. Every value is
// empty in the shipped program, which then offers no sending and touches no network. The
// file holds addresses and a public key only, never a secret.
struct MakerServerSettings {
    static constexpr const char* kFile = "maker-server.json";
    static constexpr size_t kMaxBytes = 65'536;

    std::string Api;        // https base whose path is "/api/v1", or empty
    std::string Updates;    // the update feed's base, judged by the update service
    std::string UpdateKey;  // the update feed's public key, or empty
    std::string Domain;
    std::string Trust;  // full path of a PEM file of extra trust anchors; empty: system store

    // The file's bytes; `resources` is the folder a trust file name is taken from.
    // InvalidDataError naming what is wrong for any refusal: not one object, a member
    // missing, unknown or repeated, a value that is not a string, an "api" that is not plain
    // https, a trust file that is not a plain name of a file in `resources`.
    static MakerServerSettings Parse(std::string_view bytes, const std::filesystem::path& resources);
    // The file in `resources`; a missing or refused file gives empty settings and leaves
    // one fault record.
    static MakerServerSettings Load(const std::filesystem::path& resources);
    // The program's settings, loaded from its Resources folder on first use.
    static const MakerServerSettings& Current();

    // A base the program may send to: https, a host, no user or password, no query or
    // fragment, and (for the API) the path "/api/v1" with any trailing "/". None otherwise.
    static bool SafeBase(std::string_view base, bool api);

    bool operator==(const MakerServerSettings&) const = default;
};

}  // namespace daduz
