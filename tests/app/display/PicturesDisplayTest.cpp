// Pictures in the real program: "Импорт изображения" from the Файл menu, a PNG made by
// ImageMagick and a one-page PDF typed into the open panel, read back from the saved file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/display/ProgramDisplay.h"
#include "core/base/Base64.h"
#include "core/json/Json.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "home/RecentHistory.h"

namespace daduz::testing {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PicturesDisplayTest : public ProgramDisplayTest {
  protected:
    // Control+S until the saved file holds `expected` elements. A picture goes in once its
    // file has been read and checked on the workers, and a save pressed before that writes
    // the label without it (or is refused while one runs): pressed again until then.
    JsonValue Save(Process& program, const std::string& label, size_t expected) {
        std::string now = ReadFile(label);
        const auto count = [&] {
            try {
                const JsonValue tree = StrictJson::ParseDocument(now);
                const JsonValue* elements = tree.Find("elements");
                return elements && elements->IsArray() ? elements->Items().size() : size_t(0);
            } catch (...) {
                return size_t(0);
            }
        };
        for (int attempt = 0; attempt < 15 && count() != expected; ++attempt) {
            EXPECT_TRUE(PressOn(program, "^Daduz Dorvane$", "ctrl+s"));
            for (int i = 0; i < 40 && count() != expected; ++i) {
                std::this_thread::sleep_for(50ms);
                now = ReadFile(label);
            }
        }
        return *StrictJson::ParseDocument(now).Find("elements");
    }
};

TEST_F(PicturesDisplayTest, AnImportedPngAndPdfPageAreSavedInTheLabel) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string label = temp_ + "/shapes.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/shapes.qx", label);
    const std::string png = temp_ + "/blue.png";
    ASSERT_TRUE(Tool({"convert", "-size", "300x150", "xc:#2E7AF2", png}));
    const std::string pdf = temp_ + "/sheet.pdf";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/pdf/a4.pdf", pdf);

    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    const size_t count = StrictJson::ParseDocument(ReadFile(label)).Find("elements")->Items().size();

    ASSERT_TRUE(ImportPicture(program, png)) << program.Err();
    const JsonValue withPicture = Save(program, label, count + 1);
    ASSERT_EQ(withPicture.Items().size(), count + 1) << program.Err();
    // A label named on the command line is followed as one opened from the home window: its
    // save is reported and it joins the recent list.
    EXPECT_TRUE(program.WaitFor("saved " + label + "\n", 30s)) << program.Out();
    const auto recent = RecentHistory::ReadClosed(root_ + "/runtime/profile");
    EXPECT_TRUE(std::any_of(recent.begin(), recent.end(),
                            [&](const RecentHistory::Recent& r) { return r.Path == label; }));
    const JsonValue& picture = withPicture.Items().back();
    EXPECT_EQ(ValueRules::S(picture, "kind"), "image");
    EXPECT_EQ(ValueRules::S(picture, "imageMime"), "image/png");
    // The file's own bytes, fitted into 72 % of the 60 × 40 label and centred.
    const auto bytes = Base64::Decode(ValueRules::S(picture, "imageBase64"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), ReadFile(png));
    EXPECT_NEAR(ValueRules::N(picture, "widthMM"), 43.2, 1e-9);
    EXPECT_NEAR(ValueRules::N(picture, "heightMM"), 21.6, 1e-9);
    EXPECT_NEAR(ValueRules::N(picture, "xMM"), 8.4, 1e-9);
    EXPECT_NEAR(ValueRules::N(picture, "yMM"), 9.2, 1e-9);

    // A one-page PDF goes in without a page choice, named after the file and its page.
    ASSERT_TRUE(ImportPicture(program, pdf)) << program.Err();
    const JsonValue withPage = Save(program, label, count + 2);
    ASSERT_EQ(withPage.Items().size(), count + 2) << program.Err();
    EXPECT_EQ(ValueRules::S(withPage.Items().back(), "name"), "sheet.pdf · 1");
    EXPECT_EQ(ValueRules::S(withPage.Items().back(), "imageMime"), "image/png");
}

}  // namespace
}  // namespace daduz::testing
