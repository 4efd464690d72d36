#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The parameter form of the sheet layouts window without its controls: which numbers of a
// sheet layout it shows and in which unit, how typed texts become a checked draft record,
// and the signature that tells unsaved changes. Lengths are kept in millimetres and shown
// in the display unit; a text left as it was shown keeps the exact number behind it.
class TemplateDraft {
  public:
    enum class Kind { Length, Margin, Toggle, Count };  // Margin: a length that may be 0
    struct Field {
        std::string_view Group;
        std::string_view Key;
        std::string_view Caption;
        Kind Type;
    };
    struct Group {
        std::string_view Id;
        std::string_view Heading;
    };
    static const std::vector<Group>& Groups();
    // In form order.
    static const std::vector<Field>& Fields();
    static const Field* Find(std::string_view key);

    // Millimetres per display unit for "mm", "cm" and "in" (anything else is "mm"), and the
    // unit's caption.
    static double Unit(std::string_view units);
    static std::string UnitCaption(std::string_view units);
    // A length in the display unit, or a count, as the form shows it ("0.####", comma).
    static std::string Shown(double value, double unit);

    // What the form holds: the name, each editable field's text, the text and exact value
    // each field was given, and the switches.
    struct Inputs {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Texts;
        std::map<std::string, std::pair<std::string, double>> Given;
        std::map<std::string, bool> Toggles;
    };
    // The inputs of a loaded own record (a built-in one has no fields); the value rules'
    // failure when a number is missing.
    static Inputs Load(const JsonValue& record, double unit, bool builtin);

    // Whether a field's text is marked wrong: not a finite number, negative, or zero where a
    // size or count is asked.
    static bool Marked(std::string_view key, std::string_view text);
    // The record with the typed values applied and checked; InvalidDataError or the
    // document's own failure with the first problem. `record` none: "Выберите шаблон".
    static JsonValue Read(const JsonValue* record, const Inputs& inputs, double unit, bool builtin);
    // The margins a centred draft shows, as texts, while centring is on.
    static std::vector<std::pair<std::string, std::string>> CentredMargins(const JsonValue& draft,
                                                                           double unit);
    // The compact text of the form's signature record.
    static std::string Signature(const JsonValue* record, const Inputs& inputs);
};

}  // namespace daduz
