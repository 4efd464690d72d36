#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "authoring/InspectorEdits.h"

namespace daduz {

// The values typed into the inspector and not yet applied. A draft begins with the first
// text change that leaves a shown field different from what the last fill wrote, takes the
// authoring context at that moment and ends with the next fill.
class InspectorDraft {
  public:
    static constexpr const char* kStatusValid = "Введённые свойства";
    static constexpr const char* kStatusInvalid = "Неверное число. Исправьте значение";
    static constexpr const char* kQuestionTitle = "Введённые свойства";
    static constexpr const char* kQuestionText = "Применить введённые свойства?";

    // A fill wrote these texts (Text and Shown equal); the draft ends.
    void Filled(std::vector<TypedField> fields);
    // A text change of one field. Changes made while refreshing, or of a field no fill has
    // written yet, are not typing. `context` is the authoring context now.
    void Typed(std::string_view key, std::string text, bool refreshing, std::string_view context);
    // Ends the draft without a fill (the selection was deleted).
    void Drop();

    bool Pending() const { return pending_; }
    // Every changed numeric field reads as a finite number.
    bool Valid() const;
    std::string Status() const { return Valid() ? kStatusValid : kStatusInvalid; }
    const std::string& Context() const { return context_; }
    const std::vector<TypedField>& Fields() const { return fields_; }
    const TypedField* Field(std::string_view key) const;
    // Canvas gestures wait until the draft is applied or discarded.
    bool GesturesAllowed() const { return !pending_; }
    // The draft began under another document or selection.
    bool Stale(std::string_view context) const { return !context_.empty() && context_ != context; }

    // The actions that pass the draft boundary: saving applies pending values itself.
    static const std::vector<std::string>& SaveActions();
    static bool SaveAction(std::string_view id);
    // Whether a button click must first settle the draft.
    static bool GateAsks(std::string_view id, bool pending, bool saveAction);
    // Whether focus moving to a control (its id and its ancestors' ids) must ask.
    static bool FocusAsks(const std::vector<std::string>& ids, bool pending, bool questionOpen,
                          bool busy, bool saving, const std::vector<std::string>& saveActions);
    // The question's choices in order: "apply" only for a valid draft, then "discard",
    // "cancel".
    static std::vector<std::pair<std::string, std::string>> QuestionChoices(bool valid);

  private:
    std::vector<TypedField> fields_;
    bool pending_ = false;
    std::string context_;
};

}  // namespace daduz
