#!/usr/bin/python3
"""Prints where a showing element of a program is on the screen, found by its role ("any"
for every role) and name over AT-SPI (the name may end with "*" to match its beginning):
"x y width height" in screen pixels; with a fourth argument, of the first element with that
role inside it. With --in NAME first, only inside the first showing element named NAME (a
row of a list: its own button of a name other rows share). Waits up to 30 seconds for the program (by process id) and the element;
exits 1 when neither comes."""
import sys
import time

import pyatspi


def named(node, name):
    return node.name == name or (name.endswith("*") and node.name.startswith(name[:-1]))


def find(node, role, name):
    try:
        if role in ("any", node.getRoleName()) and named(node, name) and \
                node.getState().contains(pyatspi.STATE_SHOWING):
            return node
        for i in range(node.childCount):
            found = find(node.getChildAtIndex(i), role, name)
            if found is not None:
                return found
    except Exception:  # an element that went away while it was read
        pass
    return None


def inner(node, role):
    try:
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child.getRoleName() == role:
                return child
            found = inner(child, role)
            if found is not None:
                return found
    except Exception:
        pass
    return None


def main():
    within = None
    if sys.argv[1] == "--in":
        within = sys.argv[2]
        del sys.argv[1:3]
    pid, role, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    until = time.monotonic() + 30
    while time.monotonic() < until:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is None or app.get_process_id() != pid:
                    continue
            except Exception:
                continue
            scope = find(app, "any", within) if within is not None else app
            node = find(scope, role, name) if scope is not None else None
            if node is not None and len(sys.argv) > 4:
                node = inner(node, sys.argv[4])
            if node is not None:
                box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                if box.width > 0 and box.height > 0:
                    print("%d %d %d %d" % (box.x, box.y, box.width, box.height))
                    return 0
        time.sleep(0.2)
    print("no showing %s %r in process %d" % (role, name, pid), file=sys.stderr)
    return 1


sys.exit(main())
