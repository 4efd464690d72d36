// The shipment screen offscreen: a shop's saved list in the print screen, its switches,
// the preview's navigation, "Выделить все", and the banner of a failed load beside or
// without the saved list.
#include "app/queue/ShipScreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/queue/PrintMode.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "integrations/base/IntegrationsTestSupport.h"
#include "print/runs/PrintTargetMemory.h"
#include "queue/ShipmentList.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

const std::string kShop = "wildberries";

// The id runs through the other fields: "A" gives the title "Товар A" and the article "A-A".
// Whatever else a shipment holds keeps its default, and the summaries below count such a shipment
// as one piece.
IntegrationShipment Shipment(const std::string& id) {
    IntegrationShipment shipment;
    shipment.Id = id;
    shipment.Title = "Товар " + id;
    shipment.Articles = "A-" + id;
    return shipment;
}

// The print mode and the shipment screen point at each other: the screen's host holds a raw
// pointer to the mode, and two of the mode's callbacks hold a raw pointer to the screen. So SetUp
// makes the mode first and adds the callbacks once the screen exists, and TearDown takes this
// apart in the opposite order.
class ShipScreenTest : public testing::IntegrationsHome {
  protected:
    void SetUp() override {
        IntegrationsHome::SetUp();
        IntegrationStatus status;
        // This name ends up in the source picker's title, "Отправления Wildberries · Лавка".
        status.Shop = "Лавка";
        IntegrationStatusStore::Default().Write(kShop, status);
        w_.owner.resize(1200, 800);
        Pump();
        PrintModeHost host;
        host.Builder = &w_.builder;
        host.Main = &w_.owner;
        host.LabelOpen = [] { return true; };
        host.Tabs = [] {
            return std::vector<std::pair<std::string, std::shared_ptr<const JsonValue>>>{};
        };
        // The message inside an exception_ptr can be read only by rethrowing it. A failure the
        // mode reports here fails the running test instead of passing unnoticed.
        host.Error = [](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
        };
        // Reads the field at the time of the call, so a test may fill targets_ after SetUp as long
        // as it does so before the screen opens. Left empty, there is no label printer to choose.
        host.Targets = [this] { return targets_; };
        mode_ = std::make_unique<PrintMode>(std::move(host));
        ShipScreen::Host ships;
        ships.Builder = &w_.builder;
        ships.Mode = mode_.get();
        ships.Shops = [] { return std::vector<std::string>{kShop}; };
        ShipPrint::Host print;
        print.Targets = [] { return std::vector<PrintTarget>(); };
        screen_ = std::make_unique<ShipScreen>(std::move(ships), std::move(print));
        // The callbacks below capture this plain pointer, so they are valid only as long as
        // screen_ holds the same object.
        ShipScreen* made = screen_.get();
        mode_->BuildShipments = [made] { return made->Build(); };
        mode_->ShipSources = [made] { return made->Sources(); };
    }
    void TearDown() override {
        // Toggle works both ways: without the On() check it would open the screen of a test that
        // never opened it.
        if (mode_ && mode_->On())
            mode_->Toggle();
        Pump();
        // The callback goes before the screen it points to, and the screen goes before the mode
        // its host points to.
        mode_->BuildShipments = nullptr;
        screen_.reset();
        mode_.reset();
        IntegrationsHome::TearDown();
    }
    // Opens print mode, waits for its window by title, and only then switches the source to the
    // shop and rebuilds the queue. The tests check the returned pointer themselves before they
    // look at the contents.
    QtDialogWindow* Open() {
        mode_->Toggle();
        QtDialogWindow* screen = Windows::WaitShown("Печать");
        mode_->State().source = "ship:" + kShop;
        mode_->BuildQueue();
        Pump();
        return screen;
    }
    // The text of the kit's label or caption with this id, "(none)" without one.
    std::string TextOf(const std::string& id) {
        // The cast gives null for a screen of another window type, and a null at any step ends in
        // "(none)". A missing label thus fails a comparison with a readable value instead of a
        // crash.
        QtDialogWindow* screen =
            mode_->Screen() ? dynamic_cast<QtDialogWindow*>(mode_->Screen()) : nullptr;
        auto* label = screen ? ById<UDaduz>(screen, id) : nullptr;
        return label ? label->Text() : "(none)";
    }
    // Looks the button up afresh at each call, so a test need not hold a pointer across a rebuild
    // of the queue.
    UButton* Button(const std::string& id) {
        QtDialogWindow* screen =
            mode_->Screen() ? dynamic_cast<QtDialogWindow*>(mode_->Screen()) : nullptr;
        return screen ? ById<UButton>(screen, id) : nullptr;
    }
    // Whether a token text on the screen holds `part`.
    bool Showing(const std::string& part) {
        if (!mode_->Screen())
            return false;
        // The search goes through the nested children too, and a part of the text is enough for a
        // match.
        for (const TokenText* text : mode_->Screen()->findChildren<TokenText*>())
            if (text->Text().find(part) != std::string::npos)
                return true;
        return false;
    }
    void Press(const std::string& id) {
        UButton* button = Button(id);
        // A failed ASSERT leaves Press but not the test that called it, so the test goes on to its
        // next check.
        ASSERT_NE(button, nullptr) << id;
        button->click();
        Pump();
    }
    // Builds the switch's id with the same prefix, ship id and shortening functions as the
    // program, so the test does not write out a shortened id.
    std::string OnId(const std::string& id) {
        return std::string(ShipScreen::kPrefix) + "on." +
               WindowKit::Short(ShipmentList::ShipId(kShop, id));
    }

    // Declared first and so destroyed last: the mode and the screen keep pointers to its builder
    // and owner window.
    Windows w_;
    std::vector<PrintTarget> targets_;
    std::unique_ptr<PrintMode> mode_;
    std::unique_ptr<ShipScreen> screen_;
};

TEST_F(ShipScreenTest, TheSwitchesTheNavigationAndSelectAll) {
    // Kept before the screen opens, so the first build of the shop's queue already has three
    // shipments.
    screen_->State().Lists.ShipKeep(kShop, {Shipment("A"), Shipment("B"), Shipment("C")});
    ASSERT_NE(Open(), nullptr);
    // Shipments start out marked: three of one piece each give 3 of 3 and 3 pieces.
    EXPECT_EQ(TextOf("editor.print.queue.ship.summary"), "Отмечено: 3 из 3 · всего 3 шт.");
    EXPECT_EQ(TextOf("editor.print.queue.ship.position"), "Отправление 1 из 3");
    ASSERT_NE(Button("editor.print.queue.go"), nullptr);
    EXPECT_FALSE(Button("editor.print.queue.go")->isEnabled()) << "no label printer";
    EXPECT_EQ(Button("editor.print.queue.go")->toolTip().toStdString(),
              "Выберите принтер этикеток под просмотром");
    // Without a label printer the preview has no picture: the marketplace's text.
    EXPECT_TRUE(
        PumpUntil([&] { return Showing("Площадка не передала этикетку отправления"); }, 5000));

    // Moves the preview from A to B, which makes B the shipment whose switch is pressed next.
    Press("editor.print.queue.ship.next");
    EXPECT_TRUE(PumpUntil(
        [&] { return TextOf("editor.print.queue.ship.position") == "Отправление 2 из 3"; }, 5000))
        << TextOf("editor.print.queue.ship.position");
    // The previewed shipment's own switch: it stays previewed, but does not print.
    Press(OnId("B"));
    EXPECT_TRUE(PumpUntil(
        [&] { return TextOf("editor.print.queue.ship.position") == "Отправление не печатается"; },
        5000))
        << TextOf("editor.print.queue.ship.position");
    // Switching B off takes the count from 3 to 2 but leaves the preview where it was. The
    // position text gives up its number because B no longer has a place among the printed ones.
    EXPECT_EQ(screen_->State().Previewed, "B");
    EXPECT_EQ(TextOf("editor.print.queue.ship.marked"), "· отмечено 2 из 3");

    // Some off: all on; all on: all off.
    Press("editor.print.queue.ship.all");
    // The same button does the opposite on the next press, so the test waits for 3 of 3 first. The
    // two presses go from 2 to 3 and from 3 to 0.
    EXPECT_TRUE(PumpUntil(
        [&] { return TextOf("editor.print.queue.ship.marked") == "· отмечено 3 из 3"; }, 5000));
    Press("editor.print.queue.ship.all");
    EXPECT_TRUE(PumpUntil(
        [&] { return TextOf("editor.print.queue.ship.marked") == "· отмечено 0 из 3"; }, 5000));
    // With nothing marked at all the text is shorter than the one for a single shipment switched
    // off.
    EXPECT_EQ(TextOf("editor.print.queue.ship.position"), "Не печатается");
    EXPECT_EQ(Button("editor.print.queue.go")->Daduz(), "Печатать 0 этикеток");
}

TEST_F(ShipScreenTest, AShopWithoutAListLoadsOnceAndShowsWhyItFailed) {
    // No key is stored: the automatic load fails at once with the connector's title.
    ASSERT_NE(Open(), nullptr);
    const std::string missing =
        "Ключ Wildberries не найден. Подключите магазин заново в «Интеграциях».";
    ASSERT_TRUE(PumpUntil([&] { return Showing(missing); }, 5000));
    // Checked only after the error is on the screen, when the banner is known to be complete.
    EXPECT_FALSE(Showing("Показан сохранённый список")) << "there is none";
    EXPECT_EQ(TextOf("editor.print.queue.ship.empty"),
              "Список не загружен. Нажмите «Обновить список»");
    ASSERT_NE(Button("editor.print.queue.ship.connections"), nullptr);
    // A failed load is not repeated by the screen: the error stays until the user refreshes.
    screen_->State().Load.SetError(kShop, "другая ошибка");
    mode_->BuildQueue();
    Pump();
    EXPECT_TRUE(Showing("другая ошибка"));

    // With a saved list the banner says it is shown.
    screen_->State().Lists.ShipKeep(kShop, {Shipment("A")});
    mode_->BuildQueue();
    Pump();
    EXPECT_TRUE(Showing("другая ошибка Показан сохранённый список."));
    EXPECT_EQ(TextOf("editor.print.queue.ship.summary"), "Отмечено: 1 из 1 · всего 1 шт.");
}

// The queue printer is picked when the first screen is built; a shop's screen opened later
// takes the printer remembered for the shop's label size, and a choice by hand holds for it.
TEST_F(ShipScreenTest, AShopsScreenTakesThePrinterRememberedForItsLabelSize) {
    // One name serves as both queue and display name, so the name stored below and the one
    // QueuePrinter returns are the same string.
    for (const char* queue : {"Small", "Big"}) {
        PrintTarget target;
        target.Printer.Queue = queue;
        target.Printer.DisplayName = queue;
        target.Direct = true;
        targets_.push_back(target);
    }
    // The memory is keyed by label size, not by shop. The two sizes must be those the shops'
    // labels have, 58 × 40 for Wildberries and 75 × 120 for Ozon.
    PrintTargetMemory::Store(PrintTargetMemory::SizeKey(58, 40), "Small");
    PrintTargetMemory::Store(PrintTargetMemory::SizeKey(75, 120), "Big");
    IntegrationStatus ozon;
    ozon.Shop = "Чайная";
    IntegrationStatusStore::Default().Write("ozon", ozon);
    screen_->State().Lists.ShipKeep("ozon", {Shipment("A")});
    screen_->State().Lists.ShipKeep(kShop, {Shipment("B")});

    mode_->Toggle();
    ASSERT_NE(Windows::WaitShown("Печать"), nullptr);
    // The source is set directly, so Ozon's list opens although the host's Shops names only
    // Wildberries.
    mode_->State().source = "ship:ozon";
    mode_->BuildQueue();
    Pump();
    EXPECT_EQ(mode_->QueuePrinter(), "Big") << "75 × 120 for Ozon";

    // The screen stays open and only the source changes, from a 75 × 120 shop to a 58 × 40 one, so
    // the printer has to follow the new size.
    mode_->State().source = "ship:" + kShop;
    mode_->BuildQueue();
    Pump();
    EXPECT_EQ(mode_->QueuePrinter(), "Small") << "58 × 40 for Wildberries";
    ASSERT_NE(Button("editor.print.queue.go"), nullptr);
    EXPECT_TRUE(Button("editor.print.queue.go")->isEnabled()) << "its label printer chosen";

    // Another printer chosen by hand stays over rebuilds of the same size.
    mode_->ChoosePrinter("Big");
    Pump();
    mode_->BuildQueue();
    Pump();
    EXPECT_EQ(mode_->QueuePrinter(), "Big");
    // A size with nothing remembered keeps the printer.
    PrintTargetMemory::Store(PrintTargetMemory::SizeKey(75, 120), std::nullopt);
    mode_->State().source = "ship:ozon";
    mode_->BuildQueue();
    Pump();
    EXPECT_EQ(mode_->QueuePrinter(), "Big");
}

TEST_F(ShipScreenTest, TheSourcePickerOffersTheShop) {
    const std::vector<std::pair<std::string, std::string>> sources = screen_->Sources();
    ASSERT_EQ(sources.size(), 1u);
    // The part before the colon tells the kind of list and the part after it the shop, the same
    // form Open() writes into the mode's source.
    EXPECT_EQ(sources[0].first, "ship:wildberries");
    EXPECT_EQ(sources[0].second, "Отправления Wildberries · Лавка");
    IntegrationStatus ozon;
    // U+202E makes the text after it display right to left, so a shop name could rearrange the
    // title around it. It is replaced one for one, not dropped, and the space after it stays.
    ozon.Shop = "Чайная\u202e лавка";
    IntegrationStatusStore::Default().Write("ozon", ozon);
    ShipScreen::Host ships;
    ships.Builder = &w_.builder;
    ships.Mode = mode_.get();
    ships.Shops = [] { return std::vector<std::string>{"ozon"}; };
    // Never wired into the mode's callbacks: it is made only to be asked for its sources, for
    // which an empty print host is enough.
    ShipScreen other(std::move(ships), ShipPrint::Host{});
    const std::vector<std::pair<std::string, std::string>> both = other.Sources();
    // Wildberries gives one source, Ozon two: its shipments first, then the boxes of its FBO
    // supplies.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], std::make_pair(std::string("ship:ozon"),
                                      std::string("Отправления Ozon · Чайная\uFFFD лавка")))
        << "a bidirectional override from the server shown as U+FFFD";
    EXPECT_EQ(both[1],
              std::make_pair(std::string("boxes:ozon"),
                             std::string("Короба поставок FBO · Ozon · Чайная\uFFFD лавка")));
}

}  // namespace
}  // namespace daduz
