#!/usr/bin/python3
"""Prints the rows of the popup menu a program opens, read over AT-SPI: toolkits leave popup
menus out of the application's tree, so the rows are reached from the first menu item that
takes the focus (the test moves the keyboard into the open menu once "ready" is printed).
One line per row of that menu, "<role> | <name> | <enabled>"; exits 1 after 30 seconds
without one."""
import sys

import pyatspi
from gi.repository import GLib

PID = int(sys.argv[1])
found = []


def rows(menu):
    out = []
    for i in range(menu.childCount):
        child = menu.getChildAtIndex(i)
        out.append("%s | %s | %s" % (child.getRoleName(), child.name,
                                     child.getState().contains(pyatspi.STATE_ENABLED)))
    return out


def focused(event):
    try:
        item = event.source
        if not event.detail1 or item.getRoleName() != "menu item":
            return
        if item.getApplication().get_process_id() != PID:
            return
        found.extend(rows(item.parent))
    except Exception:  # an element that went away while it was read
        return
    pyatspi.Registry.stop()


def give_up():
    pyatspi.Registry.stop()
    return False


pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")
GLib.timeout_add_seconds(30, give_up)
GLib.idle_add(lambda: print("ready", flush=True) and False)
pyatspi.Registry.start()
print("\n".join(found))
sys.exit(0 if found else 1)
