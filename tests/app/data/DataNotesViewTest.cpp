// The data notes' badge and popover on the screen, offscreen: one popover at a time, its
// groups folding, "Показать" and "Сохранить список" through a stand-in file panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <fstream>

#include "app/data/DataNotesView.h"
#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "data/TableData.h"
#include "ui/qt/controls/HoverRow.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;
namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

DataNoteGroups Groups() {
    DataNoteGroup duplicate{"duplicate", false, "Одинаковые штрихкоды", "Проверьте штрихкоды в таблице.", {}, {"Штрихкод"}};
    duplicate.Rows = {{"Строка 2 — штрихкод 1, как в строке 3", 0}, {"Строка 3 — штрихкод 1, как в строке 2", 1}};
    DataNoteGroup empty{"empty", false, "Нет значения «Наименование»", "Заполните ячейки в таблице.",
                        {{"Строка 4 — на этикетке «Товар: »", 2}}, {"Наименование"}};
    return {duplicate, empty};
}

class DataNotesViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string home = folder_.path().toStdString() + "/home";
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        Paths::ResetRootForTesting();
        root_ = Paths::Root();
        view_.showRow = [this](int32_t row) { rows_.push_back(row); };
        view_.savePanel = [this](QWidget*, std::string title, std::string name,
                                 std::string extension) -> Task<std::optional<std::string>> {
            asked_ = {title, name, extension};
            co_return answer_;
        };
        anchor_.setParent(&w_.owner);
        anchor_.setGeometry(10, 10, 40, 18);
        anchor_.show();
        // Popups close when the program loses the activation: the owner has it first.
        w_.owner.activateWindow();
        PumpUntil([&] { return QApplication::activeWindow() == &w_.owner; }, 3000);
    }
    void TearDown() override {
        view_.Close();
        Pump();
        Paths::ResetRootForTesting();
    }
    QWidget* Popover() { return view_.Open() ? ById<QWidget>(view_.Open(), DataNotes::kPopoverId) : nullptr; }
    void OpenNotes() {
        view_.Show(anchor_, "Цены", Groups(), 3);
        PumpUntil([&] { return view_.Open() && view_.Open()->isVisible(); }, 3000);
        ASSERT_NE(Popover(), nullptr);
    }
    // Runs a save and gives its refusal's code, empty when it went through.
    std::string SaveWith(std::optional<std::string> answer) {
        answer_ = std::move(answer);
        bool done = false;
        std::string code;
        auto run = [&]() -> Task<void> {
            try {
                co_await view_.Save("Цены", Groups());
            } catch (const PraloError& e) {
                code = e.Code();
            }
            done = true;
        };
        Start(run());
        PumpUntil([&] { return done; }, 3000);
        EXPECT_TRUE(done);
        return code;
    }

    QTemporaryDir folder_;
    Windows w_;
    std::string root_;
    DataNotesView view_{w_.builder, w_.owner};
    QWidget anchor_;
    std::vector<int32_t> rows_;
    std::optional<std::string> answer_;
    std::vector<std::string> asked_;
};

TEST_F(DataNotesViewTest, TheBadgeTellsItsCountAndOpensTheNotes) {
    EXPECT_EQ(view_.Badge("ab12", "Цены", {}, nullptr), nullptr);
    const TableData table = TableData::Make({"a"}, {{"1"}, {"2"}, {"3"}, {"4"}}, {2, 3, 4, 5});
    QWidget* badge = view_.Badge("ab12", "Цены", Groups(), &table);
    ASSERT_NE(badge, nullptr);
    badge->setParent(&w_.owner);
    badge->move(100, 100);
    badge->show();
    EXPECT_EQ(badge->objectName().toStdString(), "editor.left.data.notes.ab12");
    EXPECT_EQ(badge->toolTip().toStdString(), "3 строки с замечаниями. Нажмите, чтобы посмотреть.");
    EXPECT_EQ(badge->accessibleName().toStdString(), "Замечания к данным: 3 строки");
    EXPECT_EQ(badge->height(), 18);
    // Warnings only: the badge is filled with the warning token, its count in the warning
    // text colour; an error group turns both to the error tokens.
    auto fill = [](QWidget* w) {
        const QImage image = w->grab().toImage();
        std::map<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    ++counts[image.pixel(x, y)];
        QRgb most = 0;
        int best = 0;
        for (const auto& [rgb, n] : counts)
            if (n > best)
                best = n, most = rgb;
        return QColor(most);
    };
    const std::string theme = w_.styles.Theme();
    EXPECT_EQ(fill(badge), QtPaint::Token("WarnBack", theme));
    DataNoteGroups errors = Groups();
    errors.front().Error = true;
    QWidget* error = view_.Badge("ab13", "Цены", errors, &table);
    ASSERT_NE(error, nullptr);
    error->setParent(&w_.owner);
    error->show();
    EXPECT_EQ(fill(error), QtPaint::Token("ErrorBack", theme));
    // A right press does nothing; a left press opens the notes.
    QTest::mousePress(badge, Qt::RightButton, {}, QPoint(5, 5));
    Pump();
    EXPECT_EQ(view_.Open(), nullptr);
    // On its text, as a user presses it.
    QWidget* text = badge->childAt(badge->width() / 2, badge->height() / 2);
    QTest::mousePress(text ? text : badge, Qt::LeftButton, {}, QPoint(2, 2));
    PumpUntil([&] { return view_.Open() && view_.Open()->isVisible(); }, 3000);
    ASSERT_NE(Popover(), nullptr);
    // To the right of the badge, the top edges aligned.
    EXPECT_EQ(view_.Open()->pos(), badge->mapToGlobal(QPoint(badge->width(), 0)));
}

TEST_F(DataNotesViewTest, OnePopoverAtATimeAndEscapeClosesIt) {
    OpenNotes();
    QPointer<QWidget> first(Popover());
    view_.Show(anchor_, "Цены", Groups(), 3);
    // The loop is not run while the popover is open: offscreen, the program then loses
    // the activation and that closes every popup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(view_.Open(), nullptr);
    EXPECT_EQ(view_.Open()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    int shown = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        shown += qobject_cast<PlainFlyout*>(top) && top->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(Popover(), &escape);
    EXPECT_EQ(view_.Open(), nullptr);
}

TEST_F(DataNotesViewTest, GroupsFoldAndShowMovesThePreviewRow) {
    OpenNotes();
    QWidget* root = view_.Open();
    auto* firstArrow = root->findChild<TokenText*>("editor.left.data.notes.arrow.0");
    auto* secondArrow = root->findChild<TokenText*>("editor.left.data.notes.arrow.1");
    ASSERT_TRUE(firstArrow && secondArrow);
    EXPECT_EQ(firstArrow->Text(), "⌄");
    EXPECT_EQ(secondArrow->Text(), "›");
    auto* shown = ById<UButton>(root, "editor.left.data.notes.show.0.1");
    auto* hidden = ById<UButton>(root, "editor.left.data.notes.show.1.2");
    ASSERT_TRUE(shown && hidden);
    EXPECT_TRUE(shown->isVisibleTo(root));
    EXPECT_FALSE(hidden->isVisibleTo(root));
    // The second group's header opens its body; the first's closes its own.
    for (const char* header : {"editor.left.data.notes.group.1", "editor.left.data.notes.group.0"}) {
        auto* row = root->findChild<HoverRow*>(header);
        ASSERT_NE(row, nullptr);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(8, 8), row->mapToGlobal(QPointF(8, 8)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(8, 8), row->mapToGlobal(QPointF(8, 8)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row, &press);
        QCoreApplication::sendEvent(row, &release);
    }
    EXPECT_EQ(secondArrow->Text(), "⌄");
    EXPECT_EQ(firstArrow->Text(), "›");
    EXPECT_TRUE(hidden->isVisibleTo(root));
    EXPECT_FALSE(shown->isVisibleTo(root));
    hidden->click();
    EXPECT_EQ(view_.Open(), nullptr);
    EXPECT_EQ(rows_, std::vector<int32_t>{2});
    // Without an open label no line offers "Показать".
    view_.showRow = nullptr;
    OpenNotes();
    EXPECT_EQ(ById<UButton>(view_.Open(), "editor.left.data.notes.show.0.1"), nullptr);
}

// The groups' headers are tab stops as the lines' buttons are: Tab and the arrows reach
// them, and Enter or Space folds the group as a click does.
TEST_F(DataNotesViewTest, TheHeadersAreReachedByKeysAndEnterFolds) {
    OpenNotes();
    // The loop is not run while the popover is open (offscreen it would lose the
    // activation and close): keys go straight to the widgets, focus is the popover's own.
    QWidget* root = view_.Open();
    auto* first = root->findChild<HoverRow*>("editor.left.data.notes.group.0");
    auto* second = root->findChild<HoverRow*>("editor.left.data.notes.group.1");
    auto* arrow = root->findChild<TokenText*>("editor.left.data.notes.arrow.1");
    auto* show = ById<UButton>(root, "editor.left.data.notes.show.0.1");
    ASSERT_TRUE(first && second && arrow && show);
    EXPECT_TRUE(first->focusPolicy() & Qt::TabFocus);
    auto key = [](QWidget* to, Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &press);
    };
    // Down from the panel: the first header, then the first group's lines, then the second header.
    Popover()->setFocus();
    key(Popover(), Qt::Key_Down);
    EXPECT_EQ(root->focusWidget(), first);
    std::vector<QWidget*> seen;
    for (int i = 0; i < 6 && root->focusWidget() != second; ++i) {
        key(root->focusWidget(), Qt::Key_Down);
        seen.push_back(root->focusWidget());
    }
    ASSERT_EQ(root->focusWidget(), second);
    EXPECT_NE(std::find(seen.begin(), seen.end(), show), seen.end());
    key(second, Qt::Key_Return);
    EXPECT_EQ(arrow->Text(), "⌄");
    EXPECT_TRUE(ById<UButton>(root, "editor.left.data.notes.show.1.2")->isVisibleTo(root));
    key(second, Qt::Key_Space);
    EXPECT_EQ(arrow->Text(), "›");
    // Up goes back the way it came.
    key(second, Qt::Key_Up);
    EXPECT_EQ(root->focusWidget(), seen.size() >= 2 ? seen[seen.size() - 2] : first);
    EXPECT_NE(view_.Open(), nullptr);
}

TEST_F(DataNotesViewTest, TheSavedListHoldsEveryLineAndRefusedPlacesGetNothing) {
    OpenNotes();
    const std::string path = folder_.path().toStdString() + "/notes.txt";
    answer_ = path;
    auto* save = ById<UButton>(view_.Open(), DataNotes::kSaveId);
    ASSERT_NE(save, nullptr);
    save->click();
    view_.Close();
    PumpUntil([&] { return fs::exists(path); }, 5000);
    EXPECT_EQ(asked_, (std::vector<std::string>{"Замечания к данным", "Замечания к данным — Цены.txt", "txt"}));
    EXPECT_EQ(Slurp(path),
              "Замечания к данным · Цены\n\nОдинаковые штрихкоды\nПроверьте штрихкоды в таблице.\n"
              "Строка 2 — штрихкод 1, как в строке 3\nСтрока 3 — штрихкод 1, как в строке 2\n"
              "\nНет значения «Наименование»\nЗаполните ячейки в таблице.\nСтрока 4 — на этикетке «Товар: »\n");

    const std::string inRoot = root_ + "/notes.txt";
    EXPECT_EQ(SaveWith(std::nullopt), "");
    EXPECT_EQ(SaveWith(""), "LOCAL_FILE_REQUIRED");
    EXPECT_EQ(SaveWith(inRoot), "PROTECTED_ROOT");
    EXPECT_FALSE(fs::exists(inRoot));
}

}  // namespace
}  // namespace daduz
