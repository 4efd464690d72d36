#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// A sheet composition as output and printing see it: its tree (a "sheets" array among
// other members), one identifier per sheet, the selected sheets and the active one.
// Editing, sources and history belong to the sheet window.
class Composition {
  public:
    // Page identifiers are made fresh, one per entry of "sheets". INVALID_ARRAY when the
    // tree has no "sheets" array.
    explicit Composition(JsonValue tree);

    // A deep copy of the tree.
    JsonValue Value() const { return tree_; }
    const std::vector<std::string>& PageIds() const { return pageIds_; }
    int32_t ActiveIndex() const { return active_; }
    const std::set<std::string>& SelectedPages() const { return selected_; }

    // std::out_of_range for an index that is no sheet.
    void Activate(int32_t index);
    // Only identifiers of this composition's sheets are kept.
    void SelectPages(const std::set<std::string>& pageIds);

    // The selected sheets' indices in sheet order; with none selected, the active sheet
    // when `currentOnly`, else every sheet.
    std::vector<int32_t> Scope(bool currentOnly) const;

  private:
    JsonValue tree_;
    std::vector<std::string> pageIds_;
    std::set<std::string> selected_;
    int32_t active_ = 0;
};

}  // namespace daduz
