/*
 * Guards both the append and the copy with one mutex; Texts returns a snapshot that later
 * additions leave unchanged.
 */
#include "core/base/QuietList.h"

namespace daduz {

void QuietList::Add(std::string text) {
    std::lock_guard<std::mutex> guard(lock_);
    texts_.push_back(std::move(text));
}

std::vector<std::string> QuietList::Texts() const {
    std::lock_guard<std::mutex> guard(lock_);
    return texts_;
}

}  // namespace daduz
