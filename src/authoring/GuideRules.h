#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The document's guides ("guides", "guideColor", "guidesVisible", "guidesLocked") and the
// edits the guide menu and the guide dialog make on them. Every edit works on the root of
// a label document and is made whole or not at all.
class GuideRules {
  public:
    // More guides than this make the canvas unusable and the file huge.
    static constexpr size_t kGuideLimit = 1000;
    // Beyond this no label exists; such a number is a typing slip.
    static constexpr double kLimitMM = 10'000;
    // Two guides of one orientation closer than this are the same guide.
    static constexpr double kSameGuideMM = 0.0001;

    static constexpr const char* kLimitMessage =
        "В документе уже 1 000 направляющих. Удалите ненужную направляющую, чтобы добавить новую.";
    static constexpr const char* kNumberMessage = "Введите число";
    static constexpr const char* kGridMessage = "Введите положительный шаг сетки";

    // {"r": 0.18, "g": 0.48, "b": 0.95, "a": 1}, #2E7AF2.
    static JsonValue DefaultColor();
    // A copy of the document's "guideColor", or the default when absent or not an object.
    static JsonValue Color(const JsonValue& root);
    static bool Visible(const JsonValue& root);
    static bool Locked(const JsonValue& root);
    static size_t Count(const JsonValue& root);
    // The first guide with the id, or none.
    static const JsonValue* Find(const JsonValue& root, std::string_view id);

    // Menu and dispatcher actions: "new", "edit", "layout", "visible", "locked", "delete",
    // "clear", "smart", "color", "grid-step"; anything else is not an action.
    static bool KnownAction(std::string_view action);

    struct MenuItem {
        std::string Id;  // empty for a separator
        std::string Caption;
        bool Checkable = false;
        bool Checked = false;
        bool Enabled = true;
    };
    // The guide menu for the document, the canvas's selected guide and its smart guides.
    static std::vector<MenuItem> Menu(const JsonValue& root, bool guideSelected, bool smart);

    // The edits of "visible", "locked" and "clear"; "clear" changes nothing (false) while
    // the guides are locked.
    static void ToggleVisible(JsonValue& root);
    static void ToggleLocked(JsonValue& root);
    static bool Clear(JsonValue& root);

    // The position field's text: "0" in millimetres, "0.###" in centimetres, "0.####" in
    // inches, with the decimal comma; `value` is already in the unit.
    static std::string PositionText(double value, std::string_view unit);
    // A typed number: a comma or point, a sign and an exponent, blanks around it; none for
    // anything else or a result that is not finite.
    static std::optional<double> ReadNumber(std::string_view text);

    // The dialog's draft: orientation, position in the display unit and the colour.
    struct Draft {
        std::string Orientation = "vertical";
        double Position = 0;
        JsonValue Color;
    };
    // The draft the dialog opens with: from the guide (or a new vertical one at 0).
    static Draft OpenDraft(const JsonValue& root, const JsonValue* guide, std::string_view unit);
    // Apply pressed: the position in the display unit, or kNumberMessage as InvalidDataError.
    // An unchanged text keeps the exact position behind the rounded one shown; a position
    // beyond kLimitMM is refused like a text that does not read.
    static double ApplyPosition(std::string_view typed, std::string_view shown, double position,
                                std::string_view unit);
    // The dialog's one edit: the colour for every guide, the guide with `id` moved or a new
    // one appended, guides shown. Returns the guide's id (a new one when `id` is empty).
    // Appending beyond kGuideLimit is kLimitMessage, with the document untouched.
    static std::string ApplyDraft(JsonValue& root, const Draft& draft, std::string_view id,
                                  std::string_view unit);
    // Removes the guide (false when locked or not found).
    static bool Delete(JsonValue& root, std::string_view id);

    // The grid step dialog: "0.####" with a decimal point in the unit; the typed step in
    // millimetres, or kGridMessage as InvalidDataError for anything not positive or beyond
    // kLimitMM.
    static std::string GridStepText(double gridMM, std::string_view unit);
    static double ReadGridStep(std::string_view typed, std::string_view unit);

    // A new guide object with a new id.
    static JsonValue NewGuide(std::string_view orientation, double positionMM);
};

}  // namespace daduz
