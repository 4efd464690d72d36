/*
 * Works out what each inspector field shows for the current document and selection. Fill walks the
 * row table and uses the scope in each key to choose between the label object and the eligible
 * elements, which FieldTargets narrows to those the property reaches. These targets decide whether
 * the row is enabled or mixed and supply its number, which is converted to the display unit and
 * formatted by InspectorNumbers::Show. The tree is only read, and the element lists hold pointers
 * into it, so they must not outlive it.
 */
#include "authoring/InspectorFill.h"

#include <algorithm>
#include <cmath>

#include "authoring/DisplayUnits.h"
#include "authoring/InspectorNumbers.h"
#include "core/culture/RussianCulture.h"
#include "core/document/AuthoringValues.h"
#include "core/document/EditorGeometry.h"
#include "core/document/ElementKinds.h"
#include "core/json/ValueRules.h"

namespace daduz {
namespace {

const std::string kMM = "мм";

// These values come from the box around all the elements, not from one element, which is why Fill
// does not report them as mixed.
bool FrameKey(std::string_view p) {
    return p == "xMM" || p == "yMM" || p == "widthMM" || p == "heightMM";
}
// ForProperty grants these keys to every element without asking the kind's field list.
bool EveryElementKey(std::string_view p) {
    return p == "locked" || p == "hidden" || p == "keepAspect" || p == "rotation";
}
// Barcode sizes that depend on barcodeUseCustomSize: Fill hides and disables their rows until a
// target has that flag.
bool SizingKey(std::string_view p) {
    return p == "barcodeBarWidthMM" || p == "barcodeBarHeightMM" || p == "barcodeFitMM" ||
           p == "barcodeSpacing" || p == "barcodeBottomOffsetMM";
}
// With linked radii the top-left row stands for all four corners, and the rows of these three are
// hidden.
bool OtherCorner(std::string_view p) {
    return p == "cornerTopRightMM" || p == "cornerBottomRightMM" || p == "cornerBottomLeftMM";
}

std::string_view KindOf(const JsonValue& e) { return InspectorFill::Kind(e); }
bool Lists(const JsonValue& e, std::string_view property) { return InspectorFill::Carries(e, property); }

// One element with the flag is enough. An empty list gives false whatever the fallback, which
// applies per element.
bool AnyFlag(const std::vector<const JsonValue*>& elements, std::string_view key, bool fallback) {
    return std::any_of(elements.begin(), elements.end(),
                       [&](const JsonValue* e) { return AuthoringValues::Flag(*e, key, fallback); });
}

// The empty check is needed because all_of is true for an empty range, and an empty selection
// would then count as matrix codes.
bool AllMatrix(const std::vector<const JsonValue*>& elements) {
    return !elements.empty() && std::all_of(elements.begin(), elements.end(), [](const JsonValue* e) {
        return ElementKinds::Matrix(KindOf(*e));
    });
}

// A stored null is treated like a missing key and gives the fallback.
double NumberOr(const JsonValue& e, std::string_view key, double fallback) {
    const JsonValue* v = e.Find(key);
    if (!v || v->IsNull()) {
        return fallback;
    }
    return ValueRules::N(e, key);
}

}  // namespace

// The view points into the element's own string, so it must not be kept after the element changes
// or goes away. A value that is not an object, or a kind that is not a string, gives an empty
// view.
std::string_view InspectorFill::Kind(const JsonValue& element) {
    const JsonValue* kind = element.IsObject() ? element.Find("kind") : nullptr;
    return kind && kind->IsString() ? std::string_view(kind->AsString()) : std::string_view();
}

// The kind's field list decides, not the element's contents. A carried property may therefore be
// absent from the element, and DisplayedNumber then supplies a default.
bool InspectorFill::Carries(const JsonValue& element, std::string_view property) {
    const auto& fields = AuthoringValues::Fields(Kind(element));
    return std::find(fields.begin(), fields.end(), property) != fields.end();
}

// The part of a key before the dot selects the label or the elements, and the part after it is the
// member name in the tree, so renaming a key changes what is read and written. InspectorEdits also
// takes the captions of its label messages from here.
const std::vector<InspectorFieldRow>& InspectorFill::Rows() {
    static const std::vector<InspectorFieldRow> rows = {
        {"label", "daduz.name", "Название этикетки", "", false},
        {"label", "daduz.widthMM", "Ширина этикетки", kMM},
        {"label", "daduz.heightMM", "Высота этикетки", kMM},
        {"label", "daduz.columns", "Колонок на листе", ""},
        {"label", "daduz.rows", "Рядов на листе", ""},
        {"label", "daduz.marginTopMM", "Поле сверху", kMM},
        {"label", "daduz.marginLeftMM", "Поле слева", kMM},
        {"label", "daduz.horizontalGapMM", "Интервал по горизонтали", kMM},
        {"label", "daduz.verticalGapMM", "Интервал по вертикали", kMM},
        {"label", "daduz.cornerRadiusMM", "Скругление углов", kMM},
        {"transform", "object.xMM", "Слева (X)", kMM},
        {"transform", "object.yMM", "Сверху (Y)", kMM},
        {"transform", "object.widthMM", "Ширина", kMM},
        {"transform", "object.heightMM", "Высота", kMM},
        {"transform", "object.rotation", "Поворот", "°"},
        {"graphics", "object.lineWidthMM", "Толщина линии", kMM},
        {"graphics", "object.cornerTopLeftMM", "Левый верхний", kMM},
        {"graphics", "object.cornerTopRightMM", "Правый верхний", kMM},
        {"graphics", "object.cornerBottomRightMM", "Правый нижний", kMM},
        {"graphics", "object.cornerBottomLeftMM", "Левый нижний", kMM},
        {"text", "object.fontSizePt", "Размер шрифта", "пт"},
        {"text", "object.lineSpacing", "Интервал", "пт"},
        {"text", "object.kerningPt", "Кернинг", "пт"},
        {"barcode", "object.barcodeBarWidthMM", "Ширина штриха", kMM},
        {"barcode", "object.barcodeBarHeightMM", "Высота штриха", kMM},
        {"barcode", "object.barcodeFitMM", "Подгонка", kMM},
        {"barcode", "object.barcodeSpacing", "Промежутки", ""},
        {"barcode", "object.barcodeBottomOffsetMM", "Отступ снизу", kMM},
    };
    return rows;
}

// Gives null for an unknown key. The pointer leads into the static table, so it stays valid
// between calls.
const InspectorFieldRow* InspectorFill::Row(std::string_view key) {
    for (const InspectorFieldRow& row : Rows()) {
        if (row.Key == key) {
            return &row;
        }
    }
    return nullptr;
}

const std::vector<InspectorFill::SectionInfo>& InspectorFill::Sections() {
    static const std::vector<SectionInfo> sections = {
        {"label", "Этикетка", false},      {"transform", "Трансформирование", true},
        {"graphics", "Графика", false},    {"text", "Текст", false},
        {"barcode", "Штрихкод", true},
    };
    return sections;
}

// An id that is not in the section table also counts as shown. With nothing selected the barcode
// section is hidden, as any_of over an empty range is false.
bool InspectorFill::SectionShown(std::string_view section, const std::vector<const JsonValue*>& selected) {
    if (section != "barcode")
        return true;
    return std::any_of(selected.begin(), selected.end(), [](const JsonValue* element) {
        return ElementKinds::IsBarcodeKind(Kind(*element));
    });
}

// Frame keys get no special treatment here, unlike in FieldTargets: "xMM" passes only where the
// kind lists it.
std::vector<const JsonValue*> InspectorFill::ForProperty(const std::vector<const JsonValue*>& eligible,
                                                         std::string_view property) {
    std::vector<const JsonValue*> out;
    for (const JsonValue* e : eligible) {
        if (EveryElementKey(property) || Lists(*e, property)) {
            out.push_back(e);
        }
    }
    return out;
}

std::vector<const JsonValue*> InspectorFill::FieldTargets(const std::vector<const JsonValue*>& eligible,
                                                          std::string_view property) {
    std::vector<const JsonValue*> out;
    for (const JsonValue* e : eligible) {
        std::string_view kind = KindOf(*e);
        // These kinds take a bar width even if their field list lacks it. InspectorEdits::Mutation
        // makes the same test when writing, so a change to one needs the same change in the other.
        bool barWidth = property == "barcodeBarWidthMM" &&
                        (kind == "code128" || kind == "qr" || kind == "dataMatrix");
        if (FrameKey(property) || property == "rotation" || Lists(*e, property) || barWidth) {
            out.push_back(e);
        }
    }
    return out;
}

bool InspectorFill::Same(const std::vector<const JsonValue*>& elements, std::string_view property) {
    if (elements.empty()) {
        return false;
    }
    const JsonValue* first = elements.front()->Find(property);
    for (const JsonValue* e : elements) {
        const JsonValue* v = e->Find(property);
        // The first test catches a key present on one side only, so once it passes, a found v
        // means that first can be dereferenced too. A missing key and a stored null count as
        // different.
        if ((v == nullptr) != (first == nullptr) || (v && !JsonValue::DeepEquals(*v, *first))) {
            return false;
        }
    }
    return true;
}

double InspectorFill::DisplayedNumber(const JsonValue& element, std::string_view property) {
    const JsonValue* v = element.Find(property);
    if (v && !v->IsNull()) {
        return ValueRules::N(element, property);
    }
    if (property == "barcodeBarWidthMM") {
        return 0.33;
    }
    if (property == "barcodeBarHeightMM") {
        // Three quarters of the frame height, but at least 1: a height of 20 gives 15, while a
        // height of 1 gives 1 rather than 0.75.
        return std::max(1.0, 0.75 * NumberOr(element, "heightMM", 0));
    }
    if (property == "barcodeSpacing") {
        return 1;
    }
    return 0;
}

std::optional<MmRect> InspectorFill::Frame(const std::vector<const JsonValue*>& elements) {
    std::optional<MmRect> box;
    for (const JsonValue* e : elements) {
        MmRect f = EditorGeometry::Frame(*e);
        if (!box) {
            box = f;
            continue;
        }
        // The far edges must be taken before X and Y move, since the old width counts from the old
        // X. For X 10, width 20 joined with X 5, width 10, right is 30, X becomes 5 and the width
        // 25.
        double right = std::max(box->X + box->Width, f.X + f.Width);
        double bottom = std::max(box->Y + box->Height, f.Y + f.Height);
        box->X = std::min(box->X, f.X);
        box->Y = std::min(box->Y, f.Y);
        box->Width = right - box->X;
        box->Height = bottom - box->Y;
    }
    return box;
}

// A unit name other than "cm" or "in" falls back to millimetres.
std::string InspectorFill::UnitName(std::string_view units) {
    if (units == "cm") {
        return "см";
    }
    if (units == "in") {
        return "дюйм";
    }
    return kMM;
}

// Gives one state per row, in row order. Label rows without a label object, and object rows
// without eligible elements, have no targets and so stay disabled with an empty text.
std::vector<InspectorFieldState> InspectorFill::Fill(const InspectorInput& input) {
    const JsonValue* label = nullptr;
    if (input.Document && input.Document->IsObject()) {
        const JsonValue* d = input.Document->Find("daduz");
        label = d && d->IsObject() ? d : nullptr;
    }
    std::optional<MmRect> frame = Frame(input.Eligible);

    std::vector<const JsonValue*> cornerTargets = FieldTargets(input.Eligible, "cornerTopLeftMM");
    // One target with separate radii is enough to show all four corner rows. Without corner
    // targets this is false as well, so the four rows are then shown but disabled.
    bool linked = !cornerTargets.empty() &&
                  std::all_of(cornerTargets.begin(), cornerTargets.end(), [](const JsonValue* e) {
                      return AuthoringValues::Flag(*e, "cornerRadiiLinked", true);
                  });

    std::vector<InspectorFieldState> states;
    states.reserve(Rows().size());
    for (const InspectorFieldRow& row : Rows()) {
        InspectorFieldState s;
        s.Key = row.Key;
        s.Caption = row.Caption;
        std::string property = row.Property();
        bool mm = DisplayUnits::MillimeterField(property);
        s.Unit = mm ? UnitName(input.Units) : row.Unit;

        std::vector<const JsonValue*> targets;
        if (row.Scope() == "daduz") {
            if (label) {
                targets.push_back(label);
            }
        } else {
            targets = FieldTargets(input.Eligible, property);
        }

        // One target with custom sizes opens the sizing rows for the whole selection. The targets
        // are already narrowed to this property, so elements it does not reach have no say.
        bool custom = AnyFlag(targets, "barcodeUseCustomSize", false);
        if (SizingKey(property)) {
            s.Shown = custom;
        }
        if (OtherCorner(property)) {
            s.Shown = !linked;
        }
        if (property == "cornerTopLeftMM") {
            s.Caption = linked ? "Скругление" : "Левый верхний";
        }

        if (!targets.empty()) {
            s.Enabled = true;
            if (row.Scope() == "object") {
                // A single editable target enables the field, even if others in the selection are
                // not editable.
                s.Enabled = std::any_of(targets.begin(), targets.end(),
                                        [](const JsonValue* e) { return AuthoringValues::Editable(*e); });
            } else if (property == "cornerRadiusMM") {
                // The label pointer is set here, because a label row has a target only when the
                // label was found. A missing shape counts as a rounded rectangle, which keeps the
                // radius enabled.
                const JsonValue* shape = label->Find("shape");
                std::string_view value =
                    shape && shape->IsString() ? std::string_view(shape->AsString()) : "roundedRectangle";
                s.Enabled = value == "roundedRectangle";
            }
            // These tests come after the general rule because they may only switch a field off:
            // spacing stays disabled even with custom sizes on.
            if (property == "barcodeSpacing" || (property == "barcodeBarHeightMM" && AllMatrix(targets))) {
                s.Enabled = false;
            }
            if (SizingKey(property) && !custom) {
                s.Enabled = false;
            }
        }
        // The tooltip reads the final enabled state, so it has to follow the block above. Matrix
        // codes are tested first, since turning on custom sizes would not enable the height for
        // them.
        if (property == "barcodeBarHeightMM") {
            s.Tooltip = AllMatrix(targets) ? "Для этого вида кода высота задаётся рамкой"
                        : s.Enabled        ? "Высота штрихов"
                                           : "Доступно при включённом «Свои размеры»";
        } else if (property == "barcodeSpacing") {
            s.Tooltip = "Не применяется к этому формату";
        }

        s.Mixed = !targets.empty() && !Same(targets, property);
        std::optional<double> number;
        // A box value replaces the mixed state: elements at X 5 and X 10 show 5, the left edge of
        // their common box.
        if (row.Scope() == "object" && FrameKey(property) && frame) {
            s.Mixed = false;
            number = property == "xMM"       ? frame->X
                     : property == "yMM"     ? frame->Y
                     : property == "widthMM" ? frame->Width
                                             : frame->Height;
        } else if (targets.empty() || s.Mixed) {
            s.Text.clear();
        } else if (property == "name") {
            const JsonValue* name = targets.front()->Find("name");
            s.Text = name && name->IsString() ? name->AsString() : std::string();
        } else {
            // The targets agree on this property at this point, so the first one speaks for all of
            // them.
            number = DisplayedNumber(*targets.front(), property);
        }
        // An infinite or NaN number leaves the text empty. Conversion happens before formatting,
        // so the rounding applies to the value in the display unit.
        if (number && std::isfinite(*number)) {
            // The stored number at four places, converted to the display unit for lengths.
            s.Text = InspectorNumbers::Show(mm ? DisplayUnits::FromMM(*number, input.Units) : *number);
        }
        s.Placeholder = s.Mixed ? kMixed : "";
        states.push_back(std::move(s));
    }
    return states;
}

}  // namespace daduz
