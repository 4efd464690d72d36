#pragma once

#include <map>
#include <optional>
#include <string>

namespace daduz {

// The texts of buttons, labels and fields bound to their keys, so that a change of language
// rewrites them in place. A text the program set itself since the binder last wrote it is
// left alone until it matches again. The toolkit layer walks its windows, reads and writes
// the texts, and unbinds a control when it goes.
class PresentationLocalization {
  public:
    using Control = const void*;

    // Binds `control` to `key` (replacing an earlier binding) and applies it at once:
    // the text to write, if any, for the control's current text (none for a control that
    // has no text of its kind).
    std::optional<std::string> Bind(Control control, std::string key,
                                    const std::optional<std::string>& current);
    void Unbind(Control control) { bindings_.erase(control); }
    bool Bound(Control control) const { return bindings_.count(control) != 0; }

    // The key's text to write when the control is bound and its current text is the one
    // the binder wrote last (compared ordinally); none otherwise.
    std::optional<std::string> Apply(Control control, const std::optional<std::string>& current);

  private:
    struct Binding {
        std::string Key;
        // What the binder wrote last; the key itself at first.
        std::string Written;
    };
    std::map<Control, Binding> bindings_;
};

}  // namespace daduz
