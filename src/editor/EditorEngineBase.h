#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/MmRect.h"
#include "core/json/Json.h"
#include "editor/EditableDocument.h"
#include "editor/EditorEvent.h"
#include "editor/ElementOperations.h"
#include "render/budget/IRasterBudget.h"
#include "render/raster/CheckedPicture.h"

namespace daduz {

// The editing engine without its scene type: the selection of elements, the edit
// protocol (one document edit, the selection pruned, one change event) and the element
// operations. Gestures and previews, which hold scenes, are the typed engine's.
class EditorEngineBase {
  public:
    using EditFunction = EditableDocumentBase::EditFunction;
    using ElementChange = std::function<void(JsonValue& element)>;
    using GetText = ElementOperations::GetText;
    using MetricsToFrame = std::function<void(JsonValue& element)>;
    using RasterBudgetFactory = std::function<std::unique_ptr<IRasterBudget>()>;
    using AfterEditHook = std::function<void(JsonValue& tree, const JsonValue& before)>;

    virtual ~EditorEngineBase() = default;
    EditorEngineBase(const EditorEngineBase&) = delete;
    EditorEngineBase& operator=(const EditorEngineBase&) = delete;

    // Raised once per edit, selection replacement, document switch, undo or redo and
    // preview; listeners refresh on it.
    EditorEvent<> Changed;
    // Raised when a gesture preview fails, with the error.
    EditorEvent<std::exception_ptr> Failed;
    // Runs inside every committed edit after the edit itself, on the new tree with a copy
    // of the tree before; changes it makes belong to the same undo step.
    AfterEditHook AfterEdit;
    // The rotate tool is active.
    bool RotateMode = false;

    // A new empty label document.
    static JsonValue Blank(double widthMM, double heightMM) {
        return ElementOperations::Blank(widthMM, heightMM);
    }
    // Replaces the document's content with a blank label.
    void New(double widthMM, double heightMM);
    // The document generation, its id and the selected ids: a preview made under another
    // context is stale.
    std::string Context() const;
    void Notify() { Changed.Raise(); }

    // Derived values, worked out from the present document (copies).
    std::vector<JsonValue> Elements() const;
    std::vector<JsonValue> Selection() const;
    std::vector<JsonValue> Eligible() const;
    // The selected elements (those that may be edited only, or all) in the present tree,
    // without copies: valid until the document changes.
    std::vector<const JsonValue*> Chosen(bool eligibleOnly) const;
    std::optional<JsonValue> Element() const;
    bool Structural() const;
    const IdSet& SelectedIds() const { return selection_; }
    const std::optional<std::string>& Primary() const { return primary_; }
    int64_t SelectionVersion() const { return selectionVersion_; }
    EditableDocumentBase& DocumentBase() const { return *document_; }

    // Selection.
    void Select(const std::optional<std::string>& id);
    void SelectSet(const std::vector<std::string>& ids, const std::optional<std::string>& primary);
    // The selection rule of a click: a group member selects its visible group unless
    // `direct`; `toggle` adds or removes one element.
    void Choose(const std::optional<std::string>& id, bool toggle, bool direct);
    void SelectAll();
    // Drops selected ids the document no longer has; raises nothing.
    void Prune();

    // Editing.
    void Commit(const EditFunction& edit);
    void Edit(const EditFunction& edit);
    void EditSelected(const ElementChange& change);
    void History(bool redo);
    virtual void CancelGesture(bool notify) = 0;

    // Scales one element's frame about an origin.
    void Scale(JsonValue& element, bool rounding, double originX, double originY, double scaleX,
               double scaleY, double newX, double newY) const;

    // Creating elements.
    JsonValue NewElement(std::string_view kind) const;
    void AddCentred(std::string_view kind);
    // Appends a made element on top of the others in one edit and selects it alone.
    void Add(JsonValue element) { AddElement(std::move(element)); }
    void ImportBytes(std::span<const uint8_t> bytes, const std::string& mime,
                     const std::string& name, bool enlargeSmall, std::optional<MmPoint> drop);
    // The same for a picture checked beforehand (on a worker): nothing is decoded here.
    void ImportChecked(const CheckedPicture& picture, const std::string& name, bool enlargeSmall,
                       std::optional<MmPoint> drop);

    // Changing the selected elements.
    void Property(std::string_view key, const std::optional<JsonValue>& value,
                  const std::optional<std::string>& kind = std::nullopt);
    void ToggleText(std::string_view key);
    void Rotate(bool relative, double degrees);
    void Group(bool ungroup);
    void Align(int32_t mode);
    void Distribute(bool horizontal);
    void Nudge(double dx, double dy);
    void Flag(std::string_view key, std::optional<bool> value,
              const std::optional<std::string>& id = std::nullopt);
    void Stack(bool front);
    void Reorder(const std::string& id, const std::optional<std::string>& before);
    void Duplicate();
    void Delete();

    // Queries.
    std::optional<MmRect> Union(bool visible) const;
    std::vector<AlignmentParticipant> AlignmentParticipants() const;

  protected:
    // std::invalid_argument naming a missing argument.
    EditorEngineBase(EditableDocumentBase* document, GetText getText, MetricsToFrame metricsToFrame,
                     RasterBudgetFactory createRasterBudget);

    // `after` differs from `before` only in the position or turn of elements, each new value
    // within the document's own limits: a preview that needs no validation of the whole.
    // `lengthChange` takes how many bytes longer the compact text of `after` is.
    static bool OnlyPlacedWithinLimits(const JsonValue& before, const JsonValue& after,
                                       int64_t& lengthChange);
    // The same for one element.
    static bool PlacedWithinLimits(const JsonValue& before, const JsonValue& after,
                                   int64_t& lengthChange);
    // Makes `tree` equal to `base` to the letter, keeping the parts of it that already are:
    // a gesture's next preview undoes the last one's few changes instead of copying the
    // whole label again.
    static void Restore(JsonValue& tree, const JsonValue& base);

    // The ink of the element in the scene now shown; none when it draws nothing.
    virtual std::optional<MmRect> VisibleBoundsOf(std::string_view id) const = 0;
    // A checked picture about to be placed: where scenes are drawn with a picture cache, it
    // keeps the decoded picture so the edit does not decode it again.
    virtual void KeepPicture(const CheckedPicture&) {}
    // Switches the document, emptying the selection.
    void SwitchDocument(EditableDocumentBase* document);

    const JsonValue::Array* Items() const;
    // Appends the element and makes it the only selection.
    void AddElement(JsonValue element);
    static bool Editable(const JsonValue& element);

    EditableDocumentBase* document_;
    GetText getText_;
    MetricsToFrame metricsToFrame_;
    RasterBudgetFactory createRasterBudget_;
    IdSet selection_;
    std::optional<std::string> primary_;
    int64_t selectionVersion_ = 0;
};

}  // namespace daduz
