#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The generic value form without its controls: which control each field gets, the captions
// and first texts, reading the typed values back into a copy of the given ones, and the
// signature that tells unsaved changes. Millimetre fields show their value in the caller's
// unit and give back the exact value while their text is left as it was shown.
class ValueFormRules {
  public:
    struct Field {
        std::string Name;
        std::string Caption;
        std::string Kind;
    };
    enum class Control { Toggle, Choice, Number, Integer, Text };
    using Choices = std::vector<std::pair<std::string, std::string>>;  // key, caption
    using Validate = std::function<void(const JsonValue&)>;

    static Control ControlOf(const Field& field);
    // The fixed choices of "shape", "orientation", "encoding" and "delimiter"; none otherwise.
    static const Choices* ChoicesOf(std::string_view name);
    // The caption of the choice the value names (the first one's when none does).
    static std::string ChoiceCaption(const Choices& choices, const std::optional<JsonValue>& node);
    // The caption before its first ":", a millimetre number field's ", мм" in the given unit.
    static std::string Caption(const Field& field, const std::optional<std::string>& unit);
    static bool MillimetreField(const Field& field);
    // Forms with a "widthMM" or "pageWidthMM" value are wide, with a live preview.
    static bool Wide(const JsonValue& values);
    // Forms of template parameters: "Сохранить", a question before unsaved changes are lost.
    static bool TemplateForm(std::string_view id);

    // What the form holds: each text field's text, each switch's and choice's value, and
    // for millimetre fields the text shown first with the value behind it.
    struct State {
        std::vector<std::pair<std::string, std::string>> Texts;
        std::map<std::string, std::optional<JsonValue>> Nodes;
        std::map<std::string, std::pair<std::string, double>> Remembered;
    };
    static State Initial(const JsonValue& values, const std::vector<Field>& fields, double scale);

    // A copy of the values with the form's values in it, passed through `validate`;
    // "Введите корректное число", "Введите целое число" or the validation's failure.
    static JsonValue Read(const JsonValue& values, const std::vector<Field>& fields,
                          const State& state, double scale, const Validate& validate);
    static std::string Signature(const State& state);
    // The resolution of the preview picture: its longer side at most 420 pixels.
    static double PreviewDpi(double widthPt, double heightPt);
};

}  // namespace daduz
