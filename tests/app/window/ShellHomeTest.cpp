#include "app/window/ShellHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/home/HomeWindow.h"
#include "app/window/PraloShell.h"
#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "ui/qt/PrivateDataRoot.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/model/windows/MessageDialogs.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_qt::Pump;
using testing_qt::PumpUntil;

using testing_qt::DataRoot;

std::string Slurp(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

constexpr const char* kCheese = "00000000-0000-4000-8000-000000000001";
constexpr const char* kCodes = "00000000-0000-4000-8000-000000000002";

// The open documents as the main window sees them: an open of a path succeeds unless the
// file is gone, is recorded, and is told as the documents tell it; "open" (the open panel)
// is recorded.
class Documents final : public IShellDocuments {
  public:
    Documents(PraloShell& shell, std::vector<std::string>& opened) : shell_(shell), opened_(opened) {}
    Task<void> OpenPath(std::string path) override {
        if (!fs::exists(path))
            throw InvalidDataError("Не удалось открыть «" + fs::path(path).filename().string() + "»");
        opened_.push_back(path);
        shell_.DocumentOpened.Raise(path);
        co_return;
    }
    bool Handles(const std::string& id) const override { return id == "open"; }
    bool Can(const std::string& id) const override { return id == "open"; }
    Task<void> Run(std::string id) override {
        opened_.push_back("run " + id);
        co_return;
    }
    void ZoomBy(double) override {}
    void Fit() override {}
    void Actual() override {}
    bool Saving() const override { return false; }
    std::optional<std::string> PathOfLabel(const std::string&) const override { return std::nullopt; }

  private:
    PraloShell& shell_;
    std::vector<std::string>& opened_;
};

// The main window with its home window over `ShellHome`, wired as the program wires it.
class ShellHomeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        fs::create_directories(Profile());
        cheese_ = dir_.path().toStdString() + "/Сыр.qx";
        codes_ = dir_.path().toStdString() + "/Коды.qx";
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/sample-label.qx", cheese_);
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/text.qx", codes_);
        std::ofstream(Profile() + "/recent-documents.json")
            << "[{\"Id\":\"" << kCheese << "\",\"Path\":\"" << cheese_ << "\"},{\"Id\":\""
            << kCodes << "\",\"Path\":\"" << codes_ << "\"}]";
        home_ = std::make_unique<ShellHome>();
        saved_ = PraloShell::Extend();
        ShellHome* home = home_.get();
        PraloShell::Extend().MakeHome = [home](PraloShell& shell) { return home->Make(shell); };
        PraloShell::Extend().RecentEntries = [home](PraloShell&) { return home->MenuEntries(); };
        PraloShell::Extend().OpenRecent = [home](PraloShell&, std::string id) {
            return home->OpenMenuEntry(std::move(id));
        };
        shell_ = std::make_unique<PraloShell>(Profile());
        shell_->SetDocuments(std::make_unique<Documents>(*shell_, opened_));
        shell_->resize(1280, 800);
        shell_->Show();
        Pump();
    }
    void TearDown() override {
        shell_.reset();
        Pump();
        PraloShell::Extend() = saved_;
    }
    std::string Profile() const { return dir_.path().toStdString() + "/profile"; }
    std::string List() const { return Slurp(Profile() + "/recent-documents.json"); }
    HomeWindow* Home() const { return dynamic_cast<HomeWindow*>(shell_->Home()); }

    // The titles of "Файл" → "Недавние" as the menu bar fills them on opening.
    QMenu* Recent() {
        QMenuBar* bar = shell_->findChild<QMenuBar*>();
        if (!bar)
            return nullptr;
        for (QMenu* menu : bar->findChildren<QMenu*>())
            if (menu->title() == "Недавние") {
                emit menu->aboutToShow();
                return menu;
            }
        return nullptr;
    }
    static std::vector<std::string> Titles(QMenu& menu) {
        std::vector<std::string> out;
        for (QAction* item : menu.actions())
            out.push_back(item->text().toStdString());
        return out;
    }

    HeadlessDialogs headless_;
    QTemporaryDir dir_{[] {
        fs::create_directories(Paths::At("runtime"));
        return QString::fromStdString(Paths::At("runtime") + "/test-XXXXXX");
    }()};
    std::string cheese_, codes_;
    std::vector<std::string> opened_;
    std::unique_ptr<ShellHome> home_;
    PraloShell::Extensions saved_;
    std::unique_ptr<PraloShell> shell_;
};

TEST(ShellHomeUnits, TheDisplayUnitSettingGivesTheSizesUnit) {
    struct Case {
        const char* setting;
        const char* caption;
        double millimetres;
    };
    const Case cases[] = {
        {"mm", "мм", 1}, {"cm", "см", 10}, {"in", "дюйм", 25.4}, {"", "мм", 1}, {"CM", "мм", 1}};
    for (const Case& c : cases) {
        const IHomeWindowOwner::Units units = ShellHome::UnitsOf(c.setting);
        EXPECT_EQ(units.Caption, c.caption) << c.setting;
        EXPECT_DOUBLE_EQ(units.MillimetresPerUnit, c.millimetres) << c.setting;
    }
}

TEST_F(ShellHomeTest, TheMainWindowsHomeWindowListsTheProfilesLabelsAndItsOpenTileRunsTheOpenPanel) {
    shell_->ShowHome();
    ASSERT_TRUE(PumpUntil([&] { return Home() && Home()->isVisible(); }, 5000));
    EXPECT_EQ(Home()->windowTitle().toStdString(), "Начало работы");
    EXPECT_EQ(home_->ProfileFolder(), Profile());
    EXPECT_TRUE(shell_->StartState());
    // Of the tiles' commands the main window runs only "open" yet.
    const auto enabled = [&](const char* id) {
        for (UButton* button : Home()->findChildren<UButton*>())
            if (button->Descriptor().Id() == id)
                return button->isEnabled();
        ADD_FAILURE() << "no " << id;
        return false;
    };
    EXPECT_TRUE(enabled("home.actions.open"));
    EXPECT_FALSE(enabled("home.actions.new"));
    EXPECT_FALSE(enabled("home.actions.templates"));
    const auto entries = home_->MenuEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], std::make_pair(std::string(kCheese), std::string("Сыр")));

    // The tile runs the main window's "open" (its open panel), as the owner's open does.
    UButton* tile = nullptr;
    for (UButton* button : Home()->findChildren<UButton*>())
        if (button->Descriptor().Id() == "home.actions.open")
            tile = button;
    ASSERT_NE(tile, nullptr);
    tile->click();
    ASSERT_TRUE(PumpUntil([&] { return !opened_.empty() && !UiBuilder::Busy(*tile); }, 5000));
    Start(home_->OpenDocument(), QtExecutor::Interface());
    ASSERT_TRUE(PumpUntil([&] { return opened_.size() == 2; }, 5000));
    EXPECT_EQ(opened_, (std::vector<std::string>{"run open", "run open"}));
}

TEST_F(ShellHomeTest, TheRecentSubmenuOpensALabelThatThenLeadsTheList) {
    // The window open, the submenu reads its list; chosen, the label opens through the
    // program's open and goes first.
    shell_->ShowHome();
    ASSERT_TRUE(PumpUntil([&] { return Home() && Home()->isVisible(); }, 5000));
    QMenu* menu = Recent();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Titles(*menu), (std::vector<std::string>{"Сыр", "Коды"}));
    Home()->close();
    ASSERT_TRUE(PumpUntil([&] { return !shell_->Home(); }, 5000));

    // Closed, the submenu reads the list file; the open goes through the main window's
    // router as the menu item's does.
    menu = Recent();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(Titles(*menu), (std::vector<std::string>{"Сыр", "Коды"}));
    menu->actions()[1]->trigger();
    ASSERT_TRUE(PumpUntil([&] { return !opened_.empty(); }, 5000));
    EXPECT_EQ(opened_, std::vector<std::string>{codes_});
    Pump();
    EXPECT_EQ(List().rfind(std::string("[{\"Id\":\"") + kCodes + "\"", 0), 0u) << List();
    EXPECT_EQ(Titles(*Recent()), (std::vector<std::string>{"Коды", "Сыр"}));

    // A listed id that is gone from the file (the list changed meanwhile) opens nothing.
    Task<void> stale = home_->OpenMenuEntry("00000000-0000-4000-8000-00000000dead");
    Start(std::move(stale), QtExecutor::Interface());
    Pump();
    EXPECT_EQ(opened_.size(), 1u);

    // A listed label that is gone: the main window says so in its failure window, and the
    // list keeps its order.
    fs::remove(cheese_);
    menu = Recent();
    ASSERT_EQ(Titles(*menu), (std::vector<std::string>{"Коды", "Сыр"}));
    menu->actions()[1]->trigger();
    const auto failure = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() != "Daduz Dorvane")
                return top;
        return static_cast<QWidget*>(nullptr);
    };
    ASSERT_TRUE(PumpUntil([&] { return failure() != nullptr; }, 5000));
    EXPECT_EQ(opened_.size(), 1u);
    EXPECT_EQ(List().rfind(std::string("[{\"Id\":\"") + kCodes + "\"", 0), 0u) << List();
    failure()->close();
    Pump();
}

TEST_F(ShellHomeTest, ALabelSavedWhileTheHomeWindowIsShownGoesFirstInItsList) {
    shell_->ShowHome();
    ASSERT_TRUE(PumpUntil([&] { return Home() && Home()->isVisible(); }, 5000));
    shell_->DocumentSaved.Raise(codes_);
    Pump();
    const auto entries = home_->MenuEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, kCodes);
    EXPECT_EQ(List().rfind(std::string("[{\"Id\":\"") + kCodes + "\"", 0), 0u) << List();

    // A file name is shown as it is: its ampersand marks no menu key.
    const std::string salt = dir_.path().toStdString() + "/Соль & перец.qx";
    fs::copy_file(codes_, salt);
    shell_->DocumentSaved.Raise(salt);
    Pump();
    const std::vector<std::string> titles = Titles(*Recent());
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], "Соль && перец");
}

}  // namespace
}  // namespace daduz
