#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Errors.h"
#include "core/json/Json.h"

namespace daduz {

// A field as the user left it: its key, its typed text, the text the last fill showed and
// whether its row is on screen.
struct TypedField {
    std::string Key;
    std::string Text;
    std::string Shown;
    bool RowShown = true;

    bool Changed() const { return RowShown && Text != Shown; }
};

// One typed value in millimetres (a string for the label's name, a number otherwise).
struct InspectorChange {
    std::string Key;
    JsonValue Value;
};
using InspectorChanges = std::vector<InspectorChange>;

// A refused width or height: the note goes under the field before EMPTY_GEOMETRY is shown.
class InspectorFieldProblem : public PraloError {
  public:
    InspectorFieldProblem(std::string key, std::string note)
        : PraloError("EMPTY_GEOMETRY", ""), key_(std::move(key)), note_(std::move(note)) {}
    const std::string& Key() const { return key_; }
    const std::string& Note() const { return note_; }

  private:
    std::string key_;
    std::string note_;
};

// Turns a draft into one edit of the document tree.
class InspectorEdits {
  public:
    static constexpr double kMaxObjectMM = 10000;
    static constexpr const char* kTooLarge = "Положение и размер объекта: не больше 10 000 мм.";
    static constexpr const char* kStale = "Не удалось применить значение. Повторите действие";
    static constexpr const char* kOutside =
        "Объект целиком за пределами этикетки: на печати его не будет.";

    // The changed fields as values in millimetres, in field order. Fails before anything
    // is built: INVALID_NUMBER (field: the property), the size limit, or a refused side.
    static InspectorChanges Changes(const std::vector<TypedField>& fields, std::string_view units,
                                    const std::vector<const JsonValue*>& eligible);
    // The edit that writes the changes to the eligible elements (copied now, so the edit
    // acts on what was selected when it was built) and to the label.
    static std::function<void(JsonValue& tree)> Mutation(InspectorChanges changes,
                                                         const std::vector<const JsonValue*>& eligible);
};

}  // namespace daduz
