// "Файл → Интеграции" and "Файл → Коды маркировки" of the real program on a real window
// manager, read back over the accessibility tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/display/ProgramDisplay.h"
#include "app/net/MarketServer.h"

namespace daduz::testing {
namespace {

class IntegrationsDisplayTest : public ProgramDisplayTest {
  protected:
    std::string ProgramOn(const test::MarketServer& server) {
        return ProgramWithHosts(server.HostsFile(), server.CaPem());
    }
};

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

// "Файл → Коды маркировки" on an empty store: a PDF of code labels loaded through the real
// file panel, its product renamed through the form, and its file removed after the question.
TEST_F(IntegrationsDisplayTest, TheMarkingCodesWindowLoadsAPdfRenamesAndRemovesItsFile) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string pdf = temp_ + "/code-labels.pdf";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/codes/code-labels.pdf", pdf);
    const std::string codesTool = std::string(DADUZ_BUILD_DIR) + "/examples/daduz-codes";
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Начало работы$")) << program.Err();
    ASSERT_TRUE(CloseByKey(program, "^Начало работы$", "alt+F4")) << program.Err();

    ASSERT_TRUE(OpenByMenu(program, "Down", "^Коды маркировки$", "Коды маркировки")) << program.Err();
    ASSERT_TRUE(Shows(program, "Коды не загружены")) << last_;
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Загрузить файл"); })) << last_;
    ASSERT_TRUE(TypeInto(program, "^Файл кодов «Честного знака»$", pdf)) << program.Err();
    // Pages 1 and 3 carry the same code, page 2 another one: two free codes of one product.
    ASSERT_TRUE(Shows(program, "04600000000008")) << last_;
    EXPECT_TRUE(Shows(program, "свободных кодов: 2")) << last_;
    EXPECT_NE(Tool({codesTool, "files"}).value_or("").find("«code-labels.pdf»"), std::string::npos);

    // The unnamed product.s row opens the name form; the name typed there names the row.
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Название не указано"); })) << last_;
    ASSERT_TRUE(WindowOf(program, "^Название товара$")) << Windows();
    ASSERT_TRUE(TypeUntil(program, "^Название товара$", "Чай зелёный",
                          [&] { return ShowsNow(program, "Чай зелёный"); }));
    ASSERT_TRUE(PressOn(program, "^Название товара$", "Return"));
    ASSERT_TRUE(Gone(program, "^Название товара$"));
    ASSERT_TRUE(Shows(program, "push button | Чай зелёный |")) << last_;
    EXPECT_NE(Tool({codesTool, "products"}).value_or("").find("Чай зелёный"), std::string::npos)
        << Tool({codesTool, "products"}).value_or("");

    // "Убрать файл" asks first; the answer removes the file and its free codes. The question
    // carries its owner's title and opens on "Отмена": the key after it is the confirming
    // button. A key the server lost leaves the question open, or cancels it: asked again.
    const auto removed = [&] { return ShowsNow(program, "Коды не загружены"); };
    for (int i = 0; i < 4 && !removed(); ++i) {
        if (!ShowsNow(program, "Убрать файл «code-labels.pdf»?")) {
            ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Убрать файл"); })) << last_;
            ASSERT_TRUE(Shows(program, "Убрать файл «code-labels.pdf»?")) << last_;
            EXPECT_NE(Tool({codesTool, "files"}).value_or("").find("code-labels.pdf"), std::string::npos);
        }
        Tool({"xdotool", "key", "--clearmodifiers", "Tab", "space"});
        Until([&] { return removed() || !ShowsNow(program, "Убрать файл «code-labels.pdf»?"); }, 10s);
    }
    ASSERT_TRUE(Shows(program, "Коды не загружены")) << last_;
    EXPECT_EQ(Tool({codesTool, "files"}).value_or("-").find("code-labels.pdf"), std::string::npos);
    ASSERT_TRUE(CloseByKey(program, "^Коды маркировки$", "alt+F4"));
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// A stored Ozon key the service now refuses: "Проверить" turns the row to "Ключ не подошёл"
// with its problem banner, and the banner's "Настроить" opens the connect dialog.
TEST_F(IntegrationsDisplayTest, ARevokedKeyIsShownAsRefusedAndOffersToBeSetUpAgain) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    test::MarketServer server;
    server.Control(R"({"routes": [{"service": "ozon", "prefix": "/", "status": 401,
                                    "json": {"code": 16, "message": "Api-key is deactivated"}}]})");
    const std::string tool = DADUZ_BUILD_DIR "/examples/daduz-integrations";
    ASSERT_TRUE(Tool({tool, "status", "set", "ozon", "--shop", "Тест", "--expires", "2099-01-01T12:00:00Z"}));
    ASSERT_TRUE(Tool({tool, "keys", "save", "ozon", "clientId=123", "apiKey=revoked-key"}));

    Process program(ProgramOn(server), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Начало работы$")) << program.Err();
    ASSERT_TRUE(CloseByKey(program, "^Начало работы$", "alt+F4")) << program.Err();

    ASSERT_TRUE(OpenByMenu(program, "Down", "^Интеграции$", "Интеграции")) << program.Err();
    ASSERT_TRUE(Shows(program, "Подключено до 01.01.2099")) << last_;
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Проверить"); })) << last_;
    EXPECT_TRUE(Shows(program, "Ключ не подошёл")) << last_ << program.Err();
    bool asked = false;
    for (const auto& line : server.Log()) {
        asked = asked || line.find("revoked-key") != std::string::npos;
    }
    EXPECT_TRUE(asked) << "the stored key never reached the service";

    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Настроить"); })) << last_;
    ASSERT_TRUE(WindowOf(program, "^Подключение — ")) << Windows();
    EXPECT_TRUE(Shows(program, "Ключ сохранён")) << last_;
    ASSERT_TRUE(CloseByKey(program, "^Подключение — ", "Escape"));
    ASSERT_TRUE(CloseByKey(program, "^Интеграции$", "alt+F4"));
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
