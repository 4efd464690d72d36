/*
 * Turns version texts into comparable keys and uses them to reduce a list of feed items to the
 * releases worth offering. The version filter parses the installed version once, drops items whose
 * key is unreadable or not newer, and sorts the rest; the platform filter is independent of it and
 * keeps the order it is given.
 */
#include "app/updates/ReleaseKey.h"

#include <algorithm>
#include <charconv>

namespace daduz {

std::optional<ReleaseKey> ReleaseKey::ReleaseOrder(std::optional<std::string_view> version) {
    if (!version)
        return std::nullopt;
    std::vector<int32_t> fields;
    std::string_view rest = *version;
    while (true) {
        const size_t dot = rest.find('.');
        const std::string_view field = rest.substr(0, dot);
        int32_t value = 0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        // An empty field refuses "1..2" and a trailing dot, and the end check refuses "12a". The
        // sign check is still needed beside value < 0, because "-0" parses to 0.
        if (field.empty() || error != std::errc() || end != field.data() + field.size() ||
            value < 0 || field.front() == '-' || field.front() == '+')
            return std::nullopt;
        fields.push_back(value);
        if (fields.size() > 4)
            return std::nullopt;
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    if (fields.size() < 3)
        return std::nullopt;
    if (fields.size() == 4)
        return ReleaseKey{fields[0], fields[1], fields[2], fields[3]};
    // With three fields the last is the revision, so "1.0.1128" and "1.0.0.1128" give equal keys.
    return ReleaseKey{fields[0], fields[1], 0, fields[2]};
}

bool ReleaseKey::NewerRelease(const std::optional<ReleaseKey>& candidate,
                              const std::optional<ReleaseKey>& installed) {
    // An unreadable version on either side means not newer. From 1.0.1128, 1.1.1128 is refused
    // because its revision is equal, while 1.1.1129 passes.
    return candidate && installed && *installed < *candidate &&
           candidate->revision > installed->revision;
}

std::vector<FeedItem> ReleaseFilter::GetFilteredAppCastItems(std::vector<FeedItem> items) const {
    const auto installed = ReleaseKey::ReleaseOrder(installed_);
    std::vector<std::pair<ReleaseKey, FeedItem>> kept;
    for (FeedItem& item : items) {
        const auto key = ReleaseKey::ReleaseOrder(item.version);
        if (ReleaseKey::NewerRelease(key, installed))
            kept.emplace_back(*key, std::move(item));
    }
    // Swapped operands give descending order; items with equal keys stay in feed order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return b.first < a.first; });
    std::vector<FeedItem> result;
    for (auto& [key, item] : kept)
        result.push_back(std::move(item));
    return result;
}

std::vector<FeedItem> ReleaseFilter::ForPlatform(std::vector<FeedItem> items,
                                                 std::string_view platform) {
    std::vector<FeedItem> result;
    for (FeedItem& item : items) {
        std::string os = item.os;
        std::transform(os.begin(), os.end(), os.begin(),
                       [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        if (os.find(platform) == std::string::npos)
            continue;
        // An item without an address passes even when unsigned.
        if (!item.url.empty() && item.signature.empty())
            continue;
        result.push_back(std::move(item));
    }
    return result;
}

}  // namespace daduz
