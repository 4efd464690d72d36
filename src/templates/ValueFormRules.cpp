/*
 * Carries a record's values into an editable form and back. Initial splits the fields into nodes
 * for toggles and choices and texts for the rest; Read parses that state over a copy of the
 * values, and Signature condenses it into a string that can be compared. ControlOf decides the
 * split and the parsing, so both directions need the same field list. They also need the same
 * values and scale, since millimetre fields are divided by the scale on the way in and multiplied
 * on the way out.
 */
#include "templates/ValueFormRules.h"

#include <algorithm>
#include <cmath>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/culture/RussianCulture.h"
#include "core/json/JsonWriter.h"
#include "core/json/PlainJson.h"
#include "settings/HostJson.h"
#include "templates/TypedNumbers.h"

namespace daduz {

// The order of the tests matters. A boolean is a toggle whatever its name, and a name with a
// choice list comes before the numeric kinds. Other kinds end as plain text.
ValueFormRules::Control ValueFormRules::ControlOf(const Field& field) {
    if (field.Kind == "boolean")
        return Control::Toggle;
    if (ChoicesOf(field.Name))
        return Control::Choice;
    if (field.Kind == "number")
        return Control::Number;
    if (field.Kind == "integer")
        return Control::Integer;
    return Control::Text;
}

// The lists are function statics, so the returned pointer stays valid after the call; null means
// the name has no fixed choices.
const ValueFormRules::Choices* ValueFormRules::ChoicesOf(std::string_view name) {
    static const Choices shape{{"roundedRectangle", "Прямоугольник / скруглённый"},
                               {"ellipse", "Эллипс"},
                               {"circle", "Круг"}};
    static const Choices orientation{{"vertical", "Вертикальная"},
                                     {"horizontal", "Горизонтальная"}};
    static const Choices encoding{
        {"auto", "Автоматически"}, {"utf8", "UTF-8"}, {"windows1251", "Windows-1251"}};
    static const Choices delimiter{{"auto", "Автоматически"},
                                   {"comma", "Запятая"},
                                   {"semicolon", "Точка с запятой"},
                                   {"tab", "Табуляция"}};
    if (name == "shape")
        return &shape;
    if (name == "orientation")
        return &orientation;
    if (name == "encoding")
        return &encoding;
    if (name == "delimiter")
        return &delimiter;
    return nullptr;
}

// A missing, non-text or unknown value shows the first choice's caption, so the order of the lists
// matters and a list must not be empty.
std::string ValueFormRules::ChoiceCaption(const Choices& choices,
                                          const std::optional<JsonValue>& node) {
    if (node && node->IsString())
        for (const auto& [key, caption] : choices)
            if (key == node->AsString())
                return caption;
    return choices.front().second;
}

bool ValueFormRules::MillimetreField(const Field& field) {
    return field.Kind == "number" && field.Name.ends_with("MM");
}

std::string ValueFormRules::Caption(const Field& field, const std::optional<std::string>& unit) {
    // Keeps what precedes the first colon; without one, find returns npos and substr keeps the
    // whole caption. "Ширина, мм:" with the unit "in" ends as "Ширина, in".
    std::string caption = field.Caption.substr(0, field.Caption.find(':'));
    if (unit && MillimetreField(field))
        caption = TextForms::ReplaceAll(caption, ", мм", ", " + *unit);
    return caption;
}

bool ValueFormRules::Wide(const JsonValue& values) {
    return values.IsObject() && (values.Contains("widthMM") || values.Contains("pageWidthMM"));
}

bool ValueFormRules::TemplateForm(std::string_view id) {
    return id.starts_with("template-");
}

namespace {

// "0.#########" in the invariant culture.
std::string Invariant(double value) {
    std::string text = RussianCulture::Number(value, 9, true);
    // The number is formatted with a decimal comma, but a form text holds a point;
    // TypedNumbers::Float reads either.
    std::replace(text.begin(), text.end(), ',', '.');
    return text == "-0" ? "0" : text;
}

}  // namespace

ValueFormRules::State ValueFormRules::Initial(const JsonValue& values,
                                              const std::vector<Field>& fields, double scale) {
    State state;
    for (const Field& field : fields) {
        const JsonValue* value = values.Find(field.Name);
        const Control control = ControlOf(field);
        if (control == Control::Toggle || control == Control::Choice) {
            // An empty optional records that the value was missing, which Read needs to tell apart
            // from a value that was there.
            state.Nodes[field.Name] = value ? std::optional<JsonValue>(*value) : std::nullopt;
            continue;
        }
        std::string text;
        if (value && MillimetreField(field) && value->IsNumber() && value->ToDouble()) {
            text = Invariant(*value->ToDouble() / scale);
            // The shown text is rounded, so it is remembered as the sign of an untouched field. At
            // a scale of 25.4, 58 shows as 2.283464567, and multiplying back would give about
            // 58.0000000018.
            state.Remembered[field.Name] = {text, *value->ToDouble()};
        } else if (value) {
            text = value->IsString() ? value->AsString() : JsonWriter::Compact(*value);
        }
        state.Texts.emplace_back(field.Name, std::move(text));
    }
    return state;
}

JsonValue ValueFormRules::Read(const JsonValue& values, const std::vector<Field>& fields,
                               const State& state, double scale, const Validate& validate) {
    // Starts from a copy of the values, so members that have no field in the form survive.
    JsonValue result = values;
    for (const auto& [name, node] : state.Nodes) {
        // An empty node turns an existing member into null, while a member that was missing is not
        // added.
        if (node)
            result.Set(name, *node);
        else if (values.Contains(name))
            result.Set(name, JsonValue::Null());
    }
    for (const auto& [name, text] : state.Texts) {
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [&](const Field& f) { return f.Name == name; });
        // A text whose name matches no field is stored as plain text.
        const Control control = field != fields.end() ? ControlOf(*field) : Control::Text;
        if (control == Control::Number) {
            const std::optional<double> number = TypedNumbers::Float(text);
            if (!number)
                throw InvalidDataError("Введите корректное число");
            const auto kept = state.Remembered.find(name);
            // An unchanged text brings back the original node exactly, without a round trip
            // through the rounded number. Only an edited one is parsed and scaled back.
            if (kept != state.Remembered.end() && kept->second.first == text)
                result.Set(name, *values.Find(name));
            else if (kept != state.Remembered.end())
                result.Set(name, JsonValue::Number(*number * scale));
            else
                result.Set(name, JsonValue::Number(*number));
        } else if (control == Control::Integer) {
            const std::optional<int64_t> number = TypedNumbers::Integer(text);
            if (!number)
                throw InvalidDataError("Введите целое число");
            result.Set(name, JsonValue::Integer(*number));
        } else {
            result.Set(name, JsonValue::String(text));
        }
    }
    // Runs once on the complete result, so rules that span several fields see their final values.
    // An empty function skips it.
    if (validate)
        validate(result);
    return result;
}

// The map sorts the texts by name, so the order of the fields does not affect them. An empty node
// and an explicit null give the same signature, and the remembered originals take no part in it.
std::string ValueFormRules::Signature(const State& state) {
    std::map<std::string, std::string> texts;
    for (const auto& [name, text] : state.Texts)
        texts[name] = text;
    NodeMap nodes;
    for (const auto& [name, node] : state.Nodes)
        nodes.Set(name, node ? *node : JsonValue::Null());
    return PlainJson::DictionaryStringString::Write(texts) + "/" +
           HostJson::NodeMap().ToText(nodes);
}

double ValueFormRules::PreviewDpi(double widthPt, double heightPt) {
    const double longer = std::max(widthPt, heightPt);
    // Caps the longer side at 30240 / 72 = 420 pixels. Up to 315 pt the result stays 96, and at
    // 1008 pt it falls to 30. Without a positive size there is nothing to divide by, and 96 is
    // returned.
    return longer > 0 ? std::min(96.0, 30240.0 / longer) : 96.0;
}

}  // namespace daduz
