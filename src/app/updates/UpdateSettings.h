#pragma once

#include <optional>
#include <string>

#include "app/updates/Ed25519Verifier.h"

namespace daduz {

// The maker's server as the program folder's "Resources/maker-server.json" names it: the
// update base ("updates"), the update key ("updateKey"), the maker's domain ("domain") and
// an extra trust anchor ("trust", the name of a PEM file in Resources). Shipped empty:
// updates are then off.
struct UpdateSettings {
    std::string updates;
    std::string updateKey;
    std::string domain;
    std::string trust;

    static constexpr const char* kFile = "maker-server.json";

    // Missing file: everything empty. A file that is not a strict JSON object of strings,
    // or a trust name that is not a plain name of a file in `resources`, is an
    // InvalidDataError. `trust` comes back as the file's full path.
    static UpdateSettings Read(const std::string& resources);
    // Read, or empty settings with one fault record when the file is refused.
    static UpdateSettings Load(const std::string& resources);

    // The update base when it is usable: an https address (or, for a local feed, a file
    // address) whose path ends in "/updates"; none otherwise.
    static std::optional<std::string> UpdateBase(const std::string& updates);
};

}  // namespace daduz
