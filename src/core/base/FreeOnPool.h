#pragma once

#include <memory>

namespace daduz {

// Lets go of `doomed` on a pool thread when the caller holds its last reference: freeing a
// large result (a joined table, a print history) takes longer than a frame. Never throws.
void FreeOnPool(std::shared_ptr<const void> doomed);

}  // namespace daduz
