/*
 * Keeps the list of open windows and a callback in each, cleared from both ends so neither a
 * window nor the set calls into a destroyed partner.
 */
#include "ui/model/windows/WindowSet.h"

#include <algorithm>

#include "ui/model/windows/UiWindow.h"

namespace daduz {

WindowSet::~WindowSet() {
    for (UiWindow* window : openWindows_)
        window->SetForget({});
}

void WindowSet::Add(UiWindow& window) {
    openWindows_.push_back(&window);
    window.SetForget([this](UiWindow* gone) { Remove(gone); });
}

void WindowSet::Remove(UiWindow* window) {
    if (std::erase(openWindows_, window) > 0)
        window->SetForget({});
}

}  // namespace daduz
