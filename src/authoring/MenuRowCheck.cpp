/*
 * Captures a stamp when called and returns a closure comparing later stamps with it.
 */
#include "authoring/MenuRowCheck.h"

#include <utility>

namespace daduz {

std::function<bool()> MenuRowCheck::WhileUnchanged(std::function<MenuStamp()> now) {
    const MenuStamp opened = now();
    return [now = std::move(now), opened] { return now() == opened; };
}

}  // namespace daduz
