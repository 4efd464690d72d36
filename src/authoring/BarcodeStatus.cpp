/*
 * Judges the state of one barcode element and edits it inside a document tree, keeping no state
 * between calls. `Of` filters the issue list down to one element, and `Disclosure` and
 * `PluralForm` word the count. Both edits find their target through `Editable` and do nothing when
 * it returns null. They write their keys first and call `BarcodePolicy::CustomFrame` last, on the
 * element as it then stands.
 */
#include "authoring/BarcodeStatus.h"

#include <algorithm>
#include <cmath>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/document/AuthoringValues.h"
#include "core/document/ElementKinds.h"
#include "core/document/MediaRules.h"
#include "core/json/ValueRules.h"
#include "render/build/BarcodePolicy.h"
#include "barcode/BarcodeRules.h"

namespace daduz {
namespace {

// A missing or non-string `kind` is no barcode. `Editable` relies on this, which lets `Reset` read
// `kind` without a null check.
bool IsBarcode(const JsonValue& element) {
    const JsonValue* kind = element.Find("kind");
    return kind && kind->IsString() && ElementKinds::IsBarcodeKind(kind->AsString());
}

}  // namespace

BarcodeStatus::View BarcodeStatus::Of(const std::vector<BarcodeIssue>& issues,
                                      std::string_view elementId) {
    View view;
    std::vector<const BarcodeIssue*> own;
    // Two passes are needed because errors hide lesser issues: a warning listed before the first
    // error can be dropped only once the whole list was seen.
    for (const BarcodeIssue& issue : issues) {
        if (issue.ElementId == elementId) {
            own.push_back(&issue);
            view.Errors = view.Errors || issue.Level == "error";
        }
    }
    for (const BarcodeIssue* issue : own) {
        if (!view.Errors || issue->Level == "error")
            view.Issues.push_back(issue->Message);
    }
    if (view.Errors) {
        view = {"Штрихкод некорректен", "barcodeError", "validation-error", true,
                std::move(view.Issues), ""};
    } else if (!view.Issues.empty()) {
        view = {"Требует внимания", "barcodeWarning", "validation-warning", false,
                std::move(view.Issues), ""};
    } else {
        view = {"Проверка пройдена", "barcodeSuccess", "validation-success", false, {}, ""};
    }
    if (!view.Issues.empty())
        view.Disclosure = Disclosure(static_cast<int64_t>(view.Issues.size()), view.Errors);
    return view;
}

int BarcodeStatus::PluralForm(int64_t n) {
    const int64_t ten = n % 10;
    // The last two digits catch the teens: 21 gives form 0, while 111 ends in 1 but has `hundred`
    // 11 and falls through to form 2, as 112 to 114 do.
    const int64_t hundred = n % 100;
    if (ten == 1 && hundred != 11)
        return 0;
    if (ten >= 2 && ten <= 4 && (hundred < 12 || hundred > 14))
        return 1;
    return 2;
}

std::string BarcodeStatus::Disclosure(int64_t n, bool errors) {
    static const char* const kErrors[] = {"{0} ошибка", "{0} ошибки", "{0} ошибок"};
    static const char* const kRemarks[] = {"{0} замечание", "{0} замечания", "{0} замечаний"};
    const char* form = (errors ? kErrors : kRemarks)[PluralForm(n)];
    return TextForms::ReplaceAll(form, "{0}", std::to_string(n));
}

// The checks run in the order angle, colour, contrast and the first hit wins, so a slanted red
// barcode gets only the angle note.
std::optional<std::string> BarcodeStatus::PrintNote(const JsonValue& element,
                                                   const JsonValue& document) {
    const JsonValue* rotation = element.Find("rotation");
    const double degrees = rotation && rotation->IsNumber() ? *rotation->ToDouble() : 0;
    // The remainder can land just under 90 as well as just over 0, so both ends count as straight:
    // 89.995 passes, while -45 gives 45 and gets the note.
    const double r = std::fabs(std::fmod(degrees, 90.0));
    if (r > 0.01 && std::fabs(r - 90) > 0.01)
        return "Под углом, не кратным 90°, штрихи печатаются лесенкой.";
    const uint32_t argb = MediaRules::Color(element, "foreground", 0xFF000000u);
    const int red = static_cast<int>((argb >> 16) & 0xFF);
    const int green = static_cast<int>((argb >> 8) & 0xFF);
    const int blue = static_cast<int>(argb & 0xFF);
    if (std::max({red, green, blue}) - std::min({red, green, blue}) > 40)
        return "Цветной штрихкод: сканер может его не прочитать.";
    // The colour check above lets only near-greys through, so brightness decides: grey 160 gives
    // about 0.63 and is light, grey 150 about 0.59 and is dark. When the document inverts its
    // output the test flips, and dark bars get the note.
    const bool light = (0.2126 * red + 0.7152 * green + 0.0722 * blue) / 255 > 0.6;
    const bool inverted = AuthoringValues::Flag(document, "invertsOutput", false);
    if (light != inverted)
        return "Белый на чёрном: не все сканеры прочитают такой код.";
    return std::nullopt;
}

std::string BarcodeStatus::DpiCaption(int32_t dpi, int32_t automatic) {
    return dpi != 0 ? std::to_string(dpi) : "Авто · " + std::to_string(automatic);
}

int32_t BarcodeStatus::AutomaticDpi(std::optional<int32_t> boundProfile,
                                    const std::vector<int32_t>& profiles) {
    if (boundProfile)
        return *boundProfile;
    // Several profiles without a binding decide nothing: {300, 600} gives 203, as does an empty
    // list.
    return profiles.size() == 1 ? profiles.front() : 203;
}

double BarcodeStatus::DisplayedNumber(const JsonValue& element, std::string_view key) {
    const JsonValue* value = element.Find(key);
    if (value && !value->IsNull())
        return ValueRules::N(element, key);
    if (key == "barcodeBarWidthMM")
        return 0.33;
    if (key == "barcodeBarHeightMM") {
        const JsonValue* height = element.Find("heightMM");
        // An unset bar height shows as three quarters of the element's height: 40 mm gives 30. The
        // floor of 1 covers a missing height and heights under about 1.33 mm.
        const double h = height && !height->IsNull() ? ValueRules::N(element, "heightMM") : 0;
        return std::max(1.0, 0.75 * h);
    }
    if (key == "barcodeSpacing")
        return 1;
    return 0;
}

JsonValue* BarcodeStatus::Editable(JsonValue& tree, std::string_view id) {
    JsonValue* elements = tree.Find("elements");
    if (!elements || !elements->IsArray())
        return nullptr;
    for (JsonValue& element : elements->Items()) {
        const JsonValue* own = element.Find("id");
        if (!element.IsObject() || !own || !own->IsString() || own->AsString() != id)
            continue;
        // Only the first element with this id is judged: a locked or non-barcode match ends the
        // search. The returned pointer leads into `tree`, so writes through it change the tree.
        if (AuthoringValues::Flag(element, "locked", false) || !IsBarcode(element))
            return nullptr;
        return &element;
    }
    return nullptr;
}

void BarcodeStatus::ChangeKind(JsonValue& tree, std::string_view id, std::string_view kind,
                               const NewElement& fresh) {
    if (!ElementKinds::IsBarcodeKind(kind))
        throw InvalidDataError("Неизвестный тип штрихкода: " + std::string(kind));
    JsonValue* element = Editable(tree, id);
    if (!element)
        return;
    element->Set("kind", JsonValue::String(std::string(kind)));
    element->Set("name", JsonValue::String(BarcodePolicy::Title(kind)));
    element->Set("keepAspect", JsonValue::Bool(ElementKinds::Matrix(kind)));
    // The trial encoding has to follow the change of `kind`, since it tests the old value against
    // the new kind. Its result is discarded; only whether it throws matters.
    try {
        const std::optional<JsonValue> shown = BarcodePolicy::Shown(*element);
        (void)BarcodeRules::Encode(shown ? *shown : *element);
    } catch (...) {
        // The old value does not fit the new kind: it takes the new kind's default value
        // rather than failing the change.
        const JsonValue made = fresh(kind);
        const JsonValue* value = made.Find("barcodeValue");
        element->Set("barcodeValue", value ? *value : JsonValue::String(""));
    }
    BarcodePolicy::CustomFrame(*element);
}

void BarcodeStatus::Reset(JsonValue& tree, std::string_view id) {
    JsonValue* element = Editable(tree, id);
    if (!element)
        return;
    for (const char* key : {"barcodeBarWidthMM", "barcodeBarHeightMM", "barcodeFitMM",
                            "barcodeSpacing", "barcodeBottomOffsetMM"}) {
        // Null counts as unset: `DisplayedNumber` then falls back, for instance to 0.33 for the
        // bar width.
        element->Set(key, JsonValue::Null());
    }
    if (!ElementKinds::Matrix(element->Find("kind")->AsString()))
        element->Set("barcodeCaptionFontAuto", JsonValue::Bool(true));
    BarcodePolicy::CustomFrame(*element);
}

}  // namespace daduz
