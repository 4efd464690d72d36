#pragma once

#include <optional>
#include <string>

#include "print/jobs/DaduzPrinterProfile.h"
#include "print/runs/DaduzSettingsForm.h"

namespace daduz {

// The print screen's check of its label printer settings form after every edit: the
// unsaved profile that differs from the baseline (the form's starting profile), and the
// summary line of the closed settings block.
class QueueSettingsCheck {
  public:
    // None when the form gives the baseline back, or on tape without gaps differs from it
    // only in the gap; the previous unsaved profile while a field is invalid.
    static std::optional<DaduzPrinterProfile> Unsaved(
        const DaduzSettingsForm& form, const std::optional<DaduzPrinterProfile>& previous);
    // "58 × 40 мм · скорость 4 · плотность 8".
    static std::string Summary(const DaduzPrinterProfile& profile);
    // Unsaved settings or an invalid field: saving, testing and leaving must ask.
    static bool Changed(const DaduzSettingsForm& form,
                        const std::optional<DaduzPrinterProfile>& unsaved) {
        return unsaved.has_value() || !form.AllValid();
    }
};

}  // namespace daduz
