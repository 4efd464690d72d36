/*
 * Holds one process-wide pointer, not owned here; the release store pairs with the acquire load,
 * so a reader that gets the pointer also sees the object as it was before Install.
 */
#include "ui/model/appearance/UiThemeResources.h"

#include <atomic>

namespace daduz {

namespace {

std::atomic<const UiThemeResources*> installed{nullptr};

}  // namespace

void UiThemeResources::Install(const UiThemeResources* resources) {
    installed.store(resources, std::memory_order_release);
}

const UiThemeResources* UiThemeResources::Current() {
    return installed.load(std::memory_order_acquire);
}

}  // namespace daduz
