#include "ui/model/layout/DataTableLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "core/base/Errors.h"

namespace daduz {

std::string DataTableColumn::Text() const {
    return fmt::format("DataTableColumn {{ Index = {}, X = {}, Width = {} }}", Index, X, Width);
}

std::vector<int32_t> DataTableLayout::Realised::ColumnIndexes() const {
    std::vector<int32_t> out;
    out.reserve(Columns.size());
    for (const DataTableColumn& c : Columns)
        out.push_back(c.Index);
    return out;
}

DataTableLayout::DataTableLayout(double rowGap, double minimumColumnWidth, double baseRowHeight)
    : gap_(rowGap), minimum_(minimumColumnWidth), base_(baseRowHeight), rowHeight_(baseRowHeight) {
    if (!std::isfinite(rowGap) || rowGap < 0)
        throw std::out_of_range("rowGap");
    if (!std::isfinite(minimumColumnWidth) || minimumColumnWidth <= 0)
        throw std::out_of_range("minimumColumnWidth");
    if (!std::isfinite(baseRowHeight) || baseRowHeight <= 0)
        throw std::out_of_range("baseRowHeight");
}

void DataTableLayout::Set(int64_t rows, std::vector<double> widths, double leadingOffset,
                          const std::function<double(size_t, double)>& remembered) {
    const bool sane = rows >= 0 && rows <= std::numeric_limits<int32_t>::max() &&
                      std::isfinite(leadingOffset) && leadingOffset >= 0 &&
                      widths.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()) &&
                      std::all_of(widths.begin(), widths.end(), [this](double w) {
                          return std::isfinite(w) && w >= minimum_;
                      });
    if (!sane)
        throw InvalidDataError(kBadSizes);
    if (remembered) {
        for (size_t i = 0; i < widths.size(); ++i) {
            const double w = remembered(i, widths[i]);
            if (std::isfinite(w))
                widths[i] = std::max(minimum_, w);
        }
    }
    rows_ = rows;
    leading_ = leadingOffset;
    widths_ = std::move(widths);
    Reindex();
}

bool DataTableLayout::SetWidth(int64_t column, double width) {
    if (column < 0 || column >= static_cast<int64_t>(widths_.size()) || std::isnan(width))
        return false;
    const double w = std::min(std::max(minimum_, width), std::numeric_limits<double>::max());
    if (widths_[static_cast<size_t>(column)] == w)
        return false;
    widths_[static_cast<size_t>(column)] = w;
    Reindex();
    return true;
}

void DataTableLayout::Reindex() {
    xs_.resize(widths_.size());
    double x = leading_;
    for (size_t i = 0; i < widths_.size(); ++i) {
        xs_[i] = x;
        x += widths_[i];
    }
}

double DataTableLayout::TotalWidth() const {
    return widths_.empty() ? leading_ : xs_.back() + widths_.back();
}

double DataTableLayout::ExtentHeight() const {
    return std::max(0.0, static_cast<double>(rows_) * Pitch() - gap_);
}

int64_t DataTableLayout::ColumnAt(double x) const {
    const auto it = std::lower_bound(xs_.begin(), xs_.end(), x);
    if (it != xs_.end() && *it == x)
        return it - xs_.begin();
    return (it - xs_.begin()) - 1;
}

DataTableLayout::Realised DataTableLayout::Realise(double offsetX, double offsetY,
                                                   double viewportWidth, double viewportHeight,
                                                   bool fillLastColumn) const {
    const auto finite = [](double v) { return std::isfinite(v) ? std::max(0.0, v) : 0.0; };
    const double vw = finite(viewportWidth);
    const double vh = finite(viewportHeight);
    const double ox = finite(offsetX);
    const double oy = finite(offsetY);
    Realised out;
    const double pitch = Pitch();
    if (rows_ > 0) {
        const double top = std::floor(oy / pitch) - kRowsAbove;
        out.First = static_cast<int64_t>(
            std::clamp(top, 0.0, static_cast<double>(rows_ - 1)));
        const double fit = std::min(std::ceil(vh / pitch), static_cast<double>(rows_));
        out.End = std::min(out.First + static_cast<int64_t>(fit) + kRowsBeyond, rows_);
    }
    if (!widths_.empty()) {
        const int64_t start = std::max<int64_t>(0, ColumnAt(ox) - 1);
        const double right = ox + vw + kColumnsBeyond;
        const double total = TotalWidth();
        out.Extra = fillLastColumn ? std::max(0.0, vw - total) : 0.0;
        for (size_t i = static_cast<size_t>(start); i < xs_.size() && xs_[i] <= right; ++i) {
            double w = widths_[i];
            if (i + 1 == widths_.size())
                w += out.Extra;
            out.Columns.push_back({static_cast<int32_t>(i), xs_[i], w});
        }
    }
    return out;
}

double DataTableLayout::Reveal(int64_t row, double offsetY, double viewportHeight) const {
    const double top = RowTop(row);
    if (top < offsetY)
        return top;
    if (top + rowHeight_ > offsetY + viewportHeight)
        return std::max(0.0, top + rowHeight_ - viewportHeight);
    return offsetY;
}

double DataTableLayout::DensityHeight(double base, bool compact, bool largeHits) {
    if (largeHits)
        return std::max(base, 40.0);
    if (compact)
        return std::max(base - 4, 32.0);
    return base;
}

bool DataTableLayout::ApplyDensity(bool compact, bool largeHits, double& offsetY) {
    const double h = DensityHeight(base_, compact, largeHits);
    if (h == rowHeight_)
        return false;
    offsetY = offsetY / (rowHeight_ + gap_) * (h + gap_);
    rowHeight_ = h;
    return true;
}

std::string DataTableLayout::CellText(std::string_view text) {
    // Walk the UTF-8 text counting UTF-16 units; a malformed byte counts as one unit.
    size_t units = 0;
    size_t i = 0;
    size_t cut = std::string_view::npos;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        len = std::min(len, text.size() - i);
        const size_t width = len == 4 ? 2 : 1;
        if (units + width > kCellText && cut == std::string_view::npos)
            cut = i;  // the 500th unit would start a pair: cut before it
        units += width;
        if (units == kCellText && cut == std::string_view::npos)
            cut = i + len;
        i += len;
    }
    if (units <= kCellText)
        return std::string(text);
    return std::string(text.substr(0, cut)) + "…";
}

}  // namespace daduz
