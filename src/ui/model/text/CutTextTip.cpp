/*
 * Moves one tooltip between elements as the cut text or its hover host changes. Sync finds the
 * host, releases the previous one and writes the text; host_ and text_ together record what the
 * tip set, which is how it tells its own tooltip from another's.
 */
#include "ui/model/text/CutTextTip.h"

namespace daduz {

TipElement* CutTextTip::HoverHost(TipElement& control) {
    TipElement* host = &control;
    for (TipElement* e = &control; e; e = e->Parent()) {
        if (e->TipsDisabled())
            return nullptr;
        // No break here: a higher element that lets the pointer through replaces the host found so
        // far.
        if (!e->HitTestVisible())
            host = e->Parent();
    }
    return host;
}

void CutTextTip::Sync(TipElement& control, const std::optional<std::u16string>& text) {
    TipElement* host = text ? HoverHost(control) : nullptr;
    if (host == host_ && text == text_)
        return;
    // This must precede the assignment to text_, because Release recognises its own tooltip by
    // comparing with the old text.
    if (host_ && host_ != host)
        Release();
    if (!host)
        return;
    const std::optional<std::u16string> current = host->ToolTip();
    const bool own = host == host_ && current == text_;
    if (current && !own) {
        // Somebody else's tooltip; the tip neither replaces it nor claims it.
        Forget();
        return;
    }
    host_ = host;
    text_ = text;
    host->SetToolTip(text);
}

void CutTextTip::Release() {
    if (host_ && host_->ToolTip() == text_)
        host_->SetToolTip(std::nullopt);
    Forget();
}

void CutTextTip::Forget() {
    host_ = nullptr;
    text_.reset();
}

}  // namespace daduz
