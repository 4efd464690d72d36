#!/usr/bin/python3
"""Prints what a program shows, read from its accessibility tree over AT-SPI: one line per
element of each of its windows, "<depth> <role> | <name> | <text>"; with --states,
"<role> | <name> | <enabled|disabled> <focused|->" instead. Waits up to 30 seconds for the
program (by process id) to join the registry with a window."""
import sys

sys.dont_write_bytecode = True  # nothing cached beside the sources
import atspi_app  # noqa: E402
import pyatspi  # noqa: E402


STATES = False


def lines(node, depth, out):
    try:
        if STATES:
            states = node.getState()
            out.append("%s | %s | %s %s" % (
                node.getRoleName(), node.name,
                "enabled" if states.contains(pyatspi.STATE_ENABLED) else "disabled",
                "focused" if states.contains(pyatspi.STATE_FOCUSED) else "-"))
            for i in range(node.childCount):
                lines(node.getChildAtIndex(i), depth + 1, out)
            return
        text = ""
        try:
            t = node.queryText()
            text = t.getText(0, t.characterCount)
        except NotImplementedError:
            pass
        out.append("%d %s | %s | %s" % (depth, node.getRoleName(), node.name,
                                        text.replace("\n", " ")))
        for i in range(node.childCount):
            lines(node.getChildAtIndex(i), depth + 1, out)
    except Exception as failure:  # an element that went away while it was read
        out.append("%d gone | %s |" % (depth, failure))


def main():
    global STATES
    if sys.argv[1] == "--states":
        STATES = True
        del sys.argv[1]
    pid = int(sys.argv[1])
    app = atspi_app.application(pid)
    if app is None:
        print("no accessible window of process %d" % pid, file=sys.stderr)
        return 1
    out = []
    lines(app, 0, out)
    print("\n".join(out))
    return 0


sys.exit(main())
