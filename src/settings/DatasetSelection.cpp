/*
 * Applies clicks to a selection kept as ids rather than positions, so it survives a reordering of
 * the list. Select checks the clicked id, drops ids that have left the list, changes the selection
 * and then picks the current item; Set replaces selection and anchor together.
 */
#include "settings/DatasetSelection.h"

#include <algorithm>
#include <unordered_set>

#include "core/base/Errors.h"

namespace daduz {

namespace {
std::optional<size_t> Position(const std::vector<std::string>& ids, const std::string& id) {
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) {
        return std::nullopt;
    }
    return static_cast<size_t>(it - ids.begin());
}
}  // namespace

std::optional<std::string> DatasetSelection::Select(const std::vector<std::string>& ids,
                                                    const std::string& clicked, bool toggle,
                                                    bool range) {
    const auto at = Position(ids, clicked);
    if (!at) {
        throw InvalidDataError("Набор уже недоступен");
    }
    const std::unordered_set<std::string_view> present(ids.begin(), ids.end());
    // The list may have changed since the last click; without this step vanished ids would stay
    // selected.
    std::erase_if(selected_, [&](const std::string& id) { return !present.contains(id); });

    if (range) {
        // A range click leaves the anchor where it was: in a, b, c, d with anchor d, clicking b
        // selects b to d. With no anchor in the list the run is the clicked item alone.
        const auto from = anchor_ ? Position(ids, *anchor_) : std::nullopt;
        const size_t start = from.value_or(*at);
        if (!toggle) {
            selected_.clear();
        }
        for (size_t i = std::min(start, *at); i <= std::max(start, *at); ++i) {
            selected_.insert(ids[i]);
        }
    } else {
        anchor_ = clicked;
        if (toggle) {
            if (!selected_.erase(clicked)) {
                selected_.insert(clicked);
            }
        } else {
            selected_.clear();
            selected_.insert(clicked);
        }
    }

    if (selected_.contains(clicked)) {
        return clicked;
    }
    // Reached when a toggle has just deselected the clicked item; the first id still selected, in
    // display order, takes over.
    for (const auto& id : ids) {
        if (selected_.contains(id)) {
            return id;
        }
    }
    return std::nullopt;
}

std::optional<std::string> DatasetSelection::Set(const std::vector<std::string>& ids) {
    selected_ = std::set<std::string>(ids.begin(), ids.end());
    anchor_ = ids.empty() ? std::nullopt : std::optional<std::string>(ids.front());
    return anchor_;
}

}  // namespace daduz
