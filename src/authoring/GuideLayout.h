#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// A layout of margin, column and row guides: the record the layout dialog edits, the reading
// of its fields, the guides it makes and the one edit that adds them.
class GuideLayout {
  public:
    static constexpr const char* kCountMessage = "Количество: целое число от 1 до 1000.";
    static constexpr const char* kSizeMessage = "Размер: от 0 до 1000 мм.";

    // The record the dialog opens with (one column, margins of 5 mm, the default colour).
    static JsonValue Initial();
    // The label's outline "widthMM" × "heightMM" from the document's "daduz", 58 × 40 mm
    // when there is none.
    static std::pair<double, double> Outline(const JsonValue* root);

    // The fields in reading order, and whether a field holds a count.
    static const std::vector<std::string_view>& Fields();
    static bool CountField(std::string_view key);
    // A field's text: its value (sizes in the display unit), "0.#########" with the comma.
    static std::string FieldText(const JsonValue& record, std::string_view key, std::string_view unit);

    struct Problem {
        std::string Key;
        std::string Message;
        bool operator==(const Problem&) const = default;
    };
    // Reads the typed texts into the record (sizes to millimetres) and checks that the
    // columns and rows fit the label. The first wrong field stops the reading.
    static std::optional<Problem> Read(const std::map<std::string, std::string, std::less<>>& texts,
                                       JsonValue& record, std::string_view unit, double widthMM,
                                       double heightMM);

    // The guides of the layout, with new ids, without repeats of one orientation.
    static JsonValue Build(double widthMM, double heightMM, const JsonValue& record);

    // The layout's one edit: the built guides added to (or, with "replace", instead of) the
    // document's, skipping those already there, the layout's colour and guides shown. More
    // than 1000 guides in all is the limit message, with the document untouched.
    static void Apply(JsonValue& root, const JsonValue& guides, const JsonValue& record);
};

}  // namespace daduz
