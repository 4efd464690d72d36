/*
 * Holds a sheet layout as an immutable JSON tree with one id per page, plus undo and redo
 * histories, selections and change handlers. `Edit` runs the caller's function on a copy, `Check`
 * validates the result and `Commit` stores it: the old tree moves to the undo history, `Install`
 * swaps in the new one, selections are trimmed, the revision rises and the handlers run. `Undo`
 * moves snapshots between the histories through the same `Install`. Selecting cells or pages
 * leaves the tree and the revision alone.
 */
#include "sheets/Composition.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/PoolFreed.h"
#include "core/json/JsonLength.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetTree.h"

namespace daduz {

// Kept behind a pointer because a mutex cannot be moved while `Composition` can.
struct Composition::Handlers {
    using List = std::vector<std::pair<int64_t, std::function<void()>>>;
    std::mutex lock;
    // Replaced whole on every change, so a raise walks the list it took.
    std::shared_ptr<const List> list = std::make_shared<const List>();
    // Last token given out. Counting starts at 1 and tokens are not reused, so removing an old one
    // cannot hit a newer handler.
    int64_t last = 0;
};

namespace {

std::vector<std::string> FreshIds(size_t count) {
    std::vector<std::string> ids;
    ids.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        ids.push_back(SheetTree::NewId());
    }
    return ids;
}

// Requires one id per sheet, none empty and none repeated. With three sheets, the ids a, b, a fail
// at the second a, because its insert reports a duplicate.
void CheckIds(const JsonValue& tree, const std::vector<std::string>& ids) {
    bool fits = ids.size() == SheetTree::Sheets(tree).size();
    std::unordered_set<std::string_view> seen;
    for (const std::string& id : ids) {
        fits = fits && !id.empty() && seen.insert(id).second;
    }
    if (!fits) {
        throw InvalidDataError("Несовместимые идентификаторы страниц.");
    }
}

template <class Set, class T>
std::string Joined(const Set& values, const T& write, const char* separator) {
    std::string out;
    for (const auto& v : values) {
        if (!out.empty()) {
            out += separator;
        }
        write(out, v);
    }
    return out;
}

// Trees of a layout's size take tens of milliseconds to free: whichever thread lets go of
// one last (an evicted undo step, a replaced tree), the pool frees it.
constexpr size_t kFreedOnPool = size_t(1) << 20;

}  // namespace

// `bytes` is the compact JSON length, used as a measure of the tree's size. At 1,048,575 the last
// holder frees the tree itself; from 1,048,576 on the pool does.
std::shared_ptr<const JsonValue> Composition::Held(JsonValue tree, size_t bytes) {
    if (bytes < kFreedOnPool) {
        return std::make_shared<const JsonValue>(std::move(tree));
    }
    return PoolFreed<const JsonValue>(new JsonValue(std::move(tree)));
}

Composition::Composition(LabelValidator validator)
    : Composition(SheetTree::Root(SheetLayout::Empty()), FreshIds(1), std::move(validator)) {}

Composition::Composition(JsonValue tree, std::vector<std::string> pageIds, LabelValidator validator)
    : validator_(std::move(validator)),
      pageIds_(std::move(pageIds)),
      undo_(NewHistory()),
      redo_(NewHistory()),
      changed_(std::make_shared<Handlers>()) {
    if (!validator_) {
        throw std::invalid_argument("validator");
    }
    // Measured before the next line moves the tree away.
    treeBytes_ = JsonLength::Compact(tree);
    tree_ = Held(std::move(tree), treeBytes_);
}

Composition Composition::FromTree(JsonValue tree, LabelValidator validator) {
    const JsonValue* sheets = tree.IsObject() ? tree.Find("sheets") : nullptr;
    if (sheets == nullptr || !sheets->IsArray()) {
        throw PraloError("INVALID_ARRAY", "sheets");
    }
    // Read before the call below, which moves the tree and with it the array that `sheets` points
    // into.
    const size_t count = sheets->Size();
    return Composition(std::move(tree), FreshIds(count), std::move(validator));
}

Composition::Composition(Composition&&) noexcept = default;
Composition& Composition::operator=(Composition&&) noexcept = default;
Composition::~Composition() = default;

BoundedHistory<Composition::Snapshot> Composition::NewHistory() {
    return BoundedHistory<Snapshot>([](const Snapshot& s) {
        // Cost of one step: 1,000 bytes of compact JSON with 2 pages count as 4,000 + 256 = 4,256.
        return 4 * static_cast<int64_t>(s.bytes) + 128 * static_cast<int64_t>(s.pageIds.size());
    });
}

// Uses the same formula as `NewHistory`, for a tree that is not in a snapshot; keep the two in
// step.
int64_t Composition::HistoryBytes(const JsonValue& tree, const std::vector<std::string>& pageIds) {
    return 4 * static_cast<int64_t>(JsonLength::Compact(tree)) +
           128 * static_cast<int64_t>(pageIds.size());
}

std::vector<JsonValue> Composition::Sources() const {
    std::vector<JsonValue> out;
    for (const JsonValue* source : CurrentSources()) {
        out.push_back(*source);
    }
    return out;
}

const JsonValue& Composition::CurrentSheet() const {
    return SheetTree::Sheets(*tree_).at(static_cast<size_t>(active_));
}

// The pointers reach into the current tree, so they must not be kept across an edit or undo.
// Entries that are not objects are skipped, so positions here can differ from those in `imported`.
std::vector<const JsonValue*> Composition::CurrentSources() const {
    std::vector<const JsonValue*> out;
    const JsonValue* imported = tree_->Find("imported");
    if (imported != nullptr && imported->IsArray()) {
        for (const JsonValue& source : imported->Items()) {
            if (source.IsObject()) {
                out.push_back(&source);
            }
        }
    }
    return out;
}

const std::string& Composition::Active() const {
    return pageIds_.at(static_cast<size_t>(active_));
}

// Builds a text that changes with the revision, the active page or the selections, so two moments
// can be compared. Revision 3 on page p1 with cells 0 and 2 and nothing else gives "3|p1|0,2||||".
// A missing source reads the same as an empty one, and the anchor is not included.
std::string Composition::OperationContext() const {
    const auto text = [](std::string& out, const std::string& s) { out += s; };
    std::string out = std::to_string(revision_) + "|" + Active() + "|";
    out += Joined(
        selectedCells_, [](std::string& o, int32_t c) { o += std::to_string(c); }, ",");
    out += "|" + Joined(selectedPages_, text, ",");
    out += "|" + selectedSource_.value_or("");
    out += "|" + Joined(marked_, text, ",");
    out += "|" + Joined(
                     quantities_,
                     [](std::string& o, const std::pair<const std::string, int32_t>& q) {
                         o += q.first + ":" + std::to_string(q.second);
                     },
                     ";");
    return out;
}

int64_t Composition::AddChanged(std::function<void()> handler) {
    std::lock_guard<std::mutex> guard(changed_->lock);
    // Copied and swapped rather than changed in place, since a raise may be walking the old list.
    auto list = std::make_shared<Handlers::List>(*changed_->list);
    list->emplace_back(++changed_->last, std::move(handler));
    changed_->list = std::move(list);
    return changed_->last;
}

void Composition::RemoveChanged(int64_t token) {
    std::lock_guard<std::mutex> guard(changed_->lock);
    auto list = std::make_shared<Handlers::List>(*changed_->list);
    std::erase_if(*list, [&](const auto& h) { return h.first == token; });
    changed_->list = std::move(list);
}

void Composition::RaiseChanged() const {
    std::shared_ptr<const Handlers::List> list;
    {
        // The lock is held only while the list is taken, so a handler may add or remove handlers
        // without a deadlock. One removed during a raise may still be called by that raise.
        std::lock_guard<std::mutex> guard(changed_->lock);
        list = changed_->list;
    }
    for (const auto& [token, handler] : *list) {
        handler();
    }
}

int32_t Composition::CellCount() const {
    return SheetTree::Cells(CurrentSheet());
}

void Composition::Install(std::shared_ptr<const JsonValue> tree, std::vector<std::string> pageIds,
                          size_t bytes) {
    tree_ = std::move(tree);
    pageIds_ = std::move(pageIds);
    treeBytes_ = bytes;
    // Needs the new `pageIds_` and at least one page. If page 4 was active and three pages remain,
    // page 2 becomes active.
    active_ = std::clamp(active_, 0, static_cast<int32_t>(pageIds_.size()) - 1);
    std::erase_if(selectedPages_, [&](const std::string& id) {
        return std::find(pageIds_.begin(), pageIds_.end(), id) == pageIds_.end();
    });
}

size_t Composition::Check(const JsonValue& tree, const std::vector<std::string>& ids,
                          const LabelValidator& validator) {
    // The schema runs first, so the id check can count on well-formed sheets. The length is
    // returned to save `Commit` a second measuring.
    CompositionSchema::Validate(tree, validator);
    CheckIds(tree, ids);
    const size_t bytes = JsonLength::Compact(tree);
    if (bytes > CompositionSchema::kMaxBytes) {
        throw InvalidDataError("Слишком много данных");
    }
    return bytes;
}

void Composition::Commit(JsonValue tree, std::vector<std::string> ids, size_t bytes) {
    // A redone layout of 21,000 labels takes a tenth of a second to free: the trees no
    // redo can reach any more are freed on the pool. Nothing else holds their containers,
    // and the texts they share with the present tree are counted atomically.
    if (!redo_.Empty()) {
        auto gone = std::make_shared<std::vector<Snapshot>>();
        while (!redo_.Empty()) {
            gone->push_back(redo_.Pop());
        }
        // Clearing inside the task frees the trees there even if the local `gone` is the last
        // reference to go.
        Executor::Pool().Post([gone] { gone->clear(); });
    }
    // The replaced tree goes into the history as it is; work on the pool may still read it.
    undo_.Push(Snapshot{std::move(tree_), pageIds_, treeBytes_});
    // Must follow the push, which moves `tree_` out and still needs the old ids and length.
    Install(Held(std::move(tree), bytes), std::move(ids), bytes);
    // Counted after `Install`, because the active page may have changed. If the grid shrinks from
    // 24 to 12 cells, a selected cell 15 is dropped and cell 3 stays.
    const int32_t cells = CellCount();
    std::erase_if(selectedCells_, [&](int32_t c) { return c < 0 || c >= cells; });
    ++revision_;
    RaiseChanged();
}

void Composition::Edit(const EditFunction& edit) {
    // Work is done on copies, so an exception from `edit` or `Check` leaves the composition as it
    // was.
    JsonValue work = *tree_;
    std::vector<std::string> workIds = pageIds_;
    edit(work, workIds);
    // A second copy, so that nothing the edit still holds can reach the stored state.
    JsonValue edited = work;
    std::vector<std::string> ids = workIds;
    work = JsonValue();
    const size_t bytes = Check(edited, ids, validator_);
    // An edit that changes nothing adds no undo step, keeps the redo history and calls no handler.
    if (ids == pageIds_ && JsonValue::DeepEquals(edited, *tree_)) {
        return;
    }
    Commit(std::move(edited), std::move(ids), bytes);
}

void Composition::Undo(bool redo) {
    BoundedHistory<Snapshot>& from = redo ? redo_ : undo_;
    BoundedHistory<Snapshot>& to = redo ? undo_ : redo_;
    if (from.Empty()) {
        return;
    }
    Snapshot restored = from.Pop();
    // The present state goes to the opposite history before `Install` overwrites it, which is what
    // makes the step reversible.
    to.Push(Snapshot{std::move(tree_), pageIds_, treeBytes_});
    Install(std::move(restored.tree), std::move(restored.pageIds), restored.bytes);
    selectedCells_.clear();
    // Counts up here too: undoing at revision 5 gives 6, so an earlier number does not come back
    // with an earlier tree.
    ++revision_;
    RaiseChanged();
}

void Composition::ForgetHistory() {
    undo_.Clear();
    redo_.Clear();
}

// An index out of range is ignored. Activating the page that is already active still clears the
// cell selection and raises.
void Composition::Activate(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= pageIds_.size()) {
        return;
    }
    active_ = index;
    selectedCells_.clear();
    anchor_ = 0;
    RaiseChanged();
}

void Composition::SelectPages(const std::set<std::string>& pageIds) {
    std::set<std::string> kept;
    // Walking the existing pages drops unknown ids from the request.
    for (const std::string& id : pageIds_) {
        if (pageIds.count(id) != 0) {
            kept.insert(id);
        }
    }
    if (kept == selectedPages_) {
        return;
    }
    selectedPages_ = std::move(kept);
    RaiseChanged();
}

void Composition::Selection(const std::vector<int32_t>& cells) {
    const int32_t count = CellCount();
    selectedCells_.clear();
    for (const int32_t c : cells) {
        if (c >= 0 && c < count) {
            selectedCells_.insert(c);
        }
    }
    RaiseChanged();
}

// `range` wins over `additive`. With the anchor at 2, a range to cell 5 selects 2, 3, 4 and 5, and
// the anchor then moves to 5.
void Composition::ToggleCell(int32_t cell, bool additive, bool range) {
    if (cell < 0 || cell >= CellCount()) {
        return;
    }
    if (range) {
        selectedCells_.clear();
        // An anchor left from a larger grid selects only the cells this sheet has.
        const int32_t last = std::min(std::max(anchor_, cell), CellCount() - 1);
        // With the anchor at 20, a click on cell 4 of a 12-cell sheet selects 4 to 11.
        for (int32_t c = std::min(anchor_, cell); c <= last; ++c) {
            selectedCells_.insert(c);
        }
    } else if (selectedCells_.erase(cell) == 0) {
        // Reached only for a cell that was not selected; a selected one is just taken out and the
        // others stay, even without `additive`.
        if (!additive) {
            selectedCells_.clear();
        }
        selectedCells_.insert(cell);
    }
    anchor_ = cell;
    RaiseChanged();
}

// Raises nothing, as the selection itself does not change.
void Composition::SetAnchor(int32_t cell) {
    if (cell >= 0 && cell < CellCount()) {
        anchor_ = cell;
    }
}

// Gives page indexes in page order. With three pages, none selected and page 1 active, the result
// is {1} with the fallback and {0, 1, 2} without it.
std::vector<int32_t> Composition::Scope(bool activeFallback) const {
    std::vector<int32_t> out;
    for (size_t i = 0; i < pageIds_.size(); ++i) {
        if (selectedPages_.count(pageIds_[i]) != 0) {
            out.push_back(static_cast<int32_t>(i));
        }
    }
    if (!out.empty()) {
        return out;
    }
    if (activeFallback) {
        if (!pageIds_.empty()) {
            out.push_back(active_);
        }
        return out;
    }
    for (size_t i = 0; i < pageIds_.size(); ++i) {
        out.push_back(static_cast<int32_t>(i));
    }
    return out;
}

}  // namespace daduz
