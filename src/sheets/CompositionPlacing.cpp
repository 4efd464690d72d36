// Labels in the cells of the active sheet: made from a source, turned a quarter turn when
// that shows them larger, refitted when turned or when the sheet's format changes, moved,
// blocked and cleared. A label document or PDF page is never shrunk without consent.
#include "sheets/Composition.h"

#include <algorithm>
#include <cmath>

#include "core/base/Errors.h"
#include "core/culture/RussianCulture.h"
#include "core/json/ValueRules.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetTree.h"

namespace daduz {

namespace {

// The limit sits a hair under 1 so that rounding in a division cannot turn a label that fits
// exactly into one that needs consent: a scale of 0.9999995 passes, 0.99 does not.
constexpr double kReductionThreshold = 0.999999;

// "0.###" and "0.##" in ru-RU (decimal comma): every number a user reads here.
std::string Russian(double value, int places) {
    return RussianCulture::Number(value, places, true);
}

int32_t Turns(double stored) {
    return static_cast<int32_t>(std::trunc(stored));
}

// Gives nullopt where ValueRules::Present says no, so callers pick their own fallback and never
// ask N for a field that is not there.
std::optional<double> Optional(const JsonValue& object, std::string_view key) {
    return ValueRules::Present(object, key) ? std::optional(ValueRules::N(object, key))
                                            : std::nullopt;
}

JsonValue& ActiveSheet(JsonValue& tree, int32_t active) {
    return SheetTree::Sheets(tree).at(static_cast<size_t>(active));
}

// Replaces the whole list, so callers must pass every index that is to stay blocked, not just the
// changed ones.
void SetBlocked(JsonValue& sheet, const std::vector<int32_t>& cells) {
    JsonValue list = JsonValue::MakeArray();
    for (const int32_t c : cells) {
        list.Push(JsonValue::Integer(c));
    }
    sheet.Set("blockedIndices", std::move(list));
}

// The new scale of a placement turned by `turns` in `cell`: the fitting scale for an
// image; else at most 1 when the turn is automatic, and never above the present scale
// when the user chose it. REDUCTION_REQUIRED when that shrinks a label without consent.
double Refit(const JsonValue& p, int32_t turns, const MmRect& cell, bool automatic, bool allow) {
    const double old = ValueRules::N(p, "contentScale");
    const double f = Composition::Fit(p, turns, cell);
    const bool raster = SheetTree::Category(p) == "raster";
    // Example: a label at 0.5 in a cell that fits 1.4 becomes 1 on an automatic turn and stays 0.5
    // on a manual one, while an image becomes 1.4.
    const double scale = raster ? f : automatic ? std::min(f, 1.0) : std::min(old, f);
    // The 1e-6 slack lets rounding pass as no change. The comparison is with the stored scale, so
    // a label already shrunk to 0.5 and refitted at 0.5 needs no second consent.
    if (!raster && scale < old - 1e-6 && !allow) {
        throw PraloError("REDUCTION_REQUIRED", Composition::Reduction(p, turns, cell, scale));
    }
    return scale;
}

}  // namespace

// Compares the scale that fits after a quarter turn with the upright one. A 100 × 50 label in a 50
// × 100 cell gets min(50/50, 100/100) = 1 turned and min(50/100, 100/50) = 0.5 upright, so it
// turns. The 1e-9 margin leaves ties, such as a square label, upright.
bool Composition::AutoTurns(double w, double h, double cw, double ch) {
    return std::min(cw / h, ch / w) > std::min(cw / w, ch / h) + 1e-9;
}

// Each side comes from the object's own millimetre field if present, else from the label inside
// its document. Sources and placements use the same keys, so either can be passed.
std::pair<double, double> Composition::PhysicalSize(const JsonValue& p) {
    // Called only for a side that is missing: an object with both sizes needs no "daduz" object in
    // its document, while one that lacks a side and that object fails with INVALID_OBJECT.
    const auto label = [&]() -> const JsonValue& {
        const JsonValue* document = p.Find("document");
        const JsonValue* daduz = document != nullptr ? document->Find("daduz") : nullptr;
        if (daduz == nullptr || !daduz->IsObject()) {
            throw PraloError("INVALID_OBJECT", "daduz");
        }
        return *daduz;
    };
    const std::optional<double> w = Optional(p, "sourceWidthMM");
    const std::optional<double> h = Optional(p, "sourceHeightMM");
    return {w ? *w : ValueRules::N(label(), "widthMM"),
            h ? *h : ValueRules::N(label(), "heightMM")};
}

// Odd turns swap the sides, since the label then lies across the cell. The result is not capped
// and exceeds 1 when the cell is larger, so callers apply the limit of 1 where they want it.
double Composition::Fit(const JsonValue& p, int32_t t, const MmRect& cell) {
    const auto [w, h] = PhysicalSize(p);
    const bool odd = t % 2 != 0;
    return std::min(cell.Width / (odd ? h : w), cell.Height / (odd ? w : h));
}

// The result's sides are swapped on odd turns to line up with the cell's: a 100 × 50 source turned
// once into a 50 × 40 cell at 0.4 reads as 20 × 40 mm, 40%.
std::string Composition::Reduction(const JsonValue& p, int32_t t, const MmRect& cell, double s) {
    const auto [w, h] = PhysicalSize(p);
    const bool odd = t % 2 != 0;
    return ValueRules::S(p, "sourceName") + ": источник " + Russian(w, 3) + " × " +
           Russian(h, 3) + " мм; ячейка " + Russian(cell.Width, 3) + " × " +
           Russian(cell.Height, 3) + " мм; результат " + Russian((odd ? h : w) * s, 3) + " × " +
           Russian((odd ? w : h) * s, 3) + " мм (" + Russian(s * 100, 2) + "%).";
}

// Builds a placement without storing it; PlaceSelected puts it into the sheet. Consent is judged
// against full size here, not against an earlier scale as in Refit.
JsonValue Composition::Placement(const JsonValue& source, const JsonValue& sheet, int32_t cell,
                                 bool allowReduction) {
    const MmRect rect = SheetLayout::Cell(sheet, cell);
    const auto [w, h] = PhysicalSize(source);
    const bool turned = AutoTurns(w, h, rect.Width, rect.Height);
    const double s = std::min(rect.Width / (turned ? h : w), rect.Height / (turned ? w : h));
    const std::string category = SheetTree::Category(source);
    if (s < kReductionThreshold && category != "raster" && !allowReduction) {
        // Users read this in the question, so it is written the Russian way.
        throw PraloError("REDUCTION_REQUIRED",
                         Russian(w, 3) + " × " + Russian(h, 3) + " → " + Russian(rect.Width, 3) +
                             " × " + Russian(rect.Height, 3) + " мм, " + Russian(s * 100, 2) + "%");
    }
    const JsonValue* preview = source.Find("previewPNGBase64");
    JsonValue p = JsonValue::MakeObject();
    p.Set("id", JsonValue::String(SheetTree::NewId()));
    p.Set("sourceDocumentID", JsonValue::String(ValueRules::S(source, "id")));
    p.Set("sourceName", JsonValue::String(ValueRules::S(source, "name")));
    p.Set("colorHex", JsonValue::String("#008EFF"));
    // Find is dereferenced unchecked, so the source must carry a document, as the schema requires
    // of imported sources.
    p.Set("document", *source.Find("document"));
    p.Set("previewPNGBase64",
          preview != nullptr && !preview->IsNull() ? *preview : JsonValue::String(""));
    // Null marks the turn as automatic: ChangeGeometry then chooses it afresh, whereas it keeps a
    // number found here.
    p.Set("manualRotationQuarterTurns", JsonValue::Null());
    p.Set("resolvedRotationQuarterTurns", JsonValue::Integer(turned ? 1 : 0));
    p.Set("sourceCategory", JsonValue::String(category));
    p.Set("sourceWidthMM", JsonValue::Number(w));
    p.Set("sourceHeightMM", JsonValue::Number(h));
    // In a cell that fits 1.5 an image is stored at 1.5 and a label at 1. A reduction that was
    // allowed is stored as it is, below 1.
    p.Set("contentScale", JsonValue::Number(category == "raster" ? s : std::min(s, 1.0)));
    return p;
}

// Entries that are not numbers are skipped, and a missing list gives an empty set. The set is a
// copy in ascending order, so callers can go on editing the sheet while they use it.
std::set<int32_t> Composition::Blocked(const JsonValue& sheet) {
    std::set<int32_t> cells;
    const JsonValue* blocked = sheet.Find("blockedIndices");
    if (blocked != nullptr && blocked->IsArray()) {
        for (const JsonValue& index : blocked->Items()) {
            if (const auto v = index.IsNumber() ? index.ToDouble() : std::nullopt) {
                cells.insert(static_cast<int32_t>(*v));
            }
        }
    }
    return cells;
}

// Hands Edit the same Turn that RotateInBackground runs on its working copy, so the rules for
// turning live in one place.
void Composition::Rotate(int32_t quarterTurns, bool automatic, bool allow) {
    const std::set<int32_t> selected = selectedCells_;
    const int32_t active = active_;
    Edit([&](JsonValue& tree, std::vector<std::string>&) {
        Turn(tree, active, selected, quarterTurns, automatic, allow);
    });
}

Task<void> Composition::RotateInBackground(int32_t quarterTurns, bool automatic, bool allow,
                                           std::stop_token stop) {
    // Remembered before the work leaves for the pool; the comparison after the wait shows whether
    // the tree has moved on meanwhile.
    const int64_t revision = revision_;
    // The copy, the turn and the whole tree's checks run on the pool over the present
    // tree, which nothing changes in place: at 10,000 labels they held the interface
    // thread for over half a second in one piece.
    Task<Turned> turning = Background([base = tree_, ids = pageIds_, active = active_,
                                       selected = selectedCells_, quarterTurns, automatic, allow,
                                       validator = validator_] {
        Turned out;
        JsonValue work = *base;
        Turn(work, active, selected, quarterTurns, automatic, allow);
        out.bytes = Check(work, ids, validator);
        // A turn that changes nothing leaves out.tree empty, and then nothing is committed.
        if (!JsonValue::DeepEquals(work, *base)) {
            out.tree = std::make_unique<JsonValue>(std::move(work));
        }
        return out;
    });
    Turned turned = co_await std::move(turning);
    // The stop request is looked at only after the pool has finished: it discards the result and
    // does not cut the work short.
    if (stop.stop_requested()) {
        throw OperationCancelled();
    }
    // Made from a tree that is no longer the present one: dropped.
    if (revision_ != revision) {
        throw InvalidDataError("Лист изменился. Повторите действие");
    }
    if (turned.tree) {
        Commit(std::move(*turned.tree), pageIds_, turned.bytes);
    }
}

// Takes all it needs as arguments because the background lambda calls it without capturing this.
// It edits the tree cell by cell and can throw REDUCTION_REQUIRED partway, so it needs a tree that
// can be dropped whole.
void Composition::Turn(JsonValue& tree, int32_t active, const std::set<int32_t>& selected,
                       int32_t quarterTurns, bool automatic, bool allow) {
    JsonValue& sheet = ActiveSheet(tree, active);
    const std::set<int32_t> blocked = Blocked(sheet);
    for (auto& [key, p] : SheetTree::Placements(sheet).Members()) {
        // CellKey is dereferenced unchecked: the keys must already have the form the schema
        // accepts.
        const int32_t cell = *CompositionSchema::CellKey(*key);
        if (!selected.contains(cell) || blocked.contains(cell)) {
            continue;
        }
        const MmRect rect = SheetLayout::Cell(sheet, cell);
        const auto [w, h] = PhysicalSize(p);
        const int32_t a = AutoTurns(w, h, rect.Width, rect.Height) ? 1 : 0;
        const std::optional<double> manual = Optional(p, "manualRotationQuarterTurns");
        const std::optional<double> resolved = Optional(p, "resolvedRotationQuarterTurns");
        // The starting point is the user's own turn, then the one last resolved, then the
        // automatic one.
        const int64_t current = manual ? Turns(*manual) : resolved ? Turns(*resolved) : a;
        // The double modulo brings negative sums into 0 to 3: from 0, a turn by -1 gives (-1 + 4)
        // % 4 = 3. The 64-bit current keeps the addition from overflowing.
        const int32_t turns =
            automatic ? a : static_cast<int32_t>(((current + quarterTurns) % 4 + 4) % 4);
        p.Set("manualRotationQuarterTurns",
              automatic ? JsonValue::Null() : JsonValue::Integer(turns));
        // Without a stored scale only the manual turn is recorded; the resolved turn is left as it
        // was.
        if (ValueRules::Present(p, "contentScale")) {
            const double scale = Refit(p, turns, rect, automatic, allow);
            p.Set("resolvedRotationQuarterTurns", JsonValue::Integer(turns));
            p.Set("contentScale", JsonValue::Number(scale));
        }
    }
}

// A null templ or an empty landscape keeps that part of the sheet. The template is validated
// before Edit, since the cell count and cell sizes below are computed from it.
void Composition::ChangeGeometry(const JsonValue* templ, std::optional<bool> landscape,
                                 bool allow) {
    if (templ != nullptr) {
        SheetLayout::Validate(*templ);
    }
    Edit([&](JsonValue& tree, std::vector<std::string>&) {
        JsonValue& sheet = ActiveSheet(tree, active_);
        if (templ != nullptr) {
            sheet.Set("template", *templ);
        }
        if (landscape) {
            sheet.Set("landscape", JsonValue::Bool(*landscape));
        }
        // Counted after the new template and orientation are in place, so the checks below measure
        // the new grid. With 12 cells, index 11 still fits and 12 is refused.
        const int32_t cells = SheetTree::Cells(sheet);
        for (const int32_t b : Blocked(sheet)) {
            if (b >= cells) {
                throw InvalidDataError("Новый формат не вмещает заблокированные ячейки");
            }
        }
        for (auto& [key, p] : SheetTree::Placements(sheet).Members()) {
            const int32_t cell = *CompositionSchema::CellKey(*key);
            if (cell >= cells) {
                throw InvalidDataError(
                    "Новый формат не вмещает размещённые ячейки; сначала перенесите их");
            }
            if (!ValueRules::Present(p, "contentScale")) {
                continue;
            }
            const MmRect rect = SheetLayout::Cell(sheet, cell);
            const std::optional<double> manual = Optional(p, "manualRotationQuarterTurns");
            const auto [w, h] = PhysicalSize(p);
            // A manual turn survives the change of format; otherwise the turn is chosen again for
            // the new cell, whatever was resolved before.
            const int32_t turns = manual                                     ? Turns(*manual)
                                  : AutoTurns(w, h, rect.Width, rect.Height) ? 1
                                                                             : 0;
            // An automatically turned label can grow back: stored at 0.8, it returns to 1 in a
            // cell that fits 1.3, while a manually turned one stays at 0.8.
            const double scale = Refit(p, turns, rect, !manual, allow);
            p.Set("resolvedRotationQuarterTurns", JsonValue::Integer(turns));
            p.Set("contentScale", JsonValue::Number(scale));
        }
    });
}

// A move asked for against another revision, or onto the same cell, ends silently; an impossible
// move throws.
void Composition::MoveCell(int32_t from, int32_t to, int64_t revision) {
    if (revision != revision_ || from == to) {
        return;
    }
    const JsonValue& sheet = CurrentSheet();
    const std::set<int32_t> blocked = Blocked(sheet);
    const JsonValue& placements = SheetTree::Placements(sheet);
    const auto holds = [&](int32_t cell) {
        return ValueRules::Present(placements, SheetTree::Key(cell));
    };
    if (to < 0 || to >= SheetTree::Cells(sheet) || blocked.contains(from) || blocked.contains(to) ||
        holds(to) || !holds(from)) {
        throw InvalidDataError("Перенос возможен только в свободную незаблокированную ячейку");
    }
    Edit([&](JsonValue& tree, std::vector<std::string>&) {
        JsonValue& moved = SheetTree::Placements(ActiveSheet(tree, active_));
        // Copied out first, since the original is gone after Remove. It goes under the new key as
        // stored, with no new turn or scale.
        JsonValue placement = *moved.Find(SheetTree::Key(from));
        moved.Remove(SheetTree::Key(from));
        moved.Set(SheetTree::Key(to), std::move(placement));
    });
    anchor_ = to;
    Selection({to});
}

// Marked sources win, in the order CurrentSources gives; the selected source counts only when none
// is marked. The chosen list holds pointers, so the sources must stay alive until the Edit
// callback has read them.
void Composition::PlaceSelected(bool allow) {
    std::vector<const JsonValue*> chosen;
    const std::vector<const JsonValue*> sources = CurrentSources();
    for (const JsonValue* source : sources) {
        if (marked_.contains(ValueRules::S(*source, "id"))) {
            chosen.push_back(source);
        }
    }
    if (chosen.empty() && selectedSource_) {
        for (const JsonValue* source : sources) {
            if (ValueRules::S(*source, "id") == *selectedSource_) {
                chosen.push_back(source);
            }
        }
    }
    if (chosen.empty()) {
        throw InvalidDataError("Выберите источник");
    }
    if (rows_) {
        // Only a failure to read the rows matters here: it ends the placing first.
        for (const JsonValue* source : chosen) {
            if (const auto rows = rows_(*source)) {
                rows->Count();
            }
        }
    }
    const std::set<int32_t> blocked = Blocked(CurrentSheet());
    std::vector<int32_t> cells;
    std::copy_if(selectedCells_.begin(), selectedCells_.end(), std::back_inserter(cells),
                 [&](int32_t c) { return !blocked.contains(c); });
    if (cells.empty()) {
        throw InvalidDataError("Выберите незаблокированные ячейки");
    }
    Edit([&](JsonValue& tree, std::vector<std::string>&) {
        JsonValue& sheet = ActiveSheet(tree, active_);
        JsonValue& placements = SheetTree::Placements(sheet);
        // Sources repeat over the cells in ascending order: A and B over cells 0, 3 and 5 give A,
        // B, A. Cells that already hold a label are not skipped.
        for (size_t k = 0; k < cells.size(); ++k) {
            placements.Set(SheetTree::Key(cells[k]),
                           Placement(*chosen[k % chosen.size()], sheet, cells[k], allow));
        }
    });
    // Reached only when Edit returns, so an exception that leaves Edit keeps the selection for
    // another try with consent.
    selectedCells_.clear();
    RaiseChanged();
}

void Composition::Block(bool block) {
    const std::set<int32_t> selected = selectedCells_;
    Edit([&](JsonValue& tree, std::vector<std::string>&) {
        JsonValue& sheet = ActiveSheet(tree, active_);
        // Going through a set keeps the list free of duplicates, which the schema refuses, when a
        // blocked cell is blocked again. Labels in these cells stay where they are.
        std::set<int32_t> cells = Blocked(sheet);
        for (const int32_t c : selected) {
            block ? void(cells.insert(c)) : void(cells.erase(c));
        }
        SetBlocked(sheet, {cells.begin(), cells.end()});
    });
}

// Removes labels and lifts blocking together, for the selected cells or the whole sheet. Blocked
// cells are not spared here, unlike in Turn and PlaceSelected.
void Composition::Clear(bool all) {
    const std::set<int32_t> selected = selectedCells_;
    Edit([&](JsonValue& tree, std::vector<std::string>&) {
        JsonValue& sheet = ActiveSheet(tree, active_);
        JsonValue::Object& placements = SheetTree::Placements(sheet).Members();
        std::erase_if(placements, [&](const JsonMember& m) {
            return all || selected.contains(*CompositionSchema::CellKey(*m.first));
        });
        std::vector<int32_t> kept;
        // Read without the checks Blocked makes, so the sheet must have a valid list of numbers
        // here.
        for (const JsonValue& b : sheet.Find("blockedIndices")->Items()) {
            const auto cell = static_cast<int32_t>(*b.ToDouble());
            if (!all && !selected.contains(cell)) {
                kept.push_back(cell);
            }
        }
        SetBlocked(sheet, kept);
    });
}

}  // namespace daduz
