/*
 * Maps the element ids of buttons to command ids. ButtonCommand tries a table of exceptions first
 * and then derives the command from the id's prefix, while TipCommand knows nothing but its own
 * table. The two can differ for one id: "editor.toolbar.left" gives "left" from the first and
 * "panel.left" from the second.
 */
#include "ui/model/commands/ButtonCommands.h"

#include <utility>

namespace daduz {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// A linear search in which the first equal id wins. The result is a copy, so it does not depend on
// the table's lifetime.
std::optional<std::string> Lookup(std::initializer_list<Pair> table, std::string_view id) {
    for (const Pair& pair : table)
        if (pair.first == id)
            return std::string(pair.second);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ButtonCommands::ButtonCommand(std::string_view id) {
    // These must come before the prefix rules, which would give "zoomIn" for the zoom button
    // instead of "zoom-in", and "tool.symbols" instead of "symbols".
    if (auto fixed = Lookup({{"editor.tab.close", "close"},
                             {"home.actions.new", "new-manual"},
                             {"home.actions.open", "open"},
                             {"home.actions.templates", "choose-format"},
                             {"editor.toolbar.new", "wizard"},
                             {"editor.toolbar.zoomIn", "zoom-in"},
                             {"editor.toolbar.zoomOut", "zoom-out"},
                             {"editor.toolbar.settings", "preferences"},
                             {"editor.tools.symbols", "symbols"}},
                            id))
        return fixed;
    constexpr std::string_view toolbar = "editor.toolbar.";
    constexpr std::string_view tools = "editor.tools.";
    // A bare prefix with nothing after it names no command, hence the size test.
    if (id.starts_with(toolbar) && id.size() > toolbar.size())
        return std::string(id.substr(toolbar.size()));
    if (id.starts_with(tools) && id.size() > tools.size()) {
        const std::string_view rest = id.substr(tools.size());
        // Alignment commands carry no "tool." prefix: "editor.tools.align3" gives "align3", but
        // "editor.tools.text" gives "tool.text".
        return rest.starts_with("align") ? std::string(rest) : "tool." + std::string(rest);
    }
    return std::nullopt;
}

std::optional<std::string> ButtonCommands::TipCommand(std::string_view id) {
    return Lookup({{"editor.toolbar.left", "panel.left"},
                   {"editor.toolbar.right", "panel.right"},
                   {"editor.toolbar.guides", "guides"},
                   {"editor.toolbar.prepare", "sheets"},
                   {"editor.toolbar.print-window", "print"},
                   {"editor.toolbar.print-express", "express"},
                   {"editor.toolbar.ready-templates", "choose-format"},
                   {"editor.tools.alignDistributeX", "distribute.x"},
                   {"editor.tools.alignDistributeY", "distribute.y"}},
                  id);
}

}  // namespace daduz
