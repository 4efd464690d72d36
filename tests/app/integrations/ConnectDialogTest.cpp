/*
 * Works the connection dialog the way a user does, over an open integrations window, with test
 * connectors answering the checks. Connect starts the dialog's task and returns a flag that turns
 * true when the task ends. The test then fills the fields, presses check, waits for the answer and
 * presses save. What was kept is read back from the secrets and the status store, not from the
 * dialog. The registry of connectors is shared by the whole process, so each test replaces it and
 * gives it up at the end.
 */
#include "app/integrations/ConnectDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/integrations/IntegrationsWindow.h"
#include "integrations/base/IntegrationSecrets.h"
#include "integrations/base/IntegrationsTestSupport.h"
#include "integrations/registry/Integrations.h"
#include "marking/HonestSignConnector.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/CutTexts.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing::StandInConnector;
using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

// The flag is set only when the task ends normally; an exception skips it and the waiting test
// times out. The coroutine holds the task and its own share of the flag, so neither depends on the
// caller's variables.
Task<void> Mark(Task<void> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

// A business cabinet with shops to choose from, as a marketplace of several shops answers.
class ShopsConnector final : public StandInConnector {
  public:
    using StandInConnector::StandInConnector;
    Task<IntegrationAccount> Check(IntegrationKeys keys, std::stop_token) override {
        RequireKeys(keys);
        IntegrationAccount account{"Бизнес", nullptr, std::nullopt, false, "", std::nullopt};
        // The first string is the name under which the chosen option's id is saved with the keys.
        // The first shop has tags in its name, so a caption or a status that treated it as markup
        // would not match.
        account.Choice = IntegrationChoice{
            "campaignId", "Магазин", MakeIntegrationOptions({{"11", "Чай <b>и</b> кофе"}, {"12", "Посуда"}})};
        co_return account;
    }
};

class ConnectDialogTest : public testing::IntegrationsHome {
  protected:
    // The order counts: the base fixture comes first, then the connectors the window will list,
    // then the widgets. The assertion at the end is fatal, and a fatal failure in SetUp keeps the
    // test body from running without a window.
    void SetUp() override {
        IntegrationsHome::SetUp();
        Integrations::ReplaceForTesting({std::make_shared<StandInConnector>("ozon", "Ozon"),
                                         std::make_shared<StandInConnector>("wildberries", "Wildberries"),
                                         std::make_shared<ShopsConnector>("yandex-market", "Я.Маркет"),
                                         std::make_shared<HonestSignConnector>()});
        w_ = std::make_unique<Windows>();
        window_ = std::make_unique<IntegrationsWindow>(w_->builder, IntegrationStatusStore::Default(), nullptr);
        Start(window_->Open(w_->owner));
        ASSERT_NE(Windows::WaitShown("Интеграции"), nullptr);
    }
    void TearDown() override {
        // The window was made with the builder inside w_, so it must go first.
        window_.reset();
        w_.reset();
        Integrations::ReplaceForTesting({});
        IntegrationsHome::TearDown();
    }
    // Returns at once while the dialog is still opening, so a caller goes on with Dialog(), which
    // waits for it. The key may also name a further cabinet of the same service.
    std::shared_ptr<bool> Connect(const std::string& key) {
        auto done = std::make_shared<bool>(false);
        Start(Mark(ConnectDialog::Run(Owner(), Integrations::Find(key)), done));
        return done;
    }
    // The callbacks capture the fixture, and the pointers lead into its members, so a dialog must
    // not outlive the test that opened it.
    ConnectOwner Owner() {
        ConnectOwner owner;
        owner.Builder = &w_->builder;
        owner.Store = IntegrationStatusStore::Default();
        owner.Window = &window_->Window();
        owner.Fresh = [this](std::shared_ptr<IntegrationConnector> c) { return window_->Fresh(std::move(c)); };
        owner.ForgetProblem = [this](const std::string& key) { window_->ForgetProblem(key); };
        return owner;
    }
    // Goes by the tag, so the integrations window and the question about disconnecting are not
    // taken for this dialog. Null after three seconds.
    static QtDialogWindow* Dialog() {
        QtDialogWindow* found = nullptr;
        PumpUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible() && d->Tag() == "integration-connect")
                    found = d;
            return found != nullptr;
        }, 3000);
        return found;
    }
    // Waits until the button is enabled and not busy, because a check may still be running from
    // the step before. The button is looked up again on each pass, since it may have been replaced
    // meanwhile. The assertion ends only this helper, not the test that called it.
    static void Click(QWidget* root, const std::string& id) {
        UButton* button = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            button = ById<UButton>(root, id);
            return button && button->isEnabled() && !UiBuilder::Busy(*button);
        }, 3000)) << id;
        button->click();
    }
    // Leaves out notes that are hidden inside the dialog, so an empty result means that the user
    // sees none, not that no such widget exists.
    static std::vector<std::string> Notes(QWidget* root) {
        std::vector<std::string> out;
        for (FieldNote* note : root->findChildren<FieldNote*>())
            if (note->isVisibleTo(root))
                out.push_back(note->Text()->Text());
        return out;
    }
    // A missing button counts as not saveable, so this can be polled at any time.
    static bool Saveable(QWidget* root) {
        auto* save = ById<UButton>(root, "integration-connect.save");
        return save && save->isEnabled();
    }
    // A check's answer enables the save button at once, while the notes and the choice it
    // adds show only when the loop next runs: waits for both.
    static ::testing::AssertionResult Checked(QWidget* root, const std::vector<std::string>& notes) {
        // Both conditions must hold in the same pass, and the notes must match as a whole list:
        // one note too many keeps it waiting and then fails with what was really shown.
        if (PumpUntil([&] { return Saveable(root) && Notes(root) == notes; }, 5000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "saveable " << Saveable(root) << ", notes "
                                             << ::testing::PrintToString(Notes(root));
    }

    // Declared before the window so that it is destroyed after it, even without TearDown.
    std::unique_ptr<Windows> w_;
    std::unique_ptr<IntegrationsWindow> window_;
};

TEST_F(ConnectDialogTest, ANewConnectionIsCheckedSavedSealedAndOpensAgainWithItsSecretHidden) {
    auto done = Connect("ozon");
    QtDialogWindow* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Title(), "Подключить магазин");
    EXPECT_EQ(dialog->width(), 640);
    // The list of what will be loaded belongs to a new connection; the reopened dialog below must
    // not have it. The disconnect button is the other way round, as there is nothing to disconnect
    // yet.
    ASSERT_NE(ById<QWidget>(dialog, "integration-connect.loads.products"), nullptr);
    EXPECT_EQ(ById<UButton>(dialog, "integration-connect.disconnect"), nullptr);
    EXPECT_FALSE(Saveable(dialog));
    // Where to find the key wraps beside the fields' column, none of it cut off: narrower
    // than its text, it takes more lines.
    UDaduz* help = ById<UDaduz>(dialog, "integration-connect.help");
    ASSERT_NE(help, nullptr);
    const double line = QFontMetricsF(help->TextFont()).lineSpacing();
    EXPECT_TRUE(help->hasHeightForWidth());
    // At a width of 270 the text must ask for at least two lines. One pixel is allowed for
    // rounding the height.
    EXPECT_GE(help->heightForWidth(150 + 120), 2 * line - 1) << help->Text();

    ById<UField>(dialog, "integration-connect.field.clientId")->SetText("12345");
    ById<UField>(dialog, "integration-connect.field.apiKey")->SetText("ключ-секрет-4821");
    Click(dialog, "integration-connect.check");
    ASSERT_TRUE(Checked(dialog, {"Ключ действителен. Кабинет: Магазин"}));

    // Typing after the check drops it.
    ById<UField>(dialog, "integration-connect.field.clientId")->SetText("123456");
    Pump();
    EXPECT_FALSE(Saveable(dialog));
    EXPECT_TRUE(Notes(dialog).empty());
    // The old value is put back and checked anew before saving, since the earlier answer was
    // dropped.
    ById<UField>(dialog, "integration-connect.field.clientId")->SetText("12345");
    Click(dialog, "integration-connect.check");
    ASSERT_TRUE(PumpUntil([&] { return Saveable(dialog); }, 5000));
    Click(dialog, "integration-connect.save");
    ASSERT_TRUE(PumpUntil([&] { return *done; }, 5000));

    // Read only after the dialog's task has ended, when the save is complete.
    const auto statuses = IntegrationStatusStore::Default().Read();
    ASSERT_EQ(statuses.count("ozon"), 1u);
    EXPECT_EQ(statuses.at("ozon").Shop, "Магазин");
    EXPECT_EQ(IntegrationSecrets::LoadNow("ozon")->Values().at("apiKey"), "ключ-секрет-4821");
    // The key stands nowhere in the clear under the data root.
    EXPECT_EQ(Output("grep -rl 'ключ-секрет-4821' '" + DataRoot().string() + "'"), "");

    // Opened again: the secret starts empty over "Ключ сохранён" and a check uses it.
    done = Connect("ozon");
    dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Title(), "Подключение — Ozon");
    auto* secret = ById<UField>(dialog, "integration-connect.field.apiKey");
    EXPECT_EQ(secret->Text(), "");
    EXPECT_EQ(secret->PlaceholderText(), "Ключ сохранён");
    // Only the secret is held back; the client id comes back as it was typed.
    EXPECT_EQ(ById<UField>(dialog, "integration-connect.field.clientId")->Text(), "12345");
    EXPECT_EQ(ById<QWidget>(dialog, "integration-connect.loads.products"), nullptr);
    // The key field is still empty here, so the check can pass only with the key saved before.
    Click(dialog, "integration-connect.check");
    ASSERT_TRUE(PumpUntil([&] { return Saveable(dialog); }, 5000));
    EXPECT_EQ(ById<UButton>(dialog, "integration-connect.save")->Daduz(), "Сохранить");

    // Disconnecting asks first; consent removes the key and the status.
    Click(dialog, "integration-connect.disconnect");
    // The connection dialog stays open behind the question, so the question is looked for by its
    // own tag.
    QtDialogWindow* question = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible() && d->Tag() == "integration-connect.disconnect.confirm")
                question = d;
        return question != nullptr;
    }, 3000));
    EXPECT_EQ(question->MessageText(),
              "Отключить Ozon?\nКлюч будет удалён с этого компьютера. В кабинете продавца он останется.");
    UButton* yes = nullptr;
    for (UButton* button : question->findChildren<UButton*>())
        if (button->Daduz() == "Отключить")
            yes = button;
    ASSERT_NE(yes, nullptr);
    yes->click();
    // Consent ends the connection dialog as well, without a further click.
    ASSERT_TRUE(PumpUntil([&] { return *done; }, 5000));
    EXPECT_EQ(IntegrationStatusStore::Default().Read().count("ozon"), 0u);
    EXPECT_FALSE(IntegrationSecrets::LoadNow("ozon").has_value());
}

// At the dialog's own width every caption of the fields' column and every hint under a
// field is read whole, on a desktop font wider than the tests' own: a long one such as the
// marking service's "Сертификат подписи (отпечаток)" takes more lines beside its field.
TEST_F(ConnectDialogTest, NoCaptionIsCutAtTheDialogsOwnWidth) {
    // Has to be in place before the dialogs are built and stays until the test ends, so that they
    // are laid out with the wider font.
    const testing_windows::WiderFont desktop;
    for (const std::string key : {std::string("ozon"), std::string(HonestSignConnector::kKey)}) {
        SCOPED_TRACE(key);
        auto done = Connect(key);
        QtDialogWindow* dialog = Dialog();
        ASSERT_NE(dialog, nullptr);
        // The width must stay the same with the wider font: the captions have to wrap, and the
        // dialog may not grow to make room.
        ASSERT_EQ(dialog->width(), 640);
        Pump();
        EXPECT_EQ(testing_windows::CutTexts(*dialog), std::vector<std::string>{});
        ById<UButton>(dialog, "integration-connect.cancel")->click();
        // The first dialog must be gone before the next opens, or Dialog() could return the old
        // one.
        ASSERT_TRUE(PumpUntil([&] { return *done; }, 3000));
        Pump();
    }
}

TEST_F(ConnectDialogTest, KeysAnotherCabinetAlreadyHoldsAreRefused) {
    // The first cabinet is written straight to the stores, so the dialog meets a connection it did
    // not make itself.
    IntegrationSecrets::SaveNow("ozon", IntegrationKeys({{"clientId", "1"}, {"apiKey", "k"}, {"stand", "prod"}}));
    IntegrationStatus status;
    status.Shop = "Лавка";
    IntegrationStatusStore::Default().Write("ozon", status);
    // The part after the tilde sets this cabinet apart from the first one of the same service, and
    // its keys and status are kept under the whole name.
    const std::string cabinet = "ozon~1740000000000";
    auto done = std::make_shared<bool>(false);
    Start(Mark(ConnectDialog::Run(Owner(), Integrations::Find(cabinet)), done));
    QtDialogWindow* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    // The spaces around the id must not hide that it is the same one.
    ById<UField>(dialog, "integration-connect.field.clientId")->SetText(" 1 ");
    ById<UField>(dialog, "integration-connect.field.apiKey")->SetText("k");
    Click(dialog, "integration-connect.check");
    // The check succeeds, since the keys are good. The refusal comes only on saving.
    ASSERT_TRUE(PumpUntil([&] { return Saveable(dialog); }, 5000));
    Click(dialog, "integration-connect.save");
    // The shop in the note is taken from the status written above, so the user learns which
    // connection holds the key.
    ASSERT_TRUE(PumpUntil([&] { return Notes(dialog) == std::vector<std::string>{"Ключ уже подключён: «Лавка»"}; }, 5000));
    EXPECT_EQ(IntegrationStatusStore::Default().Read().count(cabinet), 0u);
    EXPECT_FALSE(IntegrationSecrets::LoadNow(cabinet).has_value());
    // The dialog stays open after a refusal and has to be cancelled.
    ById<UButton>(dialog, "integration-connect.cancel")->click();
    EXPECT_TRUE(PumpUntil([&] { return *done; }, 3000));
}

// A cabinet of several shops: after the check the shop is chosen beside the fields, the
// connection saves the one chosen, and nothing else is said.
TEST_F(ConnectDialogTest, ACabinetOfShopsOffersItsShopsAfterTheCheck) {
    auto done = Connect("yandex-market");
    QtDialogWindow* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    ById<UField>(dialog, "integration-connect.field.clientId")->SetText("1");
    ById<UField>(dialog, "integration-connect.field.apiKey")->SetText("токен");
    Click(dialog, "integration-connect.check");
    ASSERT_TRUE(Checked(dialog, {"Ключ действителен. Кабинет: Бизнес"}));
    UButton* shops = ById<UButton>(dialog, "integration-connect.choice.campaignId");
    ASSERT_NE(shops, nullptr);
    EXPECT_TRUE(shops->isVisibleTo(dialog));
    // The first option is chosen from the start, and its tags are shown as plain characters.
    EXPECT_EQ(shops->Daduz(), "Чай <b>и</b> кофе");
    // A second check shows the choice again, in place of the first.
    Click(dialog, "integration-connect.check");
    ASSERT_TRUE(Checked(dialog, {"Ключ действителен. Кабинет: Бизнес"}));
    // Looked up again, because the button found after the first check may no longer exist.
    shops = ById<UButton>(dialog, "integration-connect.choice.campaignId");
    ASSERT_NE(shops, nullptr);
    EXPECT_TRUE(shops->isVisibleTo(dialog));
    int choices = 0;  // the first check's choice went with it
    // Counts hidden buttons too, so an old choice that was merely hidden would be noticed.
    for (UButton* button : dialog->findChildren<UButton*>())
        if (const WidgetBinding* b = WidgetBinding::Of(button);
            b && b->Descriptor().Id() == "integration-connect.choice.campaignId")
            ++choices;
    EXPECT_EQ(choices, 1);
    Click(dialog, "integration-connect.save");
    ASSERT_TRUE(PumpUntil([&] { return *done; }, 5000));
    // Nobody touched the choice, so the id of the first option is saved. The status below carries
    // that shop's name, not the name "Бизнес" of the whole cabinet.
    EXPECT_EQ(IntegrationSecrets::LoadNow("yandex-market")->Values().at("campaignId"), "11");
    EXPECT_EQ(IntegrationStatusStore::Default().Read().at("yandex-market").Shop, "Чай <b>и</b> кофе");
}

}  // namespace
}  // namespace daduz
