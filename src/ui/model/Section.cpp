#include "ui/model/Section.h"

namespace daduz {

Section::Section(bool expanded, Toggled toggled, bool reorderable)
    : Expanded(expanded), toggled_(std::move(toggled)), reorderable_(reorderable) {}

Section::Shown Section::Sync() const {
    const bool open = Expanded && !HeldClosed;
    return {open, open ? "chevron-down" : "chevron-right"};
}

bool Section::HeaderClick() {
    if (reorderable_ && drag_.JustDropped()) {
        drag_.ClearJustDropped();
        return false;
    }
    Expanded = !Expanded;
    if (toggled_)
        toggled_(Expanded);
    return true;
}

void Section::Moved() const {
    if (toggled_)
        toggled_(Expanded);
}

}  // namespace daduz
