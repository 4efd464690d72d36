#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace daduz {

// The numbers every label of a run takes, one label after another. Held flat: labels that
// take the same variables share one list of their ids, so a run of 100,000 labels keeps
// two small offsets and its values a label, not a map of copied ids each.
class LabelTakes {
  public:
    using Take = std::map<std::string, int64_t>;

    void Reserve(size_t labels);
    void Add(const Take& take);
    // Labels that take nothing (a run without numbers).
    void AddEmpty(size_t labels);
    size_t Count() const { return setOf_.size(); }
    // A label's numbers by variable id, as the numbering takes and applies them.
    Take Of(size_t label) const;
    bool Empty(size_t label) const { return Ids(label).empty(); }
    bool Has(size_t label, const std::string& id) const;
    bool operator==(const LabelTakes& other) const;

  private:
    const std::vector<std::string>& Ids(size_t label) const { return sets_.at(setOf_.at(label)); }

    std::vector<std::vector<std::string>> sets_;  // distinct id lists, each in id order
    std::map<std::vector<std::string>, uint32_t> setAt_;  // a list's place in sets_
    std::vector<uint32_t> setOf_;                 // a label's list
    std::vector<uint32_t> firstValue_;            // a label's first value in values_
    std::vector<int64_t> values_;
    uint32_t lastSet_ = 0;
};

}  // namespace daduz
