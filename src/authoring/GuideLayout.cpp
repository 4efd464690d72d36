/*
 * Turns entered texts into a record in millimetres, the record into guide lines, and the lines
 * into part of the label document. Read validates and fills the record, Build computes positions
 * from it, and Apply merges the resulting array into the root, each taking what the previous one
 * produced. Build clamps counts, gaps and margins itself, so a record that never went through Read
 * still gives a limited number of lines. Both Build and Apply use Holds to treat nearly equal
 * positions of one orientation as the same guide.
 */
#include "authoring/GuideLayout.h"

#include <algorithm>
#include <cmath>

#include "authoring/DisplayUnits.h"
#include "authoring/GuideRules.h"
#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/culture/RussianCulture.h"

namespace daduz {
namespace {

double Num(const JsonValue& record, std::string_view key, double fallback = 0) {
    const JsonValue* v = record.Find(key);
    return v != nullptr && v->IsNumber() ? v->ToDouble().value_or(fallback) : fallback;
}

bool On(const JsonValue& record, std::string_view key) {
    const JsonValue* v = record.Find(key);
    return v != nullptr && v->IsBool() && v->AsBool();
}

std::string Orientation(const JsonValue& guide) {
    const JsonValue* o = guide.Find("orientation");
    return o != nullptr && o->IsString() ? o->AsString() : std::string();
}

bool Holds(const JsonValue::Array& guides, std::string_view orientation, double mm) {
    return std::any_of(guides.begin(), guides.end(), [&](const JsonValue& g) {
        // A guide without a numeric position yields NaN, whose comparison is false, so it matches
        // nothing. The object test comes first because the other two look up keys in the element.
        return g.IsObject() && Orientation(g) == orientation &&
               std::fabs(Num(g, "positionMM", NAN) - mm) < GuideRules::kSameGuideMM;
    });
}

}  // namespace

JsonValue GuideLayout::Initial() {
    JsonValue record = JsonReader::Parse(
        R"({"columnsEnabled": true, "rowsEnabled": false, "marginsEnabled": true, "replace": false,
            "columns": 1, "rows": 1, "columnWidthMM": 0, "rowHeightMM": 0, "gapX": 0, "gapY": 0,
            "left": 5, "right": 5, "top": 5, "bottom": 5})");
    record.Set("guideColor", GuideRules::DefaultColor());
    return record;
}

std::pair<double, double> GuideLayout::Outline(const JsonValue* root) {
    const JsonValue* daduz = root != nullptr ? root->Find("daduz") : nullptr;
    if (daduz == nullptr || !daduz->IsObject()) {
        // The fallback applies only when the "daduz" object is absent. An object lacking a size
        // gives 0 for that side, not 58 or 40.
        return {58, 40};
    }
    return {Num(*daduz, "widthMM"), Num(*daduz, "heightMM")};
}

const std::vector<std::string_view>& GuideLayout::Fields() {
    // Read checks the fields in this order, so it also decides which of several wrong fields is
    // reported first.
    static const std::vector<std::string_view> kFields = {
        "columns", "columnWidthMM", "gapX", "rows", "rowHeightMM", "gapY",
        "top",     "left",          "bottom", "right"};
    return kFields;
}

bool GuideLayout::CountField(std::string_view key) { return key == "columns" || key == "rows"; }

std::string GuideLayout::FieldText(const JsonValue& record, std::string_view key,
                                   std::string_view unit) {
    const double v = Num(record, key);
    // Counts have no unit and are shown as stored; everything else is kept in millimetres and
    // converted for display.
    return RussianCulture::Number(CountField(key) ? v : DisplayUnits::FromMM(v, unit), 9, true);
}

std::optional<GuideLayout::Problem> GuideLayout::Read(
    const std::map<std::string, std::string, std::less<>>& texts, JsonValue& record,
    std::string_view unit, double widthMM, double heightMM) {
    // Millimetres in one display unit. For "cm" it is 10, so the limit of 1000 mm below allows an
    // entry of up to 100.
    const double u = DisplayUnits::ToMM(1, unit);
    for (std::string_view key : Fields()) {
        const bool count = CountField(key);
        auto text = texts.find(key);
        // A field missing from the map is treated like unreadable text and reported as a problem.
        const std::optional<double> v =
            text != texts.end() ? GuideRules::ReadNumber(text->second) : std::nullopt;
        const bool wrong = !v || (count ? (*v < 1 || *v > 1000 || *v != std::floor(*v))
                                        : (*v < 0 || *v * u > 1000));
        if (wrong) {
            return Problem{std::string(key), count ? kCountMessage : kSizeMessage};
        }
        // The record is filled as the loop goes, so a problem in a later field leaves the earlier
        // ones already changed. A caller that needs the old values after a failure has to pass a
        // copy.
        record.Set(key, JsonValue::Number(count ? *v : *v * u));
    }
    const bool margins = On(record, "marginsEnabled");
    struct Direction {
        const char* flag;
        const char* count;
        const char* size;
        const char* gap;
        const char* lead;
        const char* trail;
        double length;
        const char* text;
        const char* tail;
    };
    // One row for each axis lets a single loop check both. Columns come first, so when both axes
    // overflow the columns are reported.
    const Direction directions[] = {
        {"columnsEnabled", "columns", "columnWidthMM", "gapX", "left", "right", widthMM,
         "Столбцы не помещаются: ", " шире этикетки"},
        {"rowsEnabled", "rows", "rowHeightMM", "gapY", "top", "bottom", heightMM,
         "Строки не помещаются: ", " выше этикетки"},
    };
    for (const Direction& d : directions) {
        const double s = Num(record, d.size);
        // A size of 0 means automatic: Build divides the free space itself, so there is nothing to
        // check for fit.
        if (!On(record, d.flag) || !(s > 0)) {
            continue;
        }
        const double n = std::floor(Num(record, d.count, 1));
        const double m = margins ? Num(record, d.lead) + Num(record, d.trail) : 0;
        // There is one gap fewer than cells. Three columns of 20 with gap 2 and margins 5 and 5
        // need 60 + 4 + 10 = 74, too much for a width of 58; two need 40 + 2 + 10 = 52 and fit.
        // The tolerance absorbs rounding from unit conversion.
        if (n * s + Num(record, d.gap) * (n - 1) + m > d.length + GuideRules::kSameGuideMM) {
            const std::string caption = unit == "in" ? "дюйм" : unit == "cm" ? "см" : "мм";
            return Problem{d.size, d.text + RussianCulture::Number(n, 0, true) + " × " +
                                       RussianCulture::Number(s / u, 2, true) + " " + caption + d.tail};
        }
    }
    return std::nullopt;
}

JsonValue GuideLayout::Build(double W, double H, const JsonValue& record) {
    JsonValue out = JsonValue::MakeArray();
    auto add = [&](const char* orientation, double mm) {
        // Duplicates are dropped here, so the code below may add shared edges freely: with a gap
        // of 0 the end of one cell is the start of the next.
        if (std::isfinite(mm) && !Holds(out.Items(), orientation, mm)) {
            out.Push(GuideRules::NewGuide(orientation, mm));
        }
    };
    const bool margins = On(record, "marginsEnabled");
    // With margins off every margin is 0, so cells start at the label's edge; a negative value
    // also counts as 0.
    auto margin = [&](const char* key) { return margins ? std::max(0.0, Num(record, key)) : 0.0; };
    const double L = margin("left"), R = margin("right"), T = margin("top"), B = margin("bottom");
    if (margins) {
        // Margins larger than the label are held at its edges: a left margin of 70 on a width of
        // 58 gives 58, and a right margin of 70 gives 0.
        add("vertical", std::min(W, L));
        add("vertical", std::max(0.0, W - R));
        add("horizontal", std::min(H, T));
        add("horizontal", std::max(0.0, H - B));
    }
    auto lay = [&](const char* flag, const char* count, const char* size, const char* gapKey,
                   const char* orientation, double length, double lead, double trail) {
        if (!On(record, flag)) {
            return;
        }
        const double raw = Num(record, count, 1);
        // A count read from the record is within 1..1000 after the dialog; clamp for others.
        const int n = std::isfinite(raw) ? static_cast<int>(std::clamp(std::trunc(raw), 1.0, 1000.0)) : 1;
        const double g = std::max(0.0, Num(record, gapKey));
        double s = Num(record, size);
        if (!(s > 0)) {
            // With length 58, margins 5 and 5, two cells and gap 4, the size is (58 - 10 - 4) / 2
            // = 22 and the lines fall at 5, 27, 31 and 53. The outer two coincide with the margin
            // guides and are not added again. If margins and gaps use up the length, the size is 0
            // and both edges of a cell merge into one line.
            s = std::max(0.0, length - lead - trail - (n - 1) * g) / n;
        }
        double p = lead;
        for (int i = 0; i < n; ++i) {
            add(orientation, p);
            add(orientation, p + s);
            p += s + g;
        }
    };
    lay("columnsEnabled", "columns", "columnWidthMM", "gapX", "vertical", W, L, R);
    lay("rowsEnabled", "rows", "rowHeightMM", "gapY", "horizontal", H, T, B);
    return out;
}

void GuideLayout::Apply(JsonValue& root, const JsonValue& guides, const JsonValue& record) {
    JsonValue::Array result;
    const JsonValue* existing = root.Find("guides");
    if (!On(record, "replace") && existing != nullptr && existing->IsArray()) {
        // Works on a copy, so the document stays untouched until the merge has succeeded.
        result = existing->Items();
    }
    for (const JsonValue& g : guides.Items()) {
        const std::string orientation = Orientation(g);
        // The comparison covers guides taken over from the document as well as those just added,
        // so repeats inside `guides` are dropped too.
        if (!Holds(result, orientation, Num(g, "positionMM", NAN))) {
            result.push_back(g);
            if (result.size() > GuideRules::kGuideLimit) {
                // Thrown before the first Set, so a refused merge leaves the root as it was.
                throw InvalidDataError(GuideRules::kLimitMessage);
            }
        }
    }
    const JsonValue* color = record.Find("guideColor");
    // `existing` points into the root and is not used from here on, because this Set replaces the
    // array it refers to.
    root.Set("guides", JsonValue::MakeArray(std::move(result)));
    root.Set("guideColor", color != nullptr && color->IsObject() ? *color : GuideRules::DefaultColor());
    // Turns the guides on even if they were hidden before, so the result of the merge can be seen.
    root.Set("guidesVisible", JsonValue::Bool(true));
}

}  // namespace daduz
