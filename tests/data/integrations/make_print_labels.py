#!/usr/bin/python3
"""Makes the label files the printing tests read: ozon-3-codes.pdf, three 75 × 120 mm pages
of one marking code each (zint's DataMatrix placed by rsvg-convert, as make_market.py makes
the service's labels), and ozon-3-codes.txt, the codes in page order as a scanner reads
them (GS as \\x1d)."""

import os
import subprocess
import tempfile

import make_market

HERE = os.path.dirname(os.path.abspath(__file__))


def truecolor_png(data):
    """zint's DataMatrix as an 8-bit RGB picture: rsvg-convert mangles zint's 1-bit palette
    pictures when it scales them into a PDF."""
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "dm.png")
        out = os.path.join(tmp, "rgb.png")
        subprocess.run(["zint", "-b", "71", "--gs1", "--square", "--scale", "4", "--whitesp", "4",
                        "--vwhitesp", "4", "-d", data, "-o", raw], check=True, capture_output=True)
        subprocess.run(["convert", raw, "-type", "TrueColor", "PNG24:" + out], check=True)
        with open(out, "rb") as f:
            return f.read()


def main():
    codes = [make_market.code(make_market.gtin14("046000000%04d" % 40), "7Pr%02dNt" % i, "cHJ%d" % i)
             for i in range(3)]
    make_market.LABELS = HERE
    make_market.datamatrix_png = lambda data, scale=4: truecolor_png(data)
    # The symbol in the middle of the page, clear of the texts and the page's edges.
    shown = make_market.page_svg
    make_market.page_svg = lambda w, h, lines, png: shown(w, h, lines, png).replace(
        'x="%g" y="%g" width="%g" height="%g" xlink' % (w - min(w, h) * 0.55 - 3, h - min(w, h) * 0.55 - 3,
                                                      min(w, h) * 0.55, min(w, h) * 0.55),
        'x="%g" y="%g" width="%g" height="%g" xlink' % (w * 0.25, h * 0.4, w * 0.5, w * 0.5))
    make_market.pdf("ozon-3-codes.pdf", [(75, 120, ["Ozon", "0000-%d" % (i + 1)], c[0])
                                         for i, c in enumerate(codes)])
    with open(os.path.join(HERE, "ozon-3-codes.txt"), "w", encoding="utf-8") as f:
        for c in codes:
            f.write(c[1].replace("\x1d", "\\x1d") + "\n")


if __name__ == "__main__":
    main()
