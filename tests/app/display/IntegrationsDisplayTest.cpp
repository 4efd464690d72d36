// "Файл → Интеграции" and "Файл → Коды маркировки" of the real program on a real window
// manager, read back over the accessibility tree.
#include <gtest/gtest.h>

#include <string>

#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

class IntegrationsDisplayTest : public ProgramDisplayTest {};

TEST_F(IntegrationsDisplayTest, TheIntegrationsAndMarkingCodesWindowsOpenFromTheFileMenu) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    // A further Ozon cabinet checked before, as the command-line tool stores it.
    ASSERT_TRUE(Tool({DADUZ_BUILD_DIR "/examples/daduz-integrations", "status", "set", "ozon~1740000000000",
                      "--shop", "Тест", "--expires", "2099-01-01T12:00:00Z"}));
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Начало работы$")) << program.Err();
    ASSERT_TRUE(CloseByKey(program, "^Начало работы$", "alt+F4")) << program.Err();

    const auto integrations = OpenByMenu(program, "Down", "^Интеграции$", "Интеграции");
    ASSERT_TRUE(integrations) << program.Err();
    EXPECT_TRUE(Shows(program, "Ozon · Тест")) << last_;
    EXPECT_TRUE(Shows(program, "Подключено до 01.01.2099")) << last_;
    EXPECT_TRUE(Shows(program, "Не подключено")) << last_;
    EXPECT_TRUE(Shows(program, "＋ Подключить магазин")) << last_;
    ASSERT_TRUE(CloseByKey(program, "^Интеграции$", "alt+F4"));

    const auto codes = OpenByMenu(program, "Down", "^Коды маркировки$", "Коды маркировки");
    ASSERT_TRUE(codes) << program.Err();
    EXPECT_TRUE(Shows(program, "Коды не загружены")) << last_;
    ASSERT_TRUE(CloseByKey(program, "^Коды маркировки$", "alt+F4"));

    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
