#pragma once

#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/MmRect.h"
#include "core/document/AuthoringValues.h"
#include "core/json/Json.h"
#include "core/json/JsonLength.h"
#include "core/json/ValueRules.h"
#include "editor/EditableDocument.h"
#include "editor/EditorEngineBase.h"
#include "editor/SceneTraits.h"

namespace daduz {

// The editing engine over one open editable document: the selection, the edit protocol
// and element operations of its base, and the live previews the canvas shows. A gesture
// (drag, rotate, resize) edits a private copy until it ends with one committed edit or is
// cancelled with nothing left; a paint preview shows a restyled copy while a colour is
// chosen. Stale gesture numbers and contexts are not errors: the calls do nothing.
template <class T>
class EditorEngine : public EditorEngineBase {
  public:
    using Document = EditableDocument<T>;

    // Every argument is required (std::invalid_argument naming it).
    EditorEngine(Document* document, GetText getText, MetricsToFrame metricsToFrame,
                 RasterBudgetFactory createRasterBudget)
        : EditorEngineBase(document, std::move(getText), std::move(metricsToFrame),
                           std::move(createRasterBudget)),
          typed_(document) {}
    ~EditorEngine() override = default;

    Document& CurrentDocument() const { return *typed_; }

    // Switches the engine to another open document. Its change event already finds the new
    // document current, so what it refreshes shows that one.
    void Activate(Document& document) {
        Document* before = typed_;
        typed_ = &document;
        try {
            SwitchDocument(&document);
        } catch (...) {
            typed_ = before;
            throw;
        }
    }

    // The elements shown: of the gesture preview while there is one. A view into the tree
    // shown, valid until the next edit or gesture step; null without elements.
    const JsonValue::Array* VisibleItems() const {
        if (preview_) {
            const JsonValue* elements = preview_->Find("elements");
            return elements && elements->IsArray() ? &elements->Items() : nullptr;
        }
        return Items();
    }
    std::vector<JsonValue> VisibleElements() const {
        const JsonValue::Array* items = VisibleItems();
        return items ? *items : std::vector<JsonValue>();
    }
    std::optional<JsonValue> VisibleElement() const {
        const JsonValue::Array* items = primary_ ? VisibleItems() : nullptr;
        if (items == nullptr) {
            return std::nullopt;
        }
        for (const JsonValue& e : *items) {
            if (ElementOperations::IdOf(e) == *primary_) {
                return e;
            }
        }
        return std::nullopt;
    }
    // The paint preview's scene while it is current, else the gesture's, else the
    // document's.
    const T* VisibleScene() const {
        if (paintScene_ && paintContext_ == Context()) {
            return &*paintScene_;
        }
        if (gestureScene_) {
            return &*gestureScene_;
        }
        return typed_->CurrentScene();
    }
    int64_t GestureNumber() const { return gestureNumber_; }
    // A gesture has begun and not yet ended or been cancelled.
    bool GestureOpen() const { return base_.has_value(); }
    const std::optional<JsonValue>& GesturePreview() const { return preview_; }

    // Gestures.
    int64_t BeginGesture() {
        CancelGesture(false);
        if (Chosen(true).empty()) {
            throw PraloError("NO_SELECTION", "");
        }
        base_ = document_->Current();
        baseLength_.reset();
        gestureContext_ = Context();
        return ++gestureNumber_;
    }

    bool PreviewEdit(int64_t number, const EditFunction& edit) {
        return Preview(number, edit, nullptr);
    }

    bool PreviewMove(int64_t number, double dx, double dy) {
        return PreviewPlacement(number, [&](JsonValue& e) {
            if (dx != 0) {
                ElementOperations::SetNumber(
                    e, "xMM", ElementOperations::Round2(ValueRules::N(e, "xMM") + dx));
            }
            if (dy != 0) {
                ElementOperations::SetNumber(
                    e, "yMM", ElementOperations::Round2(ValueRules::N(e, "yMM") + dy));
            }
        });
    }

    bool PreviewRotation(int64_t number, bool snap, double degrees) {
        return PreviewPlacement(number, [&](JsonValue& e) {
            double r = ElementOperations::NumberOr(e, "rotation", 0) + degrees;
            if (snap) {
                r = ElementOperations::Snap15(r);
            }
            ElementOperations::SetNumber(e, "rotation", r);
        });
    }

    // The selection's frame from one rectangle to another (millimetres); a side under
    // half a millimetre is not taken and the preview stays as it was.
    bool PreviewGroupScale(int64_t number, const MmRect& from, const MmRect& to) {
        if ((to.Width < 0.5 && from.Width > 0) || (to.Height < 0.5 && from.Height > 0)) {
            return true;
        }
        const double sx = from.Width > 0 ? to.Width / from.Width : 1;
        const double sy = from.Height > 0 ? to.Height / from.Height : 1;
        return PreviewEdit(number, [&](JsonValue& tree) {
            ForSelectedEditable(
                tree, [&](JsonValue& e) { Scale(e, false, from.X, from.Y, sx, sy, to.X, to.Y); });
        });
    }

    // Commits the elements of the last preview as one edit.
    void EndGesture(int64_t number) {
        if (number != gestureNumber_ || !gestureContext_ || gestureContext_ != Context()) {
            return;
        }
        std::optional<JsonValue> preview = std::move(preview_);
        CancelGesture(false);
        if (preview) {
            const JsonValue* elements = preview->Find("elements");
            const JsonValue taken = elements ? *elements : JsonValue::MakeArray();
            Commit([&](JsonValue& tree) { tree.Set("elements", taken); });
        }
        Changed.Raise();
    }

    void CancelGesture(bool notify) override {
        ++gestureNumber_;
        preview_.reset();
        gestureContext_.reset();
        base_.reset();
        baseLength_.reset();
        placedLast_.reset();
        gestureScene_.reset();
        if (notify) {
            Changed.Raise();
        }
    }

    // Paint previews.
    std::string BeginPaintPreview() {
        EndPaintPreview(false);
        paintBase_ = document_->Current();
        paintContext_ = Context();
        return *paintContext_;
    }
    void PreviewPaint(const EditFunction& edit) {
        if (!paintBase_ || paintContext_ != Context()) {
            return;
        }
        JsonValue copy = *paintBase_;
        edit(copy);
        T scene = typed_->BuildScene(copy);
        paintScene_.reset();
        paintScene_.emplace(std::move(scene));
        Changed.Raise();
    }
    void EndPaintPreview(bool notify) {
        paintScene_.reset();
        paintBase_.reset();
        paintContext_.reset();
        if (notify) {
            Changed.Raise();
        }
    }

  protected:
    std::optional<MmRect> VisibleBoundsOf(std::string_view id) const override {
        return SceneTraits<T>::VisibleBounds(VisibleScene(), id);
    }

  private:
    template <class F>
    void ForSelectedEditable(JsonValue& tree, F&& change) const {
        JsonValue* elements = tree.Find("elements");
        if (!elements || !elements->IsArray()) {
            return;
        }
        auto& items = elements->Items();
        for (size_t i = 0; i < items.size(); ++i) {
            if (selection_.contains(ElementOperations::IdOf(items[i])) &&
                AuthoringValues::Editable(items[i])) {
                if constexpr (std::is_invocable_v<F, JsonValue&, size_t>) {
                    change(items[i], i);
                } else {
                    change(items[i]);
                }
            }
        }
    }

    // A preview that sets only the position or turn of the selected editable elements:
    // only those are brought back to the press and checked.
    bool PreviewPlacement(int64_t number, const std::function<void(JsonValue&)>& place) {
        std::vector<size_t> placed;
        const EditFunction edit = [&](JsonValue& tree) {
            ForSelectedEditable(tree, [&](JsonValue& e, size_t i) {
                place(e);
                placed.push_back(i);
            });
        };
        return Preview(number, edit, &placed);
    }

    // `placed`: filled by the edit with the indices of the only elements it changed, and
    // only in their position or turn; null: any change to the tree.
    bool Preview(int64_t number, const EditFunction& edit, std::vector<size_t>* placed) {
        if (number != gestureNumber_ || !base_ || gestureContext_ != Context()) {
            return false;
        }
        const JsonValue* from = base_->Find("elements");
        // The last preview's tree, brought back to the press, is the copy to edit.
        JsonValue copy;
        if (preview_) {
            copy = std::move(*preview_);
            preview_.reset();
            JsonValue* items = placedLast_ ? copy.Find("elements") : nullptr;
            if (items && from && items->IsArray() && from->IsArray() &&
                items->Size() == from->Size()) {
                for (size_t i : *placedLast_) {
                    (*items)[i] = (*from)[i];
                }
            } else {
                Restore(copy, *base_);
            }
        } else {
            copy = *base_;
        }
        placedLast_.reset();
        std::optional<T> scene;
        try {
            edit(copy);
            // A drag changes where elements are and nothing else: those numbers are checked
            // here and the rest of the tree was valid at the press. Anything else goes
            // through the whole rules; the gesture's final edit always does.
            int64_t longer = 0;
            bool checked = false;
            if (placed) {
                const JsonValue* to = copy.Find("elements");
                checked =
                    from && to && from->IsArray() && to->IsArray() && from->Size() == to->Size();
                for (size_t k = 0; checked && k < placed->size(); ++k) {
                    const size_t i = (*placed)[k];
                    checked = PlacedWithinLimits((*from)[i], (*to)[i], longer);
                }
            } else {
                checked = OnlyPlacedWithinLimits(*base_, copy, longer);
            }
            if (checked) {
                if (!baseLength_) {
                    baseLength_ = JsonLength::Compact(*base_);
                }
                scene.emplace(typed_->BuildChecked(
                    copy, static_cast<size_t>(static_cast<int64_t>(*baseLength_) + longer)));
            } else {
                scene.emplace(
                    Document::WithinLimits(copy, [&] { return typed_->BuildScene(copy); }));
            }
        } catch (...) {
            preview_.reset();
            gestureScene_.reset();
            Changed.Raise();
            Failed.Raise(std::current_exception());
            return false;
        }
        gestureScene_.reset();
        gestureScene_.emplace(std::move(*scene));
        preview_ = std::move(copy);
        if (placed) {
            placedLast_ = std::move(*placed);
        }
        Changed.Raise();
        return true;
    }

    Document* typed_;
    std::optional<T> gestureScene_;
    std::optional<JsonValue> base_;
    std::optional<size_t> baseLength_;  // of base_'s compact text, once a preview needs it
    std::optional<JsonValue> preview_;
    // The elements the last preview changed, when it only placed them; none: anything.
    std::optional<std::vector<size_t>> placedLast_;
    std::optional<std::string> gestureContext_;
    std::optional<T> paintScene_;
    std::optional<JsonValue> paintBase_;
    std::optional<std::string> paintContext_;
    int64_t gestureNumber_ = 0;
};

}  // namespace daduz
