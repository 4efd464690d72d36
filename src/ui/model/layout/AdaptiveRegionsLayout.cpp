/*
 * Decides which panel goes into which grid column for a given window width. Configure and Select
 * change the stored order, visibility and selection; Arrange only reads them and returns a full
 * placement, so it can be called again on every resize. It picks one of three forms: a single
 * column, a fixed first panel beside a switched second one, or all panels side by side.
 */
#include "ui/model/layout/AdaptiveRegionsLayout.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "core/base/Errors.h"

namespace daduz {

AdaptiveRegionsLayout::AdaptiveRegionsLayout(std::string windowId, std::vector<int> columns,
                                             size_t captions, std::string wideColumns)
    : windowId_(std::move(windowId)), columns_(std::move(columns)), wide_(std::move(wideColumns)) {
    if (captions != columns_.size())
        throw std::invalid_argument("captions");
    std::sort(columns_.begin(), columns_.end());
    order_.resize(columns_.size());
    std::iota(order_.begin(), order_.end(), size_t{0});
    visible_.assign(columns_.size(), true);
}

bool AdaptiveRegionsLayout::Narrow(const std::string& windowId, double clientWidth) {
    return clientWidth < (windowId == "sheets" ? 1060 : 900);
}

void AdaptiveRegionsLayout::Configure(std::vector<size_t> order, std::vector<bool> visible) {
    const size_t n = columns_.size();
    std::vector<bool> seen(n, false);
    bool valid = order.size() == n && visible.size() == n &&
                 std::find(visible.begin(), visible.end(), true) != visible.end();
    // With the length already checked, being in range and unrepeated is enough to make the order a
    // permutation.
    for (size_t i = 0; valid && i < order.size(); ++i) {
        valid = order[i] < n && !seen[order[i]];
        if (valid)
            seen[order[i]] = true;
    }
    if (!valid)
        throw InvalidDataError(kBadPanels);
    order_ = std::move(order);
    visible_ = std::move(visible);
    // A selection that has just been hidden moves to the first visible region in display order,
    // which the check above guarantees to exist.
    if (!visible_[selected_]) {
        for (size_t region : order_) {
            if (visible_[region]) {
                selected_ = region;
                break;
            }
        }
    }
}

void AdaptiveRegionsLayout::Select(size_t region) {
    if (region < columns_.size())
        selected_ = region;
}

AdaptiveRegionsLayout::Placement AdaptiveRegionsLayout::Arrange(double clientWidth, bool compact,
                                                                bool largeHits) const {
    const size_t n = columns_.size();
    Placement p;
    p.Narrow = Narrow(windowId_, clientWidth);
    p.TabsShown = p.Narrow || (n == 3 && compact);
    p.Regions.resize(n);
    if (p.Narrow) {
        p.Columns = "*";
        for (size_t r = 0; r < n; ++r)
            p.Regions[r] = {0, visible_[r] && r == selected_};
    } else if (compact && n == 3) {
        p.Columns = "240,*";
        // Region 0 has its own column here, so selecting it leaves region 1 in the second column;
        // selecting 2 shows region 2 there.
        const size_t second = std::max<size_t>(selected_, 1);
        p.Regions[0] = {0, visible_[0]};
        for (size_t r = 1; r < 3; ++r)
            p.Regions[r] = {1, visible_[r] && r == second};
    } else {
        p.Columns = compact && n == 2 ? (windowId_ == "home" ? "300,1,*" : "320,1,*") : wide_;
        // Position k takes the k-th smallest column: columns {0, 2, 4} with order {2, 0, 1} put
        // region 2 in 0, region 0 in 2 and region 1 in 4.
        for (size_t k = 0; k < n; ++k)
            p.Regions[order_[k]] = {columns_[k], visible_[order_[k]]};
        p.OthersShown = true;
    }
    for (size_t region : order_)
        p.Tabs.push_back({region, visible_[region], region == selected_});
    p.TabHeight = largeHits ? 40 : 32;
    return p;
}

}  // namespace daduz
