/*
 * Turns a template record into a list of shapes and texts for a preview of a given size, and
 * supplies the theme colours for it. Draw takes either a sheet of cells or a single label from the
 * record, fits it into the area left by the margins and adds the outlines in drawing units. Color
 * answers from a palette file for the dark theme and from fixed values otherwise. ReadColors
 * checks that file strictly and throws, while Color swallows the error, so a bad palette changes
 * the colours but does not stop the drawing.
 */
#include "templates/TemplateDiagram.h"

#include <algorithm>
#include <cmath>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/ProgramFolder.h"
#include "core/culture/RussianCulture.h"
#include "core/document/AuthoringValues.h"
#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

// The colour names Draw asks for; ReadColors rejects a palette that lacks one of them.
constexpr const char* kNames[] = {"sheetBorder", "thermalBorder", "sheetGrid", "invalid"};

// Packs the channels with alpha in the top byte, so opaque white is 0xFFFFFFFF. Each argument must
// already be within 0 to 255, since a larger one would spill into its neighbour.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return a << 24 | r << 16 | g << 8 | b;
}

[[noreturn]] void Bad(const std::string& why) {
    throw InvalidDataError(why);
}

const JsonValue* ObjectAt(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    return v && v->IsObject() ? v : nullptr;
}

// A missing, non-numeric or unconvertible value reads as 0, so callers that need another default
// must look the field up themselves.
double Number(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    return v && v->IsNumber() && v->ToDouble() ? *v->ToDouble() : 0;
}

}  // namespace

std::filesystem::path TemplateDiagram::ColorsPath() {
    return ProgramFolder::Resources() / kColorsFile;
}

std::map<std::string, uint32_t> TemplateDiagram::ReadColors(const std::filesystem::path& file) {
    const std::string bytes = FileBytes::ReadAll(file, 1 << 20);
    JsonValue root;
    // Only parsing is wrapped: its errors become InvalidDataError, while a failure to read the
    // file keeps its own type.
    try {
        root = JsonReader::Parse(bytes);
    } catch (const std::exception& e) {
        Bad(std::string("неверный JSON (") + e.what() + ")");
    }
    if (!root.IsObject())
        Bad("ожидается объект JSON");
    const JsonValue* dark = ObjectAt(root, "dark");
    if (!dark)
        Bad("нет цветов «dark»");
    std::map<std::string, uint32_t> colors;
    for (const JsonMember& member : dark->Members()) {
        const JsonValue& value = member.second;
        bool ok = value.IsArray() && value.Size() == 4;
        uint32_t channels[4] = {};
        for (size_t i = 0; ok && i < 4; ++i) {
            // Channels are fractions scaled to a byte, so 0.5 gives 127.5 and is stored as 128.
            // The range test also turns down NaN, because both comparisons are false for it.
            const std::optional<double> c = value[i].IsNumber() ? value[i].ToDouble() : std::nullopt;
            ok = c && *c >= 0 && *c <= 1;
            if (ok)
                channels[i] = static_cast<uint32_t>(std::lround(*c * 255));
        }
        if (!ok)
            Bad("цвет «" + *member.first + "» должен иметь четыре канала от 0 до 1");
        colors[*member.first] = Rgb(channels[0], channels[1], channels[2], channels[3]);
    }
    // Extra names in the file are kept, but the required ones must all be there.
    for (const char* name : kNames)
        if (!colors.contains(name))
            Bad(std::string("нет цвета «") + name + "»");
    return colors;
}

uint32_t TemplateDiagram::Color(const std::string& theme, const std::string& name) {
    if (theme == "Dark") {
        // Read once per process; a resource that went bad after the start-up check draws
        // in the light colours rather than failing a paint.
        static const std::optional<std::map<std::string, uint32_t>> dark =
            []() -> std::optional<std::map<std::string, uint32_t>> {
            // Catching inside the initialiser lets it finish with an empty value. An escaping
            // exception would leave the static uninitialised, and the next call would read the
            // file again.
            try {
                return ReadColors(ColorsPath());
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }();
        if (dark) {
            if (auto found = dark->find(name); found != dark->end())
                return found->second;
        }
    }
    // Reached by the other themes and by a dark lookup that found nothing. Names other than
    // "invalid" and "sheetGrid" get the border colour.
    if (name == "invalid")
        return Rgb(191, 51, 69);
    const bool gray = theme == "Gray";
    if (name == "sheetGrid")
        return gray ? Rgb(218, 218, 218) : Rgb(215, 229, 239);
    return gray ? Rgb(200, 200, 200) : Rgb(173, 216, 254);
}

// Unit is the number of millimetres in one displayed unit and must not be zero: with 10, a width
// of 210 mm is formatted from 21.
std::string TemplateDiagram::SizeText(double mm) const {
    return RussianCulture::Number(mm / Unit, 2, true) + " " + UnitText;
}

TemplateDiagram::Drawing TemplateDiagram::Draw(double width, double height,
                                               const Measure& measure) const {
    Drawing drawing;
    if (!Template || !Template->IsObject())
        return drawing;
    const JsonValue& record = *Template;
    // A sheet takes precedence; the label under "document" is looked up only without one. With
    // neither, the drawing stays empty.
    const JsonValue* sheet = ObjectAt(record, "sheet");
    const JsonValue* label = nullptr;
    if (!sheet) {
        if (const JsonValue* document = ObjectAt(record, "document"))
            label = ObjectAt(*document, "daduz");
        if (!label)
            return drawing;
    }
    const JsonValue& source = sheet ? *sheet : *label;
    const double W = Number(source, sheet ? "pageWidthMM" : "widthMM");
    const double H = Number(source, sheet ? "pageHeightMM" : "heightMM");

    double left, right, top, bottom;
    // Showing sizes on a sheet outranks Compact, because the size texts need the wider left and
    // top margins.
    if (sheet && ShowSizes) {
        left = right = 60, top = 36, bottom = 24;
    } else if (Compact) {
        left = right = top = bottom = 3;
    } else if (sheet) {
        left = right = 34, top = bottom = 22;
    } else {
        left = right = 42, top = bottom = 34;
    }
    const double innerW = width - left - right, innerH = height - top - bottom;
    // Negated comparisons also catch NaN, which "<= 0" would let through.
    if (!(innerW > 0) || !(innerH > 0))
        return drawing;
    // The smaller ratio keeps the proportions, and the floor of 1 avoids dividing by a missing
    // size. A 210 × 297 mm sheet in a 488 × 341 area with margins 34 and 22 has ratios 2 and 1, so
    // the scale is 1 and x is 34 + (420 - 210) / 2 = 139.
    const double scale = std::min(innerW / std::max(W, 1.0), innerH / std::max(H, 1.0));
    const double w = W * scale, h = H * scale;
    const double x = left + (innerW - w) / 2, y = top + (innerH - h) / 2;
    const bool dark = Theme == "Dark", gray = Theme == "Gray";
    // The alpha argument matters only in the dark theme; the other two use fixed ones.
    const auto shadow = [&](double blur, uint32_t darkAlpha) {
        if (dark)
            return Shadow{blur, 2, Rgb(0, 0, 0, darkAlpha)};
        if (gray)
            return Shadow{blur, 2, Rgb(0, 0, 0, 31)};
        return Shadow{blur, 2, Rgb(31, 79, 114, 26)};
    };

    if (sheet) {
        Shape page{x, y, w, h, 0, 0, 0xFFFFFFFF, Pen{Color(Theme, "sheetBorder"), 1, {}},
                   shadow(7, 36)};
        drawing.Shapes.push_back(page);
        // Cells of a sheet not marked built-in are dashed, except when sizes are shown, which
        // gives a solid border-coloured pen. Invalid replaces the colour in both cases but leaves
        // the dashes alone.
        Pen cell{Color(Theme, Invalid ? "invalid" : "sheetGrid"), 0.8, {}};
        if (ShowSizes)
            cell = Pen{Color(Theme, Invalid ? "invalid" : "sheetBorder"), 1, {}};
        else if (!AuthoringValues::Flag(*sheet, "isBuiltIn", false))
            cell.Dashes = {6.25, 3.75};
        // Fractional counts are cut, so 2.7 rows draw as 2 and 0.9 as none. They stay doubles
        // until the limit check below has passed, which keeps huge values away from the integer
        // casts.
        const double rows = std::trunc(Number(*sheet, "rows"));
        const double columns = std::trunc(Number(*sheet, "columns"));
        const double mL = Number(*sheet, "marginLeftMM"), mT = Number(*sheet, "marginTopMM");
        const double cW = Number(*sheet, "cellWidthMM"), cH = Number(*sheet, "cellHeightMM");
        const double gH = Number(*sheet, "horizontalGapMM"), gV = Number(*sheet, "verticalGapMM");
        // A layout past the library's 10,000 cells draws no more than it could hold.
        if (rows > 0 && columns > 0 && rows * columns <= 10000) {
            // Each step is a cell plus its gap: with a 5 mm margin, 60 mm cells and a 2 mm gap,
            // column 2 starts at 5 + 62 * 2 = 129 mm, scaled afterwards.
            for (int64_t i = 0; i < static_cast<int64_t>(rows); ++i)
                for (int64_t j = 0; j < static_cast<int64_t>(columns); ++j)
                    drawing.Shapes.push_back(Shape{x + (mL + (cW + gH) * static_cast<double>(j)) * scale,
                                                   y + (mT + (cH + gV) * static_cast<double>(i)) * scale,
                                                   cW * scale, cH * scale, 2, 2, std::nullopt, cell,
                                                   std::nullopt});
        }
        // Without a measuring function the texts are left out, as their positions depend on the
        // measured size. The width is centered 6 units above the page; the height ends 10 units to
        // its left.
        if (ShowSizes && measure) {
            const uint32_t ink = dark ? Rgb(154, 168, 186) : Rgb(93, 107, 126);
            const std::string across = SizeText(W), down = SizeText(H);
            const auto [aw, ah] = measure(across, 12);
            drawing.Texts.push_back({across, x + w / 2 - aw / 2, y - ah - 6, 12, ink});
            const auto [dw, dh] = measure(down, 12);
            drawing.Texts.push_back({down, x - dw - 10, y + h / 2 - dh / 2, 12, ink});
        }
        return drawing;
    }

    const JsonValue* shapeValue = label->Find("shape");
    const std::string shape =
        shapeValue && shapeValue->IsString() ? shapeValue->AsString() : "roundedRectangle";
    const Pen outline{Color(Theme, Invalid ? "invalid" : "thermalBorder"), 1, {}};
    // Both names take the same path, so a "circle" with unequal sides comes out as an ellipse. An
    // unknown name falls through to the rounded rectangle.
    if (shape == "ellipse" || shape == "circle") {
        drawing.Shapes.push_back(
            Shape{x, y, w, h, w / 2, h / 2, 0xFFFFFFFF, outline, shadow(8, 38)});
    } else {
        // Number is not used here because it would turn a missing radius into 0. This way a
        // missing one becomes 1.5 mm, while an explicit 0 keeps square corners.
        const JsonValue* corner = label->Find("cornerRadiusMM");
        const double radius =
            (corner && corner->IsNumber() && corner->ToDouble() ? *corner->ToDouble() : 1.5) * scale;
        drawing.Shapes.push_back(
            Shape{x, y, w, h, radius, radius, 0xFFFFFFFF, outline, shadow(8, 38)});
    }
    if (!Compact) {
        // Sizes a block of bars in the lower part of the label. For a 200 × 100 outline it is 72
        // wide and 18 high, and starts at x + 64 and y + 60, since the bottom distance is at least
        // 22.
        const double bw = std::min(w * 0.36, 105.0);
        const double start = x + w / 2 - bw / 2;
        const double bh = std::min(h * 0.18, 34.0);
        const double barTop = y + h - std::max(h * 0.15, 22.0) - bh;
        double at = start;
        // Thin and thick bars alternate with a gap of 1.5. The test looks at a bar's left edge, so
        // the last one may reach past the block: at width 72 it starts at 71.9 and ends at 74.1.
        for (int i = 0; at < start + bw; ++i) {
            const double bar = i % 2 == 0 ? 1.1 : 2.2;
            drawing.Shapes.push_back(
                Shape{at, barTop, bar, bh, 0, 0, 0xFF000000, std::nullopt, std::nullopt});
            at += bar + 1.5;
        }
    }
    return drawing;
}

}  // namespace daduz
