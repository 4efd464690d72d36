#include "app/window/PraloShell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/commands/AppCommands.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "editor/StageEditor.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/MessageDialogs.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_qt::Pump;
using testing_qt::PumpUntil;

class DataRoot final : public ::testing::Environment {
  public:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", dir_.path().toUtf8().constData(), 1);
        ::setenv("HOME", dir_.path().toUtf8().constData(), 1);
    }

  private:
    QTemporaryDir dir_;
};
const bool kDataRoot = [] {
    ::testing::AddGlobalTestEnvironment(new DataRoot);
    return true;
}();

std::vector<QtDialogWindow*> Dialogs() {
    std::vector<QtDialogWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible())
            found.push_back(d);
    return found;
}

Task<void> Store(Task<int> task, int* out) {
    *out = co_await std::move(task);
}

class PraloShellCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        // As the program's start does: saves report to the host and check complete values.
        DocumentsHost::ResetForTesting();
        DocumentsHost::Configure([](const DiagnosticRecord&) {},
                                 [](const JsonValue& doc) { CompleteValues::Validate(doc); });
        shell = std::make_unique<PraloShell>(dir.path().toStdString() + "/profile");
        shell->resize(1280, 800);
        shell->Show();
        Pump();
        std::ifstream in(std::string(DADUZ_TEST_DATA) + "/labels/shapes.qx", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        shell->author().CurrentDocument().New(StrictJson::ParseDocument(bytes), false);
        shell->author().Notify();
        if (shell->Home())
            shell->Home()->close();
        Pump();
        // Offscreen, the closed home window keeps the activation unless it is handed over.
        QApplication::setActiveWindow(shell.get());
        PumpUntil([&] { return shell->isActiveWindow(); });
        shell->CanvasControl()->setFocus();
        Pump();
    }
    void TearDown() override {
        shell.reset();
        DocumentsHost::ResetForTesting();
    }
    size_t Count() const {
        return shell->author().DocumentBase().View()->Find("elements")->Items().size();
    }

    HeadlessDialogs headless;
    static QString Runtime() {
        fs::create_directories(Paths::At("runtime"));
        return QString::fromStdString(Paths::At("runtime") + "/test-XXXXXX");
    }
    // The profile is a private folder under the data root.
    QTemporaryDir dir{Runtime()};
    std::unique_ptr<PraloShell> shell;
};

TEST_F(PraloShellCommandsTest, MenuRowsRunOnTheOpenLabel) {
    const size_t elements = Count();
    ASSERT_GT(elements, 1u);
    const auto run = [&](const char* id) {
        int result = -1;
        Start(Store(shell->Commands().Invoke(id, shell.get(), "menu"), &result));
        PumpUntil([&] { return result >= 0; });
        return result;
    };
    EXPECT_EQ(run("duplicate"), 1);  // nothing selected yet
    EXPECT_EQ(run("all"), 0);
    EXPECT_EQ(shell->author().SelectedIds().size(), elements);
    EXPECT_EQ(run("delete-key"), 0);
    EXPECT_EQ(Count(), 0u);
    EXPECT_EQ(run("undo"), 0);
    EXPECT_EQ(Count(), elements);
    EXPECT_EQ(run("all"), 0);
    EXPECT_EQ(run("duplicate"), 0);
    EXPECT_EQ(Count(), 2 * elements);
    EXPECT_EQ(run("express"), 1);  // print mode is not built yet
    EXPECT_TRUE(shell->ErrorText().empty());
}

TEST_F(PraloShellCommandsTest, DiagnosticsFromTheMenuShowsItsLinesAndLeavesNothing) {
    int result = -1;
    Start(Store(shell->Commands().Invoke("diagnostics", shell.get(), "menu"), &result));
    QtDialogWindow* shown = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (QtDialogWindow* d : Dialogs())
            if (d->windowTitle().toStdString() == "Диагностика")
                shown = d;
        return shown != nullptr;
    }, 20000));
    EXPECT_EQ(shown->windowTitle().toStdString(), "Диагностика");
    const std::string text = shown->MessageText();
    for (const char* line : {"✓ Сохранение и открытие", "✓ Генерация Code 128", "✓ Генерация QR",
                             "✓ Экспорт PDF", "✓ Папка шаблонов доступна"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
    shown->Close();
    ASSERT_TRUE(PumpUntil([&] { return result >= 0; }));
    EXPECT_EQ(result, 0);
    for (const auto& entry : fs::recursive_directory_iterator(Paths::Root()))
        EXPECT_EQ(entry.path().filename().string().find("diagnostic-"), std::string::npos)
            << entry.path();
}

// A theme chosen from the menu or by its key is the one the next start opens with.
TEST_F(PraloShellCommandsTest, ThemeCommandsKeepTheChosenThemeInTheSettingsFile) {
    const std::string settings = dir.path().toStdString() + "/profile/settings.json";
    const auto run = [&](const char* id) {
        int result = -1;
        Start(Store(shell->Commands().Invoke(id, shell.get(), "menu"), &result));
        PumpUntil([&] { return result >= 0; });
        std::ifstream in(settings, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        const size_t at = text.find("\"theme\":\"");
        return std::pair{result, at == std::string::npos ? text : text.substr(at + 9, 5)};
    };
    struct Case {
        const char* id;
        const char* shown;
        const char* saved;
    };
    const Case cases[] = {{"theme.light", "Light", "Light"}, {"theme.dark", "Dark", "Dark\""},
                          {"theme", "Light", "Light"},       {"theme-previous", "Dark", "Dark\""}};
    for (const Case& c : cases) {
        const auto [result, saved] = run(c.id);
        EXPECT_EQ(result, 0) << c.id;
        EXPECT_EQ(shell->Styles().Theme(), c.shown) << c.id;
        EXPECT_EQ(shell->Settings().theme, c.shown) << c.id;
        EXPECT_EQ(saved, c.saved) << c.id;
    }
}

}  // namespace
}  // namespace daduz
