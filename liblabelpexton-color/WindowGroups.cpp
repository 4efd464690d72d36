/*
 * Ties child windows to parents by setting X properties and messaging the window manager, and
 * keeps a registry of those ties. Attach writes the transient hint and the modal state and records
 * the child if no request failed; Detach drops the record and takes both off again; IsModalChild
 * and Raise start from the record. Window requests run inside Checked, which turns X errors into a
 * return value. The registry, order counter, error count and connection are process-wide state,
 * and Attach refuses to run off the main thread.
 */
#include "WindowGroups.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <map>
#include <vector>

#include "MainThread.h"

namespace labelpexton {

namespace {

// One child's entry in Groups, keyed by the child's handle: a child has at most one parent, a
// parent may have several children. A higher Order means attached later.
struct Group {
    uint64_t Parent = 0;
    uint64_t Order = 0;
};

std::map<uint64_t, Group>& Groups() {
    static std::map<uint64_t, Group> groups;
    return groups;
}

// Starts at 1 because Raise uses 0 as the value below every real order.
uint64_t& NextOrder() {
    static uint64_t next = 1;
    return next;
}

// Errors of our requests (a window that is gone, say) are counted, never fatal.
int failures = 0;
// Xlib's default handler ends the process on such an error; this one takes its place while Checked
// runs.
int CountError(Display*, XErrorEvent*) {
    ++failures;
    return 0;
}

// Runs requests with errors counted; false when any failed.
template <class F>
bool Checked(Display* display, F&& requests) {
    // Errors still due from earlier requests are delivered to the previous handler first, so they
    // are not counted here. Calls must not be nested: the inner one would reset the count of the
    // outer.
    XSync(display, False);
    failures = 0;
    auto* previous = XSetErrorHandler(CountError);
    requests();
    // X reports errors asynchronously. Without this round trip they could arrive after the handler
    // has been put back and the count read.
    XSync(display, False);
    XSetErrorHandler(previous);
    return failures == 0;
}

// The display is tried once per process; a failed open is remembered as null and not repeated.
Display* Connection() {
    static Display* display = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        display = XOpenDisplay(nullptr);
    }
    return display;
}

bool IsWindow(Display* display, uint64_t handle) {
    // X ids have 32 bits and 0 is no window, so other values are turned away without asking the
    // server.
    if (handle == 0 || handle > 0xFFFFFFFFu)
        return false;
    XWindowAttributes attributes{};
    Status status = 0;
    const bool ok = Checked(display, [&] {
        status = XGetWindowAttributes(display, static_cast<Window>(handle), &attributes);
    });
    return ok && status != 0;
}

// Also true for a mapped window whose ancestor is unmapped (IsUnviewable). A failed query counts
// as not viewable.
bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state != IsUnmapped;
}

Atom Intern(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// A mapped window's state goes through the window manager (EWMH _NET_WM_STATE message); a
// withdrawn one's is its own property, read when it maps.
void SetModal(Display* display, Window window, bool on) {
    const Atom state = Intern(display, "_NET_WM_STATE");
    const Atom modal = Intern(display, "_NET_WM_STATE_MODAL");
    if (Viewable(display, window)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        // 1 adds the state and 0 removes it; l[2] stays 0 because a single state changes.
        event.xclient.data.l[0] = on ? 1 : 0;
        event.xclient.data.l[1] = static_cast<long>(modal);
        event.xclient.data.l[3] = 1;  // a normal application
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    // The property itself as well, for a window not yet mapped or a manager that is slow.
    std::vector<Atom> atoms;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, state, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        // Xlib passes format 32 items as longs, the size of Atom, even where a long has 64 bits.
        // The write below relies on the same rule.
        if (format == 32)
            atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
        XFree(data);
    }
    // Removing before adding keeps modal from appearing twice, and the other states survive:
    // {above, modal} stays {above, modal} when on and becomes {above} when off.
    std::erase(atoms, modal);
    if (on)
        atoms.push_back(modal);
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

void Activate(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern(display, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // a normal application
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XRaiseWindow(display, window);
}

// 0 stands for no hint or a window that is gone. Attach refuses 0 as a parent, so it cannot equal
// a recorded one.
uint64_t TransientFor(Display* display, uint64_t child) {
    Window owner = 0;
    bool found = false;
    Checked(display, [&] {
        found = XGetTransientForHint(display, static_cast<Window>(child), &owner) != 0;
    });
    return found ? owner : 0;
}

}  // namespace

int32_t WindowGroups::Attach(uint64_t child, uint64_t parent) {
    if (!MainThread::Current())
        return 0;
    Display* display = Connection();
    if (!display || !IsWindow(display, child) || !IsWindow(display, parent) || child == parent)
        return 0;
    // An earlier tie of this child ends here, whether or not the new one succeeds. Attaching again
    // also gives the child a new, highest order.
    Detach(child);
    const bool ok = Checked(display, [&] {
        const Window window = static_cast<Window>(child);
        XSetTransientForHint(display, window, static_cast<Window>(parent));
        SetModal(display, window, true);
        if (Viewable(display, window))
            Activate(display, window);
    });
    if (!ok)
        return 0;
    Groups()[child] = Group{parent, NextOrder()++};
    return 1;
}

int32_t WindowGroups::Begin(uint64_t child, uint64_t owner) {
    // Tested before Attach, which would replace the existing tie instead of refusing.
    if (Groups().count(child))
        return 0;
    return Attach(child, owner);
}

void WindowGroups::Detach(uint64_t child) {
    auto found = Groups().find(child);
    if (found == Groups().end())
        return;
    // The record goes even when the requests below fail. A handle without a record has returned
    // already, so hints set by others on such a window are left alone.
    Groups().erase(found);
    Display* display = Connection();
    if (!display)
        return;
    // The window may be gone already: what fails is left.
    Checked(display, [&] {
        const Window window = static_cast<Window>(child);
        SetModal(display, window, false);
        XDeleteProperty(display, window, XA_WM_TRANSIENT_FOR);
    });
}

int32_t WindowGroups::IsModalChild(uint64_t child, uint64_t parent) {
    Display* display = Connection();
    if (!display)
        return 0;
    const auto found = Groups().find(child);
    if (found == Groups().end() || found->second.Parent != parent)
        return 0;
    // The record alone is not enough: the hint on the server may have been changed or removed
    // since, so it is read back.
    return TransientFor(display, child) == parent ? 1 : 0;
}

void WindowGroups::Raise(uint64_t parent) {
    Display* display = Connection();
    if (!display)
        return;
    uint64_t last = 0;
    uint64_t order = 0;
    // The map runs in order of window id, not of attachment, so the latest child is found by
    // comparing Order.
    for (const auto& [child, group] : Groups()) {
        if (group.Parent == parent && group.Order > order) {
            last = child;
            order = group.Order;
        }
    }
    if (last)
        Checked(display, [&] { Activate(display, static_cast<Window>(last)); });
}

void WindowGroups::MarkAuxiliary(uint64_t window) {
    Display* display = Connection();
    if (!display || !IsWindow(display, window))
        return;
    Checked(display, [&] {
        Atom dialog = Intern(display, "_NET_WM_WINDOW_TYPE_DIALOG");
        // Replaces the whole list of window types, leaving dialog as the single entry.
        XChangeProperty(display, static_cast<Window>(window),
                        Intern(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&dialog), 1);
    });
}

}  // namespace labelpexton
