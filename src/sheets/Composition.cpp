#include "sheets/Composition.h"

#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/Guid.h"

namespace daduz {

Composition::Composition(JsonValue tree) : tree_(std::move(tree)) {
    const JsonValue* sheets = tree_.IsObject() ? tree_.Find("sheets") : nullptr;
    if (sheets == nullptr || !sheets->IsArray()) {
        throw PraloError("INVALID_ARRAY", "sheets");
    }
    for (size_t i = 0; i < sheets->Size(); ++i) {
        pageIds_.push_back(Guid::New().Hyphenated());
    }
}

void Composition::Activate(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= pageIds_.size()) {
        throw std::out_of_range("no such sheet");
    }
    active_ = index;
}

void Composition::SelectPages(const std::set<std::string>& pageIds) {
    selected_.clear();
    for (const std::string& id : pageIds_) {
        if (pageIds.count(id) != 0) {
            selected_.insert(id);
        }
    }
}

std::vector<int32_t> Composition::Scope(bool currentOnly) const {
    std::vector<int32_t> out;
    for (size_t i = 0; i < pageIds_.size(); ++i) {
        if (selected_.count(pageIds_[i]) != 0) {
            out.push_back(static_cast<int32_t>(i));
        }
    }
    if (!out.empty()) {
        return out;
    }
    if (currentOnly) {
        if (!pageIds_.empty()) {
            out.push_back(active_);
        }
        return out;
    }
    for (size_t i = 0; i < pageIds_.size(); ++i) {
        out.push_back(static_cast<int32_t>(i));
    }
    return out;
}

}  // namespace daduz
