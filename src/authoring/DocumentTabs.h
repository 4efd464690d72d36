#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// What the tab strip shows of one open document; the rules below read nothing else.
struct TabFacts {
    std::string Id;                     // the workspace's identifier
    std::optional<std::string> Title;   // the document's "title"; none without a tree
    std::optional<std::string> Path;    // the file the document belongs to
    bool Modified = false;
    bool Current = false;
};

// The tab strip's decisions: titles that tell equal titles apart, widths, order, which tab
// follows a closed one, when the strip must be rebuilt, and the copy a duplicate opens.
class DocumentTabs {
  public:
    static constexpr double kMinWidth = 120;
    static constexpr double kMaxWidth = 380;
    static constexpr double kDragDistance = 4;  // device-independent pixels

    // "T"; a later tab of the same title "T — S.qx" when its file name says more, else
    // "T (n)" by its place among them.
    // No two tabs read alike: files of one name in two folders fall back to the place, and
    // a title that reads as another tab's name gets a further number.
    static std::string Name(const std::vector<TabFacts>& tabs, size_t index);
    static std::vector<std::string> Names(const std::vector<TabFacts>& tabs);
    // "• T" while the document has unsaved changes.
    static std::string Caption(const std::string& name, bool modified);
    // clamp(characters × 7.6 + 46, 120, 380).
    static double MinimumWidth(std::string_view caption);
    // The index a tab moves to; equal to `index` when nothing moves.
    static size_t MoveTarget(size_t index, long offset, size_t count);
    // The tab that becomes current after the tab at `closed` was removed; none when no tab
    // is left.
    static std::optional<size_t> AfterClose(size_t closed, size_t left);
    // Changes whenever anything the strip shows changes: ids, titles, files, modified marks,
    // the current tab, print mode.
    static std::string Signature(const std::vector<TabFacts>& tabs, bool printMode);
    // A press that moved at least 4 units is a drag.
    static bool Dragged(double dx, double dy);
    // The tab whose horizontal centre is nearest to x (the first on a tie).
    struct Span {
        double Left = 0;
        double Width = 0;
    };
    static std::optional<size_t> DropIndex(const std::vector<Span>& tabs, double x);
    // The renamed title: trimmed; none when nothing but blanks is left.
    static std::optional<std::string> Renamed(std::string_view answer);
    // A copy of the document with a new "id", " копия" after its title, new element ids,
    // one new group id for each old group, and its column bindings following the elements.
    // InvalidDataError when a binding names an element the document does not hold.
    static JsonValue Duplicate(const JsonValue& document, const std::function<std::string()>& newId);
};

}  // namespace daduz
