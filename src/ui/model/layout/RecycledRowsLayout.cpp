/*
 * Holds the row tops of a long list as running sums, so that the row at a position is found by
 * binary search. SetKeys, Density and MetricsChanged rebuild the sums themselves when they change
 * something, while Measured only stores a height: Reindex must follow before positions are read
 * again. The sums have one entry more than there are rows, and the last one is the total height.
 */
#include "ui/model/layout/RecycledRowsLayout.h"

#include <algorithm>
#include <cmath>

#include "core/base/Errors.h"

namespace daduz {

RecycledRowsLayout::RecycledRowsLayout(bool keepHeight, double gap, double baseRowHeight)
    : keepHeight_(keepHeight),
      gap_(std::isfinite(gap) ? std::max(0.0, gap) : 0.0),
      base_(std::isfinite(baseRowHeight) && baseRowHeight > 0 ? baseRowHeight : 1.0),
      defaultHeight_(base_) {}

std::shared_ptr<const RecycledRowsLayout::KeySet> RecycledRowsLayout::MakeKeys(std::vector<std::string> keys) {
    auto set = std::make_shared<KeySet>();
    set->index.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        // Throws before SetKeys has touched the list, so the old keys and heights remain.
        if (!set->index.emplace(keys[i], i).second)
            throw InvalidDataError(kDuplicate);
    }
    set->keys = std::move(keys);
    return set;
}

void RecycledRowsLayout::SetKeys(std::vector<std::string> keys) {
    SetKeys(MakeKeys(std::move(keys)));
}

void RecycledRowsLayout::SetKeys(std::shared_ptr<const KeySet> keys) {
    // An empty set stands in for null, so the other methods can use the pointer without a check.
    if (!keys)
        keys = std::make_shared<const KeySet>();
    keys_ = std::move(keys);
    // A key that leaves loses its height and starts from the default if it comes back.
    for (auto it = measured_.begin(); it != measured_.end();) {
        if (keys_->index.count(it->first))
            ++it;
        else
            it = measured_.erase(it);
    }
    Index();
}

std::optional<size_t> RecycledRowsLayout::Find(const std::string& key) const {
    const auto it = keys_->index.find(key);
    if (it == keys_->index.end())
        return std::nullopt;
    return it->second;
}

double RecycledRowsLayout::Height(size_t row) const {
    const auto it = measured_.find(keys_->keys[row]);
    return it == measured_.end() ? defaultHeight_ : it->second;
}

void RecycledRowsLayout::Index() {
    offsets_.assign(keys_->keys.size() + 1, 0.0);
    // The measured rows are the few that were in view: their heights are put by their place,
    // so a long list's keys are not each looked up whenever one row is measured.
    std::vector<std::pair<size_t, double>> heights;
    heights.reserve(measured_.size());
    for (const auto& [key, height] : measured_)
        if (const auto at = keys_->index.find(key); at != keys_->index.end())
            heights.emplace_back(at->second, height);
    // Sorted by row, the heights can be merged in the single pass below.
    std::sort(heights.begin(), heights.end());
    auto next = heights.begin();
    for (size_t i = 0; i < keys_->keys.size(); ++i) {
        double height = defaultHeight_;
        if (next != heights.end() && next->first == i)
            height = (next++)->second;
        offsets_[i + 1] = offsets_[i] + height + gap_;
    }
    // No gap follows the last row. Heights 20 and 30 with a gap of 4 give 0, 24, 58, and the last
    // becomes 54.
    if (!keys_->keys.empty())
        offsets_.back() -= gap_;
}

int64_t RecycledRowsLayout::At(double y) const {
    const auto n = static_cast<int64_t>(keys_->keys.size());
    if (n == 0)
        return 0;
    // Finds the first top not above y; unless it equals y, the row before it is the one. With tops
    // 0 and 24 and the end at 54, y = 23 gives row 0, so a gap belongs to the row above it, and y
    // = 54 is clamped to row 1.
    const auto it = std::lower_bound(offsets_.begin(), offsets_.end(), y);
    int64_t i = it - offsets_.begin();
    if (it == offsets_.end() || *it != y)
        --i;
    return std::clamp<int64_t>(i, 0, n - 1);
}

std::pair<int64_t, int64_t> RecycledRowsLayout::Range(double top, double viewportHeight) const {
    const auto n = static_cast<int64_t>(keys_->keys.size());
    if (n == 0 || !std::isfinite(top) || !std::isfinite(viewportHeight))
        return {0, 0};
    const double bottom = top + std::max(0.0, viewportHeight);
    if (bottom <= 0 || top >= Total())
        return {0, 0};
    const int64_t first = std::max<int64_t>(0, At(std::max(0.0, top)) - kRowsAbove);
    // The end is exclusive, so 3 means the row at the bottom edge and two more. With 100 rows of
    // 20, no gap, a top of 200 and a viewport of 100, the edges fall on rows 10 and 15 and the
    // range is 8 to 18.
    const int64_t end = std::min(At(std::max(0.0, bottom)) + kRowsBelow, n);
    return {first, end};
}

// Negative when the row starts above the viewport, 0 when it is fully in view, otherwise just
// enough to bring its bottom edge in. A row from 100 to 120 with top 40 and a viewport of 50 gives
// 30.
double RecycledRowsLayout::RevealChange(size_t row, double top, double viewportHeight) const {
    const double rowTop = offsets_[row];
    if (top > rowTop)
        return rowTop - top;
    return std::max(0.0, rowTop + Height(row) - top - viewportHeight);
}

bool RecycledRowsLayout::Measured(size_t row, double desired) {
    const double h = std::isfinite(desired) ? std::max(desired, 1.0) : 1.0;
    // An unmeasured row is compared with the default height; if it matches, nothing is stored and
    // the row goes on following the default.
    if (std::abs(h - Height(row)) <= 0.01)
        return false;
    measured_[keys_->keys[row]] = h;
    return true;
}

bool RecycledRowsLayout::MetricsChanged(const std::vector<std::string>& ids) {
    bool forgot = false;
    for (const std::string& id : ids) {
        std::string_view at = id;
        // Tries the full id, then cuts it at the last dot: "a.b.c", "a.b", "a". The longest prefix
        // that is a key ends the search, even if that row had no stored height.
        while (!at.empty()) {
            const auto it = keys_->index.find(std::string(at));
            if (it != keys_->index.end()) {
                forgot |= measured_.erase(it->first) > 0;
                break;
            }
            const size_t dot = at.rfind('.');
            if (dot == std::string_view::npos)
                break;
            at = at.substr(0, dot);
        }
    }
    if (forgot)
        Index();
    return forgot;
}

double RecycledRowsLayout::DensityHeight(double base, bool compact, bool largeHits,
                                         bool keepHeight) {
    // Large hits win over compact. The compact floor can also raise a row: a base of 30 gives 32.
    if (largeHits)
        return std::max(base, 40.0);
    if (compact && !keepHeight)
        return std::max(base - 4, 32.0);
    return base;
}

bool RecycledRowsLayout::Density(bool compact, bool largeHits) {
    const double h = DensityHeight(base_, compact, largeHits, keepHeight_);
    if (h == defaultHeight_)
        return false;
    defaultHeight_ = h;
    // The heights were measured under the old density, so each row counts as the new default until
    // it is measured again.
    measured_.clear();
    Index();
    return true;
}

}  // namespace daduz
