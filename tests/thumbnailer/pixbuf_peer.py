#!/usr/bin/python3
"""What the desktop's own readers make of label files, for the preview tests.

  pixbuf_peer.py load [--at-size W H] FILE...
      Opens each file through GdkPixbuf as image viewers do; one JSON line each:
      {"file", "width", "height", "corner", "centre"} or {"file", "error", "domain", "message"}.
  pixbuf_peer.py entry ENTRY SIZE INPUT OUTPUT
      Reads a .thumbnailer entry with GLib's key-file reader and runs its Exec line with %s,
      %i and %o filled as the file managers fill them; one JSON line:
      {"tryexec", "mime", "argv", "status"}.
"""
import json
import subprocess
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402


def pixel(pixbuf, x, y):
    data = pixbuf.get_pixels()
    at = y * pixbuf.get_rowstride() + x * pixbuf.get_n_channels()
    return list(data[at:at + 3])


def fed(name, chunk):
    """The file handed to the loader a few bytes a write, as a viewer reading a stream does."""
    loader = GdkPixbuf.PixbufLoader.new_with_mime_type("application/x-daduz-label")
    with open(name, "rb") as f:
        data = f.read()
    try:
        for at in range(0, len(data), chunk):
            loader.write(data[at:at + chunk])
    finally:
        loader.close()
    return loader.get_pixbuf()


def load(args):
    size = None
    chunk = None
    if args[:1] == ["--at-size"]:
        size = (int(args[1]), int(args[2]))
        args = args[3:]
    if args[:1] == ["--chunks"]:
        chunk = int(args[1])
        args = args[2:]
    for name in args:
        try:
            if chunk:
                pixbuf = fed(name, chunk)
            elif size:
                pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_size(name, *size)
            else:
                pixbuf = GdkPixbuf.Pixbuf.new_from_file(name)
            w, h = pixbuf.get_width(), pixbuf.get_height()
            print(json.dumps({"file": name, "width": w, "height": h,
                              "corner": pixel(pixbuf, 0, 0),
                              "centre": pixel(pixbuf, w // 2, h // 2)}))
        except GLib.Error as e:
            print(json.dumps({"file": name, "error": e.code, "domain": e.domain,
                              "message": e.message}))


def entry(path, size, source, target):
    keys = GLib.KeyFile()
    keys.load_from_file(path, GLib.KeyFileFlags.NONE)
    group = "Thumbnailer Entry"
    tryexec = keys.get_string(group, "TryExec")
    mime = keys.get_string_list(group, "MimeType")
    ok, argv = GLib.shell_parse_argv(keys.get_string(group, "Exec"))
    fill = {"%s": size, "%i": source, "%o": target, "%u": GLib.filename_to_uri(source), "%%": "%"}
    argv = [fill.get(a, a) for a in argv]
    program = GLib.find_program_in_path(argv[0])
    status = subprocess.run([program] + argv[1:]).returncode if program else None
    print(json.dumps({"tryexec": GLib.find_program_in_path(tryexec), "mime": mime,
                      "argv": argv, "status": status}))


if __name__ == "__main__":
    if sys.argv[1] == "load":
        load(sys.argv[2:])
    elif sys.argv[1] == "entry":
        entry(*sys.argv[2:6])
