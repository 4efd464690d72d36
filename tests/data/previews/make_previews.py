#!/usr/bin/python3
"""Writes the label and sheet files of this folder, each a case of finding the picture a
saved file carries. Run from anywhere; needs nothing beyond Python.

Every candidate picture is a small PNG of its own width (and height 7), so a test tells by
the header which one was found. label-100x50.qx and white.qx carry full 1024 px pictures."""
import base64
import json
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(width, height, rows, colour_type=2):
    """rows: one bytes object per row, without the filter byte."""
    raw = b"".join(b"\x00" + row for row in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def marker(width):
    """A grey picture width x 7: the width names the candidate."""
    return png(width, 7, [bytes([128, 128, 128]) * width] * 7)


def b64(data):
    return base64.b64encode(data).decode("ascii")


def label(width_mm=100, height_mm=50, **extra):
    doc = {
        "format": "zid.eruvezadude.document",
        "version": 1,
        "title": "Сыр «Российский» 200 г",
        "daduz": {"name": f"{width_mm} × {height_mm} мм", "widthMM": width_mm,
                  "heightMM": height_mm, "columns": 1, "rows": 1},
        "elements": [],
    }
    doc.update(extra)
    return doc


def nested(depth, leaf):
    """`leaf` as the value at `depth` (the root is 0), each level one object deeper."""
    value = leaf
    for level in range(depth, 0, -1):
        value = {f"level{level}": value}
    return value


def write(name, doc=None, raw=None):
    data = raw if raw is not None else json.dumps(doc, ensure_ascii=False, indent=2).encode()
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


def label_picture(width, height):
    """White, a black frame and bars, as a label's picture looks."""
    white, black = b"\xff\xff\xff", b"\x00\x00\x00"
    rows = []
    for y in range(height):
        if y < 8 or y >= height - 8:
            rows.append(black * width)
            continue
        row = bytearray(white * width)
        row[0:24] = black * 8
        row[-24:] = black * 8
        if height // 4 <= y < height * 3 // 4:
            for x in range(width // 8, width * 7 // 8, 24):
                row[x * 3:(x + 10) * 3] = black * 10
        rows.append(bytes(row))
    return png(width, height, rows)


def bad_crc(data):
    """The same PNG with the IDAT chunk's CRC broken."""
    at = data.index(b"IDAT")
    length = struct.unpack(">I", data[at - 4:at])[0]
    crc = at + 4 + length
    return data[:crc] + bytes([data[crc] ^ 0xFF]) + data[crc + 1:]


def declared(width, height):
    """A header declaring width x height over one small IDAT."""
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(b"\x00" * 64)) + chunk(b"IEND", b""))


def grey(width, height, rows_given=None):
    """A grey width x height picture whose data holds rows_given rows (all when None)."""
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    packer = zlib.compressobj(9)
    row = b"\x00" + b"\x80" * width
    data = b"".join(packer.compress(row) for _ in range(height if rows_given is None else rows_given))
    data += packer.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", data) +
            chunk(b"IEND", b""))


def main():
    write("label-100x50.qx", label(previewPNGBase64=b64(label_picture(1024, 512))))
    write("white.qx", label(previewPNGBase64=b64(png(1024, 512, [b"\xff" * 3072] * 512))))
    write("no-picture.qx", label())
    # Transparent but for a black middle, as outside a rounded label's outline.
    clear, ink = b"\x00\x00\x00\x00", b"\x00\x00\x00\xff"
    write("transparent.qx", label(previewPNGBase64=b64(png(
        64, 32, [clear * 16 + ink * 32 + clear * 16 if 8 <= y < 24 else clear * 64
                 for y in range(32)], colour_type=6))))
    write("sizes-none.qx", {"format": "zid.eruvezadude.document",
                            "previewPNGBase64": b64(marker(10))})
    write("sizes-20x10.qx", label(20, 10, previewPNGBase64=b64(marker(10))))
    write("sizes-200x150.qx", label(200, 150, previewPNGBase64=b64(marker(10))))
    write("sizes-zero.qx", label(0, 50, previewPNGBase64=b64(marker(10))))
    write("sizes-text.qx", label("100", 50, previewPNGBase64=b64(marker(10))))
    # The root's own picture wins over every nested one.
    write("root-wins.qx", label(previewPNGBase64=b64(marker(11)),
                                aa={"previewPNGBase64": b64(marker(12))},
                                elements=[{"previewPNGBase64": b64(marker(13))}]))
    # A root picture that is no Base64: the first member in key order, not in file order.
    write("root-not-base64.qx", {"previewPNGBase64": "not base64!", "zeta": {
        "previewPNGBase64": b64(marker(21))}, "beta": {"previewPNGBase64": b64(marker(22))},
        "Beta": [{"previewPNGBase64": "R0lGODlh"}]})
    # Key order is that of code points: "Z" < "a" < "я".
    write("key-order.qx", {"я": {"previewPNGBase64": b64(marker(31))},
                           "a": {"previewPNGBase64": b64(marker(32))},
                           "Z": {"previewPNGBase64": b64(marker(33))}})
    write("depth-5.qx", nested(5, {"previewPNGBase64": b64(marker(50))}))
    write("depth-6.qx", nested(6, {"previewPNGBase64": b64(marker(60))}))
    # Arrays count a level too.
    write("depth-5-arrays.qx", {"a": [[[[{"previewPNGBase64": b64(marker(55))}]]]]})
    write("item-200.qx", {"labels": [{}] * 199 + [{"previewPNGBase64": b64(marker(200))}]})
    write("item-201.qx", {"labels": [{}] * 200 + [{"previewPNGBase64": b64(marker(201))}]})
    lines = b64(marker(40))
    write("line-breaks.qx", label(previewPNGBase64=lines[:20] + "\n" + lines[20:]))
    write("line-breaks-then-good.qx", label(previewPNGBase64=lines[:20] + "\r\n" + lines[20:],
                                            b={"previewPNGBase64": b64(marker(41))}))
    write("empty-then-good.qx", label(previewPNGBase64="", b={"previewPNGBase64": b64(marker(42))}))
    gif = b"GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x00;"
    jpeg = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9"
    write("gif-under-key.qx", label(previewPNGBase64=b64(gif)))
    write("jpeg-under-key.qx", label(previewPNGBase64=b64(jpeg)))
    write("number-under-key.qx", label(previewPNGBase64=12345))
    write("array-under-key.qx", label(previewPNGBase64=[b64(marker(43))]))
    write("bad-crc.qx", label(previewPNGBase64=b64(bad_crc(label_picture(64, 32)))))
    write("huge-declared.qx", label(previewPNGBase64=b64(declared(65536, 32768))))
    write("over-side-cap.qx", label(previewPNGBase64=b64(declared(32768, 1))))
    write("over-pixel-cap.qx", label(previewPNGBase64=b64(declared(6001, 6000))))
    write("at-side-cap.qx", label(previewPNGBase64=b64(grey(32767, 1))))
    write("at-pixel-cap.qx", label(previewPNGBase64=b64(grey(6000, 6000))))
    # Whole chunks over data that ends, properly, after 20 of its 200 rows.
    write("rows-missing.qx", label(previewPNGBase64=b64(grey(200, 200, 20))))
    write("signature-only.qx", label(previewPNGBase64=b64(b"\x89PNG")))
    # Pictures cut short: after the IDAT chunk's header, and inside its image data.
    whole = label_picture(64, 32)
    data = whole.index(b"IDAT") + 4
    write("cut-after-idat-header.qx", label(previewPNGBase64=b64(whole[:data])))
    write("cut-in-image-data.qx", label(previewPNGBase64=b64(whole[:data + 40])))
    write("root-array.qx", [{"previewPNGBase64": b64(marker(44))}])
    good = json.dumps(label(previewPNGBase64=b64(marker(45)))).encode()
    write("truncated.qx", raw=good[:len(good) // 2])
    write("not-utf8.qx", raw=good[:-1] + b',"x":"\xc3\x28"}')
    write("sheet.qxsheet", {
        "format": "zid.eruvezadude.sheet",
        "version": 1,
        "sheet": {"widthMM": 210, "heightMM": 297},
        "placements": [{"label": {"daduz": {"widthMM": 58, "heightMM": 40},
                                  "previewPNGBase64": b64(marker(71))}}],
        "imports": [{"previewPNGBase64": b64(marker(72))}],
    })


if __name__ == "__main__":
    main()
