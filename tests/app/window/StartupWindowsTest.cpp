/*
 * Checks the start-up windows and the theme choice behind them by building real widgets and real
 * files and reading back what they show. The error-window tests turn a code into a form, show a
 * window for it and measure its texts, layout and closing. The saved-theme tests write a settings
 * file under a temporary root, ask for the saved theme, then pair it with a system theme to get
 * the decision. The last test drives one dialog through three states. Widget checks depend on the
 * event loop, so they pump it after a show or click before they look at visibility, geometry or
 * deletion.
 */
#include "app/window/StartupWindows.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/window/StartupTheme.h"
#include "ui/qt/PortalBus.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {
namespace {

using testing_qt::Pump;
using testing_qt::PumpUntil;

// Gives UTF-8, so the result compares directly with the Cyrillic literals in the expectations.
std::string Text(const QLabel* label) {
    return label->text().toStdString();
}

// The result can be null, so tests check it before they use the glyph. The host itself must not be
// null, because it is dereferenced here.
StartupGlyph* GlyphOf(QWidget* host) {
    return ChildOf<StartupGlyph>(*host);
}

TEST(StartupWindowsTest, BothFormsShowTheirTexts) {
    struct Case {
        const char* code;
        const char* title;
        const char* heading;
        const char* icon;
        const char* token;
        bool codeBox;
        bool centred;
    };
    const Case cases[] = {
        {"ALREADY_RUNNING", "Daduz Dorvane", "Daduz Dorvane уже открыта", "info-outline",
         "Accent", false, true},
        {"SYMLINK_REFUSED", "Daduz Dorvane — ошибка запуска",
         "Не удалось открыть данные программы", "validation-error", "ErrorIcon", true, false},
        {"UNKNOWN", "Daduz Dorvane — ошибка запуска", "Не удалось открыть данные программы",
         "validation-error", "ErrorIcon", true, false},
    };
    for (const Case& c : cases) {
        const StartupErrorForm form = StartupErrorForm::For(c.code);
        StartupErrorWindow window(form, c.code, "Light");
        EXPECT_EQ(window.windowTitle().toStdString(), c.title) << c.code;
        EXPECT_EQ(Text(window.Heading()), c.heading) << c.code;
        EXPECT_EQ(Text(window.Message()), form.Message) << c.code;
        // With plain text, a heading containing angle brackets or ampersands is shown as written
        // and not read as markup.
        EXPECT_EQ(window.Heading()->textFormat(), Qt::PlainText);
        StartupGlyph* glyph = GlyphOf(window.IconHost());
        // A fatal check, since the lines below and the centring check dereference the glyph.
        ASSERT_NE(glyph, nullptr) << c.code;
        EXPECT_EQ(glyph->IconName(), c.icon);
        EXPECT_EQ(glyph->Token(), c.token);
        // The box exists only for forms that report an error: ALREADY_RUNNING has none, while an
        // unrecognised code such as UNKNOWN still gets one showing that code.
        EXPECT_EQ(window.CodeBox() != nullptr, c.codeBox) << c.code;
        if (window.CodeBox()) {
            EXPECT_EQ(window.CodeBox()->toPlainText().toStdString(),
                      std::string("Код ошибки: ") + c.code);
            // Read-only text must stay selectable with the mouse, or the user could not copy the
            // code out.
            EXPECT_TRUE(window.CodeBox()->isReadOnly());
            EXPECT_TRUE(window.CodeBox()->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
        EXPECT_EQ(window.Centred(), c.centred) << c.code;
        // Nothing is cut: the whole text column is inside the window.
        window.show();
        // A hidden widget has an empty visible region, so the clipping check below means something
        // only once the window is up.
        PumpUntil([&] { return window.isVisible(); }, 2000);
        Pump();
        for (QWidget* text : {static_cast<QWidget*>(window.Heading()),
                              static_cast<QWidget*>(window.Message())}) {
            // The visible region is clipped by the parents. A label 60 pixels high with its last
            // 20 past the window edge would report 40 and fail.
            EXPECT_EQ(text->visibleRegion().boundingRect().height(), text->height()) << c.code;
            // Rules out a collapsed label, which would pass the previous check with 0 equal to 0.
            EXPECT_GT(text->height(), 10) << c.code;
        }
        if (c.centred) {
            // Glyph and labels may sit in different parents, so positions are mapped to window
            // coordinates first. With the heading's top at 40 and the message's bottom at 100 the
            // text middle is 70, and a glyph middle from 66 to 74 passes.
            const int glyphMiddle = glyph->mapTo(&window, glyph->rect().center()).y();
            const int top = window.Heading()->mapTo(&window, QPoint(0, 0)).y();
            const int bottom =
                window.Message()->mapTo(&window, QPoint(0, window.Message()->height())).y();
            EXPECT_NEAR((top + bottom) / 2, glyphMiddle, 4) << "text centred beside the glyph";
        }
        EXPECT_EQ(window.width(), 480);
        EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
        EXPECT_EQ(window.CloseButton()->text().toStdString(), "Закрыть");
        EXPECT_TRUE(window.CloseButton()->isDefault());
    }
}

// A data folder reached through a link is named as the cause, with the way out, not as a
// full disk.
TEST(StartupWindowsTest, ALinkedDataFolderIsToldAsSuch) {
    const StartupErrorForm linked = StartupErrorForm::For("SYMLINK_REFUSED", "/home/seller/.local/share");
    EXPECT_EQ(linked.Message,
              "Путь к данным программы проходит через символическую ссылку: /home/seller/.local/share. Программа "
              "не открывает данные через ссылки: замените ссылку папкой, на которую она ведёт, или укажите эту "
              "папку в переменной XDG_DATA_HOME, и запустите программу снова.");
    // The free-space advice belongs to the IO_ERROR text. Without a path the link message must
    // still avoid it.
    EXPECT_EQ(StartupErrorForm::For("SYMLINK_REFUSED").Message.find("свободное место"), std::string::npos);
    EXPECT_NE(StartupErrorForm::For("IO_ERROR").Message.find("свободное место"), std::string::npos);
}

// Way 0 clicks the button, way 1 presses Escape and way 2 closes the window directly. Each round
// uses a fresh window, so the count starts at zero.
TEST(StartupWindowsTest, CloseButtonEscapeAndTheCloseControlEndTheWindowOnce) {
    for (int way = 0; way < 3; ++way) {
        StartupErrorWindow window(StartupErrorForm::For("ALREADY_RUNNING"), "ALREADY_RUNNING",
                                  "Dark");
        int closed = 0;
        window.OnClosed([&] { ++closed; });
        window.show();
        PumpUntil([&] { return window.isVisible(); }, 2000);
        if (way == 0)
            window.CloseButton()->click();
        else if (way == 1)
            QTest::keyClick(&window, Qt::Key_Escape);
        else
            window.close();
        Pump();
        // Closing an already closed window must not run the callback again, which is why the count
        // below is exactly 1.
        window.close();
        EXPECT_EQ(closed, 1) << way;
        EXPECT_FALSE(window.isVisible());
    }
}

TEST(StartupWindowsTest, ALongCodeWrapsInsideTheWindow) {
    const std::string code(10'000, 'X');
    StartupErrorWindow window(StartupErrorForm::For(code), code, "Light");
    window.show();
    Pump();
    EXPECT_EQ(window.width(), 480);
    EXPECT_LT(window.height(), 800);
    // The 12 is the length of the prefix "Код ошибки: " in QString units: 3 + 1 + 6 + 1 + 1. In
    // UTF-8 bytes it would be longer. The sum shows that wrapping drops nothing from the code.
    EXPECT_EQ(window.CodeBox()->toPlainText().size(), static_cast<qsizetype>(code.size() + 12));
}

// Each test gets its own fixture object, so its temporary folder starts empty and is removed with
// it.
class SavedThemeTest : public ::testing::Test {
  protected:
    std::string Root() const { return dir_.filePath("root").toStdString(); }
    std::string Settings() const { return Root() + "/runtime/profile/settings.json"; }
    // The stream is a temporary that closes at the end of the statement, so the bytes are on file
    // before the caller reads them. An earlier file is overwritten.
    void Write(const std::string& bytes) {
        std::filesystem::create_directories(Root() + "/runtime/profile");
        std::ofstream(Settings(), std::ios::binary) << bytes;
    }
    QTemporaryDir dir_;
};

TEST_F(SavedThemeTest, OnlyAPlainSmallObjectWithAThemeTextCounts) {
    std::string big = "{\"theme\":\"Dark\"}";
    // Trailing spaces keep the JSON valid while bringing it to exactly the limit. That size is
    // still accepted; the case with one more space is not.
    big.resize(StartupTheme::kSettingsLimit, ' ');
    struct Case {
        std::string bytes;
        std::optional<std::string> saved;
        const char* onLight;  // the decision when the system is light
        const char* onDark;
    };
    // Saved text is returned as written, and judging it is left to Decide. So "dark" in lower case
    // is reported as saved yet matches no theme, and the system's choice applies, just as for
    // "System" or nothing saved.
    const Case cases[] = {
        {R"({"theme":"Dark"})", "Dark", "Dark", "Dark"},
        {R"({"theme":"Light"})", "Light", "Light", "Light"},
        {R"({"theme":"dark"})", "dark", "Light", "Dark"},
        {R"({"theme":"System"})", "System", "Light", "Dark"},
        {R"({"theme":5})", std::nullopt, "Light", "Dark"},
        {"not json", std::nullopt, "Light", "Dark"},
        {"[\"Dark\"]", std::nullopt, "Light", "Dark"},
        {big, "Dark", "Dark", "Dark"},
        {big + " ", std::nullopt, "Light", "Dark"},
    };
    for (const Case& c : cases) {
        Write(c.bytes);
        const auto saved = StartupTheme::Saved(Root());
        // Prints the size and not the text, because the padded cases are as long as the limit.
        EXPECT_EQ(saved, c.saved) << c.bytes.size();
        EXPECT_EQ(StartupTheme::Decide(saved, "Light"), c.onLight) << c.bytes.substr(0, 30);
        EXPECT_EQ(StartupTheme::Decide(saved, "Dark"), c.onDark) << c.bytes.substr(0, 30);
    }
}

TEST_F(SavedThemeTest, LinksFifosAndFoldersAreNoSavedTheme) {
    Write(R"({"theme":"Dark"})");
    ASSERT_EQ(StartupTheme::Saved(Root()), "Dark");
    // Holds the same valid content as the settings file, so a refusal below can come only from the
    // link.
    const std::string real = dir_.filePath("real.json").toStdString();
    std::ofstream(real) << R"({"theme":"Dark"})";

    // The file itself a link.
    std::filesystem::remove(Settings());
    std::filesystem::create_symlink(real, Settings());
    EXPECT_EQ(StartupTheme::Saved(Root()), std::nullopt);

    // A FIFO in its place: refused at once, nothing waits for a writer.
    std::filesystem::remove(Settings());
    ASSERT_EQ(::mkfifo(Settings().c_str(), 0600), 0);
    EXPECT_EQ(StartupTheme::Saved(Root()), std::nullopt);

    // A folder in its place.
    std::filesystem::remove(Settings());
    std::filesystem::create_directory(Settings());
    EXPECT_EQ(StartupTheme::Saved(Root()), std::nullopt);
    // The folder must go before the next Write, which could not open a file at that path.
    std::filesystem::remove(Settings());

    // The data root reached through a link, as start-up refuses it.
    Write(R"({"theme":"Dark"})");
    const std::string link = dir_.filePath("link").toStdString();
    std::filesystem::create_directory_symlink(Root(), link);
    EXPECT_EQ(StartupTheme::Saved(link), std::nullopt);
    // The same file counts through its real path, so it was the link in the path that caused the
    // refusal.
    EXPECT_EQ(StartupTheme::Saved(Root()), "Dark");
    EXPECT_EQ(StartupTheme::Saved("relative/root"), std::nullopt);
}

TEST_F(SavedThemeTest, TheSystemDecidesWithoutASavedTheme) {
    // Must outlive every Current call below, as these read the system theme over this bus.
    testing_qt::PortalBus bus;
    ASSERT_TRUE(bus.Running()) << "dbus-daemon did not start";
    const std::string data = dir_.filePath("data").toStdString();
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string root = data + "/Daduz Dorvane";
    auto save = [&](const std::string& bytes) {
        std::filesystem::create_directories(root + "/runtime/profile");
        std::ofstream(root + "/runtime/profile/settings.json") << bytes;
    };
    // No portal on the bus: Light.
    EXPECT_EQ(StartupTheme::Current(), "Light");
    ASSERT_TRUE(bus.StartPeer("dark"));
    EXPECT_EQ(StartupTheme::Current(), "Dark");
    save(R"({"theme":"Light"})");
    EXPECT_EQ(StartupTheme::Current(), "Light") << "the saved theme wins";
    // From here the saved value defers to the system, so the switch of the peer from dark to light
    // shows in the result.
    save(R"({"theme":"System"})");
    EXPECT_EQ(StartupTheme::Current(), "Dark");
    ASSERT_TRUE(bus.StartPeer("light"));
    EXPECT_EQ(StartupTheme::Current(), "Light");
    save(R"({"theme":"Dark"})");
    EXPECT_EQ(StartupTheme::Current(), "Dark");
    ::unsetenv("XDG_DATA_HOME");
}

TEST(StartupDialogTest, EachShowReplacesTheState) {
    // Declared before the dialog because its close callback holds a reference to this counter.
    int closed = 0;
    StartupDialog dialog("Daduz Dorvane не отвечает", "hung-copy", "Light", [&] { ++closed; });
    EXPECT_EQ(StartupDialog::For(&dialog.Window()), &dialog);
    EXPECT_EQ(dialog.Window().property("daduz-tag").toString().toStdString(), "hung-copy");
    int waited = 0;
    dialog.Show(StartupDialogView::Icon::Progress, "Ждём ответа", "", {});
    PumpUntil([&] { return dialog.Window().isVisible(); }, 2000);
    EXPECT_EQ(dialog.Window().windowTitle().toStdString(), "Daduz Dorvane не отвечает");
    EXPECT_EQ(Text(dialog.Window().Heading()), "Ждём ответа");
    EXPECT_FALSE(dialog.Window().Message()->isVisible()) << "an empty message is hidden";
    // A QPointer turns null when the ring is deleted, so the test can watch the ring's end without
    // touching freed memory.
    QPointer<ProgressRing> ring = dialog.Ring();
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->Turning());
    const int angle = ring->Angle();
    PumpUntil([&] { return ring->Angle() != angle; }, 2000);
    // Adding 360 keeps the difference from going negative when the angle wraps: from 330 to 0
    // gives 30. Several steps may pass before the check, hence a multiple and not one exact step.
    EXPECT_EQ((ring->Angle() - angle + 360) % ProgressRing::kStep, 0);

    dialog.Show(StartupDialogView::Icon::Warning, "Программа не отвечает", "Подождать или закрыть?",
                {StartupDialog::MakeButton("Подождать", false, [&] { ++waited; }),
                 StartupDialog::MakeButton("Завершить и запустить снова", true, {})});
    // Straight after Show the old ring may be gone or only awaiting deletion. Both are accepted
    // here, and the pump below must finish the deletion.
    EXPECT_TRUE(!ring || !ring->Turning()) << "the replaced ring stops";
    Pump();
    EXPECT_FALSE(ring);
    EXPECT_EQ(dialog.Ring(), nullptr);
    EXPECT_TRUE(dialog.Window().Message()->isVisible());
    ASSERT_NE(GlyphOf(dialog.Window().IconHost()), nullptr);
    EXPECT_EQ(GlyphOf(dialog.Window().IconHost())->IconName(), "validation-warning");

    const auto buttons = dialog.Buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->width(), buttons[1]->width());
    EXPECT_GE(buttons[0]->width(), 88);
    // Equal widths must come from the widest label, so the longer text still fits.
    EXPECT_GE(buttons[1]->width(), buttons[1]->sizeHint().width());
    EXPECT_TRUE(buttons[1]->isDefault());
    EXPECT_FALSE(buttons[0]->isDefault());
    EXPECT_LT(buttons[0]->x(), buttons[1]->x()) << "left to right";
    buttons[0]->click();
    EXPECT_EQ(waited, 1);

    // The button pointers taken above remain usable here, but the next Show replaces the buttons,
    // so they are fetched afresh after it.
    dialog.Disable();
    EXPECT_FALSE(buttons[0]->isEnabled());
    EXPECT_FALSE(buttons[1]->isEnabled());
    dialog.Show(StartupDialogView::Icon::Error, "Не удалось завершить", "",
                {StartupDialog::MakeButton("Закрыть", true, [&] { dialog.Close(); })});
    Pump();
    ASSERT_EQ(dialog.Buttons().size(), 1u);
    // The disabled state belongs to the replaced buttons and must not carry over to new ones.
    EXPECT_TRUE(dialog.Buttons()[0]->isEnabled());
    // A short label on its own gets the minimum width of 88.
    EXPECT_EQ(dialog.Buttons()[0]->width(), 88);
    // The handler closes the dialog from inside its own button's click, and the close callback
    // must still run just once.
    dialog.Buttons()[0]->click();
    Pump();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(dialog.Window().isVisible());
}

}  // namespace
}  // namespace daduz
