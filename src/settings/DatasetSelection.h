#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace daduz {

// Which items of a list are selected, by their text ids (compared exactly), and how a click
// changes that: a plain click selects one item, a toggle click adds or removes one, a range
// click selects the run between the anchor and the clicked item. One object per list; the
// list itself is passed with each click, in display order.
class DatasetSelection {
  public:
    // Returns the id that becomes the list's current item, or none when nothing is selected.
    // A clicked id the list no longer holds fails with InvalidDataError "Набор уже
    // недоступен" before anything changes.
    std::optional<std::string> Select(const std::vector<std::string>& ids,
                                      const std::string& clicked, bool toggle, bool range);
    // Replaces the selection; the first id becomes the anchor (none for an empty list).
    std::optional<std::string> Set(const std::vector<std::string>& ids);

    const std::set<std::string>& Selected() const { return selected_; }
    const std::optional<std::string>& Anchor() const { return anchor_; }

  private:
    std::set<std::string> selected_;
    std::optional<std::string> anchor_;
};

}  // namespace daduz
