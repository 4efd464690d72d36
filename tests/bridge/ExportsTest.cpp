/*
 * Checks the library's C interface from the outside: which symbols it exports, what its window
 * services answer for handles that are no windows, which print calls it refuses, and how it fills
 * a caller's buffer with the language list. The symbol test runs binary tools through a shell and
 * compares their text, while the other tests call the linked functions directly. Callbacks passed
 * along fail the test if they ever run. The language test changes the process environment, and
 * EnvScope restores it at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "bridge/EnvScope.h"
#include "labelpexton.h"

namespace {

using daduz::test::EnvScope;

const std::string kLibrary = std::string(DADUZ_BUILD_DIR) + "/liblabelpexton-color.so";

// Reads until fread returns 0, so output longer than the 4096-byte buffer is joined piece by
// piece. If popen fails, the pipe is null, the loop never starts and the result is empty. The
// command's exit status is dropped, so callers can judge only by the text.
std::string Shell(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buf[4096];
    for (size_t n; pipe && (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) {
        out.append(buf, n);
    }
    return out;
}

TEST(BridgeExportsTest, ExactlyTheTwentyThreeNamesLeaveTheLibrary) {
    // Error text from nm is folded into the table, so it shows up in the failure message below.
    const std::string table = Shell("nm -D --defined-only " + kLibrary + " 2>&1");
    std::set<std::string> names;
    size_t start = 0;
    while (start < table.size()) {
        const size_t end = table.find('\n', start);
        const std::string line = table.substr(start, end - start);
        // A last line without a newline gives npos: substr then takes the rest, and start jumps to
        // the end so that the loop stops.
        start = end == std::string::npos ? table.size() : end + 1;
        // "address type name"
        const size_t space = line.rfind(' ');
        // The type letter is read just before the last space, so that space must be at index 2 or
        // later. In "0000000000001130 T name" the last space is at 18, the type at 17 and the name
        // starts at 19.
        if (space == std::string::npos || space < 2) {
            continue;
        }
        const char type = line[space - 1];
        EXPECT_EQ(type, 'T') << line;  // functions only, no data
        names.insert(line.substr(space + 1));
    }
    // The sets must be equal, so a new export fails the test just as a lost one does. Change this
    // list together with the library's interface.
    const std::set<std::string> expected = {
        "labelpexton_print_sheet",
        "labelpexton_print_silent",
        "rodevuzorer_azuride_deduruv",
        "labelpexton_check_print_language",
        "labelpexton_begin_unowned_group",
        "labelpexton_attach_modal_window",
        "labelpexton_detach_modal_window",
        "labelpexton_is_modal_child",
        "labelpexton_raise_modal_child",
        "labelpexton_mark_auxiliary_window",
        "labelpexton_about_panel_attached",
        "labelpexton_install_view_menu_policy",
        "labelpexton_configure_fullscreen_menu",
        "labelpexton_install_srgb_windows",
        "labelpexton_pilot_surface_info",
        "labelpexton_pilot_free_info",
        "labelpexton_system_font_instance_utf8",
        "labelpexton_system_font_sfnt",
        "labelpexton_appearance_font_open",
        "labelpexton_appearance_font_close",
        "labelpexton_sample_color",
        "labelpexton_color_lists_utf8",
        "labelpexton_preferred_languages_utf8",
    };
    EXPECT_EQ(names, expected) << table;
    // The file the program loads is the library itself, not a version link.
    EXPECT_NE(Shell("readelf -d " + kLibrary).find("[liblabelpexton-color.so]"), std::string::npos);
}

// This callback and the two after it only fill a required argument. ADD_FAILURE marks the test as
// failed but lets it run on.
void Done(void*, int32_t) {
    ADD_FAILURE() << "the print panel is never opened, so its callback never runs";
}
void Changed(uint64_t, const char*) {
    ADD_FAILURE() << "no font panel session";
}
void Picked(uint64_t, double, double, double, int32_t) {
    ADD_FAILURE() << "no colour sampler";
}

TEST(BridgeExportsTest, WindowServicesRefuseEveryHandle) {
    int window = 0;  // not a window of any toolkit
    // The second handle is a readable address that is not null, so a mere null check in a service
    // would not be enough to refuse it.
    for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(&window)}) {
        EXPECT_EQ(
            labelpexton_print_sheet(handle, "/tmp/x.pdf", "Daduz Dorvane", "ru", Done, nullptr), 0);
        EXPECT_EQ(labelpexton_begin_unowned_group(handle, handle), 0);
        EXPECT_EQ(labelpexton_attach_modal_window(handle, handle), 0);
        EXPECT_EQ(labelpexton_is_modal_child(handle, handle), 0);
        EXPECT_EQ(labelpexton_about_panel_attached(handle, 1, 1), 0);
        EXPECT_EQ(labelpexton_pilot_surface_info(handle), nullptr);
        EXPECT_EQ(labelpexton_appearance_font_open(handle, 7, "System", 13, 400, 0, Changed), 0);
        // These three return nothing, so the test can show only that they come back without
        // crashing.
        labelpexton_detach_modal_window(handle);
        labelpexton_raise_modal_child(handle);
        labelpexton_mark_auxiliary_window(handle);
    }
    // Session 7 was refused for both handles above, so this closes an id that was never opened.
    labelpexton_appearance_font_close(7);
    EXPECT_EQ(labelpexton_sample_color(1, Picked), 0);
    EXPECT_EQ(labelpexton_color_lists_utf8(), nullptr);
    // The start-up policies are installed again and again without effect.
    for (int i = 0; i < 2; ++i) {
        labelpexton_install_view_menu_policy();
        labelpexton_configure_fullscreen_menu();
        labelpexton_install_srgb_windows();
    }
    labelpexton_pilot_free_info(nullptr);
    // The callee takes ownership of the string, so the test must not free it again.
    labelpexton_pilot_free_info(strdup("freed with free"));
}

TEST(BridgeExportsTest, PrintingOffTheMainThreadIsRefused) {
    // Starts at -1, which is not an expected answer, so a 0 afterwards must have been written by
    // the thread. The join makes reading it here free of a race.
    int32_t silent = -1;
    std::thread([&] {
        silent = labelpexton_print_silent("/nonexistent.pdf", "A", "B", "Daduz Dorvane", nullptr);
    }).join();
    EXPECT_EQ(silent, 0);
    // Null where a text is required is refused, not read.
    EXPECT_EQ(labelpexton_print_silent(nullptr, "A", "B", "T", nullptr), 0);
    EXPECT_EQ(labelpexton_print_silent("/x.pdf", nullptr, "B", "T", nullptr), 0);
    EXPECT_EQ(labelpexton_print_silent("/x.pdf", "A", nullptr, "T", nullptr), 0);
    EXPECT_EQ(labelpexton_print_silent("/x.pdf", "A", "B", nullptr, nullptr), 0);
    EXPECT_EQ(labelpexton_check_print_language(nullptr), 0);
}

// The rule: the return value is the full size with the terminating null, whatever the capacity,
// and the buffer is written only if all of it fits. Here the text has 5 bytes, so the answer is 6
// each time.
TEST(BridgeExportsTest, PreferredLanguagesFollowTheBufferRule) {
    EnvScope env;
    env.Set("LC_ALL", nullptr);
    env.Set("LC_MESSAGES", nullptr);
    env.Set("LANG", "ru_RU.UTF-8");
    env.Set("LANGUAGE", "ru:en");
    const std::string text = "ru\nen";
    const int32_t m = static_cast<int32_t>(text.size());
    EXPECT_EQ(labelpexton_preferred_languages_utf8(nullptr, 0), m + 1);
    char buf[16];
    // Capacities 0, 4 and 5 are all too small; 5 would hold the text but not its null. The buffer
    // must keep its '#' fill, so not even a cut-off text is allowed.
    for (int32_t cap : {0, m - 1, m}) {
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(labelpexton_preferred_languages_utf8(buf, cap), m + 1);
        EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '#')) << cap;
    }
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(labelpexton_preferred_languages_utf8(buf, m + 1), m + 1);
    // Compares 7 bytes: the text, its null and one '#' that proves nothing was written past the
    // end. The explicit length 2 keeps the null inside the literal.
    EXPECT_EQ(std::string(buf, m + 2), text + std::string("\0#", 2));
    // A negative capacity is no capacity.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(labelpexton_preferred_languages_utf8(buf, -1), m + 1);
    EXPECT_EQ(buf[0], '#');
    // During a print-panel language override the list still comes from the environment.
    EXPECT_EQ(labelpexton_check_print_language("de"), 1);
    // Under the C locale LANGUAGE no longer counts and the list falls back to "en", 3 bytes with
    // the null. LANG is now saved twice; EnvScope undoes its changes in reverse, so the value from
    // before the test is put back last.
    env.Set("LANG", "C");
    EXPECT_EQ(labelpexton_preferred_languages_utf8(buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "en");
}

}  // namespace
