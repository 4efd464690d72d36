/*
 * Turns the selected cells into a JSON document and such a document back into placements. Copying
 * goes through Copied to Document and changes nothing. Pasting takes two steps: Paste checks the
 * bytes against the active sheet and returns a plan, still without a change, and Apply writes that
 * plan in one edit. The plan's cell indices are worked out for the grid as it was during Paste, so
 * it has to be applied to that same sheet with the grid unchanged.
 */
#include "sheets/SheetCells.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/base/Errors.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "sheets/Composition.h"
#include "sheets/CompositionSchema.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetTree.h"

namespace daduz {

namespace {

[[noreturn]] void Fail(const char* message) {
    throw InvalidDataError(message);
}

// An object with exactly the three named members.
bool HasExactly(const JsonValue& object, std::initializer_list<std::string_view> keys) {
    // The equal count rules out a missing member and the name test below rules out an unknown one,
    // so both are needed.
    if (!object.IsObject() || object.Size() != keys.size()) {
        return false;
    }
    return std::all_of(object.Members().begin(), object.Members().end(), [&](const JsonMember& m) {
        return std::find(keys.begin(), keys.end(), *m.first) != keys.end();
    });
}

// An offset of the group: a JSON integer, 0 to 9999.
int32_t Offset(const JsonValue& cell, std::string_view key) {
    // Relies on HasExactly having accepted the cell, as the member is dereferenced without a test.
    const JsonValue& v = *cell.Find(key);
    const std::optional<int64_t> n = v.IsNumber() ? v.ToInt64() : std::nullopt;
    if (!n) {
        Fail("Неверная ячейка буфера");
    }
    // The range is tested on the 64-bit value, before the cast narrows it.
    if (*n < 0 || *n > 9999) {
        Fail("Неверные промежутки группы ячеек");
    }
    return static_cast<int32_t>(*n);
}

// Gives `change` the placements of one sheet, inside a single edit of the composition. The index
// is checked by `at`; a negative one becomes a very large number and is refused too.
void Edit(Composition& composition, int32_t sheet,
          const std::function<void(JsonValue& placements)>& change) {
    composition.Edit([&](JsonValue& tree, std::vector<std::string>&) {
        change(SheetTree::Placements(SheetTree::Sheets(tree).at(static_cast<size_t>(sheet))));
    });
}

}  // namespace

std::vector<int32_t> SheetCells::Copied(const Composition& composition) {
    const JsonValue& sheet = composition.CurrentSheet();
    const JsonValue& placements = SheetTree::Placements(sheet);
    const std::set<int32_t> blocked = Composition::Blocked(sheet);
    std::vector<int32_t> cells;
    for (const int32_t c : composition.SelectedCells()) {
        if (!blocked.contains(c) && ValueRules::Present(placements, SheetTree::Key(c))) {
            cells.push_back(c);
        }
    }
    return cells;
}

std::optional<std::string> SheetCells::Document(const Composition& composition) {
    const std::vector<int32_t> cells = Copied(composition);
    if (cells.empty()) {
        return std::nullopt;
    }
    const JsonValue& sheet = composition.CurrentSheet();
    const int32_t columns = SheetLayout::Columns(sheet);
    // The cells are in ascending order, so the first has the smallest row, but a later row may
    // start further left. With 3 columns, cells 2 and 4 lie at row 0, column 2 and row 1, column
    // 1; so `top` is 0, `left` is 1, and the offsets are (0, 1) and (1, 0).
    int32_t top = cells.front() / columns, left = columns;
    for (const int32_t c : cells) {
        left = std::min(left, c % columns);
    }
    JsonValue list = JsonValue::MakeArray();
    for (const int32_t c : cells) {
        JsonValue cell = JsonValue::MakeObject();
        cell.Set("row", JsonValue::Integer(c / columns - top));
        cell.Set("column", JsonValue::Integer(c % columns - left));
        cell.Set("placement", *SheetTree::Placements(sheet).Find(SheetTree::Key(c)));
        list.Push(std::move(cell));
    }
    JsonValue root = JsonValue::MakeObject();
    root.Set("format", JsonValue::String(std::string(kFormat)));
    root.Set("version", JsonValue::Integer(1));
    root.Set("cells", std::move(list));
    std::string bytes = JsonWriter::Compact(root);
    // The same limit that Paste applies, so a document made here is not refused there for its
    // size.
    if (bytes.size() > kMaxBytes) {
        throw InvalidDataError("Слишком много данных");
    }
    return bytes;
}

SheetCells::Plan SheetCells::Paste(const Composition& composition,
                                   const std::optional<std::string>& bytes) {
    // The size is tested before parsing, so oversized data is never parsed; it gets the same
    // message as a clipboard without cells.
    if (!bytes || bytes->size() > kMaxBytes) {
        Fail("В буфере нет ячеек Daduz Dorvane");
    }
    const JsonValue root = StrictJson::ParseComposition(*bytes);
    if (!HasExactly(root, {"format", "version", "cells"})) {
        Fail("Неизвестное поле буфера ячеек");
    }
    const JsonValue& cells = *root.Find("cells");
    if (ValueRules::S(root, "format") != kFormat || ValueRules::N(root, "version") != 1 ||
        !cells.IsArray() || cells.Size() < 1 || cells.Size() > size_t(kMaxCells)) {
        Fail("Неподдерживаемый буфер ячеек");
    }
    const JsonValue& sheet = composition.CurrentSheet();
    const int32_t columns = SheetLayout::Columns(sheet), rows = SheetLayout::Rows(sheet);
    const int32_t anchor = composition.Anchor();
    const std::set<int32_t> blocked = Composition::Blocked(sheet);
    // Looked up once: a group may be as large as the sheet.
    std::set<int32_t> occupied;
    // A member whose value is null counts as a free cell.
    for (const auto& [key, p] : SheetTree::Placements(sheet).Members()) {
        if (!p.IsNull()) {
            occupied.insert(*CompositionSchema::CellKey(*key));
        }
    }
    Plan plan;
    std::set<int32_t> pending;
    for (const JsonValue& cell : cells.Items()) {
        if (!HasExactly(cell, {"row", "column", "placement"})) {
            Fail("Неверная ячейка буфера");
        }
        // Offsets are added to the anchor's row and column, not to its index, so the group keeps
        // its shape on a sheet with another column count. Anchor 4 on 3 columns is row 1, column
        // 1; the offset (1, 1) leads to row 2, column 2, which is cell 8.
        const int32_t row = anchor / columns + Offset(cell, "row");
        const int32_t column = anchor % columns + Offset(cell, "column");
        // The column needs its own test: one past the right edge would otherwise turn into a cell
        // of the next row.
        if (row >= rows || column >= columns) {
            Fail("Группа не помещается от выбранной ячейки");
        }
        const int32_t target = row * columns + column;
        // Two clipboard cells with the same target fail here as well, with the message for a
        // blocked cell.
        if (blocked.contains(target) || !pending.insert(target).second) {
            Fail("Группа пересекает заблокированную ячейку");
        }
        JsonValue placement = *cell.Find("placement");
        if (!placement.IsObject()) {
            Fail("Неверная ячейка буфера");
        }
        // The id is replaced before the check, so the placement is checked as it will be stored,
        // and pasting the same group twice does not repeat ids.
        placement.Set("id", JsonValue::String(SheetTree::NewId()));
        CompositionSchema::Placement(placement, composition.Validator());
        // An occupied target is reported, not refused; Apply will overwrite it.
        if (occupied.contains(target)) {
            plan.Occupied.push_back(target);
        }
        plan.Targets.emplace_back(target, std::move(placement));
    }
    return plan;
}

void SheetCells::Remove(Composition& composition, const std::vector<int32_t>& cells,
                        int32_t sheet) {
    Edit(composition, sheet, [&](JsonValue& placements) {
        for (const int32_t c : cells) {
            placements.Remove(SheetTree::Key(c));
        }
    });
}

void SheetCells::Apply(Composition& composition, const Plan& plan, int32_t sheet) {
    Edit(composition, sheet, [&](JsonValue& placements) {
        JsonValue::Object& members = placements.Members();
        // Built once so that each target is a lookup and not a scan of all members. The views
        // point at key strings held by shared pointers, so they stay valid when emplace_back moves
        // the members.
        std::map<std::string_view, size_t> at;
        for (size_t i = 0; i < members.size(); ++i) {
            at.emplace(*members[i].first, i);
        }
        for (const auto& [target, placement] : plan.Targets) {
            const std::string key = SheetTree::Key(target);
            if (const auto it = at.find(key); it != at.end()) {
                // A replaced placement keeps its position among the members and a new one goes to
                // the end. The map is not updated for new keys, which is enough because Paste puts
                // each target into a plan once.
                members[it->second].second = placement;
            } else {
                members.emplace_back(std::make_shared<const std::string>(key), placement);
            }
        }
    });
}

}  // namespace daduz
