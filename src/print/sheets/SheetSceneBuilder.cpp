/*
 * Composes a sheet's scene in points from a layout in millimetres. Build first validates the
 * template and takes the digest through PageOf, then draws the cut borders, then takes the
 * placements one by one: the caller's callback makes the label's scene, the composer is charged
 * for it and appends it centred in its cell, and the scene is disposed. An error in any placement
 * ends the whole build.
 */
#include "print/sheets/SheetSceneBuilder.h"

#include <charconv>
#include <cmath>

#include "core/base/Errors.h"
#include "core/document/AuthoringValues.h"
#include "core/json/ValueRules.h"
#include "render/build/SceneComposer.h"
#include "sheets/SheetLayout.h"

namespace daduz {

namespace {

// A key that is not present gives no value rather than 0, so the caller can keep its default or an
// earlier choice.
std::optional<double> Optional(const JsonValue& placement, std::string_view key) {
    if (!ValueRules::Present(placement, key)) {
        return std::nullopt;
    }
    return ValueRules::N(placement, key);
}

// Quarter turns as a number of a placement: truncated, and taken modulo 4 first so that
// no value is out of range (4k + q turns are q turns).
int32_t QuarterTurns(double value) {
    // The remainder keeps the sign, hence the 4 added below: -5.7 is cut to -5, leaves -1 and ends
    // as 3.
    const double q = std::fmod(std::trunc(value), 4.0);
    return (static_cast<int32_t>(q) + 4) % 4;
}

}  // namespace

std::optional<int32_t> SheetSceneBuilder::CellIndex(std::string_view name) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!name.empty() && blank(name.front())) {
        name.remove_prefix(1);
    }
    while (!name.empty() && blank(name.back())) {
        name.remove_suffix(1);
    }
    // std::from_chars takes a minus but no plus, so the plus is removed by hand; "+-5" must be
    // refused here, or it would be read as -5.
    if (!name.empty() && name.front() == '+') {
        name.remove_prefix(1);
        if (!name.empty() && name.front() == '-') {
            return std::nullopt;
        }
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    // Comparing the end refuses trailing text such as "12a". A negative number passes and is left
    // to the cell lookup.
    if (name.empty() || error != std::errc() || end != name.data() + name.size()) {
        return std::nullopt;
    }
    return value;
}

SheetSceneBuilder::Page SheetSceneBuilder::PageOf(const JsonValue& sheet) {
    Page page = SizeOf(sheet);
    page.Digest = ValueRules::Digest(sheet);
    return page;
}

SheetSceneBuilder::Page SheetSceneBuilder::SizeOf(const JsonValue& sheet) {
    // A template the sheet layout refuses would have been refused when the composition was
    // read; checked again here so no cell grid past 10,000 cells is ever walked.
    const JsonValue* templ = sheet.Find("template");
    if (templ == nullptr || !templ->IsObject()) {
        throw PraloError("INVALID_OBJECT", "template");
    }
    SheetLayout::Validate(*templ);
    const auto [pageW, pageH] = SheetLayout::Page(sheet);
    // The digest stays empty here; PageOf fills it in.
    return {pageW * kPointsPerMm, pageH * kPointsPerMm, {}};
}

Scene SheetSceneBuilder::Build(const JsonValue& sheet, const SceneOf& sceneOf, ITextBudget* budget,
                               bool withPaper) {
    const Page page = PageOf(sheet);
    SceneComposer composer(withPaper, budget, page.WidthPt, page.HeightPt);
    if (AuthoringValues::Flag(sheet, "printsCutBorder", false)) {
        composer.BeginCutBorders();
        // PageOf has validated the template by now, which bounds this product.
        const int32_t cells = SheetLayout::Columns(sheet) * SheetLayout::Rows(sheet);
        for (int32_t i = 0; i < cells; ++i) {
            const MmRect c = SheetLayout::Cell(sheet, i);
            composer.AddCutBorder(c.X * kPointsPerMm, c.Y * kPointsPerMm, c.Width * kPointsPerMm,
                                  c.Height * kPointsPerMm);
        }
    }
    if (const JsonValue* placements = sheet.Find("placements");
        placements != nullptr && placements->IsObject()) {
        for (const JsonMember& member : placements->Members()) {
            const JsonValue& placement = member.second;
            const JsonValue* document = placement.IsObject() ? placement.Find("document") : nullptr;
            if (document == nullptr || !document->IsObject()) {
                throw PraloError("INVALID_OBJECT", "document");
            }
            Scene scene = sceneOf(*document);
            composer.AccountSource(scene);
            const std::optional<int32_t> index = CellIndex(*member.first);
            if (!index) {
                throw PraloError("INVALID_NUMBER", "placements");
            }
            const MmRect cell = SheetLayout::Cell(sheet, *index);
            const double srcW =
                Optional(placement, "sourceWidthMM").value_or(scene.WidthPt() / kPointsPerMm);
            const double srcH =
                Optional(placement, "sourceHeightMM").value_or(scene.HeightPt() / kPointsPerMm);
            const double w = cell.Width, h = cell.Height;
            // Turns the label only when that makes it larger: 100 × 50 in a 50 × 100 cell fits at
            // 0.5 upright and at 1 turned, so q is 1. The 1e-9 keeps a tie upright despite
            // rounding.
            int32_t q = std::min(w / srcH, h / srcW) > std::min(w / srcW, h / srcH) + 1e-9 ? 1 : 0;
            if (const auto resolved = Optional(placement, "resolvedRotationQuarterTurns")) {
                q = QuarterTurns(*resolved);
            }
            // Read last, so a manual turn overrides both the resolved and the computed one.
            if (const auto manual = Optional(placement, "manualRotationQuarterTurns")) {
                q = QuarterTurns(*manual);
            }
            double targetW = w * kPointsPerMm, targetH = h * kPointsPerMm;
            // An explicit scale sizes the label from its source and not from the cell, so it may
            // reach past the cell's edges.
            if (const auto s = Optional(placement, "contentScale")) {
                targetW = srcW * *s * kPointsPerMm;
                targetH = srcH * *s * kPointsPerMm;
            } else if (q % 2 == 1) {
                // The target is measured along the label's own axes, before the turn, so an odd
                // turn swaps the cell's sides.
                std::swap(targetW, targetH);
            }
            // The smaller ratio keeps the proportions and fits both sides; nothing caps it at 1,
            // so a small label is enlarged.
            const double scale = std::min(targetW / scene.WidthPt(), targetH / scene.HeightPt());
            composer.Append(scene, ValueRules::S(placement, "id"), q, false, scale,
                            (cell.X + w / 2) * kPointsPerMm, (cell.Y + h / 2) * kPointsPerMm);
            scene.Dispose();
        }
    }
    return composer.Complete(page.Digest);
}

}  // namespace daduz
