/*
 * Checks the rules for stored window placements and the arithmetic that puts a window on a screen,
 * with plain values and no real window. Validate reports a refusal by throwing, and MessageOf
 * turns that into text, so one table can hold accepted and refused input alike. Fit and Centre
 * take numbers and are compared with results worked out by hand; Fit can also refuse its input,
 * which goes through MessageOf as well.
 */
#include "ui/model/windows/WindowPlacementValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json/JsonReader.h"

using namespace daduz;

namespace {

// Gives "" when f returns normally. An exception that is not a std::exception passes through and
// fails the test.
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The numbers are passed as text so that a row can hold what a double argument could not, such as
// 1e400, null or a quoted "900".
std::string Entry(const char* width = "900", const char* height = "600", const char* x = "10",
                  const char* y = "20", const char* scaling = "1") {
    return std::string("{\"width\":") + width + ",\"height\":" + height + ",\"x\":" + x +
           ",\"y\":" + y + ",\"scaling\":" + scaling + "}";
}

TEST(WindowPlacementValue, Validate) {
    const std::string store = "Неверное хранилище положения окон";
    const std::string window = "Неверное окно в настройках положения";
    const std::string numbers = "Недопустимые размеры или координаты окна";
    std::string all = "{";
    // Builds an object with one entry for each kept window. The text starts as "{", so a size
    // above 1 means an entry is already there and a comma is due.
    for (std::string_view id : WindowPlacementValue::kKeptWindows)
        all += (all.size() > 1 ? "," : "") + std::string("\"") + std::string(id) + "\":" + Entry();
    all += "}";
    // Rows sit on both sides of the limits: width 128 passes and 127.5 fails, height 96 passes and
    // 95.9 fails, scaling 16 passes and 16.01 fails. Coordinates have to be whole, so an x of 1.5
    // is refused. The version has to be written as 1, since 1.0 and "1" are refused too.
    struct Case {
        std::string text;
        // The message also shows the order of the checks. "print-window" alone gives the window
        // message, but as the thirteenth entry beside the twelve kept ones it gives the store
        // message, so the number of entries is checked before their names.
        std::string message;  // "" when accepted
    } cases[] = {
        {R"({"version":1,"windows":{}})", ""},
        {R"({"windows":{},"version":1})", ""},
        {R"({"version":1,"windows":)" + all + "}", ""},
        {R"({"version":1,"windows":{"editor":)" + Entry("128", "96", "-1000000", "1000000", "16") +
             "}}",
         ""},
        {R"({"version":1,"windows":{"home":)" + Entry("10000", "10000", "0", "0", "0.001") + "}}",
         ""},
        // The root.
        {R"({"version":1,"windows":{},"extra":1})", store},
        {R"({"version":2,"windows":{}})", store},
        {R"({"version":1.0,"windows":{}})", store},
        {R"({"version":"1","windows":{}})", store},
        {R"({"version":1})", store},
        {R"({"version":1,"window":{}})", store},
        {R"({"version":1,"windows":[]})", store},
        {R"({"version":1,"windows":{"editor":)" + Entry() + R"(,"home":)" + Entry() +
             R"(,"appearance":)" + Entry() + R"(,"symbols":)" + Entry() + R"(,"templates":)" +
             Entry() + R"(,"data":)" + Entry() + R"(,"data-columns":)" + Entry() +
             R"(,"imported-data":)" + Entry() + R"(,"sheets":)" + Entry() + R"(,"shortcuts":)" +
             Entry() + R"(,"notices":)" + Entry() + R"(,"data-shop-fields":)" + Entry() +
             R"(,"print-window":)" + Entry() + "}}",
         store},
        {"[]", store},
        // An entry.
        {R"({"version":1,"windows":{"print-window":)" + Entry() + "}}", window},
        {R"({"version":1,"windows":{"Editor":)" + Entry() + "}}", window},
        {R"({"version":1,"windows":{"editor":{"width":900,"height":600,"x":1,"y":2,"scaling":1,"z":0}}})",
         window},
        {R"({"version":1,"windows":{"editor":{"width":900,"height":600,"x":1,"y":2}}})", window},
        {R"({"version":1,"windows":{"editor":{"width":900,"height":600,"x":1,"y":2,"scale":1}}})",
         window},
        {R"({"version":1,"windows":{"editor":[]}})", window},
        // Its numbers.
        {R"({"version":1,"windows":{"editor":)" + Entry("127.5") + "}}", numbers},
        {R"({"version":1,"windows":{"editor":)" + Entry("10000.5") + "}}", numbers},
        {R"({"version":1,"windows":{"editor":)" + Entry("900", "95.9") + "}}", numbers},
        {R"({"version":1,"windows":{"editor":)" + Entry("900", "10001") + "}}", numbers},
        {R"({"version":1,"windows":{"editor":)" + Entry("900", "600", "1000001") + "}}", numbers},
        {R"({"version":1,"windows":{"editor":)" + Entry("900", "600", "0", "-1000001") + "}}",
         numbers},
        {R"({"version":1,"windows":{"editor":)" + Entry("900", "600", "1.5") + "}}", numbers},
        {R"({"version":1,"windows":{"editor":)" + Entry("900", "600", "0", "0", "0") + "}}",
         numbers},
        {R"({"version":1,"windows":{"editor":)" + Entry("900", "600", "0", "0", "-1") + "}}",
         numbers},
        {R"({"version":1,"windows":{"editor":)" + Entry("900", "600", "0", "0", "16.01") + "}}",
         numbers},
        {R"({"version":1,"windows":{"editor":)" + Entry("1e400") + "}}", numbers},
        {R"({"version":1,"windows":{"editor":)" + Entry("\"900\"") + "}}", numbers},
        {R"({"version":1,"windows":{"editor":)" + Entry("900", "600", "null") + "}}", numbers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Parsing happens inside the lambda, so a parser error would also come back as a message
        // and fail to match.
        EXPECT_EQ(MessageOf([&] { WindowPlacementValue::Validate(JsonReader::Parse(c.text)); }),
                  c.message);
    }
}

TEST(WindowPlacementValue, FitIntoTheWorkingArea) {
    // A 2880 × 1800 pixel screen at scaling 2 is 1440 × 900 here: nothing is divided again.
    struct Case {
        const char* name;
        // Mind the order: a placement lists width, height, x, y, while an area lists x, y, width,
        // height.
        WindowPlacement placement;
        ScreenArea area;
        // Minimums are applied before the area's limit, and the area wins: 300 is raised to 560 on
        // a 1440 wide area, but ends at 500 on a 500 wide one.
        double minWidth;
        double minHeight;
        // Room the frame takes beyond the content, counted for both size and position. With 28 of
        // extra height on a 450 high area, 422 is left for the content. An 800 × 500 window with
        // extras 2 and 28 takes 802 × 528, so on 1440 × 900 its corner can go no further than 638,
        // 372.
        double extraWidth;
        double extraHeight;
        // Size and position are treated differently where there are fractions: 799.5 stays the
        // width, but counts as 800 when the position is limited, so on an 800 wide area x goes
        // from 10 to 0. Extras of 900 on that area would leave less than nothing, and the width
        // becomes 1.
        WindowPlacement fit;
    } cases[] = {
        {"a 1440 × 900 px area at scaling 2, title bar 28",
         {900, 600, 300, 300},
         {0, 0, 720, 450},
         0,
         0,
         0,
         28,
         {720, 422, 0, 0}},
        {"fits as it is", {800, 500, 100, 50}, {0, 0, 1440, 900}, 0, 0, 0, 28, {800, 500, 100, 50}},
        {"kept on the area",
         {800, 500, 1000, 800},
         {0, 0, 1440, 900},
         0,
         0,
         2,
         28,
         {800, 500, 638, 372}},
        {"left of the area",
         {800, 500, -400, -30},
         {0, 25, 1440, 875},
         0,
         0,
         0,
         28,
         {800, 500, 0, 25}},
        {"minimums raise it",
         {300, 200, 0, 0},
         {0, 0, 1440, 900},
         560,
         420,
         0,
         0,
         {560, 420, 0, 0}},
        {"but never past the area",
         {300, 200, 0, 0},
         {0, 0, 500, 400},
         560,
         420,
         0,
         30,
         {500, 370, 0, 0}},
        {"a second screen",
         {1000, 700, 3000, 100},
         {1440, 0, 1920, 1050},
         0,
         0,
         0,
         0,
         {1000, 700, 2360, 100}},
        {"negative extras count as 0",
         {800, 500, 0, 0},
         {0, 0, 800, 500},
         0,
         0,
         -5,
         -5,
         {800, 500, 0, 0}},
        {"extras past the area leave 1",
         {800, 500, 10, 10},
         {0, 0, 800, 500},
         0,
         0,
         900,
         0,
         {1, 500, 0, 0}},
        {"fractional frames round up",
         {799.5, 499.2, 10, 10},
         {0, 0, 800, 500},
         0,
         0,
         0,
         0,
         {799.5, 499.2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacementValue::Fit(c.placement, c.area, 2, c.minWidth, c.minHeight,
                                            c.extraWidth, c.extraHeight),
                  c.fit);
    }
}

TEST(WindowPlacementValue, FitRefusesAScreenItCannotUse) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const WindowPlacement p{800, 500, 0, 0};
    const ScreenArea area{0, 0, 1440, 900};
    // Minimums and the vertical extra are fixed at 0, so each call below has one bad number. If
    // Fit accepted it, the message would be "" and the comparison would fail.
    const auto fit = [&](WindowPlacement pl, ScreenArea a, double scaling, double extra) {
        return MessageOf([&] { WindowPlacementValue::Fit(pl, a, scaling, 0, 0, extra, 0); });
    };
    EXPECT_EQ(fit(p, {0, 0, 0, 900}, 1, 0), "Экран недоступен");
    EXPECT_EQ(fit(p, {0, 0, 1440, -1}, 1, 0), "Экран недоступен");
    EXPECT_EQ(fit(p, area, 0, 0), "Экран недоступен");
    EXPECT_EQ(fit(p, area, -2, 0), "Экран недоступен");
    // NaN needs a case of its own because each ordered comparison with it is false, so a test for
    // scaling <= 0 would not catch it.
    EXPECT_EQ(fit(p, area, nan, 0), "Экран недоступен");
    EXPECT_EQ(fit({nan, 500, 0, 0}, area, 1, 0), "Экран недоступен");
    EXPECT_EQ(fit({800, inf, 0, 0}, area, 1, 0), "Экран недоступен");
    EXPECT_EQ(fit(p, area, 1, inf), "Экран недоступен");
    // A finite extra past every pixel count is refused rather than wrapped.
    EXPECT_EQ(fit(p, area, 1, 1e308), "window frame past 32-bit pixels");
    // Tiny sizes are sizes.
    EXPECT_EQ(WindowPlacementValue::Fit({1e-20, 1e-20, 5, 5}, area, 1e-20, 0, 0, 0, 0),
              (WindowPlacement{1e-20, 1e-20, 5, 5}));
}

TEST(WindowPlacementValue, CentreOverTheOwner) {
    using P = WindowPlacementValue::Position;
    const ScreenArea area{0, 0, 1440, 900};
    // The arguments are the window's size, then the owner's position and size. Here x is 100 +
    // (1000 - 400) / 2 = 400 and y is 100 + (700 - 300) / 2 = 300.
    EXPECT_EQ(WindowPlacementValue::Centre(400, 300, 100, 100, 1000, 700, area), (P{400, 300}));
    // Odd halves round towards zero.
    EXPECT_EQ(WindowPlacementValue::Centre(401, 301, 0, 0, 1000, 700, area), (P{299, 199}));
    EXPECT_EQ(WindowPlacementValue::Centre(1001, 701, 0, 0, 1000, 700, area), (P{0, 0}));
    // Kept on the working area.
    EXPECT_EQ(WindowPlacementValue::Centre(400, 300, 1300, 800, 400, 300, area), (P{1040, 600}));
    // The window is larger than the area, so no position holds all of it; the area's left and top
    // edges win over its right and bottom ones, which keeps the window's corner on the screen.
    EXPECT_EQ(WindowPlacementValue::Centre(2000, 1000, 0, 0, 400, 300, area), (P{0, 0}));
    // Owner numbers near the 32-bit limits: half of 2147483647 - 400 is 1073741623 after rounding,
    // which gives x = -1073742024, and that is brought back to 0.
    EXPECT_EQ(WindowPlacementValue::Centre(400, 300, -2147483647, 0, 2147483647, 10, area),
              (P{0, 0}));
}

TEST(WindowPlacementValue, KeptWindowsAndCapture) {
    // Adding a kept window changes this number, and the row with thirteen entries in the Validate
    // test assumes twelve.
    EXPECT_EQ(WindowPlacementValue::kKeptWindows.size(), 12u);
    EXPECT_TRUE(WindowPlacementValue::Kept("data-shop-fields"));
    EXPECT_FALSE(WindowPlacementValue::Kept("print-window"));
    EXPECT_FALSE(WindowPlacementValue::Kept("manual"));
    // 128 × 96 is also the smallest size that Validate accepts, so a size captured at this limit
    // can be stored.
    EXPECT_TRUE(WindowPlacementValue::Capturable(true, 128, 96));
    EXPECT_FALSE(WindowPlacementValue::Capturable(true, 127.9, 96));
    EXPECT_FALSE(WindowPlacementValue::Capturable(true, 128, 95));
    EXPECT_FALSE(WindowPlacementValue::Capturable(false, 1200, 800));  // maximised
    // NaN is refused here as well, before it could reach a stored entry.
    EXPECT_FALSE(WindowPlacementValue::Capturable(true, NAN, 800));
}

}  // namespace
