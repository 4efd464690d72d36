#include "app/marking/HonestOrderWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <memory>
#include <string>

#include "codes/HonestCodeStore.h"
#include "codes/HonestOrders.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "marking/HonestOrderForm.h"
#include "marking/MarkingTestSupport.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

const std::string kInn = "7707083893";

// Both arguments are taken by value so that they live in the coroutine's frame after Order() or
// List() has returned. If the task throws, the flag stays false and the waiting test fails.
Task<void> Mark(Task<void> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

class HonestOrderWindowsTest : public testing::HonestTest {
  protected:
    void SetUp() override {
        HonestTest::SetUp();
        HonestCodeStore::InvalidateSnapshot();
        // The connection's last check knew its INN, as the integrations window stores it.
        IntegrationStatus status;
        status.Shop = "ООО Ромашка";
        status.Inn = kInn;
        // Stored under the same connection name that Order() and List() pass to the windows.
        IntegrationStatusStore::Default().Write("honest-sign", status);
        HonestCodeStore().SelectOrganisation(kInn);
        // The clock between polls: each pause is counted and passes at once.
        HonestOrderWindows::PauseForTesting() = [this](std::chrono::seconds span,
                                                       std::stop_token) -> Task<void> {
            waited_ += span;
            co_return;
        };
        w_ = std::make_unique<Windows>();
    }
    void TearDown() override {
        // The windows go first, while the hook is still set, so none of them can fall back to a
        // real pause. The hook is then cleared because it points to this fixture.
        w_.reset();
        HonestOrderWindows::PauseForTesting() = nullptr;
        HonestTest::TearDown();
    }
    std::shared_ptr<bool> Order() {
        auto done = std::make_shared<bool>(false);
        Start(Mark(HonestOrderWindows::ShowOrder(w_->builder, w_->owner, std::make_shared<HonestSignConnector>(),
                                                 Keys(), "honest-sign", [this] { ++changes_; }),
                   done));
        return done;
    }
    std::shared_ptr<bool> List() {
        auto done = std::make_shared<bool>(false);
        Start(Mark(HonestOrderWindows::ShowList(w_->builder, w_->owner, std::make_shared<HonestSignConnector>(),
                                                Keys(), "honest-sign"),
                   done));
        return done;
    }
    static size_t Posts() {
        size_t n = 0;
        // Each match adds 1. The path must be equal as a whole, so requests to longer paths under
        // it are not counted as orders.
        for (const JsonValue& entry : Log())
            n += IntegrationHttp::Text(entry.Find("path")) == "/api/v3/order";
        return n;
    }

    std::unique_ptr<Windows> w_;
    std::chrono::seconds waited_{0};
    int changes_ = 0;
};

TEST_F(HonestOrderWindowsTest, WrongInputIsShownAndNothingIsSent) {
    auto done = Order();
    QtDialogWindow* window = Windows::WaitShown("Заказ кодов маркировки");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width(), 540);
    auto* gtin = ById<UField>(window, "honest-order.gtin");
    auto* quantity = ById<UField>(window, "honest-order.quantity");
    auto* error = ById<UDaduz>(window, "honest-order.error");
    auto* go = ById<UButton>(window, "honest-order.go");
    ASSERT_TRUE(gtin && quantity && error && go);
    EXPECT_EQ(quantity->Text(), "100");
    EXPECT_FALSE(error->isVisible());

    // A valid GTIN, so that in the loop only the quantity can be at fault.
    gtin->SetText("4600000000008");
    // One below the range, one above it, and two texts that a lenient number parser might accept:
    // an inner space and a plus sign.
    const char* refused[] = {"0", "150001", "1 000", "+5"};
    for (const char* text : refused) {
        quantity->SetText(text);
        // The button may still be busy with the previous attempt; waiting makes each click start a
        // check of its own.
        ASSERT_TRUE(PumpUntil([&] { return !UiBuilder::Busy(*go); }, 3000));
        go->click();
        ASSERT_TRUE(PumpUntil([&] { return error->isVisible(); }, 3000)) << text;
        EXPECT_EQ(error->Text(), "Количество: от 1 до 150\u00A0000.") << text;
        EXPECT_TRUE(quantity->Invalid()) << text;
        // Hidden by hand, or the next round's wait would be met at once by this round's message.
        error->hide();
    }
    quantity->SetText("5");
    // Now the quantity is right and the GTIN too short, so the invalid mark must move: the
    // quantity loses the one left by the loop.
    gtin->SetText("123");
    ASSERT_TRUE(PumpUntil([&] { return !UiBuilder::Busy(*go); }, 3000));
    go->click();
    ASSERT_TRUE(PumpUntil([&] { return error->isVisible(); }, 3000));
    EXPECT_TRUE(gtin->Invalid());
    EXPECT_FALSE(quantity->Invalid());
    // Refused input reaches neither the station nor the journal.
    EXPECT_EQ(Posts(), 0u);
    EXPECT_TRUE(HonestOrders::Read().first.empty());

    ById<UButton>(window, "honest-order.cancel")->click();
    EXPECT_TRUE(PumpUntil([&] { return *done; }, 3000));
}

TEST_F(HonestOrderWindowsTest, AnOrderThatArrivesClosesTheDialogAndListsItsFile) {
    auto done = Order();
    QtDialogWindow* window = Windows::WaitShown("Заказ кодов маркировки");
    ASSERT_NE(window, nullptr);
    ById<UField>(window, "honest-order.gtin")->SetText("4600000000008");
    // Spaces around the number are dropped, unlike the inner space refused above: five codes
    // arrive in the store.
    ById<UField>(window, "honest-order.quantity")->SetText(" 5 ");
    ById<UButton>(window, "honest-order.go")->click();
    ASSERT_TRUE(PumpUntil([&] { return *done; }, 30000)) << "the dialog closes by itself";

    EXPECT_EQ(Posts(), 1u);
    // The second value tells an unreadable journal from an empty one, which the list alone could
    // not.
    const auto [orders, readable] = HonestOrders::Read();
    ASSERT_TRUE(readable);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].Gtin, "04600000000008") << "ordered with its leading 0";
    EXPECT_TRUE(HonestOrders::Done(orders[0]));
    EXPECT_GE(changes_, 1);
    // The pauses must add up to an even number of seconds: 2 + 2 passes, 3 would not. Zero passes
    // too, when no pause was needed.
    EXPECT_EQ(waited_.count() % 2, 0);
    const auto products = HonestCodeStore().Products();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].Free, 5);

    auto listed = List();
    QtDialogWindow* list = Windows::WaitShown("Заказы кодов маркировки");
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->minimumWidth(), 660);
    auto* state = ById<UDaduz>(list, "honest-orders.row.0.4");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Text(), "Получен");
    auto* file = ById<UDaduz>(list, "honest-orders.row.0.file");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Text(), "«" + HonestOrders::FileName(orders[0]) + "»");
    // A finished order has nothing left to fetch, so its row carries no button.
    EXPECT_EQ(ById<UButton>(list, HonestOrderForm::GetId(orders[0])), nullptr);
    ById<UButton>(list, "honest-orders.close")->click();
    EXPECT_TRUE(PumpUntil([&] { return *listed; }, 3000));
}

// The retry question, when one is open.
QtDialogWindow* Question() {
    // Told apart by its tag. The visibility check matters because a closed dialog can stay among
    // the top-level widgets until it is deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible() && d->Tag() == "honest-order-retry")
            return d;
    return nullptr;
}

TEST_F(HonestOrderWindowsTest, ClosingWhilePostingAsksNothingAndLeavesTheUnconfirmedOrder) {
    // Holds back the station's answer so that the window can be closed while the order is still
    // being posted.
    Server().Control(R"({"orderDelay": 3})");
    auto done = Order();
    QtDialogWindow* window = Windows::WaitShown("Заказ кодов маркировки");
    ASSERT_NE(window, nullptr);
    ById<UField>(window, "honest-order.gtin")->SetText("04600000000008");
    ById<UButton>(window, "honest-order.go")->click();
    // The journal holds the order while it is being posted.
    ASSERT_TRUE(PumpUntil([&] {
        const auto journal = HonestOrders::Read().first;
        // The entry is written before the station answers and carries a provisional id until then.
        return journal.size() == 1 && HonestOrders::PendingId(journal[0].Id);
    }, 20000));
    window->Close();
    ASSERT_TRUE(PumpUntil([&] { return *done; }, 3000));
    // Gives a late question or update the chance to appear; without these turns the checks below
    // could pass too early.
    for (int i = 0; i < 20; ++i)
        Pump();
    EXPECT_EQ(Question(), nullptr);
    const auto orders = HonestOrders::Read().first;
    ASSERT_EQ(orders.size(), 1u);
    // The station may have taken the order although no answer was seen, so the entry is kept and
    // not dropped as failed.
    EXPECT_TRUE(HonestOrders::PendingId(orders[0].Id)) << orders[0].Id;
    EXPECT_EQ(HonestOrders::StateText(orders[0]), "СУЗ не подтвердила результат заказа. Проверьте заказ в СУЗ перед повторным запросом.");
    EXPECT_EQ(changes_, 0) << "no update after the close";
}

TEST_F(HonestOrderWindowsTest, ARejectedOrderStopsPollingAndAsks) {
    // A rejected order stops the polling at once and asks; declining closes the dialog and
    // "Заказать" again would follow the same order, never post another.
    Server().Control(R"({"reject": "Нет в каталоге"})");
    auto done = Order();
    QtDialogWindow* window = Windows::WaitShown("Заказ кодов маркировки");
    ASSERT_NE(window, nullptr);
    ById<UField>(window, "honest-order.gtin")->SetText("04600000000008");
    ById<UButton>(window, "honest-order.go")->click();
    QtDialogWindow* question = nullptr;
    // The assignment inside the condition keeps the dialog that was found for use after the wait.
    ASSERT_TRUE(PumpUntil([&] { return (question = Question()) != nullptr; }, 20000));
    EXPECT_EQ(Posts(), 1u);
    EXPECT_EQ(waited_, std::chrono::seconds(0)) << "no pause after a rejection";
    UButton* retry = nullptr;
    for (UButton* button : question->findChildren<UButton*>())
        if (button->Daduz() == "Повторить")
            retry = button;
    ASSERT_NE(retry, nullptr);
    {
        // Known by its life, not its address: a new question may be made where the old one was.
        const QPointer<QtDialogWindow> asked(question);
        retry->click();
        // Just after the click the old question may still be open, and that must not count. A
        // question counts as new when the old one has been deleted, which empties the QPointer, or
        // when the one found is another object.
        ASSERT_TRUE(PumpUntil([&] { return Question() != nullptr && (!asked || Question() != asked.data()); }, 20000));
        EXPECT_EQ(Posts(), 1u) << "the same order is followed again";
        // Fetched again, because the earlier pointer may refer to a deleted dialog.
        question = Question();
    }
    // Closing the question counts as declining it.
    question->Close();
    EXPECT_TRUE(PumpUntil([&] { return *done; }, 3000)) << "declining closes the dialog";
}

TEST_F(HonestOrderWindowsTest, AListWithoutOrdersSaysSoAndAnUnfinishedOrderCanBeFetched) {
    HonestOrders::Order other;
    other.Id = "11111111-2222-3333-4444-555555555555";
    // Differs from the "honest-sign" that List() asks for, so the journal has an order while the
    // list shows none.
    other.Connection = "honest-sign~7";
    other.Gtin = "04600000000008";
    other.Quantity = 5;
    other.State = "PENDING";
    HonestOrders::SaveOrder(other, other.Id);

    auto listed = List();
    QtDialogWindow* list = Windows::WaitShown("Заказы кодов маркировки");
    ASSERT_NE(list, nullptr);
    auto* empty = ById<UDaduz>(list, "honest-orders.empty");
    ASSERT_NE(empty, nullptr) << "orders of other connections never appear";
    EXPECT_EQ(empty->Text(), "Заказов пока нет. Нажмите «Заказать коды».");
    ById<UButton>(list, "honest-orders.close")->click();
    ASSERT_TRUE(PumpUntil([&] { return *listed; }, 3000));

    // A station order with no codes yet: "Получить" asks the station; the stand-in does not
    // know the id, so the question comes and declining it leaves the order in the journal.
    other.Connection = "honest-sign";
    // Saved under the same id, so it replaces the first entry, and the journal still holds one
    // order at the end.
    HonestOrders::SaveOrder(other, other.Id);
    listed = List();
    list = Windows::WaitShown("Заказы кодов маркировки");
    ASSERT_NE(list, nullptr);
    // The button's name ends in the first eight characters of the order's id.
    auto* get = ById<UButton>(list, "honest-orders.get.11111111");
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get->Daduz(), "Получить");
    get->click();
    QtDialogWindow* question = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible() && d->Tag() == "honest-order-retry")
                question = d;
        return question != nullptr;
    }, 30000));
    question->Close();
    Pump();
    EXPECT_EQ(HonestOrders::Read().first.size(), 1u);
    // The list stayed open behind the question, so its task ends only with its own close.
    ById<UButton>(list, "honest-orders.close")->click();
    EXPECT_TRUE(PumpUntil([&] { return *listed; }, 3000));
}

}  // namespace
}  // namespace daduz
