#include <gtest/gtest.h>

#include <stdlib.h>

#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include "app/output/ReprintWindow.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "codes/ReprintDocs.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
const std::string kJob = "print-0123456789abcdef0123456789abcdef";
using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::Windows;

std::string Code(int n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "S%012d", n);
    return "0104600000000008" "21" + std::string(serial) + "\x1D" "93dGVz";
}

// The history window over a store of the test's own with one job of ten coded labels.
class ReprintWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::path(w_.folder.path().toStdString()) / "home";
        fs::create_directories(root_);
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / ".local" / "share").c_str(), 1);
        HonestCodeStore::InvalidateSnapshot();
        store_ = (root_ / ".local/share/Daduz Dorvane/runtime/profile/honest-codes.json").string();
        fs::create_directories(fs::path(store_).parent_path());
    }
    void Remember(int labels) {
        JsonValue document = JsonValue::MakeObject();
        document.Set("title", JsonValue::String("Сыр"));
        JsonValue::Array elements;
        JsonValue text = JsonValue::MakeObject();
        text.Set("kind", JsonValue::String("text"));
        text.Set("text", JsonValue::String("Российский 200 г"));
        elements.push_back(std::move(text));
        document.Set("elements", JsonValue::MakeArray(std::move(elements)));
        const std::string key = ReprintDocs::Save(document, false);
        std::vector<ReprintDaduz> records;
        for (int i = 1; i <= labels; ++i) {
            ReprintDaduz label;
            label.Position = i;
            label.Doc = key;
            label.Codes = {{"m", Code(i)}};
            label.At = DateTimeOffset::Now();
            records.push_back(label);
        }
        // Only printed codes are remembered for reprint.
        HonestCodeStore store(store_);
        store.SelectOrganisation("1234567894");
        std::vector<std::string> codes;
        for (int i = 1; i <= labels; ++i) codes.push_back(Code(i));
        store.Import("codes.txt", codes, HonestFiles::Source("codes.txt", "1234567894", store_ + ".txt"));
        ASSERT_TRUE(store.Move(codes, "free", "reserved", kJob));
        ASSERT_TRUE(store.Move(codes, "reserved", "printed", kJob));
        HonestCodeStore(store_).Remember(kJob, "Сыр", "Label",
                                         labels, records, std::nullopt);
    }
    QtDialogWindow* Open() {
        ReprintOutput::Context output;
        output.CodeStore = store_;
        output.PrinterSettings = (root_ / "printer-settings.json").string();
        output.Ui.Dialogs = &dialogs_;
        Start(ReprintWindow::Show(w_.builder, w_.owner, output));
        return Windows::WaitShown("Повторная печать");
    }
    void Click(QWidget* window, const std::string& id, bool shift = false) {
        auto* button = ById<UButton>(window, id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier);
        Pump();
    }

    Windows w_;
    fs::path root_;
    std::string store_;
    HeadlessPrintDialogs dialogs_;
};

TEST_F(ReprintWindowTest, WithoutHistoryTheWindowSaysSoAndOffersOnlyClosing) {
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(ById<UButton>(window, "reprint.print")->isEnabled());
    EXPECT_FALSE(ById<UButton>(window, "reprint.all")->isEnabled());
    EXPECT_TRUE(ById<UButton>(window, "reprint.close")->isEnabled());
    EXPECT_EQ(window->minimumSize(), QSize(760, 460));
    Click(window, "reprint.close");
    EXPECT_EQ(Windows::Shown("Повторная печать"), nullptr);
}

TEST_F(ReprintWindowTest, LabelsAreFoundAndChosenWithShiftRanges) {
    Remember(10);
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(ById<UButton>(window, "reprint.label.10"), nullptr);
    EXPECT_EQ(ById<UDaduz>(window, "reprint.summary")->Text(), "Выбрано 0 из 10");
    EXPECT_FALSE(ById<UButton>(window, "reprint.print")->isEnabled());
    // Damaged or missing printer settings: only the system print dialog.
    EXPECT_EQ(ById<UButton>(window, "reprint.printer")->Daduz(), "Системное окно печати");

    Click(window, "reprint.label.3");
    Click(window, "reprint.label.8", true);
    EXPECT_EQ(ById<UDaduz>(window, "reprint.summary")->Text(), "Выбрано 6 из 10");
    Click(window, "reprint.label.5");
    EXPECT_EQ(ById<UDaduz>(window, "reprint.summary")->Text(), "Выбрано 5 из 10");
    EXPECT_TRUE(ById<UButton>(window, "reprint.print")->isEnabled());

    // A full code finds its one label; text is found in the layout.
    ById<UField>(window, "reprint.search")->SetText(Code(7));
    Pump();
    EXPECT_NE(ById<UButton>(window, "reprint.label.7"), nullptr);
    EXPECT_EQ(ById<UButton>(window, "reprint.label.6"), nullptr);
    ById<UField>(window, "reprint.search")->SetText("российский");
    Pump();
    EXPECT_NE(ById<UButton>(window, "reprint.label.1"), nullptr);
    // Choice starts again with every search.
    EXPECT_EQ(ById<UDaduz>(window, "reprint.summary")->Text(), "Выбрано 0 из 10");
}

TEST_F(ReprintWindowTest, AtMostAThousandLabelsAreListedWithANoteSayingSo) {
    Remember(1500);
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(ById<UButton>(window, "reprint.label.1000"), nullptr);
    EXPECT_EQ(ById<UButton>(window, "reprint.label.1001"), nullptr);
    auto* note = ById<UDaduz>(window, "reprint.note");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisibleTo(window));
    EXPECT_EQ(note->Text(), "Показаны первые 1\u00A0000 этикеток. Найдите этикетку поиском по коду.");
    // "Выбрать все" takes every shown label, "Снять все" none.
    Click(window, "reprint.all");
    EXPECT_EQ(ById<UDaduz>(window, "reprint.summary")->Text(), "Выбрано 1500 из 1500");
    Click(window, "reprint.none");
    EXPECT_EQ(ById<UDaduz>(window, "reprint.summary")->Text(), "Выбрано 0 из 1500");
}

}  // namespace
}  // namespace daduz
