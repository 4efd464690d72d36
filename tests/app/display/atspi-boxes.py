#!/usr/bin/python3
"""Prints where a program shows its texts, read from its accessibility tree over AT-SPI: one
line per showing element that carries a text (the text it holds, else its name; an empty
field carries none), with its box on the screen cut to the boxes of the elements around it
(a scrolled-away row is left out): "<x> <y> <width> <height> <enabled> <role> | <window> |
<text>", where <window> is the name of the top-level element it lies in, or "popup" inside a
popup menu or tooltip (which lie outside the element they belong to). Waits up to 30 seconds
for the program (by process id) to join the registry with a window."""
import sys

import pyatspi

sys.dont_write_bytecode = True  # nothing cached beside the sources
import atspi_app  # noqa: E402

# Elements whose box holds what they show; panels and frames hold other elements instead.
ROLES = {
    "label", "push button", "toggle button", "check box", "radio button", "menu item",
    "check menu item", "radio menu item", "menu", "page tab", "heading", "list item",
    "table cell", "tool tip", "text", "entry", "combo box", "static", "spin button",
    "column header", "row header", "status bar", "link",
}
# Plain elements ("filler") show a text of their own only when nothing lies inside them.
LEAF_ROLES = {"filler", "panel"}
# Fields that show only what they hold.
FIELDS = {"text", "entry", "password text", "spin button"}
# Windows of their own over the element they belong to.
POPUPS = {"popup menu", "tool tip", "window"}


def cut(a, b):
    x0, y0 = max(a[0], b[0]), max(a[1], b[1])
    x1, y1 = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    return (x0, y0, max(0, x1 - x0), max(0, y1 - y0))


def text_of(node, role):
    try:
        t = node.queryText()
        text = t.getText(0, t.characterCount)
        if text.strip():
            return text
        # An empty field draws no text: its name is the label's beside it, and its box holds
        # only the frame and, half the time, the blinking caret.
        if role in FIELDS:
            return ""
    except NotImplementedError:
        pass
    return node.name or ""


def walk(node, clip, window, out, depth=0):
    try:
        state = node.getState()
        if not state.contains(pyatspi.STATE_SHOWING) or not state.contains(pyatspi.STATE_VISIBLE):
            return
        role = node.getRoleName()
        if depth > 0 and role in POPUPS:
            clip, window = None, "popup"
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        box = (e.x, e.y, e.width, e.height)
        if clip is not None:
            box = cut(box, clip)
        if box[2] <= 0 or box[3] <= 0:
            return
        text = text_of(node, role).replace("\n", " ").strip()
        if text and (role in ROLES or (role in LEAF_ROLES and node.childCount == 0)):
            enabled = state.contains(pyatspi.STATE_ENABLED) and state.contains(pyatspi.STATE_SENSITIVE)
            out.append("%d %d %d %d %d %s | %s | %s" % (box[0], box[1], box[2], box[3],
                                                        1 if enabled else 0, role, window, text))
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i), box, window, out, depth + 1)
    except Exception:  # an element that went away while it was read
        pass


def main():
    pid = int(sys.argv[1])
    app = atspi_app.application(pid)
    if app is None:
        print("no accessible window of process %d" % pid, file=sys.stderr)
        return 1
    out = []
    for i in range(app.childCount):
        top = app.getChildAtIndex(i)
        try:
            name = "popup" if top.getRoleName() in POPUPS else top.name
        except Exception:
            continue
        walk(top, None, name, out)
    print("\n".join(out))
    return 0


sys.exit(main())
