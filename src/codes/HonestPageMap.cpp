/*
 * Compares two page maps of a PDF to tell whether codes were lost or whole pages taken out.
 * FirstUnreadPage looks at codes one by one, while RemovedWholePages turns each page into a
 * signature and pairs new pages with old ones. The old map decides which codes count on both
 * sides. Nothing is kept between calls.
 */
#include "codes/HonestPageMap.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace daduz {

namespace {

constexpr std::string_view kPageImage = "page-image:";

bool IsPageImage(const std::string& key) {
    return key.compare(0, kPageImage.size(), kPageImage) == 0;
}

int32_t LastPage(const HonestPageMap::Pages& pages) {
    int32_t last = 0;
    for (const auto& [key, list] : pages) {
        for (int32_t page : list) {
            last = std::max(last, page);
        }
    }
    return last;
}

// The signature of every page 1 … last: its counted keys, sorted, joined with U+001E.
std::vector<std::string> Signatures(const HonestPageMap::Pages& pages, int32_t last,
                                    const HonestPageMap::Pages& before) {
    std::vector<std::vector<std::string>> keys(static_cast<size_t>(std::max(last, 0)));
    for (const auto& [key, list] : pages) {
        // Codes the old map lacks are left out, so they cannot stop a new page from matching.
        if (!IsPageImage(key) && before.find(key) == before.end()) {
            continue;
        }
        for (int32_t page : list) {
            // Keeps page - 1 inside `keys` when a list names a page beyond the given count.
            if (page >= 1 && page <= last) {
                keys[page - 1].push_back(key);
            }
        }
    }
    std::vector<std::string> signatures;
    signatures.reserve(keys.size());
    for (auto& list : keys) {
        std::sort(list.begin(), list.end());
        std::string signature;
        for (size_t i = 0; i < list.size(); ++i) {
            if (i > 0) {
                signature += '\x1e';
            }
            signature += list[i];
        }
        signatures.push_back(std::move(signature));
    }
    return signatures;
}

}  // namespace

std::optional<int32_t> HonestPageMap::FirstUnreadPage(const Pages& before, const Pages& after) {
    // Goes in key order, so the result belongs to the first such key, not to the lowest page.
    for (const auto& [key, list] : before) {
        if (IsPageImage(key)) {
            continue;
        }
        const auto found = after.find(key);
        // Compares how many pages are listed, not which: [2, 5] against [3] returns 2, against [3,
        // 4] nothing.
        if (found == after.end() || found->second.size() < list.size()) {
            return list.empty() ? 0 : list.front();
        }
    }
    return std::nullopt;
}

bool HonestPageMap::RemovedWholePages(const Pages& before, std::optional<int32_t> beforeCount,
                                      const Pages& after, std::optional<int32_t> afterCount) {
    const int32_t oldLast = beforeCount ? *beforeCount : LastPage(before);
    const int32_t newLast = afterCount ? *afterCount : LastPage(after);
    if (newLast <= 0 || (beforeCount && newLast >= oldLast)) {
        return false;
    }
    // Counts equal old pages, so each serves one new page: old A, B, A accepts new A, A but not B,
    // B. Page order is not checked.
    std::unordered_map<std::string, int32_t> unused;
    for (std::string& signature : Signatures(before, oldLast, before)) {
        ++unused[std::move(signature)];
    }
    for (const std::string& signature : Signatures(after, newLast, before)) {
        auto match = unused.find(signature);
        if (match != unused.end() && match->second > 0) {
            --match->second;
            continue;
        }
        // Without a count, the old last page comes from the map, which cannot show pages at the
        // end that have no keys; an empty new page may be one of those.
        if (signature.empty() && !beforeCount) {
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace daduz
