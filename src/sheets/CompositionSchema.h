#pragma once

#include <functional>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// Checks one label document embedded in a composition; throws when it is not valid. The
// program passes the label file's own full validation (Codec::Validate).
using LabelValidator = std::function<void(const JsonValue& document)>;

// The rules of a sheet composition tree (format "zid.eruvezadude.sheet", version 2): every
// key, its type and the order in which the first broken rule is found. Failures are
// InvalidDataError with the Russian message; a value of the wrong type read through the
// shared accessors fails with their coded error (INVALID_NUMBER, INVALID_STRING,
// MISSING_STRING, INVALID_BOOLEAN; the field is the key); a label document fails with the
// validator's error.
class CompositionSchema {
  public:
    static constexpr std::string_view kFormat = "zid.eruvezadude.sheet";
    static constexpr int kMaxSheets = 512;
    static constexpr int kMaxPlacements = 100'000;
    static constexpr int kMaxSources = 10'000;
    static constexpr int kMaxHidden = 10'000;
    static constexpr int kMaxPanels = 16;
    static constexpr size_t kMaxPreview = 25'165'824;
    static constexpr size_t kMaxBytes = 67'108'864;
    // The largest a placement's content may be drawn: contentScale times its larger side.
    // Far past any paper, and far within what the drawing's 32-bit numbers hold.
    static constexpr double kMaxDrawnMM = 1e7;

    static void Validate(const JsonValue& tree, const LabelValidator& validator);
    // One placement alone, as it arrives in a sheet or through the sheet-cells clipboard.
    static void Placement(const JsonValue& placement, const LabelValidator& validator);
    // "Неизвестное поле компоновки: " + the first key (in the object's order) not in
    // `allowed`, then "Отсутствует поле компоновки: " + the first of `required` (in list
    // order) absent or null. Both lists are space-separated.
    static void Keys(const JsonValue& object, std::string_view allowed, std::string_view required);
    // The key's string in the hyphenated GUID form, either case; else "Неверный
    // идентификатор: " + key.
    static void Id(const JsonValue& object, std::string_view key);
    // "previewPNGBase64": at most 25,165,824 characters of valid Base64 (may be empty).
    static void Preview(const JsonValue& object);
    // Present sizes (and the content scale when asked) finite and above 0, then a present
    // "sourceCategory" a string.
    static void Physical(const JsonValue& object, bool withScale);
    // The 18 template keys, their types, a name that is not blank, then the sheet geometry.
    static void Template(const JsonValue& templ);

    // The key's boolean; INVALID_BOOLEAN (field = key) for anything else.
    static bool Boolean(const JsonValue& object, std::string_view key);
    // A placement key's cell: the canonical decimal text of a 32-bit integer ("7", never
    // "07", "+7", " 7" or "7.0"); none for anything else.
    static std::optional<int32_t> CellKey(std::string_view key);
};

}  // namespace daduz
