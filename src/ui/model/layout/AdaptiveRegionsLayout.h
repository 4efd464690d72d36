#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace daduz {

// A window's panels side by side in grid columns when it is wide, one at a time behind tabs
// when narrow, and the compact three-panel form between; the display order and visibility
// the owner configures.
class AdaptiveRegionsLayout {
  public:
    static constexpr const char* kBadPanels = "Недопустимый состав панелей";
    static constexpr int64_t kSettleMs = 250;

    // `columns`: each region's grid column at construction. Captions and columns of another
    // length than the regions are refused with std::invalid_argument.
    AdaptiveRegionsLayout(std::string windowId, std::vector<int> columns, size_t captions,
                          std::string wideColumns);

    static std::string TabId(const std::string& windowId, size_t region) {
        return windowId + ".adaptive.tabs." + std::to_string(region);
    }
    // Narrow below 1060 for the sheet window, below 900 for any other.
    static bool Narrow(const std::string& windowId, double clientWidth);

    // Refused with InvalidDataError(kBadPanels), changing nothing, unless the order is a
    // permutation of the regions and the visibility has one flag per region, one at least set.
    void Configure(std::vector<size_t> order, std::vector<bool> visible);
    void Select(size_t region);
    size_t Selected() const { return selected_; }
    const std::vector<size_t>& Order() const { return order_; }
    size_t Count() const { return columns_.size(); }

    struct Region {
        int Column = 0;
        bool Visible = false;
        bool operator==(const Region&) const = default;
    };
    struct Tab {
        size_t Region = 0;
        bool Visible = false;
        bool Selected = false;
        bool operator==(const Tab&) const = default;
    };
    struct Placement {
        bool Narrow = false;
        bool TabsShown = false;
        std::string Columns;
        std::vector<Region> Regions;  // by region number
        bool OthersShown = false;     // the dividers and the rest of the host's children
        std::vector<Tab> Tabs;        // in display order
        double TabHeight = 32;
    };
    Placement Arrange(double clientWidth, bool compact, bool largeHits) const;

  private:
    std::string windowId_;
    std::vector<int> columns_;  // sorted: the k-th display position goes to the k-th
    std::string wide_;
    std::vector<size_t> order_;
    std::vector<bool> visible_;
    size_t selected_ = 0;
};

}  // namespace daduz
