#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "barcode/BarcodeIssue.h"
#include "core/json/Json.h"

namespace daduz {

// The check status under the barcode controls of the inspector, the notes on symbols that
// scanners may not read, the resolution captions and the kind change of a barcode.
class BarcodeStatus {
  public:
    struct View {
        std::string Title;
        std::string Role;
        std::string Icon;
        bool Errors = false;
        // The messages listed under the line: the errors when there are any, else all.
        std::vector<std::string> Issues;
        // "2 ошибки", "5 замечаний"; empty when nothing is listed.
        std::string Disclosure;
    };

    // The status of one barcode from the document's issues (others' are ignored).
    static View Of(const std::vector<BarcodeIssue>& issues, std::string_view elementId);
    // 0, 1 or 2: the Russian plural form for n (1, 21 → 0; 2, 22 → 1; 5, 11, 12 → 2).
    static int PluralForm(int64_t n);
    static std::string Disclosure(int64_t n, bool errors);
    // The note for a barcode that prints badly: off the 90° grid, coloured, or light on
    // dark; none when it prints as it should.
    static std::optional<std::string> PrintNote(const JsonValue& element, const JsonValue& document);
    // "300", or "Авто · 203" for 0.
    static std::string DpiCaption(int32_t dpi, int32_t automatic);
    // The resolution printing will use when none is set: the bound label printer's
    // profile, else the only profile, else 203 (also when the settings cannot be read).
    static int32_t AutomaticDpi(std::optional<int32_t> boundProfile,
                                const std::vector<int32_t>& profiles);
    // The number the inspector shows for a barcode key that may be unset.
    static double DisplayedNumber(const JsonValue& element, std::string_view key);

    // The kind change inside one edit: none of it happens for a missing, locked or
    // non-barcode element. A value the new kind cannot encode becomes the value a new
    // element of that kind gets (from `fresh`).
    using NewElement = std::function<JsonValue(std::string_view kind)>;
    static void ChangeKind(JsonValue& tree, std::string_view id, std::string_view kind,
                           const NewElement& fresh);
    // Back to the default sizes: the five size keys set to null, and for linear kinds the
    // caption font automatic again.
    static void Reset(JsonValue& tree, std::string_view id);
    // Whether the element is there, a barcode and not locked (what both edits act on).
    static JsonValue* Editable(JsonValue& tree, std::string_view id);
};

}  // namespace daduz
