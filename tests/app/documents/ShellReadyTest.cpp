// Saving the open label as an own ready template from the main window: the record stored
// and remembered by its tab, a same name replaced in place, and a tab switched while the
// dialog is open refused without storing anything.
#include "app/documents/ShellReady.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <filesystem>

#include "app/documents/ShellDocuments.h"
#include "core/document/Program.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentsConfiguration.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/ManagedStore.h"
#include "core/storage/Paths.h"
#include "templates/ReadyTemplates.h"
#include "templates/TemplateLibrary.h"
#include "ui/model/windows/MessageDialogs.h"
#include "ui/qt/PrivateDataRoot.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_qt::Pump;
using testing_qt::PumpUntil;

// Carries the end of a save out of its coroutine. Done is set last on both the normal and the
// exception path, so once it is true the test can read Value and Failure.
struct Outcome {
    bool Done = false;
    std::optional<std::string> Value;
    std::string Failure;
};

// Both parameters are held by the coroutine itself, so the task and the outcome outlive the
// statement that started them. A std::exception becomes text in Failure, which lets a test compare
// a refusal's message.
Task<void> Keep(Task<std::optional<std::string>> task, std::shared_ptr<Outcome> out) {
    try {
        out->Value = co_await std::move(task);
    } catch (const std::exception& e) {
        out->Failure = e.what();
    }
    out->Done = true;
}

// Drops the bool, since the tests hand Start a Task<void>.
Task<void> Quietly(Task<bool> task) {
    co_await std::move(task);
}

// The dialog is opened inside SaveAsReadyTemplate and no pointer to it comes back, so it is found
// by its title among the visible top-level windows. Null means it is not shown: Ask waits on that,
// TearDown then has nothing to close.
QtDialogWindow* SaveDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<QtDialogWindow*>(w);
            d && d->isVisible() && d->windowTitle().toStdString() == "Сохранить как шаблон")
            return d;
    return nullptr;
}

// Matches the id in the control's Descriptor rather than Qt's object name, so T must offer one.
// The first match wins; null when there is none.
template <class T>
T* Child(QWidget& window, const std::string& id) {
    for (T* child : window.findChildren<T*>())
        if (child->Descriptor().Id() == id)
            return child;
    return nullptr;
}

class ShellReadyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved labels and templates are validated as the program validates them.
        if (!DocumentsHost::Configured())
            DocumentsConfiguration::Configure();
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        // The installs change the shared extension set, so a copy is kept and put back below. The
        // shell has to be constructed between the two steps, while the extensions are still
        // installed.
        saved_ = PraloShell::Extend();
        ShellDocuments::Install(PraloShell::Extend());
        ShellReady::Install(PraloShell::Extend());
        shell_ = std::make_unique<PraloShell>(dir_.path().toStdString() + "/profile");
        PraloShell::Extend() = saved_;
        shell_->resize(1280, 800);
        shell_->Show();
        Pump();
        docs_ = ShellDocuments::Of(*shell_);
        ready_ = ShellReady::Of(*shell_);
        ASSERT_NE(docs_, nullptr);
        ASSERT_NE(ready_, nullptr);
    }
    // A dialog left open by a failed test is closed and the events are pumped first, so the
    // pending save gets its chance to end while the shell passed to it still exists.
    void TearDown() override {
        if (QtDialogWindow* d = SaveDialog())
            d->Close();
        Pump();
        shell_.reset();
        Pump();
    }
    // Opens a copy in a temporary folder, so the shared fixture is never the open document, and
    // returns after the shell has finished opening it.
    void Open(const std::string& fixture) {
        const std::string to = files_.path().toStdString() + "/" + fixture;
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/" + fixture, to,
                      fs::copy_options::overwrite_existing);
        bool done = false;
        // The lambda captures nothing because its closure dies with this statement, while the
        // coroutine may still be suspended; what it needs comes in as parameters.
        Start([](PraloShell& shell, std::string path, bool& flag) -> Task<void> {
            co_await shell.OpenDocument(std::move(path));
            flag = true;
        }(*shell_, to, done));
        ASSERT_TRUE(PumpUntil([&] { return done; }));
    }
    // Starts the save and types `name` into its dialog.
    std::shared_ptr<Outcome> Ask(const std::string& name) {
        auto out = std::make_shared<Outcome>();
        Start(Keep(ready_->SaveAsReadyTemplate(*shell_, std::nullopt), out));
        EXPECT_TRUE(PumpUntil([] { return SaveDialog() != nullptr; }));
        if (QtDialogWindow* d = SaveDialog())
            if (UField* field = Child<UField>(*d, "ready-save.value"))
                field->SetText(name);
        // Lets the dialog react to the typed name before a test reads its button.
        Pump();
        // Returned with the dialog still open, so a test can look at the button or switch tabs
        // before calling Press.
        return out;
    }
    // Needs the dialog left open by Ask. Done is also set when the save throws, so a refused save
    // gets through here too and is told apart by Failure.
    void Press(const std::shared_ptr<Outcome>& out) {
        QtDialogWindow* d = SaveDialog();
        ASSERT_NE(d, nullptr);
        UButton* save = Child<UButton>(*d, "ready-save.save");
        ASSERT_NE(save, nullptr);
        save->click();
        ASSERT_TRUE(PumpUntil([&] { return out->Done; }));
    }
    // Takes a new snapshot of the store's index on each call, so the tests compare what is stored,
    // not what the dialog shows.
    std::vector<JsonValue> Own() {
        return ReadyTemplates::Mine(ManagedStore::SnapshotRows(shell_->Templates().Store().Index()));
    }

    // QTemporaryDir does not create missing parents, so the runtime folder is made first. Static
    // because it runs in a member initializer, before SetUp.
    static QString Runtime() {
        fs::create_directories(Paths::At("runtime"));
        return QString::fromStdString(Paths::At("runtime") + "/ready-XXXXXX");
    }
    // The profile under the data root, where the stores are private.
    QTemporaryDir dir_{Runtime()};
    QTemporaryDir files_;
    PraloShell::Extensions saved_;
    HeadlessDialogs headless_;
    // Declared after the folders and the headless dialogs, so it would be destroyed before them
    // even without the reset in TearDown.
    std::unique_ptr<PraloShell> shell_;
    ShellDocuments* docs_ = nullptr;
    ShellReady* ready_ = nullptr;
};

TEST_F(ShellReadyTest, ASavedTemplateIsRememberedByItsTabAndReplacedInPlace) {
    Open("text.qx");
    auto first = Ask("Мой ценник");
    Press(first);
    ASSERT_EQ(first->Failure, "");
    ASSERT_TRUE(first->Value);
    ASSERT_EQ(Own().size(), 1u);
    EXPECT_EQ(ReadyTemplates::Id(Own()[0]), *first->Value);
    EXPECT_EQ(ValueRules::S(Own()[0], "kind"), "document");
    EXPECT_EQ(docs_->Current()->ReadyTemplate, first->Value);

    // Another letter case: the banner names it, the button replaces, the id stays.
    auto second = Ask("  МОЙ ценник ");
    UButton* save = Child<UButton>(*SaveDialog(), "ready-save.save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->Daduz(), "Заменить");
    Press(second);
    ASSERT_EQ(second->Failure, "");
    EXPECT_EQ(second->Value, first->Value);
    ASSERT_EQ(Own().size(), 1u);
    // "  МОЙ ценник " matched "Мой ценник" despite the letter case and outer spaces; the stored
    // name takes the new spelling, trimmed.
    EXPECT_EQ(ReadyTemplates::Name(Own()[0]), "МОЙ ценник");
}

TEST_F(ShellReadyTest, SwitchingTabsWhileTheDialogIsOpenStoresNothing) {
    Open("text.qx");
    Open("shapes.qx");
    ASSERT_EQ(docs_->Workspaces().size(), 2u);
    auto out = Ask("Другой");
    // The save began on the tab that was current in Ask; moving to the first one changes the
    // current label under the open dialog.
    Start(Quietly(docs_->SwitchWorkspace(docs_->Workspaces()[0])));
    ASSERT_TRUE(PumpUntil([&] { return docs_->Current() == docs_->Workspaces()[0].get(); }));
    Press(out);
    EXPECT_EQ(out->Failure, "Исходная этикетка изменилась; шаблон не сохранён");
    EXPECT_TRUE(Own().empty());
}

}  // namespace
}  // namespace daduz
