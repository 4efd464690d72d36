#pragma once

#include <cstdint>
#include <string>

namespace daduz {

// One release of the update feed, as its item in the appcast gives it.
struct FeedItem {
    std::string version;
    std::string shortVersion;
    std::string description;
    std::string url;
    // Bytes; -1 when the feed's text is not a number that fits.
    int64_t length = -1;
    // The archive's Ed25519 signature, base64; empty when the item has none.
    std::string signature;
    std::string os;

    bool operator==(const FeedItem&) const = default;
};

}  // namespace daduz
