/*
 * Turns selection changes and element commands into edits of the open document. A command
 * typically picks its elements through Chosen, works out ids or offsets from the present tree,
 * then passes a function to Edit, which cancels a running gesture, commits, prunes the selection
 * and raises Changed. The selection holds ids, not pointers, so it outlives a tree that an edit
 * replaces; SelectSet and Prune keep it to ids found in the tree. The last functions serve the
 * gesture previews of the derived engine: they tell whether a preview placed elements and nothing
 * else, and bring a previewed tree back to its start.
 */
#include "editor/EditorEngineBase.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentValues.h"
#include "core/document/EditorGeometry.h"
#include "core/json/ValueRules.h"
#include "render/raster/CheckedPicture.h"
#include "render/text/ElementKey.h"

namespace daduz {

namespace {

using Ops = ElementOperations;

bool Hidden(const JsonValue& element) {
    return AuthoringValues::Flag(element, "hidden", false);
}

bool Locked(const JsonValue& element) {
    return AuthoringValues::Flag(element, "locked", false);
}

// An element that is no object, or whose kind is missing or not a string, gets the empty kind
// instead of an error.
std::string KindOf(const JsonValue& element) {
    const JsonValue* v = element.IsObject() ? element.Find("kind") : nullptr;
    return v && v->IsString() ? v->AsString() : std::string();
}

// Whether elements of this kind have the field at all; Property and ToggleText use it to pass over
// the elements of a mixed selection that lack it.
bool Lists(std::string_view kind, std::string_view key) {
    const auto& fields = AuthoringValues::Fields(kind);
    return std::find(fields.begin(), fields.end(), key) != fields.end();
}

}  // namespace

EditorEngineBase::EditorEngineBase(EditableDocumentBase* document, GetText getText,
                                   MetricsToFrame metricsToFrame,
                                   RasterBudgetFactory createRasterBudget)
    : document_(document),
      getText_(std::move(getText)),
      metricsToFrame_(std::move(metricsToFrame)),
      createRasterBudget_(std::move(createRasterBudget)) {
    // The checks read the members, because the function parameters have been moved from by now.
    if (!document_) {
        throw std::invalid_argument("document");
    }
    if (!getText_) {
        throw std::invalid_argument("getText");
    }
    if (!metricsToFrame_) {
        throw std::invalid_argument("metricsToFrame");
    }
    if (!createRasterBudget_) {
        throw std::invalid_argument("createRasterBudget");
    }
}

bool EditorEngineBase::Editable(const JsonValue& element) {
    return AuthoringValues::Editable(element);
}

// The gesture is cancelled silently; the one Changed event comes from SelectSet, when the blank
// document is already in place.
void EditorEngineBase::New(double widthMM, double heightMM) {
    CancelGesture(false);
    document_->New(Blank(widthMM, heightMM), true);
    SelectSet({}, std::nullopt);
}

// The null check comes before any change, so a refused call leaves the document, gesture and
// selection as they were. The old ids mean nothing in the new document, so the selection is
// emptied before Changed is raised.
void EditorEngineBase::SwitchDocument(EditableDocumentBase* document) {
    if (!document) {
        throw std::invalid_argument("document");
    }
    CancelGesture(false);
    document_ = document;
    selection_.clear();
    primary_.reset();
    ++selectionVersion_;
    Changed.Raise();
}

// Joins the document's generation, the tree's id and the selected ids: generation 4, id d1 and
// selection a, b give "4|d1|a|b"; without a tree the middle is empty. The derived engine stores
// this text when a preview begins and compares it later, so a change of any part makes the preview
// stale.
std::string EditorEngineBase::Context() const {
    std::string text = std::to_string(document_->Generation());
    text += '|';
    if (const JsonValue* tree = document_->View()) {
        if (const JsonValue* id = tree->Find("id"); id && id->IsString()) {
            text += id->AsString();
        }
    }
    text += '|';
    bool first = true;
    for (const std::string& id : selection_) {
        if (!first) {
            text += '|';
        }
        text += id;
        first = false;
    }
    return text;
}

// The pointer leads into the document's own tree, so it must not be kept across an edit. It is
// null both without a document and when "elements" is missing or no array.
const JsonValue::Array* EditorEngineBase::Items() const {
    const JsonValue* tree = document_->View();
    const JsonValue* elements = tree ? tree->Find("elements") : nullptr;
    return elements && elements->IsArray() ? &elements->Items() : nullptr;
}

// The result is in tree order, not in the order of selecting, and its pointers lead into the
// present tree. With eligibleOnly, elements that Editable refuses are left out though they stay
// selected.
std::vector<const JsonValue*> EditorEngineBase::Chosen(bool eligibleOnly) const {
    std::vector<const JsonValue*> out;
    if (const JsonValue::Array* items = Items()) {
        for (const JsonValue& e : *items) {
            if (selection_.contains(Ops::IdOf(e)) && (!eligibleOnly || Editable(e))) {
                out.push_back(&e);
            }
        }
    }
    return out;
}

std::vector<JsonValue> EditorEngineBase::Elements() const {
    const JsonValue::Array* items = Items();
    return items ? *items : std::vector<JsonValue>();
}

std::vector<JsonValue> EditorEngineBase::Selection() const {
    std::vector<JsonValue> out;
    for (const JsonValue* e : Chosen(false)) {
        out.push_back(*e);
    }
    return out;
}

std::vector<JsonValue> EditorEngineBase::Eligible() const {
    std::vector<JsonValue> out;
    for (const JsonValue* e : Chosen(true)) {
        out.push_back(*e);
    }
    return out;
}

std::optional<JsonValue> EditorEngineBase::Element() const {
    if (const JsonValue::Array* items = Items(); items && primary_) {
        for (const JsonValue& e : *items) {
            if (Ops::IdOf(e) == *primary_) {
                return e;
            }
        }
    }
    return std::nullopt;
}

// One locked element in the selection blocks the whole operation. The test for empty is needed
// because none_of is true for an empty range, which would let an empty selection through.
bool EditorEngineBase::Structural() const {
    const auto chosen = Chosen(false);
    return !chosen.empty() &&
           std::none_of(chosen.begin(), chosen.end(), [](auto* e) { return Locked(*e); });
}

// Ids without an element in the tree are dropped. If the wanted primary is absent or not selected,
// the last selected element in tree order takes its place: ids c, a, x on a tree of a, b, c select
// a and c, with c as primary.
void EditorEngineBase::SelectSet(const std::vector<std::string>& ids,
                                 const std::optional<std::string>& primary) {
    ++selectionVersion_;
    CancelGesture(false);
    const IdSet wanted(ids.begin(), ids.end());
    selection_.clear();
    std::optional<std::string> last;
    if (const JsonValue::Array* items = Items()) {
        for (const JsonValue& e : *items) {
            const std::string_view id = Ops::IdOf(e);
            // An element without an id can't be told from another such one, so it is not
            // selectable.
            if (!id.empty() && wanted.contains(id)) {
                selection_.emplace(id);
                last = std::string(id);
            }
        }
    }
    primary_ = primary && selection_.contains(*primary) ? primary : last;
    Changed.Raise();
}

void EditorEngineBase::Select(const std::optional<std::string>& id) {
    if (id) {
        SelectSet({*id}, id);
    } else {
        SelectSet({}, std::nullopt);
    }
}

// Without an id the selection is cleared, unless toggling, which leaves it alone; an id that is
// not in the tree does nothing. A plain choice of an element already selected keeps the whole set
// and just makes that element primary, so several selected elements stay together.
void EditorEngineBase::Choose(const std::optional<std::string>& id, bool toggle, bool direct) {
    if (!id) {
        if (!toggle) {
            SelectSet({}, std::nullopt);
        }
        return;
    }
    const JsonValue::Array* items = Items();
    const JsonValue* clicked = nullptr;
    if (items) {
        for (const JsonValue& e : *items) {
            if (Ops::IdOf(e) == *id) {
                clicked = &e;
                break;
            }
        }
    }
    if (!clicked) {
        return;
    }
    IdSet s = selection_;
    if (toggle) {
        // Toggling works on the single element, not its group. When it removes the id, the primary
        // passed on below is no longer selected, so SelectSet falls back to the last remaining
        // element.
        if (!s.erase(*id)) {
            s.insert(*id);
        }
    } else if (!s.contains(*id)) {
        s.clear();
        const std::string group = Ops::GroupOf(*clicked);
        if (direct || group.empty()) {
            s.insert(*id);
        } else {
            // The group's hidden members are left out, so a later command can't change elements
            // the user doesn't see as selected.
            for (const JsonValue& e : *items) {
                if (Ops::GroupOf(e) == group && !Hidden(e)) {
                    s.emplace(Ops::IdOf(e));
                }
            }
        }
    }
    SelectSet(std::vector<std::string>(s.begin(), s.end()), id);
}

// Locked elements are taken too, hidden ones are not. With no primary given, the last visible
// element with an id becomes it.
void EditorEngineBase::SelectAll() {
    std::vector<std::string> ids;
    if (const JsonValue::Array* items = Items()) {
        for (const JsonValue& e : *items) {
            if (!Hidden(e)) {
                ids.emplace_back(Ops::IdOf(e));
            }
        }
    }
    SelectSet(ids, std::nullopt);
}

// Must follow whatever can remove elements, such as an edit or an undo. It raises no event: the
// callers raise Changed once the selection fits the tree again.
void EditorEngineBase::Prune() {
    if (selection_.empty()) {
        primary_.reset();
        return;
    }
    // The ids still in the tree are moved over, not copied: a selection of thousands of
    // objects was made again string by string on every edit.
    IdSet kept;
    // A view into the tree, good for as long as this method runs, since nothing here changes the
    // tree; it is copied to a string just when it becomes the primary.
    std::optional<std::string_view> last;
    if (const JsonValue::Array* items = Items()) {
        for (const JsonValue& e : *items) {
            const std::string_view id = Ops::IdOf(e);
            if (const auto at = selection_.find(id); at != selection_.end()) {
                kept.insert(selection_.extract(at));
                last = id;
            } else if (kept.contains(id)) {
                last = id;  // a second element of a kept id
            }
        }
    }
    // What is left in selection_ at this point are ids without an element, and they go away here.
    // With a, b, c selected and b primary, an undo that removes b leaves a, c and makes c primary
    // if it comes last in the tree.
    selection_ = std::move(kept);
    if (!primary_ || !selection_.contains(*primary_)) {
        primary_ = last ? std::optional<std::string>(*last) : std::nullopt;
    }
}

// Commits without touching gesture, selection or events, because EndGesture does those steps
// itself around the call. Other operations should go through Edit.
void EditorEngineBase::Commit(const EditFunction& edit) {
    if (AfterEdit && document_->View()) {
        // Held, not copied: the tree before the edit stays as it is.
        const EditableDocumentBase::Tree before = document_->Held();
        // AfterEdit runs inside the same document edit, after the change, so what it adds to the
        // tree is part of that edit and needs no second one.
        document_->Edit(
            [&](JsonValue& tree) {
                edit(tree);
                AfterEdit(tree, *before);
            },
            std::nullopt);
        return;
    }
    document_->Edit(edit, std::nullopt);
}

// The order matters: the gesture's private copy is dropped before the tree under it changes, and
// Changed comes last, so listeners find a selection that matches the new tree.
void EditorEngineBase::Edit(const EditFunction& edit) {
    CancelGesture(false);
    Commit(edit);
    Prune();
    Changed.Raise();
}

// The ids are copied out first, and the elements are looked up again by id in the tree handed to
// the edit, since pointers from Chosen belong to the tree before it. With nothing eligible no edit
// is made, so no empty step is recorded.
void EditorEngineBase::EditSelected(const ElementChange& change) {
    IdSet ids;
    for (const JsonValue* e : Chosen(true)) {
        ids.emplace(Ops::IdOf(*e));
    }
    if (ids.empty()) {
        return;
    }
    Edit([&](JsonValue& tree) {
        JsonValue* elements = tree.Find("elements");
        if (!elements || !elements->IsArray()) {
            return;
        }
        for (JsonValue& e : elements->Items()) {
            if (ids.contains(Ops::IdOf(e))) {
                change(e);
            }
        }
    });
}

// Undo and redo can take away selected elements, so the selection is pruned as after an edit.
void EditorEngineBase::History(bool redo) {
    CancelGesture(false);
    if (redo) {
        document_->Redo();
    } else {
        document_->Undo();
    }
    Prune();
    Changed.Raise();
}

// Maps a position by (value - origin) * scale + new and a size by the scale alone: xMM 20 and
// widthMM 8 with origin 10, scale 2 and new 5 become 25 and 16. An axis with scale exactly 1 is
// skipped whole, so its numbers stay as they were and its new origin is not used.
void EditorEngineBase::Scale(JsonValue& element, bool rounding, double originX, double originY,
                             double scaleX, double scaleY, double newX, double newY) const {
    const auto put = [&](const char* key, double value) {
        Ops::SetNumber(element, key, rounding ? Ops::Round2(value) : value);
    };
    if (scaleX != 1) {
        put("xMM", (ValueRules::N(element, "xMM") - originX) * scaleX + newX);
        put("widthMM", ValueRules::N(element, "widthMM") * scaleX);
    }
    if (scaleY != 1) {
        put("yMM", (ValueRules::N(element, "yMM") - originY) * scaleY + newY);
        put("heightMM", ValueRules::N(element, "heightMM") * scaleY);
    }
    // Comes after the frame is set, because the callback gets the element with its new position
    // and size.
    metricsToFrame_(element);
}

// Builds the element but does not put it into the tree; that is AddElement's part. NoDocument must
// not return, as the tree is dereferenced right after it.
JsonValue EditorEngineBase::NewElement(std::string_view kind) const {
    const JsonValue* tree = document_->View();
    if (!tree) {
        EditableDocumentBase::NoDocument();
    }
    return Ops::NewElement(*tree, kind, getText_);
}

// The id is copied out before the edit, for the selection afterwards. A missing "elements", or one
// that is no array, is replaced by an empty array so the push has a target.
void EditorEngineBase::AddElement(JsonValue element) {
    const std::string id(Ops::IdOf(element));
    Edit([&](JsonValue& tree) {
        JsonValue* elements = tree.Find("elements");
        if (!elements || !elements->IsArray()) {
            tree.Set("elements", JsonValue::MakeArray());
            elements = tree.Find("elements");
        }
        elements->Push(element);
    });
    RotateMode = false;
    // Has to follow the edit: SelectSet keeps just the ids it finds in the tree, so an earlier
    // call would select nothing.
    SelectSet({id}, id);
}

// NewElement goes first because it stops the call when no document is open; the lines after it
// dereference the tree unchecked. A 30 mm wide element on a 100 mm label gets (100 - 30) / 2 = 35;
// one of 120 mm gets -10 and hangs over both sides equally.
void EditorEngineBase::AddCentred(std::string_view kind) {
    JsonValue e = NewElement(kind);
    const JsonValue& label = *document_->View()->Find("daduz");
    const double lw = ValueRules::N(label, "widthMM");
    const double lh = ValueRules::N(label, "heightMM");
    Ops::SetNumber(e, "xMM", Ops::Round2((lw - ValueRules::N(e, "widthMM")) / 2));
    Ops::SetNumber(e, "yMM", Ops::Round2((lh - ValueRules::N(e, "heightMM")) / 2));
    AddElement(std::move(e));
}

void EditorEngineBase::ImportBytes(std::span<const uint8_t> bytes, const std::string& mime,
                                   const std::string& name, bool enlargeSmall,
                                   std::optional<MmPoint> drop) {
    // Tested before the budget is made and the bytes are examined, so no work is spent on a
    // picture that has nowhere to go.
    if (!document_->View()) {
        EditableDocumentBase::NoDocument();
    }
    // The picture passes the same gate as one inside a file (signature, media type, sizes)
    // before anything decodes it.
    std::unique_ptr<IRasterBudget> budget = createRasterBudget_();
    ImportChecked(CheckedPicture::Check(bytes, mime, *budget), name, enlargeSmall, drop);
}

// Expects an open document and a picture that has passed CheckedPicture::Check. The whole element
// is filled in before AddElement, so the import is a single edit.
void EditorEngineBase::ImportChecked(const CheckedPicture& picture, const std::string& name,
                                     bool enlargeSmall, std::optional<MmPoint> drop) {
    JsonValue e = NewElement("image");
    e.Set("name", JsonValue::String(name));
    e.Set("imageBase64", JsonValue::String(picture.Base64()));
    e.Set("imageMime", JsonValue::String(picture.Mime()));
    const JsonValue& label = *document_->View()->Find("daduz");
    const MmRect frame = Ops::ImportFrame(picture.Width(), picture.Height(),
                                          ValueRules::N(label, "widthMM"),
                                          ValueRules::N(label, "heightMM"), enlargeSmall, drop);
    Ops::SetNumber(e, "widthMM", frame.Width);
    Ops::SetNumber(e, "heightMM", frame.Height);
    Ops::SetNumber(e, "xMM", frame.X);
    Ops::SetNumber(e, "yMM", frame.Y);
    e.Set("keepAspect", JsonValue::Bool(true));
    // Done before the element enters the tree, so it is complete when AddElement raises Changed
    // and listeners first meet the new image.
    KeepPicture(picture);
    AddElement(std::move(e));
}

// An absent value is written as JSON null; the key is not removed. With a kind given, just that
// kind is changed and its field list is not asked; without one, rotation, keepAspect and name go
// to every kind and other keys to the kinds that list them.
void EditorEngineBase::Property(std::string_view key, const std::optional<JsonValue>& value,
                                const std::optional<std::string>& kind) {
    const JsonValue set = value ? *value : JsonValue::Null();
    const bool everyKind = key == "rotation" || key == "keepAspect" || key == "name";
    EditSelected([&](JsonValue& e) {
        const std::string own = KindOf(e);
        if (kind ? own == *kind : (everyKind || Lists(own, key))) {
            e.Set(key, set);
        }
    });
}

// Switches on unless it is on everywhere: with one element on and one off both turn on, and the
// next call turns both off. Elements whose kind lacks the key have no say, and if none has it no
// edit is made.
void EditorEngineBase::ToggleText(std::string_view key) {
    bool any = false;
    bool allOn = true;
    for (const JsonValue* e : Chosen(true)) {
        if (Lists(KindOf(*e), key)) {
            any = true;
            allOn = allOn && AuthoringValues::Flag(*e, key, false);
        }
    }
    if (any) {
        Property(key, JsonValue::Bool(!allOn));
    }
}

// Each element turns by itself and keeps its position. A relative turn adds to the element's own
// angle, counting a missing one as 0, so elements with different angles stay different; an
// absolute turn makes them equal.
void EditorEngineBase::Rotate(bool relative, double degrees) {
    EditSelected([&](JsonValue& e) {
        Ops::SetNumber(e, "rotation",
                       relative ? Ops::NumberOr(e, "rotation", 0) + degrees : degrees);
    });
}

// Grouping gives all eligible elements one new id, which replaces any group they had; ungrouping
// writes null. Grouping needs two eligible elements, ungrouping just one.
void EditorEngineBase::Group(bool ungroup) {
    if (!Structural()) {
        return;
    }
    std::optional<std::string> id;
    if (!ungroup) {
        const auto eligible = Chosen(true);
        if (eligible.size() < 2) {
            return;
        }
        // Already exactly one group: every member carries it, and nothing else does.
        const std::string group = Ops::GroupOf(*eligible.front());
        bool same = !group.empty();
        for (const JsonValue* e : eligible) {
            same = same && Ops::GroupOf(*e) == group;
        }
        // Equal group ids alone are not enough: with two of a group's three members selected,
        // carriers is 3 against 2, so those two are split off under a new id. When the counts
        // agree, regrouping would only add a pointless step. Items() can't be null here, since
        // eligible elements were found in it.
        if (same) {
            size_t carriers = 0;
            for (const JsonValue& e : *Items()) {
                carriers += Ops::GroupOf(e) == group ? 1 : 0;
            }
            if (carriers == eligible.size()) {
                return;
            }
        }
        id = EditableDocumentBase::NewId();
    }
    EditSelected(
        [&](JsonValue& e) { e.Set("groupID", id ? JsonValue::String(*id) : JsonValue::Null()); });
}

// Makes one participant of each ungrouped element and one of all selected members of a group, with
// their bounds united, so a group moves as a block. Elements without bounds in the visible scene
// don't take part.
std::vector<AlignmentParticipant> EditorEngineBase::AlignmentParticipants() const {
    std::vector<AlignmentParticipant> out;
    std::map<std::string, size_t, std::less<>> index;
    for (const JsonValue* e : Chosen(true)) {
        const std::string id(Ops::IdOf(*e));
        const std::optional<MmRect> bounds = VisibleBoundsOf(id);
        if (!bounds) {
            continue;
        }
        const std::string group = Ops::GroupOf(*e);
        // The prefixes keep an element whose id equals some group's id from being merged with that
        // group.
        const std::string key = group.empty() ? "e:" + id : "g:" + group;
        // The map stores positions in the result, not pointers, because a push may move the
        // vector's contents.
        auto [it, added] = index.try_emplace(key, out.size());
        if (added) {
            out.push_back(AlignmentParticipant{{id}, *bounds});
        } else {
            AlignmentParticipant& p = out[it->second];
            p.Ids.push_back(id);
            p.Bounds = p.Bounds.Union(*bounds);
        }
    }
    return out;
}

// All offsets are worked out before the edit, from the bounds as they are shown, so moving one
// element can't influence the next. Having participants proves that a tree exists, which the label
// lookup relies on.
void EditorEngineBase::Align(int32_t mode) {
    const auto participants = AlignmentParticipants();
    if (participants.empty()) {
        return;
    }
    const JsonValue& label = *document_->View()->Find("daduz");
    const auto moves = Ops::AlignMoves(participants, mode, ValueRules::N(label, "widthMM"),
                                       ValueRules::N(label, "heightMM"));
    EditSelected([&](JsonValue& e) {
        auto it = moves.find(Ops::IdOf(e));
        if (it == moves.end()) {
            return;
        }
        // A zero offset leaves the number untouched, so an alignment along one axis doesn't
        // rewrite the other.
        if (it->second.X != 0) {
            Ops::SetNumber(e, "xMM", ValueRules::N(e, "xMM") + it->second.X);
        }
        if (it->second.Y != 0) {
            Ops::SetNumber(e, "yMM", ValueRules::N(e, "yMM") + it->second.Y);
        }
    });
}

// Counts participants, not elements: two groups and a single element are enough, while three
// members of one group are just one participant.
void EditorEngineBase::Distribute(bool horizontal) {
    const auto participants = AlignmentParticipants();
    if (participants.size() < 3) {
        return;
    }
    const auto moves = Ops::DistributeMoves(participants, horizontal);
    const char* key = horizontal ? "xMM" : "yMM";
    EditSelected([&](JsonValue& e) {
        if (auto it = moves.find(Ops::IdOf(e)); it != moves.end()) {
            Ops::SetNumber(e, key, ValueRules::N(e, key) + it->second);
        }
    });
}

// Calls the document's Edit directly because it passes a key, which the shared Edit has no way to
// do; for that reason it cancels the gesture, prunes and raises Changed itself. With nothing
// eligible it returns before the cancelling, so a gesture stays open.
void EditorEngineBase::Nudge(double dx, double dy) {
    // Views into the present tree, held until the edit is done: a nudge of thousands of
    // objects copied every id into a set first.
    const EditableDocumentBase::Tree held = document_->Held();
    std::vector<std::string_view> sorted;
    for (const JsonValue* e : Chosen(true)) {
        sorted.push_back(Ops::IdOf(*e));
    }
    if (sorted.empty()) {
        return;
    }
    // Sorting and dropping repeats makes the key depend on the set of ids alone: elements b and a
    // give "nudge:a|b" whatever their order in the tree, so repeated nudges of the same selection
    // carry the same key.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const std::unordered_set<std::string_view> ids(sorted.begin(), sorted.end());
    CancelGesture(false);
    std::string key = "nudge:";
    bool first = true;
    for (const std::string_view id : sorted) {
        key += first ? "" : "|";
        key += id;
        first = false;
    }
    document_->Edit(
        [&](JsonValue& tree) {
            JsonValue* elements = tree.Find("elements");
            if (!elements || !elements->IsArray()) {
                return;
            }
            for (JsonValue& e : elements->Items()) {
                if (!ids.contains(Ops::IdOf(e))) {
                    continue;
                }
                if (dx != 0) {
                    Ops::SetNumber(e, "xMM", Ops::Round2(ValueRules::N(e, "xMM") + dx));
                }
                if (dy != 0) {
                    Ops::SetNumber(e, "yMM", Ops::Round2(ValueRules::N(e, "yMM") + dy));
                }
            }
        },
        key);
    Prune();
    Changed.Raise();
}

// With an id it changes that element whether selected or not, otherwise the whole selection. It
// takes elements that Editable refuses as well, which EditSelected would skip; otherwise a flag
// that makes an element ineligible could not be taken back here.
void EditorEngineBase::Flag(std::string_view key, std::optional<bool> value,
                            const std::optional<std::string>& id) {
    std::vector<const JsonValue*> targets;
    if (id) {
        if (const JsonValue::Array* items = Items()) {
            for (const JsonValue& e : *items) {
                if (Ops::IdOf(e) == *id) {
                    targets.push_back(&e);
                    break;
                }
            }
        }
    } else {
        targets = Chosen(false);
    }
    if (targets.empty()) {
        return;
    }
    // Without a value the flag turns on if any target has it off, and turns off when all have it
    // on. This is settled once, before the edit, so all targets end up the same.
    if (!value) {
        value = std::any_of(targets.begin(), targets.end(),
                            [&](auto* e) { return !AuthoringValues::Flag(*e, key, false); });
    }
    IdSet ids;
    for (const JsonValue* e : targets) {
        ids.emplace(Ops::IdOf(*e));
    }
    Edit([&](JsonValue& tree) {
        JsonValue* elements = tree.Find("elements");
        if (!elements || !elements->IsArray()) {
            return;
        }
        for (JsonValue& e : elements->Items()) {
            if (ids.contains(Ops::IdOf(e))) {
                e.Set(key, JsonValue::Bool(*value));
            }
        }
    });
}

// Any locked element in the selection stops the call, but then just the eligible elements are
// moved; the others keep their part in the stack.
void EditorEngineBase::Stack(bool front) {
    if (!Structural()) {
        return;
    }
    IdSet ids;
    for (const JsonValue* e : Chosen(true)) {
        ids.emplace(Ops::IdOf(*e));
    }
    if (ids.empty()) {
        return;
    }
    Edit([&](JsonValue& tree) {
        if (JsonValue* elements = tree.Find("elements"); elements && elements->IsArray()) {
            Ops::Stack(elements->Items(), ids, front);
        }
    });
}

// The whole selection moves, not just id, which merely has to belong to it. The target must not be
// among the moving elements, because they can't be placed before one of themselves.
void EditorEngineBase::Reorder(const std::string& id, const std::optional<std::string>& before) {
    if (!Structural() || !selection_.contains(id) || (before && selection_.contains(*before))) {
        return;
    }
    const IdSet moving = selection_;
    Edit([&](JsonValue& tree) {
        if (JsonValue* elements = tree.Find("elements"); elements && elements->IsArray()) {
            // No element has an empty id: "none" sends the moving ones to the end.
            Ops::Reorder(elements->Items(), moving, before ? *before : std::string());
        }
    });
}

// Locked and hidden elements are copied too, as Structural is not asked. Because copies exist, the
// tree has an elements array and ids is not empty, so the push and ids.back() need no checks of
// their own.
void EditorEngineBase::Duplicate() {
    std::vector<JsonValue> copies = Ops::Duplicates(Chosen(false));
    if (copies.empty()) {
        return;
    }
    std::vector<std::string> ids;
    for (const JsonValue& c : copies) {
        ids.emplace_back(Ops::IdOf(c));
    }
    Edit([&](JsonValue& tree) {
        JsonValue* elements = tree.Find("elements");
        for (const JsonValue& c : copies) {
            elements->Push(c);
        }
    });
    // The copies become the selection in place of the originals, after the edit has put them in
    // the tree, and the last copy is primary.
    SelectSet(ids, ids.back());
}

// An empty selection is already turned away by Structural. Hidden elements that are selected are
// deleted as well, and the Prune inside Edit then drops the ids that are gone.
void EditorEngineBase::Delete() {
    if (!Structural()) {
        return;
    }
    const IdSet ids = selection_;
    Edit([&](JsonValue& tree) { Ops::Delete(tree, ids); });
}

// With visible, the rectangles come from the scene on show, which may be a preview; otherwise from
// the frames in the committed tree. Elements without a rectangle are skipped, and an empty total
// is given as none, so a caller that gets a rectangle gets one with an extent.
std::optional<MmRect> EditorEngineBase::Union(bool visible) const {
    std::optional<MmRect> all;
    for (const JsonValue* e : Chosen(true)) {
        std::optional<MmRect> r;
        if (visible) {
            r = VisibleBoundsOf(Ops::IdOf(*e));
        } else {
            r = EditorGeometry::Frame(*e);
        }
        if (!r) {
            continue;
        }
        all = all ? all->Union(*r) : *r;
    }
    if (all && all->IsEmpty()) {
        return std::nullopt;
    }
    return all;
}

namespace {

// Names are held by pointer, and trees copied from one another can share them, so equal pointers
// settle it before any text is compared.
bool SameName(const JsonMember& x, const JsonMember& y) {
    return x.first == y.first || *x.first == *y.first;
}

}  // namespace

// Compares an element at the press (e) with its preview (f), member by member in the same order.
// Just xMM, yMM and rotation may differ, each from number to finite number; any other difference
// is refused and sends the caller to the full check. The result says nothing about unchanged
// members, so e must have been valid already.
bool EditorEngineBase::PlacedWithinLimits(const JsonValue& e, const JsonValue& f,
                                          int64_t& lengthChange) {
    if (!e.IsObject() || !f.IsObject() || e.Size() != f.Size()) {
        return false;
    }
    const auto& em = e.Members();
    const auto& fm = f.Members();
    for (size_t m = 0; m < em.size(); ++m) {
        if (!SameName(em[m], fm[m])) {
            return false;
        }
        if (ElementKey::Same(em[m].second, fm[m].second)) {
            continue;
        }
        const std::string& key = *em[m].first;
        const bool place = key == "xMM" || key == "yMM";
        if ((!place && key != "rotation") || !em[m].second.IsNumber()) {
            return false;
        }
        const std::optional<double> v =
            fm[m].second.IsNumber() ? fm[m].second.ToDouble() : std::nullopt;
        if (!v || !std::isfinite(*v) || (place && std::fabs(*v) > DocumentValues::kMaxPlaceMM)) {
            return false;
        }
        // The frame's far edges must stay finite in the scene's 32-bit points.
        const double w = ValueRules::N(f, "widthMM"), h = ValueRules::N(f, "heightMM");
        if (place && !std::isfinite(*v + (key == "xMM" ? w : h))) {
            return false;
        }
        // Keeps count of how much longer the JSON text gets, so its length needn't be measured
        // again: "10" becoming "12.35" adds 3. The sum is added to, not reset, to run over several
        // elements; after a false result it may be incomplete and must not be used.
        lengthChange += static_cast<int64_t>(fm[m].second.NumberText().size()) -
                        static_cast<int64_t>(em[m].second.NumberText().size());
    }
    return true;
}

// The check for edits that don't report what they touched: it walks the whole tree, where Preview
// otherwise looks at just the placed elements. Outside "elements" nothing may differ, and an
// added, removed or renamed member or a changed element count ends it with false.
bool EditorEngineBase::OnlyPlacedWithinLimits(const JsonValue& before, const JsonValue& after,
                                              int64_t& lengthChange) {
    lengthChange = 0;
    if (!before.IsObject() || !after.IsObject() || before.Size() != after.Size()) {
        return false;
    }
    const auto& a = before.Members();
    const auto& b = after.Members();
    for (size_t i = 0; i < a.size(); ++i) {
        if (!SameName(a[i], b[i])) {
            return false;
        }
        if (*a[i].first != "elements") {
            if (!ElementKey::Same(a[i].second, b[i].second)) {
                return false;
            }
            continue;
        }
        const JsonValue& x = a[i].second;
        const JsonValue& y = b[i].second;
        if (!x.IsArray() || !y.IsArray() || x.Size() != y.Size()) {
            return false;
        }
        for (size_t k = 0; k < x.Size(); ++k) {
            if (!PlacedWithinLimits(x[k], y[k], lengthChange)) {
                return false;
            }
        }
    }
    return true;
}

// Makes tree equal to base while writing as little as it can, so a preview can reuse its last
// copy. It descends as long as kind and size agree and copies a whole subtree where they don't;
// after a drag of one element that comes to a couple of numbers rather than the full document.
void EditorEngineBase::Restore(JsonValue& tree, const JsonValue& base) {
    if (tree.Kind() != base.Kind() || tree.Size() != base.Size()) {
        tree = base;
        return;
    }
    if (tree.IsArray()) {
        auto& items = tree.Items();
        const auto& from = base.Items();
        for (size_t i = 0; i < items.size(); ++i) {
            Restore(items[i], from[i]);
        }
    } else if (tree.IsObject()) {
        auto& members = tree.Members();
        const auto& from = base.Members();
        for (size_t i = 0; i < members.size(); ++i) {
            // Compares the pointers, not the text: a name that reads the same but is stored
            // separately is replaced as well, so the tree shares base's names again and SameName
            // can stop at the pointer.
            if (members[i].first != from[i].first) {
                members[i].first = from[i].first;
            }
            Restore(members[i].second, from[i].second);
        }
    } else if (!ElementKey::Same(tree, base)) {
        tree = base;
    }
}

}  // namespace daduz
