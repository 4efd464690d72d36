#pragma once

#include <optional>
#include <string>

#include "app/updates/Ed25519Verifier.h"

namespace daduz {

// The maker's server as the program folder's "Resources/maker-server.json" names it: the
// update base ("updates"), the update key ("updateKey"), the maker's domain ("domain") and
// an extra trust anchor ("trust", a PEM file). Shipped empty: updates are then off.
struct UpdateSettings {
    std::string updates;
    std::string updateKey;
    std::string domain;
    std::string trust;

    static constexpr const char* kFile = "maker-server.json";

    // Missing file: everything empty. A file that is not a strict JSON object of strings
    // is an InvalidDataError.
    static UpdateSettings Read(const std::string& path);

    // The update base when it is usable: an https address (or, for a local feed, a file
    // address) whose path ends in "/updates"; none otherwise.
    static std::optional<std::string> UpdateBase(const std::string& updates);
};

}  // namespace daduz
