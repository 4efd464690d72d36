/*
 * Turns the changed inspector fields into one function that edits the document tree, in two steps.
 * Changes parses each changed text, converts lengths to millimetres and checks limits, throwing at
 * the first bad value, so a refused draft leaves the tree alone. Mutation takes that list, copies
 * the eligible elements and returns a closure that writes to the label object and to the elements
 * whose ids match the copies. Keys keep their "daduz." or "object." prefix through both steps,
 * because the prefix decides where a value goes.
 */
#include "authoring/InspectorEdits.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "authoring/DisplayUnits.h"
#include "authoring/InspectorFill.h"
#include "authoring/InspectorNumbers.h"
#include "core/base/MmRect.h"
#include "core/document/AuthoringValues.h"
#include "core/document/EditorGeometry.h"
#include "core/document/ElementKinds.h"
#include "core/json/ValueRules.h"
#include "editor/ElementOperations.h"
#include "render/build/BarcodePolicy.h"

namespace daduz {
namespace {

// These four keys describe the box around the selection, so they go through InspectorTransform
// together instead of being set on each element.
bool FrameKey(std::string_view p) {
    return p == "xMM" || p == "yMM" || p == "widthMM" || p == "heightMM";
}

std::string_view KindOf(const JsonValue& e) { return InspectorFill::Kind(e); }
bool Lists(const JsonValue& e, std::string_view property) { return InspectorFill::Carries(e, property); }

// The label's own sizes, in the ranges a label file may hold: a value outside them is named
// here, not later as a label file with an error.
void CheckLabelValue(std::string_view key, double value) {
    // A key without a dot comes through whole: find gives npos, and npos + 1 wraps to 0.
    std::string_view property = key.substr(key.find('.') + 1);
    std::string caption;
    for (const InspectorFieldRow& row : InspectorFill::Rows()) {
        if (row.Key == key) {
            caption = row.Caption;
        }
    }
    if (caption.empty()) {
        return;
    }
    if (property == "widthMM" || property == "heightMM") {
        // The range is written negated so that a NaN, for which both comparisons are false, is
        // refused as well.
        if (!(value > 0 && value <= 1000)) {
            throw InvalidDataError(caption + ": больше 0 и не больше 1000 мм.");
        }
    } else if (property == "columns" || property == "rows") {
        // The floor comparison refuses fractions: 2 passes, 2.5 does not.
        if (!(value >= 1 && value <= 2'147'483'647 && std::floor(value) == value)) {
            throw InvalidDataError(caption + ": целое число не меньше 1.");
        }
    } else if (property.size() > 2 && property.substr(property.size() - 2) == "MM") {
        // Width and height were taken by the first branch, so margins, gaps and the corner radius
        // arrive here, where zero is allowed.
        if (!(value >= 0 && value <= 1000)) {
            throw InvalidDataError(caption + ": от 0 до 1000 мм.");
        }
    }
}

constexpr std::string_view kCorners[] = {"cornerTopLeftMM", "cornerTopRightMM",
                                         "cornerBottomRightMM", "cornerBottomLeftMM"};

}  // namespace

InspectorChanges InspectorEdits::Changes(const std::vector<TypedField>& fields, std::string_view units,
                                         const std::vector<const JsonValue*>& eligible) {
    // A single selected line may have a zero width or height. With two lines selected this is
    // false and the minimum side applies.
    bool oneLine = eligible.size() == 1 && KindOf(*eligible.front()) == "line";
    InspectorChanges changes;
    for (const TypedField& field : fields) {
        if (!field.Changed()) {
            continue;
        }
        std::string property = field.Key.substr(field.Key.find('.') + 1);
        bool object = field.Key.rfind("object.", 0) == 0;
        if (property == "name") {
            changes.push_back({field.Key, JsonValue::String(field.Text)});
            continue;
        }
        double value = InspectorNumbers::Parse(field.Text, property);
        // Conversion comes before the checks because every limit below is in millimetres.
        if (DisplayUnits::MillimeterField(property)) {
            value = DisplayUnits::ToMM(value, units);
            // A typed number can be finite and still overflow once converted.
            if (!std::isfinite(value)) {
                throw PraloError("INVALID_NUMBER", property);
            }
        }
        if (field.Key.rfind("daduz.", 0) == 0) {
            CheckLabelValue(field.Key, value);
        }
        // The absolute value is compared since positions may be negative: -10000 passes, -10000.5
        // is refused.
        if (object && FrameKey(property) && std::fabs(value) > kMaxObjectMM) {
            throw InvalidDataError(kTooLarge);
        }
        if (object && (property == "widthMM" || property == "heightMM") &&
            value < InspectorTransform::kMinimumSide && !(value == 0 && oneLine)) {
            std::string note = property == "widthMM" ? "Ширина" : "Высота";
            note += oneLine ? " линии должна быть 0 или не меньше 0,1 мм" : " должна быть не меньше 0,1 мм";
            throw InspectorFieldProblem(field.Key, note);
        }
        // Negative zero compares equal to 0, so it is stored as plain 0.
        changes.push_back({field.Key, JsonValue::Number(value == 0 ? 0.0 : value)});
    }
    return changes;
}

std::function<void(JsonValue& tree)> InspectorEdits::Mutation(InspectorChanges changes,
                                                              const std::vector<const JsonValue*>& eligible) {
    // Copies are keyed by id; if two elements share an id, emplace keeps the first.
    std::map<std::string, JsonValue, std::less<>> snapshot;
    for (const JsonValue* e : eligible) {
        snapshot.emplace(std::string(ElementOperations::IdOf(*e)), *e);
    }
    // The box is taken together with the copies, so both describe the same moment when the closure
    // runs later.
    std::optional<MmRect> frame = InspectorFill::Frame(eligible);
    return [changes = std::move(changes), snapshot = std::move(snapshot), frame](JsonValue& tree) {
        JsonValue geometry = JsonValue::MakeObject();
        bool sized = false;
        bool barcodeKey = false;
        for (const InspectorChange& c : changes) {
            std::string_view property = std::string_view(c.Key).substr(c.Key.find('.') + 1);
            if (c.Key.rfind("object.", 0) == 0) {
                if (FrameKey(property)) {
                    geometry.Set(c.Key, c.Value);
                    sized = sized || property == "widthMM" || property == "heightMM";
                }
                barcodeKey = barcodeKey || property.rfind("barcode", 0) == 0;
            }
        }

        // The label is written before the elements array is looked up, so a tree without elements
        // still gets its label values.
        if (JsonValue* label = tree.Find("daduz"); label && label->IsObject()) {
            bool width = false;
            bool height = false;
            for (const InspectorChange& c : changes) {
                if (c.Key.rfind("daduz.", 0) == 0) {
                    label->Set(c.Key.substr(6), c.Value);
                    width = width || c.Key == "daduz.widthMM";
                    height = height || c.Key == "daduz.heightMM";
                }
            }
            const JsonValue* shape = label->Find("shape");
            // A circle keeps equal sides, and a changed width wins over a changed height: typing
            // 30 and 40 gives 30 by 30. The flags prove that the side being copied was just set,
            // so Find has something to return.
            if (shape && shape->IsString() && shape->AsString() == "circle") {
                if (width) {
                    label->Set("heightMM", *label->Find("widthMM"));
                } else if (height) {
                    label->Set("widthMM", *label->Find("heightMM"));
                }
            }
        }

        JsonValue* elements = tree.Find("elements");
        if (!elements || !elements->IsArray()) {
            return;
        }
        for (JsonValue& e : elements->Items()) {
            auto before = snapshot.find(ElementOperations::IdOf(e));
            if (before == snapshot.end()) {
                continue;
            }
            // The transform starts from the copy and the common box, and gets all typed frame keys
            // at once, before the other properties are written.
            if (frame && geometry.Size() > 0) {
                InspectorTransform::Apply(e, before->second, static_cast<int>(snapshot.size()), geometry,
                                          frame->X, frame->Y, frame->Width, frame->Height);
            }
            std::string_view kind = KindOf(e);
            bool barcode = ElementKinds::IsBarcodeKind(kind);
            for (const InspectorChange& c : changes) {
                if (c.Key.rfind("object.", 0) != 0) {
                    continue;
                }
                std::string property = c.Key.substr(7);
                if (FrameKey(property)) {
                    continue;
                }
                // This repeats the kinds named in InspectorFill::FieldTargets. The two must agree,
                // or a field could accept a value that is then skipped here.
                bool barWidth = property == "barcodeBarWidthMM" &&
                                (kind == "code128" || kind == "qr" || kind == "dataMatrix");
                if (property != "rotation" && !Lists(e, property) && !barWidth) {
                    continue;
                }
                e.Set(property, c.Value);
                if (property == "fontSizePt" && barcode) {
                    e.Set("barcodeCaptionFontAuto", JsonValue::Bool(false));
                }
                bool corner = property.rfind("corner", 0) == 0 && property.ends_with("MM");
                // Linking is read from the copy, and a missing flag counts as linked: typing 3 for
                // one corner then sets all four radii to 3.
                if (corner && AuthoringValues::Flag(before->second, "cornerRadiiLinked", true)) {
                    for (std::string_view k : kCorners) {
                        e.Set(k, c.Value);
                    }
                }
            }
            // Both adjustments follow the property loop, so they work on the new frame and the
            // typed barcode values; if both kinds were typed, both run.
            if (barcode) {
                if (sized) {
                    BarcodePolicy::MetricsToFrame(e);
                }
                if (barcodeKey) {
                    BarcodePolicy::CustomFrame(e);
                }
            }
        }
    };
}

}  // namespace daduz
