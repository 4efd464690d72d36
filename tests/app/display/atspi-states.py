#!/usr/bin/python3
"""Prints the states of a program's elements that a check asks about, read over AT-SPI: one
line per element, "<role> | <name> | <enabled|disabled> <focused|->". Waits up to 30 seconds
for the program (by process id) to join the registry with a window."""
import sys
import time

import pyatspi


def lines(node, out):
    try:
        states = node.getState()
        out.append("%s | %s | %s %s" % (node.getRoleName(), node.name,
                                        "enabled" if states.contains(pyatspi.STATE_ENABLED) else "disabled",
                                        "focused" if states.contains(pyatspi.STATE_FOCUSED) else "-"))
        for i in range(node.childCount):
            lines(node.getChildAtIndex(i), out)
    except Exception:  # an element that went away while it was read
        pass


def main():
    pid = int(sys.argv[1])
    until = time.monotonic() + 30
    while time.monotonic() < until:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is None or app.get_process_id() != pid or app.childCount == 0:
                    continue
            except Exception:
                continue
            out = []
            lines(app, out)
            print("\n".join(out))
            return 0
        time.sleep(0.2)
    print("no accessible window of process %d" % pid, file=sys.stderr)
    return 1


sys.exit(main())
