/*
 * Checks how edits in the printer settings form become an unsaved profile, and when the form
 * counts as changed. Each test builds a form over a saved profile, types into its fields, and
 * passes the form with the previous unsaved profile to QueueSettingsCheck. Invalid text counts as
 * a change even though no new profile can be made from it.
 */
#include "queue/QueueSettingsCheck.h"

#include <gtest/gtest.h>

#include "print/TsplPrinter.h"
#include "print/runs/PrinterForm.h"

namespace daduz {
namespace {

using F = DaduzSettingsForm;

PrinterDescription Unknown() { return test::UnknownTsplPrinter(); }

// Starts from what a form shows with no saved profile, so the fields not set here hold values the
// form itself offers.
DaduzPrinterProfile GapLabels() {
    DaduzPrinterProfile saved = F(Unknown(), std::nullopt).Shown();
    saved.Id = "Label";
    saved.Media = MediaSensing::Gap;
    saved.GapMm = 2;
    saved.GapOffsetMm = 0.5;
    return saved;
}

TEST(QueueSettingsCheckTest, UnsavedProfileFollowsTheFields) {
    struct Case {
        const char* name;
        std::optional<std::string> media;
        F::Field field;
        std::string text;
        bool unsaved;
        // When absent, the message is not checked at all, so it does not mean that the field is
        // valid.
        std::optional<std::string> message;
    } cases[] = {
        {"untouched", std::nullopt, F::Width, "58", false, std::nullopt},
        {"another width", std::nullopt, F::Width, "60", true, std::nullopt},
        {"another gap", std::nullopt, F::Gap, "3", true, std::nullopt},
        {"width beyond the printer", std::nullopt, F::Width, "250", true, "От 10 до 108 мм"},
        {"fractional speed", std::nullopt, F::Speed, "4,5", true, "Целое число от 1 до 12"},
        {"huge number", std::nullopt, F::Width, "1e309", true, "От 10 до 108 мм"},
        {"two commas", std::nullopt, F::Height, "58,5,5", true, std::nullopt},
        // On tape without gaps the gap is disabled and a gap-only change is none.
        {"continuous, gap text", "Continuous", F::Gap, "abc", true, std::nullopt},
    };
    const DaduzPrinterProfile saved = GapLabels();
    for (const Case& c : cases) {
        F form(Unknown(), saved);
        // Media comes before the text because it decides which fields are enabled. In the last
        // case the change is the media itself, as the gap text goes into a disabled field.
        if (c.media) {
            ASSERT_TRUE(form.ChooseMedia(*c.media)) << c.name;
        }
        // "58" equals the saved width, so typing it leaves nothing changed. "1e309" is beyond the
        // range of a double, yet must give the same range message as 250.
        form.SetText(c.field, c.text);
        const std::optional<DaduzPrinterProfile> unsaved = QueueSettingsCheck::Unsaved(form, std::nullopt);
        if (c.message) {
            EXPECT_EQ(form.Message(c.field), c.message) << c.name;
        }
        EXPECT_EQ(QueueSettingsCheck::Changed(form, unsaved), c.unsaved) << c.name;
    }
}

TEST(QueueSettingsCheckTest, GapOnlyDifferencesOnTapeLeaveNoUnsavedProfile) {
    DaduzPrinterProfile saved = GapLabels();
    saved.Media = MediaSensing::Continuous;
    saved.GapMm = 0;
    saved.GapOffsetMm = 0;
    F form(Unknown(), saved);
    EXPECT_FALSE(form.Enabled(F::Gap));
    form.SetText(F::Gap, "7");
    EXPECT_EQ(QueueSettingsCheck::Unsaved(form, std::nullopt), std::nullopt);

    // A real change on the same tape is kept; an invalid field keeps the last valid one.
    form.SetText(F::Density, "10");
    const auto unsaved = QueueSettingsCheck::Unsaved(form, std::nullopt);
    ASSERT_TRUE(unsaved);
    EXPECT_EQ(unsaved->Density, 10);
    EXPECT_EQ(QueueSettingsCheck::Summary(*unsaved), "58 × 40 мм · скорость " +
                                                        std::to_string(saved.SpeedIps) +
                                                        " · плотность 10");
    // "-0" is not a valid speed, so Unsaved hands back the previous profile with density 10
    // instead of dropping that edit.
    form.SetText(F::Speed, "-0");
    EXPECT_EQ(QueueSettingsCheck::Unsaved(form, unsaved), unsaved);
    // No unsaved profile is passed, so the invalid speed text alone makes the form count as
    // changed.
    EXPECT_TRUE(QueueSettingsCheck::Changed(form, std::nullopt));

    // Back to the saved values: nothing unsaved.
    form.SetText(F::Speed, PrinterForm::Number(saved.SpeedIps));
    form.SetText(F::Density, PrinterForm::Number(saved.Density));
    // The previous profile is passed in but not kept: once the fields are valid and equal the
    // saved ones, the result is empty.
    EXPECT_EQ(QueueSettingsCheck::Unsaved(form, unsaved), std::nullopt);
}

}  // namespace
}  // namespace daduz
