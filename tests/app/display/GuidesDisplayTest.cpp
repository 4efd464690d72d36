// Guides in the real program: "Новый макет направляющих" from the menu bar on an open label,
// three columns typed into the dialog and "Создать" pressed with Return; the saved file holds
// the layout's guides.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

class GuidesDisplayTest : public ProgramDisplayTest {
  protected:
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(GuidesDisplayTest, ALayoutOfThreeColumnsReachesTheSavedFile) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string label = temp_ + "/shapes.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/shapes.qx", label);
    const std::string before = Read(label);
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();

    ASSERT_TRUE(Choose(program, "Новый макет направляющих")) << ScreenTexts(program);
    const std::string dialog = "^Новый макет направляющих$";
    ASSERT_TRUE(WindowOf(program, dialog)) << program.Err();
    // The count of columns has the focus; 3 is what it holds before Return takes it.
    ASSERT_TRUE(TypeUntil(program, dialog, "3", [&] { return FieldHolds(program, "3"); }))
        << last_;
    ASSERT_TRUE(CloseByKey(program, dialog, "Return"));

    std::string now;
    ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+s",
                           [&] { return (now = Read(label)) != before; }))
        << program.Err();
    const QJsonObject saved = QJsonDocument::fromJson(QByteArray::fromStdString(now)).object();
    ASSERT_FALSE(saved.isEmpty()) << now;
    EXPECT_TRUE(saved["guidesVisible"].toBool());

    // The horizontal guide at 20 the label had, then margins of 5 on 60 × 40 and the inner
    // edges of three equal columns (50 / 3 wide).
    std::vector<std::pair<std::string, double>> got;
    for (const QJsonValue& g : saved["guides"].toArray())
        got.emplace_back(g.toObject()["orientation"].toString().toStdString(),
                         g.toObject()["positionMM"].toDouble());
    const double w = 50 / 3.0;
    const std::vector<std::pair<std::string, double>> want = {
        {"horizontal", 20}, {"vertical", 5},      {"vertical", 55},         {"horizontal", 5},
        {"horizontal", 35}, {"vertical", 5 + w},  {"vertical", 5 + 2 * w}};
    ASSERT_EQ(got.size(), want.size()) << now;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << i;
    }
    for (const QJsonValue& g : saved["guides"].toArray())
        EXPECT_EQ(g.toObject()["id"].toString().size(), 36) << now;
}

}  // namespace
}  // namespace daduz::testing
