/*
 * Holds the fixed list of icon names and checks how a name is spelled. The two are independent:
 * the check does not look in the list, so a well-formed name may still have no icon.
 */
#include "ui/model/icons/InterfaceIconNames.h"

namespace daduz {

namespace {

// The windows, the canvas (data badges, transform cursors), the data panel's tags and the
// start-up error window ask for these.
constexpr std::string_view kAll[] = {
    "add",
    "align-bottom",
    "align-center",
    "align-left",
    "align-middle",
    "align-right",
    "align-top",
    "background-diagonal-fill",
    "barcode",
    "bold",
    "center-sheet-x",
    "center-sheet-y",
    "check",
    "chevron-down",
    "chevron-right",
    "chevron-up",
    "close",
    "daduz",
    "daduz-sheet",
    "delete",
    "deselect",
    "distribute-x",
    "distribute-y",
    "document",
    "drag-horizontal",
    "drag-vertical",
    "empty-rows",
    "erase",
    "export",
    "favorite-active",
    "field-mapping",
    "file-new",
    "folder-open",
    "grid",
    "guides",
    "hidden",
    "image",
    "import",
    "info-outline",
    "italic",
    "line",
    "lock-filled",
    "more",
    "open-in-editor",
    "oval",
    "place",
    "placement-columns-left",
    "placement-columns-right",
    "placement-rows-left",
    "placement-rows-right",
    "previous",
    "print",
    "print-all",
    "print-express",
    "print-prepare",
    "rectangle",
    "refresh-dual",
    "reset",
    "resize-diagonal",
    "resize-horizontal",
    "rotate-left",
    "rotate-right",
    "rulers",
    "save",
    "search",
    "select",
    "select-all",
    "select-free",
    "settings",
    "sheet-add",
    "sheet-duplicate",
    "sheet-format",
    "sidebar-left",
    "sidebar-right",
    "source-file",
    "source-honest",
    "source-market",
    "strike",
    "symbols-library",
    "templates",
    "text",
    "text-center",
    "text-justify",
    "text-left",
    "text-right",
    "theme-dark",
    "underline",
    "unlock",
    "validation-error",
    "validation-success",
    "validation-warning",
    "variable",
    "visible",
    "zoom-fit",
    "zoom-in",
    "zoom-out",
};

}  // namespace

// The span refers to constant static data, so it stays valid for the whole run. Nothing sorts the
// list or removes repeats at run time: a new name has to be inserted in its place, where a hyphen
// sorts before digits and letters.
std::span<const std::string_view> InterfaceIconNames::All() {
    return kAll;
}

bool InterfaceIconNames::IsValid(std::string_view name) {
    // The loop below would accept an empty name, since it finds no character to reject.
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        // Plain ranges, independent of the locale. "../add" fails at its first dot and "Add" at
        // the capital; a hyphen may stand anywhere, even first.
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
            return false;
        }
    }
    return true;
}

}  // namespace daduz
