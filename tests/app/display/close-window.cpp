// Asks the window manager to close a window, as the close button of its title bar does: a
// _NET_CLOSE_WINDOW message to the root window. A key such as Alt+F4 is no such request: the
// program takes it as its own quit wherever the window manager did not take it first.
#include <X11/Xlib.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 0);
    if (!window || *end)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // from a pager: the user's own request
    const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}
