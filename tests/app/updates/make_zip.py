#!/usr/bin/python3
"""Writes a ZIP file from a JSON list of entries, made the way Python's zipfile makes them.

    make_zip.py OUT.zip ENTRIES.json

An entry: {"name": ..., "text": ... | "size": N (N bytes of "x"), "mode": 0o644 (as a number),
"kind": "file" | "dir" | "link" | "fifo", "lie": N (declare N bytes inflated, in both
headers), "stored": true}. {"copy": FOLDER, "top": NAME} adds a whole folder under NAME.
"""
import json
import os
import stat
import struct
import sys
import zipfile


def add_entry(z, entry):
    kind = entry.get("kind", "file")
    name = entry["name"]
    info = zipfile.ZipInfo(name, date_time=(2024, 5, 17, 14, 3, 9))
    info.create_system = 3
    mode = entry.get("mode", 0o755 if kind == "dir" else 0o644)
    types = {"file": stat.S_IFREG, "dir": stat.S_IFDIR, "link": stat.S_IFLNK, "fifo": stat.S_IFIFO}
    info.external_attr = (types[kind] | mode) << 16
    if kind == "dir":
        info.external_attr |= 0x10
    info.compress_type = zipfile.ZIP_STORED if entry.get("stored") else zipfile.ZIP_DEFLATED
    data = entry["text"].encode() if "text" in entry else b"x" * entry.get("size", 0)
    z.writestr(info, data)


def add_folder(z, folder, top):
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        rel = os.path.relpath(root, folder)
        base = top if rel == "." else top + "/" + rel
        z.write(root, base + "/")
        for f in sorted(files):
            z.write(os.path.join(root, f), base + "/" + f, zipfile.ZIP_DEFLATED)


def lie(path, lies):
    data = bytearray(open(path, "rb").read())
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
    end = data.rfind(b"PK\x05\x06")
    central = struct.unpack_from("<I", data, end + 16)[0]
    offset = central
    for info in infos:
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, offset + 28)
        if info.filename in lies:
            struct.pack_into("<I", data, offset + 24, lies[info.filename])
            local = info.header_offset
            struct.pack_into("<I", data, local + 22, lies[info.filename])
        offset += 46 + name_len + extra_len + comment_len
    open(path, "wb").write(bytes(data))


def main():
    out, entries = sys.argv[1], json.load(open(sys.argv[2]))
    lies = {}
    with zipfile.ZipFile(out, "w", allowZip64=False) as z:
        for entry in entries:
            if "copy" in entry:
                add_folder(z, entry["copy"], entry["top"])
            else:
                add_entry(z, entry)
                if "lie" in entry:
                    lies[entry["name"]] = entry["lie"]
    if lies:
        lie(out, lies)


main()
