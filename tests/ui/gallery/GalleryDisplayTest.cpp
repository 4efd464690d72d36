/*
 * Runs the gallery as a separate process on a virtual X display and judges it from outside,
 * through the lines it prints, input sent with xdotool and photographs taken with import. Each
 * test starts a page, waits for its ready line, finds the window by title and reads the controls'
 * boxes from the "at" lines. Those boxes then steer both the pointer and the pixels that are
 * sampled. Expected colours come from the interface defaults, design tokens and wheel arithmetic
 * instead of stored pictures. Input is followed by waiting for a printed line, and repainting
 * needs a further pause or repeated photographs.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <map>
#include <sstream>
#include <string>

#include "DisplaySession.h"
#include "ui/model/appearance/ColorWheelModel.h"
#include "ui/model/appearance/DesignTokens.h"
#include "ui/model/appearance/UiDefaults.h"
#include "ui/model/windows/UiContext.h"

namespace daduz {
namespace {

using namespace testing_display;

// In window coordinates. A photograph of the window uses the same origin, so a box indexes its
// pixels without conversion.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

// The "at" lines of the gallery: where each control lies in the window.
std::map<std::string, Box> Places(const std::string& out) {
    std::map<std::string, Box> places;
    std::istringstream lines(out);
    std::string word, id;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        Box box;
        // Lines such as "ready fields" fail the extraction for lack of four whole numbers. The
        // test of the first word drops lines of another kind that do have them. A later line for
        // the same id replaces the earlier box.
        if (in >> word >> id >> box.x >> box.y >> box.w >> box.h && word == "at")
            places[id] = box;
    }
    return places;
}

// Strips the tail, then keeps the first line: "12\n34\n" becomes "12\n34" and then "12". Without a
// line feed, find returns npos and substr keeps the whole text, so empty input stays empty.
std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.substr(0, text.find('\n'));
}

QColor Resolved(const char* id, const char* name, const char* family, const char* role,
                const char* part, const char* state) {
    // Describes a control with the given id, name, family and role, then asks the defaults for
    // that part and state in the Light theme, the one the gallery sets. The family is compared
    // through std::string because comparing two char pointers would compare addresses.
    const UiSolidBrush brush = UiDefaults::Brush(UiDefaults::Value(
        UiContext::Describe(id, name, family, role, nullptr, false, family == std::string("panel"),
                            false),
        "Light", part, state, "color"));
    // Just the three colour channels are taken over, so the result is always opaque.
    return QColor(brush.R, brush.G, brush.B);
}

class GalleryDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // session_ without checking it.
        ASSERT_TRUE(folder_.isValid());
        session_ = std::make_unique<DisplaySession>(folder_.path().toStdString());
        ASSERT_TRUE(session_->Ready()) << "Xvfb and openbox did not start: " << session_->Failures();
    }
    std::unique_ptr<Child> Gallery(const std::string& page) {
        auto gallery = session_->Start(DADUZ_GALLERY, {page}, "gallery-" + page);
        // Since the gallery prints "ready" last, its "at" lines are complete once this returns
        // successfully. EXPECT is used because the ASSERT macros need a function returning void;
        // after a failure the test goes on to its own window check.
        EXPECT_TRUE(gallery->WaitFor("ready " + page + "\n")) << gallery->Err();
        return gallery;
    }
    // The title is a regular expression, which is why callers anchor it with ^ and $. With --sync
    // the tool waits for a match to appear. Several matches are cut to the first id, and a failed
    // search gives an empty string for the caller to test.
    std::string Window(const std::string& title) {
        const auto found =
            session_->Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", title});
        return found ? Trim(*found) : std::string();
    }
    // The name becomes the file name, so a repeated name overwrites the earlier picture. If the
    // capture fails, the returned image is null, and reading its pixels would be meaningless.
    QImage Photo(const std::string& window, const std::string& name) {
        const std::string path = folder_.path().toStdString() + "/" + name + ".png";
        EXPECT_TRUE(session_->Tool({"import", "-window", window, path}));
        return QImage(QString::fromStdString(path));
    }
    // Declared before the session, so it is destroyed after it: the session's folder still exists
    // while the session shuts down.
    QTemporaryDir folder_;
    std::unique_ptr<DisplaySession> session_;
};

// Each channel may differ by up to the tolerance, inclusive, and alpha is ignored. Callers pass 1
// for flat fills and 40 or 60 for thin rings and borders, whose pixels may blend with what lies
// beside them.
bool Near(QRgb a, const QColor& b, int tolerance) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

TEST_F(GalleryDisplayTest, ButtonsShowTheirColoursAndTheRingFollowsTheKeyboard) {
    auto gallery = Gallery("buttons");
    const std::string window = Window("^Галерея: кнопки$");
    ASSERT_FALSE(window.empty()) << gallery->Err();
    const auto places = Places(gallery->Out());
    ASSERT_TRUE(places.count("gallery.buttons.primary"));
    ASSERT_TRUE(places.count("gallery.buttons.secondary"));

    QImage photo = Photo(window, "buttons");
    ASSERT_FALSE(photo.isNull());
    const QColor panel = Resolved("gallery.root", "Галерея", "panel", "", "backing", "normal");
    // This point lies above and to the left of the first button, which is placed at 40, 40, so it
    // shows bare panel.
    EXPECT_TRUE(Near(photo.pixel(20, 20), panel, 1)) << std::hex << photo.pixel(20, 20);
    const Box primary = places.at("gallery.buttons.primary");
    const QColor primaryBacking =
        Resolved("gallery.buttons.primary", "Печать", "button", "primary", "backing", "normal");
    EXPECT_TRUE(Near(photo.pixel(primary.x + 6, primary.y + 6), primaryBacking, 1))
        << std::hex << photo.pixel(primary.x + 6, primary.y + 6);

    // The first button holds the focus from the window's activation: no ring. After Tab
    // the next one shows it.
    const Box secondary = places.at("gallery.buttons.secondary");
    const QColor focus = Resolved("gallery.buttons.secondary", "Отмена", "button",
                                  "productDialogSecondary", "focus", "focus");
    // Samples one pixel, one in from the left edge at half height, where the ring's vertical side
    // runs.
    auto ring = [&](const QImage& image, const Box& b) {
        return Near(image.pixel(b.x + 1, b.y + b.h / 2), focus, 40);
    };
    const QImage first = photo;
    // Compares that same pixel exactly with the first photograph, so the resting colour need not
    // be known. The first photograph therefore has to be taken before any input is sent.
    auto unchanged = [&](const QImage& image, const Box& b) {
        return image.pixel(b.x + 1, b.y + b.h / 2) == first.pixel(b.x + 1, b.y + b.h / 2);
    };
    EXPECT_FALSE(ring(photo, secondary));
    ASSERT_TRUE(session_->Tool({"xdotool", "key", "--window", window, "Tab"}));
    ASSERT_TRUE(gallery->WaitFor("focus gallery.buttons.secondary keyboard"));
    // The focus line is printed from an event filter, before the widget itself handles the event,
    // so the repaint is still to come when the line arrives.
    std::this_thread::sleep_for(300ms);
    photo = Photo(window, "buttons-tab");
    EXPECT_TRUE(ring(photo, secondary)) << std::hex << photo.pixel(secondary.x + 1, secondary.y + 16);
    EXPECT_TRUE(unchanged(photo, primary));

    // A pointer click runs the action and moves the focus without a ring.
    ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", window,
                                std::to_string(primary.x + 20), std::to_string(primary.y + 10),
                                "click", "1"}));
    EXPECT_TRUE(gallery->WaitFor("click gallery.buttons.primary"));
    EXPECT_TRUE(gallery->WaitFor("focus gallery.buttons.primary pointer"));
    // Takes the pointer off the button, so a hover look cannot change the sampled pixel.
    ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", window, "5", "5"}));
    std::this_thread::sleep_for(300ms);
    photo = Photo(window, "buttons-click");
    EXPECT_TRUE(unchanged(photo, primary)) << "pointer focus shows no ring";
    // Also shows that the ring left the second button when the focus moved away.
    EXPECT_TRUE(unchanged(photo, secondary));
}

TEST_F(GalleryDisplayTest, TypingAndTheStepperReachTheField) {
    auto gallery = Gallery("fields");
    const std::string window = Window("^Галерея: поля$");
    ASSERT_FALSE(window.empty()) << gallery->Err();
    const auto places = Places(gallery->Out());
    ASSERT_TRUE(places.count("gallery.fields.size.up"));
    const Box field = places.at("gallery.fields.size");
    ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", window,
                                std::to_string(field.x + 20), std::to_string(field.y + 10),
                                "click", "1"}));
    ASSERT_TRUE(session_->Tool({"xdotool", "type", "--window", window, "1,5"}));
    // The trailing line feed demands the complete value, so the shorter texts printed while typing
    // do not satisfy it.
    ASSERT_TRUE(gallery->WaitFor("text gallery.fields.size 1,5\n")) << gallery->Out();
    const Box up = places.at("gallery.fields.size.up");
    ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", window,
                                std::to_string(up.x + up.w / 2), std::to_string(up.y + up.h / 2),
                                "click", "1"}));
    // One step adds 1 and keeps the typed fraction and the decimal comma: 1,5 becomes 2,5.
    EXPECT_TRUE(gallery->WaitFor("text gallery.fields.size 2,5\n")) << gallery->Out();
    const QImage photo = Photo(window, "fields");
    ASSERT_FALSE(photo.isNull());
    // The invalid field keeps the error border.
    const Box bad = places.at("gallery.fields.bad");
    const QColor error(QString::fromLatin1(DesignTokens::Hex("ErrorIcon", "Light").data()));
    EXPECT_TRUE(Near(photo.pixel(bad.x + bad.w / 2, bad.y), error, 60))
        << std::hex << photo.pixel(bad.x + bad.w / 2, bad.y);
}

TEST_F(GalleryDisplayTest, TheWheelScrollsAndTheSpinnerTurns) {
    {
        // The block ends the first gallery's lifetime, and that of its photograph, before the
        // spinner page is started.
        auto gallery = Gallery("scroll");
        const std::string window = Window("^Галерея: прокрутка$");
        ASSERT_FALSE(window.empty()) << gallery->Err();
        const Box viewer = Places(gallery->Out()).at("gallery.scroll");
        // X reports a turn of the wheel downwards as a click of button 5.
        ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", window,
                                    std::to_string(viewer.x + 100), std::to_string(viewer.y + 100),
                                    "click", "5"}));
        // Only the start of the line is awaited, because the distance of one wheel step is not
        // what is tested.
        EXPECT_TRUE(gallery->WaitFor("scroll gallery.scroll ")) << gallery->Out();
        // The vertical bar's thumb is drawn inside its 14-pixel track.
        const QImage photo = Photo(window, "scroll");
        const int barX = viewer.x + viewer.w - 14;
        bool thumb = false;
        // On each row the track's middle is compared with a point near its left side. For a viewer
        // at x 20, 300 wide, barX is 306 and pixels 313 and 307 are compared. They differ where
        // the thumb lies, and one such row is enough.
        for (int y = viewer.y; y < viewer.y + viewer.h && !thumb; ++y)
            thumb = photo.pixel(barX + 7, y) != photo.pixel(barX + 1, y);
        EXPECT_TRUE(thumb);
    }
    auto gallery = Gallery("spinner");
    const std::string window = Window("^Галерея: ожидание$");
    ASSERT_FALSE(window.empty()) << gallery->Err();
    const Box spinner = Places(gallery->Out()).at("gallery.spinner");
    const QImage first = Photo(window, "spinner-1");
    std::this_thread::sleep_for(300ms);
    const QImage second = Photo(window, "spinner-2");
    ASSERT_FALSE(first.isNull());
    // The ring is inked, and the arc has moved between the two photographs.
    int inked = 0, moved = 0;
    for (int y = spinner.y; y < spinner.y + spinner.h; ++y)
        for (int x = spinner.x; x < spinner.x + spinner.w; ++x) {
            // The reference is the centre of the 18-pixel box, inside the ring's hole, so whatever
            // differs from it counts as ink. Each comparison adds 0 or 1.
            inked += first.pixel(x, y) != first.pixel(spinner.x + 9, spinner.y + 9);
            moved += first.pixel(x, y) != second.pixel(x, y);
        }
    EXPECT_GT(inked, 10);
    EXPECT_GT(moved, 0);
}

// The wheel's disc on screen against the arithmetic that draws it, pixel for pixel inside
// the disc, away from its outline and the marker.
// `mx`, `my`: the marker's centre in the wheel.
int DiscMismatches(const QImage& photo, const Box& wheel, double brightness, double mx, double my,
                   int* compared) {
    const ColorWheelModel::Square disc = ColorWheelModel::Circle(wheel.w, wheel.h);
    const int n = static_cast<int>(disc.D);
    // Four bytes a pixel with no padding between rows, matching the stride of n * 4 passed to
    // Draw.
    std::vector<uint8_t> bytes(static_cast<size_t>(n) * n * 4);
    ColorWheelModel::Draw(bytes.data(), n, static_cast<size_t>(n) * 4, brightness);
    int wrong = 0;
    *compared = 0;
    // Samples every fifth row and column. The number of points examined goes back through
    // compared, so the caller can tell a real match from a loop that skipped everything.
    for (int r = 3; r < n; r += 5)
        for (int c = 2; c < n; c += 5) {
            // The pixel's centre measured from the disc's centre, with y growing upwards. For n =
            // 100, column 2 and row 3 give -47.5 and 46.5, a distance of about 66.5, beyond the
            // limit of 47, so the point is skipped.
            const double x = c + 0.5 - n / 2.0, y = n / 2.0 - r - 0.5;
            if (std::hypot(x, y) > n / 2.0 - 3 ||
                std::hypot(disc.X + c + 0.5 - mx, disc.Y + r + 0.5 - my) < 8)
                continue;
            // Draw stores blue, green, red in that order, hence the reversed indices when the
            // colour is built below.
            const uint8_t* p = &bytes[(static_cast<size_t>(r) * n + c) * 4];
            const QRgb seen = photo.pixel(wheel.x + static_cast<int>(disc.X) + c,
                                          wheel.y + static_cast<int>(disc.Y) + r);
            ++*compared;
            if (!Near(seen, QColor(p[2], p[1], p[0]), 1))
                ++wrong;
        }
    return wrong;
}

TEST_F(GalleryDisplayTest, TheColourWheelShowsItsArithmeticAndPicksUnderThePointer) {
    auto gallery = Gallery("colors");
    const std::string window = Window("^Галерея: цвета$");
    ASSERT_FALSE(window.empty()) << gallery->Err();
    const auto places = Places(gallery->Out());
    ASSERT_TRUE(places.count("gallery.colors.wheel"));
    const Box wheel = places.at("gallery.colors.wheel");
    ASSERT_EQ(wheel.w, 170);

    // Red at first: the marker sits on the right edge.
    const ColorWheelModel::Square disc = ColorWheelModel::Circle(wheel.w, wheel.h);
    int compared = 0;
    QImage photo = Photo(window, "colors");
    ASSERT_FALSE(photo.isNull());
    EXPECT_EQ(DiscMismatches(photo, wheel, 1, disc.X + disc.D, disc.Y + disc.D / 2, &compared), 0);
    // Without this, a disc of which nearly every point was skipped would pass with zero
    // mismatches.
    EXPECT_GT(compared, 500);

    // A press above the centre picks the colour the arithmetic gives for that point.
    const int px = static_cast<int>(disc.X + disc.D / 2) - 20;
    const int py = static_cast<int>(disc.Y + disc.D / 2) - 40;
    ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", window,
                                std::to_string(wheel.x + px), std::to_string(wheel.y + py),
                                "click", "1"}));
    ASSERT_TRUE(gallery->WaitFor("pick gallery.colors.wheel ")) << gallery->Out();
    const auto at = ColorWheelModel::At(disc, px, py);
    // Brightness and alpha are 1 because the wheel starts from opaque red and nothing has changed
    // them yet.
    const auto expected = ColorWheelModel::Rgb(at[0], at[1], 1, 1);
    std::istringstream line(gallery->Out().substr(gallery->Out().find("pick gallery.colors.wheel ")));
    std::string word, id;
    double got[4] = {};
    line >> word >> id >> got[0] >> got[1] >> got[2] >> got[3];
    // The gallery prints six decimals, so an exact comparison would fail on rounding alone.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-5) << i;

    // The brightness slider at 0: the disc is drawn at the floor of 0.4, not black, and the
    // marker of a black colour (saturation 0) sits in the middle.
    const Box slider = places.at("gallery.colors.brightness");
    // The click is there to give the slider the keyboard focus, so that Home reaches it. Its place
    // near the right end is close to the starting value of 1.
    ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", window,
                                std::to_string(slider.x + slider.w - 9),
                                std::to_string(slider.y + slider.h / 2), "click", "1"}));
    ASSERT_TRUE(session_->Tool({"xdotool", "key", "--window", window, "Home"}));
    ASSERT_TRUE(gallery->WaitFor("text gallery.colors.brightness 0.000000")) << gallery->Out();
    // Starting at -1 makes the loop run at least once. The text line can arrive before the disc is
    // repainted, so photographs are repeated up to 40 times, 100 ms apart, until one matches.
    int wrong = -1;
    for (int i = 0; i < 40 && wrong != 0; ++i) {
        std::this_thread::sleep_for(100ms);
        photo = Photo(window, "colors-dim");
        wrong = DiscMismatches(photo, wheel, 0.4, disc.X + disc.D / 2, disc.Y + disc.D / 2,
                               &compared);
    }
    EXPECT_EQ(wrong, 0);
    // The translucent swatch shows its checkerboard: two neighbouring squares differ.
    const Box chip = places.at("gallery.colors.translucent");
    EXPECT_NE(photo.pixel(chip.x + 7, chip.y + 7), photo.pixel(chip.x + 12, chip.y + 7));
}

}  // namespace
}  // namespace daduz
