#!/usr/bin/python3
"""Chooses a menu item of a program by its name over AT-SPI, as a screen reader's user does
(a name ending with "*" matches its beginning):
the item's own action runs it (with --button, a push button of that name instead, with --role ROLE an element of that
role, and with
--beside SIBLING only one beside an element named SIBLING, which may end with "*" to match
its beginning: the close button of one tab among others); with --steps, prints how many enabled items of its open menu
come before it, so a keyboard can walk there. Waits up to 30 seconds for the program (by process id) and
the item; exits 1 when neither comes."""
import sys
import time

import pyatspi


ROLE = "menu item"
BESIDE = None


def beside(node):
    if BESIDE is None:
        return True
    try:
        parent = node.parent
        for i in range(parent.childCount):
            other = parent.getChildAtIndex(i).name
            if other == BESIDE or (BESIDE.endswith("*") and other.startswith(BESIDE[:-1])):
                return True
    except Exception:
        pass
    return False


def find(node, name, seen=None):
    try:
        if seen is not None and "menu" in node.getRoleName():
            seen.append("%s|%s|%s" % (node.getRoleName(), node.name,
                                      node.getState().contains(pyatspi.STATE_ENABLED)))
        # A menu item's name carries its keys after a tab: the title alone names it too.
        if node.getRoleName() == ROLE and (node.name == name or node.name.split("\t")[0] == name or (
                name.endswith("*") and node.name.startswith(name[:-1]))) and beside(node) and \
                (BESIDE is None or node.getState().contains(pyatspi.STATE_ENABLED)):
            return node
        for i in range(node.childCount):
            found = find(node.getChildAtIndex(i), name, seen)
            if found is not None:
                return found
    except Exception:  # an element that went away while it was read
        pass
    return None


def main():
    global ROLE, BESIDE
    if sys.argv[1] == "--button":
        ROLE = "push button"
        del sys.argv[1]
    if sys.argv[1] == "--role":
        ROLE = sys.argv[2]
        del sys.argv[1:3]
    if sys.argv[1] == "--beside":
        BESIDE = sys.argv[2]
        del sys.argv[1:3]
    steps = sys.argv[1] == "--steps"
    if steps:
        del sys.argv[1]
    pid, name = int(sys.argv[1]), sys.argv[2]
    until = time.monotonic() + 30
    while time.monotonic() < until:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is None or app.get_process_id() != pid:
                    continue
            except Exception:
                continue
            item = find(app, name)
            if item is not None and item.getState().contains(pyatspi.STATE_ENABLED) and steps:
                # The keyboard's way there: how many enabled items of its menu come before it,
                # counted once the menu is open (it sets which items are enabled as it opens).
                menu = item.parent
                if not menu.getState().contains(pyatspi.STATE_SHOWING):
                    time.sleep(0.2)
                    continue
                before = 0
                for i in range(menu.childCount):
                    child = menu.getChildAtIndex(i)
                    if child == item:
                        break
                    if child.getRoleName() == "menu item" and \
                            child.getState().contains(pyatspi.STATE_ENABLED):
                        before += 1
                print(before)
                return 0
            if item is not None and item.getState().contains(pyatspi.STATE_ENABLED):
                action = item.queryAction()
                names = [action.getName(i).lower() for i in range(action.nActions)]
                for wanted in ("press", "click", "activate", "toggle"):
                    if wanted in names:
                        action.doAction(names.index(wanted))
                        return 0
        time.sleep(0.2)
    seen = []
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                find(app, "\0", seen)
        except Exception:
            pass
    print("no enabled menu item %r in process %d; menus: %s" % (name, pid, "; ".join(seen[:60])),
          file=sys.stderr)
    return 1


sys.exit(main())
