// The print screen's shipments in the real program: a Wildberries shop connected in the
// profile, its shipments loaded from the marketplaces' stand-in, chosen in the source
// picker by the keyboard, and printed on a private CUPS scheduler's TSPL capture queue;
// the rows turn "● Отправлено" and the shop's list is kept in its cache file. Stepwise, the
// queue's window sends the shipments one at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"
#include "app/net/MarketServer.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"
#include "print/SheetCaptures.h"
#include "print/runs/PrinterSettingsStore.h"

namespace daduz::testing {
namespace {

constexpr const char* kMain = "^Daduz Dorvane$";
constexpr const char* kScreen = "^Печать$";
// The integrations window on its shipments tab.
constexpr const char* kShipments = "^Этикетки отправлений$";

class ShipQueueDisplayTest : public ProgramDisplayTest {
  protected:
    // The program over the stand-in with the sample label, its print screen open; none
    // (the failure recorded) when a step did not come.
    std::unique_ptr<Process> PrintScreen(const test::MarketServer& server) {
        const std::string label = temp_ + "/sample-label.qx";
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/sample-label.qx", label);
        auto program =
            std::make_unique<Process>(ProgramWithHosts(server.HostsFile(), server.CaPem()),
                                      std::vector<std::string>{label}, Output("program"));
        if (!program->WaitFor("ready\n", 60s) || !WindowOf(*program, kMain) ||
            !PressUntil(
                *program, kMain, "ctrl+shift+p", [&] { return !Named(*program, kScreen).empty(); },
                20s)) {
            ADD_FAILURE() << "no print screen: " << program->Err();
            return nullptr;
        }
        return program;
    }
    // A dropdown opened and a choice made by the keys: Down `steps` times and Return, until
    // `chosen` shows. Where the menu's highlight starts is the toolkit's: each try opens it
    // again and goes one step further, the keys going again only while nothing changed.
    bool Choose(const Process& program, const std::string& button, int steps,
                const std::string& chosen) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (ShowsNow(program, chosen))
                return true;
            if (!ClickOn(program, "push button", button) ||
                !Until([&] { return PopupShows(program); }, 20s))
                continue;
            std::vector<std::string> keys{"xdotool", "key", "--delay", "150"};
            for (int i = 0; i < steps + attempt; ++i)
                keys.push_back("Down");
            keys.push_back("Return");
            Tool(keys);
            if (Until([&] { return ShowsNow(program, chosen); }, 10s))
                return true;
            if (!ShowsNow(program, button))
                return false;  // another choice was made
        }
        return false;
    }
    // Both shipments' pills read sent.
    bool BothSent(const Process& program) {
        const std::string texts = ScreenTexts(program);
        const size_t at = texts.find("● Отправлено");
        return at != std::string::npos && texts.find("● Отправлено", at + 1) != std::string::npos;
    }
    // The window manager, the scheduler, the stand-in and the program on a shop's shipments.
    struct Shop {
        std::unique_ptr<Process> Manager;
        test::PrivateCupsd Cupsd;
        test::MarketServer Server;
        std::string Capture;
        std::unique_ptr<Process> Program;
    };
    std::unique_ptr<Shop> OpenShop() {
        auto shop = std::make_unique<Shop>();
        shop->Manager = WindowManager();
        if (!shop->Manager || !SessionBus()) {
            ADD_FAILURE() << "no window manager or session bus";
            return nullptr;
        }
        shop->Program = ShopScreen(shop->Cupsd, shop->Server, shop->Capture);
        return shop->Program ? std::move(shop) : nullptr;
    }
    // A Wildberries shop connected over the stand-in, the program on its shipments (every
    // one ready to ship) with the scheduler's label queue as the queue's printer; none (the
    // failure recorded) when a step did not come.
    std::unique_ptr<Process> ShopScreen(test::PrivateCupsd& cupsd, const test::MarketServer& server,
                                        std::string& capture) {
        capture =
            cupsd.AddCaptureQueue("Label", std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd");
        DaduzPrinterProfile profile = test::Example();
        profile.DaduzWidthMm = 58;
        profile.DaduzHeightMm = 40;
        const PrinterSettingsStore store(root_ + "/runtime/profile/printer-settings.json");
        store.Update("Label", profile);
        store.SetDaduzPrinter("Label");
        std::string token =
            Tool({"/usr/bin/jq", "-r", ".wildberries.workToken", test::MarketServer::Catalogue()})
                .value_or("");
        while (!token.empty() && token.back() == '\n')
            token.pop_back();
        const std::string tool = DADUZ_BUILD_DIR "/examples/daduz-integrations";
        if (token.empty() || !Tool({tool, "status", "set", "wildberries", "--shop", "Лавка"}) ||
            !Tool({tool, "keys", "save", "wildberries", "token=" + token})) {
            ADD_FAILURE() << "no shop connected";
            return nullptr;
        }
        std::unique_ptr<Process> program = PrintScreen(server);
        if (!program)
            return nullptr;
        // "Открытых вкладок", then the shop: the heading between them is not a step.
        if (!Choose(*program, "Открытых вкладок", 2, "Отгрузка сегодня")) {
            ADD_FAILURE() << ScreenTexts(*program);
            return nullptr;
        }
        EXPECT_TRUE(Shows(*program, "обновлено в ")) << last_ << program->Err();
        // The stand-in's shipments are not due today: every one ready to ship.
        if (!Choose(*program, "Отгрузка сегодня", 3, "Все, готовые к отгрузке") ||
            !Shows(*program, "Отмечено: 2 из 2 · всего 2 шт.")) {
            ADD_FAILURE() << ScreenTexts(*program);
            return nullptr;
        }
        EXPECT_TRUE(Shows(*program, "Отправление 1 из 2")) << last_;
        EXPECT_TRUE(Shows(*program, "Этикетка площадки печатается без изменений")) << last_;
        EXPECT_TRUE(Shows(*program, "image | Этикетка 11")) << "the sticker previewed: " << last_;
        // The queue's printer: the scheduler's label queue, its only one.
        if (!ShowsNow(*program, "этикетки, готов") &&
            !Choose(*program, "Выберите принтер", 2, "этикетки, готов")) {
            ADD_FAILURE() << ScreenTexts(*program);
            return nullptr;
        }
        return program;
    }
};

TEST_F(ShipQueueDisplayTest, AShopsShipmentsPrintTheirLabelsAndTurnSent) {
    std::unique_ptr<Shop> shop = OpenShop();
    ASSERT_TRUE(shop);
    Process& program = *shop->Program;
    const std::string& capture = shop->Capture;

    bool started = false;
    for (int i = 0; i < 3 && !started; ++i)
        started = ClickOn(program, "push button", "Печатать 2 этикетки") &&
                  Until([&] { return !test::JobsInOrder(capture, 1, 0ms).empty(); }, 30s);
    ASSERT_TRUE(started) << ScreenTexts(program) << program.Err();
    const auto jobs = test::JobsInOrder(capture, 1);
    ASSERT_EQ(jobs.size(), 1u);
    size_t labels = 0;
    for (size_t at = 0; (at = jobs[0].first.find("PRINT ", at)) != std::string::npos; ++at)
        ++labels;
    EXPECT_EQ(labels, 2u) << "one label a shipment";
    ASSERT_TRUE(Until([&] { return BothSent(program); }, 30s)) << ScreenTexts(program);

    const std::string cache = root_ + "/runtime/profile/integration-cache";
    std::string file;
    for (const auto& entry : fs::directory_iterator(cache))
        file = entry.path();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Tool({"/usr/bin/jq", ".shipments | length", file}).value_or(""), "2\n");
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// Stepwise: the first shipment prints at once, the queue's stepwise window sends the second
// on its default button, each shipment its own job, and both turn sent.
TEST_F(ShipQueueDisplayTest, StepwiseTheWindowSendsOneShipmentAtATime) {
    std::unique_ptr<Shop> shop = OpenShop();
    ASSERT_TRUE(shop);
    Process& program = *shop->Program;
    const std::string& capture = shop->Capture;
    constexpr const char* kStepwise = "^Поочерёдная печать$";

    ASSERT_TRUE(ClickOn(program, "check box", "Поочерёдная печать")) << ScreenTexts(program);
    bool started = false;
    for (int i = 0; i < 3 && !started; ++i)
        started = ClickOn(program, "push button", "Печатать 2 этикетки") &&
                  Until([&] { return !test::JobsInOrder(capture, 1, 0ms).empty(); }, 30s);
    ASSERT_TRUE(started) << ScreenTexts(program) << program.Err();
    ASSERT_TRUE(Until([&] { return !Named(program, kStepwise).empty(); }, 30s))
        << ScreenTexts(program) << Windows();
    ASSERT_TRUE(Shows(program, "Следующий")) << last_;
    EXPECT_EQ(test::JobsInOrder(capture, 2, 2s).size(), 1u) << "the second waits for the window";
    // Keys, not clicks: the window may still be placed by the window manager. Return is the
    // window's default button.
    ASSERT_TRUE(PressUntil(program, kStepwise, "Return",
                           [&] {
                               return test::JobsInOrder(capture, 2, 0ms).size() == 2 ||
                                      ShowsNow(program, "Готово");
                           },
                           30s))
        << ScreenTexts(program) << program.Err();
    const auto jobs = test::JobsInOrder(capture, 2, 60s);
    ASSERT_EQ(jobs.size(), 2u) << ScreenTexts(program);
    for (const auto& job : jobs) {
        size_t labels = 0;
        for (size_t at = 0; (at = job.first.find("PRINT ", at)) != std::string::npos; ++at)
            ++labels;
        EXPECT_EQ(labels, 1u) << "one shipment a job";
    }
    ASSERT_TRUE(Shows(program, "Готово")) << last_;
    ASSERT_TRUE(PressUntil(program, kStepwise, "Return",
                           [&] { return Named(program, kStepwise).empty(); }, 15s))
        << Windows();
    ASSERT_TRUE(Until([&] { return BothSent(program); }, 30s)) << ScreenTexts(program);
    EXPECT_EQ(test::JobsInOrder(capture, 3, 2s).size(), 2u);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// An Ozon shop's "Короба поставок FBO" entry leaves the queue's source as it was and opens
// the integrations window on its shipments tab, that shop's FBO boxes.
TEST_F(ShipQueueDisplayTest, AnOzonShopsBoxesOpenTheIntegrationsWindow) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    test::MarketServer server;
    const std::string tool = DADUZ_BUILD_DIR "/examples/daduz-integrations";
    ASSERT_TRUE(Tool({tool, "status", "set", "ozon", "--shop", "Тест"}));
    ASSERT_TRUE(Tool({tool, "keys", "save", "ozon", "clientId=123", "apiKey=test-key"}));
    std::unique_ptr<Process> made = PrintScreen(server);
    ASSERT_TRUE(made);
    Process& program = *made;
    // "Открытых вкладок", the shop's shipments, then its boxes (the heading is not a step).
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        if (!ClickOn(program, "push button", "Открытых вкладок") ||
            !Until([&] { return PopupShows(program); }, 20s))
            continue;
        Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Down", "Return"});
        opened = Until([&] { return !Named(program, kShipments).empty(); }, 20s);
    }
    ASSERT_TRUE(opened) << ScreenTexts(program);
    EXPECT_TRUE(Shows(program, "Короба поставок FBO")) << last_;
    EXPECT_TRUE(ShowsNow(program, "push button | Открытых вкладок")) << "the queue's source stays";
    ASSERT_TRUE(CloseByKey(program, kShipments, "alt+F4"));
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
