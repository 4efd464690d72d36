#include "app/integrations/IntegrationsWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/base/Sha256.h"
#include "integrations/base/IntegrationSecrets.h"
#include "integrations/base/IntegrationsTestSupport.h"
#include "integrations/registry/Integrations.h"
#include "marking/HonestSignConnector.h"
#include "ui/model/layout/ListColumns.h"
#include "ui/qt/controls/DataTableViewport.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing::StandInConnector;
using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

// Turns the end of a task into a flag that a test can poll. The coroutine keeps its own share of
// the flag, so it can still set it after the fixture has moved on to a new one for a second
// window.
Task<void> Mark(Task<void> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

// Holds one window at a time, together with the flag for its closing and the keys passed to the
// connect hook.
class IntegrationsWindowTest : public testing::IntegrationsHome {
  protected:
    void SetUp() override {
        IntegrationsHome::SetUp();
        ::setenv("TZ", "Europe/Moscow", 1);
        Integrations::ReplaceForTesting({std::make_shared<StandInConnector>("ozon", "Ozon"),
                                         std::make_shared<StandInConnector>("wildberries", "Wildberries"),
                                         std::make_shared<StandInConnector>("yandex-market", "Я.Маркет"),
                                         std::make_shared<HonestSignConnector>()});
        // The hook finishes at once and writes no status. After it runs, the service still counts
        // as unconnected until the test writes one.
        IntegrationsWindow::ConnectForTesting() = [this](IntegrationsWindow&,
                                                         std::shared_ptr<IntegrationConnector> c) -> Task<void> {
            connected_.push_back(c->Key());
            co_return;
        };
        w_ = std::make_unique<Windows>();
    }
    void TearDown() override {
        // The window was built over the builder and owner inside w_, so it goes first.
        window_.reset();
        w_.reset();
        // The hook captures this fixture and must not outlive it.
        IntegrationsWindow::ConnectForTesting() = nullptr;
        Integrations::ReplaceForTesting({});
        ::unsetenv("TZ");
        IntegrationsHome::TearDown();
    }
    // Callers check the result for null before using it. Each call replaces window_ and closed_,
    // so a test that opens twice first waits for the earlier window to close.
    QtDialogWindow* Open() {
        window_ = std::make_unique<IntegrationsWindow>(w_->builder, IntegrationStatusStore::Default(), nullptr);
        closed_ = std::make_shared<bool>(false);
        Start(Mark(window_->Open(w_->owner), closed_));
        return Windows::WaitShown("Интеграции");
    }
    // Without an expiry text, ExpiresAt keeps its default, which a row shows as connected with no
    // date.
    static IntegrationStatus Status(std::string shop, const char* expires = nullptr, bool test = false) {
        IntegrationStatus status;
        status.Shop = std::move(shop);
        if (expires)
            status.ExpiresAt = DateTimeOffset::Parse(expires);
        status.Test = test;
        return status;
    }
    // A missing label gives "(none)", so a comparison fails with a readable value instead of
    // dereferencing null, and a missing label can be told from an empty one.
    static std::string Text(QWidget* root, const std::string& id) {
        auto* label = ById<UDaduz>(root, id);
        return label ? label->Text() : "(none)";
    }
    // Compares the file by content, so two equal digests mean that the stored statuses are the
    // same bytes.
    static std::string Digest(const std::string& path) {
        return Sha256::Hex(ReadText(path));
    }
    // Waits until the button can really be pressed. A timeout ends only this helper, since a fatal
    // gtest assertion returns from the function it stands in; the test body goes on.
    void Click(QWidget* root, const std::string& id) {
        // A fill may replace the button meanwhile: look it up again each time.
        UButton* button = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            button = ById<UButton>(root, id);
            return button && button->isVisibleTo(root) && button->isEnabled() && !UiBuilder::Busy(*button);
        }, 3000)) << id;
        button->click();
    }

    // Declared before window_, so that even plain member destruction, which runs in reverse order,
    // takes the window down first.
    std::unique_ptr<Windows> w_;
    std::unique_ptr<IntegrationsWindow> window_;
    std::shared_ptr<bool> closed_;
    // Keys in the order in which the window asked to connect them.
    std::vector<std::string> connected_;
};

TEST_F(IntegrationsWindowTest, WithoutConnectionsEveryServiceReadsNotConnected) {
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->minimumWidth(), 1100);
    EXPECT_EQ(window->minimumHeight(), 520);
    for (const char* key : {"ozon", "wildberries", "yandex-market", "honest-sign"}) {
        const std::string stem = std::string("integrations.service.") + key;
        EXPECT_EQ(Text(window, stem + ".state"), "Не подключено") << key;
        // A check needs a connection, so the button is not built at all here, rather than built
        // and disabled.
        EXPECT_EQ(ById<UButton>(window, stem + ".check"), nullptr) << key;
        ASSERT_NE(ById<UButton>(window, stem + ".setup"), nullptr) << key;
        EXPECT_EQ(ById<UButton>(window, stem + ".setup")->Daduz(), "Подключить") << key;
        EXPECT_EQ(ById<UButton>(window, stem + ".problem.setup"), nullptr) << key;
        // The company label does exist for an unconnected service; it is only hidden.
        EXPECT_FALSE(ById<UDaduz>(window, stem + ".company")->isVisibleTo(window)) << key;
    }
    // The order link belongs to a connected marking service; the next test writes that status and
    // clicks it.
    EXPECT_EQ(ById<UButton>(window, "integrations.service.honest-sign.order"), nullptr);
    EXPECT_EQ(Text(window, "integrations.services.note"),
              "Доступ только для чтения. Ключи хранятся только на этом компьютере.");
    // The note's text starts where the list's frame does, 20 in, and Tab never stops on
    // a header's column divider.
    auto* note = ById<UDaduz>(window, "integrations.services.note");
    auto* scroll = window->findChild<QWidget*>("integrations.scroll");
    ASSERT_TRUE(note && scroll);
    Pump();
    // The inner rectangle is measured instead of the widget's edge, so padding inside the label
    // counts. Both points are mapped to the window, because the two widgets have different
    // parents.
    EXPECT_EQ(note->mapTo(window, note->contentsRect().topLeft()).x(),
              scroll->parentWidget()->mapTo(window, QPoint(0, 0)).x());
    EXPECT_GE(note->mapTo(window, note->contentsRect().topLeft()).x(), 20);
    // The handles have no meta-object of their own: found by their type.
    int handles = 0;
    for (QWidget* each : window->findChildren<QWidget*>())
        if (dynamic_cast<DataColumnResize*>(each)) {
            ++handles;
            EXPECT_FALSE(each->focusPolicy() & Qt::TabFocus) << each->objectName().toStdString();
        }
    // Without this count, a list that built no handles would pass the loop above without checking
    // anything.
    EXPECT_GT(handles, 0);

    // "＋ Подключить магазин" connects the service itself, then a further cabinet of it.
    Click(window, "integrations.services.more");
    ASSERT_TRUE(PumpUntil([&] { return connected_.size() == 1; }, 3000));
    EXPECT_EQ(connected_[0], "ozon");
    // Stands for a finished connection. With "ozon" taken, the same button has to ask for a key of
    // the form "ozon~" plus a suffix.
    IntegrationStatusStore::Default().Write("ozon", Status("Лавка"));
    Click(window, "integrations.services.more");
    ASSERT_TRUE(PumpUntil([&] { return connected_.size() == 2; }, 3000));
    EXPECT_TRUE(connected_[1].starts_with("ozon~")) << connected_[1];
    // The generated key must also be one that the status store accepts.
    EXPECT_TRUE(IntegrationStatusStore::Known(connected_[1])) << connected_[1];
    Click(window, "integrations.services.done");
    EXPECT_TRUE(PumpUntil([&] { return *closed_; }, 3000));
}

TEST_F(IntegrationsWindowTest, RowsShowStatesAndOutsideTextsPlain) {
    // The direction override and the line break each become U+FFFD in the title, while the markup
    // stays as literal characters.
    IntegrationStatusStore::Default().Write("ozon", Status("\u202Eлавка<b>x</b>\nдва", "2099-01-01T12:00:00Z"));
    IntegrationStatusStore::Default().Write("ozon~1740000000000", Status("Тест", "2099-01-01T12:00:00Z"));
    // Both expired and in test mode: the row is expected to name the test mode, so that wins over
    // the past date.
    IntegrationStatusStore::Default().Write("wildberries", Status("", "2020-01-01T00:00:00Z", true));
    IntegrationStatusStore::Default().Write("honest-sign", Status("ООО Ромашка"));
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Text(window, "integrations.service.ozon.title"), "Ozon · \uFFFDлавка<b>x</b>\uFFFDдва");
    EXPECT_EQ(Text(window, "integrations.service.ozon~1740000000000.title"), "Ozon · Тест");
    // Noon UTC is 15:00 in Moscow, so the date is 1 January in either zone.
    EXPECT_EQ(Text(window, "integrations.service.ozon~1740000000000.state"), "Подключено до 01.01.2099");
    EXPECT_EQ(Text(window, "integrations.service.wildberries.state"), "Тестовый режим");
    EXPECT_EQ(Text(window, "integrations.service.honest-sign.state"), "Подключено");
    // Qt shows a tool tip as rich text when the string looks like markup, so unlike the label's
    // text the tip must not carry the raw tag.
    const QString tip = ById<UDaduz>(window, "integrations.service.ozon.state")->toolTip();
    EXPECT_FALSE(tip.contains("<b>x</b>")) << "markup in a tip is escaped: " << tip.toStdString();
    EXPECT_EQ(ById<UButton>(window, "integrations.service.ozon.setup")->Daduz(), "Настроить");
    ASSERT_NE(ById<UButton>(window, "integrations.service.ozon.check"), nullptr);

    // The cabinet's row comes right after its service's.
    std::vector<std::string> order;
    // Collects the titles in widget tree order, not by position on screen. Two are expected, the
    // service's own row and its cabinet, and the size is asserted before indexing.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (auto* label = dynamic_cast<UDaduz*>(w); label && label->Text().starts_with("Ozon"))
            order.push_back(label->Text());
    }
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[1], "Ozon · Тест");

    // The marking row offers its links; without a stored key they say so and open nothing.
    Click(window, "integrations.service.honest-sign.order");
    QtDialogWindow* message = nullptr;
    // The message is a separate top-level dialog, so it is found by elimination: visible, not the
    // integrations window and not the tagged owner.
    ASSERT_TRUE(PumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible() && d != window &&
                                                             d->Tag() != "owner")
                message = d;
        return message != nullptr;
    }, 3000));
    EXPECT_EQ(message->MessageText(), IntegrationsWindow::kNoMarkingKey);
    EXPECT_EQ(Windows::Shown("Заказ кодов маркировки"), nullptr);
    message->Close();
    Pump();
}

TEST_F(IntegrationsWindowTest, ARecheckStoresTheNewStatusOrTheProblem) {
    IntegrationStatusStore::Default().Write("ozon", Status("Старое имя"));
    const std::string path = IntegrationStatusStore::Default().Path();
    // Baseline for the failed check, which must leave the stored status alone.
    const std::string before = Digest(path);
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);

    // No stored key: the problem is kept, the status file untouched.
    Click(window, "integrations.service.ozon.check");
    // The banner's own setup button serves as the sign that the check has ended with a problem.
    ASSERT_TRUE(PumpUntil([&] { return ById<UButton>(window, "integrations.service.ozon.problem.setup") != nullptr; }, 5000));
    EXPECT_EQ(window_->Problems().at("ozon"), "Ключ Ozon не найден в хранилище. Подключите сервис заново.");
    EXPECT_EQ(Text(window, "integrations.service.ozon.state"), "Ключ не подошёл");
    EXPECT_EQ(ById<UButton>(window, "integrations.service.ozon.problem.setup")->Daduz(), "Настроить");
    EXPECT_EQ(Digest(path), before);

    // With the key stored, a check writes the account's status and drops the banner.
    IntegrationSecrets::SaveNow("ozon", IntegrationKeys({{"clientId", "1"}, {"apiKey", "k"}}));
    Click(window, "integrations.service.ozon.check");
    ASSERT_TRUE(PumpUntil([&] { return ById<UButton>(window, "integrations.service.ozon.problem.setup") == nullptr; }, 5000));
    EXPECT_TRUE(window_->Problems().empty());
    // The old name was written by this test, so the new one can only come from the check.
    EXPECT_EQ(IntegrationStatusStore::Default().Read().at("ozon").Shop, "Магазин");
    EXPECT_EQ(Text(window, "integrations.service.ozon.state"), "Подключено");

    // Closing during a check shows nothing and writes no status.
    IntegrationStatusStore::Default().Write("ozon", Status("Старое имя"));
    // A new baseline is needed because the successful check has rewritten the file. With the old
    // name back in place, a late write of "Магазин" would change the digest.
    const std::string again = Digest(path);
    window_->Fill();
    Click(window, "integrations.service.ozon.check");
    // Closes straight after the click, without waiting for the check to end.
    window->Close();
    ASSERT_TRUE(PumpUntil([&] { return *closed_; }, 3000));
    // Gives a check that finishes late the chance to run its remaining steps before the file and
    // the dialogs are examined.
    for (int i = 0; i < 20; ++i)
        Pump();
    EXPECT_EQ(Digest(path), again);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = dynamic_cast<QtDialogWindow*>(w)) {
            EXPECT_FALSE(d->isVisible() && d->Tag() != "owner") << d->Title();
        }
    }
}

}  // namespace
}  // namespace daduz

namespace daduz {
namespace {

// Returns null when the column has no handle, which the test uses to tell fixed columns from
// resizable ones.
DataColumnResize* Handle(QWidget* root, const std::string& id) {
    // Not a Q_OBJECT: found among the widgets by its own kind.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* h = dynamic_cast<DataColumnResize*>(w); h && h->Bound().Descriptor().Id() == id)
            return h;
    return nullptr;
}

// The name and what is taken can be widened by their handles; the state takes the rest. The
// widths are remembered, kept by a fill and taken by the next window.
TEST_F(IntegrationsWindowTest, ColumnWidthsAreRememberedAcrossFillsAndWindows) {
    // Starts from the default widths, whatever an earlier test left in memory.
    ListColumns::ResetForTesting();
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);
    // Leaves out 2 and 6, the two columns that do have handles.
    for (int column : {0, 1, 3, 4, 5, 7, 8, 9, 10})
        EXPECT_EQ(Handle(window, "integrations.columns.resize." + std::to_string(column)), nullptr) << column;
    ASSERT_NE(Handle(window, "integrations.columns.resize.6"), nullptr);
    // The abilities cell stands to the right of the name column, so its x shows how far that
    // column has grown. The lambda captures the window variable by reference and therefore follows
    // it to the second window. A missing cell gives -1, which the check on the starting value
    // rejects.
    const auto abilitiesX = [&] {
        QWidget* cell = ById<UDaduz>(window, "integrations.service.wildberries.abilities");
        return cell ? cell->mapTo(window, QPoint(0, 0)).x() : -1;
    };
    Pump();
    const int before = abilitiesX();
    ASSERT_GT(before, 0);

    DataColumnResize* name = Handle(window, "integrations.columns.resize.2");
    ASSERT_NE(name, nullptr);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // Sent straight to the handle, so keyboard focus plays no part. One press of Right widens the
    // column by 10.
    QApplication::sendEvent(name, &right);
    ASSERT_TRUE(PumpUntil([&] { return abilitiesX() == before + 10; }, 3000)) << abilitiesX();
    const std::optional<std::vector<double>> remembered =
        ListColumns::Remembered(IntegrationsWindow::kColumnsKey);
    ASSERT_TRUE(remembered);
    // 364 is the width after that single step of 10, which puts the starting width at 354.
    EXPECT_EQ(remembered->at(2), 364);

    window_->Fill();
    ASSERT_TRUE(PumpUntil([&] { return abilitiesX() == before + 10; }, 3000)) << abilitiesX();
    window->Close();
    ASSERT_TRUE(PumpUntil([&] { return *closed_; }, 3000));

    // The second window must show the widened column even after this reset, so the width cannot
    // depend on what the reset clears.
    ListColumns::ResetForTesting();
    window = Open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return abilitiesX() == before + 10; }, 3000)) << abilitiesX();
}

}  // namespace
}  // namespace daduz
