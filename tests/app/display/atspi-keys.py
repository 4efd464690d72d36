#!/usr/bin/python3
"""Types into the focused text field of a program, one key at a time, and times each key
from its press to the field's text change that the program reports over AT-SPI: the
program's answer, not the typing tool's, so a key waiting behind a busy interface thread
waits here too. The keys go through XTEST to whatever holds the input focus.

    atspi-keys.py [--replace] PID WINDOW LETTERS STOPFILE [LIMIT]
    atspi-keys.py --close TITLE PID WINDOW

Types LETTERS over and over (lower-case Latin letters and digits), each after the last one
reached the field, until STOPFILE exists or LIMIT keys were typed (1000 unless given). The
field is in the X window WINDOW (xdotool's decimal id): a window that takes the focus
meanwhile (a progress window opening) hands it back first, and a key it took is typed again
once WINDOW has the focus; such keys count once, their time from the press that arrived.
With --close TITLE first, presses Escape once on WINDOW instead and times it until the X
server no longer shows that window (titled TITLE), looked at as often as xdotool answers:
"closed <ms> <pressed at>". WINDOW "shown" first prints "waiting", then waits (30 s at most)
for the process's first visible window titled TITLE and presses on it once it has the
focus: started before the window is asked for, the key then comes while the work behind the
window runs, not after this script's own start (a key that came after the work's end would
reach the window under it instead).

With --replace, each letter comes after Home and Shift+End and replaces the field's text (a
number field takes no longer number; Control+A may be a window's own shortcut), and a key
counts once its letter is inserted. WINDOW "focused:ID" first prints "waiting", then waits
(60 s at most) until window ID has the focus, activating nothing: started while a question
of the program's is up, the first key comes as soon as the window under it is back.

Prints one line per key, "key <n> <letter> <milliseconds> <pressed at>" (the press on the
monotonic clock, in seconds), then "typed <text>" and
"keys <n> longest <ms> median <ms> refocused <n>". Exits 1 when a key never reaches the field (20 s)."""
import ctypes
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing cached beside the sources
import atspi_app  # noqa: E402
import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def xdotool(*args):
    try:
        return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True,
                              timeout=10).stdout.strip()
    except subprocess.TimeoutExpired:
        return ""


def has_focus(window):
    return xdotool("getwindowfocus", "-f") == window


def wait_focus(window, seconds, activate_every=0):
    """Waits until the window has the focus, looked at every few milliseconds; with
    activate_every, a window still without it is activated after that many looks. False
    after `seconds`."""
    until = time.monotonic() + seconds
    looks = 0
    while not has_focus(window):
        if time.monotonic() >= until:
            return False
        looks += 1
        if activate_every and looks % activate_every == 0:
            xdotool("windowactivate", "--sync", window)
        time.sleep(0.005)
    return True


class Typist:
    def __init__(self, pid, window, letters, stop, limit, replace=False):
        self.pid, self.window, self.letters, self.stop, self.limit = pid, window, letters, stop, limit
        self.replace = replace
        self.refocused = 0
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("no X display")
        self.codes = {c: x11.XKeysymToKeycode(self.display, x11.XStringToKeysym(c.encode()))
                      for c in set(letters) | {"Home", "End", "Shift_L"}}
        self.typed = ""
        self.sent = None  # when the key awaited was pressed
        self.times = []
        self.failed = False

    def focused(self):
        return has_focus(self.window)

    def press(self, again=False):
        if not again:
            if os.path.exists(self.stop) or len(self.times) >= self.limit:
                pyatspi.Registry.stop()
                return False
            self.typed += self.letters[len(self.times) % len(self.letters)]
        for _ in range(50):
            if self.focused():
                break
            xdotool("windowactivate", "--sync", self.window)
            time.sleep(0.1)
        if self.replace:
            home, end, shift = self.codes["Home"], self.codes["End"], self.codes["Shift_L"]
            for key, down in ((home, 1), (home, 0), (shift, 1), (end, 1), (end, 0), (shift, 0)):
                xtst.XTestFakeKeyEvent(self.display, key, down, 0)
        code = self.codes[self.typed[-1]]
        self.sent = time.monotonic()
        xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        x11.XFlush(self.display)
        n = len(self.times)
        GLib.timeout_add(1000, self.taken, n)
        GLib.timeout_add(20000, self.lost, n)
        return False

    def taken(self, n):
        # Still not there with another window focused: that window took the key.
        if self.sent is not None and len(self.times) == n and not self.focused():
            self.refocused += 1
            self.press(again=True)
        return False

    def lost(self, n):
        if self.sent is not None and len(self.times) == n:
            print("key %d never reached the field; typed %r" % (n + 1, self.typed), file=sys.stderr)
            self.failed = True
            pyatspi.Registry.stop()
        return False

    def changed(self, event):
        arrived = time.monotonic()
        if self.sent is None:
            return
        try:
            if event.host_application.get_process_id() != self.pid:
                return
            if self.replace:
                # The letter inserted, as the event says: a field that is made again on each
                # change is gone by the time it could be read.
                now = str(event.any_data)
            else:
                text = event.source.queryText()
                now = text.getText(0, text.characterCount)
        except Exception:  # an element that went away while it was read
            return
        if (now != self.typed[-1]) if self.replace else not now.endswith(self.typed):
            return
        ms = (arrived - self.sent) * 1000
        print("key %d %s %.1f %.3f" % (len(self.times) + 1, self.typed[-1], ms, self.sent), flush=True)
        self.sent = None
        self.times.append(ms)
        # A short breath between keys, as a quick typist gives.
        GLib.timeout_add(15, self.press)


def visible(pid, title):
    """The process's visible windows titled TITLE, as xdotool lists them."""
    return xdotool("search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
                   "^%s$" % title).split()


def first_shown(pid, title):
    """The first visible window of the process titled TITLE, looked for every few
    milliseconds; None after 30 s."""
    print("waiting", flush=True)
    until = time.monotonic() + 30
    while time.monotonic() < until:
        found = visible(pid, title)
        if found:
            return found[0]
        time.sleep(0.005)
    return None


def close(pid, window, title):
    """Escape on the window, timed until the X server no longer shows it."""
    if window == "shown":
        window = first_shown(pid, title)
        if window is None:
            print("no window titled %r showed" % title, file=sys.stderr)
            return 1
    display = x11.XOpenDisplay(None)
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"Escape"))
    # The program gives a window it shows the focus itself: looked at often, the key comes
    # as soon as it has it; a window still without it is activated now and then.
    wait_focus(window, 5, activate_every=20)
    sent = time.monotonic()
    # Held as a hand holds it; a release at once would reach whatever took the focus next.
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 30)
    x11.XFlush(display)
    while time.monotonic() < sent + 20:
        if window not in visible(pid, title):
            print("closed %.1f %.3f" % ((time.monotonic() - sent) * 1000, sent), flush=True)
            return 0
    print("the window stayed after Escape", file=sys.stderr)
    return 1


def main():
    if sys.argv[1] == "--close":
        return close(int(sys.argv[3]), sys.argv[4], sys.argv[2])
    args = sys.argv[1:]
    replace = args[0] == "--replace"
    if replace:
        args = args[1:]
    pid, window, letters, stop = int(args[0]), args[1], args[2], args[3]
    limit = int(args[4]) if len(args) > 4 else 1000
    if atspi_app.application(pid) is None:
        print("no accessible window of process %d" % pid, file=sys.stderr)
        return 1
    waits = window.startswith("focused:")
    if waits:
        window = window[len("focused:"):]
    typist = Typist(pid, window, letters, stop, limit, replace)
    # Listening before the first key: a key pressed while the listener was still being set
    # up could change the field unseen.
    pyatspi.Registry.registerEventListener(typist.changed, "object:text-changed:insert")
    if waits:
        print("waiting", flush=True)
    if waits and not wait_focus(window, 60):
        print("window %s never had the focus" % window, file=sys.stderr)
        return 1
    GLib.idle_add(typist.press)
    pyatspi.Registry.start()
    times = sorted(typist.times)
    print("typed %s" % typist.typed[:len(typist.times)])
    if times:
        print("keys %d longest %.1f median %.1f refocused %d" % (
            len(times), times[-1], times[len(times) // 2], typist.refocused))
    return 1 if typist.failed else 0


sys.exit(main())
