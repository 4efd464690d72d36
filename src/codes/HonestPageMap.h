#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace daduz {

// The page map of a PDF of code labels (key → its 1-based pages; "page-image:" keys for
// pages without codes), compared between the PDF a file was loaded from and the same PDF
// read again, so that a reload can prove no page went unread.
class HonestPageMap {
  public:
    using Pages = std::map<std::string, std::vector<int32_t>>;

    // The first page of the first code of `before` (not a "page-image:" entry) that
    // `after` lacks or lists on fewer pages; none when every code was read again.
    static std::optional<int32_t> FirstUnreadPage(const Pages& before, const Pages& after);

    // Whether `after` is `before` with whole pages taken out: every new page's signature
    // (the sorted keys on it that the old map holds or that name a page picture, joined
    // with U+001E) matches a distinct old page's. An empty new page without a match passes
    // only when the old page count is unknown; a new last page not below a known old
    // count, or no new page at all, is false.
    static bool RemovedWholePages(const Pages& before, std::optional<int32_t> beforeCount,
                                  const Pages& after, std::optional<int32_t> afterCount);
};

}  // namespace daduz
