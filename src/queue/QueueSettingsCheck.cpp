/*
 * Compares the profile made from the form's fields with the one the form started from, and writes
 * a profile as one line of text. A form that can't make a profile leaves the earlier answer
 * standing, so a field in the middle of being typed neither drops unsaved settings nor invents
 * them.
 */
#include "queue/QueueSettingsCheck.h"

#include "core/base/Errors.h"
#include "print/runs/PrinterForm.h"

namespace daduz {

std::optional<DaduzPrinterProfile> QueueSettingsCheck::Unsaved(
    const DaduzSettingsForm& form, const std::optional<DaduzPrinterProfile>& previous) {
    if (!form.AllValid()) {
        return previous;
    }
    std::optional<DaduzPrinterProfile> made;
    try {
        made = form.Profile();
    } catch (const PraloError&) {
        return previous;  // fields each valid but not a profile together
    }
    if (!made) {
        return previous;
    }
    const DaduzPrinterProfile& baseline = form.Shown();
    // This copy takes the baseline's gap values, so comparing it asks whether anything but the gap
    // differs: on continuous media, a gap changed from 2 to 3 and nothing else gives none.
    DaduzPrinterProfile gapless = *made;
    gapless.GapMm = baseline.GapMm;
    gapless.GapOffsetMm = baseline.GapOffsetMm;
    const bool tape =
        made->Media == MediaSensing::Continuous || made->Media == MediaSensing::PrinterSetting;
    if (*made == baseline || (tape && gapless == baseline)) {
        return std::nullopt;
    }
    return made;
}

std::string QueueSettingsCheck::Summary(const DaduzPrinterProfile& profile) {
    return PrinterForm::Number(profile.DaduzWidthMm) + " × " +
           PrinterForm::Number(profile.DaduzHeightMm) + " мм · скорость " +
           std::to_string(profile.SpeedIps) + " · плотность " + std::to_string(profile.Density);
}

}  // namespace daduz
