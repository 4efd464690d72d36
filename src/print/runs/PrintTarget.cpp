/*
 * Decides whether a label is printed turned by a quarter, and builds the printer route from that
 * decision. Explicit settings come first, then the stored profile's size, then the printer's width
 * limit. Sizes are compared with a tolerance of 0.5 mm.
 */
#include "print/runs/PrintTarget.h"

#include <cmath>

#include "print/jobs/KnownPrinterModels.h"

namespace daduz {

bool PrintTarget::Same(const DaduzPrinterProfile& p, double w, double h) {
    return std::fabs(p.DaduzWidthMm - w) <= 0.5 && std::fabs(p.DaduzHeightMm - h) <= 0.5;
}

bool PrintTarget::RollSideways(const PrintTarget& t, double w, double h) {
    // A stored 40 x 58 matches a label of 58 x 40. Near-square labels are excluded, because both
    // orientations would match.
    return t.Saved && Same(*t.Saved, h, w) && std::fabs(w - h) > 0.5;
}

bool PrintTarget::Turned(const PrintTarget& t, double w, double h) {
    if (!t.Direct) {
        return false;
    }
    if (t.Turn == "yes") {
        return true;
    }
    if (t.Turn == "no") {
        return false;
    }
    if (t.Saved && Same(*t.Saved, w, h)) {
        return false;
    }
    if (RollSideways(t, w, h)) {
        return true;
    }
    // With a limit of 56, a 100 x 50 label turns, but 100 x 80 does not, since it is too wide
    // either way.
    if (!t.MaxWidthMm) {
        return false;
    }
    // Too wide across the printer, but it fits turned.
    return w > *t.MaxWidthMm + 0.5 && h <= *t.MaxWidthMm + 0.5;
}

DaduzPrinterRoute PrintTarget::Route(const PrintTarget& t, double w, double h) {
    const bool turned = Turned(t, w, h);
    if (turned) {
        std::swap(w, h);
    }
    // Sides are already swapped here, so the default profile is chosen for the size as it lies on
    // the roll. Job quality is applied before validation, so it is checked too.
    DaduzPrinterProfile profile =
        t.Saved ? *t.Saved : KnownPrinterModels::DefaultProfile(t.Printer, w, h);
    profile.DaduzWidthMm = w;
    profile.DaduzHeightMm = h;
    if (t.JobQuality) {
        profile.SpeedIps = t.JobQuality->first;
        profile.Density = t.JobQuality->second;
    }
    DaduzPrinterProfile::Validate(profile);
    return DaduzPrinterRoute{t.Printer.Queue, t.Printer.DisplayName, profile, turned};
}

bool PrintTarget::operator==(const PrintTarget& o) const {
    // NaN never equals itself, so a plain comparison would call a copy of the same target
    // different.
    const bool widths = MaxWidthMm.has_value() == o.MaxWidthMm.has_value() &&
                        (!MaxWidthMm || *MaxWidthMm == *o.MaxWidthMm ||
                         (std::isnan(*MaxWidthMm) && std::isnan(*o.MaxWidthMm)));
    return Printer == o.Printer && Direct == o.Direct && Saved == o.Saved && widths &&
           Turn == o.Turn && Office == o.Office && JobQuality == o.JobQuality;
}

}  // namespace daduz
