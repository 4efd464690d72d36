#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/model/layout/BandDrag.h"
#include "ui/model/appearance/UiDescriptor.h"

namespace daduz {

// A collapsible block of a side panel: its element ids and texts, whether its body shows,
// and what a header click does. A reorderable section has its own band drag; its owner
// keeps the expanded state (told through `toggled`) and sets `HeldClosed`.
class Section {
  public:
    using Toggled = std::function<void(bool expanded)>;

    static std::string HeaderId(std::string_view id) { return std::string(id) + ".header"; }
    static std::string HandleId(std::string_view id) { return std::string(id) + ".drag"; }
    static std::string BackingId(std::string_view id) {
        return std::string(id) + ".header.backing";
    }
    static std::string RootId(std::string_view id) { return std::string(id) + ".root"; }
    static std::string HandleCaption(std::string_view title) {
        return "Переместить раздел «" + std::string(title) + "»";
    }
    static std::string BackingName(std::string_view title) {
        return std::string(title) + " · фон заголовка";
    }
    // The header's backing: a disclosure with the role "header" whose one part is "backing"
    // ("Фон заголовка": colour and visibility, normal and hover).
    static UiDescriptor BackingDescriptor(std::string_view id, std::string_view title);
    // The same descriptor under a backing id of the caller's (a title band's).
    static UiDescriptor Backing(std::string_view backingId, std::string_view title);
    // The header row: with the handle column an empty 24-wide column between 6-wide gaps.
    static std::string_view Columns(bool withHandle) { return withHandle ? "*,6,24,6" : "*"; }
    static double Spacing(bool withHandle) { return withHandle ? 5 : 4; }
    static constexpr double kHeaderHeight = 36;

    Section(bool expanded, Toggled toggled, bool reorderable);

    bool Expanded = false;
    // Hides the body and points the chevron right whatever Expanded says.
    bool HeldClosed = false;

    struct Shown {
        bool BodyVisible = false;
        std::string_view Icon;
        bool operator==(const Shown&) const = default;
    };
    Shown Sync() const;
    // A click on the header: ignored right after a drop; otherwise Expanded flips and
    // `toggled` hears of it. True when it flipped.
    bool HeaderClick();
    // The body's own opening (from inside it): expanded, without telling the owner.
    void Open() { Expanded = true; }
    // A reorderable section's band moved: the owner hears the current state.
    void Moved() const;

    BandDrag* Drag() { return reorderable_ ? &drag_ : nullptr; }

  private:
    Toggled toggled_;
    bool reorderable_;
    BandDrag drag_;
};

}  // namespace daduz
