// Counters on the canvas of the real program: after a numbered export took numbers, the
// label shows the number the next label gets, read back from the screen by an independent
// decoder.
#include "app/display/ProgramDisplay.h"

#include <filesystem>

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

class FieldsDisplayTest : public ProgramDisplayTest {
  protected:
    static std::string Codes() { return std::string(DADUZ_BUILD_DIR) + "/examples/daduz-codes"; }
};

TEST_F(FieldsDisplayTest, CanvasDrawsTheCounterAtItsNextNumber) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    const std::string label = temp_ + "/counter-barcode.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/counter-barcode.qx", label);
    // 41 labels numbered 1 to 41 through the landed export: the store keeps 42 next.
    ASSERT_TRUE(Tool({Codes(), "export-label", label, temp_ + "/x.pdf", "--count", "41"}));
    const std::string store = FileText(root_ + "/runtime/profile/field-counters.json");
    ASSERT_NE(store.find(":42"), std::string::npos) << store;

    Process program(Program(), {label}, Output("program"));
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << program.Err();
    const std::string shot = Output("canvas.png");
    std::string read;
    EXPECT_TRUE(Until([&] {
        if (!Tool({"import", "-window", *main, shot}))
            return false;
        read = Tool({"/usr/bin/ZXingReader", "-format", "Code128", "-noscale", shot}).value_or("");
        return read.find("\"000042\"") != std::string::npos;
    })) << read;
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
