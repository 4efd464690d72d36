/*
 * Builds composition trees and reaches into them by member name: a root object with its "sheets"
 * array, and in a sheet the "placements" keyed by cell number. The accessors return references
 * into the caller's tree, so a write through a non-const one changes that tree and the reference
 * lives no longer than it. Blank and Root give new values instead.
 */
#include "sheets/SheetTree.h"

#include <stdexcept>

#include "core/base/Guid.h"
#include "core/json/ValueRules.h"
#include "sheets/SheetLayout.h"

namespace daduz {

namespace {

// J is deduced as const or non-const, so one body serves both overloads. Only a missing member
// throws here; its kind is not looked at.
template <class J>
J& Member(J& object, std::string_view key) {
    auto* v = object.Find(key);
    if (v == nullptr) {
        throw std::logic_error("composition without " + std::string(key));
    }
    return *v;
}

}  // namespace

JsonValue SheetTree::Root(JsonValue sheet) {
    JsonValue root = JsonValue::MakeObject();
    root.Set("format", JsonValue::String("zid.eruvezadude.sheet"));
    root.Set("version", JsonValue::Integer(2));
    root.Set("sheets", JsonValue::MakeArray({std::move(sheet)}));
    root.Set("imported", JsonValue::MakeArray());
    return root;
}

JsonValue::Array& SheetTree::Sheets(JsonValue& tree) {
    return Member(tree, "sheets").Items();
}

const JsonValue::Array& SheetTree::Sheets(const JsonValue& tree) {
    return Member(tree, "sheets").Items();
}

JsonValue& SheetTree::Placements(JsonValue& sheet) {
    return Member(sheet, "placements");
}

const JsonValue& SheetTree::Placements(const JsonValue& sheet) {
    return Member(sheet, "placements");
}

JsonValue& SheetTree::Imported(JsonValue& tree) {
    if (!ValueRules::Present(tree, "imported")) {
        tree.Set("imported", JsonValue::MakeArray());
    }
    // Found again after the possible Set, so a new array and an old one are returned the same way.
    return *tree.Find("imported");
}

int32_t SheetTree::Cells(const JsonValue& sheet) {
    // Validation holds a template to 10000 cells, so the product fits 32 bits.
    return SheetLayout::Columns(sheet) * SheetLayout::Rows(sheet);
}

std::string SheetTree::Key(int32_t cell) {
    return std::to_string(cell);
}

JsonValue SheetTree::Blank(const JsonValue& sheet) {
    // The full copy comes first, so members other than the two replaced below carry over.
    JsonValue blank = sheet;
    blank.Set("placements", JsonValue::MakeObject());
    blank.Set("blockedIndices", JsonValue::MakeArray());
    return blank;
}

std::string SheetTree::Category(const JsonValue& object) {
    return ValueRules::Present(object, "sourceCategory") ? ValueRules::S(object, "sourceCategory")
                                                         : std::string("native");
}

std::string SheetTree::NewId() {
    return Guid::New().Hyphenated();
}

}  // namespace daduz
