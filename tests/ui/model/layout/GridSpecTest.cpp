/*
 * Checks the reader of grid track texts in both directions. Parse turns a comma-separated text
 * into tracks of a kind, a value and a fixed flag, and Text writes them back in one normal form
 * that parses to an equal spec. A text that cannot be read throws GridSpecError, an
 * std::invalid_argument that carries the text and the position of the trouble.
 */
#include "ui/model/layout/GridSpec.h"

#include <gtest/gtest.h>

using namespace daduz;

namespace {

using U = GridTrack::Unit;

GridTrack Px(double v) {
    return {U::Pixel, v, false};
}
// The ! mark only sets the third member: 16! is still 16 pixels, with the flag on.
GridTrack Fixed(double v) {
    return {U::Pixel, v, true};
}
GridTrack Star(double w = 1) {
    return {U::Star, w, false};
}
GridTrack Auto() {
    return {U::Auto, 0, false};
}

// Every column and row text the windows use.
TEST(GridSpec, ReadsTheWindowsTexts) {
    // The written form differs where the text has a shorter one: 1* becomes * and spaces around
    // items go, but 0* keeps its weight. The last row holds both ends of the accepted range, 0 and
    // 1000000; one more is refused in the next test.
    struct Case {
        const char* text;
        std::vector<GridTrack> tracks;
        const char* written;
    } cases[] = {
        {"48,21", {Px(48), Px(21)}, "48,21"},
        {"20,*", {Px(20), Star()}, "20,*"},
        {"Auto,*", {Auto(), Star()}, "Auto,*"},
        {"*,Auto", {Star(), Auto()}, "*,Auto"},
        {"16!,96,*,190", {Fixed(16), Px(96), Star(), Px(190)}, "16!,96,*,190"},
        {"0*,1*", {Star(0), Star(1)}, "0*,*"},
        {"2*", {Star(2)}, "2*"},
        {"*", {Star()}, "*"},
        {"Auto", {Auto()}, "Auto"},
        {"18,*,Auto", {Px(18), Star(), Auto()}, "18,*,Auto"},
        {"120,*,Auto", {Px(120), Star(), Auto()}, "120,*,Auto"},
        {"120,Auto,Auto", {Px(120), Auto(), Auto()}, "120,Auto,Auto"},
        {"*,Auto,Auto", {Star(), Auto(), Auto()}, "*,Auto,Auto"},
        {"*,1,14", {Star(), Px(1), Px(14)}, "*,1,14"},
        {"*,Auto,1,14", {Star(), Auto(), Px(1), Px(14)}, "*,Auto,1,14"},
        {"*,6,24,6", {Star(), Px(6), Px(24), Px(6)}, "*,6,24,6"},
        {"*,16,*,16,*", {Star(), Px(16), Star(), Px(16), Star()}, "*,16,*,16,*"},
        {"240,*", {Px(240), Star()}, "240,*"},
        {"300,1,*", {Px(300), Px(1), Star()}, "300,1,*"},
        {"320,1,*", {Px(320), Px(1), Star()}, "320,1,*"},
        {"240,1,300,1,*,1,280",
         {Px(240), Px(1), Px(300), Px(1), Star(), Px(1), Px(280)},
         "240,1,300,1,*,1,280"},
        {"352,16,*", {Px(352), Px(16), Star()}, "352,16,*"},
        {"32,*", {Px(32), Star()}, "32,*"},
        {"100,*", {Px(100), Star()}, "100,*"},
        {"20,*,20", {Px(20), Star(), Px(20)}, "20,*,20"},
        {"14,24,12,*", {Px(14), Px(24), Px(12), Star()}, "14,24,12,*"},
        {"130,*,80,190", {Px(130), Star(), Px(80), Px(190)}, "130,*,80,190"},
        {"12,80,12,*,4,16,20",
         {Px(12), Px(80), Px(12), Star(), Px(4), Px(16), Px(20)},
         "12,80,12,*,4,16,20"},
        // Column widths written back from remembered numbers, and spaces around items.
        {"200,*,120.5,150", {Px(200), Star(), Px(120.5), Px(150)}, "200,*,120.5,150"},
        {" 130 , * ,Auto", {Px(130), Star(), Auto()}, "130,*,Auto"},
        {"0,1000000", {Px(0), Px(1000000)}, "0,1000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const GridSpec tracks = GridSpec::Parse(c.text);
        EXPECT_EQ(tracks.Tracks(), c.tracks);
        EXPECT_EQ(tracks.Text(), c.written);
        EXPECT_EQ(GridSpec::Parse(tracks.Text()), tracks);
    }
}

TEST(GridSpec, RefusesOtherTextsWithTheirPosition) {
    // After a valid number the position is that of the first character that does not fit, 2 in
    // 12px. An item wrong from its start, or a bare star with something after it, gives the item's
    // own start, so 20,*;30 gives 3 and not 4. An empty last item gives the text's length, 3 for
    // "48,".
    struct Case {
        const char* text;
        size_t position;
    } cases[] = {
        {"", 0},
        {"48,,21", 3},
        {"-5", 0},
        {"2**", 2},
        {"16!*", 3},
        {"48,", 3},
        {",48", 0},
        {"  ", 0},
        {"auto", 0},
        {"AUTO", 0},
        {"*2", 0},
        {"1e3", 1},
        {"12px", 2},
        {"NaN", 0},
        {"inf", 0},
        {"1.", 0},
        {".5", 0},
        {"1000001", 0},
        {"20,*;30", 3},
        {"1,2 3", 3},
        {"!", 0},
        {"1!!", 2},
        {"1*!", 2},
        {"+5", 0},
        // Positions count UTF-16 units of the whole text.
        {"ё,5", 0},
        {"5,ё", 2},
        {"5, 😀", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            GridSpec::Parse(c.text);
            // Reached when Parse did not throw; the failure is recorded and the loop goes on to
            // the next text.
            ADD_FAILURE() << "read";
        } catch (const GridSpecError& e) {
            EXPECT_EQ(e.Text(), c.text);
            EXPECT_EQ(e.Position(), c.position);
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
}

TEST(GridSpec, MessageNamesTextAndPosition) {
    try {
        GridSpec::Parse("48,,21");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "grid text \"48,,21\": empty track at position 3");
    }
}

}  // namespace
