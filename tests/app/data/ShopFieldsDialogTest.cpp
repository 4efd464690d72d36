// The shop fields dialog and its goods tab over the marketplace stand-in's goods, reached
// through the data panel's shop flows as the sources dialog starts them.
#include "app/data/ShopFieldsDialog.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>

#include "app/data/DataPanelHooks.h"
#include "app/data/ShopSources.h"
#include "core/base/Sha256.h"
#include "core/json/JsonReader.h"
#include "core/json/StrictJson.h"
#include "editor/EditableDocument.h"
#include "integrations/base/IntegrationSecrets.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "integrations/markets/MarketsTestSupport.h"
#include "ui/qt/controls/HoverRow.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;
namespace fs = std::filesystem;

struct NoScene {};

// The goods tab knows a product by its article with the unit separator after it, so P1 is asked
// for as "P1\x1F" and the bare article would not match.
std::string K(const std::string& article) { return article + '\x1F'; }

// Five products; P1, P3 and P4 have two barcodes each.
std::string Catalogue(const std::string& extraBarcodeOfP2 = "") {
    std::string products;
    // The second value is the raw inside of a JSON array, quotes included: an extra barcode 4612
    // turns P2 into "4611","4612". The order matters, since tests address grid rows and table rows
    // by position.
    const std::vector<std::pair<std::string, std::string>> all = {
        {"P1", R"("4601","4602")"},
        {"P2", extraBarcodeOfP2.empty() ? R"("4611")" : R"("4611",")" + extraBarcodeOfP2 + "\""},
        {"P3", R"("OZN1","4610")"},
        {"P4", R"("4620","2900")"},
        {"P5", R"("4630")"}};
    int id = 1;
    for (const auto& [article, barcodes] : all)
        products += std::string(products.empty() ? "" : ",") + R"({"id":)" + std::to_string(id++) +
                    R"(,"offer_id":")" + article + R"(","name":"Товар )" + article + R"(","barcodes":[)" +
                    barcodes + R"(],"description_category_id":17028922,"type_id":91565,"attributes":[]})";
    return R"({"catalogue":{"ozon":{"clientId":"123","apiKey":"test-key","products":[)" + products + "]}}}";
}

// isVisibleTo(root) leaves out texts hidden somewhere below root, such as those on a page not in
// front, yet does not depend on root itself being shown.
std::vector<std::string> Texts(QWidget* root) {
    std::vector<std::string> out;
    for (TokenText* text : root->findChildren<TokenText*>())
        if (text->isVisibleTo(root))
            out.push_back(text->Text());
    return out;
}

// Matches a whole text, not a part of one, so counts and punctuation in the expected string must
// agree exactly.
bool Shows(QWidget* root, const std::string& text) {
    const std::vector<std::string> all = Texts(root);
    return std::find(all.begin(), all.end(), text) != all.end();
}

bool HasCaption(QWidget* root, const std::string& caption) {
    for (UButton* button : root->findChildren<UButton*>())
        if (button->Daduz() == caption && button->isVisibleTo(root))
            return true;
    return false;
}

// Keeps one label document, one data panel and the pointers to the dialog last opened.
class ShopFieldsDialogTest : public testing::MarketTest {
  public:
    void SetUp() override {
        MarketTest::SetUp();
        Server().Control(Catalogue());
        profile_ = (fs::path(Paths::Root()) / "runtime" / "profile").string();
        fs::create_directories(profile_);
        IntegrationSecrets::SaveNow("ozon", IntegrationKeys({{"clientId", "123"}, {"apiKey", "test-key"}}));
        IntegrationStatus status;
        // This name becomes the second half of the stored record's name, "Ozon · Тестовый".
        status.Shop = "Тестовый";
        IntegrationStatusStore::Default().Write("ozon", status);
        doc_.New(StrictJson::ParseComposition(R"({"id":"L1","daduz":{"widthMM":58,"heightMM":40},
            "elements":[]})"), false);
        DataPanel::Label label;
        // Both functions go through this on each call, so the panel sees the current doc_. They
        // also tie the panel's life to the fixture's, and doc_ is therefore declared before data_.
        label.tree = [this]() -> const JsonValue* { return doc_.View(); };
        label.document = [this]() -> EditableDocumentBase* { return &doc_; };
        data_ = std::make_unique<ProgramDataWindows>(w_.builder, w_.owner, profile_, DataPanelHooks{},
                                                     std::move(label));
        // The hook is static and captures this. It is the way for a test to reach the goods tab
        // object, which a search by widget id would not give.
        ShopFieldsDialog::Opened = [this](QtWindow& window, ShopGoodsTab& goods) {
            dialog_ = &window;
            goods_ = &goods;
        };
    }
    void TearDown() override {
        // Cleared first, as the captured fixture is about to go and a later dialog would write
        // through a dead pointer. The panel then goes before the base fixture is torn down.
        ShopFieldsDialog::Opened = nullptr;
        data_.reset();
        MarketTest::TearDown();
    }
    // The cast to a reference throws std::bad_cast if the panel holds another kind of markets
    // object, so a wrong setup fails here.
    ShopSources& Shops() { return dynamic_cast<ShopSources&>(data_->Panel().Markets()); }

    // Starts connecting (or choosing again for `id`) and waits for the fields dialog.
    bool Connect(const std::string& id = "", const std::string& key = "ozon", bool exact = true) {
        // Left from an earlier call, goods_ or done_ would end the wait below at once, with
        // pointers to a closed dialog.
        dialog_ = nullptr;
        goods_ = nullptr;
        done_ = false;
        result_.reset();
        // The lambda captures nothing because the closure dies at the end of this statement while
        // the coroutine goes on. Parameters live in the coroutine frame, hence the strings by
        // value and the fixture by reference.
        Start([](ShopFieldsDialogTest& t, std::string id, std::string key, bool exact) -> Task<void> {
            Task<std::optional<std::string>> connecting = t.Shops().ConnectShop(id, key, exact);
            t.result_ = co_await std::move(connecting);
            t.done_ = true;
        }(*this, id, key, exact));
        // done_ ends the wait early when ConnectShop finishes without opening the dialog. The
        // result is then false, because goods_ is still null.
        return PumpUntil([&] { return goods_ != nullptr || done_; }, 20000) && goods_;
    }
    UButton* Save() { return ById<UButton>(dialog_, "data-shop.fields.save"); }
    // The background token of the n-th shown goods row, "none" while it is not built.
    std::string Back(int n) {
        // The row is found by its place among the shown rows, but the colour belongs to the box
        // around it. A parent of another type also gives "none".
        auto* row = dialog_->findChild<HoverRow*>(QString::fromStdString("data-shop.goods.p." + std::to_string(n)));
        auto* box = row ? dynamic_cast<TokenBox*>(row->parentWidget()) : nullptr;
        return box ? box->Background() : std::string("none");
    }
    // Two digests joined, of the library index and of the stored source choices. A missing file
    // reads as empty bytes, so a file that appears changes the result as much as an edited one.
    std::string Digests() {
        auto bytes = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        return Sha256::Hex(bytes(profile_ + "/data/index.json")) + Sha256::Hex(bytes(profile_ + "/daduz-data.json"));
    }

    Windows w_;
    std::string profile_;
    // A document with no real scene: building yields an empty struct, the second function ignores
    // its input, and the third gives a constant 0.
    EditableDocument<NoScene> doc_{[](const JsonValue&) { return NoScene{}; },
                                   [](const JsonValue&) {}, [] { return int64_t{0}; }};
    std::unique_ptr<ProgramDataWindows> data_;
    // Both pointers are borrowed. A null goods_ after a finished run is also the proof that the
    // fields dialog did not open.
    QtWindow* dialog_ = nullptr;
    ShopGoodsTab* goods_ = nullptr;
    bool done_ = false;
    // The source id after saving, empty after a cancel or a failed load. Read it only once done_
    // is set, since it is empty until then too.
    std::optional<std::string> result_;
};

TEST_F(ShopFieldsDialogTest, TheGoodsTabStepsThroughProductsNeedingABarcode) {
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Windows::WaitShown("Товары и характеристики — Ozon"));
    EXPECT_EQ(Save()->Daduz(), "Подключить");
    EXPECT_TRUE(HasCaption(dialog_, "Товары · 5 из 5"));
    // All five products start switched on. P1, P3 and P4 have two barcodes and no pick, which
    // makes three and keeps saving disabled; P2 and P5 have one barcode and need no answer.
    EXPECT_TRUE(Shows(dialog_, "Осталось выбрать штрихкод для 3 товаров."));
    EXPECT_FALSE(Save()->isEnabled());

    // The rows come into view with the tab, those needing a barcode in the warning colour.
    UButton* goodsTab = ById<UButton>(dialog_, "data-shop.fields.tabs.goods");
    ASSERT_TRUE(goodsTab);
    goodsTab->click();
    // Rows are built some time after the tab is shown, so the first and the last are awaited
    // before colours are compared.
    ASSERT_TRUE(PumpUntil([&] { return Back(0) != "none" && Back(4) != "none"; })) << Back(0);
    EXPECT_EQ(Back(0), "WarnBack");
    EXPECT_EQ(Back(1), "Panel");

    // The bar points at the first of three; next and previous wrap.
    EXPECT_EQ(goods_->Current(), K("P1"));
    EXPECT_TRUE(Shows(goods_->Root(), "1 из 3"));
    goods_->Step(+1);
    EXPECT_EQ(goods_->Current(), K("P3"));
    // From P3 the first step back lands on P1, the second wraps to P4, the last of the three.
    goods_->Step(-1);
    goods_->Step(-1);
    EXPECT_EQ(goods_->Current(), K("P4"));
    EXPECT_TRUE(Shows(goods_->Root(), "3 из 3"));
    goods_->Step(+1);
    EXPECT_EQ(goods_->Current(), K("P1"));

    // A pick for the product pointed at moves the bar to the first remaining one.
    goods_->Step(+1);
    // With P3 settled, P1 and P4 remain. The bar goes back to P1 and not on to P4, the next in
    // order.
    goods_->PickBarcode(K("P3"), "OZN1");
    EXPECT_EQ(goods_->Current(), K("P1"));
    EXPECT_TRUE(Shows(goods_->Root(), "1 из 2"));

    // Stepping to a product the search hides clears the search.
    goods_->Search()->SetText("P5");
    ASSERT_TRUE(PumpUntil([&] { return goods_->Rows()->Layout().Count() == 1u; }));
    goods_->Step(+1);
    EXPECT_EQ(goods_->Current(), K("P4"));
    EXPECT_EQ(goods_->Search()->Text(), "");
    EXPECT_EQ(goods_->Rows()->Layout().Count(), 5u);

    // Switching one off drops its warning without building rows again; the tab follows.
    Pump();
    const int built = goods_->RowsBuilt();
    goods_->Toggle(K("P1"));
    EXPECT_EQ(goods_->RowsBuilt(), built);
    EXPECT_EQ(Back(0), "Panel");
    // P3 has its pick and P1 is now off; a product switched off does not count as needing a
    // barcode.
    EXPECT_EQ(goods_->Needing(), std::vector<std::string>{K("P4")});
    EXPECT_TRUE(HasCaption(dialog_, "Товары · 4 из 5"));
    EXPECT_TRUE(Shows(goods_->Root(), "Выбрано 4 из 5"));

    // "Снять все" with a search switches the hidden products off too.
    goods_->Search()->SetText("P2");
    goods_->AllOff();
    // The search matches P2 alone, so a switch limited to the rows in view would have left three
    // products selected.
    EXPECT_EQ(goods_->Selected(), 0);
    EXPECT_TRUE(Shows(dialog_, "Выберите хотя бы один товар"));
    EXPECT_FALSE(Save()->isEnabled());
    EXPECT_TRUE(HasCaption(dialog_, "Товары · 0 из 5"));
    goods_->Search()->SetText("");
    goods_->AllOn();

    // The prefix 46 settles P4 (4620) alone: P1 has two barcodes beginning 46.
    goods_->ApplyBulk("nn46", "Начинается с 46");
    EXPECT_EQ(goods_->Needing(), std::vector<std::string>{K("P1")});
    goods_->PickBarcode(K("P1"), "4602");
    EXPECT_TRUE(Save()->isEnabled());
    Save()->click();
    ASSERT_TRUE(PumpUntil([&] { return done_; }, 10000));
    ASSERT_TRUE(result_);

    const std::vector<JsonValue> records = data_->State().Library().Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Find("name")->AsString(), "Ozon · Тестовый");
    const TableData table = data_->State().Library().Read(records[0]);
    ASSERT_EQ(table.Rows().size(), 5u);
    EXPECT_EQ(table.Columns(), (std::vector<std::string>{"Артикул", "Название", "Цвет", "Штрихкод"}));
    // Column 3 is the barcode. P1 carries the hand-picked 4602 and not its first barcode, P4 the
    // 4620 found by prefix and not 2900.
    EXPECT_EQ(table.Rows()[0][3], "4602");
    EXPECT_EQ(table.Rows()[3][3], "4620");
    EXPECT_EQ(data_->Panel().Message(), "Ozon · Тестовый: товары загружены и выбраны для этикетки");
    const JsonValue entry = *data_->Sources().DaduzData().Find("markets")->Find(*result_);
    EXPECT_TRUE(entry.Find("variantKeys")->AsBool());
    // One entry for each product that had a choice to make: P1, P3 and P4. The single barcodes of
    // P2 and P5 are not recorded.
    EXPECT_EQ(entry.Find("barcodes")->Members().size(), 3u);

    // Connecting the same key again replaces its data set; cancelling stores nothing.
    const std::string before = Digests();
    ASSERT_TRUE(Connect());
    ById<UButton>(dialog_, "data-shop.fields.cancel")->click();
    ASSERT_TRUE(PumpUntil([&] { return done_; }, 10000));
    EXPECT_FALSE(result_);
    EXPECT_EQ(Digests(), before);

    // Choosing again for the source: "Сохранить", the stored choice, the same id.
    const std::string id = records[0].Find("id")->AsString();
    ASSERT_TRUE(Connect(id));
    EXPECT_EQ(Save()->Daduz(), "Сохранить");
    // The three stored barcodes are applied to the freshly loaded goods, so saving is possible
    // without a new pick.
    EXPECT_TRUE(goods_->Needing().empty());
    Save()->click();
    ASSERT_TRUE(PumpUntil([&] { return done_; }, 10000));
    EXPECT_EQ(result_, id);
    EXPECT_EQ(data_->State().Library().Records().size(), 1u);

    // A further barcode of P2 in the shop: the refresh keeps the choice and reports it.
    Server().Control(Catalogue("4612"));
    bool refreshed = false;
    Start([](ShopSources& shops, std::string id, bool& end) -> Task<void> {
        Task<void> refreshing = shops.RefreshMarket(id);
        co_await std::move(refreshing);
        end = true;
    }(Shops(), id, refreshed));
    ASSERT_TRUE(PumpUntil([&] { return refreshed; }, 20000));
    EXPECT_EQ(data_->Panel().Message(),
              "Выберите штрихкод для 1 товара в окне «Товары и характеристики — Ozon».");
    // The cell of P2 is left blank rather than filled with 4611, although that barcode still
    // exists.
    EXPECT_EQ(data_->State().Library().Read(data_->State().Library().Records()[0]).Rows()[1][3], "");
}

TEST_F(ShopFieldsDialogTest, TwoCabinetsAskWhichOneUnlessTheKeyIsExact) {
    IntegrationStatus second;
    second.Shop = "Второй";
    // A second status whose key starts with the same service name makes two cabinets for Ozon.
    IntegrationStatusStore::Default().Write("ozon~1767225600000", second);
    done_ = false;
    // Started by hand and not through Connect, which waits for the goods dialog or the end of the
    // run; here neither comes until the question is closed.
    Start([](ShopFieldsDialogTest& t) -> Task<void> {
        Task<std::optional<std::string>> connecting = t.Shops().ConnectShop("", "ozon", false);
        t.result_ = co_await std::move(connecting);
        t.done_ = true;
    }(*this));
    QtDialogWindow* question = Windows::WaitShown("Ozon");
    ASSERT_TRUE(question);
    EXPECT_TRUE(Shows(question, "Выберите кабинет") ||
                question->MessageText().find("Выберите кабинет") != std::string::npos);
    // Closing without picking a cabinet ends the run with no result and no goods dialog.
    question->Close();
    ASSERT_TRUE(PumpUntil([&] { return done_; }, 10000));
    EXPECT_FALSE(result_);
    EXPECT_FALSE(goods_);
    EXPECT_TRUE(data_->State().Library().Records().empty());

    // The exact key goes straight to the goods.
    ASSERT_TRUE(Connect("", "ozon", true));
    ById<UButton>(dialog_, "data-shop.fields.cancel")->click();
    ASSERT_TRUE(PumpUntil([&] { return done_; }, 10000));
}

TEST_F(ShopFieldsDialogTest, ALoadPastItsLimitIsShownAndStoresNothing) {
    // Set before the run starts, and shorter than the delay of the route below, so the limit is
    // what ends the load.
    Shops().loadLimit = std::chrono::milliseconds(300);
    Server().Control(
        R"({"routes":[{"service":"ozon","path":"/v4/product/info/attributes","delay":30,"json":{}}]})");
    done_ = false;
    Start([](ShopFieldsDialogTest& t) -> Task<void> {
        Task<std::optional<std::string>> connecting = t.Shops().ConnectShop("", "ozon", true);
        t.result_ = co_await std::move(connecting);
        t.done_ = true;
    }(*this));
    QtDialogWindow* message = Windows::WaitShown("Источники данных");
    ASSERT_TRUE(message);
    EXPECT_NE(message->MessageText().find(
                  "Ozon: загрузка товаров прервана: превышено время ожидания. Повторите попытку позже"),
              std::string::npos)
        << message->MessageText();
    message->Close();
    ASSERT_TRUE(PumpUntil([&] { return done_; }, 10000));
    EXPECT_FALSE(result_);
    // The error takes the place of the fields dialog; it is not shown on top of one.
    EXPECT_FALSE(goods_);
    EXPECT_TRUE(data_->State().Library().Records().empty());
}

// The goods are stored from the pool: while they are made the panel says so, a second store
// of the same shop overtakes the first (whose result is dropped), and a panel that goes
// while a store runs takes no late result.
TEST_F(ShopFieldsDialogTest, AStoreOvertakenOrLeftByItsPanelIsDropped) {
    // Shared, so each store keeps the cards alive for as long as it runs, whichever finishes
    // first.
    auto cards = std::make_shared<std::vector<IntegrationProduct>>();
    for (int i = 0; i < 3; ++i) {
        IntegrationProduct card;
        card.Service = "Ozon";
        card.Article = "A-" + std::to_string(i);
        card.Title = "Чай";
        card.Barcode = "460000000000" + std::to_string(i);
        cards->push_back(card);
    }
    ShopChoice choice;
    choice.Fields = {"Артикул", "Штрихкод"};
    // done tells a store that ended with nothing from one still running, as stored is empty in
    // both cases. The coroutine holds its own share of the struct.
    struct Outcome {
        bool done = false;
        std::optional<ShopSources::Stored> stored;
    };
    auto store = [&](std::shared_ptr<Outcome> out) {
        Start([](ShopSources& shops, std::shared_ptr<const std::vector<IntegrationProduct>> cards, ShopChoice choice,
                 std::shared_ptr<Outcome> out) -> Task<void> {
            Task<std::optional<ShopSources::Stored>> storing = shops.StoreGoods("ozon", cards, choice, nullptr);
            out->stored = co_await std::move(storing);
            out->done = true;
        }(Shops(), cards, choice, out));
    };
    auto first = std::make_shared<Outcome>();
    auto second = std::make_shared<Outcome>();
    store(first);
    // The store has been counted before any event is pumped: the coroutine runs straight on until
    // it first has to wait.
    EXPECT_EQ(Shops().Storing(), 1);
    EXPECT_NE(data_->Panel().Message().find("товары сохраняются"), std::string::npos) << data_->Panel().Message();
    // No events are handled between the two calls, so the first result cannot have been taken over
    // yet when the second store starts.
    store(second);
    ASSERT_TRUE(PumpUntil([&] { return first->done && second->done; }, 10000));
    EXPECT_FALSE(first->stored);
    ASSERT_TRUE(second->stored);
    EXPECT_EQ(data_->State().Library().Records().size(), 1u);
    EXPECT_EQ(data_->State().Library().Read(data_->State().Library().Records()[0]).Rows().size(), 3u);
    // The overtaken store is taken off the count as well, not only the one that was kept.
    EXPECT_EQ(Shops().Storing(), 0);

    auto late = std::make_shared<Outcome>();
    store(late);
    // Destroys the panel and its ShopSources with the store still running. From here on Shops()
    // must not be called, and only the shared Outcome may be read.
    data_.reset();
    ASSERT_TRUE(PumpUntil([&] { return late->done; }, 10000));
    EXPECT_FALSE(late->stored);
    // data_ is gone, so the profile is read by a new library. The one record is that of the second
    // store.
    DataLibrary library(profile_);
    EXPECT_EQ(library.Records().size(), 1u);
}

}  // namespace
}  // namespace daduz
