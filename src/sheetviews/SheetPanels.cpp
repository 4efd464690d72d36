/*
 * Holds the fixed table of panels and the rules built on it. Validate guards the stored layout,
 * Arrange turns an order and captured widths into widths for the window, and Nearest and Dropped
 * turn a drag position into a new order. The functions keep no changing state, so the caller
 * passes in the order and widths and stores what comes back.
 */
#include "sheetviews/SheetPanels.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/base/Errors.h"

namespace daduz {

namespace {

struct Panel {
    const char* Id;
    double Minimum;
    double Default;
};
// Minimums add up to 1056 and defaults to 1197; Arrange divides by the difference, so the two sums
// must stay apart. The ids must match those in PanelIds.
constexpr Panel kPanels[] = {
    {"placed", 210, 240}, {"imported", 290, 300}, {"preview", 296, 377}, {"sheets", 260, 280}};

const Panel* Find(std::string_view id) {
    for (const Panel& p : kPanels) {
        if (id == p.Id) {
            return &p;
        }
    }
    return nullptr;
}

std::vector<std::string> Strings(const JsonValue& array) {
    if (!array.IsArray()) {
        throw InvalidDataError(std::string(SheetPanels::kWrong));
    }
    std::vector<std::string> out;
    for (const JsonValue& item : array.Items()) {
        if (!item.IsString()) {
            throw InvalidDataError(std::string(SheetPanels::kWrong));
        }
        out.push_back(item.AsString());
    }
    return out;
}

// Comparing the set's size with the list's finds duplicates. Called with 4 and 4, only a
// permutation of the four panels passes; with 3 and 0, at least one panel remains unhidden.
bool Known(const std::vector<std::string>& ids, size_t most, size_t least) {
    const std::set<std::string> distinct(ids.begin(), ids.end());
    if (distinct.size() != ids.size() || ids.size() > most || ids.size() < least) {
        return false;
    }
    for (const std::string& id : ids) {
        if (Find(id) == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

const std::vector<std::string>& SheetPanels::PanelIds() {
    static const std::vector<std::string> ids = {"placed", "imported", "preview", "sheets"};
    return ids;
}

double SheetPanels::MinimumWidth(std::string_view id) {
    const Panel* p = Find(id);
    return p ? p->Minimum : 0;
}

double SheetPanels::DefaultWidth(std::string_view id) {
    const Panel* p = Find(id);
    return p ? p->Default : 0;
}

std::string SheetPanels::Canonical(std::string_view visible) {
    if (visible == "sources") {
        return "imported";
    }
    if (visible == "pages") {
        return "sheets";
    }
    return std::string(visible);
}

void SheetPanels::Validate(const JsonValue& value) {
    if (!value.IsObject() || value.Size() != 4) {
        throw InvalidDataError(std::string(kUnknown));
    }
    // With the size check above, four distinct known names mean that no member is missing, which
    // the dereferences of "order" and "hidden" below rely on.
    for (const auto& [name, member] : value.Members()) {
        const std::string& key = *name;
        if (key != "version" && key != "order" && key != "hidden" && key != "widths") {
            throw InvalidDataError(std::string(kUnknown));
        }
    }
    const JsonValue* version = value.Find("version");
    if (version == nullptr || !version->IsNumber() || version->ToInt64() != 1) {
        throw InvalidDataError(std::string(kUnknown));
    }
    const JsonValue* widths = value.Find("widths");
    if (!Known(Strings(*value.Find("order")), 4, 4) || !Known(Strings(*value.Find("hidden")), 3, 0) ||
        widths == nullptr || !widths->IsObject()) {
        throw InvalidDataError(std::string(kWrong));
    }
    // Panels may be absent here, and a width under the panel's minimum is accepted, since Arrange
    // raises it.
    for (const auto& [name, width] : widths->Members()) {
        const std::optional<double> w = width.IsNumber() ? width.ToDouble() : std::nullopt;
        if (Find(*name) == nullptr || !w || !std::isfinite(*w) || *w < 0 || *w > 10000) {
            throw InvalidDataError(std::string(kWrong));
        }
    }
}

std::map<std::string, double> SheetPanels::Arrange(double clientWidth,
                                                   const std::vector<std::string>& order,
                                                   const std::map<std::string, double>& captured) {
    const double available = std::max(0.0, clientWidth - 3);
    double minSum = 0, defSum = 0;
    for (const Panel& p : kPanels) {
        minSum += p.Minimum;
        defSum += p.Default;
    }
    // Share of the way from minimum to default widths: a client width of 1129.5 leaves 1126.5, so
    // t is 0.5 and an uncaptured "placed" gets 225.
    const double t = std::clamp((available - minSum) / (defSum - minSum), 0.0, 1.0);
    std::map<std::string, double> widths;
    double sum = 0;
    for (const std::string& id : order) {
        const Panel* p = Find(id);
        if (p == nullptr) {
            continue;
        }
        auto it = captured.find(id);
        const double w = it != captured.end() ? std::max(p->Minimum, it->second)
                                              : p->Minimum + t * (p->Default - p->Minimum);
        widths[id] = w;
        sum += w;
    }
    const double slack = available - sum;
    if (slack >= 0) {
        widths["preview"] += slack;
        return widths;
    }
    double deficit = -slack;
    // Preview shrinks first, then the others in order, none below its minimum. At client width
    // 1200 with "placed" captured at 400, the sum is 1357 against 1197: preview gives 81 and
    // "placed" the other 79, ending at 321. If the minimums themselves do not fit, the widths
    // returned add up to more than the room available.
    std::vector<std::string> visits = {"preview"};
    for (const std::string& id : order) {
        if (id != "preview") {
            visits.push_back(id);
        }
    }
    for (const std::string& id : visits) {
        // The small threshold keeps a floating-point remainder from counting as a shortage.
        if (deficit <= 0.001) {
            break;
        }
        auto it = widths.find(id);
        if (it == widths.end()) {
            continue;
        }
        const double take = std::min(deficit, std::max(0.0, it->second - MinimumWidth(id)));
        it->second -= take;
        deficit -= take;
    }
    return widths;
}

size_t SheetPanels::Nearest(const std::vector<double>& centres, double x) {
    size_t target = 0;
    for (size_t i = 1; i < centres.size(); ++i) {
        // The strict comparison keeps the earlier panel on a tie. An empty list yields 0, so
        // callers must rule it out before indexing, as Dropped does.
        if (std::fabs(centres[i] - x) < std::fabs(centres[target] - x)) {
            target = i;
        }
    }
    return target;
}

std::optional<std::vector<std::string>> SheetPanels::Dropped(const std::vector<std::string>& order,
                                                             const std::vector<double>& centres,
                                                             const std::string& dragged, double x) {
    if (centres.size() != order.size() || order.empty()) {
        return std::nullopt;
    }
    const size_t target = Nearest(centres, x);
    if (order[target] == dragged) {
        return std::nullopt;
    }
    std::vector<std::string> out = order;
    const auto from = std::find(out.begin(), out.end(), dragged);
    if (from == out.end()) {
        return std::nullopt;
    }
    // The target index is from before the removal, so a panel dragged right lands after the target
    // and one dragged left lands before it. Dropping "placed" on "preview" (index 2) in the
    // default order gives imported, preview, placed, sheets. The index is at most the shortened
    // list's size, so the insertion stays in bounds.
    out.erase(from);
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(target), dragged);
    return out;
}

}  // namespace daduz
