// The new-label wizard offscreen over a stand-in main window with a real profile: what
// "Применить" allows without an open label, the typed sizes and their messages, a shape
// change that rebuilds the form, the star and a typed size saved to "Мои шаблоны".
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>

#include "app/templates/NewLabelWizardWindow.h"
#include "core/json/ValueRules.h"
#include "templates/NewLabelWizard.h"
#include "templates/TemplateLibrary.h"
#include "templates/TemplatesTestSupport.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

class StandInWizardOwner final : public INewLabelWizardOwner {
  public:
    StandInWizardOwner(UiBuilder& builder, TemplateLibrary& library, std::string profile)
        : builder_(builder), library_(library), profile_(std::move(profile)) {}
    UiBuilder& WizardBuilder() override { return builder_; }
    TemplateLibrary& Templates() override { return library_; }
    std::string MeasurementUnits() const override { return "mm"; }
    bool LabelOpen() const override { return open; }
    std::string ProfileFolder() const override { return profile_; }
    void ShowStatusError(const std::string& message) override { status = message; }
    DirectValues& Direct() override { return direct; }

    bool open = false;
    std::string status;
    DirectValues direct;

  private:
    UiBuilder& builder_;
    TemplateLibrary& library_;
    std::string profile_;
};

class NewLabelWizardWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        profile_ = test::MakeProfile(folder_.path().toStdString());
        library_ = std::make_unique<TemplateLibrary>(profile_.string());
        owner_ = std::make_unique<StandInWizardOwner>(w_.builder, *library_, profile_.string());
    }
    void TearDown() override {
        if (window_)
            window_->Close();
        Pump();
        window_.reset();
        owner_.reset();
        library_.reset();
        test::DropProfile();
    }
    NewLabelWizardWindow& Open(bool direct) {
        std::vector<WizardPrinter> printers{WizardPrinters::NoPrinter()};
        window_ = std::make_unique<NewLabelWizardWindow>(*owner_, direct, printers, std::nullopt);
        window_->show();
        Pump();
        return *window_;
    }
    static void Type(UField* field, const std::string& text) {
        ASSERT_NE(field, nullptr);
        field->SetText(text);
        Pump();
    }

    QTemporaryDir folder_;
    Windows w_;
    fs::path profile_;
    std::unique_ptr<TemplateLibrary> library_;
    std::unique_ptr<StandInWizardOwner> owner_;
    std::unique_ptr<NewLabelWizardWindow> window_;
};

TEST_F(NewLabelWizardWindowTest, ApplyNeedsAnOpenLabelWhateverTheChoice) {
    NewLabelWizardWindow& window = Open(false);
    // With no printer the form opens on roll labels, 58 × 40 of "Все размеры" chosen.
    EXPECT_EQ(window.State().Media, "roll");
    EXPECT_EQ(window.State().Group, "all");
    ASSERT_TRUE(window.State().Selected);
    EXPECT_EQ(*window.State().Selected, BuiltInTables::DaduzSizes()[4]);
    ASSERT_NE(window.ApplyButton(), nullptr);
    EXPECT_TRUE(window.CreateButton()->isEnabled());
    EXPECT_FALSE(window.ApplyButton()->isEnabled());
    for (const char* group : {"Маркетплейсы", "custom", "favorites", "all"}) {
        window.ChooseGroup(group);
        EXPECT_FALSE(window.ApplyButton()->isEnabled()) << group;
    }
    window.ChooseMedia("sheet");
    EXPECT_TRUE(window.CreateButton()->isEnabled());
    EXPECT_FALSE(window.ApplyButton()->isEnabled());
}

TEST_F(NewLabelWizardWindowTest, TypedSizesAreCheckedAndAShapeChangeRebuildsTheForm) {
    NewLabelWizardWindow& window = Open(true);
    EXPECT_EQ(window.ApplyButton(), nullptr);
    for (const char* bad : {"1e3", "-5", "1 000", "0x10", "NaN", ""}) {
        Type(window.FieldOf("custom.width"), bad);
        EXPECT_EQ(window.Note(), "Ширина — число от 5 до 1000 мм") << bad;
        EXPECT_FALSE(window.CreateButton()->isEnabled()) << bad;
        EXPECT_TRUE(window.FieldOf("custom.width")->Invalid());
    }
    Type(window.FieldOf("custom.width"), std::string(200, '9'));
    EXPECT_FALSE(window.CreateButton()->isEnabled());
    // The typed invalid text is lost when the shape changes.
    window.ChooseShape("circle");
    EXPECT_EQ(window.FieldOf("custom.width")->Text(), "58");
    EXPECT_TRUE(window.Note().empty());
    EXPECT_TRUE(window.CreateButton()->isEnabled());
    EXPECT_FALSE(window.FieldOf("radius")->isEnabled());
    Type(window.FieldOf("custom.width"), "5,");
    EXPECT_TRUE(window.Note().empty());
    const std::optional<JsonValue> t = window.Current();
    ASSERT_TRUE(t);
    EXPECT_EQ(ValueRules::N(*NewLabelWizard::Daduz(*t), "heightMM"), 5);
    window.CreateNow();
    EXPECT_EQ(owner_->direct.Shape, "circle");
    EXPECT_EQ(owner_->direct.Width, 5);
}

TEST_F(NewLabelWizardWindowTest, AStarIsWrittenAndATypedSizeIsSavedWithItsName) {
    NewLabelWizardWindow& window = Open(false);
    const WizardSize size = BuiltInTables::DaduzSizes()[3];  // 75 × 120
    window.ToggleStar(size);
    EXPECT_EQ(test::Slurp(profile_ / "size-favorites.json"), R"({"version":1,"keys":["roll|size:75x120"]})");
    window.ChooseGroup("favorites");
    ASSERT_TRUE(window.State().Selected);
    EXPECT_EQ(*window.State().Selected, size);

    window.ChooseGroup("custom");
    Type(window.FieldOf("custom.width"), "30");
    Type(window.FieldOf("custom.height"), "20");
    UField* name = nullptr;
    for (UField* f : window.findChildren<UField*>())
        if (f->isVisible() && f->Descriptor().Id() == "new-label-wizard.custom.name")
            name = f;
    // A name typed switches saving on; "Создать" stores the size and still creates.
    Type(name, "Мини");
    EXPECT_TRUE(window.State().SaveToMine);
    window.CreateNow();
    const std::vector<WizardSize> mine = NewLabelWizard::Mine(library_->All(), "roll");
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(ValueRules::S(*mine[0].Saved, "name"), "Мини");
    EXPECT_EQ(mine[0].W, 30);
    EXPECT_EQ(mine[0].H, 20);
    EXPECT_FALSE(mine[0].Saved->Contains("categoryIDs"));
}

}  // namespace
}  // namespace daduz
