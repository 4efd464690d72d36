// The integrations window's shipments tab offscreen, over a stand-in marketplace: the empty
// states, the fall-back connection, the cells of further kinds, the ticks, the title of a
// print, printing without a label printer, the print note, the save panel and the names it
// suggests. The printing and saving themselves are the label pages' own tests.
#include "app/integrations/ShipmentsTab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <memory>
#include <string>

#include "app/integrations/IntegrationsWindow.h"
#include "core/document/Program.h"
#include "integrations/base/IntegrationSecrets.h"
#include "integrations/base/IntegrationsTestSupport.h"
#include "integrations/registry/Integrations.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"
#include "print/runs/DirectPrintProgress.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing::StandInConnector;
using testing_windows::ById;
using testing_windows::PumpUntil;
using testing_windows::Windows;

// A marketplace with shipments and supply boxes whose labels are the stickers given.
class Market final : public StandInConnector {
  public:
    // The flag decides whether the service offers a second kind besides shipments.
    Market(std::string key, std::string title, bool boxes)
        : StandInConnector(std::move(key), std::move(title)), boxes_(boxes) {}
    bool HasShipments() const override { return true; }
    // The print test picks no size and expects "standard", the first entry here.
    std::vector<IntegrationDaduzSize> DaduzSizes() const override {
        return {{"standard", "Обычная"}, {"small", "Маленькая"}};
    }
    // With no further kinds the tab has nothing to choose between, and the kind button is not
    // built.
    std::vector<IntegrationOption> ExtraKinds() const override {
        if (!boxes_)
            return {};
        return {{"boxes", "Короба FBO"}};
    }
    // The keys are checked before the request is counted. The list is read when the call runs, so
    // a test may change it between loads.
    Task<std::vector<IntegrationShipment>> Shipments(IntegrationKeys keys, std::stop_token) override {
        RequireKeys(keys);
        ++requests;
        co_return shipments;
    }
    // Serves the further kinds; the kind asked for is kept so that a test can tell this path from
    // plain shipments.
    Task<std::vector<IntegrationShipment>> Items(std::string kind, IntegrationKeys keys, std::stop_token) override {
        RequireKeys(keys);
        ++requests;
        lastKind = kind;
        co_return boxes;
    }
    // Records which ids and size the tab sent, and answers with the same single picture however
    // many ids are asked for.
    Task<IntegrationDaduzFile> Labels(IntegrationKeys keys, std::vector<std::string> ids, std::string size,
                                      std::stop_token) override {
        RequireKeys(keys);
        ++requests;
        asked = ids;
        lastSize = size;
        co_return IntegrationDaduzFile::Single(sticker, "png");
    }

    std::vector<IntegrationShipment> shipments;
    std::vector<IntegrationShipment> boxes;
    // The bytes of a PNG label, handed out unchanged; the saving test compares the written file
    // with them.
    std::string sticker;
    // Counts lists, items and labels together, so an unchanged number means that none of the three
    // was requested.
    int requests = 0;
    std::vector<std::string> asked;
    std::string lastSize;
    std::string lastKind;

  private:
    bool boxes_;
};

// A service that offers no shipments.
class NoShipments final : public StandInConnector {
  public:
    using StandInConnector::StandInConnector;
    bool HasShipments() const override { return false; }
};

// Fills only the three fields that the tests look at; the others keep their defaults.
IntegrationShipment Shipment(std::string id, std::string title, std::string state) {
    IntegrationShipment s;
    s.Id = std::move(id);
    s.Title = std::move(title);
    s.State = std::move(state);
    return s;
}

// Sets up three services: one with shipments and boxes, one without shipments, and one with
// shipments only. None is connected until a test calls Connect, and the ticks, the last saved file
// and the print note live in the window that Open creates.
class ShipmentsTabTest : public testing::IntegrationsHome {
  protected:
    void SetUp() override {
        IntegrationsHome::SetUp();
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        // The fixture shares the object with the registry, so a test reads the counters of the
        // very connector that the window calls.
        ozon_ = std::make_shared<Market>("ozon", "Ozon", true);
        ozon_->shipments = {Shipment("0001-1", "Кружка", "awaiting_deliver"),
                            Shipment("0002-1", "Чайник", "awaiting_deliver"),
                            Shipment("0003-1", std::string(10000, 'x') + "<b>\u202e", "awaiting_packaging")};
        // The id has a part before the colon and a list after it. The row is addressed by the
        // whole id but displays only "123".
        ozon_->boxes = {Shipment("123:111,222", "Заявка 7", "в работе")};
        ozon_->sticker = ReadText(std::string(DADUZ_TEST_DATA) + "/integrations/labels/wb-11-58x40.png");
        market_ = std::make_shared<Market>("yandex-market", "Я.Маркет", false);
        market_->shipments = {Shipment("2001/51", "Чай", "READY_TO_SHIP")};
        market_->sticker = ozon_->sticker;
        Integrations::ReplaceForTesting({ozon_, std::make_shared<NoShipments>("wildberries", "Wildberries"),
                                         market_});
        w_ = std::make_unique<Windows>();
    }
    void TearDown() override {
        // The window goes before the builder and owner it was made with. The hooks below are
        // cleared as well, because a test's save panel refers to local variables that no longer
        // exist.
        window_.reset();
        w_.reset();
        ShipmentsTab::RouteForTesting() = nullptr;
        ShipmentsTab::SavePanelForTesting() = nullptr;
        Integrations::ReplaceForTesting({});
        IntegrationsHome::TearDown();
    }
    void Connect(const std::string& key, const std::string& shop = "") {
        IntegrationStatus status;
        status.Shop = shop;
        IntegrationStatusStore::Default().Write(key, status);
        IntegrationSecrets::SaveNow(key, IntegrationKeys({{"clientId", "1"}, {"apiKey", "k"}}));
    }
    // Shows the window first and switches to the shipments tab afterwards. The key need not be
    // connected; the tab then falls back to another connection.
    QtDialogWindow* Open(const std::string& key, const std::string& kind = "shipments") {
        window_ = std::make_unique<IntegrationsWindow>(
            w_->builder, IntegrationStatusStore::Default(),
            [this](UiWindow&, std::string message) -> Task<void> {
                // Keeps the text instead of showing it, so a test can read what would have been
                // reported.
                shortages_.push_back(std::move(message));
                co_return;
            });
        Start(window_->Open(w_->owner));
        QtDialogWindow* window = Windows::WaitShown("Интеграции");
        window_->ShowShipmentsOf(key, kind);
        return window;
    }
    static std::string Text(QWidget* root, const std::string& id) {
        auto* label = ById<UDaduz>(root, id);
        return label ? label->Text() : "(none)";
    }
    static std::string Caption(QWidget* root, const std::string& id) {
        auto* button = ById<UButton>(root, id);
        return button ? button->Daduz() : "(none)";
    }
    // The button is looked up afresh on each poll, since a fill may replace it, and a busy one is
    // waited for rather than clicked.
    void Click(QWidget* root, const std::string& id) {
        UButton* button = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            button = ById<UButton>(root, id);
            return button && button->isVisibleTo(root) && button->isEnabled() && !UiBuilder::Busy(*button);
        }, 5000)) << id;
        button->click();
    }
    // Waits for the widget to exist, not to be visible. The result has to be asserted by the
    // caller.
    bool Shows(QWidget* root, const std::string& id) {
        return PumpUntil([&] { return ById<QWidget>(root, id) != nullptr; }, 5000);
    }
    // Must build the name exactly as the tab does, or the lookups find nothing. The line break
    // keeps key and id apart, so that different pairs cannot run together into the same text.
    static std::string Row(const std::string& key, const std::string& id) {
        return "integrations.shipments.row." + WindowKit::Short(key + "\n" + id);
    }

    std::unique_ptr<Windows> w_;
    std::unique_ptr<IntegrationsWindow> window_;
    std::shared_ptr<Market> ozon_;
    std::shared_ptr<Market> market_;
    std::vector<std::string> shortages_;
};

TEST_F(ShipmentsTabTest, WithoutAConnectionOfferingShipmentsOnlyTheEmptyStateShows) {
    Connect("wildberries");  // the stand-in offers no shipments
    QtDialogWindow* window = Open("wildberries");
    EXPECT_EQ(window->Title(), "Этикетки отправлений");
    // The services tab's note still exists in the window, hidden while the shipments tab shows.
    EXPECT_FALSE(ById<UDaduz>(window, "integrations.services.note")->isVisibleTo(window));
    EXPECT_EQ(Text(window, "integrations.shipments.none"), "Подключите магазин на вкладке «Сервисы»");
    EXPECT_EQ(Text(window, "integrations.shipments.none.title"), "Нет подключённых площадок");
    // The picker and the print button are absent here, not merely disabled.
    EXPECT_EQ(ById<QWidget>(window, "integrations.shipments.service"), nullptr);
    EXPECT_EQ(ById<UButton>(window, "integrations.shipments.print"), nullptr);
    // An empty text means that the footer label is there and blank; a missing one would read
    // "(none)".
    EXPECT_EQ(Text(window, "integrations.footer.status"), "");
}

TEST_F(ShipmentsTabTest, LoadTickAndTheTitleOfAPrint) {
    Connect("ozon", "Лавка");
    Connect("yandex-market");
    QtDialogWindow* window = Open("gone");  // no longer connected: the first one shows
    EXPECT_EQ(window_->Shipments().State().Connection, "ozon");
    EXPECT_EQ(Text(window, "integrations.shipments.empty.title"), "Отправления не загружены");
    EXPECT_EQ(Caption(window, "integrations.shipments.refresh"), "Загрузить отправления");
    // Nothing is ticked yet, so there is nothing to print.
    EXPECT_FALSE(ById<UButton>(window, "integrations.shipments.print")->isEnabled());
    EXPECT_EQ(Text(window, "integrations.shipments.note"), std::string("Этикетки площадки печатаются без изменений, по размеру рулона"));
    EXPECT_EQ(Text(window, "integrations.shipments.size.title"), "Размер");

    Click(window, "integrations.shipments.refresh");
    // Rows exist only once the load has finished, so the first row's tick doubles as the end of
    // the wait.
    ASSERT_TRUE(Shows(window, Row("ozon", "0001-1") + ".check"));
    EXPECT_EQ(Caption(window, "integrations.shipments.refresh"), "Обновить");
    EXPECT_EQ(Text(window, Row("ozon", "0002-1") + ".goods"), "Чайник");
    EXPECT_EQ(Text(window, Row("ozon", "0002-1") + ".state"), "awaiting_deliver");
    // A title of 10,000 characters with markup and a direction override: plain and cut.
    const std::string long_ = Text(window, Row("ozon", "0003-1") + ".goods");
    // The size is in bytes and a UTF-8 character takes up to four, hence four times the limit on
    // characters.
    EXPECT_LE(long_.size(), 4 * ShipmentsView::kCellLimit);
    EXPECT_EQ(long_.find("\u202e"), std::string::npos);
    EXPECT_EQ(ById<UButton>(window, Row("ozon", "0001-1") + ".check")->Daduz(), "Выбрать 0001-1");

    // Ticked in reverse on purpose: the title below still has to name 0001-1 before 0003-1.
    Click(window, Row("ozon", "0003-1") + ".check");
    Click(window, Row("ozon", "0001-1") + ".check");
    ASSERT_TRUE(PumpUntil([&] { return Text(window, "integrations.footer.status") == "Выбрано: 2"; }, 5000));
    EXPECT_TRUE(ById<UButton>(window, "integrations.shipments.print")->isEnabled());
    // Headed by the shop's name from the status, "Лавка", and not by the service's title.
    EXPECT_EQ(window_->Shipments().ShipmentTitle(*ozon_, "shipments"), "Лавка · 0001-1, 0003-1");

    // Without a label printer: the message, and nothing is fetched.
    ShipmentsTab::RouteForTesting() = [] { return std::optional<DaduzPrinterRoute>(); };
    // Taken after the load, so that only requests caused by the print click would change it.
    const int before = ozon_->requests;
    Click(window, "integrations.shipments.print");
    QtDialogWindow* message = nullptr;
    std::string titles;
    PumpUntil([&] {
        // Cleared on each poll, so a failure lists just the dialogs seen in the last round.
        titles.clear();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<QtDialogWindow*>(top);
            if (dialog && dialog != window && dialog->isVisible()) {
                titles += dialog->Title() + ";";
                // Other dialogs may be open too; the message is the one that carries this label.
                if (dialog->findChild<QLabel*>("message.text") != nullptr) {
                    message = dialog;
                }
            }
        }
        return message != nullptr;
    }, 5000);
    // The outcome of the wait is judged here, where the titles found can be printed with the
    // failure.
    ASSERT_NE(message, nullptr) << titles;
    auto* text = message->findChild<QLabel*>("message.text");
    ASSERT_NE(text, nullptr);
    // The first line heads the message, the rest stands below it.
    EXPECT_EQ(text->text().toStdString(), "Принтер этикеток не настроен");
    std::string all;
    // The second part of the message may sit in a label of its own, so the texts of all of them
    // are searched together.
    for (QLabel* label : message->findChildren<QLabel*>()) {
        all += label->text().toStdString() + "\n";
    }
    EXPECT_NE(all.find("Откройте «Файл → Принтеры», выберите принтер этикеток и размер рулона, затем повторите."),
              std::string::npos)
        << all;
    message->Close();
    EXPECT_EQ(ozon_->requests, before);

    // Switching the connection clears the ticks.
    window_->Shipments().State().Connection = "yandex-market";
    // Connection and ticks are both set directly in the state, and Fill then draws from it; no
    // picker takes part.
    window_->Shipments().State().Selected.clear();
    window_->Fill();
    EXPECT_EQ(Text(window, "integrations.footer.status"), "");
    EXPECT_EQ(ById<UButton>(window, "integrations.shipments.kind"), nullptr) << "one kind only";
}

TEST_F(ShipmentsTabTest, FurtherKindsShowTheirOwnWordsAndIds) {
    Connect("ozon");
    QtDialogWindow* window = Open("ozon", "boxes");
    EXPECT_EQ(Caption(window, "integrations.shipments.refresh"), "Загрузить поставки");
    EXPECT_EQ(Caption(window, "integrations.shipments.kind"), "Короба FBO");
    // Boxes come without a choice of size, although the same service offers two sizes for
    // shipments.
    EXPECT_EQ(ById<UButton>(window, "integrations.shipments.size"), nullptr);
    Click(window, "integrations.shipments.refresh");
    ASSERT_TRUE(Shows(window, Row("ozon", "123:111,222") + ".id"));
    // Shows that the load went through Items with the chosen kind and not through Shipments.
    EXPECT_EQ(ozon_->lastKind, "boxes");
    EXPECT_EQ(Text(window, Row("ozon", "123:111,222") + ".id"), "123");
    EXPECT_EQ(Caption(window, "integrations.shipments.save"), "Сохранить этикетки коробов");
}

TEST_F(ShipmentsTabTest, SavingSuggestsAPlainNameAndKeepsTheLastFile) {
    Connect("yandex-market");
    QtDialogWindow* window = Open("yandex-market");
    Click(window, "integrations.shipments.refresh");
    ASSERT_TRUE(Shows(window, Row("yandex-market", "2001/51") + ".check"));
    Click(window, Row("yandex-market", "2001/51") + ".check");

    std::vector<std::string> suggested;
    // The panel's reply. The hook captures it by reference, so resetting it later turns the next
    // panel into a cancelled one.
    std::optional<std::string> answer = (Root() / "saved.png").string();
    // Takes the place of the save dialog. A coroutine lambda reaches its captures through the
    // lambda object, so the hook must stay set until its task has ended.
    ShipmentsTab::SavePanelForTesting() = [&](QWidget*, std::string title, std::string name,
                                              std::string extension) -> Task<std::optional<std::string>> {
        EXPECT_EQ(title, "Этикетки Я.Маркет");
        EXPECT_EQ(extension, "png");
        suggested.push_back(name);
        co_return answer;
    };
    Click(window, "integrations.shipments.save");
    // The tab shows only the file's name, not the folder it was saved to.
    ASSERT_TRUE(PumpUntil([&] { return Text(window, "integrations.shipments.saved") == "saved.png"; }, 8000));
    ASSERT_EQ(suggested.size(), 1u);
    // Finding the prefix at position 0 means that the name starts with it. The dot of "Я.Маркет"
    // is dropped from the file name, while the panel's title keeps it.
    EXPECT_EQ(std::filesystem::path(suggested[0]).filename().string().rfind("ЯМаркет — этикетки ", 0), 0u)
        << suggested[0];
    // The saved file holds the marketplace's label byte for byte.
    EXPECT_EQ(ReadText(Root() / "saved.png"), market_->sticker);
    EXPECT_EQ(Caption(window, "integrations.shipments.reveal"), "Показать в папке");

    // A cancelled panel keeps the last saved file.
    answer.reset();
    Click(window, "integrations.shipments.save");
    // The count reaches two as soon as the panel is asked, while the save is still under way;
    // waiting for the window to be idle makes the next check look at the final state.
    ASSERT_TRUE(PumpUntil([&] { return suggested.size() == 2 && !window_->Busy(); }, 8000));
    EXPECT_EQ(Text(window, "integrations.shipments.saved"), "saved.png");
}

TEST_F(ShipmentsTabTest, APrintShowsWhatWentAndPrintedCodesGoToTheShortageReport) {
    // A print server for this test alone. Its queue captures the output, and the route below names
    // the same queue, "Label". It is destroyed when the test body ends, so the waiting for prints
    // has to happen inside the body.
    test::PrivateCupsd cupsd;
    cupsd.AddQueue("Label", cupsd.CaptureUri());
    ShipmentsTab::RouteForTesting() = [] {
        return std::optional<DaduzPrinterRoute>(DaduzPrinterRoute{"Label", "Label", test::Example(), false});
    };
    Connect("ozon");
    QtDialogWindow* window = Open("ozon");
    Click(window, "integrations.shipments.refresh");
    ASSERT_TRUE(Shows(window, Row("ozon", "0001-1") + ".check"));
    Click(window, Row("ozon", "0001-1") + ".check");
    Click(window, "integrations.shipments.print");
    // The note appears only after the print has gone through the server, hence the longer limit.
    ASSERT_TRUE(PumpUntil([&] { return Text(window, "integrations.shipments.printed") != "(none)"; }, 20000));
    EXPECT_EQ(Text(window, "integrations.shipments.printed"), "✓ Передано принтеру: 1 из 1.");
    // Only the ticked row is requested, although the load brought three.
    EXPECT_EQ(ozon_->asked, (std::vector<std::string>{"0001-1"}));
    EXPECT_EQ(ozon_->lastSize, "standard");

    // The sticker's code is printed now: the same print is a shortage, for the owner to report.
    Click(window, "integrations.shipments.print");
    // The tick is still set, so the second click asks for the same label again.
    ASSERT_TRUE(PumpUntil([&] { return !shortages_.empty(); }, 20000));
    // One label needs one code, and the only one was used by the first print, so none is left.
    // Only the start of the text is compared.
    EXPECT_EQ(shortages_[0].rfind("Нужно 1 кодов, есть 0\n", 0), 0u) << shortages_[0];
    // The shortage is reported while the print task may still be running; the window has to become
    // idle before the test may end.
    ASSERT_TRUE(PumpUntil([&] { return !window_->Busy(); }, 5000));
    // Queue watches of the first print end with the scheduler.
    PumpUntil([] { return DirectPrintProgress::WatchesRunning() == 0; }, 20000);
}

}  // namespace
}  // namespace daduz
