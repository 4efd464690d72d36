/*
 * Checks a parsed label document against the installed definitions and the rules for its values,
 * and measures its compact JSON length. Control runs from the document's own members through the
 * label, elements, guides and data bindings to the variables, and the first broken rule ends it
 * with an exception. The order matters, as the binding check dereferences ids and kinds that the
 * element check has proved. Schemas are built once and kept behind a mutex. Given an earlier
 * document that passed, elements that stayed the same or only moved can skip the full check.
 */
#include "core/document/DocumentValues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/document/DocumentFields.h"
#include "core/document/DocumentText.h"
#include "core/json/JsonLength.h"
#include "core/json/ValueRules.h"

namespace daduz {

// Must not return: callers dereference right after a failed test would have thrown, as
// ValidateMeasured does with the label pointer. The text is usually a member name, but can
// describe the fault, as "duplicate id" does.
void DocumentValues::Fail(std::string field) {
    throw PraloError("INVALID_DOCUMENT", std::move(field));
}

namespace {

using Names = std::set<std::string, std::less<>>;
// Element ids, seen during one check: views into the document being checked.
using ElementIds = std::unordered_set<std::string_view>;

// An object's members by name, each found in one step: an element has some seventy members
// and its check reads most of them, where every Find walks them all. The first of repeated
// names is the one found, as Find finds it.
class Indexed {
  public:
    // The table size is a power of two, at least 16 and at least twice the member count, so the
    // mask can replace a modulo and half of the slots or more stay empty. Seventy members give 256
    // slots, since 128 is below 140. The object must outlive the index, which keeps a reference to
    // it and views of its names.
    explicit Indexed(const JsonValue& object) : object_(object) {
        const auto& members = object.Members();
        size_t size = 16;
        while (size < members.size() * 2)
            size *= 2;
        slots_.resize(size);
        for (const auto& [name, value] : members) {
            for (size_t at = std::hash<std::string_view>{}(*name) & (size - 1);; at = (at + 1) & (size - 1)) {
                if (!slots_[at].second) {
                    slots_[at] = {*name, &value};
                    break;
                }
                if (slots_[at].first == *name)
                    break;
            }
        }
    }
    const JsonValue& Object() const { return object_; }
    // Walks on from the key's hashed slot, wrapping at the end, until it meets the key or a free
    // slot. A free slot proves absence, because entries are not removed, and there is always one
    // to stop at.
    const JsonValue* Find(std::string_view key) const {
        const size_t mask = slots_.size() - 1;
        for (size_t at = std::hash<std::string_view>{}(key) & mask;; at = (at + 1) & mask) {
            if (!slots_[at].second)
                return nullptr;
            if (slots_[at].first == key)
                return slots_[at].second;
        }
    }

  private:
    const JsonValue& object_;
    std::vector<std::pair<std::string_view, const JsonValue*>> slots_;
};

// One section of the installed definitions, prepared once (see Prepared) so that ten
// thousand elements, or a run of labels, do not copy the policy again each time.
struct Schema {
    std::string section;
    const JsonValue* templates = nullptr;
    struct Member {
        bool optional = false;
        std::optional<JsonKind> kind;
    };
    std::vector<std::string> allowed;  // in order: policy members, then the extras
    Names optional;
    std::vector<std::string> required;
    std::unordered_map<std::string, Member> members;

    // Takes the member names from the section's template and adds `extra`. Whatever is not listed
    // as optional becomes required, the extras included. A section that the definitions lack
    // throws std::invalid_argument and not PraloError, as the document is not at fault.
    Schema(std::string_view name, std::initializer_list<std::string_view> extra) : section(name) {
        const JsonValue* found = ValueRules::Definitions().Find(name);
        if (!found || !found->IsObject()) {
            throw std::invalid_argument("unknown policy section: " + section);
        }
        templates = found;
        for (const auto& [key, value] : templates->Members()) {
            allowed.push_back(*key);
        }
        for (std::string_view key : extra) {
            allowed.emplace_back(key);
        }
        optional = ValueRules::Optional(name);
        if (section == "document") {
            DocumentValues::AllowFields(allowed, optional);
            Add("preferredPrinter");
            Add("featureNames");
        } else if (section == "element") {
            Add("frameAuto");
            Add("shrinkToFit");
        }
        Names seen;
        std::vector<std::string> unique;
        // A name can come from the template and again from `extra` or Add. The first mention keeps
        // its place, so `required` holds a name once and keeps that order.
        for (auto& key : allowed) {
            if (seen.insert(key).second) {
                unique.push_back(key);
            }
        }
        allowed = std::move(unique);
        for (const auto& key : allowed) {
            const JsonValue* templ = templates->Find(key);
            Member& m = members[key];
            m.optional = optional.count(key) > 0;
            // Only scalar templates fix a kind; objects, arrays and null check nothing.
            if (templ && (templ->IsString() || templ->IsNumber() || templ->IsBool())) {
                m.kind = templ->Kind();
            }
            if (!m.optional) {
                required.push_back(key);
            }
        }
    }

    void Add(const std::string& key) {
        allowed.push_back(key);
        optional.insert(key);
    }

    // Looks for required members that are absent or null before it goes through the members
    // present, so a missing member is reported ahead of an unknown one. Missing and unknown
    // members are named with their section, a wrong kind by the bare member name.
    void Check(const Indexed& object) const {
        for (const auto& key : required) {
            const JsonValue* v = object.Find(key);
            if (!v || v->IsNull()) {
                DocumentValues::Fail(section + "." + key);
            }
        }
        for (const auto& [key, value] : object.Object().Members()) {
            auto found = members.find(*key);
            if (found == members.end()) {
                throw PraloError("UNKNOWN_FIELD", section + "." + *key);
            }
            const Member& m = found->second;
            // Null stands for an absent optional member, so its kind is not compared with the
            // template's.
            if (value.IsNull()) {
                if (!m.optional) {
                    DocumentValues::Fail(*key);
                }
                continue;
            }
            if (m.kind && value.Kind() != *m.kind) {
                DocumentValues::Fail(*key);
            }
        }
    }
};

// The schema of a section, prepared once for the installed definitions (which are never
// freed, so their address names them) and kept: a run of labels validates the same
// sections over and over.
const Schema& Prepared(std::string_view name, std::initializer_list<std::string_view> extra) {
    const JsonValue* rules = &ValueRules::Definitions();
    std::string key(name);
    for (std::string_view e : extra) {
        // The separator keeps apart lists that would otherwise join to the same text, such as
        // {"ab", "c"} and {"a", "bc"}. The same names in another order give a separate schema.
        key += '\x01';
        key += e;
    }
    static std::mutex lock;
    static std::map<std::pair<const JsonValue*, std::string>, std::unique_ptr<const Schema>> kept;
    // The lock covers the build too, so threads asking for one section build it once. std::mutex
    // is not recursive, so the Schema constructor must not call Prepared. The returned reference
    // outlives the lock, because the schema sits behind a unique_ptr and nothing is erased from
    // the map.
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<const Schema>& slot = kept[{rules, std::move(key)}];
    // If the constructor throws, the slot stays in the map as null and the next call with this key
    // tries again.
    if (!slot) {
        slot = std::make_unique<const Schema>(name, extra);
    }
    return *slot;
}

// The readers below take an object or its index alike.
template <class Object>
bool Present(const Object& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    return v != nullptr && !v->IsNull();
}

template <class Object>
const std::string* StringAt(const Object& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    // Absent, null and non-string values all give nullptr, so callers cover them with one test.
    // The pointer is good only while the document's value lives.
    return v && v->IsString() ? &v->AsString() : nullptr;
}

// As DocumentValues::Numeric.
template <class Object>
double NumericOf(const Object& object, std::string_view key, bool optional, double minimum,
                 double maximum) {
    if (optional && !Present(object, key))
        return 0;
    const double v = ValueRules::N(object.Find(key), key);
    // NaN compares false with both bounds and would pass without the isfinite test, which also
    // refuses infinity when the bounds are infinite. The bounds themselves are allowed values.
    if (!std::isfinite(v) || v < minimum || v > maximum)
        DocumentValues::Fail(std::string(key));
    return v;
}

template <class Object>
void OptionalBooleans(const Object& object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        const JsonValue* v = object.Find(key);
        if (v && !v->IsNull() && !v->IsBool()) {
            DocumentValues::Fail(std::string(key));
        }
    }
}

template <class Object>
void OptionalColor(const Object& object, std::string_view key) {
    if (Present(object, key)) {
        DocumentValues::Color(*object.Find(key), key);
    }
}

bool OneOf(std::string_view value, std::initializer_list<std::string_view> choices) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// An optional member that is absent or null reads as the fallback; a value that is not a
// string reads as "" and so matches no choice.
template <class Object>
std::string_view OrDefault(const Object& object, std::string_view key,
                           std::string_view fallback) {
    if (!Present(object, key)) {
        return fallback;
    }
    const std::string* text = StringAt(object, key);
    return text ? std::string_view(*text) : std::string_view();
}

void ValidateLabel(const JsonValue& label) {
    Prepared("daduz", {"name", "widthMM", "heightMM"}).Check(Indexed(label));
    ValueRules::S(label, "name");
    for (const char* key : {"widthMM", "heightMM"}) {
        if (DocumentValues::Numeric(label, key, false, 0, 1000) <= 0) {
            DocumentValues::Fail(key);
        }
    }
    double grid[2];
    int i = 0;
    for (const char* key : {"columns", "rows"}) {
        const double v = DocumentValues::Numeric(label, key, false, 1, 2'147'483'647);
        // 2.5 columns has to be refused by value. Once both counts are whole and within the range,
        // the casts below lose nothing.
        if (std::floor(v) != v) {
            DocumentValues::Fail(key);
        }
        grid[i++] = v;
    }
    // Both factors are below 2^31, so the 64-bit product cannot overflow. 50,000 by 50,000 gives
    // 2,500,000,000 and fails; 40,000 by 50,000 gives 2,000,000,000 and passes.
    if (static_cast<int64_t>(grid[0]) * static_cast<int64_t>(grid[1]) > 2'147'483'647) {
        DocumentValues::Fail("rows*columns");
    }
    for (const char* key : {"marginTopMM", "marginLeftMM", "marginRightMM", "marginBottomMM",
                            "horizontalGapMM", "verticalGapMM", "cornerRadiusMM"}) {
        DocumentValues::Numeric(label, key, false, 0, 1000);
    }
    const JsonValue* shape = label.Find("shape");
    if (shape && !shape->IsNull()) {
        const std::string* text = shape->IsString() ? &shape->AsString() : nullptr;
        if (!text || !OneOf(*text, {"roundedRectangle", "ellipse", "circle"})) {
            DocumentValues::Fail("shape");
        }
        // The sides are compared with a tolerance, as decimal fractions are rarely exact in
        // binary: 50 by 50.0000005 passes as a circle, 50 by 50.1 fails.
        if (*text == "circle" && std::fabs(ValueRules::N(label, "widthMM") -
                                           ValueRules::N(label, "heightMM")) > 0.000001) {
            DocumentValues::Fail("circle");
        }
    }
}

// Checks one element in full and adds its id to `ids`, which the caller shares across the element
// list to catch repeats. The set holds views, so the document must stay unchanged while it is in
// use. Because CheckedElements lets equal or moved elements skip this function, a new rule here
// must depend on the element alone, and one that reads xMM or yMM must go into MovedPasses as
// well.
void ValidateElement(const JsonValue& item, const Schema& schema, ElementIds& ids,
                     const DocumentValues::MediaCheck& media) {
    if (!item.IsObject()) {
        DocumentValues::Fail("element");
    }
    const Indexed fields(item);
    schema.Check(fields);
    OptionalBooleans(fields, {"frameAuto", "shrinkToFit"});
    const std::string* id = StringAt(fields, "id");
    if (!id || !DocumentText::IsIdentifier(*id)) {
        DocumentValues::Fail("id");
    }
    if (!ids.insert(*id).second) {
        DocumentValues::Fail("duplicate id");
    }
    const std::string& kind = ValueRules::S(fields.Find("kind"), "kind");
    if (!DocumentValues::IsKnownKind(kind)) {
        throw PraloError("UNSUPPORTED_KIND", kind);
    }
    ValueRules::S(fields.Find("name"), "name");
    constexpr double kInf = std::numeric_limits<double>::infinity();
    auto number = [&](const char* key) {
        return NumericOf(fields, key, false, -kInf, kInf);
    };
    const double x = number("xMM");
    const double y = number("yMM");
    const double w = number("widthMM");
    const double h = number("heightMM");
    number("rotation");
    const double fontSize = number("fontSizePt");
    const double lineSpacing = number("lineSpacing");
    const double lineWidth = number("lineWidthMM");
    if (w < 0) {
        DocumentValues::Fail("widthMM");
    }
    if (h < 0) {
        DocumentValues::Fail("heightMM");
    }
    if (lineWidth < 0) {
        DocumentValues::Fail("lineWidthMM");
    }
    if (fontSize <= 0) {
        DocumentValues::Fail("fontSizePt");
    }
    using V = DocumentValues;
    // Places and line spacing may be negative, so their magnitude is compared. The sizes, line
    // width and font size were tested for their sign above.
    if (fontSize > V::kMaxFontSizePt || std::fabs(lineSpacing) > V::kMaxLineSpacing ||
        lineWidth > V::kMaxLineWidthMM || std::fabs(x) > V::kMaxPlaceMM || std::fabs(y) > V::kMaxPlaceMM ||
        w > V::kMaxPlaceMM || h > V::kMaxPlaceMM) {
        DocumentValues::Fail("limit");
    }
    const bool line = kind == "line";
    // A line may be flat in one direction: 0 by 10 passes and 0 by 0 fails. For any other kind 0
    // by 10 fails too.
    if ((!line && (w == 0 || h == 0)) || (line && w == 0 && h == 0)) {
        DocumentValues::Fail("empty geometry");
    }
    // Scenes work in 32-bit points; every frame number must survive that conversion.
    const std::pair<const char*, double> frame[] = {
        {"xMM", x}, {"yMM", y}, {"widthMM", w}, {"heightMM", h}};
    // The factor turns millimetres into points, 25.4 mm giving 72. The negated <= would refuse NaN
    // as well, since NaN compares false.
    for (const auto& [key, value] : frame) {
        // Compared rather than cast: a double past the float range has no defined cast.
        if (!(std::fabs(value * 2.834645669291339) <= std::numeric_limits<float>::max())) {
            DocumentValues::Fail(std::string("unrepresentable geometry: ") + key);
        }
    }
    if (!std::isfinite(x + w) || !std::isfinite(y + h)) {
        DocumentValues::Fail("geometry overflow");
    }
    for (const char* key : {"kerningPt", "barcodeBarWidthMM", "barcodeBarHeightMM", "barcodeFitMM",
                            "barcodeSpacing", "barcodeBottomOffsetMM"}) {
        NumericOf(fields, key, true, -kInf, kInf);
    }
    for (const char* key :
         {"cornerTopLeftMM", "cornerTopRightMM", "cornerBottomRightMM", "cornerBottomLeftMM"}) {
        NumericOf(fields, key, true, 0, 1000);
    }
    for (const char* key : {"foreground", "fill", "stroke"}) {
        if (!Present(fields, key)) {
            DocumentValues::Fail(key);
        }
        DocumentValues::Color(*fields.Find(key), key);
    }
    OptionalColor(fields, "barcodeTextColor");
    OptionalBooleans(
        fields, {"locked", "hidden", "keepAspect", "bold", "italic", "underline", "strikethrough",
               "wraps", "showHumanReadable", "fillEnabled", "strokeEnabled", "cornerRadiiLinked",
               "barcodeCaptionFontAuto", "barcodeUseCustomSize"});
    for (const char* key : {"text", "fontFamily", "fontName", "barcodeValue", "horizontalAlignment",
                            "verticalAlignment"}) {
        ValueRules::S(fields.Find(key), key);
    }
    if (Present(fields, "groupID")) {
        const std::string* group = StringAt(fields, "groupID");
        if (!group || !DocumentText::IsIdentifier(*group)) {
            DocumentValues::Fail("groupID");
        }
    }
    // An absent or null style reads as its default and passes, while a value that is not a string
    // reads as "" and fails.
    if (!OneOf(OrDefault(fields, "lineCap", "butt"), {"butt", "round", "square"}) ||
        !OneOf(OrDefault(fields, "lineJoin", "miter"), {"miter", "round", "bevel"}) ||
        !OneOf(OrDefault(fields, "strokeStyle", "solid"), {"solid", "dashed", "dotted"})) {
        DocumentValues::Fail("stroke style");
    }
    // The picture check runs after the element's other rules have passed. Its result is not read,
    // so it can refuse a picture only by throwing.
    if (kind == "image") {
        media(item);
    }
}

// A change to these two members counts as a move. Width and height do not, because the empty
// geometry rule reads them and MovedPasses does not repeat it.
bool IsPlace(std::string_view name) { return name == "xMM" || name == "yMM"; }

// The elements of a document that passed the whole check: an element of the same text
// passes again (its own rules read nothing but itself), so only its id is counted; one that
// only moved is checked for its new place alone.
class CheckedElements {
  public:
    // With a null document or one without an elements array, items_ stays null and Before finds
    // nothing, so the elements take the full check. The checked document must outlive this object.
    explicit CheckedElements(const JsonValue* document) {
        const JsonValue* elements =
            document && document->IsObject() ? document->Find("elements") : nullptr;
        if (elements && elements->IsArray())
            items_ = &elements->Items();
    }
    // The checked element `item` replaces: the one at its place when it has its id, else
    // the one of its id. Null when none.
    const JsonValue* Before(const JsonValue& item, size_t at) {
        if (!items_ || !item.IsObject())
            return nullptr;
        const JsonValue* id = item.Find("id");
        if (!id || !id->IsString())
            return nullptr;
        // Edits that keep the order are answered here without building the index. After a removal
        // at place 3, the element now there was at 4, so the ids differ and ById takes over.
        if (at < items_->size()) {
            const JsonValue& same = (*items_)[at];
            const JsonValue* key = same.IsObject() ? same.Find("id") : nullptr;
            if (key && key->IsString() && key->AsString() == id->AsString())
                return &same;
        }
        return ById(id->AsString());
    }

    // Whether an element that passed, moved to these members' values, passes as well: every
    // other member is the same text, so only the rules that read the place can fail. False
    // sends it through the whole check, which names the fault.
    static bool MovedPasses(const JsonValue& before, const JsonValue& item) {
        // Relies on ElementChange having returned Moved: both elements then have the same names in
        // the same order, so one index serves both lists. For other pairs, was[i] could run past
        // the end.
        const auto& was = before.Members();
        const auto& now = item.Members();
        for (size_t i = 0; i < now.size(); ++i) {
            if (!IsPlace(*now[i].first) || JsonValue::SameText(was[i].second, now[i].second))
                continue;
            const JsonValue& value = now[i].second;
            if (!value.IsNumber())
                return false;
            // Within the label's limit the frame stays finite and fits the scene's points,
            // as the width and height that passed do.
            const std::optional<double> v = value.ToDouble();
            if (!v || !(std::fabs(*v) <= DocumentValues::kMaxPlaceMM))
                return false;
        }
        return true;
    }

  private:
    // A stacking order changed moves every element from its place; they are found by id.
    const JsonValue* ById(const std::string& id) {
        // Built at the first miss and kept, so a reordered list costs one pass and not one per
        // element. A flag marks it done, because a list without usable ids leaves the map empty. A
        // repeated id keeps its first element.
        if (!indexed_) {
            indexed_ = true;
            byId_.reserve(items_->size());
            for (const JsonValue& element : *items_) {
                const JsonValue* key = element.IsObject() ? element.Find("id") : nullptr;
                if (key && key->IsString())
                    byId_.emplace(key->AsString(), &element);
            }
        }
        const auto found = byId_.find(id);
        return found == byId_.end() ? nullptr : found->second;
    }

    const JsonValue::Array* items_ = nullptr;
    bool indexed_ = false;
    std::unordered_map<std::string_view, const JsonValue*> byId_;
};

// An object with exactly the given members (names are unique after the strict read).
void ExactMembers(const JsonValue& object, std::initializer_list<std::string_view> names,
                  const char* field) {
    // With unique names, an equal count and no name off the list mean that all the members are
    // there. A fourth member of three fails here, a misspelt one in the loop.
    if (!object.IsObject() || object.Size() != names.size()) {
        DocumentValues::Fail(field);
    }
    for (const auto& [key, value] : object.Members()) {
        if (!OneOf(*key, names)) {
            DocumentValues::Fail(field);
        }
    }
}

// An absent or null list means no guides. Ids must be unique among the guides but are not compared
// with element ids. A position may be negative, as it only has to be finite.
void ValidateGuides(const JsonValue& document) {
    if (!ValueRules::Present(document, "guides")) {
        return;
    }
    const JsonValue& guides = *document.Find("guides");
    if (!guides.IsArray() || guides.Size() > DocumentValues::kMaxGuides) {
        DocumentValues::Fail("guides");
    }
    Names ids;
    for (const JsonValue& guide : guides.Items()) {
        ExactMembers(guide, {"id", "orientation", "positionMM"}, "guide");
        const std::string* id = StringAt(guide, "id");
        if (!id || !DocumentText::IsIdentifier(*id)) {
            DocumentValues::Fail("id");
        }
        if (!ids.insert(*id).second) {
            DocumentValues::Fail("guide");
        }
        const std::string* orientation = StringAt(guide, "orientation");
        if (!orientation || !OneOf(*orientation, {"horizontal", "vertical"})) {
            DocumentValues::Fail("guide");
        }
        DocumentValues::Numeric(guide, "positionMM", false,
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::infinity());
    }
}

// Must run after the elements have passed, because it dereferences what Find returns for
// "elements", "id" and "kind" without a test. An element can be bound once and must be a text or a
// barcode, while several elements may share a table or column.
void ValidateBindings(const JsonValue& document) {
    if (!ValueRules::Present(document, "dataColumnBindings")) {
        return;
    }
    const JsonValue& bindings = *document.Find("dataColumnBindings");
    if (!bindings.IsArray()) {
        DocumentValues::Fail("bindings");
    }
    // Most labels bind nothing: the kinds of thousands of elements are not gathered for it.
    if (bindings.Size() == 0) {
        return;
    }
    // Element kinds by id; validation of "elements" has already run.
    std::map<std::string_view, std::string_view> kinds;
    for (const JsonValue& element : document.Find("elements")->Items()) {
        kinds.emplace(element.Find("id")->AsString(), element.Find("kind")->AsString());
    }
    Names bound;
    for (const JsonValue& binding : bindings.Items()) {
        ExactMembers(binding, {"tableID", "elementID", "columnName"}, "binding");
        const std::string* table = StringAt(binding, "tableID");
        if (!table || !DocumentText::IsIdentifier(*table)) {
            DocumentValues::Fail("tableID");
        }
        const std::string* element = StringAt(binding, "elementID");
        if (!element || !DocumentText::IsIdentifier(*element)) {
            DocumentValues::Fail("elementID");
        }
        const std::string* column = StringAt(binding, "columnName");
        auto kind = kinds.find(*element);
        // The order of these tests matters: `column` and `kind` are dereferenced only after they
        // have been compared with null and kinds.end().
        if (!bound.insert(*element).second || kind == kinds.end() || !column || column->empty() ||
            !(kind->second == "text" || DocumentValues::IsBarcodeKind(kind->second))) {
            DocumentValues::Fail("binding");
        }
    }
}

}  // namespace

// Names added here are not refused as UNKNOWN_FIELD by the schema check. Both lists have to grow
// together, since a name in `allowed` alone would become required of the document.
void DocumentValues::AllowFields(std::vector<std::string>& allowed, Names& optional) {
    allowed.emplace_back("variables");
    optional.insert("variables");
}

// Compares the members pairwise by the text of their values. xMM going from 10 to 12 gives Moved,
// the same with a new widthMM gives Other, and no difference gives Same. Equal members in another
// order also give Other, which merely costs a full check.
DocumentValues::Change DocumentValues::ElementChange(const JsonValue& before,
                                                     const JsonValue& after) {
    if (!before.IsObject() || !after.IsObject() || before.Size() != after.Size())
        return Change::Other;
    const auto& was = before.Members();
    const auto& now = after.Members();
    bool moved = false;
    for (size_t i = 0; i < now.size(); ++i) {
        if (was[i].first != now[i].first && *was[i].first != *now[i].first)
            return Change::Other;
        if (JsonValue::SameText(was[i].second, now[i].second))
            continue;
        if (!IsPlace(*now[i].first))
            return Change::Other;
        moved = true;
    }
    return moved ? Change::Moved : Change::Same;
}

// Misuse by the caller, a value that is not an object or an unknown section, throws
// std::invalid_argument; faults in the document throw PraloError.
void DocumentValues::Object(const JsonValue& object, std::string_view section,
                            std::initializer_list<std::string_view> extra) {
    if (!object.IsObject()) {
        throw std::invalid_argument("schema check of a value that is not an object");
    }
    Prepared(section, extra).Check(Indexed(object));
}

double DocumentValues::Numeric(const JsonValue& object, std::string_view key, bool optional,
                               double minimum, double maximum) {
    if (!object.IsObject())
        throw std::invalid_argument("value rules read JSON objects only");
    return NumericOf(object, key, optional, minimum, maximum);
}

// The value must have four members, and r, g, b and a must be numbers from 0 to 1. A g of 255 in
// "fill" fails as "fill.g", a wrong member count as "fill".
void DocumentValues::Color(const JsonValue& value, std::string_view path) {
    if (!value.IsObject() || value.Size() != 4) {
        Fail(std::string(path));
    }
    for (const char* channel : {"r", "g", "b", "a"}) {
        const double v = ValueRules::N(value, channel);
        if (!std::isfinite(v) || v < 0 || v > 1) {
            Fail(std::string(path) + "." + channel);
        }
    }
}

void DocumentValues::Validate(const JsonValue& document, const MediaCheck& media) {
    ValidateMeasured(document, media);
}

// Runs the whole check and returns the compact length. `checked` must be a document that already
// passed, since its elements stand as proof for equal ones, and `checkedLength` must be the length
// of that same document. A caller can keep both from one call and hand them in with the next edit.
// With `checked` null, all elements are checked in full.
size_t DocumentValues::ValidateMeasured(const JsonValue& document, const MediaCheck& media,
                                        const JsonValue* checked,
                                        std::optional<size_t> checkedLength) {
    if (!media) {
        throw std::invalid_argument("document validation needs a media check");
    }
    if (!document.IsObject()) {
        throw std::invalid_argument("a document is a JSON object");
    }
    Prepared("document", {"id", "title", "daduz", "elements", "createdAt", "modifiedAt"})
        .Check(Indexed(document));
    if (ValueRules::S(document, "format") != "zid.eruvezadude.document" ||
        ValueRules::N(document, "version") != 1) {
        throw PraloError("FORMAT_VERSION", "");
    }
    const std::string* id = StringAt(document, "id");
    if (!id || !DocumentText::IsIdentifier(*id)) {
        Fail("id");
    }
    if (ValueRules::Present(document, "preferredPrinter")) {
        const std::string* printer = StringAt(document, "preferredPrinter");
        // A given printer name needs visible text, at most 1024 UTF-16 units and no control
        // characters; an absent or null one passes.
        if (!printer || printer->empty() || DocumentText::IsBlank(*printer) ||
            DocumentText::Length(*printer) > 1024 || DocumentText::HasControl(*printer)) {
            Fail("preferredPrinter");
        }
    }
    if (ValueRules::Present(document, "featureNames")) {
        const JsonValue& features = *document.Find("featureNames");
        if (!features.IsObject() || features.Size() > 64) {
            Fail("featureNames");
        }
        for (const auto& [name, value] : features.Members()) {
            // Lengths are in UTF-16 units and the limits themselves pass. Empty names and values
            // are accepted, but a null value fails because it is not a string.
            if (DocumentText::Length(*name) > 64 || !value.IsString() ||
                DocumentText::Length(value.AsString()) > 120) {
                Fail("featureNames");
            }
        }
    }
    ValueRules::S(document, "title");
    for (const char* key : {"createdAt", "modifiedAt"}) {
        const std::string* stamp = StringAt(document, key);
        if (!stamp || !DocumentText::IsTimestamp(*stamp)) {
            Fail(key);
        }
    }
    const JsonValue* label = document.Find("daduz");
    if (!label || !label->IsObject()) {
        Fail("daduz");
    }
    ValidateLabel(*label);
    if (Numeric(document, "gridMM", false, 0, 1000) <= 0) {
        Fail("gridMM");
    }
    OptionalBooleans(document, {"guidesVisible", "guidesLocked", "mirrorsOutput", "invertsOutput"});
    OptionalColor(document, "guideColor");
    OptionalColor(document, "backgroundColor");
    for (const char* key : {"backgroundImageBase64", "previewPNGBase64"}) {
        if (!ValueRules::Present(document, key)) {
            continue;
        }
        const JsonValue& text = *document.Find(key);
        // The byte size is tested before the scan, so an oversized text is refused without being
        // read through.
        if (!text.IsString() || text.AsString().size() > kMaxBase64 ||
            !DocumentText::IsBase64(text.AsString())) {
            Fail(key);
        }
        if (std::string_view(key) == "backgroundImageBase64") {
            // The scene draws the background through the same picture gate as image
            // elements, so a picture it would refuse must not pass as valid here.
            const bool png = text.AsString().rfind("iVBOR", 0) == 0;
            // `media` is called either with a whole image element or with this object, so it can
            // count on these two members alone. Text without the tested prefix is labelled JPEG.
            JsonValue picture = JsonValue::MakeObject();
            picture.Set("imageBase64", JsonValue::String(text.SharedString()));
            picture.Set("imageMime", JsonValue::String(png ? "image/png" : "image/jpeg"));
            media(picture);
        }
    }
    const JsonValue* elements = document.Find("elements");
    if (!elements || !elements->IsArray()) {
        Fail("elements");
    }
    // Tested before room for the ids is reserved and before the loop, so the limit bounds both.
    if (elements->Size() > kMaxElements) {
        throw PraloError("OBJECT_LIMIT", "");
    }
    const Schema& schema =
        Prepared("element", {"id", "kind", "name", "xMM", "yMM", "widthMM", "heightMM"});
    ElementIds ids;
    ids.reserve(elements->Size());
    CheckedElements passed(checked);
    size_t at = 0;
    for (const JsonValue& item : elements->Items()) {
        if (const JsonValue* before = passed.Before(item, at++)) {
            const Change change = ElementChange(*before, item);
            // A picture's check reads its data through `media`, which is asked again.
            if (change == Change::Same ||
                (change == Change::Moved &&
                 CheckedElements::MovedPasses(*before, item) &&
                 ValueRules::S(item, "kind") != "image")) {
                // A reused element must still enter `ids`, or a later copy of it would pass as
                // unique. Before found a match only because this item has a string id, so Find
                // cannot return null here.
                if (!ids.insert(item.Find("id")->AsString()).second) {
                    DocumentValues::Fail("duplicate id");
                }
                continue;
            }
        }
        ValidateElement(item, schema, ids, media);
    }
    ValidateGuides(document);
    ValidateBindings(document);
    if (ValueRules::Present(document, "variables")) {
        DocumentFields::Validate(document);
    }
    // Measuring beside the earlier document needs both that document and its length; if either is
    // missing, the whole document is measured.
    const size_t length = checked && checkedLength
                              ? JsonLength::CompactBeside(document, *checked, *checkedLength)
                              : JsonLength::Compact(document);
    if (length > kMaxCompactBytes) {
        throw PraloError("OUTPUT_LIMIT", "");
    }
    return length;
}

}  // namespace daduz
