#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/display/ProgramDisplay.h"
#include "core/base/Base64.h"
#include "core/json/Json.h"
#include "core/json/StrictJson.h"

namespace daduz::testing {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DocumentsDisplayTest : public ProgramDisplayTest {
  protected:
    // Polls until `gone` is no longer among the texts (30 s at most).
    bool Lacks(const Process& program, const std::string& gone) {
        for (int i = 0; i < 60; ++i) {
            last_ = ScreenTexts(program);
            if (!last_.empty() && last_.find(gone) == std::string::npos)
                return true;
            std::this_thread::sleep_for(500ms);
        }
        return false;
    }
    // The colours of the middle of the main window, where the canvas shows the paper.
    std::optional<std::string> Photograph(const std::string& window, const std::string& name) {
        const std::string shot = Output(name);
        if (!Tool({"import", "-window", window, "-crop", "600x400+400+250", "+repage", shot}))
            return std::nullopt;
        return shot;
    }
};

TEST_F(DocumentsDisplayTest, TwoLabelsOpenInTabsSaveThroughThePanelAndCloseWithTheQuestion) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string labels = temp_ + "/labels";
    fs::create_directories(labels);
    const std::string milk = labels + "/milk.qx";
    const std::string shapes = labels + "/shapes.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/text.qx", milk);
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/shapes.qx", shapes);
    Process program(Program(), {milk, shapes}, Output("program"));
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << program.Err();

    // Both labels in tabs, the second current and drawn on the canvas.
    ASSERT_TRUE(Shows(program, "Молоко 3,2 %")) << last_;
    ASSERT_TRUE(Shows(program, "Фигуры")) << last_;
    ASSERT_TRUE(Shows(program, "60 × 40 мм")) << last_;
    const auto drawn = Photograph(*main, "drawn.png");
    ASSERT_TRUE(drawn);

    // "Сохранить как" through the save panel.
    const std::string panel = "^Сохранить этикетку .qx$";
    ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+shift+s",
                           [&] { return !Named(program, panel).empty(); }))
        << program.Err();
    const std::string saved = labels + "/saved.qx";
    ASSERT_TRUE(TypeInto(program, panel, saved)) << last_;
    for (int i = 0; i < 300 && !fs::exists(saved); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(saved)) << program.Err();
    std::this_thread::sleep_for(500ms);
    const JsonValue written = StrictJson::ParseDocument(ReadFile(saved));
    const JsonValue source = StrictJson::ParseDocument(ReadFile(shapes));
    // The document as it was, member by member; a new file gets a new id and time.
    for (const auto& [name, value] : source.Members()) {
        const std::string key = *name;
        if (key == "id" || key == "modifiedAt" || key == "previewPNGBase64")
            continue;
        const JsonValue* same = written.Find(key);
        ASSERT_NE(same, nullptr) << key;
        EXPECT_TRUE(JsonValue::DeepEquals(value, *same)) << key;
    }
    EXPECT_NE(written.Find("id")->AsString(), source.Find("id")->AsString());
    const auto png = Base64::Decode(written.Find("previewPNGBase64")->AsString());
    ASSERT_TRUE(png);
    {
        std::ofstream(Output("picture.png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    }
    const auto size = Tool({"identify", "-format", "%wx%h", Output("picture.png")});
    EXPECT_EQ(Trim(size.value_or("")), "1024x683");
    // The tab is the saved file's now: closing it asks nothing, and the first is current.
    // A second Control+W would close the other tab too: it waits long for the first.
    ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+w",
                           [&] { return ShowsNow(program, "58 × 40 мм"); }, 30s))
        << last_;

    // An edit marks the tab; closing it asks, Escape keeps it, Return saves and closes.
    ASSERT_TRUE(DeleteAll(program, "• Молоко 3,2 %")) << last_;
    const std::string question = "^Сохранить изменения$";
    const auto ask = [&] {
        return PressUntil(program, "^Daduz Dorvane$", "ctrl+w",
                          [&] { return !Named(program, question).empty(); }, 30s);
    };
    ASSERT_TRUE(ask()) << program.Err();
    ASSERT_TRUE(Shows(program, "Сохранить изменения в «Молоко 3,2 %»?")) << last_;
    ASSERT_TRUE(CloseByKey(program, question, "Escape"));
    ASSERT_TRUE(Shows(program, "• Молоко 3,2 %")) << last_;
    ASSERT_TRUE(ask()) << program.Err();
    ASSERT_TRUE(CloseByKey(program, question, "Return"));
    // No tab is left.
    ASSERT_TRUE(Lacks(program, "Молоко 3,2 %")) << last_;
    const JsonValue kept = StrictJson::ParseDocument(ReadFile(milk));
    EXPECT_LT(kept.Find("elements")->Items().size(),
              StrictJson::ParseDocument(ReadFile(std::string(DADUZ_TEST_DATA) + "/labels/text.qx"))
                  .Find("elements")
                  ->Items()
                  .size());

    // With no label open the canvas shows no paper: the photographs differ.
    const auto empty = Photograph(*main, "empty.png");
    ASSERT_TRUE(empty);
    const auto differ = Tool({"sh", "-c", "compare -metric AE '" + *drawn + "' '" + *empty +
                                              "' null: 2>&1; true"});
    ASSERT_TRUE(differ);
    EXPECT_GT(std::stod(*differ), 20000) << *differ;
}

}  // namespace
}  // namespace daduz::testing
