// Window groups through the bridge's C interface on a real X server with a window manager:
// refusals record nothing, an attached child carries its owner and the modal state, a
// repeated attach is one group, detaching takes everything back, and raising activates it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "labelpexton.h"
#include "ui/gallery/DisplaySession.h"

namespace {

using namespace daduz::testing_display;

// An X window is a number, not an address. The handle carries that number in a pointer's type and
// must not be dereferenced; window 0 becomes a null pointer.
void* H(Window window) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window));
}

// One display session serves the suite, while each test opens its own connection and makes its own
// windows. The bridge talks to the server over another connection, so requests made here must
// reach the server before the bridge is asked about them.
class WindowGroupsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string folder =
            (std::filesystem::temp_directory_path() / "window-groups-XXXXXX").string();
        // mkdtemp changes the string in place. An empty folder_ records that no folder was made,
        // and the suite's clean-up then removes nothing.
        folder_ = mkdtemp(folder.data()) ? folder : std::string();
        session_ = new DisplaySession(folder_);
        // The bridge opens its own connection to $DISPLAY once, on first use.
        if (session_->Ready())
            setenv("DISPLAY", session_->Display().c_str(), 1);
    }
    static void TearDownTestSuite() {
        // The session was given this folder, so it is ended before the folder is deleted.
        delete session_;
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(session_->Ready()) << "Xvfb and openbox did not start: " << session_->Failures();
        display_ = XOpenDisplay(session_->Display().c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        // A failed set-up leaves no connection to close.
        if (!display_)
            return;
        // A test that destroys a window itself must also take it out of made_. Destroying it again
        // would raise BadWindow, and Xlib's default error handler ends the process.
        for (Window w : made_)
            XDestroyWindow(display_, w);
        XCloseDisplay(display_);
    }
    Window Make(bool mapped, const char* name) {
        const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 40, 40, 200,
                                             120, 0, 0, 0xFFFFFF);
        XStoreName(display_, w, name);
        if (mapped)
            XMapWindow(display_, w);
        // Waits until the server has handled the requests, so the window exists when the bridge
        // looks it up over its own connection.
        XSync(display_, False);
        made_.push_back(w);
        return w;
    }
    // Reads up to 64 atoms. A property that is absent leaves the list empty, which callers can
    // compare like any other result.
    std::vector<Atom> Atoms(Window w, const char* property) {
        std::vector<Atom> atoms;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, w, XInternAtom(display_, property, False), 0, 64, False,
                               XA_ATOM, &type, &format, &count, &after, &data) == Success &&
            data) {
            // Xlib hands back 32-bit property items as an array of long, the size of an Atom, so
            // the data can be read as atoms directly and count is a number of items, not bytes.
            atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
            XFree(data);
        }
        return atoms;
    }
    // The window manager writes the four frame widths on a window it manages. Without the property
    // the call still succeeds but count is 0, so the count is what decides.
    bool Framed(Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found =
            XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_FRAME_EXTENTS", False), 0,
                               4, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            count == 4;
        if (data)
            XFree(data);
        return found;
    }
    // Exactly one entry is required, so a repeated attach that added the state a second time would
    // fail here.
    bool Modal(Window w) {
        const std::vector<Atom> atoms = Atoms(w, "_NET_WM_STATE");
        return std::count(atoms.begin(), atoms.end(),
                          XInternAtom(display_, "_NET_WM_STATE_MODAL", False)) == 1;
    }
    // Gives 0 when the window has no transient-for hint, which is how the tests see that an owner
    // was taken back.
    Window Owner(Window w) {
        Window owner = 0;
        return XGetTransientForHint(display_, w, &owner) ? owner : 0;
    }
    // The window manager publishes the active window on the root window. Gives 0 when the property
    // is missing or empty.
    Window Active() {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window active = 0;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_),
                               XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data) {
            if (count == 1)
                active = *reinterpret_cast<Window*>(data);
            XFree(data);
        }
        return active;
    }
    static bool Until(const std::function<bool()>& done) {
        // A loaded machine can take seconds for a window manager's answer.
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(25ms);
        // Asked once more after the loop, so an answer that arrives right at the deadline still
        // counts. The condition therefore runs again even after success and must be repeatable.
        return done();
    }
    static std::string folder_;
    static DisplaySession* session_;
    Display* display_ = nullptr;
    std::vector<Window> made_;
};

std::string WindowGroupsTest::folder_;
DisplaySession* WindowGroupsTest::session_ = nullptr;

TEST_F(WindowGroupsTest, RefusalsRecordNothing) {
    const Window a = Make(false, "a");
    const Window gone = Make(false, "gone");
    XDestroyWindow(display_, gone);
    // The window just destroyed was the last one made, so this drops its entry and TearDown leaves
    // it alone.
    made_.pop_back();
    XSync(display_, False);
    struct Case {
        void* child;
        void* parent;
    };
    // The handles cover a window paired with itself, a null on either side, a destroyed window on
    // either side, and a value too large for a 32-bit X id: 1 << 40 cut to 32 bits would be 0.
    for (const Case& c :
         {Case{H(a), H(a)}, Case{nullptr, H(a)}, Case{H(a), nullptr}, Case{H(a), H(gone)},
          Case{H(gone), H(a)}, Case{reinterpret_cast<void*>(uintptr_t{1} << 40), H(a)}}) {
        EXPECT_EQ(labelpexton_attach_modal_window(c.child, c.parent), 0);
        EXPECT_EQ(labelpexton_begin_unowned_group(c.child, c.parent), 0);
        EXPECT_EQ(labelpexton_is_modal_child(c.child, c.parent), 0);
    }
    // The live window took part in most of the refused pairs, so it is the one that would show a
    // change made before the refusal.
    EXPECT_FALSE(Modal(a));
    EXPECT_EQ(Owner(a), 0u);
    // Unknown handles, twice: nothing happens.
    for (int i = 0; i < 2; ++i) {
        labelpexton_detach_modal_window(H(a));
        labelpexton_detach_modal_window(H(gone));
        labelpexton_raise_modal_child(H(gone));
    }
}

TEST_F(WindowGroupsTest, AnAttachedChildCarriesItsOwnerAndModalStateUntilDetached) {
    // The windows stay unmapped, so there is no window manager's answer to wait for: the
    // properties are read right after each call, without Until.
    const Window owner = Make(false, "owner");
    const Window other = Make(false, "other");
    const Window child = Make(false, "child");
    ASSERT_EQ(labelpexton_attach_modal_window(H(child), H(owner)), 1);
    ASSERT_EQ(labelpexton_attach_modal_window(H(child), H(owner)), 1)
        << "a second attach starts clean";
    EXPECT_EQ(Owner(child), owner);
    EXPECT_TRUE(Modal(child)) << "the modal state once";
    EXPECT_EQ(labelpexton_is_modal_child(H(child), H(owner)), 1);
    EXPECT_EQ(labelpexton_is_modal_child(H(child), H(other)), 0);
    EXPECT_EQ(labelpexton_begin_unowned_group(H(child), H(other)), 0) << "already in a group";
    // The refused call named another owner; the hint must still hold the first one.
    EXPECT_EQ(Owner(child), owner);
    labelpexton_detach_modal_window(H(child));
    EXPECT_EQ(labelpexton_is_modal_child(H(child), H(owner)), 0);
    EXPECT_EQ(Owner(child), 0u);
    EXPECT_FALSE(Modal(child));
    // Detaching twice must not disturb the child, which has to be free for the new group below.
    labelpexton_detach_modal_window(H(child));
    // Ended, it may be grouped again.
    EXPECT_EQ(labelpexton_begin_unowned_group(H(child), H(other)), 1);
    EXPECT_EQ(Owner(child), other);
    labelpexton_detach_modal_window(H(child));

    labelpexton_mark_auxiliary_window(H(child));
    // The whole list is compared, so the dialog type must be the only entry.
    EXPECT_EQ(Atoms(child, "_NET_WM_WINDOW_TYPE"),
              (std::vector<Atom>{XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False)}));
}

TEST_F(WindowGroupsTest, AMappedChildIsMadeModalByTheWindowManagerAndRaisedOverItsOwner) {
    const Window owner = Make(false, "owner");
    const Window child = Make(false, "child");
    // Managed once openbox has framed them; a window mapped while the window manager was
    // still starting is mapped again.
    auto managed = [&](Window w) {
        // Each attempt waits up to 40 × 25 ms, one second, for the frame, so ten attempts take
        // about ten seconds. Unmapping a window that is not mapped does nothing, which makes the
        // first round a plain map.
        for (int attempt = 0; attempt < 10 && !Framed(w); ++attempt) {
            XUnmapWindow(display_, w);
            XMapWindow(display_, w);
            XSync(display_, False);
            for (int i = 0; i < 40 && !Framed(w); ++i)
                std::this_thread::sleep_for(25ms);
        }
        return Framed(w);
    };
    ASSERT_TRUE(managed(owner) && managed(child)) << "openbox manages them";
    ASSERT_EQ(labelpexton_begin_unowned_group(H(child), H(owner)), 1);
    // For a mapped window the state is changed by the window manager in its own time, so the test
    // polls where the unmapped case reads at once.
    EXPECT_TRUE(Until([&] { return Modal(child); }));
    EXPECT_TRUE(Until([&] { return Active() == child; })) << Active();
    // The owner activated: raising gives the child the focus back.
    ASSERT_TRUE(session_->Tool({"xdotool", "windowactivate", std::to_string(owner)}));
    // The child was active before the owner was activated. Without the pause, the check after the
    // raise could see that earlier state and pass before the owner's activation had been handled.
    std::this_thread::sleep_for(200ms);
    // Raising takes the owner's handle, while detaching takes the child's.
    labelpexton_raise_modal_child(H(owner));
    EXPECT_TRUE(Until([&] { return Active() == child; })) << Active();
    labelpexton_detach_modal_window(H(child));
    EXPECT_TRUE(Until([&] { return !Modal(child); }));
    // Membership in the group is the bridge's own answer and is checked without waiting.
    EXPECT_EQ(labelpexton_is_modal_child(H(child), H(owner)), 0);
}

}  // namespace
