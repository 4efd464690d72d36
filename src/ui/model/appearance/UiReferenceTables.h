#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "ui/model/appearance/PaintValue.h"

namespace daduz {

// The built-in values' two tables from the program's resources:
//
// - the reference table ("resolved-reference.json"): values pinned for an exact theme,
//   element, part, state and property, keyed by those five texts joined with "|";
// - the calibrated table ("calibrated-sRGB.json"): named sRGB colours that the Dark theme
//   and several element rows read.
//
// Set-up reads both once per process; when it fails the failure is kept and every later
// look-up raises it again. The start-up check (Check) reads them again under stricter
// rules, so that a damaged resource stops the program with a clear error before anything
// is painted instead of failing inside every paint.
class UiReferenceTables {
  public:
    static constexpr std::string_view kReferenceFile = "resolved-reference.json";
    static constexpr std::string_view kCalibratedFile = "calibrated-sRGB.json";
    // Larger files are refused unread.
    static constexpr size_t kByteLimit = 4 * 1024 * 1024;
    // The calibrated keys the rules read; each must be a colour of four channels.
    static constexpr std::array<std::string_view, 16> kCalibratedKeys = {
        "accent",           "border",          "borderSoft",    "chrome",
        "disabled",         "field",           "hover",         "panel",
        "panelSecondary",   "pressed",         "row",           "secondary",
        "selectionBlend10", "selectionBorder", "selectionSoft", "text"};

    using Calibrated = std::map<std::string, RgbaArray, std::less<>>;

    UiReferenceTables(DictionaryStringPaintValue reference, Calibrated calibrated);

    // Reads both resources from a folder through the serializer contexts, as the set-up
    // does: InvalidDataError naming the file and the reason when one is missing, unreadable,
    // larger than the limit, or not a JSON object of the expected shape.
    static UiReferenceTables Read(const std::filesystem::path& folder);
    // The process's tables, read once from the program's Resources folder; a failed set-up
    // is raised again, the same failure, by every call.
    static const UiReferenceTables& Process();

    // The start-up check of both resources in a folder, beyond what the set-up needs: no
    // member name repeated at any depth, every one of the 16 calibrated keys a colour of
    // four finite channels within 0..1, and every reference key five texts (the first
    // "Light", "Dark" or "Gray") whose value passes the check of its part and property.
    // InvalidDataError "Не удалось загрузить ресурс оформления …" with the reason.
    static void Check(const std::filesystem::path& folder);
    // The same for the program's Resources folder, and then the process's set-up itself,
    // so that its failure, too, is met at start-up.
    static void Check();

    const DictionaryStringPaintValue& Reference() const { return reference_; }
    const Calibrated& CalibratedTable() const { return calibrated_; }

    // The frozen value under the key, or null.
    const PaintValue* Frozen(std::string_view key) const {
        return reference_.empty() ? nullptr : reference_.Find(key);
    }
    bool HasFrozenValues() const { return !reference_.empty(); }
    // The calibrated colour itself (shared, never copied); a key the table lacks is
    // std::out_of_range naming it.
    const RgbaArray& Cal(std::string_view key) const;

  private:
    DictionaryStringPaintValue reference_;
    Calibrated calibrated_;
};

}  // namespace daduz
