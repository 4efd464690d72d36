// The standard dialogs and tooltips on a real X server with a window manager: each dialog
// is framed by the window manager, owned by the gallery window, drawn on its body colour in
// both themes and closed by Escape with no result; a tooltip shows only in the active window;
// the kit's blocks draw their token colours and shadows, and the window kit's controls answer.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>

#include "DisplaySession.h"
#include "ui/model/appearance/DesignTokens.h"
#include "ui/model/appearance/UiDefaults.h"
#include "ui/model/windows/DialogFrame.h"
#include "ui/model/windows/UiContext.h"

namespace daduz {
namespace {

using namespace testing_display;

// Tool output ends in a newline and may hold several lines. The trailing blanks go first, then the
// cut at the first newline leaves one line, so "123\n456\n" becomes "123" and can be passed on as
// a window id.
std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.substr(0, text.find('\n'));
}

// The colour comes from the same defaults table the program's model provides, not from a literal
// here. The result carries red, green and blue alone; alpha is dropped, so it can be compared with
// a photographed pixel.
QColor Backing(const std::string& id, const std::string& theme, const char* role,
               const char* family = "panel") {
    const UiSolidBrush brush = UiDefaults::Brush(UiDefaults::Value(
        UiContext::Describe(id, "", family, role, nullptr, false, true, false), theme, "backing",
        "normal", "color"));
    return QColor(brush.R, brush.G, brush.B);
}

// Each channel is judged by itself: with tolerance 2, a pixel may differ by 2 in red, green and
// blue at once. Alpha is not compared.
bool Near(QRgb a, const QColor& b, int tolerance) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

class WindowsDisplayTest : public ::testing::Test {
  protected:
    // A fatal assertion here makes gtest skip the test's body, so the tests may use session_
    // without checking it.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        session_ = std::make_unique<DisplaySession>(folder_.path().toStdString());
        ASSERT_TRUE(session_->Ready()) << "Xvfb and openbox did not start: " << session_->Failures();
    }
    // The title is placed in a regular expression and anchored at both ends, so a longer title
    // that contains it does not match. --sync makes xdotool wait for the window to appear. When
    // several match, Trim keeps the first id; an empty string means that none was found.
    std::string Window(const std::string& title) {
        const auto found = session_->Tool(
            {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
        return found ? Trim(*found) : std::string();
    }
    // Brings the window to the front and waits (10 s at most) until it holds the input
    // focus: keys sent before go wherever the focus was.
    bool Focused(const std::string& window) {
        if (!session_->Tool({"xdotool", "windowactivate", "--sync", window}))
            return false;
        for (int i = 0; i < 200; ++i) {
            // -f reports the window that really holds the focus instead of looking for a likely
            // top-level one, so the id can be compared directly with the one asked for.
            if (Trim(session_->Tool({"xdotool", "getwindowfocus", "-f"}).value_or("")) == window)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // How many windows the screen shows.
    int Shown() {
        // The empty pattern matches any name. xdotool prints one id per line, so the newlines are
        // the count; a failed search counts as 0.
        const std::string ids =
            session_->Tool({"xdotool", "search", "--onlyvisible", "--name", ""}).value_or("");
        return int(std::count(ids.begin(), ids.end(), '\n'));
    }
    // Waits (20 s at most) until the screen shows more than `before` windows: a menu that
    // opened, ready for its keys.
    bool MoreThan(int before) {
        for (int i = 0; i < 400; ++i) {
            if (Shown() > before)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // Returns xprop's whole line, name and type included, or an empty string if the tool fails.
    // Callers search it for a fragment.
    std::string Prop(const std::string& window, const std::string& name) {
        return session_->Tool({"xprop", "-id", window, name}).value_or("");
    }
    // Photographed into the test's folder and kept beside the build as an artefact.
    QImage Photo(const std::string& window, const std::string& name) {
        const std::string path = folder_.path().toStdString() + "/" + name + ".png";
        // EXPECT and not ASSERT, because a function that returns a value cannot use a fatal
        // assertion. If the picture was not taken, the returned image is null and the caller has
        // to check it.
        EXPECT_TRUE(session_->Tool({"import", "-window", window, path}));
        QDir().mkpath(DADUZ_ARTEFACTS);
        const QString kept = QString(DADUZ_ARTEFACTS) + "/" + QString::fromStdString(name) + ".png";
        // QFile::copy refuses to overwrite, so the copy left by an earlier run has to go first or
        // the artefact would stay old.
        QFile::remove(kept);
        QFile::copy(QString::fromStdString(path), kept);
        return QImage(QString::fromStdString(path));
    }
    // The window coordinates a page reported for a part ("at <id> x y w h").
    static QRect At(const std::string& out, const std::string& id) {
        // The space after the id keeps "kit.card" from matching a longer id that starts the same
        // way. The first report in the output is used; without one the rectangle is empty, which
        // callers test with isEmpty.
        const size_t line = out.find("at " + id + " ");
        if (line == std::string::npos)
            return {};
        // Skips "at ", the id and one space: for "kit.dot" that is 3 + 7 + 1 = 11 characters,
        // leaving the four numbers.
        std::istringstream in(out.substr(line + 4 + id.size()));
        int x = 0, y = 0, w = 0, h = 0;
        in >> x >> y >> w >> h;
        return {x, y, w, h};
    }
    static QColor Token(const char* name, const std::string& theme) {
        return QColor(QString::fromLatin1(DesignTokens::Hex(name, theme).data()));
    }
    // 765 is three times 255, so white gives 0 and black 765. Shadows are compared by this sum,
    // without regard to their tint.
    static int Darkness(QRgb pixel) { return 765 - qRed(pixel) - qGreen(pixel) - qBlue(pixel); }
    // Declared before session_, so it is destroyed after it: the session ends while its folder
    // still exists.
    QTemporaryDir folder_;
    std::unique_ptr<DisplaySession> session_;
};

// Runs the gallery once per row and takes the dialog through its whole life: found by title,
// checked for frame, owner and colour, then closed by Escape. A new kind of dialog needs a row
// here.
TEST_F(WindowsDisplayTest, EveryDialogKindIsFramedOwnedAndClosedByEscape) {
    struct Case {
        const char* kind;
        const char* title;
        // Used to find the window, and again after Escape to see that it has gone, so it must
        // match the title on screen exactly.
        const char* id;
        // The word the page prints after "result <kind>" when the dialog is dismissed. It differs
        // by kind: a confirm dialog answers "no", a choice "cancel", an input "none".
        const char* noResult;
        const char* theme;
    };
    const Case cases[] = {
        {"message", "Сообщение", "message", "closed", "Light"},
        {"message", "Сообщение", "message", "closed", "Dark"},
        {"failure", "Ошибка", "message", "closed", "Light"},
        {"confirm", "Подтверждение", "confirm", "no", "Light"},
        {"confirm", "Подтверждение", "confirm", "no", "Dark"},
        {"careful", "Удаление", "careful", "cancel", "Light"},
        {"choice", "Несохранённые изменения", "choice", "cancel", "Light"},
        {"pick", "Принтер", "pick", "cancel", "Light"},
        {"input", "Название шаблона", "template", "none", "Light"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.kind) + "-" + c.theme;
        auto gallery = session_->Start(DADUZ_GALLERY, {"dialogs", c.kind, c.theme}, name);
        // The page prints this line when it is set up; searching for windows earlier would race
        // with its start.
        ASSERT_TRUE(gallery->WaitFor("ready dialogs\n")) << name << gallery->Err();
        const std::string dialog = Window(c.title);
        ASSERT_FALSE(dialog.empty()) << name;
        const std::string owner = Window("Галерея: диалоги");
        ASSERT_FALSE(owner.empty()) << name;

        // The window manager writes this property when it frames a window. Two checks are needed:
        // that the property has a value at all, and that its four borders are not all 0, as they
        // would be for an undecorated window.
        const std::string extents = Prop(dialog, "_NET_FRAME_EXTENTS");
        EXPECT_NE(extents.find("_NET_FRAME_EXTENTS(CARDINAL) = "), std::string::npos)
            << name << extents;
        EXPECT_EQ(extents.find("= 0, 0, 0, 0"), std::string::npos) << name << extents;
        // xdotool prints ids in decimal while xprop shows them in hexadecimal, so the owner's id
        // is converted before the search: 4194310 becomes 0x400006.
        std::ostringstream hex;
        hex << "0x" << std::hex << std::stoul(owner);
        EXPECT_NE(Prop(dialog, "WM_TRANSIENT_FOR").find("window id # " + hex.str()),
                  std::string::npos)
            << name;

        // A window can be visible before its content is painted; the pause lets the drawing settle
        // before the photo.
        std::this_thread::sleep_for(300ms);
        const QImage photo = Photo(dialog, "dialog-" + name);
        ASSERT_FALSE(photo.isNull()) << name;
        // In the body's left padding, below the first line.
        const QColor body = Backing(DialogFrame::RootId(c.id), c.theme, DialogFrame::kBodyRole);
        EXPECT_TRUE(Near(photo.pixel(8, 60), body, 1)) << name << std::hex << photo.pixel(8, 60);
        // The check above compares the screen with the defaults. This one ties the dark default
        // itself to the Panel token, so the two cannot drift apart together unnoticed.
        if (std::string(c.theme) == "Dark") {
            EXPECT_EQ(body.name().toStdString(),
                      "#" + QColor(QString::fromLatin1(DesignTokens::Hex("Panel", "Dark").data()))
                                .name()
                                .toStdString()
                                .substr(1));
        }

        // The key goes to whichever window has the focus, so Escape before this point could miss
        // the dialog.
        ASSERT_TRUE(Focused(dialog)) << name;
        ASSERT_TRUE(session_->Tool({"xdotool", "key", "--clearmodifiers", "Escape"})) << name;
        EXPECT_TRUE(gallery->WaitFor(std::string("result ") + c.kind + " " + c.noResult + "\n"))
            << name << gallery->Out();
        // Searched without --sync, which would wait for a window that is meant to be gone. No
        // match makes the tool fail, and that failure is the expected outcome.
        EXPECT_FALSE(session_->Tool({"xdotool", "search", "--onlyvisible", "--name",
                                     std::string("^") + c.title + "$"}))
            << name;
        // The owner's title is the same in each row; a gallery left running could be found in
        // place of the next one.
        gallery->Kill();
    }
}

TEST_F(WindowsDisplayTest, AModalDialogHoldsItsOwnerUntilItCloses) {
    auto gallery = session_->Start(DADUZ_GALLERY, {"dialogs", "confirm", "Light"}, "modal");
    ASSERT_TRUE(gallery->WaitFor("ready dialogs\n")) << gallery->Err();
    const std::string dialog = Window("Подтверждение");
    const std::string owner = Window("Галерея: диалоги");
    ASSERT_FALSE(dialog.empty());
    ASSERT_FALSE(owner.empty());
    // Asks the X server again on each call, so it can be polled while the window manager is still
    // updating the state.
    auto modal = [&] {
        return Prop(dialog, "_NET_WM_STATE").find("_NET_WM_STATE_MODAL") != std::string::npos;
    };
    auto active = [&] {
        return Trim(session_->Tool({"xdotool", "getactivewindow"}).value_or(""));
    };
    // Sleeps for at most 200 × 25 ms = 5 s, besides the time the condition itself takes. The
    // condition is asked once more at the end, so it must still hold after it was first met.
    auto until = [](const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i)
            std::this_thread::sleep_for(25ms);
        return done();
    };
    EXPECT_TRUE(until(modal)) << Prop(dialog, "_NET_WM_STATE");
    EXPECT_NE(Prop(dialog, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"),
              std::string::npos);
    // A click on the owner brings the dialog forward and does not reach the owner.
    auto clickOwner = [&] {
        // The point is relative to the owner's window, so it stays the same wherever the window
        // manager places that window.
        ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", owner, "60", "200"}));
        ASSERT_TRUE(session_->Tool({"xdotool", "click", "1"}));
    };
    clickOwner();
    // Activation follows the click with a delay, hence the polling. The Escape below relies on it
    // too, since it is sent to the active window without a focus check of its own.
    EXPECT_TRUE(until([&] { return active() == dialog; })) << active();
    ASSERT_TRUE(session_->Tool({"xdotool", "key", "--clearmodifiers", "Escape"}));
    EXPECT_TRUE(gallery->WaitFor("result confirm no\n")) << gallery->Out();
    // Closed, the owner takes input again.
    clickOwner();
    EXPECT_TRUE(until([&] { return active() == owner; })) << active();
}

TEST_F(WindowsDisplayTest, TheKitsBlocksDrawTheirTokensAndShadowsInBothThemes) {
    for (const std::string theme : {"Light", "Dark"}) {
        // The theme is part of the run's name and of the photo's, so the two passes keep separate
        // artefacts.
        auto gallery = session_->Start(DADUZ_GALLERY, {"kit", theme}, "kit-" + theme);
        ASSERT_TRUE(gallery->WaitFor("ready kit\n")) << theme << gallery->Err();
        const std::string window = Window("Галерея: набор");
        ASSERT_FALSE(window.empty()) << theme;
        std::this_thread::sleep_for(300ms);
        const QImage photo = Photo(window, "kit-" + theme);
        ASSERT_FALSE(photo.isNull()) << theme;
        const std::string out = gallery->Out();

        const QRect progress = At(out, "kit.progress");
        ASSERT_FALSE(progress.isEmpty()) << out;
        const int mid = progress.center().y();
        // The bar has to be partly filled for these two samples: the fill must reach past 20
        // pixels from the left end, and the bare track must still show 20 pixels before the right
        // end.
        EXPECT_TRUE(Near(photo.pixel(progress.left() + 20, mid), Token("Fill", theme), 2)) << theme;
        EXPECT_TRUE(Near(photo.pixel(progress.right() - 20, mid), Token("Line", theme), 2)) << theme;
        const QRect banner = At(out, "kit.banner");
        EXPECT_TRUE(Near(photo.pixel(banner.left() + 4, banner.center().y()),
                         Token("WarnBack", theme), 2))
            << theme;
        const QRect dot = At(out, "kit.dot");
        // The expected grey is the same in both themes, and the tolerance is wider than for the
        // flat blocks.
        EXPECT_TRUE(Near(photo.pixel(dot.center()), QColor("#8E8E93"), 12)) << theme;
        // The desk card is white in both themes and casts its shadow downwards.
        const QRect desk = At(out, "kit.desk");
        EXPECT_TRUE(Near(photo.pixel(desk.left() + 3, desk.bottom() - 3), Qt::white, 1)) << theme;
        // QRect's bottom() is the last row inside the card, so bottom() + 5 lies outside it, just
        // as top() - 5 does above.
        const int below = Darkness(photo.pixel(desk.center().x(), desk.bottom() + 5));
        const int above = Darkness(photo.pixel(desk.center().x(), desk.top() - 5));
        // Clear of every block, level with the card.
        const int far = Darkness(photo.pixel(desk.right() + 80, desk.bottom()));
        // The shadow must stand out from the plain background by a margin, smaller in Dark because
        // a dark ground leaves less room to darken. If the background sums to 45 in Light, the
        // pixel below must reach 54.
        EXPECT_GT(below, far + (theme == "Dark" ? 3 : 8)) << theme;
        EXPECT_GT(below, above) << theme;
        const QRect card = At(out, "kit.card");
        EXPECT_TRUE(Near(photo.pixel(card.left() + 2, card.center().y()), Token("Field", theme), 2))
            << theme;
        EXPECT_GT(Darkness(photo.pixel(card.center().x(), card.bottom() + 5)),
                  Darkness(photo.pixel(card.center().x(), card.top() - 3)))
            << theme;
        // The footer's two buttons share one width.
        EXPECT_EQ(At(out, "kit.cancel").width(), At(out, "kit.save").width()) << out;
        // Both themes use one window title, so the first gallery has to end before the second is
        // looked up.
        gallery->Kill();
    }
}

TEST_F(WindowsDisplayTest, TheWindowKitsControlsAnswerTheirUser) {
    auto gallery = session_->Start(DADUZ_GALLERY, {"windowkit"}, "windowkit");
    ASSERT_TRUE(gallery->WaitFor("ready windowkit\n")) << gallery->Err();
    const std::string window = Window("Галерея: окна");
    ASSERT_FALSE(window.empty());
    std::this_thread::sleep_for(300ms);
    const QImage photo = Photo(window, "windowkit");
    const std::string out = gallery->Out();
    const QRect box = At(out, "windowkit.segmented");
    ASSERT_FALSE(box.isEmpty()) << out;
    // Samples the outermost column at half height, away from the corners, where the border runs
    // straight.
    EXPECT_TRUE(Near(photo.pixel(box.left(), box.center().y()), Token("FieldLine", "Light"), 6))
        << std::hex << photo.pixel(box.left(), box.center().y());
    // The selected segment ("Все") is drawn apart from the others.
    const QRect all = At(out, "gallery.kind.all");
    // Clicked further down, where the page answers with "select dm".
    const QRect dm = At(out, "gallery.kind.cde0e753dc25");
    // Both pixels are taken at the same offset within their segments, so a difference comes from
    // the segment's state and not from the place sampled.
    EXPECT_NE(photo.pixel(all.left() + 6, all.top() + 4), photo.pixel(dm.left() + 6, dm.top() + 4));
    const QRect table = At(out, "windowkit.table");
    EXPECT_GT(table.height(), 34 + 3 * 32);

    // Takes a rectangle in window coordinates, as At returns it, and clicks its centre. An ASSERT
    // that fails in here leaves the lambda but not the test, which then goes on to its next line
    // with the failure recorded.
    auto click = [&](const QRect& r) {
        ASSERT_TRUE(session_->Tool({"xdotool", "windowactivate", "--sync", window}));
        ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", window,
                                    std::to_string(r.center().x()), std::to_string(r.center().y())}));
        ASSERT_TRUE(session_->Tool({"xdotool", "click", "1"}));
    };
    click(dm);
    EXPECT_TRUE(gallery->WaitFor("select dm\n")) << gallery->Out();
    // Counted before the click, because the opened list is recognised by the number of visible
    // windows going up. Counting later could include the list and make MoreThan wait in vain.
    const int before = Shown();
    click(At(out, "windowkit.dropdown"));
    ASSERT_TRUE(MoreThan(before)) << "the dropdown's list did not open";
    // The list is a window of its own, so a photo of the gallery window could miss it; the root
    // shows the whole screen.
    Photo("root", "windowkit-dropdown");
    ASSERT_TRUE(session_->Tool({"xdotool", "key", "Down", "Return"}));
    // Matches the start of the line and leaves open which entry was chosen.
    EXPECT_TRUE(gallery->WaitFor("chosen ")) << gallery->Out();
}

TEST_F(WindowsDisplayTest, APickMenuOpensUnderItsAnchorAndYieldsOnce) {
    auto gallery = session_->Start(DADUZ_GALLERY, {"pick"}, "pick");
    ASSERT_TRUE(gallery->WaitFor("ready pick\n")) << gallery->Err();
    const std::string window = Window("Галерея: выбор");
    ASSERT_FALSE(window.empty());
    // Reads the page's report "at gallery.pick x y w h" word by word. The page has to print it
    // before "ready pick", since the output is taken as it stands now.
    std::istringstream at(gallery->Out().substr(gallery->Out().find("at gallery.pick")));
    std::string word, id;
    int x = 0, y = 0, w = 0, h = 0;
    at >> word >> id >> x >> y >> w >> h;
    auto open = [&] {
        ASSERT_TRUE(session_->Tool({"xdotool", "windowactivate", "--sync", window}));
        // Taken on each opening, after activation, so that the count reflects the screen just
        // before this click.
        const int before = Shown();
        ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", window,
                                    std::to_string(x + 20), std::to_string(y + h / 2)}));
        ASSERT_TRUE(session_->Tool({"xdotool", "click", "1"}));
        ASSERT_TRUE(MoreThan(before)) << "the pick menu did not open";
    };
    open();
    Photo("root", "pick-open");
    ASSERT_TRUE(session_->Tool({"xdotool", "key", "Escape"}));
    EXPECT_TRUE(gallery->WaitFor("result pick none\n")) << gallery->Out();
    // A press just after a close counts as the press that closed it: wait past that.
    std::this_thread::sleep_for(600ms);
    open();
    // Down skips the heading and the unavailable entry.
    ASSERT_TRUE(session_->Tool({"xdotool", "key", "Down", "Return"}));
    EXPECT_TRUE(gallery->WaitFor("result pick tsc\n")) << gallery->Out();
    const std::string out = gallery->Out();
    // The first and the last occurrence are at the same position, so the line was printed exactly
    // once up to now.
    EXPECT_EQ(out.find("result pick tsc"), out.rfind("result pick tsc")) << "yielded once";
}

// Puts the pointer on the same button twice, first with the other window active and then with its
// own. The pointer stays over the button between the two, so the active window is what differs.
TEST_F(WindowsDisplayTest, ATooltipShowsOnlyOverTheActiveWindow) {
    auto gallery = session_->Start(DADUZ_GALLERY, {"tooltips"}, "tooltips");
    ASSERT_TRUE(gallery->WaitFor("ready tooltips\n")) << gallery->Err();
    const std::string one = Window("Галерея: подсказки");
    const std::string two = Window("Галерея: второе окно");
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(two.empty());
    std::istringstream at(gallery->Out().substr(gallery->Out().find("at gallery.tip")));
    std::string word, id;
    int x = 0, y = 0, w = 0, h = 0;
    at >> word >> id >> x >> y >> w >> h;
    const QColor border(QString::fromLatin1(DesignTokens::Hex("HeadLine", "Light").data()));
    // The tooltip's upper border lies 4 below the button, centred on it.
    auto tipShown = [&](const QImage& photo) {
        // Looks at 40 columns around the button's centre and at the three rows 3 to 5 below its
        // end, which allows one pixel either way: a button at y 100 with height 30 gives rows 133
        // to 135. One matching pixel is enough. x and y are captured by reference, so the values
        // at the time of the call count.
        for (int px = x + w / 2 - 20; px < x + w / 2 + 20; ++px) {
            for (int py = y + h + 3; py <= y + h + 5; ++py) {
                if (Near(photo.pixel(px, py), border, 6))
                    return true;
            }
        }
        return false;
    };

    // The tooltip is a window of its own: the screen is photographed where the button is.
    const std::string geometry =
        session_->Tool({"xdotool", "getwindowgeometry", one}).value_or("");
    int wx = 0, wy = 0;
    const size_t pos = geometry.find("Position: ");
    ASSERT_NE(pos, std::string::npos);
    ASSERT_EQ(std::sscanf(geometry.c_str() + pos, "Position: %d,%d", &wx, &wy), 2);
    // Keeps the window coordinates for moving the pointer. x and y become screen coordinates from
    // here on, which tipShown needs for photos of the root.
    const int bx = x, by = y;
    x += wx;
    y += wy;

    ASSERT_TRUE(session_->Tool({"xdotool", "windowactivate", "--sync", two}));
    ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", one, std::to_string(bx + 20),
                                std::to_string(by + 10)}));
    // A small extra step gives the window a motion event while the pointer is already over the
    // button. The "--" ends xdotool's options.
    ASSERT_TRUE(session_->Tool({"xdotool", "mousemove_relative", "--", "2", "1"}));
    // Absence cannot be waited for, so the tooltip gets a fixed 1.5 s in which it could have
    // appeared.
    std::this_thread::sleep_for(1500ms);
    const QImage inactive = Photo("root", "tooltip-inactive");
    // Makes sure that the photo reaches past the button, so the pixels read by tipShown lie within
    // its width.
    ASSERT_GT(inactive.width(), x + w);
    EXPECT_FALSE(tipShown(inactive));

    // Over the active window it comes, on a loaded machine maybe late.
    ASSERT_TRUE(session_->Tool({"xdotool", "windowactivate", "--sync", one}));
    // After both steps the pointer is 25 right and 12 down from the button's corner, so it has
    // moved without travelling far.
    ASSERT_TRUE(session_->Tool({"xdotool", "mousemove_relative", "--", "3", "1"}));
    bool shown = false;
    // Up to 100 photos, 200 ms apart, so at least 20 s pass before it gives up. Each photo
    // replaces the one before, and the artefact kept is the last one looked at.
    for (int i = 0; i < 100 && !shown; ++i) {
        std::this_thread::sleep_for(200ms);
        shown = tipShown(Photo("root", "tooltip-active"));
    }
    EXPECT_TRUE(shown) << geometry;
}

}  // namespace
}  // namespace daduz
