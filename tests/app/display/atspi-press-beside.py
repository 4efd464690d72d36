#!/usr/bin/python3
"""Presses, over AT-SPI, the push button named NAME that sits beside an element named
SIBLING (the same parent): the close button of one tab among tabs whose close buttons share
a name. SIBLING may end with "*" to match its beginning. Waits up to 30 seconds for the
program (by process id) and the button; exits 1 when neither comes."""
import sys
import time

import pyatspi


def named(node, name):
    return node.name == name or (name.endswith("*") and node.name.startswith(name[:-1]))


def find(node, sibling, name):
    try:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        if any(named(c, sibling) for c in children):
            for c in children:
                if c.getRoleName() == "push button" and c.name == name and \
                        c.getState().contains(pyatspi.STATE_ENABLED):
                    return c
        for c in children:
            found = find(c, sibling, name)
            if found is not None:
                return found
    except Exception:  # an element that went away while it was read
        pass
    return None


def main():
    pid, sibling, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    until = time.monotonic() + 30
    while time.monotonic() < until:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is None or app.get_process_id() != pid:
                    continue
            except Exception:
                continue
            button = find(app, sibling, name)
            if button is not None:
                action = button.queryAction()
                names = [action.getName(i).lower() for i in range(action.nActions)]
                for wanted in ("press", "click", "activate"):
                    if wanted in names:
                        action.doAction(names.index(wanted))
                        return 0
        time.sleep(0.2)
    print("no enabled button %r beside %r in process %d" % (name, sibling, pid), file=sys.stderr)
    return 1


sys.exit(main())
