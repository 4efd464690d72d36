// The program refuses to start, with the start-up error window, when one of its appearance
// resources is damaged: the check runs at start-up instead of failing inside every paint.
#include "app/shell/ShellTestSupport.h"

namespace daduz::testing {
namespace {

class StartupResourcesTest : public ShellTest {
  protected:
    // A copy of the program in a folder of its own, with the JSON resources, the interface
    // icons and the built-in symbols of the build (the fonts are not read at start-up) and
    // one file replaced.
    std::string Install(const std::string& name, const std::string& bytes) {
        const fs::path folder = fs::path(temp_) / "program";
        fs::create_directories(folder / "Resources");
        for (const auto& entry :
             fs::directory_iterator(std::string(DADUZ_BUILD_DIR) + "/Resources")) {
            if (entry.is_regular_file() && entry.path().extension() == ".json") {
                fs::copy_file(entry.path(), folder / "Resources" / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
            }
        }
        for (const char* sub : {"InterfaceIcons", "Symbols"}) {
            fs::copy(std::string(DADUZ_BUILD_DIR) + "/Resources/" + sub,
                     folder / "Resources" / sub,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        fs::copy_file(Program(), folder / "DaduzDorvane", fs::copy_options::overwrite_existing);
        Put((folder / "Resources" / name).string(), bytes);
        return (folder / "DaduzDorvane").string();
    }
};

TEST_F(StartupResourcesTest, ADamagedAppearanceResourceStopsTheStart) {
    struct Case {
        const char* file;
        const char* bytes;
        const char* reason;
    } cases[] = {
        {"calibrated-sRGB.json", R"({"accent":[0,0.5,1]})",
         "Не удалось загрузить ресурс оформления calibrated-sRGB.json: цвет «accent» должен "
         "иметь четыре канала от 0 до 1."},
        {"resolved-reference.json", "[]",
         "Не удалось загрузить ресурс оформления resolved-reference.json: ожидается объект JSON."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string program = Install(c.file, c.bytes);
        // The start error log goes to the data root's temporary folder, which an earlier
        // start has made.
        fs::create_directories(root_ + "/runtime/temp");
        Process copy(program, {}, Output("copy"));
        const auto code = copy.Wait();
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(copy.Out().find("ready"), std::string::npos) << copy.Out();
        EXPECT_NE(copy.Err().find("Код ошибки: InvalidDataError"), std::string::npos) << copy.Err();
        const std::string log = Get(root_ + "/runtime/temp/" + ProgramState::kStartErrorLog);
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        fs::remove_all(fs::path(temp_) / "program");
    }
}

// The template catalogue and the diagram colours are checked with the icons: the window
// names the resource and what is wrong with it.
TEST_F(StartupResourcesTest, ADamagedTemplateResourceStopsTheStart) {
    const std::string catalogue =
        Get(std::string(DADUZ_BUILD_DIR) + "/Resources/Complete template catalogue.json");
    std::string withoutA4 = catalogue;
    const std::string a4 = "\"id\": \"generic-a4\"";
    const size_t at = withoutA4.find(a4);
    ASSERT_NE(at, std::string::npos);
    withoutA4.replace(at, a4.size(), "\"id\": \"generic-a9\"");
    const struct Case {
        const char* file;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"Complete template catalogue.json", withoutA4,
         "Повреждён ресурс шаблонов\nComplete template catalogue.json: нет шаблона «generic-a4». "
         "Установите программу заново и запустите её снова.\nКод ошибки: "
         "TEMPLATE_RESOURCE_DAMAGED\n"},
        {"template-source-colors.json", R"({"dark":{}})",
         "Повреждён ресурс шаблонов\ntemplate-source-colors.json: нет цвета «sheetBorder». "
         "Установите программу заново и запустите её снова.\nКод ошибки: "
         "TEMPLATE_RESOURCE_DAMAGED\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string program = Install(c.file, c.bytes);
        fs::create_directories(root_ + "/runtime/temp");
        Process copy(program, {}, Output("copy"));
        ASSERT_TRUE(copy.Wait().has_value());
        EXPECT_EQ(copy.Out().find("ready"), std::string::npos) << copy.Out();
        EXPECT_NE(copy.Err().find(c.said), std::string::npos) << copy.Err();
        fs::remove_all(fs::path(temp_) / "program");
    }
}

TEST_F(StartupResourcesTest, ALineInAnIconStopsTheStart) {
    const std::string icon =
        std::string(DADUZ_BUILD_DIR) + "/Resources/InterfaceIcons/dark/previous.svg";
    std::string svg = Get(icon);
    svg.insert(svg.rfind("</svg>"), "<line x1=\"4\" y1=\"4\" x2=\"20\" y2=\"20\"/>");
    const std::string program = Install("InterfaceIcons/dark/previous.svg", svg);
    fs::create_directories(root_ + "/runtime/temp");
    Process copy(program, {}, Output("copy"));
    const auto code = copy.Wait();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(copy.Out().find("ready"), std::string::npos) << copy.Out();
    // The window names the icon, not free disk space; the log says what is wrong with it.
    EXPECT_NE(copy.Err().find("Повреждён значок интерфейса «dark/previous.svg»\nУстановите "
                              "программу заново и запустите её снова.\nКод ошибки: "
                              "INTERFACE_ICON_DAMAGED\n"),
              std::string::npos)
        << copy.Err();
    const std::string log = Get(root_ + "/runtime/temp/" + ProgramState::kStartErrorLog);
    // The attributes of an element are checked before its name.
    EXPECT_EQ(log,
              "daduz::PraloError: INTERFACE_ICON_DAMAGED: dark/previous.svg\n ---> "
              "daduz::InvalidDataError: Неподдерживаемое свойство SVG: x1\n");
}

// An icon that is no file, or a folder that may not be read: the window says what stands
// there and names it, not free disk space.
TEST_F(StartupResourcesTest, AnIconThatCannotBeReadIsNamedWithWhatItIs) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& icons)> spoil;
        std::string said;
        bool asRoot;  // root reads whatever its permissions say
    };
    const Case cases[] = {
        {"a FIFO",
         [](const fs::path& icons) {
             fs::remove(icons / "dark/previous.svg");
             ASSERT_EQ(::mkfifo((icons / "dark/previous.svg").c_str(), 0600), 0);
         },
         "Не удалось прочитать значок интерфейса\n«dark/previous.svg» — канал (FIFO), а не файл. "
         "Установите программу заново и запустите её снова.\nКод ошибки: INTERFACE_ICON_UNREADABLE\n",
         true},
        {"a link to /dev/zero",
         [](const fs::path& icons) {
             fs::remove(icons / "light/import.svg");
             fs::create_symlink("/dev/zero", icons / "light/import.svg");
         },
         "Не удалось прочитать значок интерфейса\n«light/import.svg» — ссылка на устройство "
         "«/dev/zero», а не файл. Установите программу заново и запустите её снова.\nКод ошибки: "
         "INTERFACE_ICON_UNREADABLE\n",
         true},
        {"an unreadable folder",
         [](const fs::path& icons) { fs::permissions(icons / "dark", fs::perms::none); },
         "Не удалось прочитать папку значков интерфейса\n«PROGRAM/Resources/InterfaceIcons/dark» — "
         "нет прав на чтение. Установите программу заново и запустите её снова.\nКод ошибки: "
         "INTERFACE_ICONS_UNREADABLE\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.asRoot && ::geteuid() == 0)
            continue;
        const fs::path program = fs::path(Install("ru.json", Get(std::string(DADUZ_BUILD_DIR) +
                                                                 "/Resources/ru.json")))
                                     .parent_path();
        const fs::path icons = program / "Resources/InterfaceIcons";
        c.spoil(icons);
        fs::create_directories(root_ + "/runtime/temp");
        Process copy((program / "DaduzDorvane").string(), {}, Output("copy"));
        const auto code = copy.Wait();
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(copy.Out().find("ready"), std::string::npos) << copy.Out();
        std::string said = c.said;
        if (const size_t at = said.find("PROGRAM"); at != std::string::npos)
            said.replace(at, 7, program.string());
        EXPECT_NE(copy.Err().find(said), std::string::npos) << copy.Err();
        fs::permissions(icons / "dark", fs::perms::owner_all);
        fs::remove_all(program);
    }
}

}  // namespace
}  // namespace daduz::testing
