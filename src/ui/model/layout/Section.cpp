/*
 * Describes the header backing of a collapsible section and keeps its open state. Expanded holds
 * the chosen state and HeldClosed overrides it only in what Sync shows, so the section returns to
 * its former state once the hold ends.
 */
#include "ui/model/layout/Section.h"

#include <array>

#include "ui/model/windows/UiContext.h"
#include "ui/model/appearance/UiContracts.h"

namespace daduz {

UiDescriptor Section::BackingDescriptor(std::string_view id, std::string_view title) {
    return Backing(BackingId(id), title);
}

UiDescriptor Section::Backing(std::string_view backingId, std::string_view title) {
    static constexpr std::array<std::string_view, 2> kProperties{"color", "visible"};
    static const StateSet kStates(StringArray{"normal", "hover"});
    const UiDescriptor plain = UiContext::Describe(std::string(backingId), BackingName(title), "disclosure",
                                                   "header", nullptr, false, false, false);
    return plain.WithParts(
        PartContractArray{UiContracts::Part("backing", "Фон заголовка", kStates, kProperties)});
}

Section::Section(bool expanded, Toggled toggled, bool reorderable)
    : Expanded(expanded), toggled_(std::move(toggled)), reorderable_(reorderable) {}

Section::Shown Section::Sync() const {
    const bool open = Expanded && !HeldClosed;
    return {open, open ? "chevron-down" : "chevron-right"};
}

bool Section::HeaderClick() {
    // The click that follows a drop belongs to the drag and must not toggle. Clearing the mark
    // lets the next click through.
    if (reorderable_ && drag_.JustDropped()) {
        drag_.ClearJustDropped();
        return false;
    }
    // Changed before the callback runs, so the callback gets the new state.
    Expanded = !Expanded;
    if (toggled_)
        toggled_(Expanded);
    return true;
}

// Reports the current state again without changing it.
void Section::Moved() const {
    if (toggled_)
        toggled_(Expanded);
}

}  // namespace daduz
