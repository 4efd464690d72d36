#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The items of the canvas object menu for a selection: value edits for one barcode, the
// frame modes of texts, removing data bindings, the clipboard, order and lock commands.
class ObjectMenu {
  public:
    enum class Action {
        None,          // a separator
        BarcodeValue,  // the value dialog of the one barcode
        QrTemplate,    // the QR template dialog of the one barcode
        FrameAuto,
        FrameFixed,
        Unbind,        // Variable names what to remove
        Command,       // the application command of the item's id
    };
    struct Item {
        std::string Id;
        std::string Title;
        Action Does = Action::None;
        bool Enabled = true;
        bool Checked = false;
        // Whether the command's first key binding is shown beside it.
        bool Shortcut = false;
        std::string Variable;  // the variable's "id" for Unbind

        bool Separator() const { return Id == "-"; }
    };

    // `selected`: the selected elements in document order; `document`: for its variables.
    static std::vector<Item> Build(const std::vector<JsonValue>& selected, const JsonValue& document);

    // Inside one edit: the variable's token in the element's data slot becomes the value
    // the variable shows now (`values` by name; a column's "sample" when that is empty).
    // The name the data message uses, or none when nothing changed.
    static std::optional<std::string> Unbind(JsonValue& tree, std::string_view elementId,
                                             std::string_view variableId,
                                             const std::map<std::string, std::string, std::less<>>& values);
    // The frame mode of the selected editable texts (`ids`).
    static void SetFrameMode(JsonValue& tree, const std::vector<std::string>& ids, bool automatic);
};

}  // namespace daduz
