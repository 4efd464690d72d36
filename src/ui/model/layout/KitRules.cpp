#include "ui/model/layout/KitRules.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/json/ValueRules.h"

namespace daduz {

const char* KitRules::Theme(std::string_view interfaceTheme) {
    return interfaceTheme == "Dark" ? "Dark" : "Light";
}

double KitRules::Progress(double fraction) {
    if (std::isnan(fraction) || fraction < 0)
        return 0;
    return std::min(fraction, 1.0);
}

std::optional<double> KitRules::SameWidth(const std::vector<std::optional<double>>& measured) {
    std::optional<double> widest;
    for (const std::optional<double>& width : measured) {
        if (!width || !std::isfinite(*width))
            continue;
        widest = std::max(widest.value_or(0), *width);
    }
    if (!widest)
        return std::nullopt;
    return std::ceil(*widest);
}

std::array<double, 4> KitRules::Corners(size_t index, size_t count) {
    const double left = index == 0 ? 5 : 0;
    const double right = count > 0 && index == count - 1 ? 5 : 0;
    return {left, right, right, left};
}

std::string KitRules::Short(std::string_view text) {
    return ValueRules::Hash(text).substr(0, 12);
}

std::string KitRules::SegmentId(std::string_view id, std::string_view value,
                                const std::optional<std::string>& key) {
    std::string out(id);
    out += '.';
    if (key)
        out += *key;
    else if (!value.empty())
        out += Short(value);
    else
        out += "all";
    return out;
}

std::vector<std::string> KitRules::SegmentIds(std::string_view id, const Options& options,
                                              const std::vector<std::optional<std::string>>& keys) {
    if (options.empty())
        throw std::invalid_argument("segmented control without options: " + std::string(id));
    std::vector<std::string> ids;
    std::set<std::string, std::less<>> seen;
    for (size_t i = 0; i < options.size(); ++i) {
        const std::optional<std::string> key = i < keys.size() ? keys[i] : std::nullopt;
        std::string segment = SegmentId(id, options[i].first, key);
        if (!seen.insert(segment).second)
            throw std::invalid_argument("two segments of one id: " + segment);
        ids.push_back(std::move(segment));
    }
    return ids;
}

size_t KitRules::Shown(std::string_view id, const Options& options, std::string_view selected) {
    if (options.empty())
        throw std::invalid_argument("dropdown without options: " + std::string(id));
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i].first == selected)
            return i;
    }
    return 0;
}

double KitRules::CheckMinWidth(std::string_view text) {
    return static_cast<double>(Utf8::Utf16Length(text)) * 8.5 + 34;
}

std::string KitRules::ColumnWidths(std::string_view text) {
    std::string joined;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(',', start);
        if (start > 0)
            joined += ',';
        joined += TextForms::TrimWhiteSpace(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return joined;
        start = end + 1;
    }
}

}  // namespace daduz
