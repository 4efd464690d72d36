// The commands that only open print mode, and the preparation checks the home and sheet
// windows ask of the main window.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/BarcodePreflight.h"
#include "output/ExportFixture.h"
#include "output/OutputPreparation.h"
#include "output/PrintRun.h"

namespace daduz::testing {
namespace {

// Print mode as the hooks see it: shown or not, toggled and rebuilt counted.
struct PrintMode {
    bool shown = false;
    bool queueView = false;
    int toggles = 0;
    int rebuilds = 0;

    explicit PrintMode(bool shownAtStart, bool withQueue = true)
        : shown(shownAtStart), queueView(withQueue) {
        PrintHooks& hooks = PrintHooks::Get();
        saved_ = hooks;
        hooks.TogglePrintMode = [this] {
            ++toggles;
            shown = !shown;
        };
        hooks.PrintModeShown = [this] { return shown; };
        hooks.BuildQueue = [this] {
            if (shown && queueView) ++rebuilds;
        };
    }
    ~PrintMode() { PrintHooks::Get() = saved_; }

  private:
    PrintHooks saved_;
};

TEST(PrintCommands, OpenOrClosePrintModeOnlyWhereTheyMay) {
    struct Case {
        const char* what;
        const char* command;
        bool document;
        bool shown;
        bool queueView;
        int toggles;
        int rebuilds;
        bool shownAfter;
    };
    const Case cases[] = {
        {"print opens print mode", "print", true, false, true, 1, 0, true},
        {"print closes it", "print", true, true, true, 1, 0, false},
        {"print without a label", "print", false, false, true, 0, 0, false},
        {"test-print opens print mode", "test-print", true, false, true, 1, 0, true},
        {"test-print in print mode rebuilds its queue", "test-print", true, true, true, 0, 1, true},
        {"test-print in print mode without a queue view", "test-print", true, true, false, 0, 0,
         true},
        {"test-print without a label", "test-print", false, false, true, 0, 0, false},
        {"preview opens print mode", "preview", true, false, true, 1, 0, true},
        {"preview in print mode", "preview", true, true, true, 0, 0, true},
        {"preview without a label", "preview", false, false, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintMode mode(c.shown, c.queueView);
        PrintState state;
        state.Copies = 7;
        const std::string command = c.command;
        if (command == "print") {
            PrintRun::OwnPrintCommand(c.document);
        } else if (command == "test-print") {
            PrintRun::OwnTestPrint(state, c.document);
        } else {
            PrintRun::OwnPreview(c.document);
        }
        EXPECT_EQ(mode.toggles, c.toggles);
        EXPECT_EQ(mode.rebuilds, c.rebuilds);
        EXPECT_EQ(mode.shown, c.shownAfter);
        // Only the test print sets one copy, whatever else it does.
        EXPECT_EQ(state.Copies, command == "test-print" ? 1 : 7);
    }
}

// Until print mode exists the hooks are empty and the commands do nothing.
TEST(PrintCommands, DoNothingWithoutPrintMode) {
    PrintHooks& hooks = PrintHooks::Get();
    const PrintHooks saved = hooks;
    hooks = PrintHooks();
    PrintState state;
    state.Copies = 3;
    PrintRun::OwnPrintCommand(true);
    PrintRun::OwnPreview(true);
    PrintRun::OwnTestPrint(state, true);
    EXPECT_EQ(state.Copies, 1);
    hooks = saved;
}

class PreparationTest : public ExportTest {};

// The scene comes from the editor's builder; the errors are the barcode issues of level
// "error" at the quality setting, or at the label printer's resolution when it is automatic.
TEST_F(PreparationTest, BuildsTheSceneAndListsOnlyBarcodeErrorsAtTheOutputResolution) {
    JsonValue label = Fixture("sample-label.qx");
    OutputPreparation preparation(*owner_);
    Scene scene = preparation.Preflight(label);
    EXPECT_NEAR(scene.WidthPt(), 58 * 72 / 25.4, 0.01);
    EXPECT_FALSE(scene.Codes().empty());
    scene.Dispose();
    EXPECT_TRUE(preparation.BarcodeErrors(label).empty());

    // The Code 128 emptied: an error; its message is the barcode issue's own.
    JsonValue broken = label;
    for (JsonValue& e : broken.Find("elements")->Items()) {
        if (e.Find("kind")->AsString() == "code128") e.Set("barcodeValue", JsonValue::String(""));
    }
    const std::vector<std::string> errors = preparation.BarcodeErrors(broken);
    ASSERT_FALSE(errors.empty());
    const std::vector<BarcodeIssue> issues = BarcodePreflight::Issues(broken, 203, nullptr);
    for (const std::string& error : errors) {
        EXPECT_TRUE(std::any_of(issues.begin(), issues.end(), [&](const BarcodeIssue& i) {
            return i.Level == "error" && i.Message == error;
        })) << error;
    }

    // Warnings never count; which issues there are follows the resolution rule.
    struct Case {
        int32_t quality;
        int32_t automatic;
        int32_t used;
    };
    for (const Case& c : {Case{0, 72, 72}, Case{0, 600, 600}, Case{300, 72, 300}}) {
        owner_->settings.QualityDpi = c.quality;
        owner_->settings.AutomaticDpi = c.automatic;
        std::vector<std::string> expected;
        for (const BarcodeIssue& i : BarcodePreflight::Issues(broken, c.used, nullptr)) {
            if (i.Level == "error") expected.push_back(i.Message);
        }
        EXPECT_EQ(preparation.BarcodeErrors(broken), expected) << c.quality << " " << c.automatic;
    }
}

}  // namespace
}  // namespace daduz::testing
