/*
 * Pins the arithmetic behind buttons and text fields: which paint state applies, how high and wide
 * a control is, and how a stepper changes the number in a field. The rules take plain values or
 * small input structs and return a result, so the tests need no window. An empty optional means
 * that the rule leaves the control as it is. Several tests reuse one input struct and switch its
 * flags between checks, so the order of those lines matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "ui/model/density/ButtonRules.h"
#include "ui/model/density/FieldRules.h"

namespace daduz {
namespace {

// "icon", "iconToggle" and "stepper" are icon-only even when a caption is drawn, and "row", "tab"
// and "disclosure" are not even without one. For other families, unknown and empty names included,
// the caption decides: no caption means icon-only.
TEST(ButtonRulesTest, IconOnlyByFamilyAndCaption) {
    struct Case {
        const char* family;
        bool drawsCaption;
        bool iconOnly;
    } cases[] = {
        {"icon", true, true},      {"iconToggle", true, true}, {"stepper", true, true},
        {"row", false, false},     {"tab", false, false},      {"disclosure", false, false},
        {"button", true, false},   {"button", false, true},    {"toggle", false, true},
        {"nonsense", true, false}, {"", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ButtonRules::IsIconOnly(c.family, c.drawsCaption), c.iconOnly)
            << c.family << " " << c.drawsCaption;
}

// The rows fix which state wins when several flags are set. Disabled beats the rest, and pressed
// beats hover. On a selected toggle the press is not shown. The inactive flag dims only something
// selected, and the ids under editor.tools and appearance.toolbar keep "selected" even then.
// "selectedHover" appears for the icon toggle and the data library row, while a plain toggle stays
// "selected".
TEST(ButtonRulesTest, PaintStateTable) {
    struct Case {
        const char* id;
        const char* family;
        const char* role;
        bool enabled, selected, pressed, over, inactive;
        const char* state;
    } cases[] = {
        {"probe.a", "button", "", false, true, true, true, false, "disabled"},
        {"probe.a", "button", "", true, false, true, true, false, "pressed"},
        {"probe.a", "button", "", true, false, false, true, false, "hover"},
        {"probe.a", "button", "", true, false, false, false, true, "normal"},
        {"probe.a", "toggle", "", true, true, false, false, true, "inactive"},
        {"editor.tools.text", "iconToggle", "", true, true, false, false, true, "selected"},
        {"appearance.toolbar.themeDark", "toggle", "", true, true, false, false, true, "selected"},
        {"probe.a", "iconToggle", "", true, true, false, true, false, "selectedHover"},
        {"probe.a", "row", "dataLibraryRow", true, true, false, true, false, "selectedHover"},
        {"probe.a", "toggle", "", true, true, false, true, false, "selected"},
        {"probe.a", "toggle", "", true, true, true, false, false, "selected"},
    };
    for (const Case& c : cases) {
        // The struct is filled by position. Four of its members are adjacent flags, so reordering
        // them would still compile and swap their meaning.
        ButtonRules::PaintInputs in{c.id,     c.family,  c.role,  c.enabled,
                                    c.selected, c.pressed, c.over, c.inactive};
        EXPECT_EQ(ButtonRules::PaintState(in), c.state) << c.id << " " << c.family;
    }
}

TEST(ButtonRulesTest, HeightForDensity) {
    // Id, family and density all take part. In a compact window a button of 44 goes to 40,
    // "home.actions.new" to 36, and "editor.barcode.reset" stays at 44. Large hit targets raise a
    // captioned button from 28 to 40 but leave the icon button at 28. An icon with a caption gets
    // 28 + 16 = 44.
    struct Case {
        const char* id;
        const char* family;
        bool iconOnly, hasIcon, iconCaption, compact, largeHits;
        double base;
        std::optional<double> height;
    } cases[] = {
        {"probe.a", "button", false, false, false, true, false, 32, 32},
        {"probe.a", "button", false, false, false, true, false, 44, 40},
        {"probe.a", "button", false, false, false, true, false, 24, 24},
        {"probe.a", "button", false, false, false, false, true, 28, 40},
        {"probe.a", "icon", true, true, false, false, true, 28, 28},
        {"probe.a", "icon", true, true, true, false, false, 28, 44},
        {"home.actions.new", "button", false, false, false, true, false, 44, 36},
        {"home.recents.0", "row", false, false, false, true, false, 60, 52},
        {"home.recents.0", "button", false, false, false, true, false, 60, 56},
        {"editor.layers.row1", "row", false, false, false, true, false, 44, 44},
        {"editor.layers.lock", "button", false, false, false, true, false, 44, 40},
        {"editor.barcode.reset", "button", false, false, false, true, false, 44, 44},
        // A dropdown of the window kit, built 28 high: 28 in an ordinary window, the
        // compact floor of 32 in a compact one, 40 with large hit targets.
        {"printers.detail.media", "button", false, false, false, false, false, 28, 28},
        {"printers.detail.media", "button", false, false, false, true, false, 28, 32},
        {"printers.detail.media", "button", false, false, false, false, true, 28, 40},
    };
    for (const Case& c : cases) {
        ButtonRules::HeightInputs in;
        in.Id = c.id;
        in.Family = c.family;
        in.IconOnly = c.iconOnly;
        in.HasIcon = c.hasIcon;
        in.HasIconCaption = c.iconCaption;
        // Without a captured base height the rule returns nothing, as the uncaptured case further
        // down shows.
        in.BaseCaptured = true;
        in.CompactWindow = c.compact;
        in.LargeHits = c.largeHits;
        in.BaseHeight = c.base;
        in.CaptionHeight = 16;
        EXPECT_EQ(ButtonRules::Height(in), c.height) << c.id << " " << c.base;
    }
    // A symbol card gets no height from this rule even though its base is captured.
    ButtonRules::HeightInputs card;
    card.Role = "symbolCard";
    card.BaseCaptured = true;
    EXPECT_EQ(ButtonRules::Height(card), std::nullopt);
    ButtonRules::HeightInputs uncaptured;
    EXPECT_EQ(ButtonRules::Height(uncaptured), std::nullopt);
    // A caption taller than the base height wins.
    ButtonRules::HeightInputs tall;
    // The caption of 40 needs 8 more around it, which gives 48 and overrides the base.
    tall.BaseCaptured = true;
    tall.CaptionHeight = 40;
    EXPECT_EQ(ButtonRules::Height(tall), 48);
}

TEST(ButtonRulesTest, MeasuredWidth) {
    // Infinity stands for an unlimited width, so the result is the natural width of the button.
    const double inf = std::numeric_limits<double>::infinity();
    ButtonRules::MeasureInputs icon;
    icon.IconOnly = true;
    EXPECT_EQ(ButtonRules::Width(icon, inf), 32);
    // An explicit width replaces the default of 32, even when it is smaller.
    icon.Width = 20;
    EXPECT_EQ(ButtonRules::Width(icon, inf), 20);

    ButtonRules::MeasureInputs caption;
    caption.CaptionWidth = 50;
    // A caption of 50 gets 24 of padding, which makes 74. The next line offers only 60, and the
    // available width caps the result.
    EXPECT_EQ(ButtonRules::Width(caption, inf), 74);
    EXPECT_EQ(ButtonRules::Width(caption, 60), 60);
    caption.HasIcon = true;
    EXPECT_EQ(ButtonRules::Width(caption, inf), 98);
    // HasIcon is still set from the step before, so the sum contains the 24 for the icon next to
    // the dropdown's own 12 and 28.
    caption.Dropdown = true;
    EXPECT_EQ(ButtonRules::Width(caption, inf), 50 + 12 + 28 + 24);
    // Both flags have to be cleared, or their widths would be added to the checkbox case.
    caption.Dropdown = false;
    caption.HasIcon = false;
    caption.Checkbox = true;
    EXPECT_EQ(ButtonRules::Width(caption, inf), 50 + 24 + 8);
    caption.Checkbox = false;
    // A filling button takes the whole width offered. There is no such width to take when it is
    // infinite, so it falls back to the natural 74.
    caption.FillsWidth = true;
    EXPECT_EQ(ButtonRules::Width(caption, 300), 300);
    EXPECT_EQ(ButtonRules::Width(caption, inf), 74);

    ButtonRules::MeasureInputs multi;
    // Wrapping needs a finite width; with an infinite one the caption is measured as a single
    // line.
    multi.MultiLine = true;
    EXPECT_TRUE(ButtonRules::MeasuresMultiLine(multi, 200));
    EXPECT_FALSE(ButtonRules::MeasuresMultiLine(multi, inf));
    EXPECT_EQ(ButtonRules::Width(multi, 200), 200);
    // The caption gets the width less 20, so 200 leaves 180. For 5 that would be -15, and the
    // floor of 1 keeps the width positive.
    EXPECT_EQ(ButtonRules::MultiLineCaptionWidth(multi, 200), 180);
    EXPECT_EQ(ButtonRules::MultiLineCaptionWidth(multi, 5), 1);
}

TEST(ButtonRulesTest, RadiiInsetsAndWorkingSizes) {
    // The last argument lowers the radius of the same plain button from 7 to 6, as the later case
    // with false shows.
    EXPECT_EQ(ButtonRules::DefaultRadius("probe.a", "button", "", true), 6);
    EXPECT_EQ(ButtonRules::DefaultRadius("probe.a", "button", "symbolCard", false), 7);
    EXPECT_EQ(ButtonRules::DefaultRadius("probe.a", "disclosure", "", false), 0);
    EXPECT_EQ(ButtonRules::DefaultRadius("probe.a", "row", "", false), 6);
    EXPECT_EQ(ButtonRules::DefaultRadius("probe.a", "icon", "", false), 6);
    EXPECT_EQ(ButtonRules::DefaultRadius("editor.toolbar.undo", "iconToggle", "", false), 7);
    EXPECT_EQ(ButtonRules::DefaultRadius("probe.a", "button", "", false), 7);
    EXPECT_EQ(ButtonRules::InsetRowInset("editor.layers.row"), 2);
    EXPECT_EQ(ButtonRules::InsetRowInset("home.recents.row"), 10);
    // The radius is a quarter of the height: 32 gives 8 and 24 gives 6. For 10 it would be 2.5, so
    // the minimum of 4 applies.
    EXPECT_EQ(ButtonRules::WorkingRadius(32), 8);
    EXPECT_EQ(ButtonRules::WorkingRadius(24), 6);
    EXPECT_EQ(ButtonRules::WorkingRadius(10), 4);
    EXPECT_EQ(ButtonRules::WorkingWidth(40.2, 32), 93);
    // NaN and negative sizes are replaced by the fallback. A huge but finite value passes, so this
    // is no upper limit.
    EXPECT_EQ(ButtonRules::Sane(NAN, 32), 32);
    EXPECT_EQ(ButtonRules::Sane(-4, 32), 32);
    EXPECT_EQ(ButtonRules::Sane(1e308, 32), 1e308);
}

// Adding 1 to 1e20 gives the same double, because neighbouring values are 16384 apart there; the
// expected text further down therefore ends in 0, not 1.
TEST(FieldRulesTest, StepperTable) {
    // The prefix selects the step: 0.1 for the kerning, line width and bar width fields, 1 for the
    // size. Input may use a comma or a point and have blanks around it, but the result is written
    // with a comma: "1,5" plus 0.1 is "1,6". Text that is not wholly a finite decimal number gives
    // nullopt, so hex, "inf", "1e400" and "1,5x" leave the field unchanged.
    struct Case {
        const char* text;
        const char* prefix;
        int direction;
        std::optional<std::string> result;
    } cases[] = {
        {"1,5", "probe.size", 1, "2,5"},
        {"1,5", "probe.kerningPt", 1, "1,6"},
        {"0,2", "probe.lineWidthMM", 1, "0,3"},
        {"0,2", "probe.barcodeBarWidthMM", -1, "0,1"},
        {" 3 ", "probe.size", -1, "2"},
        {"-0,5", "probe.size", 1, "0,5"},
        {"1e3", "probe.size", 1, "1001"},
        {"0.1", "probe.kerningPt", -1, "0"},
        {"abc", "probe.size", 1, std::nullopt},
        {"", "probe.size", 1, std::nullopt},
        {"   ", "probe.size", 1, std::nullopt},
        {"1,5x", "probe.size", 1, std::nullopt},
        {"0x10", "probe.size", 1, std::nullopt},
        {"inf", "probe.size", 1, std::nullopt},
        {"NaN", "probe.size", 1, std::nullopt},
        {"1e400", "probe.size", 1, std::nullopt},
        {"++1", "probe.size", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const double step = FieldRules::StepSize(c.prefix, std::nullopt, nullptr);
        EXPECT_EQ(FieldRules::Step(c.text, step, c.direction), c.result) << c.text << " " << c.prefix;
    }
    // A step that overflows changes nothing instead of writing "∞".
    EXPECT_EQ(FieldRules::Step("1e308", 1e308, 1), std::nullopt);
    EXPECT_EQ(FieldRules::Step("1,7976931348623157e308", 1e300, 1), std::nullopt);
    // Large values are written out in full, without an exponent.
    EXPECT_EQ(FieldRules::Step("1e20", 1, 1), "100000000000000000000");
    // An explicit step of 5 beats the 0.1 that the prefix implies, and on the next line the
    // callback beats both.
    EXPECT_EQ(FieldRules::StepSize("probe.kerningPt", 5, nullptr), 5);
    EXPECT_EQ(FieldRules::StepSize("probe.kerningPt", 5, [] { return 0.25; }), 0.25);
}

TEST(FieldRulesTest, HeightsForDensity) {
    FieldRules::HeightInputs numeric;
    numeric.Id = "probe.count";
    numeric.Role = "numericField";
    numeric.Compact = true;
    EXPECT_EQ(FieldRules::HeightsFor(numeric).MinHeight, 28);
    numeric.Compact = false;
    EXPECT_EQ(FieldRules::HeightsFor(numeric).MinHeight, 24);
    // A stepper raises the minimum from 24 to 28 outside compact mode. It is switched off again
    // below so that the inspector id alone accounts for the next 28.
    numeric.HasStepper = true;
    EXPECT_EQ(FieldRules::HeightsFor(numeric).MinHeight, 28);
    numeric.HasStepper = false;
    numeric.Id = "editor.inspector.x";
    EXPECT_EQ(FieldRules::HeightsFor(numeric).MinHeight, 28);

    FieldRules::HeightInputs plain;
    plain.Id = "probe.name";
    plain.InitialMinHeight = 32;
    plain.InitialHeight = 36;
    EXPECT_EQ(FieldRules::HeightsFor(plain), (FieldRules::Heights{32, 36}));
    // Compact takes 4 off the height, 36 to 32, and leaves the minimum of 32 as it was.
    plain.Compact = true;
    EXPECT_EQ(FieldRules::HeightsFor(plain), (FieldRules::Heights{32, 32}));
    // A NaN height passes through unchanged and is not turned into a number. isnan is needed for
    // the check because NaN does not equal itself.
    plain.InitialHeight = NAN;
    EXPECT_TRUE(std::isnan(FieldRules::HeightsFor(plain).Height));
    // The override replaces the initial minimum of 32, but 20 is too low for text of size 20, so
    // the result is raised to 31.
    plain.MinHeightOverride = 20;
    plain.FontSize = 20;
    EXPECT_EQ(FieldRules::HeightsFor(plain).MinHeight, 31);
}

}  // namespace
}  // namespace daduz
