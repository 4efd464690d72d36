/*
 * Packs the numbers of a run's labels into flat arrays and rebuilds a label's map on request. Add
 * appends a list index, a value offset and the values in step, and the readers go back from the
 * index to the ids and from the offset to the values.
 */
#include "output/LabelTakes.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace daduz {

namespace {

bool SameIds(const LabelTakes::Take& take, const std::vector<std::string>& ids) {
    return take.size() == ids.size() &&
           std::equal(take.begin(), take.end(), ids.begin(),
                      [](const auto& entry, const std::string& id) { return entry.first == id; });
}

}  // namespace

void LabelTakes::Reserve(size_t labels) {
    setOf_.reserve(labels);
    firstValue_.reserve(labels);
}

void LabelTakes::Add(const Take& take) {
    // Offsets are held in 32 bits; the check comes before any change, so a refused label leaves
    // the object as it was.
    if (values_.size() + take.size() > std::numeric_limits<uint32_t>::max())
        throw std::length_error("too many label numbers");
    // Labels of one run nearly always take what the label before took; the others find
    // their list by its ids, however many tabs of other labels a run has.
    if (sets_.empty() || !SameIds(take, sets_[lastSet_])) {
        std::vector<std::string> ids;
        ids.reserve(take.size());
        for (const auto& [id, value] : take) ids.push_back(id);
        // The candidate index is the next free one: with two lists known, a new list gets 2, while
        // a known list keeps its own index and nothing is added.
        const auto [at, added] = setAt_.try_emplace(ids, static_cast<uint32_t>(sets_.size()));
        if (added) sets_.push_back(std::move(ids));
        lastSet_ = at->second;
    }
    setOf_.push_back(lastSet_);
    // Must be taken before the values go in: after labels with 2 and 3 values, the next label
    // starts at 5.
    firstValue_.push_back(static_cast<uint32_t>(values_.size()));
    for (const auto& [id, value] : take) values_.push_back(value);
}

void LabelTakes::AddEmpty(size_t labels) {
    for (size_t i = 0; i < labels; ++i) Add({});
}

LabelTakes::Take LabelTakes::Of(size_t label) const {
    const std::vector<std::string>& ids = Ids(label);
    Take take;
    const size_t first = firstValue_[label];
    for (size_t k = 0; k < ids.size(); ++k) take.emplace_hint(take.end(), ids[k], values_[first + k]);
    return take;
}

bool LabelTakes::Has(size_t label, const std::string& id) const {
    const std::vector<std::string>& ids = Ids(label);
    // Works because the ids were copied from a map and so are sorted.
    return std::binary_search(ids.begin(), ids.end(), id);
}

bool LabelTakes::operator==(const LabelTakes& other) const {
    if (Count() != other.Count())
        return false;
    for (size_t i = 0; i < Count(); ++i) {
        // Ids are compared first, so both value ranges have the same length when they are read.
        if (Ids(i) != other.Ids(i) ||
            !std::equal(values_.begin() + firstValue_[i], values_.begin() + firstValue_[i] + Ids(i).size(),
                        other.values_.begin() + other.firstValue_[i]))
            return false;
    }
    return true;
}

}  // namespace daduz
