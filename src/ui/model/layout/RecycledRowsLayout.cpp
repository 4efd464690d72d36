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

void RecycledRowsLayout::SetKeys(std::vector<std::string> keys) {
    std::unordered_map<std::string, size_t> index;
    index.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!index.emplace(keys[i], i).second)
            throw InvalidDataError(kDuplicate);
    }
    keys_ = std::move(keys);
    index_ = std::move(index);
    for (auto it = measured_.begin(); it != measured_.end();) {
        if (index_.count(it->first))
            ++it;
        else
            it = measured_.erase(it);
    }
    Index();
}

std::optional<size_t> RecycledRowsLayout::Find(const std::string& key) const {
    const auto it = index_.find(key);
    if (it == index_.end())
        return std::nullopt;
    return it->second;
}

double RecycledRowsLayout::Height(size_t row) const {
    const auto it = measured_.find(keys_[row]);
    return it == measured_.end() ? defaultHeight_ : it->second;
}

void RecycledRowsLayout::Index() {
    offsets_.assign(keys_.size() + 1, 0.0);
    for (size_t i = 0; i < keys_.size(); ++i)
        offsets_[i + 1] = offsets_[i] + Height(i) + gap_;
    if (!keys_.empty())
        offsets_.back() -= gap_;
}

int64_t RecycledRowsLayout::At(double y) const {
    const auto n = static_cast<int64_t>(keys_.size());
    if (n == 0)
        return 0;
    const auto it = std::lower_bound(offsets_.begin(), offsets_.end(), y);
    int64_t i = it - offsets_.begin();
    if (it == offsets_.end() || *it != y)
        --i;
    return std::clamp<int64_t>(i, 0, n - 1);
}

std::pair<int64_t, int64_t> RecycledRowsLayout::Range(double top, double viewportHeight) const {
    const auto n = static_cast<int64_t>(keys_.size());
    if (n == 0 || !std::isfinite(top) || !std::isfinite(viewportHeight))
        return {0, 0};
    const double bottom = top + std::max(0.0, viewportHeight);
    if (bottom <= 0 || top >= Total())
        return {0, 0};
    const int64_t first = std::max<int64_t>(0, At(std::max(0.0, top)) - kRowsAbove);
    const int64_t end = std::min(At(std::max(0.0, bottom)) + kRowsBelow, n);
    return {first, end};
}

double RecycledRowsLayout::RevealChange(size_t row, double top, double viewportHeight) const {
    const double rowTop = offsets_[row];
    if (top > rowTop)
        return rowTop - top;
    return std::max(0.0, rowTop + Height(row) - top - viewportHeight);
}

bool RecycledRowsLayout::Measured(size_t row, double desired) {
    const double h = std::isfinite(desired) ? std::max(desired, 1.0) : 1.0;
    if (std::abs(h - Height(row)) <= 0.01)
        return false;
    measured_[keys_[row]] = h;
    return true;
}

bool RecycledRowsLayout::MetricsChanged(const std::vector<std::string>& ids) {
    bool forgot = false;
    for (const std::string& id : ids) {
        std::string_view at = id;
        while (!at.empty()) {
            const auto it = index_.find(std::string(at));
            if (it != index_.end()) {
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
    measured_.clear();
    Index();
    return true;
}

}  // namespace daduz
