#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "settings/DatasetSelection.h"

namespace daduz {

// One row of the layer list: an element, topmost first.
struct LayerRow {
    std::string Key;  // "editor.layers." + workspace + "." + element id
    std::string ElementId;
    std::string Caption;
    std::string Icon;
    std::string Tooltip;
    std::string Help;
    bool Selected = false;
    bool Hidden = false;
    bool Locked = false;

    std::string VisibilityKey() const { return Key + ".visibility"; }
    std::string LockKey() const { return Key + ".lock"; }
    std::string VisibilityIcon() const { return Hidden ? "hidden" : "visible"; }
    double VisibilityOpacity() const { return Hidden ? 0.4 : 1; }
    std::string LockIcon() const { return Locked ? "lock-filled" : "unlock"; }
    double LockOpacity() const { return Locked ? 1 : 0.45; }
};

// What a drop of a dragged layer row does.
struct LayerDrop {
    enum class Action { None, Front, Reorder };
    Action What = Action::None;
    std::string Target;  // the element the dragged ones go right below, for Reorder
};

class LayerRows {
  public:
    static constexpr const char* kPrefix = "editor.layers.";
    static constexpr const char* kRepeated = "Повторные строки интерфейса";
    static constexpr double kDragStart = 3;

    static std::string RowKey(std::string_view workspace, std::string_view elementId);
    // Changes exactly when a row must be redrawn or the rows built again: workspace,
    // document, element order, ids, names, lock, visibility and groups; not position, size
    // or colour.
    static std::string Signature(std::string_view workspace, const JsonValue* document);
    // The rows topmost first. Two elements with one id are refused with "Повторные строки
    // интерфейса" (InvalidDataError) rather than sharing a row.
    static std::vector<LayerRow> Build(std::string_view workspace, const JsonValue* document,
                                       const std::set<std::string, std::less<>>& selected);
    static std::string IconFor(std::string_view kind);
    // The element ids topmost first.
    static std::vector<std::string> TopmostFirst(const JsonValue* document);

    // The drop of a drag: `targetRow` is the row under the release point (its index in the
    // list), `upperHalf` whether the point lies in that row's upper half, `valid` whether the
    // workspace is unchanged and the point is in the visible list. The target comes from
    // the row itself, so an id holding a dot still names its element.
    static LayerDrop Drop(const std::vector<LayerRow>& rows, std::optional<size_t> targetRow,
                          bool upperHalf, bool valid);
    // A drag starts once the pointer moved this far vertically.
    static bool DragStarts(double pressY, double y) { return y - pressY >= kDragStart || pressY - y >= kDragStart; }
};

// The layer list's selection, kept in step with the engine's and clicked like a file list.
class LayerSelection {
  public:
    struct Result {
        std::vector<std::string> Ids;  // in list order
        std::optional<std::string> Primary;
    };
    // `owner` is the workspace (or document) id, `engine` the engine's selection with its
    // primary id, `list` the ids topmost first.
    Result Click(std::string_view owner, const std::set<std::string, std::less<>>& engine,
                 const std::optional<std::string>& primary, const std::vector<std::string>& list,
                 const std::string& clicked, bool toggle, bool range);

  private:
    std::string owner_;
    DatasetSelection selection_;
};

}  // namespace daduz
