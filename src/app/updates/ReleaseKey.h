#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/updates/FeedItem.h"

namespace daduz {

// The order of releases: major, minor, build, revision compared in that order, where the
// revision carries the program's build number ("1.0.1128" is 1.0.0.1128).
struct ReleaseKey {
    int32_t major = 0, minor = 0, build = 0, revision = 0;

    auto operator<=>(const ReleaseKey&) const = default;

    // Two to four dot-separated non-negative numbers, of which the third must be there;
    // none for anything else.
    static std::optional<ReleaseKey> ReleaseOrder(std::optional<std::string_view> version);
    // Higher as a whole and with a higher build number: a release with a higher version
    // but a build that is not higher is not newer.
    static bool NewerRelease(const std::optional<ReleaseKey>& candidate,
                             const std::optional<ReleaseKey>& installed);
};

// Which feed items are offered to this installation.
class ReleaseFilter {
  public:
    explicit ReleaseFilter(std::string installedVersion) : installed_(std::move(installedVersion)) {}

    // The items newer than the installed version, newest first.
    std::vector<FeedItem> GetFilteredAppCastItems(std::vector<FeedItem> items) const;

    // What the feed reader keeps of the filtered items: those for this platform (their
    // operating-system value contains `platform`, in any case) that carry a signature
    // when they carry an address.
    static std::vector<FeedItem> ForPlatform(std::vector<FeedItem> items, std::string_view platform);

  private:
    std::string installed_;
};

}  // namespace daduz
