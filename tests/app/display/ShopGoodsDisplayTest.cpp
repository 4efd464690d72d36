// A marketplace shop as the data of a label in the real program: chosen in the label
// sources dialog, its goods and fields picked in "Товары и характеристики — Ozon", stored as
// one data set of the library and read back from the files the program keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/display/ProgramDisplay.h"
#include "app/net/MarketServer.h"

namespace daduz::testing {
namespace {

// Three products; the first two have a barcode beginning 46 and another one each.
const char* kCatalogue = R"({"catalogue":{"ozon":{"clientId":"123","apiKey":"test-key","products":[
    {"id":1,"offer_id":"TEA-GREEN","name":"Чай зелёный","barcodes":["4601","OZN1"],
     "description_category_id":17028922,"type_id":91565,"attributes":[]},
    {"id":2,"offer_id":"TEA-BLACK","name":"Чай чёрный","barcodes":["4602","2900"],
     "description_category_id":17028922,"type_id":91565,"attributes":[]},
    {"id":3,"offer_id":"MUG","name":"Кружка","barcodes":["4630"],
     "description_category_id":17028922,"type_id":91565,"attributes":[]}]}}})";

class ShopGoodsDisplayTest : public ProgramDisplayTest {
  protected:
    std::string Jq(const std::string& filter, const std::string& file) {
        return Trim(Tool({"jq", "-r", filter, file}).value_or("none"));
    }
};

TEST_F(ShopGoodsDisplayTest, AShopsGoodsBecomeTheLabelsDataSet) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    test::MarketServer server;
    server.Control(kCatalogue);
    const std::string tool = DADUZ_BUILD_DIR "/examples/daduz-integrations";
    ASSERT_TRUE(Tool({tool, "keys", "save", "ozon", "clientId=123", "apiKey=test-key"}));
    ASSERT_TRUE(Tool({tool, "status", "set", "ozon", "--shop", "Тестовый"}));
    const std::string label = temp_ + "/variables.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/variables.qx", label);

    Process program(ProgramWithHosts(server.HostsFile(), server.CaPem()), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выбрать источники"); }))
        << ScreenTexts(program);
    ASSERT_TRUE(WindowOf(program, "^Источники данных$")) << program.Err();
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Загрузить"); })) << last_;
    const std::string fields = "^Товары и характеристики — Ozon$";
    ASSERT_TRUE(WindowOf(program, fields)) << program.Err() << Windows();
    EXPECT_TRUE(Shows(program, "Характеристика")) << last_;
    EXPECT_TRUE(Shows(program, "Осталось выбрать штрихкод для 2 товаров.")) << last_;
    Tool({"import", "-window", "root", Output("shop-fields.png")});

    // The goods tab: the bar for the two products with two barcodes each.
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Товары · 3 из 3"); })) << last_;
    ASSERT_TRUE(Shows(program, "Выберите один штрихкод")) << last_;
    EXPECT_TRUE(Shows(program, "1 из 2")) << last_;
    Tool({"import", "-window", "root", Output("shop-goods.png")});

    // "Начинается с 46", the last of OZN, digits, 29, 46, settles both. The pick menu is
    // left out of the accessibility tree: walked with the keyboard, again when it was lost.
    for (int i = 0; i < 4 && !ShowsNow(program, "Начинается с 46"); ++i) {
        ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выберите"); })) << last_;
        if (!Until([&] { return PopupShows(program); }, 10s))
            continue;
        Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Down", "Down", "Return"});
        Until([&] { return ShowsNow(program, "Начинается с 46") || !PopupShows(program); }, 10s);
    }
    ASSERT_TRUE(Shows(program, "Начинается с 46")) << last_;
    ASSERT_TRUE(Shows(program, "push button | 4601 |")) << last_;
    ASSERT_TRUE(Shows(program, "push button | 4602 |")) << last_;
    Tool({"import", "-window", "root", Output("shop-goods-settled.png")});

    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Подключить"); })) << last_;
    ASSERT_TRUE(Gone(program, fields)) << program.Err();
    const std::string index = root_ + "/runtime/profile/data/index.json";
    const std::string data = root_ + "/runtime/profile/daduz-data.json";
    ASSERT_TRUE(Until([&] { return Jq(".items | length", index) == "1"; }, 20s)) << FileText(index) << program.Err() << ScreenTexts(program) << Tool({"find", root_}).value_or("");
    EXPECT_EQ(Jq(".items[0].name", index), "Ozon · Тестовый");
    EXPECT_EQ(Jq(".items[0].sourcePath", index), "integrations");
    const std::string id = Jq(".items[0].id", index);
    const std::string table = root_ + "/runtime/profile/data/" + Jq(".items[0].file", index);
    EXPECT_EQ(Jq("[.Rows[] | .[0]] | join(\",\")", table), "TEA-GREEN,TEA-BLACK,MUG") << FileText(table);
    EXPECT_EQ(Jq("[.Rows[] | .[3]] | join(\",\")", table), "4601,4602,4630") << FileText(table);
    EXPECT_EQ(Jq(".markets[\"" + id + "\"].variantKeys", data), "true") << FileText(data);
    EXPECT_EQ(Jq(".markets[\"" + id + "\"].fields | join(\",\")", data), "Артикул,Название,Цвет,Штрихкод");

    // Back in the sources dialog the shop is the label's main source.
    ASSERT_TRUE(WindowOf(program, "^Источники данных$")) << program.Err();
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Готово"); })) << last_;
    ASSERT_TRUE(Gone(program, "^Источники данных$")) << program.Err();
    EXPECT_TRUE(Shows(program, "Штрихкод")) << last_;
    EXPECT_TRUE(Shows(program, "Название")) << last_;
    Tool({"import", "-window", "root", Output("shop-panel.png")});

    // The mug gets a second barcode in the shop: refreshed with the same choice, it is the
    // one product still to pick a barcode for.
    std::string more = kCatalogue;
    more.replace(more.find(R"(["4630"])"), 8, R"(["4630","4631"])");
    server.Control(more);
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выбрать источники"); })) << last_;
    ASSERT_TRUE(WindowOf(program, "^Источники данных$")) << program.Err();
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Обновить"); })) << last_;
    EXPECT_TRUE(Shows(program, "Выберите штрихкод для 1 товара в окне «Товары и характеристики — Ozon».")) << last_;
    // The refreshed table is a file of its own.
    const auto refreshed = [&] { return root_ + "/runtime/profile/data/" + Jq(".items[0].file", index); };
    EXPECT_TRUE(Until([&] { return Jq("[.Rows[] | .[3]] | join(\",\")", refreshed()) == "4601,4602,"; }))
        << FileText(refreshed());
    EXPECT_EQ(Jq(".items | length", index), "1");
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Готово"); })) << last_;
    ASSERT_TRUE(Gone(program, "^Источники данных$")) << program.Err();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
