/*
 * Writes a bound control's text only while it still equals what was written last, so a text set
 * elsewhere survives a language change.
 */
#include "ui/model/text/PresentationLocalization.h"

#include "ui/model/text/UiLanguage.h"

namespace daduz {

std::optional<std::string> PresentationLocalization::Bind(
    Control control, std::string key, const std::optional<std::string>& current) {
    // Written starts as the key, so a control still showing its literal matches at once.
    Binding binding{key, key};
    bindings_.insert_or_assign(control, std::move(binding));
    return Apply(control, current);
}

std::optional<std::string> PresentationLocalization::Apply(
    Control control, const std::optional<std::string>& current) {
    const auto it = bindings_.find(control);
    if (it == bindings_.end() || current != it->second.Written)
        return std::nullopt;
    it->second.Written = UiLanguage::Text(it->second.Key);
    return it->second.Written;
}

}  // namespace daduz
