#pragma once

#include <optional>
#include <string>

namespace daduz {

// One element of the visual tree as a cut-text tip sees it; the toolkit layer adapts its
// widgets to it.
class TipElement {
  public:
    virtual ~TipElement() = default;
    // The visual parent; none above the top level.
    virtual TipElement* Parent() const = 0;
    virtual bool HitTestVisible() const = 0;
    // The tooltip service is explicitly switched off on this element.
    virtual bool TipsDisabled() const = 0;
    virtual std::optional<std::u16string> ToolTip() const = 0;
    virtual void SetToolTip(std::optional<std::u16string> text) = 0;
};

// Shows a cut text's whole text as the tooltip of the element the pointer actually hovers:
// a text that lets clicks through, inside a button, gives its tooltip to the button. It
// never overwrites a tooltip that something else set, and takes back only its own.
// The host it holds must outlive it, or be let go with Forget when it goes.
class CutTextTip {
  public:
    // From `control` up to the top level: none when an element on the way has tooltips
    // switched off; else the parent of the highest element that is not hit-test visible,
    // or the control itself when all are.
    static TipElement* HoverHost(TipElement& control);

    // `text` is the tooltip to show for `control` now, or none when nothing is cut.
    void Sync(TipElement& control, const std::optional<std::u16string>& text);
    // Clears the host's tooltip if it is still the one this tip set, and forgets the host.
    void Release();
    // Forgets the host without touching it (the host is being destroyed).
    void Forget();

    TipElement* Host() const { return host_; }

  private:
    TipElement* host_ = nullptr;
    std::optional<std::u16string> text_;
};

}  // namespace daduz
