"""What the two stand-in tools share: their state folder, the control file, the call log
and the modes that fail, hang or flood."""
import json
import os
import sys
import time


def folder():
    # The folder the program started us from (a link to this script lives there), not the
    # script's own: each test's tools keep their state beside them.
    return os.path.dirname(os.path.abspath(sys.argv[0]))


def mode(tool):
    try:
        with open(os.path.join(folder(), "control.json"), encoding="utf-8") as f:
            return json.load(f).get(tool, "")
    except (OSError, ValueError):
        return ""


def log(tool):
    entry = {"tool": tool, "args": sys.argv[1:], "pid": os.getpid(), "pgid": os.getpgid(0)}
    with open(os.path.join(folder(), "calls.jsonl"), "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def common(tool):
    """The modes both tools have; returns the mode for the tool's own handling."""
    log(tool)
    m = mode(tool)
    if m == "fail":
        sys.stdout.write("Error: the key container is not available.\nErrorCode: 0x8010006b\n")
        sys.exit(1)
    if m == "expired":
        sys.stderr.write("Error: License is expired or not yet valid.\n[ErrorCode: 0x80090030]\n")
        sys.exit(1)
    if m == "hang":
        if os.fork() == 0:
            time.sleep(3600)
            os._exit(0)
        sys.stdout.write("Введите пароль (PIN) для контейнера: ")
        sys.stdout.flush()
        time.sleep(3600)
        sys.exit(0)
    if m == "flood":
        line = ("=" * 99 + "\n").encode()
        for _ in range(50 * 1000 * 1000 // len(line)):
            sys.stdout.buffer.write(line)
        sys.stdout.flush()
    return m
