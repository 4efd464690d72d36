#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/MmRect.h"
#include "core/json/Json.h"

namespace daduz {

using IdSet = std::set<std::string, std::less<>>;

// Elements that move together in an alignment: a group, or one element, and the union of
// their visible bounds.
struct AlignmentParticipant {
    std::vector<std::string> Ids;  // document order
    MmRect Bounds;
    bool operator==(const AlignmentParticipant&) const = default;
};

// The tree arithmetic of the element operations, free of any engine state: defaults of
// new elements, rounding, placement of imported pictures, reordering, copies, deletion
// and the moves of alignment and distribution.
class ElementOperations {
  public:
    using GetText = std::function<std::string(std::string_view key)>;

    // To 0.01, halves away from zero; magnitudes of 1e16 and more stay as they are.
    static double Round2(double value);
    // To a whole number, halves to even.
    static double RoundHalfEven(double value);
    // To a multiple of 15, halves away from zero.
    static double Snap15(double degrees);

    // The member as a number; INVALID_DOCUMENT with the key for a value that has no JSON
    // form (NaN, an overflow), which the document rules would refuse anyway.
    static void SetNumber(JsonValue& element, std::string_view key, double value);
    // The member read with ValueRules::N, or the fallback when absent or null.
    static double NumberOr(const JsonValue& element, std::string_view key, double fallback);
    // "groupID" when it is a string, else empty.
    static std::string GroupOf(const JsonValue& element);
    // The element's "id" when it is a string, else empty.
    static std::string_view IdOf(const JsonValue& element);
    // The element of that id in the tree itself (no copy), null when none.
    static const JsonValue* ElementIn(const JsonValue* tree, std::string_view id);

    // A new empty label document of the size.
    static JsonValue Blank(double widthMM, double heightMM);
    // A number as the user's general format writes it: shortest digits, decimal comma.
    static std::string General(double value);

    // A new element of the kind with its defaults for the document's label (not added).
    static JsonValue NewElement(const JsonValue& document, std::string_view kind,
                                const GetText& getText);
    // Where a picture of W × H pixels lands: within 72% of the label, keeping its aspect;
    // with `enlarge` a shorter side under 5 mm grows to 5 mm; centred, or around the drop
    // point on whole millimetres.
    static MmRect ImportFrame(int32_t width, int32_t height, double labelWidth, double labelHeight,
                              bool enlarge, const std::optional<MmPoint>& drop);

    // The elements of `ids` to the end (front) or the start (back), in their order.
    static void Stack(JsonValue::Array& elements, const IdSet& ids, bool front);
    // The elements of `moving`, in their order, just before the element `before`, or at
    // the end when no element has that id.
    static void Reorder(JsonValue::Array& elements, const IdSet& moving, std::string_view before);
    // Copies with new ids, " копия" names, 2 mm down and right, and each old group mapped
    // to one new group.
    static std::vector<JsonValue> Duplicates(const std::vector<const JsonValue*>& elements);
    // Removes the elements and the column bindings that point at them.
    static void Delete(JsonValue& document, const IdSet& ids);

    // The move of every id; ids without a move are left out.
    static std::map<std::string, MmPoint, std::less<>> AlignMoves(
        const std::vector<AlignmentParticipant>& participants, int32_t mode, double labelWidth,
        double labelHeight);
    static std::map<std::string, double, std::less<>> DistributeMoves(
        const std::vector<AlignmentParticipant>& participants, bool horizontal);
};

}  // namespace daduz
