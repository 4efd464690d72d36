"""The accessibility tree of one program over AT-SPI, shared by the scripts here."""
import time

import pyatspi


def application(pid, seconds=30):
    """The program's application element once it shows a window (by process id), or None
    after `seconds`."""
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application that went away while it was read
                continue
        time.sleep(0.2)
    return None
