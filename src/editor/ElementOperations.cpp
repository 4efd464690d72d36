/*
 * Builds and rearranges the JSON tree of a label document without keeping state between calls. One
 * group of functions makes new values (a blank document, a new element, copies of elements) and
 * returns them for the caller to insert. Another rewrites the passed array or document in place,
 * which covers stacking, reordering and deletion. Alignment and distribution touch no element:
 * they return offsets by element id for the caller to apply. Numbers that may be non-finite are
 * stored through SetNumber, so NaN or infinity ends in an error instead of entering the tree.
 */
#include "editor/ElementOperations.h"

#include <algorithm>
#include <cmath>

#include "barcode/BarcodeDimensions.h"
#include "barcode/BarcodeRules.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/document/DocumentValues.h"
#include "core/json/JsonNumber.h"
#include "core/json/ValueRules.h"
#include "editor/EditorClock.h"

namespace daduz {

namespace {

// Moves of at most this many millimetres count as none, so floating-point residue does not produce
// an edit for an element already in place.
constexpr double kTiny = 1e-6;

std::string NewId() {
    return Guid::New().Hyphenated();
}

// Returns a reference into the document, valid only while that member stays in place.
const JsonValue& Label(const JsonValue& document) {
    const JsonValue* label = document.Find("daduz");
    if (!label || !label->IsObject()) {
        throw PraloError("INVALID_DOCUMENT", "daduz");
    }
    return *label;
}

}  // namespace

// The early return passes NaN and infinity through for SetNumber to refuse. Doubles of 1e16 and
// more have no fractional part, so there is nothing to round, and multiplying the largest by 100
// would overflow.
double ElementOperations::Round2(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e16) {
        return value;
    }
    return std::round(value * 100) / 100;
}

// An exact half is settled by rounding half the value and doubling it, which always gives an even
// number: 2.5 becomes 1.25, then 1, then 2, while 3.5 becomes 1.75, then 2, then 4.
double ElementOperations::RoundHalfEven(double value) {
    const double r = std::round(value);
    if (std::fabs(value - std::trunc(value)) == 0.5) {
        return 2 * std::round(value / 2);
    }
    return r;
}

// For example, 52 / 15 is about 3.47 and gives 45, while 53 / 15 is about 3.53 and gives 60.
double ElementOperations::Snap15(double degrees) {
    return std::round(degrees / 15) * 15;
}

// The check comes before the write, so a refused value leaves the element as it was.
void ElementOperations::SetNumber(JsonValue& element, std::string_view key, double value) {
    if (!std::isfinite(value)) {
        throw PraloError("INVALID_DOCUMENT", std::string(key));
    }
    element.Set(key, JsonValue::Number(value));
}

// Only an absent or null member, or an element that is no object, takes the fallback; a value of
// any other type goes to ValueRules::N.
double ElementOperations::NumberOr(const JsonValue& element, std::string_view key,
                                   double fallback) {
    const JsonValue* v = element.IsObject() ? element.Find(key) : nullptr;
    if (!v || v->IsNull()) {
        return fallback;
    }
    return ValueRules::N(element, key);
}

std::string ElementOperations::GroupOf(const JsonValue& element) {
    const JsonValue* v = element.IsObject() ? element.Find("groupID") : nullptr;
    return v && v->IsString() ? v->AsString() : std::string();
}

// Returns a view, not a copy: use it before the element is changed or destroyed.
std::string_view ElementOperations::IdOf(const JsonValue& element) {
    const JsonValue* v = element.IsObject() ? element.Find("id") : nullptr;
    return v && v->IsString() ? std::string_view(v->AsString()) : std::string_view();
}

// The first match wins. Elements without a string id compare as empty, so an empty `id` finds the
// first of those.
const JsonValue* ElementOperations::ElementIn(const JsonValue* tree, std::string_view id) {
    const JsonValue* elements = tree && tree->IsObject() ? tree->Find("elements") : nullptr;
    if (!elements || !elements->IsArray()) {
        return nullptr;
    }
    for (const JsonValue& e : elements->Items()) {
        if (IdOf(e) == id) {
            return &e;
        }
    }
    return nullptr;
}

std::string ElementOperations::General(double value) {
    std::string text = JsonNumber::Shortest(value);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

JsonValue ElementOperations::Blank(double widthMM, double heightMM) {
    JsonValue document = ValueRules::Policy("document");
    JsonValue label = ValueRules::Policy("daduz");
    SetNumber(label, "widthMM", widthMM);
    SetNumber(label, "heightMM", heightMM);
    label.Set("name", JsonValue::String(General(widthMM) + " × " + General(heightMM) + " мм"));
    document.Set("id", JsonValue::String(NewId()));
    document.Set("title", JsonValue::String("Без названия"));
    document.Set("daduz", std::move(label));
    document.Set("elements", JsonValue::MakeArray());
    // Read once, so both stamps of a new document are identical.
    const std::string now = EditorClock::UtcStamp();
    document.Set("createdAt", JsonValue::String(now));
    document.Set("modifiedAt", JsonValue::String(now));
    return document;
}

JsonValue ElementOperations::NewElement(const JsonValue& document, std::string_view kind,
                                        const GetText& getText) {
    const JsonValue& label = Label(document);
    const double lw = ValueRules::N(label, "widthMM");
    const double lh = ValueRules::N(label, "heightMM");
    JsonValue e = ValueRules::Policy("element");
    e.Set("id", JsonValue::String(NewId()));
    e.Set("name", JsonValue::String(kind == "daduzFill" ? std::string("Фон макета")
                                                        : getText("kind." + std::string(kind))));
    e.Set("kind", JsonValue::String(std::string(kind)));
    e.Set("xMM", JsonValue::Integer(0));
    e.Set("yMM", JsonValue::Integer(0));
    // Starting sizes are capped by the label: a code128 on a label 40 mm wide starts at 40, not
    // 55. A line has zero height.
    double width = std::min(lw, kind == "code128" ? 55.0 : 20.0);
    double height = kind == "line" ? 0.0 : std::min(lh, kind == "text" ? 5.0 : 20.0);
    SetNumber(e, "widthMM", width);
    SetNumber(e, "heightMM", height);
    if (kind == "text") {
        e.Set("text", JsonValue::String(""));
        e.Set("frameAuto", JsonValue::Bool(true));
        e.Set("fontSizePt", JsonValue::Integer(10));
        e.Set("horizontalAlignment", JsonValue::String("left"));
        e.Set("verticalAlignment", JsonValue::String("top"));
    }
    if (kind == "line" || kind == "rectangle" || kind == "oval") {
        e.Set("lineWidthMM", JsonValue::Number(0.2));
    }
    if (DocumentValues::IsBarcodeKind(kind)) {
        const bool matrix = DocumentValues::Matrix(kind);
        e.Set("showHumanReadable", JsonValue::Bool(!matrix));
        e.Set("barcodeValue", JsonValue::String(BarcodeRules::Sample(kind)));
        // One-dimensional kinds other than opc are widened to fit their sample. Encode takes the
        // element itself, so the kind and the sample value are set before this point. With 100
        // modules of 0.33 mm the width becomes 33 mm, or the label width if that is smaller.
        if (kind != "opc" && !matrix) {
            const double modules = BarcodeRules::Encode(e).EngineWidth() * 0.5;
            width = std::min(
                lw, std::max(width, std::ceil(modules * BarcodeRules::RecommendedModule(kind))));
            SetNumber(e, "widthMM", width);
            const double retail = BarcodeDimensions::RetailHeight(kind);
            // A kind with a retail height gets 80% of it plus 4 mm, rounded up: 22 gives 21.6,
            // then 22 mm. The height never drops below its starting value and never exceeds the
            // label.
            if (retail > 0) {
                height = std::min(lh, std::max(height, std::ceil(retail * 0.8 + 4)));
                SetNumber(e, "heightMM", height);
            }
        }
        e.Set("barcodeCaptionFontAuto", JsonValue::Bool(true));
        e.Set("barcodeUseCustomSize", JsonValue::Bool(false));
        e.Set("barcodeBarWidthMM", JsonValue::Null());
    }
    return e;
}

MmRect ElementOperations::ImportFrame(int32_t width, int32_t height, double labelWidth,
                                      double labelHeight, bool enlarge,
                                      const std::optional<MmPoint>& drop) {
    // The tighter side sets one scale for both, which keeps the aspect. Each side of the available
    // box is at least 1 mm, so a tiny label still gives a positive scale. Both pixel sizes must be
    // above zero because they are divisors.
    const double s = std::min(std::max(labelWidth * 0.72, 1.0) / width,
                              std::max(labelHeight * 0.72, 1.0) / height);
    double w = width * s;
    double h = height * s;
    // Growing may pass the 72% limit. A 1000 × 100 picture on a 58 × 40 label first fits as 41.76
    // × 4.176 mm, then grows to 50 × 5 and is centred at X 4, Y 17.5.
    if (enlarge && std::min(w, h) < 5) {
        const double grow = 5 / std::min(w, h);
        w *= grow;
        h *= grow;
    }
    MmRect frame;
    frame.Width = Round2(w);
    frame.Height = Round2(h);
    frame.X = Round2((labelWidth - frame.Width) / 2);
    frame.Y = Round2((labelHeight - frame.Height) / 2);
    // The drop point becomes the picture's centre before rounding: for a 50 × 5 frame dropped at
    // 30, 20 the corner is 5 and 17.5, which rounds to 5 and 18. The result is not held inside the
    // label.
    if (drop) {
        frame.X = RoundHalfEven(drop->X - frame.Width / 2);
        frame.Y = RoundHalfEven(drop->Y - frame.Height / 2);
    }
    return frame;
}

void ElementOperations::Stack(JsonValue::Array& elements, const IdSet& ids, bool front) {
    JsonValue::Array moving;
    JsonValue::Array rest;
    // Elements are moved out, so the array holds emptied values until it is replaced at the end.
    // With A, B, C, D and ids C and A, front gives B, D, A, C: the order comes from the document,
    // not from the set.
    for (JsonValue& e : elements) {
        (ids.contains(IdOf(e)) ? moving : rest).push_back(std::move(e));
    }
    JsonValue::Array out;
    out.reserve(elements.size());
    auto append = [&](JsonValue::Array& from) {
        for (JsonValue& e : from) {
            out.push_back(std::move(e));
        }
    };
    if (front) {
        append(rest);
        append(moving);
    } else {
        append(moving);
        append(rest);
    }
    elements = std::move(out);
}

void ElementOperations::Reorder(JsonValue::Array& elements, const IdSet& moving,
                                std::string_view before) {
    JsonValue::Array moved;
    JsonValue::Array rest;
    for (JsonValue& e : elements) {
        (moving.contains(IdOf(e)) ? moved : rest).push_back(std::move(e));
    }
    // The target is looked up among the elements that stay, so a `before` that is itself moving is
    // not found and the moved ones go to the end. Moving D before B in A, B, C, D gives A, D, B,
    // C.
    auto at = std::find_if(rest.begin(), rest.end(),
                           [&](const JsonValue& e) { return IdOf(e) == before; });
    rest.insert(at, std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
    elements = std::move(rest);
}

std::vector<JsonValue> ElementOperations::Duplicates(
    const std::vector<const JsonValue*>& elements) {
    // Old group id to new one, shared by all copies of this call, so copies of one group stay
    // together but apart from their originals. A null or absent group stays as it is.
    std::map<std::string, std::string, std::less<>> groups;
    std::vector<JsonValue> copies;
    for (const JsonValue* source : elements) {
        JsonValue copy = *source;
        copy.Set("id", JsonValue::String(NewId()));
        copy.Set("name", JsonValue::String(ValueRules::S(copy, "name") + " копия"));
        SetNumber(copy, "xMM", ValueRules::N(copy, "xMM") + 2);
        SetNumber(copy, "yMM", ValueRules::N(copy, "yMM") + 2);
        if (const JsonValue* group = copy.Find("groupID"); group && !group->IsNull()) {
            const std::string old = group->IsString() ? group->AsString() : std::string();
            auto [it, added] = groups.try_emplace(old);
            if (added) {
                it->second = NewId();
            }
            copy.Set("groupID", JsonValue::String(it->second));
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

void ElementOperations::Delete(JsonValue& document, const IdSet& ids) {
    if (JsonValue* elements = document.Find("elements"); elements && elements->IsArray()) {
        std::erase_if(elements->Items(), [&](const JsonValue& e) { return ids.contains(IdOf(e)); });
    }
    // Bindings go together with their elements, so none is left pointing at a removed id. A
    // binding without a string elementID is kept.
    if (JsonValue* bindings = document.Find("dataColumnBindings");
        bindings && bindings->IsArray()) {
        std::erase_if(bindings->Items(), [&](const JsonValue& b) {
            const JsonValue* id = b.IsObject() ? b.Find("elementID") : nullptr;
            return id && id->IsString() && ids.contains(id->AsString());
        });
    }
}

std::map<std::string, MmPoint, std::less<>> ElementOperations::AlignMoves(
    const std::vector<AlignmentParticipant>& participants, int32_t mode, double labelWidth,
    double labelHeight) {
    std::map<std::string, MmPoint, std::less<>> moves;
    if (participants.empty()) {
        return moves;
    }
    // Starts from the first participant so that the union covers participants only.
    MmRect all = participants.front().Bounds;
    for (const AlignmentParticipant& p : participants) {
        all = all.Union(p.Bounds);
    }
    const MmRect label{0, 0, labelWidth, labelHeight};
    // Several participants align to their common bounds; a single one, which would already match
    // its own bounds, aligns to the label.
    const MmRect ref = participants.size() == 1 ? label : all;
    const MmPoint rc = ref.Center();
    for (const AlignmentParticipant& p : participants) {
        const MmRect& b = p.Bounds;
        const MmPoint c = b.Center();
        double dx = 0;
        double dy = 0;
        // Y grows downwards. Modes 0 to 2 align left edges, centres and right edges; 3 to 5 align
        // bottom edges, centres and top edges. With boxes spanning 10 to 30 and 25 to 35, mode 2
        // moves the first by 5 and leaves the second out.
        switch (mode) {
            case 0:
                dx = ref.X - b.X;
                break;
            case 1:
                dx = rc.X - c.X;
                break;
            case 2:
                dx = (ref.X + ref.Width) - (b.X + b.Width);
                break;
            case 3:
                dy = (ref.Y + ref.Height) - (b.Y + b.Height);
                break;
            case 4:
                dy = rc.Y - c.Y;
                break;
            case 5:
                dy = ref.Y - b.Y;
                break;
            // Modes 6 and 7 centre the whole selection on the label, vertically and horizontally.
            // Every participant gets the same offset, so their arrangement is kept.
            case 6:
                dy = label.Center().Y - all.Center().Y;
                break;
            case 7:
                dx = label.Center().X - all.Center().X;
                break;
            default:
                break;
        }
        if (std::fabs(dx) <= kTiny) {
            dx = 0;
        }
        if (std::fabs(dy) <= kTiny) {
            dy = 0;
        }
        if (dx == 0 && dy == 0) {
            continue;
        }
        // Every member of a group gets the group's offset, so the group keeps its shape.
        for (const std::string& id : p.Ids) {
            moves[id] = MmPoint{dx, dy};
        }
    }
    return moves;
}

std::map<std::string, double, std::less<>> ElementOperations::DistributeMoves(
    const std::vector<AlignmentParticipant>& participants, bool horizontal) {
    std::map<std::string, double, std::less<>> moves;
    // The outer two stay in place, so there is something to distribute only from three
    // participants on.
    if (participants.size() < 3) {
        return moves;
    }
    std::vector<const AlignmentParticipant*> sorted;
    for (const AlignmentParticipant& p : participants) {
        sorted.push_back(&p);
    }
    const auto start = [&](const AlignmentParticipant* p) {
        return horizontal ? p->Bounds.X : p->Bounds.Y;
    };
    const auto size = [&](const AlignmentParticipant* p) {
        return horizontal ? p->Bounds.Width : p->Bounds.Height;
    };
    // Stable, so participants with equal starts keep the order they were passed in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](auto* a, auto* b) { return start(a) < start(b); });
    const double first = start(sorted.front());
    // The end of the participant that starts last, which need not be the farthest end of all.
    const double end = start(sorted.back()) + size(sorted.back());
    double total = 0;
    for (const auto* p : sorted) {
        total += size(p);
    }
    // Equal gaps between neighbours, not equal distances between centres. Three boxes 10 wide at
    // 0, 10 and 40 give (50 - 0 - 30) / 2 = 10, so only the middle one moves, by 10. When the
    // boxes need more room than the span has, the gap is negative and they overlap evenly.
    const double gap = (end - first - total) / static_cast<double>(sorted.size() - 1);
    double position = first;
    for (const auto* p : sorted) {
        const double delta = position - start(p);
        if (std::fabs(delta) > kTiny) {
            for (const std::string& id : p->Ids) {
                moves[id] = delta;
            }
        }
        // Advances by the participant's size even when it did not move, since the next position
        // depends on it.
        position += size(p) + gap;
    }
    return moves;
}

}  // namespace daduz
