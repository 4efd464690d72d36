// The gallery's table and list pages on an X server of the test's own: keys and pointer
// through xdotool, what happened read from the gallery's standard output.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "DisplaySession.h"

namespace daduz {
namespace {

using namespace testing_display;
using namespace std::chrono_literals;

// Drives the gallery as a child process in a real window and judges it by the text lines it
// prints. Each test starts a page, waits for its ready line, finds the window by title, sends keys
// or pointer moves, then polls the output until the expected line is there. The parsing helpers
// serve two needs: the newest line for the current state, and the full list of lines for the
// history. All galleries of one test share the temporary folder, so what one run saves can be read
// by the next.
std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // Should xdotool list several windows, only the first id is kept: "123\n456\n" gives "123".
    // Without a newline find returns npos and the whole text is returned.
    return text.substr(0, text.find('\n'));
}

// The last line of the output that starts with `word`.
std::string Last(const std::string& out, const std::string& word) {
    std::istringstream lines(out);
    std::string last;
    for (std::string line; std::getline(lines, line);) {
        // The added space makes the word match whole, so "row" does not pick up a "rows ..." line.
        // The word may hold spaces itself, as in "at gallery.quantity".
        if (line.rfind(word + " ", 0) == 0)
            last = line;
    }
    return last;
}

// Gives what follows the word on every matching line, in the order printed. The result is empty
// when nothing matches, so front() on it needs a line that is known to be out already.
std::vector<std::string> All(const std::string& out, const std::string& word) {
    std::istringstream lines(out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(word + " ", 0) == 0)
            all.push_back(line.substr(word.size() + 1));
    }
    return all;
}

// The end row of a "range <first> <end> columns ..." line.
int64_t RangeEnd(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    // An empty line, when no range has been printed yet, fails at the first read and leaves end at
    // -1. That equals no row count, so a poll on it simply goes on.
    int64_t first = -1, end = -1;
    in >> word >> first >> end;
    return end;
}

class ListsDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use session_
        // without checking it.
        ASSERT_TRUE(folder_.isValid());
        session_ = std::make_unique<DisplaySession>(folder_.path().toStdString());
        ASSERT_TRUE(session_->Ready()) << "Xvfb and openbox did not start: " << session_->Failures();
    }
    // Starts one page and returns once it has said it is ready. The page name is args.front(), so
    // args must not be empty. Each child gets its own path from `name`, but XDG_DATA_HOME is the
    // same for all, which lets a later gallery find what an earlier one stored.
    std::unique_ptr<Child> Gallery(const std::vector<std::string>& args, const std::string& name) {
        std::vector<std::string> env = session_->Env();
        env.push_back("XDG_DATA_HOME=" + folder_.path().toStdString() + "/share");
        auto gallery = std::make_unique<Child>(DADUZ_GALLERY, args,
                                               folder_.path().toStdString() + "/" + name, env);
        EXPECT_TRUE(gallery->WaitFor("ready " + args.front() + "\n")) << gallery->Err();
        return gallery;
    }
    std::string Window(const std::string& title) {
        // The title is used as a regular expression, anchored at both ends so that a longer title
        // does not match. --sync waits for the window to appear.
        const auto found = session_->Tool(
            {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
        const std::string id = found ? Trim(*found) : std::string();
        // Activating the window gives it the keyboard focus before any key is sent.
        if (!id.empty())
            session_->Tool({"xdotool", "windowactivate", "--sync", id});
        return id;
    }
    template <class Check>
    bool Eventually(Check check) {
        // 200 tries with 25 ms between them give about five seconds, plus the time of the checks.
        // The check must read the output afresh on each call.
        for (int i = 0; i < 200; ++i) {
            if (check())
                return true;
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }
    QTemporaryDir folder_;
    // Declared after folder_, so the session is destroyed before the folder it was given is
    // removed.
    std::unique_ptr<DisplaySession> session_;
};

TEST_F(ListsDisplayTest, TheTableScrollsToItsLastRowAndKeepsADraggedWidth) {
    for (const char* rows : {"100000", "1000000"}) {
        auto gallery = Gallery({"table", rows, "8"}, std::string("table-") + rows);
        const std::string window = Window("Галерея: таблица");
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(session_->Tool({"xdotool", "key", "--window", window, "End"}));
        // After End the range has to finish exactly at the row count, for example 100000.
        EXPECT_TRUE(Eventually([&] { return RangeEnd(Last(gallery->Out(), "range")) == std::stoll(rows); }))
            << Last(gallery->Out(), "range");
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(session_->Tool({"xdotool", "key", "--window", window, "Page_Up"}));
        EXPECT_TRUE(Eventually([&] {
            const int64_t end = RangeEnd(Last(gallery->Out(), "range"));
            // Three pages up must leave the last row but stay near it: with 100000 rows the end
            // has to lie from 99941 to 99999.
            return end < std::stoll(rows) && end > std::stoll(rows) - 60;
        })) << Last(gallery->Out(), "range");
        // Both sizes use the same window title, so this gallery has to go before the next search
        // by title.
        gallery->Kill();
    }

    // Drag the right edge of column 2 by 60 pixels.
    auto gallery = Gallery({"table", "1000", "8"}, "table-drag");
    const std::string window = Window("Галерея: таблица");
    ASSERT_FALSE(window.empty());
    // Columns are numbered from 0, so header.1 is the second one. The line gives the place of its
    // resize grip in window coordinates.
    std::istringstream at(Last(gallery->Out(), "at gallery.table.header.1.resize"));
    std::string word, id;
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(at >> word >> id >> x >> y >> w >> h) << gallery->Out();
    const std::string px = std::to_string(x + w / 2);
    const std::string py = std::to_string(y + h / 2);
    ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", window, px, py}));
    ASSERT_TRUE(session_->Tool({"xdotool", "mousedown", "1"}));
    // The pointer travels in six moves of 10 pixels with the button held, ending 60 pixels to the
    // right of the grip's middle.
    for (int step = 1; step <= 6; ++step) {
        ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", window,
                                    std::to_string(x + w / 2 + step * 10), py}));
    }
    ASSERT_TRUE(session_->Tool({"xdotool", "mouseup", "1"}));
    // Only the dragged column changes, 120 + 60 = 180; the other seven keep their 120.
    EXPECT_TRUE(Eventually([&] { return Last(gallery->Out(), "header") == "header 120 180 120 120 120 120 120 120"; }))
        << Last(gallery->Out(), "header");
    // The release writes the width; wait for the file before ending the gallery.
    const auto remembered = [&] {
        // With an error code, a share folder that does not exist yet gives an empty iteration
        // instead of an exception, and the poll tries again.
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(
                 folder_.path().toStdString() + "/share", ec)) {
            if (e.path().filename() == "list-columns.json")
                return true;
        }
        return false;
    };
    EXPECT_TRUE(Eventually(remembered));
    gallery->Kill();

    // Started again over the same data folder, the table has the dragged width back.
    auto again = Gallery({"table", "1000", "8"}, "table-again");
    // The first header line is compared, so the table must start with the stored width and not
    // reach it later.
    EXPECT_EQ(All(again->Out(), "header").front(), "120 180 120 120 120 120 120 120");
    again->Kill();
}

TEST_F(ListsDisplayTest, TabWalksPastTheRealisedRowsOfAList) {
    auto gallery = Gallery({"rows", "5000"}, "rows");
    const std::string window = Window("Галерея: строки");
    ASSERT_FALSE(window.empty());
    // The first focus line comes before any Tab is sent; waiting for it fixes the stop from which
    // the Tabs are counted.
    ASSERT_TRUE(Eventually([&] { return !All(gallery->Out(), "focus").empty(); })) << gallery->Out();
    const std::string firstRows = Last(gallery->Out(), "rows");
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(session_->Tool({"xdotool", "key", "--window", window, "Tab"}));
    // 40 Tabs plus the starting stop make 41 focus lines.
    ASSERT_TRUE(Eventually([&] { return All(gallery->Out(), "focus").size() >= 41; }))
        << gallery->Out();
    const std::vector<std::string> focus = All(gallery->Out(), "focus");
    for (size_t i = 0; i <= 40; ++i) {
        EXPECT_EQ(focus[i], "gallery.rows." + std::to_string(i / 2) + (i % 2 == 0 ? ".open" : ".print"))
            << i;
    }
    // The realised rows moved on with the focus.
    EXPECT_NE(Last(gallery->Out(), "rows"), firstRows);
    gallery->Kill();
}

TEST_F(ListsDisplayTest, LayoutPagesArrangeClickAndSnap) {
    {
        auto gallery = Gallery({"regions"}, "regions");
        const std::string window = Window("Галерея: панели");
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(session_->Tool({"xdotool", "windowsize", window, "1000", "500"}));
        // The page is wide at 1000 pixels and narrow at 800, so its switch lies between these
        // widths.
        EXPECT_TRUE(Eventually([&] { return Last(gallery->Out(), "arranged") == "arranged wide"; }))
            << gallery->Out();
        ASSERT_TRUE(session_->Tool({"xdotool", "windowsize", window, "800", "500"}));
        EXPECT_TRUE(Eventually([&] { return Last(gallery->Out(), "arranged") == "arranged narrow"; }))
            << gallery->Out();
        gallery->Kill();
    }
    {
        auto gallery = Gallery({"form"}, "form");
        EXPECT_EQ(All(gallery->Out(), "row").front(), "beside 140");
        gallery->Kill();
    }
    // A page where one click at a place of an "at" line says what it did.
    const auto clickSays = [&](const std::string& page, const std::string& title,
                               const std::string& id, int dx, int dy, const std::string& said) {
        auto gallery = Gallery({page}, page);
        const std::string window = Window(title);
        // A failed ASSERT leaves only this lambda, so the next page is still tried.
        ASSERT_FALSE(window.empty());
        std::istringstream at(Last(gallery->Out(), "at " + id));
        std::string word, name;
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(at >> word >> name >> x >> y >> w >> h) << gallery->Out();
        // A negative dx counts from the right edge, otherwise the middle is taken; dy divides the
        // height, and 0 means the middle. With w 100, h 28, dx -10 and dy 4 the click lands at x +
        // 90, y + 7.
        ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", window,
                                    std::to_string(x + (dx < 0 ? w + dx : w / 2)),
                                    std::to_string(y + (dy ? h / dy : h / 2))}));
        ASSERT_TRUE(session_->Tool({"xdotool", "click", "1"}));
        EXPECT_TRUE(gallery->WaitFor(said + "\n")) << gallery->Out();
        gallery->Kill();
    };
    // The upper stepper half: 10 pixels from the right, a quarter down.
    clickSays("quantity", "Галерея: количество", "gallery.quantity", -10, 4, "click up");
    clickSays("sections", "Галерея: разделы", "gallery.sections.0.header", 0, 0,
              "toggled gallery.sections.0 closed");
}

}  // namespace
}  // namespace daduz
