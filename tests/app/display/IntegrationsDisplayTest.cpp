// "Файл → Интеграции" and "Файл → Коды маркировки" of the real program on a real window
// manager, read back over the accessibility tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>
#include <string>

#include "app/display/ProgramDisplay.h"
#include "app/net/HonestServer.h"
#include "app/net/MarketServer.h"

namespace daduz::testing {
namespace {

class IntegrationsDisplayTest : public ProgramDisplayTest {
  protected:
    // The program reads the services' hosts only from the Resources folder beside its
    // executable: a program folder whose hosts file and certificate authority are the stand-in's.
    std::string ProgramOn(const test::MarketServer& server) { return ProgramOn(server.HostsFile(), server.CaPem()); }
    std::string ProgramOn(const std::string& hostsFile, const std::string& caPem) {
        return ProgramWithHosts(hostsFile, caPem);
    }

    // A click in the middle of a showing element inside the element named `scope` (a
    // window's top element carries its title).
    bool ClickIn(const Process& program, const std::string& scope, const std::string& role,
                 const std::string& name) {
        const auto found = Atspi({DADUZ_ATSPI_WHERE, "--in", scope, std::to_string(program.Pid()), role, name});
        Box box;
        if (!found || !(std::istringstream(*found) >> box.X >> box.Y >> box.Width >> box.Height))
            return false;
        return Tool({"xdotool", "mousemove", "--sync", std::to_string(box.MidX()), std::to_string(box.MidY()),
                     "click", "1"})
            .has_value();
    }

    // How often `part` occurs in `text`.
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    // Whether the field named `field` holds `text`: its editor is the element after it.
    bool Holds(const Process& program, const std::string& field, const std::string& text) {
        last_ = ScreenTexts(program);
        const size_t at = last_.find(" filler | " + field + " | \n");
        if (at == std::string::npos)
            return false;
        const size_t start = last_.find('\n', at + 1) + 1;
        const std::string next = last_.substr(start, last_.find('\n', start) - start);
        return next.size() >= text.size() + 3 && next.ends_with(" | " + text);
    }

    // Types `text` into the field named `field` of window `title`, clicked first, until it
    // holds it (a click or letters a loaded server lost are sent again).
    bool TypeInField(Process& program, const std::string& title, const std::string& field,
                     const std::string& text) {
        for (int i = 0; i < 4; ++i) {
            if (!Until([&] { return ClickOn(program, "filler", field); }, 30s))
                return false;
            if (TypeUntil(program, title, text, [&] { return Holds(program, field, text); }))
                return true;
        }
        return false;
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
    // The window is as wide as what it holds: "Повторная печать" and "Готово" end inside
    // it, 20 px from its right edge.
    const auto geometry = Tool({"xdotool", "getwindowgeometry", "--shell", *codes});
    ASSERT_TRUE(geometry);
    int left = 0, width = 0;
    for (std::istringstream lines(*geometry); lines;) {
        std::string line;
        std::getline(lines, line);
        if (line.starts_with("X="))
            left = std::stoi(line.substr(2));
        if (line.starts_with("WIDTH="))
            width = std::stoi(line.substr(6));
    }
    ASSERT_GT(width, 0) << *geometry;
    for (const char* button : {"Повторная печать", "Готово", "Загрузить файл"}) {
        const auto box = WhereOf(program, "push button", button);
        ASSERT_TRUE(box) << button;
        EXPECT_GE(box->X, left + 19) << button << "\n" << *geometry;
        EXPECT_LE(box->X + box->Width, left + width - 19) << button << "\n" << *geometry;
    }
    ASSERT_TRUE(CloseByKey(program, "^Коды маркировки$", "alt+F4"));

    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// "＋ Подключить магазин" against the stand-in: the Ozon fields typed, the key checked and
// saved; the row turns connected, and the keys are stored only sealed.
TEST_F(IntegrationsDisplayTest, AShopConnectedThroughTheDialogIsSavedWithItsKeysSealed) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    // The stand-in's catalogue with a key that outlives the test's clock.
    std::string catalogue = FileText(test::MarketServer::Catalogue());
    catalogue = std::regex_replace(catalogue, std::regex(R"("expiresAt": "[^"]*")"),
                                   R"("expiresAt": "2099-01-01T12:00:00Z")");
    std::ofstream(Output("catalogue.json")) << catalogue;
    test::MarketServer server(Output("catalogue.json"));
    Process program(ProgramOn(server), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Начало работы$")) << program.Err();
    ASSERT_TRUE(CloseByKey(program, "^Начало работы$", "alt+F4")) << program.Err();

    ASSERT_TRUE(OpenByMenu(program, "Down", "^Интеграции$", "Интеграции")) << program.Err();
    ASSERT_TRUE(Shows(program, "＋ Подключить магазин")) << last_;
    EXPECT_EQ(Count(last_, "| Не подключено"), 4u) << last_;

    const std::string dialog = "^Подключить магазин$";
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "＋ Подключить магазин"); })) << last_;
    ASSERT_TRUE(WindowOf(program, dialog)) << Windows();
    ASSERT_TRUE(Shows(program, "filler | API-ключ | ")) << last_;
    ASSERT_TRUE(TypeInField(program, dialog, "Client-Id", "123")) << last_;
    // A secret is not read back over the accessibility bus: the check tells whether it was
    // typed whole, and it is typed again when the service refused it.
    bool valid = false;
    for (int i = 0; i < 4 && !valid; ++i) {
        ASSERT_TRUE(Until([&] { return ClickOn(program, "filler", "API-ключ"); }, 30s)) << last_;
        ASSERT_TRUE(PressOn(program, dialog, "ctrl+a"));
        ASSERT_TRUE(Tool({"xdotool", "type", "--delay", "20", "test-key"}));
        ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Проверить ключ"); })) << last_;
        valid = Until([&] { return ShowsNow(program, "Ключ действителен. Кабинет: "); }, 20s);
    }
    ASSERT_TRUE(valid) << last_;
    const std::string checked = last_;
    // The window behind has "Подключить" buttons of its own: the dialog's is pressed.
    ASSERT_TRUE(Until([&] { return ClickIn(program, "Подключить магазин", "push button", "Подключить"); }))
        << ScreenTexts(program);
    ASSERT_TRUE(Gone(program, dialog, 30s)) << Windows();
    ASSERT_TRUE(Shows(program, "| Подключено до 01.01.2099")) << last_;
    EXPECT_EQ(Count(last_, "| Не подключено"), 3u) << last_;

    const std::string profile = root_ + "/runtime/profile";
    const auto stored = Tool({"jq", "-r", ".services.ozon.shop", profile + "/integrations.json"});
    // The cabinet the check named is the one stored.
    ASSERT_FALSE(Trim(stored.value_or("")).empty()) << FileText(profile + "/integrations.json");
    EXPECT_NE(checked.find("Ключ действителен. Кабинет: " + Trim(*stored)), std::string::npos) << checked;
    // Exactly one key file opens, with the device key, to the typed values.
    std::vector<std::string> opened;
    for (const auto& entry : fs::directory_iterator(profile + "/device-secrets")) {
        if (entry.path().filename() == "honest-codes.key")
            continue;
        const auto plain = Tool({"/usr/bin/python3", DADUZ_TEST_DATA "/../integrations/base/open_key_file.py",
                                 profile, entry.path().filename().string()});
        if (plain)
            opened.push_back(*plain);
    }
    EXPECT_EQ(opened, std::vector<std::string>{R"({"apiKey":"test-key","clientId":"123"})"});
    EXPECT_FALSE(Tool({"grep", "-r", "-l", "test-key", root_})) << "the API key lies in the clear";
    bool sent = false;
    for (const auto& line : server.Log())
        sent = sent || line.find("test-key") != std::string::npos;
    EXPECT_TRUE(sent) << "the typed key never reached the service";

    ASSERT_TRUE(CloseByKey(program, "^Интеграции$", "alt+F4"));
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// The marking system connected with the certificate the dialog suggests; "Заказать коды"
// for a 13-digit GTIN closes by itself once the codes are in, the order list shows it
// received, and the store holds its codes.
TEST_F(IntegrationsDisplayTest, CodesOrderedFromTheMarkingSystemArriveInTheStore) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    test::HonestServer server;
    Process program(ProgramOn(server.HostsFile(), server.Folder() + "/ca.pem"), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Начало работы$")) << program.Err();
    ASSERT_TRUE(CloseByKey(program, "^Начало работы$", "alt+F4")) << program.Err();

    ASSERT_TRUE(OpenByMenu(program, "Down", "^Интеграции$", "Интеграции")) << program.Err();
    const std::string dialog = "^Подключить магазин$";
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "＋ Подключить магазин"); })) << last_;
    ASSERT_TRUE(WindowOf(program, dialog)) << Windows();
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Честный знак"); })) << last_;
    ASSERT_TRUE(Shows(program, "filler | ID соединения | ")) << last_;
    // The one certificate of the signing tools is filled in by itself.
    EXPECT_TRUE(Until([&] { return Holds(program, "Сертификат подписи (отпечаток)", Trim(server.Thumbprint())); }))
        << last_;
    // The working stand: the sandbox's codes are test codes, never free for printing.
    for (int i = 0; i < 4 && !ShowsNow(program, "push button | Рабочий |"); ++i) {
        const size_t shown = Named(program, "").size();
        ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Тестовый стенд"); })) << last_;
        // Its menu, a window of its own, opens with nothing chosen: the second item down is
        // "Рабочий". A menu that did not open is clicked open again.
        if (!Until([&] { return Named(program, "").size() > shown; }, 5s))
            continue;
        Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Return"});
        Until([&] { return ShowsNow(program, "push button | Рабочий |"); }, 5s);
    }
    ASSERT_TRUE(ShowsNow(program, "push button | Рабочий |")) << last_;
    ASSERT_TRUE(TypeInField(program, dialog, "OMS ID", Trim(server.Oms()))) << last_;
    ASSERT_TRUE(TypeInField(program, dialog, "ID соединения", Trim(server.Connection())))
        << last_;
    // The check signs in with the certificate.
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Проверить ключ"); })) << last_;
    ASSERT_TRUE(Shows(program, "Ключ действителен. Кабинет: ")) << last_ << program.Err();
    ASSERT_TRUE(Until([&] { return ClickIn(program, "Подключить магазин", "push button", "Подключить"); }))
        << ScreenTexts(program);
    ASSERT_TRUE(Gone(program, dialog, 60s)) << program.Err() << ScreenTexts(program);

    const std::string order = "^Заказ кодов маркировки$";
    ASSERT_TRUE(Until([&] { return ClickOn(program, "any", "Заказать коды"); })) << ScreenTexts(program);
    ASSERT_TRUE(WindowOf(program, order)) << Windows();
    ASSERT_TRUE(TypeInField(program, order, "GTIN товара", "4600000000008")) << last_;
    ASSERT_TRUE(TypeInField(program, order, "Количество кодов", "5")) << last_;
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Заказать"); })) << last_;
    ASSERT_TRUE(Gone(program, order, 90s)) << "the dialog closes by itself\n" << ScreenTexts(program);
    size_t posts = 0;
    for (const auto& line : server.Log())
        posts += line.find(R"("path": "/api/v3/order")") != std::string::npos ||
                 line.find(R"("path":"/api/v3/order")") != std::string::npos;
    EXPECT_EQ(posts, 1u) << "the order is posted once";

    const std::string list = "^Заказы кодов маркировки$";
    ASSERT_TRUE(Until([&] { return ClickOn(program, "any", "Заказы кодов"); })) << ScreenTexts(program);
    ASSERT_TRUE(WindowOf(program, list)) << Windows();
    EXPECT_TRUE(Shows(program, "Получен")) << last_;
    EXPECT_TRUE(std::regex_search(last_, std::regex("«Заказ [^»]* от [^»]*»"))) << last_;
    ASSERT_TRUE(CloseByKey(program, list, "Escape"));
    ASSERT_TRUE(CloseByKey(program, "^Интеграции$", "alt+F4"));

    // The marking-codes window chooses the order's organisation, the one saved; its
    // product holds the five codes, as the store tells the command-line tool.
    ASSERT_TRUE(OpenByMenu(program, "Down", "^Коды маркировки$", "Коды маркировки")) << program.Err();
    EXPECT_TRUE(Shows(program, "04600000000008")) << last_;
    EXPECT_TRUE(Shows(program, "свободных кодов: 5")) << last_;
    const auto products = [&] { return Tool({DADUZ_BUILD_DIR "/examples/daduz-codes", "products"}).value_or(""); };
    EXPECT_TRUE(Until([&] { return products().find("04600000000008") != std::string::npos; }, 10s)) << products();
    EXPECT_NE(products().find("свободно 5,"), std::string::npos) << products();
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

// The same windows in the light and the dark theme, photographed.
class IntegrationsThemeDisplayTest : public IntegrationsDisplayTest,
                                     public ::testing::WithParamInterface<std::string> {
  protected:
    // Dark is a new profile's own theme; Light is chosen in the settings.
    void UseTheme() {
        if (GetParam() == "Dark")
            return;
        ThemeSettings(GetParam());
    }
    // The window photographed into the artefacts; the mean brightness of its pixels (0 to
    // 1), or -1 when it could not be taken.
    double Photograph(const std::string& window, const std::string& name) {
        // Kept beside the build; a user who may not write there keeps them with the test.
        std::error_code made;
        fs::create_directories(DADUZ_ARTEFACTS, made);
        const std::string folder = !made && ::access(DADUZ_ARTEFACTS, W_OK) == 0 ? DADUZ_ARTEFACTS : temp_;
        const std::string png = folder + "/" + GetParam() + "-" + name + ".png";
        if (!Tool({"import", "-window", window, png}))
            return -1;
        const auto mean = Tool({"/usr/bin/convert", png, "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"});
        return mean ? std::stod(*mean) : -1;
    }
};

// A stored Ozon key the service now refuses: "Проверить" turns the row to "Ключ не подошёл"
// with its problem banner, and the banner's "Настроить" opens the connect dialog.
TEST_P(IntegrationsThemeDisplayTest, ARevokedKeyIsShownAsRefusedAndOffersToBeSetUpAgain) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    UseTheme();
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

    const auto integrations = OpenByMenu(program, "Down", "^Интеграции$", "Интеграции");
    ASSERT_TRUE(integrations) << program.Err();
    ASSERT_TRUE(Shows(program, "Подключено до 01.01.2099")) << last_;
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Проверить"); })) << last_;
    EXPECT_TRUE(Shows(program, "Ключ не подошёл")) << last_ << program.Err();
    // The window's surfaces follow the theme: mostly light in Light, mostly dark in Dark.
    const double brightness = Photograph(*integrations, "refused-key");
    ASSERT_GE(brightness, 0);
    EXPECT_EQ(brightness > 0.5, GetParam() == "Light") << brightness;
    bool asked = false;
    for (const auto& line : server.Log()) {
        asked = asked || line.find("revoked-key") != std::string::npos;
    }
    EXPECT_TRUE(asked) << "the stored key never reached the service";

    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Настроить"); })) << last_;
    const auto dialog = WindowOf(program, "^Подключение — ");
    ASSERT_TRUE(dialog) << Windows();
    EXPECT_TRUE(Shows(program, "Ключ сохранён")) << last_;
    const double dialogBrightness = Photograph(*dialog, "connect-dialog");
    ASSERT_GE(dialogBrightness, 0);
    EXPECT_EQ(dialogBrightness > 0.5, GetParam() == "Light") << dialogBrightness;
    ASSERT_TRUE(CloseByKey(program, "^Подключение — ", "Escape"));
    ASSERT_TRUE(CloseByKey(program, "^Интеграции$", "alt+F4"));
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

INSTANTIATE_TEST_SUITE_P(Themes, IntegrationsThemeDisplayTest, ::testing::Values("Light", "Dark"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace daduz::testing
