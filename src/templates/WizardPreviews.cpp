#include "templates/WizardPreviews.h"

#include <algorithm>
#include <cmath>

#include "core/culture/RussianCulture.h"

namespace daduz {

namespace {

constexpr int kPattern[] = {2, 2, 1, 3, 3, 2, 1, 1, 2, 3};

double Read(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    if (!value || !value->IsNumber())
        return 0;
    const double number = value->ToDouble().value_or(0);
    return std::isfinite(number) ? number : 0;
}

}  // namespace

WizardPreviews::Box WizardPreviews::Thumb(double boundsW, double boundsH, double width,
                                          double height, double box) {
    const double longest = std::max(width, height);
    const double scale = box / (longest < 1 || !std::isfinite(longest) ? 1 : longest);
    const double w = std::max(width * scale, 8.0);
    const double h = std::max(height * scale, 8.0);
    const double x = (boundsW - w) / 2;
    const double y = (boundsH - h) / 2;
    return Box{x + 0.5, y + 0.5, w - 1, h - 1};
}

std::optional<WizardPreviews::Label> WizardPreviews::DaduzOf(double w, double h, double width,
                                                             double height, double radius) {
    const double s = std::min((w - 68 - 20) / std::max(width, 1.0), (h - 68) / std::max(height, 1.0));
    if (!(s > 0) || !std::isfinite(s))
        return std::nullopt;
    Label label;
    label.Scale = s;
    const double lw = width * s;
    const double lh = height * s;
    label.Paper = Box{(w - lw) / 2 + 10, (h - lh) / 2 + 6, lw, lh};
    label.Radius = std::clamp(radius * s, 0.0, std::min(lw, lh) / 2);
    const double cx = label.Paper.X + lw / 2;
    const double cy = label.Paper.Y + lh / 2;
    const double module = std::max(0.62 * lw / 120, 0.6);
    const double end = cx + 0.31 * lw;
    double x = cx - 0.31 * lw;
    for (size_t i = 0; x < end && label.Bars.size() < 4096; ++i) {
        const double step = kPattern[i % 10] * module;
        if (i % 2 == 0)
            label.Bars.push_back(Box{x, cy - 0.13 * lh, std::min(step, end - x), 0.26 * lh});
        x += step;
    }
    return label;
}

std::optional<WizardPreviews::Sheet> WizardPreviews::SheetOf(double w, double h,
                                                             const JsonValue& sheet, double radius) {
    const double pw = std::max(Read(sheet, "pageWidthMM"), 1.0);
    const double ph = std::max(Read(sheet, "pageHeightMM"), 1.0);
    const double s = std::min((w - 68 - 20) / pw, (h - 68) / ph);
    if (!(s > 0) || !std::isfinite(s))
        return std::nullopt;
    Sheet out;
    out.Scale = s;
    out.Paper = Box{(w - pw * s) / 2 + 10, (h - ph * s) / 2 + 6, pw * s, ph * s};
    const double columns = std::trunc(Read(sheet, "columns"));
    const double rows = std::trunc(Read(sheet, "rows"));
    const double c = std::max(columns, 1.0);
    const double r = std::max(rows, 1.0);
    const double cw = Read(sheet, "cellWidthMM");
    const double ch = Read(sheet, "cellHeightMM");
    const double gx = Read(sheet, "horizontalGapMM");
    const double gy = Read(sheet, "verticalGapMM");
    const JsonValue* centred = sheet.Find("automaticallyCentersGrid");
    double left = Read(sheet, "marginLeftMM");
    double top = Read(sheet, "marginTopMM");
    if (centred && centred->IsBool() && centred->AsBool()) {
        left = (pw - c * cw - (c - 1) * gx) / 2;
        top = (ph - r * ch - (r - 1) * gy) / 2;
    }
    const bool whole = columns <= 1 && rows <= 1 && std::fabs(cw - pw) <= 0.5 &&
                       std::fabs(ch - ph) <= 0.5;
    if (whole || c * r > static_cast<double>(kMaxCells))
        return out;
    out.CellRadius = std::clamp(radius * s, 0.0, 6.0);
    for (int i = 0; i < static_cast<int>(r); ++i)
        for (int j = 0; j < static_cast<int>(c); ++j)
            out.Cells.push_back(Box{out.Paper.X + (left + j * (cw + gx)) * s + 0.5,
                                    out.Paper.Y + (top + i * (ch + gy)) * s + 0.5, cw * s - 1,
                                    ch * s - 1});
    return out;
}

std::string WizardPreviews::Mm(double length) {
    if (!std::isfinite(length))
        return "— мм";
    return RussianCulture::Number(length, 1, true) + " мм";
}

}  // namespace daduz
