#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// What the editor's chrome does after a refresh, decided without a toolkit: which inspector
// sections a new selection opens, whether the data panel gives up its own selection, and
// whether the toolbar's mode switch is set up again because print mode came or went.
class ModeChrome {
  public:
    struct Step {
        // The selection's kinds changed: the inspector opens `open`.
        bool kindsChanged = false;
        // Something is selected on the label: a data panel selection steps aside.
        bool releaseDataSelection = false;
        std::vector<std::string> open;
        // First time, or print mode changed since the last time: the mode switch is hidden,
        // emptied and the toolbar arranged again.
        bool rearrange = false;
    };

    // The "kind" values, each once, sorted, joined with ",".
    static std::string KindsOf(std::vector<std::string> kinds);
    // The sections a selection opens: the label's own for none, else the transform and the
    // section of its first matching kind (barcode before text before graphics).
    static std::vector<std::string> SectionsFor(std::string_view kinds);

    Step Apply(const std::string& kinds, bool printMode);

  private:
    std::string kinds_;
    std::optional<bool> printMode_;
};

}  // namespace daduz
