#include <gtest/gtest.h>

#include <stdlib.h>

#include <QLabel>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>

#include "app/output/ReprintWindow.h"
#include "codes/HonestCodeStore.h"
#include "core/base/FaultHook.h"
#include "core/storage/Paths.h"
#include "codes/HonestFiles.h"
#include "codes/ReprintDocs.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "ui/qt/controls/ChoiceMark.h"
#include "ui/qt/controls/HoverRow.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/CutTexts.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowsFixture.h"
#include "ui/qt/base/QtChildren.h"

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
        // The data root is read once a process; the windows above read it before this home
        // was set, and the label snapshots would go to a root every test shares.
        Paths::ResetRootForTesting();
        HonestCodeStore::InvalidateSnapshot();
        store_ = (root_ / ".local/share/Daduz Dorvane/runtime/profile/honest-codes.json").string();
        fs::create_directories(fs::path(store_).parent_path());
    }
    // Codes 1 to `count` imported and printed: only printed codes are remembered for reprint.
    void Print(int count) {
        HonestCodeStore store(store_);
        store.SelectOrganisation("1234567894");
        std::vector<std::string> codes;
        for (int i = 1; i <= count; ++i) codes.push_back(Code(i));
        store.Import("codes.txt", codes, HonestFiles::Source("codes.txt", "1234567894", store_ + ".txt"));
        ASSERT_TRUE(store.Move(codes, "free", "reserved", kJob));
        ASSERT_TRUE(store.Move(codes, "reserved", "printed", kJob));
    }
    void Remember(int labels) {
        remembered_ = true;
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
        Print(labels);
        HonestCodeStore(store_).Remember(kJob, "Сыр", "Label",
                                         labels, records, std::nullopt);
    }
    // `jobs` jobs of one printed label each.
    void RememberJobs(int jobs) {
        remembered_ = true;
        JsonValue document = JsonValue::MakeObject();
        document.Set("title", JsonValue::String("Сыр"));
        document.Set("elements", JsonValue::MakeArray());
        const std::string key = ReprintDocs::Save(document, false);
        Print(jobs);
        for (int i = 1; i <= jobs; ++i) {
            ReprintDaduz label;
            label.Position = 1;
            label.Doc = key;
            label.Codes = {{"m", Code(i)}};
            label.At = DateTimeOffset::Now();
            char id[40];
            std::snprintf(id, sizeof id, "print-%032d", i);
            HonestCodeStore(store_).Remember(id, "Задание " + std::to_string(i), "Label", 1, {label},
                                             std::nullopt);
        }
    }
    ReprintOutput::Context Output() {
        ReprintOutput::Context output;
        output.CodeStore = store_;
        output.PrinterSettings = (root_ / "printer-settings.json").string();
        output.Ui.Dialogs = &dialogs_;
        return output;
    }
    static ReprintWindow::PoolFetch Answering(ReprintPoolView view) {
        return [view]() -> Task<ReprintPoolView> { co_return view; };
    }
    QtDialogWindow* Open(ReprintWindow::PoolFetch pool = {}, std::optional<ReprintOutput::Context> output = {}) {
        Start(ReprintWindow::Show(w_.builder, w_.owner, output ? *output : Output(), std::move(pool)));
        QtDialogWindow* shown = Windows::WaitShown("Повторная печать");
        // The jobs are listed a turn after the window shows.
        EXPECT_TRUE(testing_windows::PumpUntil([] { return !ReprintWindow::Searching(); }));
        // Under a full parallel run the first label row was twice not there yet when a case
        // looked right after the search count read zero: a history with jobs is given the
        // time its first label row takes to show. The cases assert the rows themselves.
        if (remembered_)
            testing_windows::PumpUntil([shown] { return shown && AnyLabelRow(shown); }, 10000);
        return shown;
    }
    static bool AnyLabelRow(QWidget* window) {
        for (QObject* child : window->findChildren<QWidget*>())
            if (child->objectName().startsWith("reprint.label."))
                return true;
        return false;
    }
    void Click(QWidget* window, const std::string& id, bool shift = false) {
        QWidget* target = ById<UButton>(window, id);
        if (!target) target = Row(window, id);
        ASSERT_NE(target, nullptr) << id;
        QTest::mouseClick(target, Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier);
        Pump();
    }
    // Types into the search and waits for its result, which the pool works out.
    static void Find(QWidget* window, const std::string& text) {
        ById<UField>(window, "reprint.search")->SetText(text);
        EXPECT_TRUE(testing_windows::PumpUntil([] { return !ReprintWindow::Searching(); }));
        Pump();
    }
    static HoverRow* Row(QWidget* window, const std::string& id) {
        return window->findChild<HoverRow*>(QString::fromStdString(id));
    }
    static QWidget* AnyRow(QWidget* window, const std::string& id) {
        return window->findChild<QWidget*>(QString::fromStdString(id));
    }

    Windows w_;
    fs::path root_;
    std::string store_;
    bool remembered_ = false;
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
    ASSERT_NE(Row(window, "reprint.label.10"), nullptr);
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
    Find(window, Code(7));
    EXPECT_NE(Row(window, "reprint.label.7"), nullptr);
    EXPECT_EQ(Row(window, "reprint.label.6"), nullptr);
    Find(window, "российский");
    EXPECT_NE(Row(window, "reprint.label.1"), nullptr);
    // Choice starts again with every search.
    EXPECT_EQ(ById<UDaduz>(window, "reprint.summary")->Text(), "Выбрано 0 из 10");
}

TEST_F(ReprintWindowTest, AtMostAThousandLabelsAreListedWithANoteSayingSo) {
    Remember(1500);
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(Row(window, "reprint.label.1000"), nullptr);
    EXPECT_EQ(Row(window, "reprint.label.1001"), nullptr);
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

// A long history opens with its job list whole, its rows made only where they are seen; a
// search still on the pool when its window closes lands unused, with nothing reported.
TEST_F(ReprintWindowTest, ALongHistoryListsEveryJobAndAWindowClosedMidwayStopsQuietly) {
    RememberJobs(400);
    std::vector<std::string> faults;
    const FaultHook::Hook before = FaultHook::Set(
        [&faults](const std::exception_ptr&, std::string_view where) { faults.emplace_back(where); });
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);
    auto* jobs = ChildOf<RecycledRowsPanel>(*window, "reprint.jobs");
    ASSERT_NE(jobs, nullptr);
    EXPECT_EQ(jobs->Layout().Count(), 400u);
    EXPECT_LT(jobs->LiveRows(), 100);
    // Revealed again until the list's full height is laid out: the scroll range follows the
    // rows' count a layout pass later, and a busy machine may not have run that pass yet.
    ASSERT_TRUE(testing_windows::PumpUntil([&] {
        jobs->Reveal(399);
        return ById<UButton>(window, "reprint.job.399") != nullptr;
    }));
    EXPECT_EQ(ById<UButton>(window, "reprint.job.400"), nullptr);
    // The oldest job is listed last; a search keeps the jobs it finds, in order.
    EXPECT_EQ(ById<UButton>(window, "reprint.job.399")->accessibleName().toStdString().rfind("Задание 1 ", 0), 0u);
    Find(window, "Задание 39");
    EXPECT_EQ(jobs->Layout().Count(), 11u);
    window->Close();
    Pump();

    Start(ReprintWindow::Show(w_.builder, w_.owner, Output(), {}));
    window = Windows::WaitShown("Повторная печать");
    ASSERT_NE(window, nullptr);
    ById<UField>(window, "reprint.search")->SetText("Задание 1");
    EXPECT_TRUE(ReprintWindow::Searching());
    window->Close();
    EXPECT_TRUE(testing_windows::PumpUntil([] { return !ReprintWindow::Searching(); }));
    Pump();
    EXPECT_EQ(Windows::Shown("Повторная печать"), nullptr);
    FaultHook::Set(before);
    EXPECT_TRUE(faults.empty()) << faults.front();
}

// A job row shows its title over a muted line with the date, the time and the count, both
// whole on a desktop's wider font: jobs of one label are told apart by their second lines.
TEST_F(ReprintWindowTest, AJobRowShowsItsTitleOverItsDateTimeAndCount) {
    const testing_windows::WiderFont desktop;
    RememberJobs(2);
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);
    Pump();
    // "dd.MM в HH:mm · 1 этикетка", digits where the pattern holds 9.
    const auto when = [](const std::string& line) {
        const std::string pattern = "99.99 в 99:99 · 1 этикетка";
        if (line.size() != pattern.size()) return false;
        for (size_t i = 0; i < line.size(); ++i)
            if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != pattern[i])
                return false;
        return true;
    };
    struct Case {
        const char* id;
        const char* title;
    };
    for (const Case& c : {Case{"reprint.job.0", "Задание 2"}, Case{"reprint.job.1", "Задание 1"}}) {
        UButton* row = ById<UButton>(window, c.id);
        ASSERT_NE(row, nullptr) << c.id;
        // The texts the row shows, top to bottom.
        std::vector<std::pair<int, std::string>> shown;
        for (QWidget* each : row->findChildren<QWidget*>()) {
            if (!each->isVisible()) continue;
            if (auto* text = dynamic_cast<TokenText*>(each))
                shown.emplace_back(text->mapTo(row, QPoint(0, 0)).y(), text->Text());
            else if (auto* label = dynamic_cast<UDaduz*>(each))
                shown.emplace_back(label->mapTo(row, QPoint(0, 0)).y(), label->Text());
        }
        std::sort(shown.begin(), shown.end());
        ASSERT_EQ(shown.size(), 2u) << c.id;
        EXPECT_LT(shown[0].first, shown[1].first) << c.id;
        EXPECT_EQ(shown[0].second, c.title) << c.id;
        EXPECT_TRUE(when(shown[1].second)) << shown[1].second;
        (void)row->grab();
        EXPECT_FALSE(row->CaptionCut()) << c.id;
        EXPECT_EQ(testing_windows::CutTexts(*row), std::vector<std::string>{}) << c.id;
        const std::string moment = shown[1].second.substr(0, shown[1].second.find(" · "));
        EXPECT_EQ(row->accessibleName().toStdString(), std::string(c.title) + " " + moment) << c.id;
    }
    window->Close();
    Pump();
}

TEST_F(ReprintWindowTest, TheLabelListHasItsColumnsAndSerialsInTheFixedWidthFace) {
    Remember(3);
    QtDialogWindow* window = Open();
    ASSERT_NE(window, nullptr);
    QWidget* header = window->findChild<QWidget*>("reprint.columns");
    ASSERT_NE(header, nullptr);
    auto* serial = ById<UDaduz>(window, "reprint.daduz.2.3");
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->Text(), "S000000000002");
    // fontconfig's "monospace" is what the serials ask for, not the interface face.
    EXPECT_EQ(serial->TextFont().family(), "monospace");
    EXPECT_NE(ById<UDaduz>(window, "reprint.daduz.2.2")->TextFont().family(), "monospace");
    // A chosen label shows its check mark.
    Click(window, "reprint.label.2");
    auto marks = Row(window, "reprint.label.2")->findChildren<ChoiceMark*>();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_TRUE(marks[0]->Checked());
    // Without the pool there is no computer column.
    EXPECT_EQ(ById<UDaduz>(window, "reprint.daduz.2.5"), nullptr);
}

TEST_F(ReprintWindowTest, CodesOtherComputersPrintedAreListedToLookAtOnly) {
    Remember(2);
    ReprintPoolView view;
    view.Pooled = true;
    view.Salt = "c2FsdC1vZi10aGUtcG9vbA";
    view.Station = "Касса 1";
    ReprintPoolCode other;
    other.Key = "k-other";
    other.Gtin = "04600000000008";
    other.Computer = "Склад\u202E";
    other.Serial = "OTHER1";
    other.At = DateTimeOffset::Now();
    other.At.Moment = other.At.Moment.AddDays(1);  // newest: listed first
    ReprintPoolCode own = other;
    own.Key = "k-own";
    own.OwnStation = true;
    // A code this computer printed itself is known by its digest and is not listed twice.
    ReprintPoolCode mine = other;
    mine.Key = HonestCodeStore::PoolDigest(view.Salt, HonestCodeStore::StoredKey(Code(1)));
    view.Printed = {other, own, mine};
    QtDialogWindow* window = Open(Answering(view));
    ASSERT_NE(window, nullptr);
    EXPECT_NE(ById<UButton>(window, "reprint.job.0"), nullptr);
    EXPECT_NE(ById<UButton>(window, "reprint.job.1"), nullptr);
    EXPECT_EQ(ById<UButton>(window, "reprint.job.2"), nullptr);
    // The pool's entry is current: its one row is plain, with no check mark.
    QWidget* row = AnyRow(window, "reprint.label.1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(dynamic_cast<HoverRow*>(row), nullptr);
    EXPECT_TRUE(row->findChildren<ChoiceMark*>().isEmpty());
    EXPECT_EQ(ById<UDaduz>(window, "reprint.daduz.1.3")->Text(), "OTHER1");
    EXPECT_EQ(ById<UDaduz>(window, "reprint.daduz.1.5")->Text(), "Склад\uFFFD");
    EXPECT_FALSE(ById<UButton>(window, "reprint.print")->isEnabled());
    EXPECT_TRUE(ById<UButton>(window, "reprint.print")->toolTip().isEmpty());
    EXPECT_FALSE(ById<UButton>(window, "reprint.all")->isEnabled());
    EXPECT_FALSE(ById<UButton>(window, "reprint.none")->isEnabled());
    // The local job names this computer's station in its computer column.
    Click(window, "reprint.job.1");
    ASSERT_NE(Row(window, "reprint.label.1"), nullptr);
    EXPECT_EQ(ById<UDaduz>(window, "reprint.daduz.1.5")->Text(), "Касса 1");
    EXPECT_TRUE(ById<UButton>(window, "reprint.all")->isEnabled());
    // Pool codes are found by their serial.
    Find(window, "OTHER1");
    ASSERT_NE(AnyRow(window, "reprint.label.1"), nullptr);
    EXPECT_EQ(ById<UDaduz>(window, "reprint.daduz.1.3")->Text(), "OTHER1");
}

TEST_F(ReprintWindowTest, AMarketplaceLabelIsFoundByACodeItsPageCarries) {
    Remember(2);
    JsonValue page = JsonValue::MakeObject();
    page.Set("title", JsonValue::String("Ozon 123"));
    const std::string key = ReprintDocs::Save(page, false);
    std::vector<ReprintDaduz> labels;
    for (int i = 1; i <= 3; ++i) {
        ReprintDaduz label;
        label.Position = i;
        label.Doc = key;
        label.At = DateTimeOffset::Now();
        labels.push_back(label);
    }
    const std::string market = "market-0123456789abcdef0123456789abcdee";
    HonestCodeStore(store_).Remember(market, "Ozon", "Label", 3, labels, std::nullopt);
    ReprintOutput::Context output = Output();
    int read = 0;
    output.PageCodes = [&](const JsonValue&) {
        ++read;
        return std::vector<std::string>{HonestCodeRules::Parse(Code(9), true).Value->Key()};
    };
    QtDialogWindow* window = Open({}, output);
    ASSERT_NE(window, nullptr);
    Find(window, Code(9));
    // Only the marketplace job holds the code: it becomes current with its pages listed.
    EXPECT_NE(Row(window, "reprint.label.3"), nullptr);
    EXPECT_EQ(ById<UDaduz>(window, "reprint.summary")->Text(), "Выбрано 0 из 3");
    Find(window, Code(8));
    // The page's codes are read once for its snapshot.
    EXPECT_EQ(read, 1);
}

TEST_F(ReprintWindowTest, APooledHistoryWithNothingLocalAndNoServiceSaysSo) {
    ReprintPoolView view;
    view.Pooled = true;
    view.Failed = true;
    QWidget* message = Open(Answering(view));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(ReprintWindow::Open(), nullptr);
    // The message window parts its heading from its body.
    std::vector<std::string> texts;
    for (QLabel* text : message->findChildren<QLabel*>()) texts.push_back(text->text().toStdString());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Нет связи с сервером истории печати"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Проверьте подключение к сети и откройте историю снова."),
              texts.end());
}

}  // namespace
}  // namespace daduz
