#!/usr/bin/python3
"""Prints where an element of a program is on screen, read over AT-SPI as a screen reader's
user finds it: "x y width height" of the first showing element with the role and name given
(the name may end with "*" to match its beginning), or of the first element with a fourth
argument's role inside it. Waits up to 30 seconds; exits 1 when none
comes."""
import sys
import time

import pyatspi


def find(node, role, name):
    try:
        named = node.name == name or (name.endswith("*") and node.name.startswith(name[:-1]))
        if node.getRoleName() == role and named and \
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
    pid, role, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    until = time.monotonic() + 30
    while time.monotonic() < until:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is None or app.get_process_id() != pid:
                    continue
            except Exception:
                continue
            found = find(app, role, name)
            if found is not None and len(sys.argv) > 4:
                found = inner(found, sys.argv[4])
            if found is not None:
                box = found.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                print("%d %d %d %d" % (box.x, box.y, box.width, box.height))
                return 0
        time.sleep(0.2)
    print("no showing %s named %s in process %d" % (role, name, pid), file=sys.stderr)
    return 1


sys.exit(main())
